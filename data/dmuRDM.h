#pragma once

#include "AdoConnection.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

struct TClosedMonthsAnswer;
struct TCustomerActivity;
class TDataSource;
class TKyv_ADODataSet;
class TMemTable;

// Why a logon left no open connection. Each kind has its own remedy (retype the password, pick another database,
// restore the file from a copy, check the network), so each is told in its own words.
enum class TLogonFailure {
    None,
    // The login dialog was cancelled, or there was none: nothing was tried.
    Cancelled,
    // The server refused the user name or the password.
    Credentials,
    // No such database: no connection file, no data file, no database of that name on the server.
    Missing,
    // The data file is there but holds no sound database.
    Damaged,
    // The server does not answer, or the data file may not be read.
    Unreachable,
    // The server let the role in, but not to the program's data: the role is outside the staff's group.
    NoAccess,
    Other,
};

// The database data module: the program's one connection to its database and the session operations every
// other part uses (logon, commit, scripts, identifiers, counts, tracing, the structure upgrade), the business
// commands and the accounting engine. It holds no client dataset (TDM holds the client side) and reaches a
// window only through the messages of long operations.
class TDMR : public QObject
{
public:
    explicit TDMR(QObject *parent = nullptr);
    ~TDMR() override;

    TADOConnection *dbConnection() const { return m_connection.get(); }

    // The folder of the ".udl" connection files; a relative data file of the embedded engine lies in the user's
    // data folder. Defaults to "connections" in the user's data folder.
    QString ConnectionsFolder() const { return m_connectionsFolder; }
    void SetConnectionsFolder(const QString &folder) { m_connectionsFolder = folder; }
    static QString DefaultConnectionsFolder();

    // The window told about long operations (AMShowAnimate / AMHideAnimate); none in tests.
    void SetMainWindow(QObject *window) { m_mainWindow = window; }
    void sendToMainWindow(int message);

    // Session state.
    QString UserName() const { return m_userName; }
    void SetUserName(const QString &name);
    QString Password() const { return m_password; }
    void SetPassword(const QString &password);
    QString DatabaseName() const { return m_databaseName; }
    QString DbmsName() const { return m_dbmsName; }
    QString DbmsVersion() const { return m_dbmsVersion; }
    int DbmsKind() const { return m_dbmsKind; }
    double UserId() const { return m_userId; }
    void SetUserId(double id) { m_userId = id; }

    bool DbLogON(const QString &userName, const QString &password, const QString &databaseName);
    // Why the last DbLogON found no open connection, in the engine's words (naming the data file on the
    // embedded engine); empty when it connected.
    QString LastLogonError() const { return m_lastLogonError; }
    // The kind of a server's refusal of a connect, told by its words (the server gives no code before a session
    // exists).
    static TLogonFailure ServerRefusal(const QString &message);
    // The kind of the last DbLogON's failure; None when it connected.
    TLogonFailure LastLogonFailure() const { return m_lastLogonFailure; }
    // The open database takes no changes: a data file the user may not write, a server in read-only mode.
    bool IsReadOnly() const { return m_connection->Connected() && m_readOnly; }
    bool DbLogOut();
    bool Get_DatabaseConnectStatus() const;
    bool GetUserId();

    bool CommitWork();
    void StartTransactionIfNone();
    // Runs the script's statements in turn (SplitSqlScript) and stops at the first that fails; a script that does
    // not split cleanly runs nothing.
    bool ExecSqlScript(const QString &script);
    // Why the last script stopped (the engine's message, or what keeps it from splitting); empty when it ran
    // through.
    QString LastScriptError() const { return m_lastScriptError; }

    bool GetNextSeqValue(const QString &sequenceName, QVariant &value);
    // Key values travel as numbers: MAX+1, 1 on an empty table. On the server a table's key without a condition
    // comes from the key's sequence instead (never below MAX+1), so that two users never take one key. The
    // condition is program text; values in it are bound through params. A failed look-up or count is logged and
    // raises EDatabaseError, never answers 0.
    double GetNextNo(const QString &keyField, const QString &table, const QString &condition = {},
                     const TParams &params = {});
    double GetMinId(const QString &field, const QString &table, const QString &condition = {},
                    const TParams &params = {});
    bool GetRefCount(const QString &field, const QString &table, const QVariant &value);
    int GetRecordsCount(const QString &table, const QString &condition = {}, const TParams &params = {});
    bool ChangeDbPassword(const QString &newPassword);

    // The operator's company of the configuration row; -1 when there is none.
    QVariant GetCfgCompanyId();

    // Structure version and upgrade.
    bool IsDbVersionCurrent();
    bool StampDbVersion();
    // Brings the schema up to the current structure as its owner, logged on with `ownerPassword` (the embedded
    // database has no accounts and takes any); false when a step failed (the version is then left unstamped) or
    // the owner could not log on. LastUpgradeError() says what failed.
    bool UpdateDbStructure(const QString &ownerPassword = QString());
    QString LastUpgradeError() const { return m_lastUpgradeError; }
    // Runs the steps up to and including `lastStep` without stamping: how an older database came to be.
    bool RunUpgradeSteps(int lastStep);
    // Makes the tables that predate the upgrade history, with the rows the program assumes.
    void CreateBaseSchema();

    // ---- Business commands, customer state and tariff checks ----
    // Commands answer false (or their neutral value) when the connection is closed or a statement fails; every
    // command that writes several rows writes them in one transaction. Dates are cut to the day.

    // The date that marks "no end".
    static QDate OpenEndDate() { return QDate(4712, 12, 31); }

    bool newPayDoc(int paySourceId, const QString &docNo, int &docId, const QString &notice, double sum,
                   const QDate &date);
    bool newCustomerPayment(int docId, int customerId, int &paymentId, const QString &notice, double sum,
                            const QDate &date, int servId);
    // A document with its one payment, both written or neither. With a valid `accDate` the customer's queue row
    // from the payment's month (MarkInvalidCustDebt) is written in the same transaction.
    bool newSingleCustomerPayment(int customerId, int paySourceId, int &paymentId, const QString &notice, double sum,
        const QDate &date, const QString &docNo, int servId, const QDate &accDate = {});
    // In a transaction under way, before a row naming the customer is written: refuses (EDatabaseError, in Russian,
    // naming `account` when given) a customer another workplace has deleted, and on the server share-locks the
    // customer's row until the transaction ends, so that a deletion waits for the row written and then finds it.
    void RequireCustomer(const QVariant &customerId, const QString &account = QString());
    // The same for many customers at once; `accounts`, where given, name them (one for each id).
    void RequireCustomers(const QList<int> &customerIds, const QStringList &accounts = {});
    // The same for a payment document, before a payment of it is written: one another workplace has deleted is
    // refused, and on the server the document's row stays share-locked, so that its deletion waits and then finds
    // the payment.
    void RequirePayDoc(const QVariant &payDocId);
    // The same for the payment source a document is stored under: one another workplace has deleted is refused
    // (PaySourceGoneText), and on the server the source's row stays share-locked, so that its deletion waits and then
    // finds the document naming it.
    void RequirePaySource(const QVariant &paySourceId);
    static QString PaySourceGoneText()
    {
        return QStringLiteral("Источника платежа нет в справочнике: его запись удалена на другом рабочем месте");
    }
    // In a transaction under way, before a payment or a charge is changed or deleted and after it was: the customer
    // and the day of the row of `table` whose `keyField` is `key` as stored now, which another workplace may have
    // changed since a window read them (`day` a date-time, null when none); false when the row is stored no longer.
    // On the server the row stays locked until the transaction ends, so that another workplace's change of it waits
    // and then finds this one's. The table and the fields are the program's own names.
    bool StoredCustomerDay(const QString &table, const QString &keyField, const QVariant &key, const QString &dayField,
        QVariant &customerId, QVariant &day);
    // The same for any of the row's `fields`, in the engine's own types; false when the row is stored no longer.
    bool StoredRow(const QString &table, const QString &keyField, const QVariant &key, const QStringList &fields,
        QVariantList &values);
    // Whether the row of that key is stored, held on the server until the transaction ends against its change or
    // deletion (the embedded engine's write lock holds it there): a row naming it is being written, and another
    // workplace deleting it waits and then finds that row.
    bool StoredRowHeld(const QString &table, const QString &keyField, const QVariant &key);
    // Removes a payment document that holds no payment, counted in the deletion's own transaction with the
    // document's row locked: one holding a payment another workplace stored since the window counted is kept
    // (PayDocWithPaymentsRefusal). A document deleted already is no error. False with the message in
    // LastCommandError() when nothing was deleted.
    bool DeletePayDoc(const QVariant &payDocId);
    static QString PayDocWithPaymentsRefusal()
    {
        return QStringLiteral("Данный документ удалить нельзя, т.к. он содержит платежи");
    }
    // One payment of an imported register, to a known customer; `account` names it in a refusal.
    struct TRegisterPayment
    {
        int customerId = -1;
        double sum = 0;
        QDate date;
        QString account;
    };
    // A document of an imported register with its payments (bound to no service, without notice) and a queue row
    // for each paying customer from the month of its earliest payment (never after the month open now), in one
    // transaction: all of it or nothing. Rows are written in batches, so that a register of many thousand lines
    // stays a matter of seconds. Registers are stored one at a time: `stillToStore`, when given, is asked inside
    // the transaction before anything is written, once an earlier store has ended, and false stores nothing (and
    // answers false with no error). On failure LastCommandError() gives the engine's message.
    bool newPayDocWithPayments(int paySourceId, const QString &docNo, const QString &notice, double sum,
                               const QDate &date, const QList<TRegisterPayment> &payments, const QDate &accDate,
                               int &docId, const std::function<bool()> &stillToStore = {});
    // The engine's message for the statement that stopped the last command run in a transaction of its own;
    // empty when it went through.
    QString LastCommandError() const { return m_lastCommandError; }
    // Runs `work` as one command in a transaction of its own, earlier work committed first: true when it was
    // committed; on a raised error it is rolled back, logged and kept in LastCommandError().
    bool runOwnTransaction(const std::function<void()> &work);

    // A change of a customer's charges (a one-off service, a service by fact) with what it moves, in one
    // transaction: `writeRow` stores the change, the customer's debt moves by `debtDelta` (rounded as money), and
    // the customer is queued from the month of the earliest of `dates` (MarkInvalidCustDebt). A failure anywhere
    // leaves none of them; false with the engine's message in LastCommandError().
    // `storedDates`, when given, is asked first inside the transaction for further dates the change moves: the days
    // the changed row holds as stored, which another workplace may have moved since the caller read it.
    bool StoreChargeChange(const QVariant &customerId, double debtDelta, const QVariantList &dates,
        const QDate &accDate, const std::function<void()> &writeRow,
        const std::function<QVariantList()> &storedDates = {});

    // A new subscription writes SUBSCR_SERV and its first period; a reconnection adds a period to the customer's
    // subscription of the service, and is refused ("Не верная дата: ") when it would not begin after the
    // subscription's last period ended. Without card and contract the contract runs to OpenEndDate and no card is
    // recorded. The customer is queued from the start date's month with them. All or nothing; false when nothing was
    // written.
    bool ActivateSubscr(bool newSubscr, const QVariant &customerId, bool withCardAndContract, int smartCardId,
                        const QVariant &servId, const QVariant &actServId, const QDate &contractEnd,
                        const QDate &startDate);
    // The customer's subscription of the service; null when there is none, "0" when not connected.
    QVariant FindSubscrServId(const QVariant &customerId, const QVariant &servId);
    // The day the last period of the customer's subscription of the service ends (OpenEndDate while connected);
    // invalid when the customer has no such subscription. A reconnection must begin after it. A failing query
    // raises.
    QDate SubscrLastDateTo(const QVariant &customerId, const QVariant &servId);
    // Removes every subscription of the customer with its periods, queued from his first period's month, in a
    // transaction of its own; a failure leaves all of it and reaches the caller.
    void DeleteCustSubscr(const QVariant &customerId);
    // Removes every month balance of the customer, so that the next full recalculation writes them afresh; no
    // commit, errors reach the caller.
    void delCustPayAccount(const QVariant &customerId);
    // The refusal the customer's history gives to his deletion, or an empty text when nothing keeps him.
    QString CustomerDeleteRefusal(const QVariant &customerId);
    // Removes the customer with his month balances, queue rows, documents and letters and his rows of the balance
    // printout, all in one transaction: a refusal of any of them (a row elsewhere still naming the customer) leaves
    // every row. False with the engine's message in LastCommandError() when nothing was deleted.
    bool DeleteCustomer(const QVariant &customerId);
    // Removes a subscription with its periods and queues its customer from its first period's month, all or
    // nothing; false with the engine's message in LastCommandError().
    bool DeleteSubscrServ(const QVariant &subscrServId);
    // Records that the customer was sent a letter of the type, dated `letterDate`, under the letter id the
    // caller took from the letters' sequence; no commit, errors reach the caller.
    void cmdInsCustLetter(const QVariant &customerId, const QVariant &custLetterId, int letterTypeId,
                          const QDate &letterDate);

    // Whether a card other than `exceptCardId` has that number as the CAS server reads it, filled to ten figures
    // with zeros: "0123" is card 123.
    bool SmartCardExists(const QString &cardNo, const QVariant &exceptCardId = QVariant());
    // Registers `count` cards numbered from `firstNo` up, skipping numbers already there; no commit.
    bool AddSmartCard(const QString &firstNo, int count);
    // Links the card to the customer as the main one unless it is linked already; the caller's commit keeps it.
    // With `onlyFree`, a card another customer holds is refused. False, rolled back, with the reason in
    // LastCommandError() when nothing was linked (the customer or the card deleted meanwhile, the card taken).
    bool SetCustMainSmartCard(const QVariant &customerId, const QVariant &cardId, bool onlyFree = false);
    static QString SmartCardGoneText()
    {
        return QStringLiteral("Смарткарты нет в справочнике: её запись удалена на другом рабочем месте");
    }

    bool newCustomerTicket(int customerId, int teamId, int &ticketId, const QString &planTimeEnd,
                           const QString &planTimeStart, const QString &notice, const QDate &planDate,
                           const QDate &ticketDate, int statusId);
    // Stores the ticket's edited columns. `stillAsRead`, when given, is asked inside the transaction with the ticket
    // held: false stores nothing and answers false with no error in LastCommandError().
    bool updateTicket(int ticketId, const QString &notice, int teamId, int statusId, const QString &planTimeEnd,
        const QString &planTimeStart, const QDate &planDate, const QDate &ticketDate,
        const std::function<bool()> &stillAsRead = {});
    bool TeamExists(int teamId);

    // "street code.house.flat", trimmed; "0" when the house is unknown.
    QString GetCustCode(const QVariant &houseId, const QString &flatNo);
    // The account number a new customer is proposed: one above the greatest account of the file that is a
    // number, 1 for a file without one.
    QString NextAccountNo();
    // Inside the transaction that stores a new customer: `proposed` while no customer holds it, otherwise the next
    // free number (NextAccountNo). On the server, the stores of new customers take their numbers one transaction
    // at a time; on the embedded engine the write lock does that. Raises what the database raised.
    QString FreeAccountNo(const QString &proposed);
    void RebuildStreetCustCodes(const QVariant &streetId);
    void MergeStreets(const QVariant &, const QVariant &) {}

    int GetFirstCustCodeWithDebt();
    double GetFirstSubscrPaySum(const QDate &date);
    // "0" followed by ",id" for every house: text for an in-list condition.
    QString GetStreetHouseIds(const QVariant &streetId);
    QString GetHouseIdsByNo(const QString &houseNo);
    QString GetHouseId(const QVariant &streetId, const QString &houseNo);
    // The id of the (last) customer with the account, -1 when none; `info` gets "surname initials".
    int GetClientInfo(const QString &accountNo, QString &info);
    QString GetServDescr(const QVariant &servId);
    bool MoreThenOneServ();
    bool GetCust_PropList(QStringList &list);

    // The last inserted payment's sum, offered as the next payment's default.
    double LastPaymentSum = 0;

    // Derives the customer's state from its connection periods and stores it where it differs from what the
    // caller read (the stored values). Commits nothing; a failing query raises.
    void UpdateCustState(const QVariant &customerId, const QVariant &storedState, const QVariant &storedStateDescr,
                         const QVariant &storedCustProp, const QVariant &storedActivizDate);

    // Services whose tariff history ends before OpenEndDate.
    bool HasInvalidTarifs();
    // Completes every such history with a tariff of 0 up to OpenEndDate, under the hourglass and the hint
    // "Проверка тарифов"; a failure is shown to the user and logged, never raised.
    void AutoCorrectTarifs();
    // Cuts the time of day from tariff starts; false when it could not.
    bool FixTarifDates();
    // A service's new tariff from `dateFrom` (open-ended), ending the previous one the day before, with every customer
    // its price charges from that month queued (QueueCustomersPricedBy); when the new tariff is refused nothing
    // changes. With `answer`, a tariff that would reprice a closed month the operator did not agree to is refused
    // (RequireClosedMonthsAnswered).
    bool AddTarif(const QVariant &servId, const QVariant &previousTarifId, const QDate &dateFrom, double sum,
                  int &tarifId, const TClosedMonthsAnswer *answer = nullptr);
    // ---- end of business commands ----
    // ---- Debt recalculation and its queue ----
    // One month of one customer: its incoming balance, charges and payments, written to the customer's debts
    // and to the next month's balance row. Callers pass to = the month's last day. Always true.
    bool CheckCustDebt(const QVariant &customerId, int debtMode, const QDate &from, const QDate &to,
                       const QDate &accDate);
    // Every month of one customer from the initialisation month up to the open month; `afresh` drops all of the
    // customer's balance rows first, in the same transaction, so that a failure leaves them as they were. Always
    // true.
    bool CheckFullCustDebt(const QVariant &customerId, const QVariant &accDate, const QVariant &contractDate,
        int debtMode, bool afresh = false);
    // The customer's balance on the initialisation date: the starting debt less the payments before it.
    void CorrectInitBalance(const QVariant &customerId);
    // Queues a customer for recalculation from the month of changeDate (never later than the open month).
    void MarkInvalidCustDebt(const QVariant &customerId, const QVariant &changeDate, const QDate &accDate);
    // The same queue rows inside the caller's transaction, so that they stand or fall with the change that made
    // them: nothing is committed, a failure raises.
    void QueueInvalidCustDebt(const QVariant &customerId, const QVariant &changeDate, const QDate &accDate);
    // Queues the customer, in the caller's transaction, from the month of `changeDay` (none: the open month), the
    // open month read in that transaction (`shown` is the one the caller shows); a database without a configuration
    // row has the change's own month open.
    void QueueFromChange(const QVariant &customerId, const QDate &changeDay, const QDate &shown = {});
    // Works off the queue, customer by customer from each one's earliest queued month (every month for a customer
    // without a balance row on the initialisation date); never raises. A row queued after the worker read the
    // queue stays queued.
    void CheckInvalidCustDebt(int debtMode, const QDate &accDate);
    // The same for the queue rows of these customers only.
    void CheckInvalidCustDebtOf(const QList<qint64> &customerIds, int debtMode, const QDate &accDate);
    // MAIN_CFG.INIT_DATE; invalid when there is no row or no date.
    QDate InitDate();
    // MAIN_CFG.ACC_DATE, the open month; invalid when there is no row or no date.
    QDate AccDate();
    // The open month as the database holds it now, read inside the caller's transaction: work that posts to the
    // open month, or recalculates it, takes it from here and never from a month cached at login. With `exclusive`
    // the configuration row stays locked on the server until the transaction ends, so that the close, the
    // rollback, the recalculations and a register's store exclude each other (on the embedded engine a write
    // transaction excludes every other writer already). A month other than `shown` (the one the caller had) is
    // told through OnOpenMonthMoved once the work is done. Without a configuration row or month: `shown`.
    QDate OpenMonthInTransaction(const QDate &shown, bool exclusive);
    // The open month as the database holds it now, for a window that starts on it (a dialog's date, a report's
    // month) or checks the month it shows: when it differs from `shown` (the month the caller had) the program is
    // told through OnOpenMonthMoved, at once outside a transaction, else once the transaction's work is done.
    // Invalid without a configuration row or month.
    QDate OpenMonth(const QDate &shown = {});
    // Today as the database knows it: the server's date on the server (the workplace's clock may be set otherwise),
    // the workplace's on the embedded engine, whose clock it is. Read inside the caller's transaction where there is
    // one; a failing query raises.
    QDate DatabaseToday();
    // Told, after the work that found it, the open month when it differs from the month a caller had: another
    // workplace closed or reopened a month meanwhile.
    std::function<void(const QDate &openMonth)> OnOpenMonthMoved;
    // Tells OnOpenMonthMoved what the last work found, if anything; work of this module does so itself.
    void TellOpenMonthMoved();
    // ---- Closed months, guarded where balances are written ----
    // A closed month's balance rows change only inside a command the operator agreed to for it: the close, the
    // rollback, the reset and the structure update by their own questions, and a change that asked the closed-month
    // question (RequireClosedMonthsAnswered in its transaction, or a TClosedMonthsAgreement around it), whose queue
    // rows carry the agreement (INVALIDCUSTDEBT.AGREED_FROM). Every recalculation (the queue, one customer, all of
    // them) leaves a customer whose closed months it would move otherwise as he is stored, and names him and those
    // months in ClosedMonthsRefusals().
    // Marks the transaction under way as agreed to move the closed months from `from` on (the earliest mark holds).
    void MarkClosedMonthsAgreed(const QDate &from);
    // In the transaction under way: the first closed month the operator agreed to have moved (the transaction's
    // mark, after the agreement in force, if any, was checked against the open month read there; which may raise
    // ClosedMonthsNotAskedText); invalid when none.
    QDate AgreedClosedMonthsFrom();
    const TClosedMonthsAnswer *ClosedMonthsAgreement() const { return m_agreementScope; }
    void SetClosedMonthsAgreement(const TClosedMonthsAnswer *answer) { m_agreementScope = answer; }
    struct TClosedMonthsRefusal
    {
        qint64 customerId = 0;
        QList<QDate> months; // the closed months the recalculation would have moved, unasked
        QDate open;          // the open month it found
    };
    // The customers the last recalculation (queue, one customer, all) left unchanged for their closed months.
    const QList<TClosedMonthsRefusal> &ClosedMonthsRefusals() const { return m_refusals; }
    // Those refusals told in Russian, naming the accounts and the months; empty when there were none.
    QString ClosedMonthsRefusalText();
    // Every customer's state and every month of its balances; the main window shows its animation meanwhile.
    void RecalcAllCustomers(const QVariant &accDate, int debtMode);
    // The initialisation month of every customer with payments.
    void RecalcPayersDebt(int debtMode, const QDate &accDate);

    // The customer's account statement from the initialisation date to after the open month, written as lines of
    // TMP_CUST_BALANCE for the current user, in a transaction of its own in which `readLines`, when given, reads
    // them (the readers below): another workplace of the same user replaces them only before or after. False when
    // the connection is closed or the user's old lines could not be deleted (nothing is written then); a failing
    // query, a line's key look-up among them, raises, with nothing written.
    bool FillCustBalance(const QVariant &customerId, int debtMode, const QDate &accDate, const QDate &startDate,
        const std::function<void()> &readLines = {});
    // The readers of the current user's statement: its groups, and the income and charge lines of the group
    // that is current. Opening the group reader reopens the other two; closing it closes them.
    TKyv_ADODataSet *odsBalanceGroup() const { return m_odsBalanceGroup.get(); }
    TKyv_ADODataSet *odsBalanceIncome() const { return m_odsBalanceIncome.get(); }
    TKyv_ADODataSet *odsBalanceOutgo() const { return m_odsBalanceOutgo.get(); }
    // The statement as the balance report prints it (Group_Descr, IN_DESCR, IN_SUM, OUT_DESCR, OUT_SUM): income and
    // charge lines side by side; the reports module fills it.
    TMemTable *mdsBalanceReport() const { return m_mdsBalanceReport.get(); }

    // The letter types (LETTERTYPEID, LETTERTYPEDESCR) by id: what the customer's letters are called. Whoever shows
    // the letters opens it and closes it when they are no longer shown.
    TKyv_ADODataSet *odsLetterType() const { return m_odsLetterType.get(); }

    // ---- Undoing the monthly close ----
    // Both run in one transaction: on failure the error is shown, nothing is changed and they answer false.
    // Reopens the month before the open one, asking the user first (false when refused); with nothing closed it
    // resets everything and says so.
    bool ReturnAccPeriod(const QDate &initDate);
    // Throws away every month balance, reseeds the initialisation month's and reopens it. Called also when the
    // configuration row's INIT_DATE changes.
    bool RemoveAllCalculation();
    // The statement that writes every customer's balance row on the initialisation date: the starting debt less
    // the payments before it.
    static QString ReseedPayAccountStatement();

    // Set by the web module: gives every customer without a web password an initial one.
    std::function<void()> InitEmptyWebPasswords;

    // ---- The ".202" documents' numbers: one series for each organisation, kept for every workplace ----
    // Set by the program: the last number of this workplace's own counter, where the series of a database that had
    // none goes on (0 without it).
    std::function<int()> EripDocSeriesStart;
    // Hands out the organisation's next number in a transaction of its own, committed before it answers: no other
    // workplace, and no later run of this one, gets it again. 0, with the engine's message in LastCommandError(),
    // when none could be taken.
    qint64 TakeEripDocNo(const QVariant &companyId);
    // Gives a number back while it is still the last one handed out (its file was not written), so that the next
    // export offers it again; a number another workplace has gone past stays used.
    void ReturnEripDocNo(const QVariant &companyId, qint64 number);
    // The number of an organisation's ".202" document (and file): its key and the number of its series.
    static qint64 EripDocNo(const QVariant &companyId, qint64 seriesNo) { return companyId.toLongLong() + seriesNo * 1000; }
    struct TEripDocSeries
    {
        QVariant companyId;
        QString companyName;
        qint64 nextNo = 1;
    };
    // Every organisation but 0 ("-", which no partner knows) with the number its next document gets.
    QList<TEripDocSeries> EripDocSeries();
    // Makes `next` the organisation's next number for every workplace. A number below one handed out already is
    // refused: false, with the reason in LastCommandError().
    bool SetNextEripDocNo(const QVariant &companyId, qint64 next);

    static constexpr const char *SchemaOwner = "ZOLT";
    // The owner's password the setup of an office starts from; the program never logs on with it by itself.
    static constexpr const char *SchemaOwnerPassword = "kelp";
    // The server's group role of the staff: every table is granted to it, and to no other role.
    static constexpr const char *StaffRole = "TARVIK_STAFF";
    static constexpr const char *DemoLogin = "VMDEMO";

private:
    bool fillCustBalanceLines(const QVariant &customerId, int debtMode, const QDate &accDate, const QDate &startDate);
    void buildConnection();
    void installTrace();
    void executeTraced(const QString &statement);
    QVariant selectValue(const QString &text, const TParams &params = {});
    double selectAggregate(const QString &aggregate, const QString &table, const QString &condition,
                           const TParams &params, double ifNone);
    bool createNewEmbeddedDatabase();
    // True when it made a new database.
    bool openEmbeddedDatabase();
    // Ends the logon with the error and says what kind of failure it is.
    [[noreturn]] void refuseLogon(TLogonFailure kind, const QString &message);
    // Why the logged-on role may not work on the server's schema, or nothing when it may (or there is no schema
    // yet to read).
    QString schemaAccessRefusal();
    bool askReadOnly();
    bool runStep(const QStringList &statements);
    // Business commands' helpers.
    int nextId(const QString &keyField, const QString &table);
    // `count` new keys of the table at once.
    QList<qint64> nextIds(const QString &keyField, const QString &table, int count);
    void workQueue(int debtMode, const QDate &accDate, const QList<qint64> *onlyCustomers);
    void inOwnTransaction(const std::function<void()> &work);
    void queueIfMonthMoved(const QVariant &customerId, const QDate &callerMonth);
    // RemoveAllCalculation; with a valid `shown`, only while that month is still the open one (else `moved`, and
    // nothing is changed).
    bool resetCalculation(const QDate &shown, bool &moved);
    // The sequence a key is numbered from on the server (lower case, without its schema); empty when none.
    QString keySequenceOf(const QString &keyField, const QString &table);
    double nextFromSequence(const QString &sequence, const QString &keyField, const QString &table);
    // On the server, holds the numbering of a key no sequence hands out until the transaction ends.
    void holdKeyNumbering(const QString &keyField, const QString &table);
    void rollbackQuietly();
    bool runLogged(const QString &text, const TParams &params);
    int insertPayDoc(int paySourceId, const QString &docNo, const QString &notice, double sum, const QDate &date);
    int insertPayment(int docId, int customerId, const QString &notice, double sum, const QDate &date, int servId);
    // The last day of the subscription's periods; invalid when it has none.
    QDate periodsEnd(const QVariant &subscrServId);
    // Queues, in the caller's transaction, every customer of the periods `periods` selects (a condition on
    // SUBSCR_HIST with its parameters) from the month of his first such period.
    void queueFromFirstPeriod(const QString &periods, const TParams &params);
    // Recalculates the customers the condition selects (program text on C, the customer table), slice by slice,
    // each slice one transaction that reads the open month first (exclusively; `accDate` is the month the caller
    // had). Each customer is worked from the month `firstMonth` answers (given the open month) up to lastMonth
    // (invalid: the open month): the initialisation month or earlier recalculates from the start, corrected
    // first; an invalid date skips the customer. `afterSlice` runs before each slice commits.
    // `beforeSlice` runs in the slice's transaction, after the open month is read and before its customers are
    // read, with the slice's key range; it answers the customers whose balance rows before a month it removed,
    // with that month. `readSlice` reads what the caller needs of the slice's key range beside its customers,
    // just before them: on the embedded engine first outside the transaction (`again` false) and once more
    // inside it (`again` true) only when another connection committed meanwhile; on the server inside it.
    using TDroppedRows = QHash<qint64, QDate>;
    void recalcCustomers(const QString &condition, const QDate &lastMonth, const QDate &accDate, int debtMode,
                         const std::function<QDate(TCustomerActivity &, const QDate &openMonth)> &firstMonth,
                         const std::function<void(const QList<qint64> &)> &afterSlice = {},
                         const std::function<TDroppedRows(qint64, qint64)> &beforeSlice = {},
                         const std::function<void(qint64 lo, qint64 hi, bool again)> &readSlice = {});
    // The state of every customer with keys lo..hi, by the rules of UpdateCustState, written in batches where it
    // changed. Answers the customers whose balance rows before their contract month were removed.
    TDroppedRows updateCustStates(qint64 lo, qint64 hi);

    std::unique_ptr<TADOConnection> m_connection;
    QString m_connectionsFolder;
    QPointer<QObject> m_mainWindow;
    QString m_userName;
    QString m_password;
    QString m_databaseName;
    QString m_dbmsName;
    QString m_dbmsVersion;
    int m_dbmsKind = 0;
    double m_userId = -1;
    qint64 m_executeStart = 0;
    QString m_lastUpgradeError;
    QString m_lastScriptError;
    QString m_lastLogonError;
    TLogonFailure m_lastLogonFailure = TLogonFailure::None;
    bool m_readOnly = false;
    QString m_lastCommandError;
    // The open month found moved by the last work, told when the work is done.
    QDate m_movedMonth;
    // The closed-month agreement of the transaction under way (by its serial), and of the command under way.
    QDate m_agreedFrom;
    quint64 m_transactionSerial = 0;
    quint64 m_agreedSerial = 0;
    quint64 m_scopeCheckedSerial = 0;
    const TClosedMonthsAnswer *m_agreementScope = nullptr;
    QList<TClosedMonthsRefusal> m_refusals;
    // The first closed month each customer of lo..hi was agreed to have moved by the queue rows of his changes.
    QHash<qint64, QDate> queuedAgreements(qint64 lo, qint64 hi);
    void noteRefusals();
    // The server's sequences, read once a session.
    QSet<QString> m_keySequences;
    bool m_keySequencesRead = false;
    // A statement whose text must not reach the trace (it holds a password), and how it is shown instead.
    QString m_secretStatement;
    QString m_secretShownAs;
    void createBalanceReaders();
    std::unique_ptr<TKyv_ADODataSet> m_odsBalanceGroup;
    std::unique_ptr<TDataSource> m_dsBalanceGroup;
    std::unique_ptr<TKyv_ADODataSet> m_odsBalanceIncome;
    std::unique_ptr<TKyv_ADODataSet> m_odsBalanceOutgo;
    std::unique_ptr<TMemTable> m_mdsBalanceReport;
    std::unique_ptr<TKyv_ADODataSet> m_odsLetterType;
};

extern TDMR *DMR;

// Whether the clean-up of a customer's balance rows before his contract month keeps the row of `rel` holding `sum`:
// a closed month's row that holds a balance (`init` the initialisation month, `open` the open month).
bool KeptByStateCleanUp(const QDate &rel, const QVariant &sum, const QDate &init, const QDate &open);

// A value read from the database that holds nothing: no row, or SQL NULL.
inline bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}
