#pragma once

// What a prepared page prints: the text of each text object, in the page's order, its paragraphs joined.
#include "FR_Class.h"
#include "FR_ClassPrepared.h"

#include <QStringList>

inline QStringList FirstPageTexts(TfrEMFPages &pages)
{
    if (pages.GetCount() < 1)
        return {};
    pages.ObjectsToPage(0);
    QStringList texts;
    for (const auto &v : pages[0]->Page->Objects)
        if (auto *memo = dynamic_cast<TfrMemoView *>(v.get()))
            texts << QString(memo->Memo.join(u' ')).remove(ParagraphEnd).simplified();
    return texts;
}
