/*
 * Walks report data sources record by record. TfrDataset keeps only a record number and an
 * optional count limit, and hands each move to optional callbacks. TfrDBDataSet adds a database
 * dataset, reached through a data source or set directly, and a bookmark that lets a range start
 * or stop at the record that was current when it opened. A caller opens a source with OpenRange,
 * walks it with MoveFirst, MoveNext and AtEnd, and finishes with CloseRange.
 */
#include "FR_DBSet.h"

#include "FR_Utils.h"

#include "DataSet.h"
#include "DataSource.h"
#include "DatabaseError.h"

TfrDataset::TfrDataset(QObject *owner)
    : QObject(owner)
{
}

void TfrDataset::MoveFirst()
{
    m_recordNo = 0;
    if (OnFirst)
        OnFirst(this);
}

void TfrDataset::MoveNext()
{
    ++m_recordNo;
    // OnNext is skipped on the step that reaches the count. With RangeEndCount 3, it runs after
    // moving to records 1 and 2 only.
    if (!(RangeEnd == reCount && m_recordNo >= RangeEndCount) && OnNext)
        OnNext(this);
}

void TfrDataset::MovePrior()
{
    --m_recordNo;
    if (OnPrior)
        OnPrior(this);
}

bool TfrDataset::AtEnd()
{
    // With reCount and a count of 3, the walk ends once the number reaches 3, after records 0, 1
    // and 2.
    bool eof = RangeEnd == reCount && m_recordNo >= RangeEndCount;
    if (OnCheckEOF)
        OnCheckEOF(this, eof);
    return eof;
}

// ---- TfrDBDataSet

TfrDBDataSet::TfrDBDataSet(QObject *owner)
    : TfrDataset(owner)
{
}

TDataSet *TfrDBDataSet::DataSet() const
{
    return m_dataSet;
}

void TfrDBDataSet::SetDataSet(TDataSet *dataSet)
{
    m_dataSet = dataSet;
    m_dataSource = nullptr;
}

TDataSource *TfrDBDataSet::DataSource() const
{
    return m_dataSource;
}

void TfrDBDataSet::SetDataSource(TDataSource *dataSource)
{
    m_dataSource = dataSource;
    // Setting a dataset drops the data source, but setting a null source keeps the dataset.
    if (dataSource)
        m_dataSet = nullptr;
}

TDataSet *TfrDBDataSet::GetSourceDataSet() const
{
    // A data source that has a dataset wins over a directly set dataset. With neither, the build
    // stops with an error.
    if (m_dataSource && m_dataSource->DataSet())
        return m_dataSource->DataSet();
    if (m_dataSet)
        return m_dataSet;
    throw EDatabaseError(QStringLiteral("Unable to open dataset ") + objectName());
}

void TfrDBDataSet::OpenRange()
{
    TDataSet *ds = GetSourceDataSet();
    if (OpenDataSource)
        ds->Open();
    if (OnOpen)
        OnOpen(this);
    // An empty dataset has no current record: the range of the current record is empty then, as a walk from
    // the first record is.
    m_hasBookmark = (RangeBegin == rbCurrent || RangeEnd == reCurrent) && !ds->IsEmpty();
    m_bookmark = m_hasBookmark ? GetDataSetBookmark(ds) : QByteArray();
    m_eof = false;
}

void TfrDBDataSet::CloseRange()
{
    TDataSet *ds = GetSourceDataSet();
    // Going back to the bookmark puts the dataset on the record that was current at open, before
    // it is closed or handed back.
    if (m_hasBookmark) {
        GotoDataSetBookmark(ds, m_bookmark);
        FreeDataSetBookmark(ds, m_bookmark);
        m_hasBookmark = false;
    }
    if (OnClose)
        OnClose(this);
    if (CloseDataSource)
        ds->Close();
}

void TfrDBDataSet::MoveFirst()
{
    TDataSet *ds = GetSourceDataSet();
    // Without a bookmark, for example on an empty dataset, the walk starts at the first record.
    if (RangeBegin == rbFirst || !m_hasBookmark)
        ds->First();
    else
        GotoDataSetBookmark(ds, m_bookmark);
    m_eof = false;
    TfrDataset::MoveFirst();
}

void TfrDBDataSet::MoveNext()
{
    TDataSet *ds = GetSourceDataSet();
    m_eof = false;
    // The range ends after the record that was current when it opened; until that record is reached the walk
    // goes on (from the first record), so it can never stand still.
    if (RangeEnd == reCurrent && BookmarksEqual(ds, GetDataSetBookmark(ds), m_bookmark)) {
        m_eof = true;
        return;
    }
    ds->Next();
    TfrDataset::MoveNext();
}

void TfrDBDataSet::MovePrior()
{
    GetSourceDataSet()->Prior();
    TfrDataset::MovePrior();
}

bool TfrDBDataSet::AtEnd()
{
    const bool base = TfrDataset::AtEnd();
    // The walk ends at the count limit, at the dataset's end, or after the bookmarked record.
    return base || GetSourceDataSet()->Eof() || m_eof;
}

void ResolveBandDataSource(const QString &name, TfrDataset *&source, bool &created)
{
    source = nullptr;
    created = false;
    // A name starting with a digit from 1 to 9 makes a counting source with that many records. "5"
    // gives five, while "3x" fails toInt and gives zero. Created tells the caller that it owns the
    // new source.
    if (!name.isEmpty() && name[0] >= u'1' && name[0] <= u'9') {
        auto *counter = new TfrUserDataset;
        counter->RangeEnd = reCount;
        counter->RangeEndCount = qMax(0, name.trimmed().toInt());
        source = counter;
        created = true;
    } else if (QObject *component = FindReportComponent(name)) {
        source = qobject_cast<TfrDataset *>(component);
        if (!source)
            throw EDatabaseError(QStringLiteral("\"%1\" не является источником данных отчета").arg(name));
    }
    if (source)
        source->OpenRange();
}
