/*
 * Supports connecting and disconnecting a customer's services: the SQL of the services a customer
 * may connect or a package may be disconnected by, the checks of the chosen dates and smart card,
 * and the package's authorisation or block on the CAS server. A CAS request passes casRoute, which
 * decides from the module, the settings, the DTV flag and the connection whether to send at all.
 * exchangeWithCas then builds and sends the request and turns the reply's code into an outcome.
 * RevokeUnstoredAuthorisation blocks an authorised package again when its connection was not
 * written, and words the result for the log and the operator.
 */
#include "uSubscr.h"

#include "dmuRDM.h"
#include "dmuSMS.h"
#include "frmuMain.h"
#include "uCasPacket.h"
#include "uLog.h"
#include "uSettings.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <functional>

namespace {

// Dates in package requests are eight digits: year, month, day.
const QString CasDateFormat = QStringLiteral("yyyyMMdd");

// Whether a request for this package goes to the CAS server at all, and whether it can.
TCasOutcome casRoute(bool isDtv)
{
    if (!dmSMS || !AppSettings().useCAS || !isDtv)
        return TCasOutcome::NotAsked;
    return dmSMS->IsOpen() ? TCasOutcome::Accepted : TCasOutcome::NoConnection;
}

// `build` gives the request; one it refuses is not sent, and the refusal says why, in the log too.
TCasAnswer exchangeWithCas(const std::function<QString()> &build)
{
    TCasAnswer answer;
    QString request;
    // A request the builder throws for is never sent: it is answered Refused with the message in
    // unsent, so description shows that message instead of an empty reply.
    try {
        request = build();
    } catch (const ECasPacketError &e) {
        LogError(e.message());
        answer.outcome = TCasOutcome::Refused;
        answer.unsent = e.message();
        return answer;
    }
    // dmSMS is not checked here; both callers reach this only after casRoute required it.
    answer.reply = dmSMS->sendCasRequest(request);
    answer.outcome = getReplyCode(answer.reply.text) == CasSuccessCode ? TCasOutcome::Accepted : TCasOutcome::Refused;
    return answer;
}

} // namespace

QString CustActLookUpStatement(bool withParentId)
{
    // Each row's description is the service's name followed by its package's name in brackets. The
    // parent package's CAS code, DTV flag and notice come as extra columns, and withParentId adds
    // the parent's key as PARENT_SERV_ID. Only connection and reconnection services (types 2 and
    // 3) that have a parent are listed.
    return QStringLiteral(
               "select S.SERV_ID, S.SERVTYPE_ID, CONCAT(S.SERV_DESCR, ' - (', SPKG.SERV_PACKAGE_DESCR, ')') as "
               "SERV_DESCR, "
               "S.CHILDSERV_ID, S.SERV_CODE, S.NOTICE, S.DTV_PACKAGE_CODE, P.DTV_PACKAGE_CODE as "
               "PARENT_DTV_PACKAGE_CODE, "
               "P.SERV_DESCR as RO_PARENT_SERV_DESCR, P.IS_DTV_PACKAGE as RO_IS_DTV_PACKAGE, P.NOTICE as PARENT_NOTICE")
        + (withParentId ? QStringLiteral(", P.SERV_ID as PARENT_SERV_ID") : QString())
        + QStringLiteral(
            " from ZOLT.CUSTOMER C, ZOLT.SERV S, ZOLT.SERV P, ZOLT.SERV_PACKAGE SPKG "
            "where C.CUSTOMER_ID = :CUSTOMER_ID and S.CHILDSERV_ID != -1 and S.SERVTYPE_ID between 2 and 3 "
            "and S.CHILDSERV_ID = P.SERV_ID and P.SERV_PACKAGE_ID = SPKG.SERV_PACKAGE_ID "
            // A package the customer has connected offers nothing.
            "and S.CHILDSERV_ID not in (select SS1.SERV_ID from ZOLT.SUBSCR_SERV SS1 "
            "where SS1.CUSTOMER_ID = C.CUSTOMER_ID and SS1.STATE_SGN = 1) "
            // A package the customer had offers no first connection.
            "and S.SERV_ID not in (select S3.SERV_ID from ZOLT.SERV S3 where S3.SERVTYPE_ID = 2 and S3.CHILDSERV_ID in "
            "(select SS2.SERV_ID from ZOLT.SUBSCR_SERV SS2 where SS2.CUSTOMER_ID = C.CUSTOMER_ID and SS2.STATE_SGN = "
            "0)) "
            // A package the customer never had offers no reconnection.
            "and S.SERV_ID not in (select S4.SERV_ID from ZOLT.SERV S4 where S4.SERVTYPE_ID = 3 and S4.CHILDSERV_ID "
            "not in (select SS3.SERV_ID from ZOLT.SUBSCR_SERV SS3 where SS3.CUSTOMER_ID = C.CUSTOMER_ID)) "
            "order by S.SERV_ID");
}

QString CustDisactLookUpStatement()
{
    // Lists the disconnection services (types 4 and 5) of the package bound to :SERV_ID, with the
    // same bracketed description as the connection list and both the service's and the parent's
    // DTV flags.
    return QStringLiteral(
        "select S.SERV_ID, S.SERVTYPE_ID, CONCAT(S.SERV_DESCR, ' - (', SPKG.SERV_PACKAGE_DESCR, ')') as SERV_DESCR, "
        "S.CHILDSERV_ID, S.SERV_CODE, S.NOTICE, S.IS_DTV_PACKAGE, S.DTV_PACKAGE_CODE, S.SERV_PACKAGE_ID, "
        "P.SERV_DESCR as PARENT_SERV_DESCR, P.IS_DTV_PACKAGE as PARENT_IS_DTV_PACKAGE, P.NOTICE as PARENT_NOTICE "
        "from ZOLT.SERV S, ZOLT.SERV P, ZOLT.SERV_PACKAGE SPKG where S.SERVTYPE_ID between 4 and 5 "
        "and S.CHILDSERV_ID = :SERV_ID and S.CHILDSERV_ID = P.SERV_ID and S.SERV_PACKAGE_ID = SPKG.SERV_PACKAGE_ID "
        "order by S.SERV_ID");
}

QString WrongDateText(const QDate &date)
{
    // The date follows as day, month and four-digit year; the callers append their own explanation
    // after it.
    return QStringLiteral("Не верная дата: ") + date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString ValidateActivation(const TActivationChoice &choice, TActivationField &failed)
{
    // Checks in a fixed order and reports only the first failure, with failed naming the field to
    // focus. An empty text with failed set to None means the choice may be stored.
    failed = TActivationField::None;
    if (choice.isDtv) {
        if (!choice.dateFrom.isValid()) {
            failed = TActivationField::DateFrom;
            return QStringLiteral("Не выбрана начальная дата");
        }
        if (!choice.contractTill.isValid()) {
            failed = TActivationField::ContractTill;
            return QStringLiteral("Не выбрана конечная дата");
        }
        // A smart card key of 0 counts as no card chosen.
        if (choice.smartCardId == 0) {
            failed = TActivationField::SmartCard;
            return QStringLiteral("Не выбрана смарткарта");
        }
    }
    // A start date must be given whatever the package: an activation without one would write a period that
    // begins nowhere.
    // The main window sets the earliest date when it is made; the rule holds without one too.
    const QDate earliest = EarliestDate.isValid() ? EarliestDate : QDate(1980, 1, 1);
    // A missing start is refused here for non-DTV packages as well, and so is a start before the
    // earliest date, or before the fixed fallback when none is set.
    if (!choice.dateFrom.isValid() || choice.dateFrom < earliest) {
        failed = TActivationField::DateFrom;
        return choice.dateFrom.isValid() ? WrongDateText(choice.dateFrom) : QStringLiteral("Не выбрана начальная дата");
    }
    // A day is billed once: a reconnection begins after the last period ended.
    if (choice.lastPeriodEnd.isValid() && choice.dateFrom <= choice.lastPeriodEnd) {
        // For example, a last period that ended on the 10th refuses a reconnection from the 10th
        // and accepts one from the 11th.
        failed = TActivationField::DateFrom;
        return WrongDateText(choice.dateFrom) + QStringLiteral("\rДата подключения должна быть позже даты отключения ")
            + choice.lastPeriodEnd.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char('.');
    }
    // The package is authorised on the card until the contract's end: one ending before the start would be sent
    // as a right that is over before it begins, and the subscription billed from its start for a package the
    // card never shows.
    if (choice.isDtv && choice.contractTill.date() < choice.dateFrom) {
        // Only the day of contractTill is compared, so a contract ending on the start day itself
        // is accepted.
        failed = TActivationField::ContractTill;
        return WrongDateText(choice.contractTill.date())
            + QStringLiteral("\rДата \"По\" должна быть не раньше даты подключения ")
            + choice.dateFrom.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char('.');
    }
    return {};
}

QString ValidateDisactivationDate(const QDate &periodStart, const QDate &dateTo)
{
    // An unknown period start skips the order check. An end on the start day is allowed; only an
    // earlier one is refused.
    if (!dateTo.isValid())
        return QStringLiteral("Не выбрана конечная дата");
    if (periodStart.isValid() && dateTo < periodStart)
        return WrongDateText(dateTo);
    return {};
}

QString TCasAnswer::description() const
{
    // A request that was never sent reports why it was refused; otherwise the server's reply
    // describes itself.
    return unsent.isEmpty() ? reply.description() : unsent;
}

QString CasPackageCodeText(const QVariant &code)
{
    // An invalid, null or blank code gives an empty text. Otherwise the number's integer part is
    // used, so 12.0 and 12.7 both give "12".
    if (!code.isValid() || code.isNull() || code.toString().trimmed().isEmpty())
        return {};
    return QString::number(qint64(code.toDouble()));
}

TCasAnswer AuthorizeCasPackage(bool isDtv, const QString &cardNo, const QString &casCode, const QVariant &packageCode,
    const QDate &dateFrom, const QDate &dateTo)
{
    const TCasOutcome route = casRoute(isDtv);
    // Any route but Accepted answers at once, with no reply and nothing in unsent.
    if (route != TCasOutcome::Accepted)
        return { route, {}, {} };
    return exchangeWithCas([&] {
        // The card number and CAS code are trimmed and the dates formatted inside the builder, so
        // a field the builder rejects ends as a Refused answer and not as an exception.
        return buildPackageAuthorizeRequest(CasPacketLead, CasPacketSender, CasPackageAuthorizeCode, cardNo.trimmed(),
            casCode.trimmed(), CasPackageCodeText(packageCode), dateFrom.toString(CasDateFormat),
            dateTo.toString(CasDateFormat));
    });
}

TCasAnswer BlockCasPackage(bool isDtv, const QString &cardNo, const QString &casCode, const QVariant &packageCode)
{
    const TCasOutcome route = casRoute(isDtv);
    if (route != TCasOutcome::Accepted)
        return { route, {}, {} };
    return exchangeWithCas([&] {
        return buildPackageBlockRequest(CasPacketLead, CasPacketSender, CasPackageBlockCode, cardNo.trimmed(),
            casCode.trimmed(), CasPackageCodeText(packageCode));
    });
}

QString CasText(const char *text)
{
    // The texts go through the "CAS" translation context; without a loaded translation the source
    // text is returned unchanged.
    return QCoreApplication::translate("CAS", text);
}

QString CasConnectionErrorText()
{
    return CasText("CAS connection error");
}

QString UnstoredActivationText()
{
    return CasText("Подключение не записано: база данных отказала в записи.");
}

QString RevokeUnstoredAuthorisation(const TCasAnswer &authorisation, const QString &cardNo, const QString &casCode,
    const QVariant &packageCode, const QString &writeError)
{
    // Logs that the package is authorised on the card but the connection was not written, with
    // writeError. It then blocks the same card, CAS code and package, and returns the operator's
    // text saying whether the card was blocked again or must be blocked by hand.
    const QString package = CasPackageCodeText(packageCode);
    const QString card = cardNo.trimmed();
    LogError(QStringLiteral("Пакет ") + package + QStringLiteral(" авторизован на смарткарте ") + card
        + QStringLiteral(" (") + authorisation.description() + QStringLiteral("), но подключение не записано: ")
        + writeError);
    // The DTV flag is passed as true, so the block is tried whenever CAS is on and connected,
    // whatever the package's own flag.
    const TCasAnswer block = BlockCasPackage(true, card, casCode, packageCode);
    // A closed connection has no reply to describe, so the connection error text is reported
    // instead.
    const QString outcome = block.outcome == TCasOutcome::NoConnection ? CasConnectionErrorText() : block.description();
    LogError(QStringLiteral("Блокировка пакета ") + package + QStringLiteral(" на смарткарте ") + card
        + QStringLiteral(": ") + outcome);
    if (block.outcome == TCasOutcome::Accepted)
        return UnstoredActivationText() + QLatin1Char('\r') + CasText("Пакет на смарткарте %1 снова заблокирован.").arg(card);
    return UnstoredActivationText() + QLatin1Char('\r')
        + CasText("Пакет на смарткарте %1 остался авторизован: %2\rЗаблокируйте его на этой карте вручную.")
              .arg(card, outcome);
}

QString NoActivationServiceChosenText()
{
    return QStringLiteral("Не выбран тип подключения");
}

QString NoActivationServicesText(const QVariant &customerId)
{
    // Without a connected database only the general text is returned. Otherwise one line is added
    // for each package the customer has disconnected (STATE_SGN 0) that has no reconnection
    // service (type 3), sorted by name.
    QString text = QStringLiteral("Нет доступных услуг для подключения выбранного клиента");
    if (!DMR || !DMR->dbConnection()->Connected())
        return text;
    QSqlQuery q = DMR->dbConnection()->OpenQuery(
        QStringLiteral("select P.SERV_DESCR from ZOLT.SUBSCR_SERV SS join ZOLT.SERV P on P.SERV_ID = SS.SERV_ID "
                       "where SS.CUSTOMER_ID = :P_CUSTOMER_ID and SS.STATE_SGN = 0 and not exists (select 1 from "
                       "ZOLT.SERV S where S.SERVTYPE_ID = 3 and S.CHILDSERV_ID = SS.SERV_ID) order by P.SERV_DESCR"),
        { { QStringLiteral("P_CUSTOMER_ID"), customerId } });
    while (q.next())
        text += QStringLiteral("\rУ пакета \"") + q.value(0).toString()
            + QStringLiteral("\" нет услуги повторного подключения");
    return text;
}

bool HasConnectedService(const QVariant &customerId, const QVariant &servId)
{
    // False when the database is not connected, as it is when the customer has no connected row of
    // the service.
    if (!DMR || !DMR->dbConnection()->Connected())
        return false;
    const QVariant n = DMR->dbConnection()->SelectValue(
        QStringLiteral("select count(*) from ZOLT.SUBSCR_SERV where CUSTOMER_ID = :P_CUSTOMER_ID "
                       "and SERV_ID = :P_SERV_ID and STATE_SGN = 1"),
        { { QStringLiteral("P_CUSTOMER_ID"), customerId }, { QStringLiteral("P_SERV_ID"), servId } });
    return n.toDouble() > 0;
}
