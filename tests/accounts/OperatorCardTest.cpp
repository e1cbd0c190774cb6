// What the card and the ticket windows show an operator: the history names a service the services guide made
// while the card was open, and the ticket windows read their dates in the settings' date format and their times
// as they are kept.
#include "OperatorFixture.h"
#include "DBCtrlsEh.h"
#include "FormatSettings.h"
#include "dmuCust.h"
#include "frmuActSubscr.h"
#include "frmuCustomer.h"
#include "frmuCustomerTicket.h"
#include "frmuTickets.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using OperatorCard = OperatorFixture;

TEST_P(OperatorCard, AHistoryRowNamesAServiceTheServicesGuideMadeWhileTheCardWasOpen)
{
    openMain(QStringLiteral("ru"));
    auto *form = qobject_cast<TfrmCustomer *>(openChild(QStringLiteral("TfrmCustomer")));
    ASSERT_TRUE(form);
    ASSERT_TRUE(custDM->cdsCustomer()->Locate(QStringLiteral("CUSTOMER_ID"), 2));
    form->pcAddInfo->setCurrentWidget(form->tsSubscrServ);
    TKyv_ClientDataSet *hist = custDM->ClientDataSet(QStringLiteral("cdsCustSubscrServHist"));
    ASSERT_TRUE(hist->Active()) << "the history is on the page shown";

    // The guide stores a reconnection service of its own while the card waits.
    whenModal([this](QWidget *) {
        service(22, "Переподключение КТВ со скидкой", 3, 10, 5);
        // The first reconnection the customer may have is the older one: only the new one is left to choose.
        exec("update ZOLT.SERV set SERVTYPE_ID = 1, CHILDSERV_ID = -1 where SERV_ID = 21");
    });
    trigger("actServicePackages");

    whenModal([](QWidget *dialog) {
        auto *connect = qobject_cast<TfrmActSubscr *>(dialog);
        ASSERT_TRUE(connect);
        EXPECT_EQ(connect->mdTempDataSet->FieldByName(QStringLiteral("ACT_SERV_ID"))->AsInteger(), 22);
        connect->btnOk->click();
    });
    form->actActivateSubscr->trigger();
    ASSERT_TRUE(m_answers.back()->ran());

    hist = custDM->ClientDataSet(QStringLiteral("cdsCustSubscrServHist"));
    ASSERT_TRUE(hist->Active());
    hist->Last();
    EXPECT_EQ(hist->FieldByName(QStringLiteral("ACT_SERV_ID"))->AsInteger(), 22);
    EXPECT_EQ(hist->FieldByName(QStringLiteral("L_ACT_SERV_DESCR"))->AsString(),
        QStringLiteral("Переподключение КТВ со скидкой"));
    form->close();
}

// A new ticket's dates, the day it is taken and the day planned, read alike and as the settings write dates; a
// planned time kept with a ticket shows as it is kept, not as the empty mask.
TEST_P(OperatorCard, TicketWindowsReadTheirDatesInTheSettingsFormatAndTheirTimesAsKept)
{
    for (const char *shortFormat : { "dd.MM.yyyy", "dd/MM/yyyy" }) {
        SCOPED_TRACE(shortFormat);
        openMain(QStringLiteral("ru"));
        FormatSettingsScope formats;
        FormatSettings().ShortDateFormat = QString::fromLatin1(shortFormat);
        const QString taken = QDate(2024, 6, 20).toString(QString::fromLatin1(shortFormat));
        const QString planned = QDate(2024, 6, 21).toString(QString::fromLatin1(shortFormat));

        auto *form = qobject_cast<TfrmCustomer *>(openChild(QStringLiteral("TfrmCustomer")));
        ASSERT_TRUE(form);
        ASSERT_TRUE(custDM->cdsCustomer()->Locate(QStringLiteral("CUSTOMER_ID"), 1));
        whenModal([&](QWidget *dialog) {
            auto *ticket = qobject_cast<TfrmCustomerTicket *>(dialog);
            ASSERT_TRUE(ticket);
            EXPECT_EQ(ticket->dtpTicketDate->displayText(), taken);
            EXPECT_EQ(ticket->dtpPlanDate->displayText(), planned);
        });
        form->actNewTicket->trigger();
        ASSERT_TRUE(m_answers.back()->ran());
        form->close();

        auto *tickets = qobject_cast<TfrmTickets *>(openChild(QStringLiteral("TfrmTickets")));
        ASSERT_TRUE(tickets);
        tickets->actTicketsEdit->trigger();
        ASSERT_TRUE(tickets->tsEdit->isVisible());
        EXPECT_EQ(tickets->dtpTicketDate->displayText(), taken);
        EXPECT_EQ(tickets->dtpPlanDate->displayText(), planned);
        EXPECT_EQ(tickets->cbTimeStart->displayText(), QStringLiteral("09:30"));
        EXPECT_EQ(tickets->cbTimeEnd->displayText(), QStringLiteral("10:00"));
        tickets->close();
        closeMain();
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Operator, OperatorCard, ::testing::Values(TestEngine::SQLite), engineName);
