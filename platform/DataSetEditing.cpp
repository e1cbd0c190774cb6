/*
 * Implements the dataset's cursor movement and its edit, insert, post, cancel and delete cycle
 * over an in-memory row store. m_rows holds every row by row id; m_order lists the visible row ids
 * in cursor order; m_sequence keeps the base sequence; m_cursor indexes m_order, with m_bof and
 * m_eof flags beside it. Each navigation call first runs CheckBrowseMode, which posts a modified
 * pending edit or cancels an unmodified one. Edits go into m_editBuffer and reach the row only on
 * Post, and every change is wrapped in Before/After events and a DataEvent for linked controls.
 */
#include "DataSet.h"
#include "DataSetHelpers.h"

#include "DataSource.h"
#include "FilterExpression.h"
#include "Formats.h"
#include "LogSink.h"

#include <QDataStream>

#include <algorithm>
#include <cmath>
#include <limits>

// ---- Navigation

void TDataSet::First()
{
    CheckBrowseMode();
    BeforeScroll(this);
    // On an empty dataset the cursor becomes -1 and both flags are set; otherwise bof is set and
    // eof is cleared.
    m_cursor = m_order.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_order.empty();
    DataEvent(deDataSetChange, nullptr, wmFirst);
    AfterScroll(this);
}

void TDataSet::Last()
{
    CheckBrowseMode();
    BeforeScroll(this);
    // With no rows this also yields -1. Eof is always set after Last, and bof only when the
    // dataset is empty.
    m_cursor = int(m_order.size()) - 1;
    m_eof = true;
    m_bof = m_order.empty();
    DataEvent(deDataSetChange, nullptr, wmLast);
    AfterScroll(this);
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    // A move that cannot go anywhere returns 0 without firing scroll events.
    if (distance == 0 || (distance > 0 && m_eof) || (distance < 0 && m_bof))
        return 0;
    BeforeScroll(this);
    const int n = int(m_order.size());
    const int from = m_cursor;
    int to = from + distance;
    if (distance > 0) {
        m_bof = false;
        // The move is clamped and the real distance is returned. For example, with 5 rows, cursor
        // 3 and MoveBy(4), to is 7, it is clamped to 4, eof is set and the call returns 1.
        if (to > n - 1) {
            to = n - 1;
            m_eof = true;
        }
    } else {
        m_eof = false;
        if (to < 0) {
            to = 0;
            m_bof = true;
        }
    }
    m_cursor = to;
    DataEvent(deDataSetScroll, nullptr, wmScroll);
    AfterScroll(this);
    return to - from;
}

int TDataSet::RecordCount() const
{
    if (!Active())
        return 0;
    // The pending insert row already sits in m_order, so it is left out of the count while
    // inserting.
    return int(m_order.size()) - (m_state == dsInsert ? 1 : 0);
}

int TDataSet::RecNo() const
{
    // RecNo is 1-based, and 0 means there is no current record, which includes the time a row is
    // being inserted.
    if (!Active() || m_state == dsInsert || m_cursor < 0)
        return 0;
    return m_cursor + 1;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckBrowseMode();
    if (m_order.empty())
        return;
    // The position is clamped: with 3 rows, SetRecNo(0) goes to the first row and SetRecNo(9) to
    // the last. A call that lands on the current row returns without events.
    const int pos = std::clamp(recNo - 1, 0, int(m_order.size()) - 1);
    if (pos == m_cursor)
        return;
    BeforeScroll(this);
    m_cursor = pos;
    m_bof = m_eof = false;
    DataEvent(deDataSetChange, nullptr, wmCentre);
    AfterScroll(this);
}

// ---- Editing

void TDataSet::CheckDrawing() const
{
    // While m_drawPosition is non-negative, changes are refused unless the cursor stands on that
    // same position.
    if (m_drawPosition >= 0 && m_drawPosition != m_cursor)
        failFor(this, tr("Cannot change a record that is not the current record"));
}

void TDataSet::CheckCanModify() const
{
    if (!CanModify())
        failFor(this, tr("Cannot modify a read-only dataset"));
}

void TDataSet::Edit()
{
    if (IsEditing())
        return;
    CheckActive();
    // Editing an empty dataset starts an insert instead.
    if (m_order.empty()) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    CheckDrawing();
    BeforeEdit(this);
    m_editRowId = CurrentRowId();
    // The buffer is a copy, so the stored row stays unchanged until Post.
    m_editBuffer = m_rows[m_editRowId].values.toVector();
    m_modified = false;
    InvalidateCalcCache();
    SetState(dsEdit);
    DataEvent(deRecordChange);
    AfterEdit(this);
}

void TDataSet::Insert()
{
    BeginInsert(false);
}

void TDataSet::Append()
{
    BeginInsert(true);
}

void TDataSet::BeginInsert(bool append)
{
    CheckActive();
    CheckBrowseMode();
    CheckCanModify();
    CheckDrawing();
    BeforeInsert(this);
    BeforeScroll(this);
    TRecordData r;
    // The placeholder row is sized to the field definitions, is not live, and is marked as
    // inserted. Its id is its index at the end of m_rows.
    r.values.resize(size_t(m_fieldDefs.Count()));
    r.live = false;
    r.status = usInserted;
    m_rows.push_back(std::move(r));
    ++m_rowsStamp;
    const int id = int(m_rows.size()) - 1;
    // Insert puts the row at the cursor and pushes the current row down; Append, or a dataset with
    // no cursor, puts it at the end. For example, with 3 rows and the cursor at 1, the new row
    // takes position 1 and the old row moves to 2.
    const int pos = append || m_cursor < 0 ? int(m_order.size()) : m_cursor;
    // In m_sequence the new id goes just before the row now at pos, or at the end when appending.
    const auto before = pos < int(m_order.size()) ? std::find(m_sequence.begin(), m_sequence.end(), m_order[pos])
                                                   : m_sequence.end();
    m_sequence.insert(before, id);
    m_order.insert(m_order.begin() + pos, id);
    // A row added after the last moves no other: the position table grows by it. Rebuilding it for every row
    // appended would make filling a list take time growing with the square of its rows.
    if (pos == int(m_order.size()) - 1 && m_positionsValid && m_positions.size() + 1 == m_rows.size())
        m_positions.push_back(pos);
    else
        m_positionsValid = false;
    m_cursor = pos;
    m_bof = m_eof = false;
    m_editRowId = id;
    m_editBuffer.assign(size_t(m_fieldDefs.Count()), QVariant());
    InvalidateCalcCache();
    SetState(dsInsert);
    // If the new-record defaults or OnNewRecord throw, the placeholder is removed and the state
    // returns to browse before the rethrow.
    try {
        DoOnNewRecord();
    } catch (...) {
        DropPendingInsert();
        SetState(dsBrowse);
        DataEvent(deDataSetChange, nullptr, wmStructural);
        throw;
    }
    // Values set only by defaults do not count as a change, so CheckBrowseMode cancels such an
    // insert instead of posting it.
    m_modified = false;
    DataEvent(deDataSetChange, nullptr, wmStructural);
    AfterInsert(this);
    AfterScroll(this);
}

void TDataSet::DoOnNewRecord()
{
    // A new detail record belongs to the master's current record.
    if (!m_masterValues.isEmpty()) {
        // The detail field names fall back to the master field names when empty. Fields are paired
        // with master values by position, up to the shorter list, and fields without a data slot
        // are skipped.
        const QList<TField *> fields = GetFieldList(m_detailFields.isEmpty() ? m_masterFields : m_detailFields);
        for (int i = 0; i < fields.size() && i < m_masterValues.size(); ++i)
            if (fields[i]->m_dataIndex >= 0)
                m_editBuffer[fields[i]->m_dataIndex] = fields[i]->Coerce(m_masterValues[i]);
    }
    OnNewRecord(this);
}

void TDataSet::DropPendingInsert()
{
    const int pos = PositionOf(m_editRowId);
    if (pos >= 0)
        m_order.erase(m_order.begin() + pos);
    const auto seq = std::find(m_sequence.begin(), m_sequence.end(), m_editRowId);
    if (seq != m_sequence.end())
        m_sequence.erase(seq);
    // The row slot is popped only when it is the last one in m_rows; otherwise it stays, not live.
    if (m_editRowId == int(m_rows.size()) - 1)
        m_rows.pop_back();
    ++m_rowsStamp;
    m_positionsValid = false;
    m_editRowId = -1;
    m_editBuffer.clear();
    m_modified = false;
    InvalidateCalcCache();
    const int n = int(m_order.size());
    if (n == 0) {
        m_cursor = -1;
        m_bof = m_eof = true;
    } else {
        // When rows remain, the cursor keeps its index, or moves to the new last row if it was
        // past the end.
        m_cursor = std::min(m_cursor, n - 1);
    }
}

void TDataSet::UpdateRecord()
{
    if (!IsEditing())
        failFor(this, tr("Dataset not in edit or insert mode"));
    DataEvent(deUpdateRecord);
}

void TDataSet::CheckRequiredFields()
{
    for (TField *f : m_fields.m_items)
        if (f->m_required && !f->m_readOnly && f->m_fieldKind == fkData && !m_editBuffer[f->m_dataIndex].isValid()) {
            f->FocusControl();
            failFor(this, tr("Field '%1' must have a value").arg(f->DisplayName()));
        }
}

// In the base class posting only changes the in-memory row. The hook receives the row id, whether
// the row was inserted, and the values the row held before.
void TDataSet::InternalPost(int, bool, std::vector<QVariant> &)
{
}

void TDataSet::InternalDelete(int rowId)
{
    ++m_rowsStamp;
    // Deleted rows keep their slot in m_rows, so row ids, which are indexes into it, stay
    // unchanged for the other rows.
    m_rows[rowId].live = false;
    m_rows[rowId].values.clear();
}

void TDataSet::Post()
{
    CheckActive();
    // UpdateRecord throws when nothing is being edited, so Post outside edit or insert mode fails
    // here.
    UpdateRecord();
    CheckDrawing();
    DataEvent(deCheckBrowseMode);
    BeforePost(this);
    CheckRequiredFields();
    const bool inserted = m_state == dsInsert;
    const int id = m_editRowId;
    TRecordData &row = m_rows[id];
    // The buffer replaces the row values before InternalPost. If that throws, the old values and
    // live flag come back, and the state stays edit or insert so the edit can be retried.
    TRowValues stored = std::move(row.values);
    std::vector<QVariant> previous = stored.toVector();
    row.values = TRowValues(m_editBuffer);
    row.live = true;
    if (inserted)
        row.status = usUnmodified;
    try {
        InternalPost(id, inserted, previous);
    } catch (...) {
        m_rows[id].values = std::move(stored);
        m_rows[id].live = !inserted;
        throw;
    }
    m_editBuffer.clear();
    m_editRowId = -1;
    m_modified = false;
    InvalidateCalcCache();
    RowsChanged();
    // Under an index the posted record moves to its place, and the cursor follows it.
    const int pos = PositionOf(id);
    // If the row belongs elsewhere in the base order, it is moved there and the cursor follows it.
    // The min guards the insert index after the erase has shortened the list.
    const int place = PlaceInBaseOrder(m_order, id);
    if (place >= 0 && place != pos && pos >= 0) {
        m_order.erase(m_order.begin() + pos);
        m_order.insert(m_order.begin() + std::min(place, int(m_order.size())), id);
        m_positionsValid = false;
        m_cursor = PositionOf(id);
    }
    SetState(dsBrowse);
    DataEvent(deDataSetChange, nullptr, wmStructural);
    AfterPost(this);
}

void TDataSet::Cancel()
{
    if (!IsEditing())
        return;
    DataEvent(deCheckBrowseMode);
    BeforeCancel(this);
    const bool inserted = m_state == dsInsert;
    // Cancelling an insert removes the placeholder, which can move the cursor, so scroll events
    // surround it.
    if (inserted) {
        BeforeScroll(this);
        DropPendingInsert();
    } else {
        m_editBuffer.clear();
        m_editRowId = -1;
        m_modified = false;
        InvalidateCalcCache();
    }
    SetState(dsBrowse);
    DataEvent(deDataSetChange, nullptr, wmStructural);
    AfterCancel(this);
    if (inserted)
        AfterScroll(this);
}

void TDataSet::Delete()
{
    CheckActive();
    // Deleting during an insert only cancels the insert.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_order.empty())
        failFor(this, tr("Cannot perform this operation on an empty dataset"));
    CheckCanModify();
    CheckDrawing();
    DataEvent(deCheckBrowseMode);
    BeforeDelete(this);
    BeforeScroll(this);
    const int id = CurrentRowId();
    InternalDelete(id);
    // Delete does not go through CheckBrowseMode, so unposted edits to the deleted row are
    // discarded.
    if (m_state == dsEdit) {
        m_editBuffer.clear();
        m_editRowId = -1;
        m_modified = false;
    }
    m_order.erase(m_order.begin() + m_cursor);
    m_positionsValid = false;
    InvalidateCalcCache();
    RowsChanged();
    const int n = int(m_order.size());
    if (n == 0) {
        m_cursor = -1;
        m_bof = m_eof = true;
    } else {
        // The cursor keeps its index, so the following row becomes current; deleting the last row
        // moves the cursor to the new last row.
        m_cursor = std::min(m_cursor, n - 1);
        m_bof = m_eof = false;
    }
    if (m_state != dsBrowse)
        SetState(dsBrowse);
    DataEvent(deDataSetChange, nullptr, wmStructural);
    AfterDelete(this);
    AfterScroll(this);
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode);
    if (IsEditing()) {
        UpdateRecord();
        // A failing Post, such as a missing required field, throws here and stops the navigation
        // that called this.
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::ClearFields()
{
    if (!IsEditing())
        failFor(this, tr("Dataset not in edit or insert mode"));
    std::fill(m_editBuffer.begin(), m_editBuffer.end(), QVariant());
    // Clearing counts as a change, so leaving the record afterwards posts the empty values.
    m_modified = true;
    InvalidateCalcCache();
    DataEvent(deRecordChange);
}

void TDataSet::SetState(TDataSetState s)
{
    // deUpdateState fires only on a real change of state.
    if (m_state == s)
        return;
    m_state = s;
    DataEvent(deUpdateState);
}
