// Template files: a shipped template cut where one of its records ends is refused as every other cut is, and the
// template held before stays; and where the program reads a template from and where one is saved to.
#include "TemplateCuts.h"

#include "FR_Globals.h"
#include "FR_TemplateFiles.h"
#include "FR_Utils.h"

#include "ServiceFakes.h"
#include "UserDataFolderScope.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads a template from the source tree's resources/fr_forms; gives an empty array when the file
// can't be opened.
QByteArray shipped(const QString &name)
{
    QFile f(QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Serialises the whole report, so a test can compare it byte for byte before and after a refused
// load.
QByteArray saved(TfrReport &report)
{
    TMemoryStream s;
    report.SaveReportStream(s);
    return s.Bytes();
}

// Counts the objects on all template pages together.
int objectCount(TfrReport &report)
{
    int n = 0;
    for (int i = 0; i < report.Pages().GetCount(); ++i)
        n += report.Pages().GetPage(i)->ObjectCount();
    return n;
}

class TemplateFiles : public ::testing::Test
{
protected:
    void SetUp() override { frResetEngine(); }
    void TearDown() override { frResetEngine(); }

    FakeMessageService messages;
    tarvik::test::UserDataFolderScope m_userData;
};

TEST_F(TemplateFiles, AShippedTemplateCutBehindAnyWholeRecordIsRefusedAndTheHeldTemplateStays)
{
    // Request.frf is reloaded before every cut and stands for the template a refused load must
    // leave untouched.
    const QByteArray held = shipped(QStringLiteral("Request.frf"));
    for (const QString name : { "Receipt.frf", "Contract.frf", "CustomerBalance.frf", "Tickets.frf" }) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = shipped(name);
        const QList<qint64> cuts = templatecuts::ObjectBoundaries(bytes);
        // One cut plus one per object, so three or more cuts mean at least two objects and at
        // least one cut falls between two objects.
        ASSERT_GE(cuts.size(), 3) << "a template of pages, objects and a dictionary";
        {
            TfrReport whole;
            TMemoryStream in(bytes);
            ASSERT_TRUE(whole.LoadReportStream(in));
            // The cut list holds the start position plus one end per object, so five cuts mean
            // four objects.
            EXPECT_EQ(objectCount(whole), cuts.size() - 1);
        }
        // No object yet, every object after the first and before the last, all objects but no dictionary.
        for (const qint64 cut : cuts) {
            TfrReport report;
            TMemoryStream heldStream(held);
            ASSERT_TRUE(report.LoadReportStream(heldStream));
            const QByteArray before = saved(report);
            // Cleared so the check below counts only the message the refused load produces.
            messages.requests.clear();
            TMemoryStream in(bytes.left(cut));
            // Each prefix ends exactly where a record ends; the last cut holds every object but no
            // dictionary, and it must still be refused.
            EXPECT_FALSE(report.LoadReportStream(in)) << "cut at " << cut << " of " << bytes.size();
            ASSERT_EQ(messages.requests.size(), 1) << "cut at " << cut;
            EXPECT_EQ(messages.lastText(), QStringLiteral("Неверный FRF формат"));
            EXPECT_EQ(messages.requests[0].caption, QStringLiteral("Ошибка"));
            EXPECT_EQ(saved(report), before) << "cut at " << cut;
        }
    }
}

TEST_F(TemplateFiles, AGalleryTemplateCutBehindAnObjectIsRefusedToo)
{
    TfrReport receipt;
    const QByteArray bytes = shipped(QStringLiteral("Receipt.frf"));
    TMemoryStream in(bytes);
    ASSERT_TRUE(receipt.LoadReportStream(in));
    const QList<qint64> cuts = templatecuts::ObjectBoundaries(bytes);
    ASSERT_GE(cuts.size(), 3);
    // The gallery file goes into the user data folder that the fixture's scope provides.
    const QString file = m_userData.path() + QStringLiteral("/Квитанция.frt");
    receipt.SaveTemplateFile(file, { QStringLiteral("Квитанция") }, QImage());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray gallery = f.readAll();
    f.close();
    // The report body follows the description without its version byte, at the position stored behind it.
    TMemoryStream head(gallery);
    QStringList lines;
    ReadStreamStrings(head, lines);
    // The integer after the description lines is the position where the report body starts in the
    // gallery file.
    const qint32 body = ReadStreamInt(head);
    // The body lines up with the .frf from its second byte, so .frf offset k sits at body + k - 1.
    ASSERT_EQ(gallery.mid(body, 4), bytes.mid(1, 4));
    // Cuts the file at the middle object boundary mapped into the gallery; with body 300 and cut
    // 120 the file keeps 419 bytes.
    ASSERT_TRUE(f.resize(body + cuts[cuts.size() / 2] - 1));

    TfrReport report;
    TMemoryStream held(shipped(QStringLiteral("Request.frf")));
    ASSERT_TRUE(report.LoadReportStream(held));
    const QByteArray before = saved(report);
    QStringList description;
    QImage picture;
    report.LoadTemplateFile(file, description, true, picture);
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_EQ(messages.lastText(), QStringLiteral("Неверный FRF формат"));
    EXPECT_EQ(saved(report), before);
}

TEST_F(TemplateFiles, TheOperatorsCopyIsReadFirstAndAShippedTemplateIsSavedAsTheOperatorsOwn)
{
    const QString own = m_userData.path() + QStringLiteral("/tarvik/fr_forms/");
    // The operator's folder lies under the user data path and ends with a slash.
    EXPECT_EQ(UserTemplateFolder(), own);

    QTemporaryDir install;
    const QString forms = install.path() + QStringLiteral("/fr_forms");
    ASSERT_TRUE(QDir().mkpath(forms + QStringLiteral("/uh")));
    // A folder named like a template, next to an empty operator copy of Contract.frf.
    ASSERT_TRUE(QDir().mkpath(own + QStringLiteral("uh/Request.frf")));
    QFile copy(own + QStringLiteral("uh/Contract.frf"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.close();
    struct Find
    {
        QString folder, name, want;
    };
    // An operator copy that is a file wins; otherwise the shipped path is returned, and a trailing
    // slash on the folder makes no difference.
    for (const Find &c : {
             Find { forms + u'/', "Contract.frf", forms + "/Contract.frf" },
             Find { forms, "Contract.frf", forms + "/Contract.frf" },
             Find { forms, "uh/Contract.frf", own + "uh/Contract.frf" },
             // A folder of the template's name is no template.
             Find { forms, "uh/Request.frf", forms + "/uh/Request.frf" },
         })
        EXPECT_EQ(FindTemplateFile(c.folder, c.name), c.want) << c.folder.toStdString() << " " << c.name.toStdString();

    struct Save
    {
        QString folder, path, want;
    };
    // Paths inside the shipped folder, including ones with ".." or a trailing slash, are moved to
    // the operator's folder with the same relative path; a folder only sharing its name's start,
    // an unrelated path, or an empty shipped folder leaves the path as given.
    for (const Save &c : {
             Save { forms, forms + "/Receipt.frf", own + "Receipt.frf" },
             Save { forms + u'/', forms + "/uh/Receipt.frf", own + "uh/Receipt.frf" },
             Save { forms, install.path() + "/bin/../fr_forms/Receipt.frf", own + "Receipt.frf" },
             // The operator's own, a folder whose name only begins like the shipped one's, and any other file
             // stay where they are.
             Save { forms, own + "Receipt.frf", own + "Receipt.frf" },
             Save { forms, forms + "2/Receipt.frf", forms + "2/Receipt.frf" },
             Save { forms, "/srv/letters/Receipt.frf", "/srv/letters/Receipt.frf" },
             Save { QString(), forms + "/Receipt.frf", forms + "/Receipt.frf" },
         })
        EXPECT_EQ(TemplateSaveFile(c.folder, c.path), c.want) << c.folder.toStdString() << " " << c.path.toStdString();
}

} // namespace
