#pragma once

#include "Exceptions.h"
#include "uRegisterTexts.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TDMR;
class TKyv_Dbf;

// Splits one line of a payment register at one delimiter. Two delimiters side by side give an empty token, a
// delimiter at the end of the line a final empty token, and every call after the end an empty token; there is
// no quoting, trimming or escaping.
class TKyv_StringTokenizer
{
public:
    TKyv_StringTokenizer(const QString &text, QChar delimiter);
    QString NextToken();

private:
    QString m_text;
    QChar m_delimiter;
    int m_position = 1; // 1-based, as the registers' layouts count characters
    int m_nextStart = -1; // start of the token after the current one; -1 when none is known yet
    int m_end = 1; // text length + 1
};

// An account number as the registers print it, without the zeros, blanks and signs some put before it: every
// leading character below "1" goes.
QString stripAccountPrefix(const QString &account);

// A register read into memory: its documents and their payments (linked by PayDocId), the lines of the error
// memo, and the ERIP header values the document notice quotes.
struct TRegisterDoc
{
    int PayDocId = 0;
    int PaySourceId = 0;
    QString PayDocNo;
    QString PayDocDateStr;
    double PayDocSum = 0;
    // Whether the file itself states the number and the date; a layout that numbers its document by the file's
    // name or dates it by the day it is read does not, and a copy of the file under another name or read on
    // another day is the same register all the same.
    bool NumberStated = true;
    bool DateStated = true;
};

struct TRegisterPayment
{
    int RecNo = 0;
    int Line = 0; // the file's line or the table's record it was read from, counted from 1
    int PayDocId = 0;
    int CustomerId = -1; // -1 while the account is unknown
    // The customer's place among the customers the payment was matched against, when its name is left to be made
    // from them (TRegisterNames::Later), good as long as they are; -1 otherwise.
    int CustomerRow = -1;
    QString AccountNo;
    // The account as the file writes it, blanks around it left out, where the zeros, blanks or signs before it were
    // dropped to make AccountNo (a bank writes accounts padded with zeros); empty otherwise. A customer holding the
    // account as written is the one the line pays, not the one holding what is left of it.
    QString AccountWritten;
    QString CustomerFIO;
    QString PayDateStr;
    double PaySum = 0;
};

struct TPaymentRegister
{
    QList<TRegisterDoc> docs;
    QList<TRegisterPayment> payments;
    QStringList errors;
    // The name the document notice quotes: the file's name for a text register, its full path for a table.
    QString fileName;
    QString eripSender, eripHeader2, eripDate;
    // False when the reading stopped at a line it could not read: what was read is shown, not stored.
    bool complete = false;
    // A table's rows are records, not lines: messages name them so.
    bool byRecords = false;
    // The line (from 1) that the file ends in without a line break, in a layout where nothing else would tell a
    // file cut inside its last line; 0 when there is none.
    int unendedLine = 0;
    // The line (from 1) that a layout reads as the bank's total (modes 58, 59) while it names an account and a day
    // as a payment line does: a file cut at a line end ends with a payment, and when that payment comes to the sum
    // of the others nothing else would tell it lost; 0 when there is none.
    int paymentAsTotalLine = 0;
    // The record (from 1) of a table that SettleTableTotal took for the table's total rather than a payment, with
    // its account and sum as the message names them; 0 when there is none.
    int totalRecord = 0;
    QString totalAccount;
    double totalSum = 0;
};

// The layouts of the text registers (the setting importPaymentsMode) and of the dBase tables; any other text
// mode reads nothing.
bool IsTextRegisterMode(int mode);

// The lines of a register file (CP1251). A file ends at its last line of text: a line break at the end opens no
// further line, and blank lines after the last line of text and the DOS end mark (0x1A) are no lines.
QStringList RegisterLines(const QByteArray &bytes);
// Whether the last line of text of the file is ended, by a line break or the DOS end mark; a file cut inside a
// line is not.
bool RegisterLastLineEnded(const QByteArray &bytes);

// The code page the bytes seem to be in when it is not CP1251: "UTF-16" for text with its mark or with a NUL beside
// most characters, "UTF-8" for valid UTF-8 holding Cyrillic letters, "CP866" for bytes that are CP866 letters or
// lines of box drawing where CP1251 would have signs no register writes; empty for CP1251 and for plain ASCII.
QString ForeignCodePage(const QByteArray &bytes);
// The lines of a text or ERIP register, whose accounts and texts would be misread in another code page: a file in
// another page raises EConvertError naming the page it seems to be in.
QStringList RegisterFileLines(const QByteArray &bytes, const QString &fileName);

// The readers. Each starts from empty lists; `firstDocId` is the next free document number, which the lists use
// to link payments to documents; `today` dates the documents that carry no date of their own. A line that
// cannot be read raises EConvertError naming its number, the value and what the value should have been, in
// the interface language, and what was read before it stays in `reg`. Every sum must be whole kopecks that the
// database's sum columns hold; a payment line must name an account and a date. Documents take the source that
// registers are stored under, but the post's text layout (63) and the bank's table layout name source 1. An ERIP
// register whose header states another count or sum than its payment lines hold raises EConvertError naming
// both. A text layout's or ERIP file of no line at all raises EConvertError as empty. `lastLineEnded` says whether
// the file's last line was ended (RegisterLastLineEnded).
void ReadTextRegister(int mode, const QStringList &lines, const QString &fileName, int firstDocId, const QDate &today,
    TPaymentRegister &reg, bool lastLineEnded = true);
void ReadEripRegister(const QStringList &lines, const QString &fileName, int firstDocId, TPaymentRegister &reg);
// An ERIP register read from its file's bytes as the window reads it: the page checked as RegisterFileLines checks
// it and the lines cut as RegisterLines cuts them, without making every line into text first.
void ReadEripRegister(const QByteArray &bytes, const QString &fileName, int firstDocId, TPaymentRegister &reg);
void ReadDbfRegister(int mode, const TKyv_Dbf &table, const QDate &today, TPaymentRegister &reg);

// Reads the bytes of a register file of the kind and layout as the window would, a table through a temporary
// file. A register that cannot be read raises Exception.
enum class TRegisterKind { Text, Erip, Dbf };
void ReadRegisterBytes(
    TRegisterKind kind, int mode, const QByteArray &bytes, const QString &fileName, TPaymentRegister &reg);

// Every customer's account, number, surname and initials as the engine holds them (UTF-8), in the order the
// engine hands them over: what a long register is matched against. Reading them needs the connection but not
// the register, so it can be done while the register's file is still being read.
class TCustomerAccountIndex;
class TCustomerAccounts
{
public:
    void add(std::string_view account, int id, std::string_view surname, std::string_view initials);
    // Every customer of the parts, in their order, leaving the parts empty.
    static TCustomerAccounts joined(std::vector<TCustomerAccounts> &parts);
    size_t size() const { return m_data ? m_data->rows.size() : 0; }
    // f(account, id, surname, initials) for the customer at `index`, counted from 0 in the order they were added.
    template <typename F> void at(size_t index, F &&f) const
    {
        const Row &r = m_data->rows[index];
        const char *at = m_data->blocks[r.block].data() + r.at;
        f(std::string_view(at, r.account), r.id, std::string_view(at + r.account, r.surname),
            std::string_view(at + r.account + r.surname, r.initials));
    }
    // The customers' accounts looked up by their text, and every customer's name as a payment shows it (see
    // TCustomerNames): made once for these customers, at the first call, and shared by every copy of them. The
    // customers kept between registers are matched again and again without being indexed and named anew each time.
    const TCustomerAccountIndex &index() const;

private:
    friend class TCustomerNames;
    struct Row
    {
        quint32 block, at;
        quint32 account, surname, initials;
        int id;
    };
    // The customers read, shared by the copies: what is kept is handed over without copying a hundred thousand
    // customers each time. Nothing changes them once they are read.
    struct Data
    {
        std::vector<Row> rows;
        // The customers' bytes in blocks: parts read apart keep theirs when joined, rather than being copied into
        // one.
        std::vector<std::string> blocks;
        std::mutex preparing;
        std::shared_ptr<const TCustomerAccountIndex> index;
    };
    // The data to add to, made this copy's own first.
    Data &own();
    std::shared_ptr<Data> m_data;
};

// A customer's name as a register's payment shows it: the surname and the initials with a blank between (a missing
// one empty), cut to 35 characters. Each customer's is made once for the customers (TCustomerAccounts::index).
class TCustomerNames
{
public:
    explicit TCustomerNames(const TCustomerAccounts &customers);
    // The name of the customer at `row`, good as long as the customers are.
    QStringView of(int row) const;

private:
    const TCustomerAccountIndex &m_index;
};

// Reads every customer's account for ResolveRegisterAccounts. Raises the engine's error when the query fails.
// Many customers are read in ranges on `connections` connections at once (0: as many as the customers are worth,
// and on the embedded engine the processors too), each but the window's own opened for a thread of its own; a
// connection that cannot be opened leaves its ranges to the others. On the server the ranges share one snapshot.
// Inside a transaction they are read in one go.
TCustomerAccounts ReadCustomerAccounts(TDMR &dmr, size_t connections = 0);
// The customers ReadCustomerAccounts keeps between registers, when they are still what it would read now; nothing
// when they are to be read.
std::optional<TCustomerAccounts> KeptCustomerAccounts(TDMR &dmr);
// The customers read ahead of a register while the user is still choosing its file, on connections of their own:
// what they read is kept for the connection as ReadCustomerAccounts keeps it, and found current or not as that is,
// once `finish` (or the end of this) has waited for the reading. Nothing is read when customers are kept for this
// opening of the connection already, nor while it is in a transaction; a failure is left to the register's own
// reading to meet and tell.
class TCustomersReadAhead
{
public:
    explicit TCustomersReadAhead(TDMR &dmr);
    ~TCustomersReadAhead();
    TCustomersReadAhead(const TCustomersReadAhead &) = delete;
    TCustomersReadAhead &operator=(const TCustomersReadAhead &) = delete;
    void finish();
    // Whether the reading has ended, when there was one: `finish` then waits for nothing.
    bool ended() const;
    // Gives the reading up when it has not begun yet, its own connection still being opened: a register loaded then
    // reads the customers itself at once, rather than after that opening. False when it has begun (or there is
    // none); what it reads is then waited for. A reading given up runs no statement and keeps nothing.
    bool withdraw();
    // Called on the reading's thread before it opens its connection; empty in the program. A test holds the
    // reading there.
    static std::function<void()> BeforeOpening;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
// Whether a register file has lines enough to name so many accounts that ResolveRegisterAccounts reads every
// customer's: a file of fewer lines never does, whatever its layout.
bool RegisterMayReadEveryCustomer(const QByteArray &bytes);

// Finds the customer of every payment by its account in one query (the last customer holding the account
// wins; one holding it as the file writes it, AccountWritten, before any holding AccountNo), names it "surname
// initials", and adds "Ошибка: Не найден клиент с Л/C:" + account (in the interface language) to the errors for every
// account found nowhere. Raises the engine's error when the query fails. A register naming many accounts is matched
// against every customer: against `customers` when they were read already (ReadCustomerAccounts), else read here.
// Matched against `customers`, its payments may be left to be named by whoever shows them (Later): each gets its
// customer's place among them (CustomerRow) and no name, which TCustomerNames makes as long as `customers` lives.
// A table's total is then told from its payments (SettleTableTotal).
enum class TRegisterNames { Made, Later };
void ResolveRegisterAccounts(TDMR &dmr, TPaymentRegister &reg, const TCustomerAccounts *customers = nullptr,
    TRegisterNames names = TRegisterNames::Made);

// Many bank programs end a table with a record of the others' total. Once the accounts are matched, a table's record
// whose sum is that of two or more other records, under whatever account, or that of one other record under a word
// (no figure in it) that is no customer's, is taken for that total: it leaves the payments, states the document's sum,
// and is kept in totalRecord for the user to look at (RegisterDoubts). Called by ResolveRegisterAccounts.
void SettleTableTotal(TPaymentRegister &reg);

// The organisations with their bank codes and their register folders, those naming a post folder first: the folder
// a register is first looked for in is POST_PATH_IN of the first row (column 5).
QString RegisterFoldersStatement();

// "DD/MM/YYYY" read by position (day from characters 1-2, month 4-5, year 7-10, whatever the separators);
// invalid when that gives no date.
QDate RegisterDate(const QString &text);
// A date of the lists as the user reads dates (the settings' short date format); a text that is no date as it
// stands.
QString RegisterDateShown(const QString &text);

// What the user is to look at before storing, one line each: a document whose stated sum differs from the sum of
// its payment lines (to the kopeck) or dated more than a year from today (the services' clock), a payment to a
// known customer of zero or less, dated more than a year from its document or after today, a last line the file does
// not end, and a table's record taken for its total.
QStringList RegisterDoubts(const TPaymentRegister &reg, QString (*text)(const char *key) = RegisterText);
// The same in several languages, a list for each text function in order, the register gone through once.
std::vector<QStringList> RegisterDoubts(
    const TPaymentRegister &reg, std::initializer_list<QString (*)(const char *key)> languages);

// Storing a read register: every date, sum and payment source is checked before anything is written (a source
// the payment-source guide does not hold refuses the whole register), then each document is written with its
// payments to known customers in one transaction.
struct TRegisterStoreResult
{
    bool checked = false; // false: nothing was stored, `problems` says why
    QStringList problems; // unreadable dates and sums, unknown sources, and documents that failed (named)
    int storedDocs = 0;
    int storedPayments = 0;
    int skippedPayments = 0; // unknown accounts
    int emptyDocs = 0; // documents none of whose payments names a known customer: not stored
    double storedSum = 0;
    QString lastNotice; // the notice of the last stored document as the box tells it (RegisterDocNoticeShown)
    QList<qint64> storedCustomers; // every customer a stored payment went to, once
};

// The notice of a stored document: "Обработан " + today + " Файл " + the file name, then either the ERIP
// header's date and sender or " (импорт)", in the 255 characters of its column: a longer file name is cut to
// leave the end whole. It is stored in Russian whatever the interface language, since the check for a file stored
// before keys on it.
QString RegisterDocNotice(const TPaymentRegister &reg, bool erip, const QDate &today);
// The same notice in the interface language, for the box that tells what was stored.
QString RegisterDocNoticeShown(const TPaymentRegister &reg, bool erip, const QDate &today);

// Documents marked in `alreadyStored` (by position) are left out. Each document is looked for again inside its
// store's transaction, stores of the register one at a time: one found stored then that was not stored when the
// user was asked (`storedWhenAsked`, what StoredRegisterDocs answered before the question) was stored by another
// workplace meanwhile, and is named among the problems instead of being stored twice. `askedOpenMonth`, when given, is
// the open month the user was asked from which closed months the register recalculates (ConfirmClosedMonths): a
// document that reaches a month closed since is named among the problems, the months named, and not stored. Raises
// the engine's error when the sources cannot be read.
TRegisterStoreResult StoreRegister(TDMR &dmr, const TPaymentRegister &reg, bool erip, const QDate &today,
    const QDate &accDate, const QList<bool> &alreadyStored = {}, const QList<bool> &storedWhenAsked = {},
    const QDate &askedOpenMonth = {});

// What an earlier store of the same register left in the database, whatever the name of the file it came from. A
// store cut short keeps the documents it finished, each whole. A document counts as stored when a stored register
// document has its source, the number and date its file states, its sum and exactly its payments to known
// customers (for ERIP also the header's sender and date); each stored document answers for one document of the
// register. An ERIP document whose sender and number a stored document has with other content is named apart, and so
// is a document of another layout that a stored one of its number, date and sum holds only some payments of.
// Raises the engine's error when the look-up fails.
struct TStoredRegister
{
    QList<bool> stored; // by position
    QStringList sameNumber; // "документ № ... от ..." of each stored ERIP document that differs
    // "документ № ... от ..." of each document of the register (not ERIP) that a stored document holds in part: the
    // same document stored while some of its accounts were nobody's.
    QStringList partly;
    // "документ № ... от ... (в базе — № ...)" of each document of a layout stating numbers and dates that is not
    // found stored but is stored under another number with the same date, sum, sender and payments.
    QStringList renumbered;
    // "документ № ... от ..." of each document of a layout stating numbers (not ERIP) that a stored document of its
    // source, number, stated date and sum holds with other payments: the same document whose payments were corrected
    // since in the documents window. For a layout stating no number, "документ № ... от ..." as stored of each stored
    // document of the source whose payments agree with a document's in all but a few.
    QStringList corrected;
    // "документ № ... от ..." as stored of each stored document keeping the fingerprint of a document of the register
    // that neither is found stored nor any list above names: the same file stored before and corrected since in the
    // documents window, whatever was corrected.
    QStringList sameFile;
};
TStoredRegister FindStoredRegister(TDMR &dmr, const TPaymentRegister &reg, bool erip);
// The fingerprint of what the file states of each document (by position): its payments' accounts as written, days
// and sums in the file's order, and its header's number, date and sum where the layout states them. Stored with the
// document, it tells the same file again however the document is corrected.
QStringList RegisterDocPrints(const TPaymentRegister &reg);
// The documents found stored, by position.
QList<bool> StoredRegisterDocs(TDMR &dmr, const TPaymentRegister &reg, bool erip);
// Whether each document (by position) has a payment to a known customer: one without is never stored.
QList<bool> RegisterDocsStorable(const TPaymentRegister &reg);

// The summary shown after storing: stored, skipped, sum, and the documents that failed.
QString RegisterStoreSummary(const TRegisterStoreResult &result);
