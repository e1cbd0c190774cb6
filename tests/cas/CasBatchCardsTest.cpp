/*
 * Tests the batch smartcard registration dialog and the BatchCardsInsert command against both
 * SQLite and PostgreSQL. Each batch test installs a ModalAnswer before calling BatchCardsInsert,
 * and that answer fills in or cancels the dialog once it becomes the active modal. A database
 * trigger that rejects card 2002 makes a batch fail partway through, so the tests can check that
 * nothing from that batch is stored. The language tests copy the shipped dictionaries next to the
 * program, switch the interface to Russian, and compare the dialog's texts and messages with those
 * dictionaries.
 */
#include "frmuBatchCardsInsert.h"

#include "CasWindowFixture.h"
#include "KyvIniFile.h"
#include "Kyv_Translator.h"
#include "MainWindowScope.h"
#include "ModalAnswer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

namespace {

// Adds helpers that drive the dialog with real key and mouse events, so the dialog's validation
// and focus handling run just as they do for a user.
class CasBatchCards : public CasWindowFixture
{
protected:
    // Types the fields of the dialog on screen and presses Ok.
    static void fillAndOk(TfrmBatchCardsInsert *dialog, const QString &start, const QString &quantity)
    {
        // keyClicks appends to the existing text, and edQuantity starts as "1", so typing "5"
        // without clearing first would give "15".
        dialog->edStartNo->clear();
        QTest::keyClicks(dialog->edStartNo, start);
        dialog->edQuantity->clear();
        QTest::keyClicks(dialog->edQuantity, quantity);
        QTest::mouseClick(dialog->OkCancelBtns->bbtnOk, Qt::LeftButton);
    }

    // The batch as the guide runs it, the dialog answered with these fields.
    bool runBatch(const QString &start, const QString &quantity)
    {
        // The first lambda checks whether the batch dialog is the active modal, and the second
        // fills it in. The values are captured by copy because the answer runs after this call
        // frame has moved on into BatchCardsInsert. ran() confirms the dialog really appeared.
        ModalAnswer answer([] { return activeModal<TfrmBatchCardsInsert>() != nullptr; },
            [start, quantity] { fillAndOk(activeModal<TfrmBatchCardsInsert>(), start, quantity); });
        const bool added = BatchCardsInsert();
        EXPECT_TRUE(answer.ran());
        return added;
    }

    // The database refuses to store card 2002.
    void refuseCard2002()
    {
        // Runs on its own connection as the schema owner. It logs out at the end, so the trigger
        // stays behind in the database for the connection under test.
        auto owner = m_data.makeDmr();
        owner->DbLogON(QString::fromLatin1(TDMR::SchemaOwner), QString::fromLatin1(TDMR::SchemaOwnerPassword),
            QStringLiteral("TEST"));
        ASSERT_TRUE(owner->Get_DatabaseConnectStatus());
        // SQLite takes the trigger body inline and aborts with raise. PostgreSQL needs a plpgsql
        // trigger function plus a per-row trigger. For a batch starting at 2000 with quantity 3,
        // the third card is refused.
        if (GetParam() == TestEngine::SQLite) {
            owner->dbConnection()->Execute(QStringLiteral("create trigger ZOLT.FAIL_CARD before insert on SMARTCARD "
                                                          "when new.SMARTCARD_NO = '2002' begin select raise(abort, "
                                                          "'injected failure'); end"));
        } else {
            owner->dbConnection()->Execute(QStringLiteral(
                "create function ZOLT.FAIL_CARD() returns trigger language plpgsql as $$ begin if new.SMARTCARD_NO = "
                "'2002' then raise exception 'injected failure'; end if; return new; end $$"));
            owner->dbConnection()->Execute(QStringLiteral("create trigger FAIL_CARD before insert on ZOLT.SMARTCARD "
                                                          "for each row execute function ZOLT.FAIL_CARD()"));
        }
        owner->DbLogOut();
    }
};

// The program's shipped interface dictionaries, copied beside a program in `folder`.
void CopyShippedDictionaries(const QTemporaryDir &folder)
{
    // Dictionaries are looked up as <program>_<language>.ini next to the program, so the copies
    // take the test executable's base name.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    for (const char *language : { "en", "ru" }) {
        const QString shipped = QStringLiteral(TARVIK_SOURCE_DIR "/resources/dictionaries/tarvik_%1.ini")
                                    .arg(QString::fromLatin1(language));
        // A failed ASSERT in a void helper returns only from this helper; the calling test keeps
        // running.
        ASSERT_TRUE(QFile::copy(shipped,
            folder.filePath(program + QLatin1Char('_') + QString::fromLatin1(language) + QStringLiteral(".ini"))));
    }
}

TEST_P(CasBatchCards, okRefusesAnEmptyOrExistingNumberAndABadQuantity)
{
    // focusOnQuantity records which field the dialog focuses after refusing, so the user can
    // correct that field.
    const struct
    {
        const char *start, *quantity, *message;
        bool focusOnQuantity;
    } cases[] = {
        { "", "1", "Invalid card number", false },
        { "  ", "3", "Invalid card number", false },
        { "123", "1", "Card with number [123] exists", false },
        { "500", "", "Invalid Quantity", true },
        { "500", "2x", "Invalid Quantity", true },
        { "500", "1.5", "Invalid Quantity", true },
        { "500", "0", "Invalid Quantity", true },
        { "500", "-3", "Invalid Quantity", true },
        { "-5", "2", "Invalid card number", false },
        { "+5", "2", "Invalid card number", false },
        // Numbers of ten figures at most: the eleven of 10000000000 are more than the card's number holds.
        { "9999999998", "3", "Card number [10000000000] is longer than 10 characters", true },
        { "9000000000", "1000000001", "Card number [10000000000] is longer than 10 characters", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh dialog for each case starts with its default quantity of "1" and no leftover
        // text.
        TfrmBatchCardsInsert dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Batch Smartcards Registration"));
        EXPECT_EQ(dialog.edQuantity->text(), QStringLiteral("1"));
        dialog.show();
        // Without an active window, focusWidget would not report the dialog's focus.
        QApplication::setActiveWindow(&dialog);
        m_messages.requests.clear();
        fillAndOk(&dialog, QString::fromLatin1(c.start), QString::fromLatin1(c.quantity));
        // Each refused Ok must show exactly one message and must not close the dialog.
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.lastText(), QString::fromLatin1(c.message));
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open for a correction";
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(QApplication::focusWidget(), c.focusOnQuantity ? dialog.edQuantity : dialog.edStartNo);
    }
    // After every refusal the table still holds only card 123, so no refused Ok wrote a card.
    EXPECT_EQ(cardNumbers(), QStringList({ QStringLiteral("123") }));
}

TEST_P(CasBatchCards, aBatchSkipsTheNumbersThereAndIsWrittenWholeOrNotAtAll)
{
    // Card 1002 lies inside the batch 1000..1004. The batch skips it, so the table ends with 1002
    // only once. The insert is committed so the row exists before the batch runs.
    exec(QStringLiteral("insert into ZOLT.SMARTCARD (SMARTCARD_ID, SMARTCARD_NO, IS_ACTIVE) values (8, '1002', 1)"));
    m_dmr->CommitWork();
    ASSERT_TRUE(runBatch(QStringLiteral("1000"), QStringLiteral("5")));
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction()) << "the batch is committed";
    EXPECT_EQ(cardNumbers(),
        QStringList({ QStringLiteral("1000"), QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003"),
            QStringLiteral("1004"), QStringLiteral("123") }));

    // A card the database refuses takes the whole batch with it, and the user is told.
    refuseCard2002();
    // The batch asks for 2000, 2001 and 2002, and the trigger refuses 2002. The count stays at 6,
    // so 2000 and 2001 were not kept either.
    EXPECT_FALSE(runBatch(QStringLiteral("2000"), QStringLiteral("3")));
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Smartcards were not added"));
    EXPECT_EQ(cardNumbers().size(), 6);

    // Cancel adds nothing.
    ModalAnswer cancel([] { return activeModal<TfrmBatchCardsInsert>() != nullptr; },
        [] { QTest::mouseClick(activeModal<TfrmBatchCardsInsert>()->OkCancelBtns->bbtnCancel, Qt::LeftButton); });
    // The cancel answer clicks Cancel, so the command reports false and the table is unchanged.
    EXPECT_FALSE(BatchCardsInsert());
    EXPECT_EQ(cardNumbers().size(), 6);
}

TEST_P(CasBatchCards, aStartThatIsNoNumberIsRefusedInTheDialogAndAFailedBatchIsToldInTheInterfaceLanguage)
{
    QTemporaryDir folder;
    CopyShippedDictionaries(folder);
    tarvik::test::MainWindowScope scope;
    // The language is set before SetFolders, so the folder change loads the Russian dictionary
    // copied above.
    AppSettings().UILanguage = QStringLiteral("ru");
    scope.main()->SetFolders(TProgramFolders::from(folder.path()));

    // A first number that counts on to no card keeps the dialog open for a correction.
    bool leftOpen = false;
    ModalAnswer typed([] { return activeModal<TfrmBatchCardsInsert>() != nullptr; },
        [&leftOpen] {
            TfrmBatchCardsInsert *dialog = activeModal<TfrmBatchCardsInsert>();
            fillAndOk(dialog, QStringLiteral("A100"), QStringLiteral("2"));
            // Visibility is read before Cancel, which would hide the dialog.
            leftOpen = dialog->isVisible();
            QTest::mouseClick(dialog->OkCancelBtns->bbtnCancel, Qt::LeftButton);
        });
    EXPECT_FALSE(BatchCardsInsert());
    EXPECT_TRUE(leftOpen);
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Неверный номер карты"));
    EXPECT_EQ(cardNumbers(), QStringList({ QStringLiteral("123") }));

    refuseCard2002();
    // Cleared so that lastText can only come from this failed batch.
    m_messages.requests.clear();
    EXPECT_FALSE(runBatch(QStringLiteral("2000"), QStringLiteral("3")));
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Смарткарты не добавлены"));
    // Only card 123 remains, because the earlier Cancel stopped that batch before anything was
    // written.
    EXPECT_EQ(cardNumbers(), QStringList({ QStringLiteral("123") }));
}

// Each TEST_P runs once per engine, and engineName labels each run.
INSTANTIATE_TEST_SUITE_P(
    CasDatabase, CasBatchCards, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

// The dialog in the interface language, from the dictionaries the program ships: its texts by their paths in
// the base dictionary, its messages by their keys in its own section.
TEST(CasBatchCardsLanguage, theShippedRussianDictionaryTranslatesTheDialogAndItsMessages)
{
    QTemporaryDir folder;
    CopyShippedDictionaries(folder);
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    tarvik::test::MainWindowScope scope;
    AppSettings().UILanguage = QStringLiteral("ru");
    scope.main()->SetFolders(TProgramFolders::from(folder.path()));
    // This plain TEST has no fixture, so it creates its own fake message service to capture the
    // dialog's messages.
    FakeMessageService messages;

    TfrmBatchCardsInsert dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Регистрация пачки смарткарт"));
    EXPECT_EQ(dialog.lblStartNo->text(), QStringLiteral("Номер первой карты"));
    EXPECT_EQ(dialog.OkCancelBtns->bbtnCancel->text(), QStringLiteral("Отмена"));
    dialog.edStartNo->clear();
    // OkClick is called directly, so the validation runs without showing the dialog.
    dialog.OkClick();
    EXPECT_EQ(messages.lastText(), QStringLiteral("Неверный номер карты"));
    dialog.edStartNo->setText(QStringLiteral("500"));
    dialog.edQuantity->setText(QStringLiteral("x"));
    dialog.OkClick();
    EXPECT_EQ(messages.lastText(), QStringLiteral("Неверное количество"));
    dialog.edStartNo->setText(QStringLiteral("9999999999"));
    dialog.edQuantity->setText(QStringLiteral("2"));
    dialog.OkClick();
    // 9999999999 plus 2 cards ends at 10000000000, which is eleven figures long.
    EXPECT_EQ(messages.lastText(), QStringLiteral("Номер карты [10000000000] длиннее 10 знаков"));

    // The base dictionary's section is what the dialog's design texts give now.
    AppSettings().UILanguage = QStringLiteral("en");
    scope.main()->SetFolders(TProgramFolders::from(folder.path()));
    TfrmBatchCardsInsert design;
    TKyv_Translator collect(&design);
    const QString fresh = folder.filePath(QStringLiteral("fresh.ini"));
    // CreateDictionary writes the dialog's current English design texts into fresh.ini.
    ASSERT_TRUE(collect.CreateDictionary(&design, fresh));
    TKyvIniFile now(fresh), en(folder.filePath(program + QStringLiteral("_en.ini")));
    ASSERT_TRUE(now.Load());
    ASSERT_TRUE(en.Load());
    // Every line the dialog produces now must appear in the shipped English section. Extra shipped
    // lines, such as message keys, are allowed.
    const QStringList shipped = en.SectionLines(QStringLiteral("frmBatchCardsInsert"));
    for (const QString &line : now.SectionLines(QStringLiteral("frmBatchCardsInsert")))
        EXPECT_TRUE(shipped.contains(line)) << line.toStdString();
}

} // namespace
