#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

// A digital package stays on a card exactly as long as an open period of a customer pays for it. The paths that
// delete such periods block the package on the card first and delete only once the server confirmed; the paths that
// would leave the card carrying a package its period no longer names (the card taken off its customer, the package's
// CAS code or digital mark changed) are refused while the package is on a card, pointing to "Отключить". A digital
// package is connected only by the connection dialog, which checks the card and asks the server.

// A digital package authorised on a card by an open period: what the server was sent for it.
struct TCardPackage
{
    QVariant subscrHistId;
    QString accountNo;
    QString cardNo, casCode;
    QVariant packageCode;
    QString packageName;
    QDate dateFrom;
    QDate contractTill;
};

// The digital periods open on cards of one period, of one subscription, of one customer, of one card held by one
// customer, or of one service.
QList<TCardPackage> CardPackagesOfPeriod(const QVariant &subscrHistId);
QList<TCardPackage> CardPackagesOfSubscription(const QVariant &subscrServId);
QList<TCardPackage> CardPackagesOfCustomer(const QVariant &customerId);
QList<TCardPackage> CardPackagesOnCustomerCard(const QVariant &customerId, const QVariant &cardId);
QList<TCardPackage> CardPackagesOfService(const QVariant &servId);

// Runs `remove` (which answers the database's refusal, empty when the rows are gone) for rows whose periods carry
// `carried`: each package is blocked on its card first; one the server refuses (or does not answer, or the link is
// down) stops everything: the packages blocked before it are authorised again and nothing is removed. When the
// database then refuses the removal, the blocked packages are authorised again too. Answers what the user is to
// read, empty when the rows are gone; every exchange is logged. An exception of `remove` is thrown on once the
// packages are authorised again.
QString RemoveWithCardsBlocked(const QList<TCardPackage> &carried, const std::function<QString()> &remove);

// The refusal of taking the card off its customer while it carries packages, naming the card and "Отключить".
QString CardCarriesPackagesText(const QList<TCardPackage> &carried);
// Raises that refusal when the customer's card carries a package (the smart-card page's deletion of the link).
void RequireCardCarriesNoPackage(const QVariant &customerId, const QVariant &cardId);

// The refusal of a change of the service's CAS code or digital mark (to `isDtv` and `code`) while cards carry it as
// the change would leave it, or, for a package marked digital, while customers have it connected without a card;
// empty when the change may be stored.
QString PackageCasChangeRefusal(const QVariant &servId, bool isDtv, const QVariant &code);

// Whether the periodic service is a digital package.
bool IsDigitalPackage(const QVariant &servId);
// The refusal of a list command or the history's insert for the digital package: it is connected only through
// "Подключить", which checks the card and asks the server.
QString DigitalPackageRefusal(const QVariant &servId);
// Raises that refusal for a digital package.
void RequireNotDigitalPackage(const QVariant &servId);
