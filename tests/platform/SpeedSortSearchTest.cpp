// A title sort compares texts by their collation weights worked out once, and a typed prefix is found in such an
// order by halving: both must answer exactly as the comparison of the texts and the scan over the rows do.
#include "ClientDataSet.h"
#include "Formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Plain texts (ASCII and the Russian alphabet): mixed case, ё beside е, duplicates, prefixes of each other, an
// empty text and nulls.
const QStringList PlainNames = {
    "Иванов", "иванов", "ИВАНОВ", "Иванова", "Ив", QString(), "Ёлкин", "Елкин", "елкин", "ёлка", "Кузнецов",
    "кузнецова", "Кузнецов", "ivanov", "Ivanov", "IVANOVA", "10", "9", "", "Яковлев", QString(), "Кузнец", "а", "Strasse",
};
// Texts the weights alone cannot order: accented letters, other Cyrillic alphabets, digits of other scripts.
const QStringList OtherNames = {
    "Éclair", "eclair", "Eclair", "éclair", "Їжак", "їжак", "Іван", "Иван", "٣", "3", "Straße", "STRASSE",
};
// Texts of up to three letters beside longer ones that begin alike or differ only from the fourth letter on.
const QStringList ShortNames = { "Ива", "Иван", "ив", "И", "ИВА", "и", "Ивано", "Ивана", "ИВАН", "ив", "Ив", "", "ab",
    "AB", "abc", "abd", "Abcd", "a", "Ивa" /* a Latin a */, "ИВ" };

// A local dataset of ID and NAME in the order given, IDs counting from 1.
std::unique_ptr<TClientDataSet> makeNames(const QStringList &names)
{
    auto cds = std::make_unique<TClientDataSet>();
    cds->FieldDefs().Add("ID", ftInteger);
    cds->FieldDefs().Add("NAME", ftString, 40);
    cds->CreateDataSet();
    for (int i = 0; i < names.size(); ++i) {
        cds->Append();
        cds->FieldByName("ID")->SetValue(i + 1);
        if (!names[i].isNull())
            cds->FieldByName("NAME")->SetValue(names[i]);
        cds->Post();
    }
    cds->MergeChangeLog();
    return cds;
}

QList<int> shownIds(TDataSet &ds)
{
    QList<int> out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FieldByName("ID")->AsInteger();
    return out;
}

struct IndexCase
{
    const char *name;
    TIndexOptions options;
    const char *descFields;
};

const IndexCase Indexes[] = {
    { "ignoring case", ixCaseInsensitive, "" },
    { "case kept", TIndexOptions(), "" },
    { "ignoring case, descending", ixCaseInsensitive, "NAME" },
    { "case kept, descending", TIndexOptions(), "NAME" },
};

// Nulls lowest, then the collation of the texts.
int compareNames(const QString &x, const QString &y, bool ignoreCase)
{
    if (x.isNull() || y.isNull())
        return int(y.isNull()) - int(x.isNull());
    return ignoreCase ? CompareTextIgnoreCase(x, y) : CompareTextCaseSensitive(x, y);
}

// The IDs of the names in arrival order, 1 to n.
QList<int> arrivalIds(const QStringList &names)
{
    QList<int> ids;
    for (int i = 1; i <= names.size(); ++i)
        ids << i;
    return ids;
}

TEST(SpeedSortSearch, TheSortByWeightsOrdersAsTheTextComparisonAndKeepsArrivalAmongEquals)
{
    for (const QStringList &names : { PlainNames, OtherNames, PlainNames + OtherNames, ShortNames }) {
        for (const IndexCase &index : Indexes) {
            SCOPED_TRACE(index.name);
            auto cds = makeNames(names);
            cds->AddIndex("iName", "NAME", index.options, index.descFields);
            cds->SetIndexName("iName");
            const bool ignoreCase = index.options & ixCaseInsensitive;
            const bool descending = *index.descFields;
            QList<int> expected = arrivalIds(names);
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                const int c = compareNames(names[a - 1], names[b - 1], ignoreCase);
                return (descending ? -c : c) < 0;
            });
            EXPECT_EQ(shownIds(*cds), expected);
        }
    }
}

TEST(SpeedSortSearch, FurtherKeysOrderTheRowsOfEqualTexts)
{
    const IndexCase cases[] = {
        { "ignoring case, IDs descending", ixCaseInsensitive, "ID" },
        { "case kept, both descending", TIndexOptions(), "NAME;ID" },
    };
    const QStringList names = PlainNames + OtherNames + ShortNames;
    for (const IndexCase &index : cases) {
        SCOPED_TRACE(index.name);
        auto cds = makeNames(names);
        cds->AddIndex("iNameId", "NAME;ID", index.options, index.descFields);
        cds->SetIndexName("iNameId");
        const bool ignoreCase = index.options & ixCaseInsensitive;
        const bool nameDescending = QString(index.descFields).startsWith("NAME");
        QList<int> expected = arrivalIds(names);
        std::sort(expected.begin(), expected.end(), [&](int a, int b) {
            const int c = compareNames(names[a - 1], names[b - 1], ignoreCase);
            return c != 0 ? (nameDescending ? -c : c) < 0 : a > b;
        });
        EXPECT_EQ(shownIds(*cds), expected);
    }
}

TEST(SpeedSortSearch, TheWeightsOfPlainCharactersOrderAsTheirCollationIgnoringCase)
{
    QList<QChar> plain;
    for (int u = 0; u <= 0xFFFF; ++u) {
        const QChar c { char16_t(u) };
        ASSERT_LT(CollationWeight(c), 1u << 21) << u;
        if (IsPlainText(c))
            plain << c;
    }
    ASSERT_EQ(plain.size(), 128 + 66);
    for (const QChar a : plain)
        for (const QChar b : plain) {
            const int weights
                = CollationWeight(a) == CollationWeight(b) ? 0 : (CollationWeight(a) < CollationWeight(b) ? -1 : 1);
            const int collation = CompareTextIgnoreCase(QString(a), QString(b));
            ASSERT_EQ(weights, collation < 0 ? -1 : (collation > 0 ? 1 : 0))
                << int(a.unicode()) << " " << int(b.unicode());
        }
}

// The row the scan over the order finds first: the text beginning with the prefix once both are upper-cased.
int scannedId(TDataSet &ds, const QString &prefix, bool ignoreCase)
{
    for (ds.First(); !ds.Eof(); ds.Next()) {
        TField *name = ds.FieldByName("NAME");
        if (name->IsNull())
            continue;
        if (ignoreCase ? TextToUpper(name->AsString()).startsWith(TextToUpper(prefix))
                       : name->AsString().startsWith(prefix))
            return ds.FieldByName("ID")->AsInteger();
    }
    return -1;
}

int locatedId(TDataSet &ds, const QString &prefix, TLocateOptions options)
{
    ds.First();
    return ds.Locate("NAME", prefix, options) ? ds.FieldByName("ID")->AsInteger() : -1;
}

TEST(SpeedSortSearch, APrefixFoundInTheOrderIsTheRowTheScanFindsFirst)
{
    const QStringList prefixes = { "", "и", "ИВ", "иванов", "ИВАНОВА", "ивановы", "Ё", "е", "ёлк", "Е", "кузнец",
        "Кузнецова", "iv", "IVANOVA", "1", "9", "zzz", "а", "я", "Яковлевич", "Ї", "é", "E", "strass", "straß", "٣" };
    for (const QStringList &names : { PlainNames, PlainNames + OtherNames }) {
        for (const IndexCase &index : Indexes) {
            SCOPED_TRACE(index.name);
            auto cds = makeNames(names);
            cds->AddIndex("iName", "NAME", index.options, index.descFields);
            cds->SetIndexName("iName");
            for (const QString &prefix : prefixes) {
                SCOPED_TRACE(prefix.toStdString());
                EXPECT_EQ(locatedId(*cds, prefix, loCaseInsensitive | loPartialKey), scannedId(*cds, prefix, true));
                EXPECT_EQ(locatedId(*cds, prefix, loPartialKey), scannedId(*cds, prefix, false));
            }
        }
    }
}

TEST(SpeedSortSearch, APrefixIsFoundAfterTheRowsChangeUnderTheOrder)
{
    QStringList names = PlainNames;
    names.removeAll("Strasse");
    auto cds = makeNames(names);
    cds->AddIndex("iName", "NAME", ixCaseInsensitive);
    cds->SetIndexName("iName");
    ASSERT_EQ(locatedId(*cds, "strass", loCaseInsensitive | loPartialKey), -1);

    // A text no longer plain: upper-cased, "ß" becomes "SS", which its weight does not follow, so only the scan
    // finds "Straße" for "strass".
    ASSERT_TRUE(cds->Locate("NAME", "ivanov", TLocateOptions()));
    cds->Edit();
    cds->FieldByName("NAME")->SetValue("Straße");
    cds->Post();
    for (const char *prefix : { "strass", "STRASSE", "straß", "s", "iv", "И" })
        EXPECT_EQ(locatedId(*cds, prefix, loCaseInsensitive | loPartialKey), scannedId(*cds, prefix, true)) << prefix;
    EXPECT_EQ(locatedId(*cds, "strass", loCaseInsensitive | loPartialKey), 14);

    // Rows inserted and deleted under the order.
    cds->Append();
    cds->FieldByName("ID")->SetValue(100);
    cds->FieldByName("NAME")->SetValue("Ивакин");
    cds->Post();
    ASSERT_TRUE(cds->Locate("NAME", "Straße", TLocateOptions()));
    cds->Delete();
    for (const char *prefix : { "ива", "Ивак", "strass", "s" })
        EXPECT_EQ(locatedId(*cds, prefix, loCaseInsensitive | loPartialKey), scannedId(*cds, prefix, true)) << prefix;
    EXPECT_EQ(locatedId(*cds, "ивак", loCaseInsensitive | loPartialKey), 100);
}

TEST(SpeedSortSearch, MatchingIgnoringCaseAnswersAsUpperCasedCopies)
{
    const QStringList texts = { "", "Иванов", "иВАНОВ", "ИВАН", "ёж", "ЁЖ", "еж", "abc", "ABC", "Éclair", "ÉCLAIR",
        "straße", "STRASSE", "Їжак", "ЇЖАК", "ﬁle", "FILE", "\u212A" /* the Kelvin sign */, "k" };
    for (const QString &text : texts)
        for (const QString &what : texts + QStringList{ "иван", "ИВ", "ё", "stras", "fi", "ab" })
            for (bool prefix : { true, false }) {
                const QString upper = TextToUpper(text), upperWhat = TextToUpper(what);
                EXPECT_EQ(TextMatchesIgnoreCase(text, what, prefix),
                          prefix ? upper.startsWith(upperWhat) : upper == upperWhat)
                    << text.toStdString() << " / " << what.toStdString() << (prefix ? " (prefix)" : "");
            }
}

} // namespace
