#include "CustHistoryClearing.h"

#include "ClosedMonthsAnswer.h"
#include "DatabaseError.h"
#include "Exceptions.h"
#include "MoneyRule.h"
#include "dmuRDM.h"

void DeleteCustSubscrAsked(TDMR &dmr, const QVariant &customerId, const TClosedMonthsAnswer &answer)
{
    TADOConnection *db = dmr.dbConnection();
    const TParams customer { { QStringLiteral("P_CUSTOMER_ID"), customerId } };
    // The periods, the subscriptions and the queue row that has the customer's balances rewritten go together.
    if (dmr.runOwnTransaction([&] {
            RequireClosedMonthsAnswered(dmr, answer);
            const QVariant first = db->SelectValue(
                QStringLiteral("select min(DATE_FROM) from ZOLT.SUBSCR_HIST where CUSTOMER_ID = :P_CUSTOMER_ID"),
                customer);
            if (!isNullValue(first))
                dmr.QueueFromChange(customerId, ColumnDate(first), {});
            // Held as a connection holds him, so that one made meanwhile on another workplace waits or is seen.
            if (db->Provider() == TADOConnection::TProvider::PostgreSQL)
                db->SelectValue(QStringLiteral("select CUSTOMER_ID from ZOLT.CUSTOMER where CUSTOMER_ID = "
                                               ":P_CUSTOMER_ID for update"),
                    customer);
            db->Execute(QStringLiteral("delete from ZOLT.SUBSCR_HIST where CUSTOMER_ID = :P_CUSTOMER_ID"), customer);
            db->Execute(QStringLiteral("delete from ZOLT.SUBSCR_SERV where CUSTOMER_ID = :P_CUSTOMER_ID"), customer);
        }))
        return;
    throw EDatabaseError(dmr.LastCommandError().isEmpty() ? QStringLiteral("История подключений не удалена")
                                                          : dmr.LastCommandError());
}
