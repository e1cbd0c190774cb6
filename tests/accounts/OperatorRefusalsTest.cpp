// Refusals and notices of the card that say why, in Russian: a reconnection's date names the disconnection it must
// follow, a disconnection of a package without a disconnection service names the package, the connection dialog
// shows the package of the connection chosen, and a late contract reads as a sentence.
#include "OperatorFixture.h"
#include "DBLookupEh.h"
#include "MemTable.h"
#include "dmuCust.h"
#include "frmuActSubscr.h"
#include "frmuCustomer.h"
#include "frmuDisactSubscr.h"
#include "TypedKeys.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

class OperatorRefusals : public OperatorFixture
{
protected:
    TfrmCustomer *card(int customerId)
    {
        openMain(QStringLiteral("ru"));
        return customerCard(customerId);
    }

    static void type(TDBDateTimeEditEh *edit, const QString &date)
    {
        edit->setFocus();
        edit->selectAll();
        TypeKeys(edit, date);
    }
};

TEST_P(OperatorRefusals, AReconnectionDatedTooEarlyNamesTheDisconnectionItMustFollow)
{
    // Customer 2 was disconnected on 30.04.2024.
    TfrmCustomer *form = card(2);
    ASSERT_TRUE(form);
    whenModal(
        [](QWidget *dialog) {
            auto *connect = qobject_cast<TfrmActSubscr *>(dialog);
            type(connect->dtpDateFrom, QStringLiteral("20.04.2024"));
            QTest::mouseClick(connect->btnOk, Qt::LeftButton);
        },
        "TfrmActSubscr");
    form->actActivateSubscr->trigger();
    ASSERT_TRUE(m_answers.back()->ran());
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Не верная дата: 20.04.2024\rДата подключения должна быть позже даты отключения 30.04.2024."));
    form->close();
}

TEST_P(OperatorRefusals, ADisconnectionOfAPackageWithoutOneNamesThePackage)
{
    // The package's disconnections are another package's now: customer 2's ended period still names its own.
    service(11, "Цифровое ТВ «Расширенный»", 0, -1, 12);
    exec("update ZOLT.SERV set CHILDSERV_ID = 11 where SERV_ID in (40, 41)");
    TfrmCustomer *form = card(1);
    ASSERT_TRUE(form);
    QString service;
    QStringList clipped;
    whenModal(
        [&](QWidget *dialog) {
            auto *disconnect = qobject_cast<TfrmDisactSubscr *>(dialog);
            service = disconnect->lblService->text();
            clipped = ClippedTexts(dialog);
            QTest::mouseClick(disconnect->btnOk, Qt::LeftButton);
        },
        "TfrmDisactSubscr");
    form->actDisactivateSubscr->trigger();
    ASSERT_TRUE(m_answers.back()->ran());
    EXPECT_EQ(service, QStringLiteral("Кабельное ТВ (аналоговое)"));
    EXPECT_EQ(clipped.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Не выбран тип отключения\rУ пакета \"Кабельное ТВ (аналоговое)\" нет услуги отключения: добавьте "
                       "ее в \"Тарифные планы\"."));
    form->close();
}

TEST_P(OperatorRefusals, TheConnectionDialogShowsThePackageOfTheConnectionChosen)
{
    service(11, "Цифровое ТВ «Расширенный»", 0, -1, 12);
    service(25, "Подключение ЦТВ", 2, 11, 5);
    TfrmCustomer *form = card(3);
    ASSERT_TRUE(form);
    QStringList shown;
    whenModal(
        [&](QWidget *dialog) {
            auto *connect = qobject_cast<TfrmActSubscr *>(dialog);
            for (int chosen : { 20, 25, 20 }) {
                connect->dblcActServ->SetKeyValue(chosen);
                shown << connect->lblPackage->text();
            }
        },
        "TfrmActSubscr");
    form->actActivateSubscr->trigger();
    ASSERT_TRUE(m_answers.back()->ran());
    EXPECT_EQ(shown,
        (QStringList { QStringLiteral("Кабельное ТВ (аналоговое)"), QStringLiteral("Цифровое ТВ «Расширенный»"),
            QStringLiteral("Кабельное ТВ (аналоговое)") }));
    form->close();
}

TEST_P(OperatorRefusals, AContractLaterThanTheFirstConnectionIsToldInASentence)
{
    exec("update ZOLT.CUSTOMER set CONTRACT_DATE = '2024-02-01 00:00:00', ACTIVIZ_DATE = '2024-01-15 00:00:00' "
         "where CUSTOMER_ID = 1");
    TfrmCustomer *form = card(1);
    ASSERT_TRUE(form);
    form->actRecalcDebt->trigger();
    EXPECT_TRUE(m_messages.requests.size() >= 1);
    QStringList notices;
    for (const MessageRequest &r : m_messages.requests)
        if (r.type == mtInformation)
            notices << r.text;
    EXPECT_EQ(notices, QStringList { QStringLiteral("Дата договора 01.02.2024 позже даты первичного подключения 15.01.2024.") });
    form->close();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Operator, OperatorRefusals, ::testing::Values(TestEngine::SQLite), engineName);
