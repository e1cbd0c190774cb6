/*
 * Tests the helpers that join report objects to datasets. Each test resets the engine on entry and
 * exit, so registries and the current report never carry over. The fixture registers two owners
 * under names: "DM" with the Customers table and a non-dataset object, and "Form1", whose Orders
 * table is reached only through the object tree Form1 → Frame1 → Orders. Tests resolve dotted
 * field references against that registry, read field values the way expressions see them, let blob
 * fields fill memo and picture objects before printing, and move between records through
 * bookmarks.
 */
#include "FR_Class.h"
#include "FR_Globals.h"
#include "FR_Utils.h"

#include "CodePage.h"
#include "ComponentRegistry.h"
#include "DataSet.h"
#include "MemTable.h"
#include "Streams.h"
#include "Variant.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <memory>

namespace {

class ModelDatasetHelpers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resetting first also clears what an earlier test left in the shared component registry,
        // so the names registered below are the only ones present.
        frResetEngine();
        customers.setObjectName(QStringLiteral("Customers"));
        // The field names "FULL NAME" and "A.B" hold a space and a dot, so references to them need
        // quoting. The second record leaves both of those fields Null.
        customers.LoadData({TFieldDef(QStringLiteral("ID"), ftInteger), TFieldDef(QStringLiteral("NAME"), ftString, 30),
                            TFieldDef(QStringLiteral("FULL NAME"), ftString, 60),
                            TFieldDef(QStringLiteral("A.B"), ftInteger)},
                           {{1, QStringLiteral("Иванов"), QStringLiteral("Иванов И. И."), 5},
                            {2, QStringLiteral("Петров"), QVariant(), QVariant()}});
        ComponentRegistry::instance().registerOwner(&module, QStringLiteral("DM"));
        ComponentRegistry::instance().registerComponent(&module, &customers, QStringLiteral("Customers"));
        ComponentRegistry::instance().registerComponent(&module, &notADataSet, QStringLiteral("Label"));
        // Form1 is given no registered components; Orders is found only through the object names
        // of Frame1 and Orders under it.
        ComponentRegistry::instance().registerOwner(&form, QStringLiteral("Form1"));
        frame.setObjectName(QStringLiteral("Frame1"));
        orders.setObjectName(QStringLiteral("Orders"));
        orders.AddField<TIntegerField>(QStringLiteral("ORDER_ID"));
    }
    void TearDown() override { frResetEngine(); }

    QObject module;
    QObject form;
    // Members are built in declaration order, so form exists before frame takes it as parent, and
    // frame exists before orders does; destruction runs the other way, so children go before their
    // parents.
    QObject frame{&form};
    TMemTable orders{&frame};
    TMemTable customers;
    QObject notADataSet;
};

TEST_F(ModelDatasetHelpers, FieldReferencesByDottedNames)
{
    // Owning the report by the module and making it current lets unprefixed dataset names such as
    // "Customers.NAME" resolve among the module's components.
    TfrReport report(&module);
    frEngine().CurrentReport = &report;
    // given is the dataset passed in; dataset and field are what the call must leave behind. An
    // empty field means no field was found.
    struct Case
    {
        const char *text;
        TDataSet *given;
        TDataSet *dataset;
        const char *field;
    } cases[] = {
        {"NAME", &customers, &customers, "NAME"},
        {"name", &customers, &customers, "name"},
        {"NAME", nullptr, nullptr, ""},
        {"Customers.NAME", nullptr, &customers, "NAME"},
        {"Customers.NAME", &orders, &customers, "NAME"},
        {"Customers.MISSING", nullptr, &customers, ""},
        {"Customers.\"FULL NAME\"", nullptr, &customers, "FULL NAME"},
        {"DM.Customers.\"A.B\"", nullptr, &customers, "A.B"},
        {"\"A.B\"", &customers, &customers, "A.B"},
        {"DM.Customers.ID", nullptr, &customers, "ID"},
        {"Form1.Frame1.Orders.ORDER_ID", nullptr, &orders, "ORDER_ID"},
        {"NoForm.Customers.NAME", &customers, nullptr, ""},
        {"Label.NAME", &customers, nullptr, ""}, // a component that is no dataset
        {"A.B.C.D.NAME", &customers, nullptr, ""},
    };
    for (const Case &c : cases) {
        TDataSet *dataset = c.given;
        // Starting from a non-empty value shows that every case overwrites the field name,
        // including the failing ones.
        QString field = QStringLiteral("stale");
        ResolveFieldReference(QString::fromUtf8(c.text), dataset, field);
        EXPECT_EQ(dataset, c.dataset) << c.text;
        EXPECT_EQ(field, QString::fromUtf8(c.field)) << c.text;
    }

    QStringList names;
    // Orders is never opened, so the list comes from the declared fields alone.
    ListDataSetFields(&orders, names);
    EXPECT_EQ(names, QStringList{QStringLiteral("ORDER_ID")}) << "declared fields of a closed dataset";
    // A null dataset empties the list that the previous call filled.
    ListDataSetFields(nullptr, names);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(FieldNameIfExists(nullptr, QStringLiteral("ID")), QString());
}

TEST_F(ModelDatasetHelpers, FieldValuesForExpressions)
{
    TMemTable t;
    // Every field kind gets its own Null reading, so each is added once.
    auto *text = t.AddField<TStringField>(QStringLiteral("TEXT"));
    auto *memo = t.AddField<TMemoField>(QStringLiteral("NOTE"));
    auto *flag = t.AddField<TBooleanField>(QStringLiteral("FLAG"));
    auto *count = t.AddField<TIntegerField>(QStringLiteral("COUNT"));
    auto *amount = t.AddField<TFloatField>(QStringLiteral("AMOUNT"));
    auto *big = t.AddField<TLargeintField>(QStringLiteral("BIG"));
    auto *handled = t.AddField<TIntegerField>(QStringLiteral("HANDLED"));
    auto *day = t.AddField<TDateTimeField>(QStringLiteral("DAY"));
    // The text handler answers for Null too, which is why the handled field's Null reading is the
    // handler's text and not a typed zero.
    handled->OnGetText = [](TField *f, QString &s, bool) { s = f->IsNull() ? QStringLiteral("нет") : QStringLiteral("да"); };

    Variant v;
    // Reading a field of a closed dataset opens it as a side effect; that is checked on the next
    // line.
    GetFieldValue(text, v);
    EXPECT_TRUE(t.Active()) << "a closed dataset is opened";
    // Append starts a record in which every field is Null, which the following cases read.
    t.Append();
    struct Case
    {
        TField *field;
        // The expected Null reading: text fields give an empty string, a boolean gives false, and
        // integer and float fields give 0.
        Variant null;
    } nulls[] = {
        { text, Variant(QString()) },
        { memo, Variant(QString()) },
        { flag, Variant(false) },
        { count, Variant(0) },
        { amount, Variant(0) },
        { big, Variant(QString()) },
        { handled, Variant(QStringLiteral("нет")) },
        { day, Variant(QString()) },
    };
    for (const Case &c : nulls) {
        GetFieldValue(c.field, v);
        // Both the variant type and its text are compared, so an empty string and a zero cannot
        // pass for each other.
        EXPECT_EQ(v.type(), c.null.type()) << c.field->FieldName().toStdString();
        EXPECT_EQ(v.toString(), c.null.toString()) << c.field->FieldName().toStdString();
    }

    amount->SetValue(12.5);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the value has to come back as
    // text to keep its last digit.
    big->SetValue(qlonglong(9007199254740993LL));
    handled->SetValue(1);
    GetFieldValue(amount, v);
    EXPECT_DOUBLE_EQ(v.toDouble(), 12.5);
    GetFieldValue(big, v);
    EXPECT_EQ(v.toString(), QStringLiteral("9007199254740993")) << "a large integer keeps every digit as text";
    GetFieldValue(handled, v);
    EXPECT_EQ(v.toString(), QStringLiteral("да"));
}

// Encodes a w × h red bitmap as BMP bytes, so the picture test can check that the width and height
// survive.
QByteArray bitmapBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

TEST_F(ModelDatasetHelpers, ObjectsBoundToBlobFieldsTakeTheirContentBeforePrint)
{
    TMemTable t;
    t.LoadData({TFieldDef(QStringLiteral("NOTE"), ftMemo), TFieldDef(QStringLiteral("PHOTO"), ftBlob),
                TFieldDef(QStringLiteral("NAME"), ftString, 20)},
               {{QStringLiteral("первая\r\nвторая\r\n"), bitmapBytes(4, 3), QStringLiteral("Иванов")},
                {QVariant(), QVariant(), QStringLiteral("Петров")}});
    TfrReport report;
    QStringList seen;
    // The handler copies the lines it is given, which shows the blob text is already in place when
    // the before-print event runs.
    report.OnBeforePrint = [&](QStringList &memo, TfrView *) { seen = memo; };

    TfrMemoView memo;
    memo.BlobDataSet = &t;
    // The field name is given in lower case while the field is "NOTE", so the lookup ignores case.
    memo.BlobFieldName = QStringLiteral("note");
    report.DoBeforePrint(memo.WorkText, &memo);
    // The CRLF-separated text becomes two lines; the trailing line break adds no empty third line.
    EXPECT_EQ(memo.WorkText, (QStringList{QStringLiteral("первая"), QStringLiteral("вторая")}));
    EXPECT_EQ(seen, memo.WorkText) << "the handler sees the field's text";

    TfrPictureView picture;
    picture.BlobDataSet = &t;
    picture.BlobFieldName = QStringLiteral("PHOTO");
    report.DoBeforePrint(picture.WorkText, &picture);
    EXPECT_EQ(picture.Picture.Width(), 4);
    EXPECT_EQ(picture.Picture.Height(), 3);

    // A field that is not a blob is left to the expressions.
    memo.BlobFieldName = QStringLiteral("NAME");
    // A field that is not a blob leaves WorkText as the expression text it already holds.
    memo.WorkText = QStringList{QStringLiteral("[NAME]")};
    report.DoBeforePrint(memo.WorkText, &memo);
    EXPECT_EQ(memo.WorkText, QStringList{QStringLiteral("[NAME]")});

    // The second record has Null in both blob fields.
    t.Next();
    memo.BlobFieldName = QStringLiteral("NOTE");
    report.DoBeforePrint(memo.WorkText, &memo);
    EXPECT_TRUE(memo.WorkText.isEmpty());
    report.DoBeforePrint(picture.WorkText, &picture);
    EXPECT_TRUE(picture.Picture.IsEmpty()) << "a Null field clears the picture";

    {
        // BlobDataSet is never set here, so a field name alone does not bind the object.
        TfrMemoView unbound;
        unbound.BlobFieldName = QStringLiteral("NOTE");
        unbound.WorkText = QStringList{QStringLiteral("x")};
        report.DoBeforePrint(unbound.WorkText, &unbound);
        EXPECT_EQ(unbound.WorkText, QStringList{QStringLiteral("x")});
    }
    {
        auto gone = std::make_unique<TMemTable>();
        memo.BlobDataSet = gone.get();
        gone.reset();
        memo.WorkText = QStringList{QStringLiteral("y")};
        report.DoBeforePrint(memo.WorkText, &memo);
        EXPECT_EQ(memo.WorkText, QStringList{QStringLiteral("y")}) << "a freed dataset unbinds the object";
    }

    // Back on the first record, whose NOTE field holds text.
    t.First();
    TMemoryStream stream;
    // One byte written ahead shows that the blob is appended after existing content, not written
    // over it.
    stream.WriteByte(0x55);
    AssignBlobTo(t.FieldByName(QStringLiteral("NOTE")), stream);
    // After copying, the stream is rewound to its start, so the reader sees the earlier byte
    // first.
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Bytes(), QByteArray("\x55") + QStringToCP1251(QStringLiteral("первая\r\nвторая\r\n")))
        << "text content in the ANSI code page, after what the stream held";
    EXPECT_TRUE(IsBlobField(t.FieldByName(QStringLiteral("PHOTO"))));
    EXPECT_FALSE(IsBlobField(t.FieldByName(QStringLiteral("NAME"))));
    EXPECT_FALSE(IsBlobField(nullptr));
}

TEST_F(ModelDatasetHelpers, BookmarksGoBackAndCompare)
{
    // The first bookmark is taken on record 1 and is freed at the end.
    QByteArray first = GetDataSetBookmark(&customers);
    customers.Next();
    const QByteArray second = GetDataSetBookmark(&customers);
    EXPECT_FALSE(BookmarksEqual(&customers, first, second));
    // Two bookmarks taken on the same record compare equal.
    EXPECT_TRUE(BookmarksEqual(&customers, second, GetDataSetBookmark(&customers)));
    GotoDataSetBookmark(&customers, first);
    EXPECT_EQ(customers.RecNo(), 1);
    FreeDataSetBookmark(&customers, first);
    // Freeing empties the caller's byte array.
    EXPECT_TRUE(first.isEmpty());
    EXPECT_TRUE(GetDataSetBookmark(nullptr).isEmpty());
}

} // namespace
