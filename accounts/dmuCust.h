#pragma once

#include "ClosedMonthsAnswer.h"
#include "Kyv_db.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class TDM;
class TDMR;
class TDataSource;

// The text with every bare word "sysdate" outside quotes spelled as the connection's engine spells the current
// date and time; the list's conditions are kept in the one spelling the filter builds.
QString SpellSysdate(const QString &text, const QString &engineSysdate);

// Proper case of a name: the first letter of every word upper case, the others lower case; words are separated
// by blanks or the character 0 only, so "иванова-петрова" becomes "Иванова-петрова".
QString ProperCaseName(const QString &text);

// The data module of the subscriber card: the customer list, one detail dataset per page of the card, and the
// lookups of the card, the customer filter and the payment dialog. It owns the rules that hold for every
// customer row whatever window edits it: a new row's defaults, names normalised before a post, the customer
// code, the open-ended contract, the account-number counter, and the apply-and-commit after every change.
// The windows use its components by name; it has no operations of its own.
class TcustDM : public QObject
{
    Q_OBJECT
public:
    explicit TcustDM(TDM *dm, TDMR *dmr, QObject *parent = nullptr);
    ~TcustDM() override;

    // The key the new row last stored that showed `shown` in `keyField` was stored under (another workplace may have
    // taken the one shown meanwhile).
    QVariant StoredKeyOf(const QVariant &shown, const QString &keyField = QStringLiteral("CUSTOMER_ID")) const
    {
        return !shown.isNull() && keyField == m_retakenKey.keyField && shown.toDouble() == m_retakenKey.shown
            ? QVariant(m_retakenKey.taken)
            : shown;
    }

    // A client dataset by name ("cdsCustomer"), a server dataset ("odsCustPayment") or a data source
    // ("dsCustomer"); null when there is none.
    TKyv_ClientDataSet *ClientDataSet(const QString &name) const;
    TKyv_ADODataSet *ServerDataSet(const QString &name) const;
    TDataSource *DataSource(const QString &name) const;

    TKyv_ClientDataSet *cdsCustomer() const { return ClientDataSet(QStringLiteral("cdsCustomer")); }
    TDataSource *dsCustomer() const { return DataSource(QStringLiteral("dsCustomer")); }

    // The list's condition while no customer filter applies: live contracts only.
    static QString LiveContractsCondition();

    // The services guide stored its changes: the open lists of services are read again, so that the card names a
    // service made or renamed meanwhile (a history row with a new reconnection service, say).
    void ServicesChanged();

    // A disconnection ends the period the card showed open. Expected open (by its key) for the disconnection's one
    // post, the period is ended only while it is still open as the storing transaction finds it, held there: one
    // another workplace ended meanwhile is left with its end, nothing is stored, and the post shows no refusal of its
    // own, as the caller tells it (PeriodEndedElsewhere). A null key expects nothing again.
    void ExpectOpenPeriod(const QVariant &subscrHistId);
    // Whether the customer being edited has another starting debt than the one stored: each of his closed months from
    // the initialisation date then changes.
    bool StartDebtChanged() const;
    // What the operator answered about the closed months that starting debt recalculates (the card asks before it
    // posts): the store checks it again, once, with the open month it reads (RequireClosedMonthsAnswered). Without
    // one the store checks nothing of it.
    std::optional<TClosedMonthsAnswer> StartDebtAnswer;

    // The day another workplace ended the period the last post expected open; none when it found it open.
    QDate PeriodEndedElsewhere() const { return m_periodEndedElsewhere; }
    static QString PeriodEndedElsewhereText(const QDate &ended);

private:
    TKyv_ClientDataSet *AddClient(const QString &name, const QString &provider, const QString &commandText = {});
    // With `followsCustomer` the dataset reads the current customer's rows (its :CUSTOMER_ID) on every move.
    TKyv_ADODataSet *AddServer(const QString &name, const QString &commandText, bool followsCustomer = false);
    TDataSource *AddSource(const QString &name, TDataSet *dataSet, bool autoEdit = true);
    void LinkDetail(TKyv_ClientDataSet *detail, const QString &masterSource, const QString &masterFields);

    void CreateCustomer();
    void CreateDetails();
    void CreateLookups();
    void InstallDefaults();
    void InstallApplyRules();

    // A one-off service or a service by fact is stored with what it moves: the customer's debt by the change of
    // its amount (`amountField`, none for a one-off service) and the customer's queue row from the earlier month of
    // its dates, in one transaction (TDMR::StoreChargeChange), whenever it is posted or deleted; a new one takes its
    // key (`keyField` of `table`) in that transaction.
    void InstallChargeRules(TKyv_ClientDataSet *cds, const char *dateField, const char *amountField,
        const char *keyField, const char *table);
    // A subscription or one of its periods is stored the same way, with no debt of its own to move: the customer is
    // queued from the earliest month the change moves, so that his debt follows it even when the recalculation
    // after it fails.
    void InstallPeriodRules(TKyv_ClientDataSet *cds, const char *keyField, const char *table);
    // False when the database refused the change: it is shown, and the dataset shows what is stored. A charge or a
    // period changed or deleted also queues its customer from the days `storedDates` gives, asked inside the store's
    // transaction: the days the row holds as stored, which another workplace may have moved since the card read it.
    bool StoreCharge(TKyv_ClientDataSet *cds, TUpdateKind kind, const QVariant &customerId, double debtDelta,
        const QVariantList &dates, const QString &keyField, const QString &table,
        const std::function<QVariantList()> &storedDates = {});
    // A customer posted with another starting debt is stored with its queue row from the initialisation month, in
    // one transaction: its balances are all recalculated from the start.
    void StoreCustomerWithStartDebt(TKyv_ClientDataSet *cds);
    // Gives a new row of `cds`, in the transaction that stores it (begun here when none is under way), a key no
    // other workplace has taken (RetakeNewRowKey), and keeps the key it showed for StoredKeyOf; raises what taking
    // it raised.
    void RetakeNewRowKeyOf(TKyv_ClientDataSet *cds, const QString &keyField, const QString &table);
    // The same for a new customer, which also keeps clear of an account number another workplace has given since
    // the card proposed it: a proposal the operator left as it was becomes the next free number, in the same
    // transaction. A failure is logged; the apply that follows reports a refusal.
    void RetakeNewCustomerKey(TKyv_ClientDataSet *cds);
    // Tells the operator the account number a new customer was stored under when it is not the one the card showed.
    void TellRetakenAccount(TKyv_ClientDataSet *cds);
    void CustomerBeforePost();
    void SubscrServHistBeforePost(TDataSet *ds);
    void CustFiltHouseNoBeforeOpen(TDataSet *ds);

    // The day of the filter record's work date (today while it has none).
    QDateTime WorkDate() const;
    // The work date when it lies in the open month, otherwise the open month's first day: the date a contract,
    // a one-off service or a service by fact starts on, so that it bills the month the operator works in.
    QDateTime DayInOpenMonthOfWorkDate() const;
    QVariant CurrentCustomer() const;

    TDM *m_dm;
    TDMR *m_dmr;
    std::map<QString, std::unique_ptr<TKyv_ClientDataSet>> m_clients;
    std::map<QString, std::unique_ptr<TKyv_ADODataSet>> m_servers;
    std::map<QString, std::unique_ptr<TDataSource>> m_sources;
    quint64 m_openStart = 0;
    // The charge being deleted, stored once the dataset has let it go.
    struct TDeletedCharge
    {
        QVariant customerId;
        double debtDelta = 0;
        QVariant date;
        QVariant key;
    };
    TDeletedCharge m_deletedCharge;
    // The period being deleted: its customer, the days of its ends and its key.
    struct TDeletedPeriod
    {
        QVariant customerId;
        QVariantList dates;
        QVariant key;
    };
    TDeletedPeriod m_deletedPeriod;
    // The customer the list is deleting.
    QVariant m_deletedCustomer;
    // While a new customer's key is put right, posting it stores nothing of its own.
    bool m_retakingKey = false;
    struct TRetakenKey
    {
        QString keyField;
        double shown = -1;
        double taken = -1;
    };
    TRetakenKey m_retakenKey;
    // The period a disconnection is ending, and the day another workplace had ended it meanwhile.
    QVariant m_openPeriod;
    QDate m_periodEndedElsewhere;
    // The account number the new customer's card proposed, and, once another workplace had given it meanwhile, the
    // one the customer was stored under instead.
    QString m_proposedAccount;
    std::pair<QString, QString> m_retakenAccount; // the number shown, the number taken
};

extern TcustDM *custDM;
