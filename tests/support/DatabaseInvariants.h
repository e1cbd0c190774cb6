#pragma once

// What must hold in every database a test leaves behind, whatever the test did: the recalculation queue worked,
// every customer's stored balances are what a full recalculation gives, the fake CAS server holds exactly the
// digital packages of the periods open on cards, every payment shows in its document's payment list, and no row
// names a row that is gone. The database fixtures check it when their test ends; a test that leaves another state
// on purpose says which invariant it skips and why (DataFixture::skipInvariant).
//
// The balances are recalculated in memory by the accounting engine's own month rule and compared with what is
// stored: the check writes nothing but what the queue's worker writes, so it cannot mend what it is to find.
#include "BalanceEngine.h"
#include "Exceptions.h"
#include "FakeCasServer.h"
#include "Money.h"
#include "MoneyRule.h"
#include "dmuRDM.h"

#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <map>

enum class Invariant { Balances, CasPackages, PaymentLists, References };

inline const char *InvariantName(Invariant which)
{
    switch (which) {
    case Invariant::Balances:
        return "balances";
    case Invariant::CasPackages:
        return "CAS packages";
    case Invariant::PaymentLists:
        return "payment lists";
    case Invariant::References:
        return "references";
    }
    return "?";
}

// The invariants a test leaves unchecked, each with its reason.
using TInvariantSkips = std::map<Invariant, QString>;

// The statement of the payment documents window's payment list ("&idx1" its hint place, ":p1" the document), for
// the test programs that have the window: each sets it once (the accounts tests do). The others list a document's
// payments by the same joins (PaymentListFallbackStatement).
inline std::function<QString()> &PaymentListStatementSource()
{
    static std::function<QString()> source;
    return source;
}

// The window's joins: the customer, its house and street, and the payment's service.
inline QString PaymentListFallbackStatement()
{
    return QStringLiteral("select P.PAYMENT_ID from ZOLT.PAYMENT P join ZOLT.CUSTOMER CS on CS.CUSTOMER_ID = P.CUSTOMER_ID "
                          "left join ZOLT.HOUSE H on H.HOUSE_ID = CS.HOUSE_ID left join ZOLT.STREET S on S.STREET_ID = H.STREET_ID "
                          "left join ZOLT.SERV SV on SV.SERV_ID = P.SERV_ID where P.PAY_DOC_ID = :p1 order by P.PAYMENT_ID");
}

// The customers a test's seed stores by statement are queued from the initialisation month (from any day, before
// one is set), with the agreement of the operator who stores them, as the card queues every customer it stores: a seed leaves a database the program
// could hold, every balance of it worked the next time the queue is. A customer the program stored, worked or
// queued already, is left alone.
inline void QueueSeededCustomers(TADOConnection &c)
{
    c.Execute(QStringLiteral(
        "insert into ZOLT.INVALIDCUSTDEBT (CUSTOMER_ID, DATE_FROM, AGREED_FROM) "
        "select C.CUSTOMER_ID, S.START_DAY, S.START_DAY from ZOLT.CUSTOMER C cross join (select coalesce((select "
        "min(INIT_DATE) from ZOLT.MAIN_CFG), '1900-01-01 00:00:00') as START_DAY) S "
        "where not exists (select 1 from ZOLT.PAY_ACCOUNT A where A.CUSTOMER_ID = C.CUSTOMER_ID) "
        "and not exists (select 1 from ZOLT.INVALIDCUSTDEBT Q where Q.CUSTOMER_ID = C.CUSTOMER_ID)"));
}

// A statement of a test's seed; the customers it stores are queued as the card queues them.
inline int ExecuteSeed(TADOConnection &c, const QString &statement, const TParams &params = {})
{
    const int rows = c.Execute(statement, params);
    if (statement.contains(QStringLiteral("insert into ZOLT.CUSTOMER "), Qt::CaseInsensitive)
        || statement.contains(QStringLiteral("insert into ZOLT.CUSTOMER("), Qt::CaseInsensitive))
        QueueSeededCustomers(c);
    return rows;
}

namespace tarvik::test::invariants {

inline QString money(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("null") : QString::number(v.toDouble(), 'f', 2);
}

// Every customer's stored balance rows and debts against a full recalculation in memory.
inline QStringList balanceDifferences(TDMR &dmr)
{
    TADOConnection &c = *dmr.dbConnection();
    QStringList out;
    const QDate init = dmr.InitDate();
    if (!init.isValid())
        return out;
    const QDate acc = dmr.AccDate();
    const int debtMode = c.SelectValue(QStringLiteral("select DEBTMODE from ZOLT.MAIN_CFG")).toInt();
    // What the worker left queued it could not work (it never raises): a balance that stays wrong.
    QSqlQuery queued = c.OpenQuery(QStringLiteral("select CUSTOMER_ID, DATE_FROM from ZOLT.INVALIDCUSTDEBT"));
    while (queued.next())
        out << QStringLiteral("customer %1 still queued from %2")
                   .arg(queued.value(0).toLongLong())
                   .arg(ColumnDate(queued.value(1)).toString(Qt::ISODate));
    TTariffBook tariffs;
    tariffs.load(c);
    TActivityReader reader(c, tariffs, QString(), QDate(1000, 1, 1));
    const QDate last = acc.isValid() ? acc : init.addDays(-1);
    for (int slice = 0; slice < reader.sliceCount(); ++slice) {
        for (const TCustomerActivity &a : reader.readSlice(slice)) {
            QMap<QDate, double> expected;
            double in = InitialBalance(a, init);
            expected.insert(init, in);
            double debtIn = in, debt = in;
            for (QDate m = init; m <= last; m = m.addMonths(1)) {
                const TMonthFigures f = ComputeMonth(a, tariffs, in, m, m == acc, debtMode);
                debtIn = f.in;
                debt = f.debt;
                in = f.out;
                expected.insert(m.addMonths(1), f.out);
            }
            const QString who = QStringLiteral("customer %1: ").arg(a.id);
            for (auto e = expected.constBegin(); e != expected.constEnd(); ++e) {
                const auto stored = a.payAccount.constFind(e.key());
                // A row the recalculation would not write is one of nothing; the initialisation month's always is.
                // The row after the open month holds its running balance, which only a recalculation writes (the
                // close opens the next month without it): missing, it is no breach; stored, it must be right.
                if (stored == a.payAccount.constEnd()) {
                    if (e.key() == init || (RoundCents(e.value()) != 0 && e.key() != last.addMonths(1)))
                        out << who + QStringLiteral("no balance row of %1, a full recalculation gives %2")
                                         .arg(e.key().toString(Qt::ISODate), money(e.value()));
                } else if (RoundCents(ColumnMoney(*stored)) != RoundCents(e.value())) {
                    // A null row reads as 0, as the program reads it: the close's reseed leaves one for a customer
                    // who owes nothing.
                    out << who + QStringLiteral("balance row of %1 holds %2, a full recalculation gives %3")
                                     .arg(e.key().toString(Qt::ISODate), money(*stored), money(e.value()));
                }
            }
            for (auto s = a.payAccount.constBegin(); s != a.payAccount.constEnd(); ++s)
                if (!expected.contains(s.key()) && RoundCents(ColumnMoney(*s)) != 0)
                    out << who + QStringLiteral("balance row of %1 (%2) outside the months from %3 to %4")
                                     .arg(s.key().toString(Qt::ISODate), money(*s), init.toString(Qt::ISODate),
                                         last.addMonths(1).toString(Qt::ISODate));
            if (MoneyDiffers(a.debtIn, debtIn) || MoneyDiffers(a.debtSum, debt))
                out << who + QStringLiteral("debts %1 / %2, a full recalculation gives %3 / %4")
                                 .arg(money(a.debtIn), money(a.debtSum), money(debtIn), money(debt));
        }
    }
    return out;
}

// "card/package" of every digital package a period open on a card pays for.
inline QSet<QString> packagesOpenOnCards(TADOConnection &c)
{
    QSet<QString> out;
    QSqlQuery q = c.OpenQuery(
        QStringLiteral("select C.SMARTCARD_NO, S.DTV_PACKAGE_CODE from ZOLT.SUBSCR_HIST H "
                       "join ZOLT.SERV S on S.SERV_ID = H.SERV_ID join ZOLT.SMARTCARD C on C.SMARTCARD_ID = H.SMARTCARD_ID "
                       "where S.IS_DTV_PACKAGE = 1 and H.DATE_TO >= :P_OPEN_END"),
        { { QStringLiteral("P_OPEN_END"), QDateTime(TDMR::OpenEndDate(), QTime(0, 0)) } });
    while (q.next())
        out << tarvik::test::FakeCasServer::packageKey(q.value(0).toString(), q.value(1).toString());
    return out;
}

inline QStringList casDifferences(TADOConnection &c, const tarvik::test::FakeCasServer::Holding &holding)
{
    QStringList out;
    const QSet<QString> open = packagesOpenOnCards(c);
    QSet<QString> held;
    {
        QMutexLocker lock(&holding.mutex);
        held = holding.packages;
    }
    for (const QString &p : open)
        if (!held.contains(p))
            out << QStringLiteral("package %1 is paid for on the card, the CAS server does not hold it").arg(p);
    for (const QString &p : held)
        if (!open.contains(p))
            out << QStringLiteral("the CAS server holds package %1, no open period pays for it").arg(p);
    out.sort();
    return out;
}

inline QStringList paymentListDifferences(TADOConnection &c)
{
    QStringList out;
    QString statement = PaymentListStatementSource() ? PaymentListStatementSource()() : PaymentListFallbackStatement();
    statement.replace(QStringLiteral("&idx1"), QString());
    QMap<qint64, QList<qint64>> stored;
    QSqlQuery q = c.OpenQuery(QStringLiteral("select PAYMENT_ID, PAY_DOC_ID from ZOLT.PAYMENT order by PAYMENT_ID"));
    while (q.next()) {
        if (q.value(1).isNull())
            out << QStringLiteral("payment %1 belongs to no document").arg(q.value(0).toLongLong());
        else
            stored[q.value(1).toLongLong()] << q.value(0).toLongLong();
    }
    for (auto d = stored.constBegin(); d != stored.constEnd(); ++d) {
        QSet<qint64> listed;
        QSqlQuery l = c.OpenQuery(statement, { { QStringLiteral("p1"), d.key() } });
        while (l.next())
            listed << l.value(QStringLiteral("PAYMENT_ID")).toLongLong();
        for (qint64 id : d.value())
            if (!listed.contains(id))
                out << QStringLiteral("payment %1 is missing from the payment list of document %2").arg(id).arg(d.key());
    }
    return out;
}

// The references among the program's tables, declared as foreign keys or not: table, column, the table named, its
// key.
struct TReference
{
    const char *table;
    const char *column;
    const char *target;
    const char *key;
};

inline const QList<TReference> &programReferences()
{
    static const QList<TReference> refs = {
        { "CUSTOMER", "HOUSE_ID", "HOUSE", "HOUSE_ID" },
        { "CUSTOMER", "COMPANY_ID", "COMPANY", "COMPANY_ID" },
        { "HOUSE", "STREET_ID", "STREET", "STREET_ID" },
        { "PAY_ACCOUNT", "CUSTOMER_ID", "CUSTOMER", "CUSTOMER_ID" },
        { "INVALIDCUSTDEBT", "CUSTOMER_ID", "CUSTOMER", "CUSTOMER_ID" },
        { "TARIF", "SERV_ID", "SERV", "SERV_ID" },
        { "SERV", "CHILDSERV_ID", "SERV", "SERV_ID" },
        { "SERV", "SERV_PACKAGE_ID", "SERV_PACKAGE", "SERV_PACKAGE_ID" },
        { "SINGLE_SERV", "CUSTOMER_ID", "CUSTOMER", "CUSTOMER_ID" },
        { "SINGLE_SERV", "SERV_ID", "SERV", "SERV_ID" },
        { "DISCOUNT_FACTOR", "CUSTOMER_ID", "CUSTOMER", "CUSTOMER_ID" },
        { "SUBSCR_SERV", "CUSTOMER_ID", "CUSTOMER", "CUSTOMER_ID" },
        { "SUBSCR_SERV", "SERV_ID", "SERV", "SERV_ID" },
        { "SUBSCR_HIST", "CUSTOMER_ID", "CUSTOMER", "CUSTOMER_ID" },
        { "SUBSCR_HIST", "SUBSCR_SERV_ID", "SUBSCR_SERV", "SUBSCR_SERV_ID" },
        { "SUBSCR_HIST", "SERV_ID", "SERV", "SERV_ID" },
        { "SUBSCR_HIST", "ACT_SERV_ID", "SERV", "SERV_ID" },
        { "SUBSCR_HIST", "DISACT_SERV_ID", "SERV", "SERV_ID" },
        { "SUBSCR_HIST", "SMARTCARD_ID", "SMARTCARD", "SMARTCARD_ID" },
        { "PAY_DOC", "PAYSOURCE_ID", "PAYSOURCE", "PAYSOURCE_ID" },
        { "PAYMENT", "PAY_DOC_ID", "PAY_DOC", "PAY_DOC_ID" },
        { "PAYMENT", "CUSTOMER_ID", "CUSTOMER", "CUSTOMER_ID" },
        { "PAYMENT", "SERV_ID", "SERV", "SERV_ID" },
        { "CUSTLETTER", "CUSTOMER_ID", "CUSTOMER", "CUSTOMER_ID" },
        { "CUSTLETTER", "LETTERTYPEID", "LETTERTYPE", "LETTERTYPEID" },
        { "SMARTCARD", "DTV_PROVIDER_ID", "DTV_PROVIDER", "DTV_PROVIDER_ID" },
        { "CUSTOMER_SMARTCARDS", "CUSTOMER_ID", "CUSTOMER", "CUSTOMER_ID" },
        { "CUSTOMER_SMARTCARDS", "SMARTCARD_ID", "SMARTCARD", "SMARTCARD_ID" },
        { "CUSTOMER_SERVICE", "CUSTOMER_ID", "CUSTOMER", "CUSTOMER_ID" },
        { "CUSTOMER_SERVICE", "SINGLE_SERVICE_TARIF_ID", "SINGLE_SERVICE_TARIF", "SINGLE_SERVICE_TARIF_ID" },
        { "CUSTOMER_SERVICE", "SERV_ID", "SERV", "SERV_ID" },
        { "SUPPORT_REQUEST", "CUSTOMER_ID", "CUSTOMER", "CUSTOMER_ID" },
        { "CUSTOMER_TOKEN", "CUSTOMER_ID", "CUSTOMER", "CUSTOMER_ID" },
        { "CUST_DOC", "CUSTOMER_ID", "CUSTOMER", "CUSTOMER_ID" },
        { "TICKET", "CUSTOMER_ID", "CUSTOMER", "CUSTOMER_ID" },
        { "TICKET", "TEAM_ID", "TEAM", "TEAM_ID" },
        { "TICKET", "TICKET_STATUS_ID", "TICKET_STATUS", "TICKET_STATUS_ID" },
        { "TICKET", "TICKET_CAUSE_ID", "TICKET_CAUSE", "TICKET_CAUSE_ID" },
    };
    return refs;
}

inline QStringList referenceDifferences(TADOConnection &c)
{
    QStringList out;
    for (const TReference &r : programReferences()) {
        QSqlQuery q = c.OpenQuery(QStringLiteral("select T.%2, count(*) from ZOLT.%1 T where T.%2 is not null and not "
                                                 "exists (select 1 from ZOLT.%3 R where R.%4 = T.%2) group by T.%2")
                                      .arg(QLatin1String(r.table), QLatin1String(r.column), QLatin1String(r.target),
                                          QLatin1String(r.key)));
        while (q.next())
            out << QStringLiteral("%1 row(s) of %2 name %3.%4 = %5, which is gone")
                       .arg(q.value(1).toLongLong())
                       .arg(QLatin1String(r.table), QLatin1String(r.target), QLatin1String(r.key), q.value(0).toString());
    }
    return out;
}

} // namespace tarvik::test::invariants

// Works the queue on `dmr` (a module logged on to the test's database, with nothing else holding it) and answers
// what breaks each invariant not skipped. `cas` is what the fake CAS server the test ran holds, if the program talked
// to one.
inline std::map<Invariant, QStringList> DatabaseInvariantBreaches(TDMR &dmr, const TInvariantSkips &skips,
    const tarvik::test::FakeCasServer::Holding *cas = nullptr)
{
    using namespace tarvik::test::invariants;
    TADOConnection &c = *dmr.dbConnection();
    std::map<Invariant, QStringList> breaches;
    const auto check = [&](Invariant which, const std::function<QStringList()> &find) {
        if (skips.count(which))
            return;
        QStringList found;
        try {
            found = find();
        } catch (const Exception &e) {
            found << QStringLiteral("could not be checked: ") + e.message();
        } catch (const std::exception &e) {
            found << QStringLiteral("could not be checked: ") + QString::fromUtf8(e.what());
        }
        if (!found.isEmpty())
            breaches[which] = found;
    };
    check(Invariant::Balances, [&] {
        const QDate acc = dmr.AccDate();
        const int debtMode = c.SelectValue(QStringLiteral("select DEBTMODE from ZOLT.MAIN_CFG")).toInt();
        if (acc.isValid())
            dmr.CheckInvalidCustDebt(debtMode, acc);
        dmr.CommitWork();
        return balanceDifferences(dmr);
    });
    if (cas)
        check(Invariant::CasPackages, [&] { return casDifferences(c, *cas); });
    check(Invariant::PaymentLists, [&] { return paymentListDifferences(c); });
    check(Invariant::References, [&] { return referenceDifferences(c); });
    return breaches;
}

// The same, each breach a failure of the current test named by its invariant.
inline void CheckDatabaseInvariants(TDMR &dmr, const TInvariantSkips &skips,
    const tarvik::test::FakeCasServer::Holding *cas = nullptr)
{
    for (const auto &[which, found] : DatabaseInvariantBreaches(dmr, skips, cas))
        ADD_FAILURE() << "Invariant broken (" << InvariantName(which) << "):\n  "
                      << found.join(QStringLiteral("\n  ")).toStdString();
}
