#pragma once

// Where a template stream written by the engine can be cut without cutting a record: behind its page records and
// behind each object record, up to the dictionary that ends it.
#include "FR_Class.h"
#include "FR_DataDict.h"

#include "Streams.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace templatecuts {

// The positions, in order: the first object record's start (no object read yet), then the end of each object
// record; the last of them is where the dictionary begins. Empty when `stream` is no template the engine wrote
// in this process (its head differs from the one the engine writes for the same pages).
inline QList<qint64> ObjectBoundaries(const QByteArray &stream)
{
    TfrReport pagesOnly;
    {
        TMemoryStream in(stream);
        if (!pagesOnly.LoadReportStream(in))
            return {};
    }
    for (int i = 0; i < pagesOnly.Pages().GetCount(); ++i)
        pagesOnly.Pages().GetPage(i)->ClearObjects();
    pagesOnly.Dictionary().Clear();
    TMemoryStream head;
    pagesOnly.SaveReportStream(head);
    TMemoryStream emptyDictionary;
    TfrDataDictionary().SaveToStream(emptyDictionary);
    // The pages' records, without the record byte of the dictionary and the empty dictionary behind it.
    const qint64 first = head.Size() - 1 - emptyDictionary.Size();
    if (first <= 0 || stream.left(first) != head.Bytes().left(first))
        return {};
    QList<qint64> cuts { first };
    qint64 at = first;
    while (at < stream.size() && quint8(stream.at(at)) <= 10) {
        qint64 pageByte = at + 1;
        if (stream.at(at) == 10)
            pageByte += 2 + qFromLittleEndian<quint16>(stream.constData() + pageByte) + 1;
        at = qFromLittleEndian<qint32>(stream.constData() + pageByte + 1);
        cuts << at;
    }
    return cuts;
}

} // namespace templatecuts
