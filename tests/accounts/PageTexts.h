#pragma once

// What a prepared page prints: the text of each text object, in the page's order, its paragraphs joined.
#include "FR_Class.h"
#include "FR_ClassPrepared.h"
#include "FR_Export.h"

#include <QStringList>

// A text object's text as it reads: its lines put together, a blank between two but where a word goes on in the
// next line, without the marks of the layout.
inline QString MemoText(const TfrMemoView &memo)
{
    QString text;
    for (const QString &line : memo.Memo) {
        if (!text.isEmpty() && !text.endsWith(WordGoesOn))
            text += u' ';
        text += line;
    }
    return text.remove(WordGoesOn).remove(ParagraphEnd).simplified();
}

inline QStringList FirstPageTexts(TfrEMFPages &pages)
{
    if (pages.GetCount() < 1)
        return {};
    pages.ObjectsToPage(0);
    QStringList texts;
    for (const auto &v : pages[0]->Page->Objects)
        if (auto *memo = dynamic_cast<TfrMemoView *>(v.get()))
            texts << MemoText(*memo);
    return texts;
}
