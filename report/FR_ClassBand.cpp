// The band record of a build and the totals it keeps.
#include "FR_Class.h"

#include "FR_DBSet.h"

#include <algorithm>
#include <cmath>
#include <iterator>

QString TotalKeyField(const QString &key, int n)
{
    int start = 0;
    for (int field = 1;; ++field) {
        const qsizetype end = key.indexOf(TotalKeySeparator, start);
        if (end < 0)
            return QString();
        if (field == n)
            return key.mid(start, end - start);
        start = int(end) + 1;
    }
}

TfrBand::TfrBand(int bandType, TfrPage *page)
    : Page(page)
    , BandType(bandType)
{
}

TfrBand::~TfrBand()
{
    TfrGlobals &e = frEngine();
    if (e.CurrentBand == this)
        e.CurrentBand = nullptr;
    if (e.TotalsDataBand == this)
        e.TotalsDataBand = nullptr;
    if (OwnsDataSource)
        delete DataSource;
    if (OwnsCrossDataSource)
        delete CrossDataSource;
    // A long chain is taken apart link by link rather than by nested destructors.
    while (Next)
        Next = std::move(Next->Next);
}

namespace {

// The sum of amounts as they state it. Money is held in binary, and a total of many amounts gathers the error of each
// (a thousand payments of 0.10 add up to 99.9999999999986, and 1000 x 0.10 - 100 to -1.4E-12), which the fifteen
// printed digits would show. The additions' losses are given back, and the sum is kept to the digits its largest
// amount has: beyond them every amount is only the error of its binary value.
double statedSum(double sum, const TfrBand::TotalAmounts &taken)
{
    static const double powers[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
        1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    const double total = sum + taken.lost;
    if (!(taken.largest > 0) || !std::isfinite(total) || !std::isfinite(taken.largest))
        return total;
    const int decimals = 14 - int(std::floor(std::log10(taken.largest)));
    if (decimals >= 0 && decimals < int(std::size(powers)))
        return std::round(total * powers[decimals]) / powers[decimals];
    if (decimals < 0 && -decimals < int(std::size(powers)))
        return std::round(total / powers[-decimals]) * powers[-decimals];
    return total;
}

} // namespace

void TfrBand::SetTotal(const QString &key, const Variant &value)
{
    Totals.SetValue(key, value);
    ClearTotalAmounts(Totals.IndexOf(key));
}

void TfrBand::AddToTotal(int i, double sum, double value, double result)
{
    if (i < 0 || !std::isfinite(result))
        return;
    if (size_t(i) >= TotalsTaken.size())
        TotalsTaken.resize(size_t(Totals.GetCount()));
    TotalAmounts &taken = TotalsTaken[size_t(i)];
    // What the binary addition lost (the sum and the value are exact doubles; the result is rounded).
    taken.lost += std::fabs(sum) >= std::fabs(value) ? (sum - result) + value : (value - result) + sum;
    taken.largest = std::max(taken.largest, std::fabs(value));
}

void TfrBand::ClearTotalAmounts(int i)
{
    if (i >= 0 && size_t(i) < TotalsTaken.size())
        TotalsTaken[size_t(i)] = {};
}

void TfrBand::GetTotal(const QString &key, Variant &value) const
{
    const int i = Totals.IndexOf(key);
    if (i < 0) {
        value = Variant::Null();
        return;
    }
    value = Totals.GetValueAt(i);
    // A cross entry carries its column number in front of the usual fields.
    const bool cross = !key.isEmpty() && key[0].isDigit();
    const QString kindField = TotalKeyField(key, cross ? 3 : 2);
    const int kind = kindField.isEmpty() ? 0 : kindField[0].unicode();
    if ((kind == tkSum || kind == tkAvg) && value.type() == VarType::Double && size_t(i) < TotalsTaken.size())
        value = Variant(statedSum(value.toDouble(), TotalsTaken[size_t(i)]));
    if ((kind == tkMin || kind == tkMax) && value.isUnassigned()) {
        value = Variant(0);
    } else if (kind == tkAvg) {
        const double sum = value.isUnassignedOrNull() ? 0.0 : value.toDouble();
        value = Variant(TotalCount == 0 ? 0.0 : sum / TotalCount);
    }
}

bool TfrBand::HasCrossCells() const
{
    for (const TfrView *v : Objects)
        if (v->Parent != this)
            return true;
    return false;
}
