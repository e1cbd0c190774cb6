// Totals of a build: the entries the footers' aggregate calls register in their data bands, added up per
// record and started again after each footer.
#include "FR_Class.h"
#include "FR_DataDict.h"
#include "FR_Utils.h"
#include "ReportFunctions.h"
#include "ReportValues.h"

#include "DataSet.h"
#include "Exceptions.h"

namespace {

// True only when the whole field parses as an integer: "3" passes, "3a" and "" do not.
bool isColumnNumber(const QString &field)
{
    bool ok = false;
    field.toInt(&ok);
    return ok;
}

// The value an entry of that kind starts from: a MIN or MAX entry has seen no value yet.
Variant resetValue(const QString &key)
{
    // A cross entry's key starts with its column number, which moves every later field one place
    // right: the kind is field 3 instead of 2. An empty kind field gives 0, which is neither tkMin
    // nor tkMax and so starts from 0.
    const bool cross = !key.isEmpty() && key[0].isDigit();
    const QString kindField = TotalKeyField(key, cross ? 3 : 2);
    const int kind = kindField.isEmpty() ? 0 : kindField[0].unicode();
    return kind == tkMin || kind == tkMax ? Variant() : Variant(0);
}

// A value whose double holds it exactly, so that what an addition to it lost can be told.
bool exactDouble(const Variant &v)
{
    return v.type() == VarType::Double || v.type() == VarType::Integer;
}

// Restores the engine's CurrentBand when the scope ends, also when an exception leaves
// AccumulateTotals.
struct CurrentBandScope
{
    TfrBand *saved;
    explicit CurrentBandScope(TfrBand *band) : saved(frEngine().CurrentBand) { frEngine().CurrentBand = band; }
    ~CurrentBandScope() { frEngine().CurrentBand = saved; }
};

} // namespace

void TfrBand::AccumulateTotals()
{
    TfrGlobals &e = frEngine();
    CurrentBandScope scope(this);
    const bool cross = HasCrossCells();
    const QString column = QString::number(Page->CrossColumnNo);
    if (cross) {
        // Every template entry gets its entry for the column being printed.
        for (bool added = true; added;) {
            added = false;
            for (int i = 0; i < Totals.GetCount() && !added; ++i) {
                const QString name = Totals.GetName(i);
                if (TotalKeyField(name, 1) != QLatin1String("0"))
                    continue;
                const QString columnKey = (column + name.mid(1)).left(255);
                if (Totals.IndexOf(columnKey) < 0) {
                    Totals.SetValue(columnKey, resetValue(columnKey));
                    added = true;
                }
            }
        }
    }
    QString previousExpression;
    Variant previousValue;
    bool havePrevious = false;
    try {
        for (int i = 0; i < Totals.GetCount(); ++i) {
            QString key = Totals.GetName(i);
            if (cross) {
                const QString first = TotalKeyField(key, 1);
                // Only entries of the column being printed are counted. Templates, other columns
                // and keys without a column number are skipped. The column number and the
                // character after it are cut off, so fields 2 to 4 are read as in a plain key.
                if (!isColumnNumber(first) || first == QLatin1String("0") || first != column)
                    continue;
                key = key.mid(first.size() + 1);
            }
            const Variant kept = Totals.GetValueAt(i);
            const QString kindField = TotalKeyField(key, 2);
            const int kind = kindField.isEmpty() ? 0 : kindField[0].unicode();
            const QString expression = TotalKeyField(key, 3);
            const QString option = TotalKeyField(key, 4).remove(u' ');
            Variant value(0);
            if (kind != tkCount) {
                // Only the previous entry's expression is remembered, so entries sharing an
                // expression evaluate it once per record only when they follow one another.
                if (havePrevious && expression == previousExpression) {
                    value = previousValue;
                } else {
                    value = e.Parser().Evaluate(expression);
                    previousExpression = expression;
                    previousValue = value;
                    havePrevious = true;
                }
            }
            // Null or unassigned values count as 0, so sums and comparisons always see a number.
            if (value.isUnassignedOrNull())
                value = Variant(0);
            // A hidden band still adds to entries whose option field is "1" once spaces are
            // removed; other entries of a hidden band are left as they are.
            if (!Visible && option != QLatin1String("1"))
                continue;
            const Variant sum = kept.isUnassignedOrNull() ? Variant(0) : kept;
            Variant result;
            switch (kind) {
            case tkSum:
            case tkAvg:
                result = sum + value;
                // AddToTotal gets the two operands and the rounded result as doubles, and only
                // when both operands were Double or Integer and the sum came out Double.
                if (result.type() == VarType::Double && exactDouble(sum) && exactDouble(value))
                    AddToTotal(i, sum.toDouble(), value.toDouble(), result.toDouble());
                break;
            // An unassigned kept value means no record was seen yet, so the first value is taken
            // as it is. With kept unassigned and value 5 the result is 5, not the lesser of 0 and
            // 5.
            case tkMin: result = kept.isUnassigned() || value < sum ? value : sum; break;
            case tkMax: result = kept.isUnassigned() || sum < value ? value : sum; break;
            case tkCount: result = sum + Variant(1); break;
            // Kinds other than the four are never written.
            default: continue;
            }
            Totals.SetValueAt(i, result);
        }
    } catch (const Exception &error) {
        ReportExpressionError(error);
    }
    ++TotalCount;
}

void TfrBand::ResetTotals()
{
    TfrGlobals &e = frEngine();
    // A group header resets no totals. It evaluates the condition of each band along its Next
    // chain and stores the value in that band's GroupValue.
    if (BandType == btGroupHeader) {
        try {
            for (TfrBand *g = this; g; g = g->Next.get())
                g->GroupValue = e.Parser().EvaluatePostfix(g->Condition);
        } catch (const Exception &error) {
            ReportExpressionError(error);
        }
        return;
    }
    if (!TotalsBand)
        return;
    TfrVariables &totals = TotalsBand->Totals;
    for (int i = 0; i < totals.GetCount(); ++i) {
        const QString key = totals.GetName(i);
        const bool cross = !key.isEmpty() && key[0].isDigit();
        // An entry belongs to this band when its band-name field (field 2 of a cross key, field 1
        // otherwise) equals Name, ignoring case. Matching entries go back to their starting value,
        // and their kept amounts are cleared.
        if (TotalKeyField(key, cross ? 2 : 1).compare(Name, Qt::CaseInsensitive) == 0) {
            totals.SetValueAt(i, resetValue(key));
            TotalsBand->ClearTotalAmounts(i);
        }
    }
    TotalsBand->TotalCount = 0;
}

// ---- preparation

void TfrPage::PrepareTotals()
{
    TfrGlobals &e = frEngine();
    TfrReport *report = e.CurrentReport;
    // Totals are prepared only for pages of type 0 inside a report, and in a two-pass report not
    // again in the final pass.
    if (Type != 0 || !report || (report->TwoPass && report->FinalPass))
        return;
    e.ActivePage = this;
    try {
        // Objects showing a field alone are bound to it (for blob fields and exports).
        for (const auto &owned : Objects) {
            TfrView *v = owned.get();
            v->BlobDataSet = nullptr;
            v->BlobFieldName.clear();
            const QString text = v->Memo.join(QStringLiteral("\r\n"));
            // A text object with flag 0x10 is never bound to a field.
            const bool textOnly = v->TypeCode == 0 && (v->Flags & 0x10);
            if (text.size() <= 2 || !text.startsWith(u'[') || textOnly)
                continue;
            // The reference runs from after the first '[' to before the last ']':
            // "[Orders.Amount]" gives "Orders.Amount".
            const qsizetype close = text.lastIndexOf(u']');
            if (close < 1)
                continue;
            QString reference = text.mid(1, close - 1);
            e.CurrentBand = v->Parent;
            const TfrVariables &variables = report->Dictionary().Variables;
            // A dictionary variable whose value contains a dot is resolved through that value
            // instead of its own name.
            if (variables.IndexOf(reference) >= 0) {
                const QString value = variables.GetValue(reference).toString();
                if (value.contains(u'.'))
                    reference = value;
            }
            TDataSet *dataset = nullptr;
            QString field;
            ResolveFieldReference(reference, dataset, field);
            if (dataset && dataset->FindField(field)) {
                v->BlobDataSet = dataset;
                v->BlobFieldName = field;
            }
        }

        // The flag is set while the aggregate calls are evaluated. It is cleared again at the end
        // even after an error, because the catch does not rethrow.
        e.TotalsPreparation = true;
        e.ActivePage = this;
        struct Level
        {
            int data;
            std::initializer_list<int> footers;
        };
        // Each data band type is paired with the footer types whose aggregates may take values
        // from it. Deeper levels add their own footers to the outer ones.
        const Level levels[] = {
            {btMasterData, {btPageFooter, btColumnFooter, btMasterFooter, btGroupFooter, btReportSummary}},
            {btDetailData,
             {btPageFooter, btColumnFooter, btMasterFooter, btDetailFooter, btGroupFooter, btReportSummary}},
            {btSubDetailData,
             {btPageFooter, btColumnFooter, btMasterFooter, btDetailFooter, btSubDetailFooter, btGroupFooter,
              btReportSummary}},
            {btCrossData, {btCrossFooter}},
        };
        for (const Level &level : levels) {
            if (level.data == btCrossData && !BandUsed(btCrossData))
                continue;
            for (TfrBand *d = Band(level.data); d; d = d->Next.get()) {
                // After the first band of a type, the walk goes on only while bands have a
                // DataSource.
                if (d != Band(level.data) && !d->DataSource)
                    break;
                e.TotalsDataBand = d;
                PrepareTotalsOfTypes(level.footers);
            }
        }
    } catch (const Exception &error) {
        ReportExpressionError(error);
    }
    e.TotalsPreparation = false;
    e.TotalsDataBand = nullptr;
}

void TfrPage::PrepareTotalsOfTypes(std::initializer_list<int> types)
{
    for (int t : types) {
        TfrBand *first = Band(t);
        if (!first)
            continue;
        // The first band with its children (a child already visited ends the walk), then the rest of the chain.
        std::vector<TfrBand *> seen;
        // seen stops the walk along ChildBand links when a band turns up again, so a loop of
        // children cannot run forever.
        for (TfrBand *b = first; b && std::find(seen.begin(), seen.end(), b) == seen.end(); b = b->ChildBand) {
            seen.push_back(b);
            PrepareTotalsOfBand(b);
        }
        // Bands later in the chain are prepared without their children.
        for (TfrBand *b = first->Next.get(); b; b = b->Next.get())
            PrepareTotalsOfBand(b);
    }
}

void TfrPage::PrepareTotalsOfBand(TfrBand *band)
{
    TfrGlobals &e = frEngine();
    e.CurrentBand = band;
    e.CurrentView = band->View;
    QStringList calls;
    // The splitter adds the aggregate calls it finds in the texts it is given to calls.
    TAggregateFunctionsSplitter splitter(&calls);
    splitter.SplitScript(band->Script);
    // An object's text that cannot be split is told naming that object and its text.
    for (TfrView *v : band->Objects) {
        e.CurrentView = v;
        // Only text objects (type 0) have their memo searched; every object's script is searched.
        if (v->TypeCode == 0)
            splitter.SplitMemo(v->Memo);
        splitter.SplitScript(v->Script);
    }
    e.CurrentView = band->View;
    // The calls are evaluated with CurrentBand on the footer and CurrentView on its band view,
    // with the engine's TotalsDataBand set by PrepareTotals.
    for (const QString &call : calls)
        e.Parser().Evaluate(call);
}
