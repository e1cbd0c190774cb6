#pragma once

// Payment registers against a database on either engine: customers for the generated registers' accounts, and
// the register window over them, driven as the user drives it.
#include "DataFixture.h"
#include "RefuseInserts.h"
#include "RegisterFiles.h"

#include "FormatSettings.h"
#include "MainWindowScope.h"
#include "Registry.h"
#include "ServiceFakes.h"
#include "dmuDM.h"
#include "frmuExternalPayments.h"
#include "uSettings.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace registers {

inline const QDate AccDate(2026, 1, 1);

// Customers holding every account the generated registers use but "0502", "102" (mode 0) and "703" (ERIP);
// account 302 is held twice, and the later customer wins.
class RegisterImportStore : public ::testing::TestWithParam<TestEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid()) << m_data.error().toStdString();
        FormatSettings().DecimalSeparator = QLatin1Char('.');
        m_dmr = m_data.makeReadyDmr();
        ASSERT_TRUE(m_dmr->Get_DatabaseConnectStatus());
        int id = 1;
        for (const char *account : { "101", "103", "201", "202", "301", "302", "302", "401", "402", "501", "601", "602",
                 "701", "702", "А-12" })
            addCustomer(id++, QString::fromUtf8(account));
        // The source the post's text layout and the bank's table layout name.
        m_dmr->dbConnection()->Execute(QStringLiteral(
            "insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (1, 'Почта', 0, 0)"));
        // The tests count the queue rows their registers leave: the seed's are worked first.
        recalculateAll();
        m_other = m_data.makeDmr();
        m_other->DbLogON(QStringLiteral("vmdemo"), QStringLiteral("wisp"), QStringLiteral("TEST"));
        ASSERT_TRUE(m_other->Get_DatabaseConnectStatus());
    }

    void addCustomer(int id, const QString &account)
    {
        ExecuteSeed(*m_dmr->dbConnection(), 
            QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, INITIALS, CUST_STATE) "
                           "values (:P_ID, :P_ACC, :P_SURNAME, 'А.Б.', 1)"),
            { { QStringLiteral("P_ID"), id }, { QStringLiteral("P_ACC"), account },
                { QStringLiteral("P_SURNAME"), QStringLiteral("Абонент%1").arg(id) } });
    }

    // Every customer's balances worked afresh from the initialisation month, as the program's recalculation of
    // everyone leaves them, and the queue empty: what a seed or a case's clean-up wrote by statement is then held as
    // the program would hold it. Without a configuration there is no month to work from, and nothing to queue.
    void recalculateAll()
    {
        TADOConnection &c = *m_dmr->dbConnection();
        c.Execute(QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT"));
        if (!m_dmr->InitDate().isValid()) {
            m_dmr->CommitWork();
            return;
        }
        c.Execute(QStringLiteral("insert into ZOLT.INVALIDCUSTDEBT (CUSTOMER_ID, DATE_FROM, AGREED_FROM) "
                                 "select C.CUSTOMER_ID, M.INIT_DATE, M.INIT_DATE from ZOLT.CUSTOMER C "
                                 "cross join ZOLT.MAIN_CFG M"));
        m_dmr->CheckInvalidCustDebt(
            c.SelectValue(QStringLiteral("select DEBTMODE from ZOLT.MAIN_CFG")).toInt(), m_dmr->AccDate());
        m_dmr->CommitWork();
    }

    // A value as the second connection reads it: what was committed.
    QVariant seen(const QString &sql) const { return m_other->dbConnection()->SelectValue(sql); }
    int count(const char *table) const
    {
        return seen(QStringLiteral("select count(*) from ZOLT.") + QLatin1String(table)).toInt();
    }

    // Runs a statement as the schema owner.
    void executeAsOwner(const QString &statement) { ExecuteAsOwner(m_data, { statement }); }
    // Makes the engine refuse a payment of that sum, as the schema owner.
    void refusePaymentsOf(double sum)
    {
        const QString value = QString::number(sum);
        if (GetParam() == TestEngine::SQLite) {
            ExecuteAsOwner(m_data,
                { QStringLiteral("create trigger ZOLT.REFUSE_PAYMENT before insert on PAYMENT when NEW.PAY_SUM = %1 "
                                 "begin select raise(ABORT, 'refused payment'); end")
                        .arg(value) });
        } else {
            ExecuteAsOwner(m_data,
                { QStringLiteral("create function zolt.refuse_payment() returns trigger language plpgsql as $$ begin "
                                 "if NEW.pay_sum = %1 then raise exception 'refused payment'; end if; return NEW; "
                                 "end $$")
                        .arg(value),
                    QStringLiteral("create trigger refuse_payment before insert on zolt.payment "
                                   "for each row execute function zolt.refuse_payment()") });
        }
    }

    FormatSettingsScope m_format;
    DataFixture m_data { GetParam() };
    std::unique_ptr<TDMR> m_dmr, m_other;
};

// The window over a database, driven as the user drives it.
class ExternalPaymentsWindow : public RegisterImportStore
{
protected:
    void SetUp() override
    {
        RegisterImportStore::SetUp();
        if (HasFatalFailure())
            return;
        TRegistry::useTemporaryStorage();
        m_dm = std::make_unique<TDM>(m_dmr.get());
        ASSERT_TRUE(m_dm->CreateDefaultMainCFG());
        // The seed's customers were stored before the configuration: worked from its initialisation month.
        recalculateAll();
        DMR = m_dmr.get();
        DM = m_dm.get();
        RegisterExternalPaymentsForms();
        AppSettings().importPaymentsMode = 59;
        AppSettings().exportMode = 0;
    }
    void TearDown() override
    {
        for (QWidget *child : m_scope.main()->ChildForms())
            delete child;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DM = nullptr;
        DMR = nullptr;
    }

    TfrmExternalPayments *open()
    {
        // The menu was last updated before the fixture logged on.
        m_scope.main()->UpdateMenu();
        QAction *action = m_scope.main()->findChild<QAction *>(QStringLiteral("actImportPayments"));
        EXPECT_TRUE(action && action->isEnabled());
        if (!action)
            return nullptr;
        action->trigger();
        return m_scope.main()->findChild<TfrmExternalPayments *>();
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString writeFile(const QString &name, const QStringList &lines) { return writeFile(name, textBytes(lines)); }

    tarvik::test::MainWindowScope m_scope;
    std::unique_ptr<TDM> m_dm;
    QTemporaryDir m_dir;
    FakeMessageService m_messages;
    FakeDialogService m_dialogs;
};

// Every customer read, one "account id surname initials" a line, sorted: the ranges of a reading come in the order
// of their keys, which on the server is not the order of one reading.
inline std::string CustomerLines(const TCustomerAccounts &customers)
{
    QStringList lines;
    for (size_t i = 0; i < customers.size(); ++i)
        customers.at(i, [&](std::string_view account, int id, std::string_view surname, std::string_view initials) {
            lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(QString::fromUtf8(account.data(), qsizetype(account.size())))
                         .arg(id)
                         .arg(QString::fromUtf8(surname.data(), qsizetype(surname.size())),
                             QString::fromUtf8(initials.data(), qsizetype(initials.size())));
        });
    lines.sort();
    return lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace registers
