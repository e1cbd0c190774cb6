/*
 * Reads the digital-package periods on smart cards and guards the paths that would delete or
 * change them against what the CAS server holds. cardPackagesWhere is the one query behind all the
 * CardPackagesOf… readers; each reader adds only its own condition and parameter.
 * RemoveWithCardsBlocked blocks each package on its card, runs the caller's removal, and
 * authorises the blocked packages again whenever it stops short, so the server and the database
 * end up agreeing. The refusal builders read ZOLT.SERV and the periods and answer a text that the
 * caller shows or throws as EDatabaseError; an empty text means the change may go on.
 */
#include "uCardPackages.h"

#include "DbSchema.h"
#include "DatabaseError.h"
#include "MoneyRule.h"
#include "dmuRDM.h"
#include "uLog.h"
#include "uSubscr.h"

#include <QSqlQuery>
#include <QStringList>

namespace {

const QString CardPackagesDisconnectHint
    = QStringLiteral("Сначала отключите пакет кнопкой \"Отключить\": она заблокирует его на смарткарте.");

// The digital periods open on cards that `condition` (over SH, the period, and SV, its package) selects.
QList<TCardPackage> cardPackagesWhere(const QString &condition, const TParams &params)
{
    QList<TCardPackage> found;
    // Without a data module or a live connection the answer is an empty list, which the checks in
    // this file read as nothing to refuse.
    if (!DMR || !DMR->dbConnection()->Connected())
        return found;
    // `condition` is appended after the fixed filters with an `and`, so it must be a complete
    // predicate over SH, SV, SC, P or C, and `params` must supply every parameter it names.
    QSqlQuery q = DMR->dbConnection()->OpenQuery(
        QStringLiteral("select SH.SUBSCR_HIST_ID, C.ACCOUNT_NO, SC.SMARTCARD_NO, P.CAS_CODE, SV.DTV_PACKAGE_CODE, "
                       "SV.SERV_DESCR, SH.DATE_FROM, SH.CONTRACT_TILL from ZOLT.SUBSCR_HIST SH "
                       "join ZOLT.SERV SV on SV.SERV_ID = SH.SERV_ID "
                       "join ZOLT.SMARTCARD SC on SC.SMARTCARD_ID = SH.SMARTCARD_ID "
                       "left join ZOLT.DTV_PROVIDER P on P.DTV_PROVIDER_ID = SC.DTV_PROVIDER_ID "
                       "left join ZOLT.CUSTOMER C on C.CUSTOMER_ID = SH.CUSTOMER_ID "
                       "where SV.IS_DTV_PACKAGE = 1 and SH.SMARTCARD_ID <> 0 and SH.DATE_TO >= %1 and ")
                .arg(DbSchema::dateLiteral(4712, 12, 31))
            + condition + QStringLiteral(" order by SH.SUBSCR_HIST_ID"),
        params);
    // Text columns are trimmed, while the period id and the package code stay as read, so they
    // reach the CAS calls and later queries in their stored form.
    while (q.next()) {
        TCardPackage p;
        p.subscrHistId = q.value(0);
        p.accountNo = q.value(1).toString().trimmed();
        p.cardNo = q.value(2).toString().trimmed();
        p.casCode = q.value(3).toString().trimmed();
        p.packageCode = q.value(4);
        p.packageName = q.value(5).toString().trimmed();
        p.dateFrom = ColumnDate(q.value(6));
        p.contractTill = ColumnDate(q.value(7));
        found << p;
    }
    return found;
}

QString dayText(const QDate &day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

// The CAS answer as the user and the log read it.
QString outcomeText(const TCasAnswer &answer)
{
    return answer.outcome == TCasOutcome::NoConnection ? CasConnectionErrorText() : answer.description();
}

// Whether the server holds the package as asked: accepted, or the link is not used at all (CAS switched off, as
// the disconnection treats it).
bool done(const TCasAnswer &answer)
{
    return answer.outcome == TCasOutcome::Accepted || answer.outcome == TCasOutcome::NotAsked;
}

QString packageOnCard(const TCardPackage &p)
{
    return QStringLiteral("Пакет \"%1\" (CAS код %2) на смарткарте %3").arg(p.packageName, CasPackageCodeText(p.packageCode), p.cardNo);
}

// Authorises the packages again, as they were before their block; the text names every one left blocked, so that
// the operator authorises it by hand (an empty text when all went back).
QString authoriseAgain(const QList<TCardPackage> &blocked)
{
    QStringList left;
    for (const TCardPackage &p : blocked) {
        // A period with no valid contract end is authorised up to TDMR::OpenEndDate() instead.
        const TCasAnswer answer = AuthorizeCasPackage(true, p.cardNo, p.casCode, p.packageCode, p.dateFrom,
            p.contractTill.isValid() ? p.contractTill : TDMR::OpenEndDate());
        const QString outcome = outcomeText(answer);
        if (done(answer)) {
            LogDebug(packageOnCard(p) + QStringLiteral(" авторизован снова: ") + outcome);
            continue;
        }
        LogError(packageOnCard(p) + QStringLiteral(" не авторизован снова: ") + outcome);
        left << CasText("Пакет \"%1\" (CAS код %2) на смарткарте %3 остался заблокирован: %4\rАвторизуйте его на этой "
                        "карте вручную: абонент за него платит.")
                    .arg(p.packageName, CasPackageCodeText(p.packageCode), p.cardNo, outcome);
    }
    // Entries are joined with '\r', the line break the messages of this file use throughout.
    return left.join(QLatin1Char('\r'));
}

// The cards and accounts of the packages, a few of them, for a refusal.
QString cardsNamed(const QList<TCardPackage> &carried)
{
    // At most five cards are named; with seven packages the text lists the first five and ends
    // with " и ещё 2".
    constexpr int Shown = 5;
    QStringList named;
    for (const TCardPackage &p : carried.mid(0, Shown))
        named << QStringLiteral("смарткарта № %1 (лиц. счет %2, пакет \"%3\" с %4)")
                     .arg(p.cardNo, p.accountNo, p.packageName, dayText(p.dateFrom));
    QString text = named.join(QStringLiteral(", "));
    if (carried.size() > Shown)
        text += QStringLiteral(" и ещё %1").arg(carried.size() - Shown);
    return text;
}

} // namespace

QList<TCardPackage> CardPackagesOfPeriod(const QVariant &subscrHistId)
{
    return cardPackagesWhere(QStringLiteral("SH.SUBSCR_HIST_ID = :P_ID"), { { QStringLiteral("P_ID"), subscrHistId } });
}

QList<TCardPackage> CardPackagesOfSubscription(const QVariant &subscrServId)
{
    return cardPackagesWhere(QStringLiteral("SH.SUBSCR_SERV_ID = :P_ID"), { { QStringLiteral("P_ID"), subscrServId } });
}

QList<TCardPackage> CardPackagesOfCustomer(const QVariant &customerId)
{
    return cardPackagesWhere(QStringLiteral("SH.CUSTOMER_ID = :P_ID"), { { QStringLiteral("P_ID"), customerId } });
}

QList<TCardPackage> CardPackagesOnCustomerCard(const QVariant &customerId, const QVariant &cardId)
{
    // Both parameters must match, so only this customer's periods on this card are read, not other
    // customers' periods on the same card.
    return cardPackagesWhere(QStringLiteral("SH.CUSTOMER_ID = :P_ID and SH.SMARTCARD_ID = :P_CARD"),
        { { QStringLiteral("P_ID"), customerId }, { QStringLiteral("P_CARD"), cardId } });
}

QList<TCardPackage> CardPackagesOfService(const QVariant &servId)
{
    return cardPackagesWhere(QStringLiteral("SH.SERV_ID = :P_ID"), { { QStringLiteral("P_ID"), servId } });
}

QString RemoveWithCardsBlocked(const QList<TCardPackage> &carried, const std::function<QString()> &remove)
{
    QList<TCardPackage> blocked;
    // Blocking goes in list order; `blocked` holds exactly the packages the server confirmed, and
    // those are what any later rollback authorises again.
    for (const TCardPackage &p : carried) {
        const TCasAnswer answer = BlockCasPackage(true, p.cardNo, p.casCode, p.packageCode);
        const QString outcome = outcomeText(answer);
        if (!done(answer)) {
            LogError(packageOnCard(p) + QStringLiteral(" не заблокирован: ") + outcome);
            QString text = CasText("Ошибка деактивации карты") + QLatin1Char('\r')
                + CasText("Пакет \"%1\" (CAS код %2) на смарткарте %3 не заблокирован: %4\rЗаписи не удалены.")
                      .arg(p.packageName, CasPackageCodeText(p.packageCode), p.cardNo, outcome);
            // The failing package was never added to `blocked`, so it is not re-authorised; only
            // the packages before it are restored, and any that stay blocked are appended to the
            // refusal.
            if (const QString left = authoriseAgain(blocked); !left.isEmpty())
                text += QLatin1Char('\r') + left;
            return text;
        }
        LogDebug(packageOnCard(p) + QStringLiteral(" заблокирован: ") + outcome);
        blocked << p;
    }
    QString refusal;
    // If `remove` throws, the blocked packages are authorised again first; whatever stays blocked
    // can only be logged, because the exception, not a text, reaches the caller.
    try {
        refusal = remove();
    } catch (...) {
        if (const QString left = authoriseAgain(blocked); !left.isEmpty())
            LogError(left);
        throw;
    }
    // On success every package stays blocked, since the rows that paid for them are gone.
    if (refusal.isEmpty())
        return {};
    // Reaching this point means every carried package was blocked, so an empty `blocked` means
    // nothing was carried and the refusal needs no CAS note.
    if (blocked.isEmpty())
        return refusal;
    const QString left = authoriseAgain(blocked);
    return refusal + QLatin1Char('\r')
        + (left.isEmpty() ? CasText("Пакеты на смарткартах авторизованы снова.") : left);
}

QString CardCarriesPackagesText(const QList<TCardPackage> &carried)
{
    if (carried.isEmpty())
        return {};
    // Only the first package is named, however many the card carries; the hint tells the user how
    // to free the card.
    return QStringLiteral("Смарткарту № %1 снять с клиента нельзя: на ней подключен пакет \"%2\" (с %3), за который "
                          "клиент платит.\r")
               .arg(carried.first().cardNo, carried.first().packageName, dayText(carried.first().dateFrom))
        + CardPackagesDisconnectHint;
}

void RequireCardCarriesNoPackage(const QVariant &customerId, const QVariant &cardId)
{
    // Throwing EDatabaseError lets the refusal travel the same way a database error does through
    // the caller's delete.
    if (const QString refusal = CardCarriesPackagesText(CardPackagesOnCustomerCard(customerId, cardId));
        !refusal.isEmpty())
        throw EDatabaseError(refusal);
}

QString PackageCasChangeRefusal(const QVariant &servId, bool isDtv, const QVariant &code)
{
    // Without a connection, or for a service with a null id, there is nothing to compare against
    // and the change is allowed.
    if (!DMR || !DMR->dbConnection()->Connected() || servId.isNull())
        return {};
    QSqlQuery stored = DMR->dbConnection()->OpenQuery(
        QStringLiteral("select IS_DTV_PACKAGE, DTV_PACKAGE_CODE, SERV_DESCR from ZOLT.SERV where SERV_ID = :P_ID"),
        { { QStringLiteral("P_ID"), servId } });
    // A service id with no stored row also allows the change.
    if (!stored.next())
        return {};
    const bool wasDtv = stored.value(0).toInt() == 1;
    const QString wasCode = CasPackageCodeText(stored.value(1));
    const QString name = stored.value(2).toString().trimmed();
    // The first query is finished before CardPackagesOfService or the count query opens the next
    // one.
    stored.finish();
    if (wasDtv) {
        // Codes are compared as CasPackageCodeText renders them, so a package that stays digital
        // under the same code is never refused; any other change is refused only while some card
        // carries the service.
        if (isDtv && CasPackageCodeText(code) == wasCode)
            return {};
        const QList<TCardPackage> carried = CardPackagesOfService(servId);
        if (carried.isEmpty())
            return {};
        return (isDtv ? QStringLiteral("CAS код пакета \"%1\" изменить нельзя: смарткарты несут его под кодом %2: ")
                      : QStringLiteral("Отметку \"DTV пакет\" у пакета \"%1\" снять нельзя: смарткарты несут его под "
                                       "кодом %2: "))
                   .arg(name, wasCode)
            + cardsNamed(carried) + QStringLiteral(".\r") + CardPackagesDisconnectHint;
    }
    // A service that was not digital and stays so touches no card.
    if (!isDtv)
        return {};
    // A package marked digital would be billed on no card to whoever has it connected now.
    QSqlQuery open = DMR->dbConnection()->OpenQuery(
        QStringLiteral("select count(*), min(C.ACCOUNT_NO) from ZOLT.SUBSCR_HIST SH left join ZOLT.CUSTOMER C on "
                       "C.CUSTOMER_ID = SH.CUSTOMER_ID where SH.SERV_ID = :P_ID and SH.DATE_TO >= %1")
            .arg(DbSchema::dateLiteral(4712, 12, 31)),
        { { QStringLiteral("P_ID"), servId } });
    // When no period matches, nobody holds the service, so the digital mark may be set.
    if (!open.next() || open.value(0).toInt() == 0)
        return {};
    return QStringLiteral("Отметку \"DTV пакет\" у пакета \"%1\" поставить нельзя: он подключен без смарткарты "
                          "(подключений: %2, лиц. счет %3).\rСначала отключите его этим абонентам кнопкой \"Отключить\".")
        .arg(name)
        .arg(open.value(0).toInt())
        .arg(open.value(1).toString().trimmed());
}

bool IsDigitalPackage(const QVariant &servId)
{
    if (!DMR || !DMR->dbConnection()->Connected() || servId.isNull())
        return false;
    // A missing row or a null column converts to 0, so an unknown service counts as not digital.
    return DMR->dbConnection()
               ->SelectValue(QStringLiteral("select IS_DTV_PACKAGE from ZOLT.SERV where SERV_ID = :P_ID"),
                   { { QStringLiteral("P_ID"), servId } })
               .toInt()
        == 1;
}

QString DigitalPackageRefusal(const QVariant &servId)
{
    // Without a data module the name is empty, and the refusal text is still returned.
    const QString name = DMR ? DMR->GetServDescr(servId).trimmed() : QString();
    return QStringLiteral("Пакет \"%1\" цифровой: его подключают каждому абоненту в окне \"Подключить\", которое "
                          "проверяет смарткарту и авторизует пакет на CAS сервере.")
        .arg(name);
}

void RequireNotDigitalPackage(const QVariant &servId)
{
    // Only a service that IsDigitalPackage confirms is refused; without a connection the caller
    // goes on.
    if (IsDigitalPackage(servId))
        throw EDatabaseError(DigitalPackageRefusal(servId));
}
