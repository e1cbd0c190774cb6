// One interface language a run: no box mixes two languages. The delete question of the card's pages, in the real
// box, speaks the interface language, its buttons included; the CAS server's answers read in the language of the box
// that tells them.
#include "OperatorFixture.h"
#include "SubscrFixture.h"

#include "Kyv_DBNavigator.h"
#include "dmuCust.h"
#include "frmuActSubscr.h"
#include "frmuCustomer.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

using OperatorLanguage = OperatorFixture;

// For each language the main window is opened anew, customer 1's card is opened on its one-off
// services page, and that page's navigator delete is clicked; the question box's text, caption and
// button labels are then compared with the case.
TEST_P(OperatorLanguage, TheCardsDeleteQuestionSpeaksTheInterfaceLanguageButtonsIncluded)
{
    struct Case
    {
        const char *language, *question, *caption;
        // The box's button order is not checked: the captured labels are sorted before comparing.
        // QString sorts by UTF-16 code units, so Latin "OK" comes before Cyrillic "Отмена", and
        // "Cancel" comes before "OK".
        QStringList buttons; // sorted
    };
    const Case cases[] = {
        { "ru", "Удалить запись?", "Подтверждение", { QStringLiteral("OK"), QStringLiteral("Отмена") } },
        { "en", "Delete record?", "Confirmation", { QStringLiteral("Cancel"), QStringLiteral("OK") } },
    };
    // The fixture's customer 1 has one one-off service.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        openMain(QString::fromLatin1(c.language));
        TfrmCustomer *form = customerCard(1, &TfrmCustomer::tsSingleServ);
        ASSERT_TRUE(form);
        auto *navigator = form->tsSingleServ->findChild<TKyv_DBNavigator *>(QStringLiteral("navSingleServ"));
        ASSERT_TRUE(navigator);

        // The fixture's message service is kept in `fake` and taken out, so the question comes up
        // as a real QMessageBox for whenModal to catch.
        MessageService *fake = Services::setMessages(nullptr);
        QString text, caption;
        QStringList buttons;
        whenModal([&](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            ASSERT_TRUE(box);
            text = box->text();
            caption = box->windowTitle();
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            // Rejecting answers the question as a cancel, so the delete must not happen.
            box->reject();
        });
        QTest::mouseClick(navigator->Button(nbDelete), Qt::LeftButton);
        // Stopping the waiting answer ends the wait if no box ever appeared. The service is then
        // put back before the ASSERT below, so a failing case does not leave the real boxes in
        // place for the other cases.
        m_answers.back()->stop();
        Services::setMessages(fake);
        ASSERT_TRUE(m_answers.back()->ran());
        EXPECT_EQ(text, QString::fromUtf8(c.question));
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        buttons.sort();
        EXPECT_EQ(buttons, c.buttons);
        // The card's single one-off service is still there after the cancel.
        EXPECT_EQ(custDM->ClientDataSet(QStringLiteral("cdsCustSingleServ"))->RecordCount(), 1) << "cancelled";
        form->close();
        // Closing both windows lets the next language start from a fresh main window.
        closeMain();
    }
}

class OperatorLanguageCas : public SubscrCasFixture
{
};

// Each case scripts the fake CAS server: it replies with E201, stays silent until the timeout, or
// the program's CAS link is closed. The expected texts join the error and its cause with "\r".
TEST_P(OperatorLanguageCas, TheCasServersAnswersReadInTheLanguageOfTheBoxThatTellsThem)
{
    struct Case
    {
        const char *language;
        std::function<void(tarvik::test::FakeCasServer &, TdmSMS &)> script;
        const char *text, *caption;
    };
    const Case cases[] = {
        { "ru", [](tarvik::test::FakeCasServer &server, TdmSMS &) { server.reply(tarvik::test::FakeCasServer::replyWith("E201")); },
            "Ошибка активации карты\rE201 - Неверный номер смарткарты", "Ошибка" },
        { "ru", [](tarvik::test::FakeCasServer &server, TdmSMS &) { server.silence(); }, "Ошибка активации карты\rCAS сервер не ответил за 0.4 с",
            "Ошибка" },
        { "ru", [](tarvik::test::FakeCasServer &, TdmSMS &sms) { sms.closeCas(); }, "Нет соединения с сервером CAS", "Ошибка" },
        { "en", [](tarvik::test::FakeCasServer &server, TdmSMS &) { server.reply(tarvik::test::FakeCasServer::replyWith("E201")); },
            "Card activation error\rE201 - Invalid smartcard number", "Error" },
        { "en", [](tarvik::test::FakeCasServer &server, TdmSMS &) { server.silence(); }, "Card activation error\rThe CAS server did not answer within 0.4 s",
            "Error" },
        { "en", [](tarvik::test::FakeCasServer &, TdmSMS &sms) { sms.closeCas(); }, "CAS connection error", "Error" },
    };
    // The customer, the card link and the opening are set up once; only the CAS connection and the
    // activation are repeated for each case.
    customer(1);
    linkCard(1);
    openOn(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + ": " + c.text);
        tarvik::test::MainWindowScope program { QString::fromLatin1(c.language) };
        // 400 ms is what the silence cases' texts show as "0.4 с" and "0.4 s".
        AppSettings().CASResponseTimeOut = 400;
        connectCas();
        c.script(m_server, *m_sms);
        // Only the messages raised by the activation below are inspected.
        m_messages.requests.clear();
        auto dialog = answer<TfrmActSubscr>([](TfrmActSubscr *d) {
            d->mdTempDataSet->FieldByName(QStringLiteral("ACT_SERV_ID"))->SetValue(22);
            d->mdTempDataSet->FieldByName(QStringLiteral("CONTRACT_TILL"))
                ->SetValue(QDateTime(QDate(2024, 4, 30), QTime(0, 0)));
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        });
        QDate date;
        // Every case makes the activation fail; the date it returns is not checked.
        EXPECT_FALSE(executeActivateSubscr(1, date));
        ASSERT_FALSE(m_messages.requests.isEmpty());
        EXPECT_EQ(m_messages.lastText(), QString::fromUtf8(c.text));
        EXPECT_EQ(MessageService::captionFor(m_messages.requests.constLast()), QString::fromUtf8(c.caption));
        // The box's single button reads "OK" in both languages.
        EXPECT_EQ(MessageService::buttonText(mbOK, m_messages.lastText()), QStringLiteral("OK"));
    }
}

} // namespace

// The language tests run on SQLite only.
INSTANTIATE_TEST_SUITE_P(Operator, OperatorLanguage, ::testing::Values(TestEngine::SQLite), engineName);
INSTANTIATE_TEST_SUITE_P(Operator, OperatorLanguageCas, ::testing::Values(TestEngine::SQLite), engineName);
