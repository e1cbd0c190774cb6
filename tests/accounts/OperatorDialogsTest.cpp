// Every dialog an operator opens, from the main menu, from the customer card and from the payments, over realistic
// data and in either interface language: no label, button, combo, drop-down list, grid title, value or title
// shows its text cut. And a message box shows its whole text.
#include "OperatorFixture.h"
#include "dmuCust.h"
#include "frmuChangePassword.h"
#include "frmuCustomer.h"
#include "frmuCustomerDoc.h"
#include "frmuCustomerService.h"
#include "frmuPasswordDlg.h"
#include "frmuPayDoc.h"
#include "frmuSettingsDialogs.h"
#include "frmuSelectRootServ.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

class OperatorDialogs : public OperatorFixture
{
protected:
    void SetUp() override
    {
        OperatorFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A second package makes the reports ask which one.
        service(11, "Цифровое ТВ «Расширенный»", 0, -1, 12);
    }

    void expectWhole(const char *what, const std::function<void()> &open, const char *dialogClass = nullptr)
    {
        SCOPED_TRACE(what);
        EXPECT_EQ(clippedInModal(open, dialogClass).join(QLatin1Char('\n')).toStdString(), "");
    }
};

// The menu's commands that open a dialog.
const char *const MenuDialogs[] = { "actCompanyGuide", "actLocation", "actAreaGuide", "actSubAreaGuide",
    "actStreetGuide", "actHouseGuide", "actTeam", "actEmployee", "actCust_Prop", "actPaySourceGuide",
    "actServicePackages", "actSmartCards", "actDTVProviderGuide", "actNewAccPeriod", "actChangePassword",
    "actSelectUILanguage", "actReportNewConnectCustALL", "actReportNewConnectCustALLPerMonth", "actReportMainState" };

TEST_P(OperatorDialogs, EveryDialogOfTheMenusShowsItsTextsWholeInEitherLanguage)
{
    for (const char *language : { "ru", "en" }) {
        openMain(QString::fromLatin1(language));
        for (const char *action : MenuDialogs) {
            // After the period of a report, its package is asked for.
            if (QByteArray(action).startsWith("actReportNew"))
                whenModal([](QWidget *) {}, "TfrmSelectRootServ");
            expectWhole((std::string(language) + " " + action).c_str(), [&] { trigger(action); });
        }
        // The package picker comes after the period of a report, whether or not the period was chosen.
        whenModal([](QWidget *) {}, "TfrmPeriod");
        expectWhole(
            "the package picker", [&] { trigger("actReportNextTimeConnectedCust"); }, "TfrmSelectRootServ");
    }
}

TEST_P(OperatorDialogs, EveryDialogOfTheCustomerCardShowsItsTextsWholeInEitherLanguage)
{
    for (const char *language : { "ru", "en" }) {
        openMain(QString::fromLatin1(language));
        SCOPED_TRACE(language);
        // A customer never connected, one disconnected for non-payment and one connected.
        for (int customer : { 3, 2 }) {
            TfrmCustomer *form = customerCard(customer);
            ASSERT_TRUE(form);
            expectWhole("connecting", [&] { form->actActivateSubscr->trigger(); });
        }
        TfrmCustomer *form = customerCard(1);
        ASSERT_TRUE(form);
        expectWhole("disconnecting", [&] { form->actDisactivateSubscr->trigger(); });
        expectWhole("the history", [&] { form->actShowCustSubscrHistory->trigger(); });
        expectWhole("a payment", [&] { form->actCustomerPayment->trigger(); });
        expectWhole("a new ticket", [&] { form->actNewTicket->trigger(); });
        expectWhole("the filter", [&] { form->findChild<QAction *>(QStringLiteral("actFilter"))->trigger(); });
        // The letters ask for their period first.
        whenModal([](QWidget *) {}, "TfrmPeriod");
        expectWhole(
            "the letters", [&] { form->actPrintLetter->trigger(); }, "TfrmSelectLetterType");
        expectWhole("a service by fact", [] { executeNewCustomerService(); });
        expectWhole("a document", [] { executeNewCustomerDoc(); });
        form->close();
    }
}

TEST_P(OperatorDialogs, EveryDialogOfThePaymentsAndTheSettingsShowsItsTextsWhole)
{
    openMain(QStringLiteral("ru"));
    auto *payments = qobject_cast<TfrmPayDoc *>(openChild(QStringLiteral("TfrmPayDoc")));
    ASSERT_TRUE(payments);
    expectWhole("the payment kinds", [&] { payments->actPaymentsByServ->trigger(); });
    payments->actOpenDoc->trigger();
    payments->actNewPayment->trigger();
    expectWhole("the search by flat", [&] { payments->actExtSearch->trigger(); });
    payments->actPaymentCancel->trigger();
    payments->close();

    auto *month = openChild(QStringLiteral("TfrmCustDebt"));
    ASSERT_TRUE(month);
    expectWhole("the month", [&] { month->findChild<QAction *>(QStringLiteral("actPeriod"))->trigger(); });
    month->close();

    expectWhole("the login", [] {
        QString user = QStringLiteral("VMDEMO"), password, database = QStringLiteral("DEMO");
        ExecuteLoginDialog(user, password, database, { QStringLiteral("DEMO"), QStringLiteral("OFFICE") });
    });
    expectWhole("the CAS server", [] {
        QString host = QStringLiteral("192.168.100.200"), port = QStringLiteral("7000");
        executeCasServerParams(host, port);
    });
    expectWhole("the rounding test", [] { ShowRoundTest(); });
}

// The box of a warning is as wide as its text needs, whatever the text.
TEST_P(OperatorDialogs, AMessageBoxShowsItsWholeText)
{
    openMain(QStringLiteral("ru"));
    MessageService *fake = Services::setMessages(nullptr);
    for (const char *text : { "Нет доступных услуг для подключения выбранного клиента",
             "Для работы с CAS требуется настроить параметры CAS сервера\rСм. меню \"Сервис->Настройка "
             "Конфигурации->CAS\"",
             "Активировать клиента в системе Voyager ?" }) {
        SCOPED_TRACE(text);
        QStringList found;
        whenModal([&](QWidget *box) {
            ASSERT_TRUE(qobject_cast<QMessageBox *>(box));
            found = ClippedTexts(box);
        });
        Services::messages()->warning(QString::fromUtf8(text));
        m_answers.back()->stop();
        EXPECT_TRUE(m_answers.back()->ran());
        EXPECT_EQ(found.join(QLatin1Char('\n')).toStdString(), "");
    }
    Services::setMessages(fake);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Operator, OperatorDialogs, ::testing::Values(TestEngine::SQLite), engineName);
