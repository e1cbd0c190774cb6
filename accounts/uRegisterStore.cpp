// Storing a read register's documents, and finding those a store before left.
#include "uRegisterImport.h"
#include "ClosedMonthsAnswer.h"

#include "DbSchema.h"
#include "Formats.h"
#include "LogSink.h"
#include "Money.h"
#include "MoneyRule.h"
#include "Parallel.h"
#include "Periods.h"
#include "RegisterPrintScope.h"
#include "dmuRDM.h"
#include "uRegisterTexts.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// What makes two stores of one register document the same: its source, the number and date its file states, its
// sum to the kopeck, for ERIP the header's date and sender its notice quotes, and its payments (customer, day, sum
// to the kopeck) in any order.
struct TStoredDocKey
{
    int source = 0;
    QString no;
    QDate date;
    double sum = 0;
    QString sender;
    QStringList payments;

    void addPayment(qint64 customerId, const QDate &paid, double paySum)
    {
        payments.append(QStringLiteral("%1 %2 %3").arg(customerId).arg(paid.toString(Qt::ISODate), cents(paySum)));
    }
    // All but the payments.
    QString heading() const
    {
        return QStringLiteral("%1|%2|%3|%4|%5|").arg(source).arg(no, date.toString(Qt::ISODate), cents(sum), sender);
    }
    QStringList sortedPayments() const
    {
        QStringList sorted = payments;
        sorted.sort();
        return sorted;
    }
    QString text() const { return heading() + sortedPayments().join(QLatin1Char(';')); }
    // What a correction in the documents window leaves as the register stated it: the date and the sum can be
    // mended there, the source, the number, the sender and the payments stay.
    QString kept() const
    {
        return QStringLiteral("%1|%2|%3|").arg(source).arg(no, sender) + sortedPayments().join(QLatin1Char(';'));
    }
    static QString cents(double value) { return QString::number(RoundCents(value), 'f', 2); }
};

// The stored documents a register's document may be taken for are those of its source and number or, where its
// number is not the file's own, of its source and sum.
QString lookupKey(const TRegisterDoc &doc, bool numbered)
{
    return QStringLiteral("%1|%2")
        .arg(doc.PaySourceId)
        .arg(numbered ? doc.PayDocNo : TStoredDocKey::cents(doc.PayDocSum));
}

// Every stored register document starts its notice so (RegisterDocNotice).
const QString kNoticeMark = QStringLiteral("Обработан %");

// The end of an ERIP document's notice: the header's date and sender, which a document numbered alike by another
// sender does not have.
QString eripNoticeTail(const TPaymentRegister &reg)
{
    return QStringLiteral(" от ") + reg.eripDate + QStringLiteral(" отпр. ") + reg.eripSender;
}

} // namespace

namespace {

// The account of the first of a document's payments whose customer is no longer in the card index (another
// workplace deleted it while the document was stored), or a null text. The refusal is then told in the interface
// language of the register window's boxes, not in the database module's Russian.
QString goneAccount(TDMR &dmr, const QList<TDMR::TRegisterPayment> &rows)
{
    QSet<int> present;
    try {
        constexpr qsizetype batch = 500;
        for (qsizetype from = 0; from < rows.size(); from += batch) {
            QStringList ids;
            for (const TDMR::TRegisterPayment &p : rows.mid(from, batch))
                ids << QString::number(p.customerId);
            QSqlQuery q = dmr.dbConnection()->OpenQuery(
                QStringLiteral("select CUSTOMER_ID from ZOLT.CUSTOMER where CUSTOMER_ID in (") + ids.join(u',')
                + QLatin1Char(')'));
            while (q.next())
                present.insert(int(q.value(0).toDouble()));
        }
    } catch (const Exception &) {
        // The database cannot be asked (the connection lost): its own message tells why.
        return {};
    }
    for (const TDMR::TRegisterPayment &p : rows)
        if (!present.contains(p.customerId))
            return p.account;
    return {};
}

// The account of the first of a document's payments whose customer, still in the card index, holds neither the
// account the line was matched by nor the account as the line writes it (another workplace changed it since the
// register was read: the line may name another customer now, or nobody), or a null text. Asked in the store's
// transaction: a change committed later is one made after the store.
QString changedAccount(TDMR &dmr, const QList<const TRegisterPayment *> &payments)
{
    // Every store asks it, for as many customers as the document pays: a few large readings walked as the engine
    // hands them over, where a query of a few hundred customers each made a long register's store a third longer.
    QList<int> ids;
    {
        QSet<int> seen;
        for (const TRegisterPayment *p : payments)
            if (p->CustomerId != -1 && !seen.contains(p->CustomerId)) {
                seen.insert(p->CustomerId);
                ids.append(p->CustomerId);
            }
    }
    QHash<int, QString> held;
    held.reserve(ids.size());
    constexpr qsizetype batch = 10000;
    for (qsizetype from = 0; from < ids.size(); from += batch) {
        QString text = QStringLiteral("select CUSTOMER_ID, ACCOUNT_NO from ZOLT.CUSTOMER where CUSTOMER_ID in (");
        for (qsizetype i = from; i < std::min(ids.size(), from + batch); ++i) {
            if (i > from)
                text += QLatin1Char(',');
            text += QString::number(ids[i]);
        }
        text += QLatin1Char(')');
        dmr.dbConnection()->WalkRows(text, [&](const TRowView &row) {
            held.insert(int(row.integer(0)), QString::fromUtf8(row.text(1).data(), qsizetype(row.text(1).size())));
        });
    }
    for (const TRegisterPayment *p : payments) {
        // A customer deleted meanwhile is refused by the store itself.
        const auto it = held.constFind(p->CustomerId);
        if (p->CustomerId == -1 || it == held.cend())
            continue;
        const auto names = [&](const QString &account) { return !account.isEmpty() && *it == account; };
        if (!names(p->AccountNo) && !names(p->AccountWritten))
            return p->AccountNo;
    }
    return {};
}

// The months a document paying on days from `earliest` on closes meanwhile: those closed since the user was asked,
// while `asked` was open, that it reaches now that `open` is; none when the open month has not moved on.
QList<QDate> monthsClosedSince(const QDate &earliest, const QDate &asked, const QDate &open)
{
    QList<QDate> months;
    if (!earliest.isValid() || !asked.isValid() || !open.isValid())
        return months;
    for (QDate m = std::max(StartOfMonth(earliest), StartOfMonth(asked)); m < StartOfMonth(open); m = m.addMonths(1))
        months << m;
    return months;
}

} // namespace

TRegisterStoreResult StoreRegister(TDMR &dmr, const TPaymentRegister &reg, bool erip, const QDate &today,
    const QDate &accDate, const QList<bool> &alreadyStored, const QList<bool> &storedWhenAsked,
    const QDate &askedOpenMonth)
{
    TRegisterStoreResult result;
    auto docName = [](const TRegisterDoc &doc) {
        return RegisterText("docName").arg(doc.PayDocNo, RegisterDateShown(doc.PayDocDateStr));
    };
    // Everything is checked first: a register with one bad date, sum or source stores nothing at all.
    for (const TRegisterDoc &doc : reg.docs) {
        if (!RegisterDate(doc.PayDocDateStr).isValid())
            result.problems.append(RegisterText("badDocDate").arg(docName(doc)));
        if (!std::isfinite(doc.PayDocSum))
            result.problems.append(RegisterText("badDocSum").arg(docName(doc)));
    }
    for (const TRegisterPayment &p : reg.payments) {
        if (p.CustomerId == -1)
            continue;
        if (!RegisterDate(p.PayDateStr).isValid())
            result.problems.append(RegisterText("badValue").arg(p.Line).arg(p.PayDateStr, RegisterText("notDate")));
        if (!std::isfinite(p.PaySum))
            result.problems.append(
                RegisterText("badValue").arg(p.Line).arg(QString::number(p.PaySum), RegisterText("notSum")));
    }
    // A document under a source the guide does not hold would be missing from every list that names its
    // source.
    QSet<int> sources;
    {
        QSqlQuery q = dmr.dbConnection()->OpenQuery(QStringLiteral("select PAYSOURCE_ID from ZOLT.PAYSOURCE"));
        while (q.next())
            sources.insert(int(q.value(0).toDouble()));
    }
    QSet<int> refused;
    for (const TRegisterDoc &doc : reg.docs)
        if (!sources.contains(doc.PaySourceId) && !refused.contains(doc.PaySourceId)) {
            refused.insert(doc.PaySourceId);
            // The registers' own source cannot be added in the guide (it numbers new sources from 1): the structure
            // update adds it to a database older than it.
            result.problems.append(
                RegisterText(doc.PaySourceId == DbSchema::RegisterPaySourceId ? "noRegisterSource" : "unknownSource")
                    .arg(doc.PaySourceId));
        }
    if (!result.problems.isEmpty())
        return result;
    result.checked = true;

    QHash<int, QList<const TRegisterPayment *>> byDoc;
    for (const TRegisterPayment &p : reg.payments)
        byDoc[p.PayDocId].append(&p);
    const QString notice = RegisterDocNotice(reg, erip, today);
    const QStringList prints = RegisterDocPrints(reg);
    // A stored document can be taken only for a document of its source and number (or sum, where the number is not
    // the file's own): each document is looked for among those alone, not with the whole register each time.
    const bool numbered = !reg.docs.isEmpty() && reg.docs.constFirst().NumberStated;
    QStringList keyOf;
    QHash<QString, QList<qsizetype>> alike;
    for (qsizetype i = 0; i < reg.docs.size(); ++i) {
        const TRegisterDoc &doc = reg.docs.at(i);
        keyOf << lookupKey(doc, numbered);
        alike[keyOf.last()].append(i);
    }
    const auto storedNow = [&](qsizetype i) {
        const QList<qsizetype> &docs = alike[keyOf.at(i)];
        if (docs.size() == reg.docs.size())
            return StoredRegisterDocs(dmr, reg, erip).value(i);
        TPaymentRegister part;
        part.fileName = reg.fileName;
        part.eripSender = reg.eripSender;
        part.eripHeader2 = reg.eripHeader2;
        part.eripDate = reg.eripDate;
        for (const qsizetype d : docs) {
            part.docs.append(reg.docs.at(d));
            for (const TRegisterPayment *p : byDoc.value(reg.docs.at(d).PayDocId))
                part.payments.append(*p);
        }
        return StoredRegisterDocs(dmr, part, erip).value(docs.indexOf(i));
    };
    QSet<qint64> paidCustomers;
    for (qsizetype i = 0; i < reg.docs.size(); ++i) {
        if (alreadyStored.value(i))
            continue;
        const TRegisterDoc &doc = reg.docs.at(i);
        QList<TDMR::TRegisterPayment> rows;
        double sum = 0;
        int skipped = 0;
        QDate earliest;
        for (const TRegisterPayment *p : byDoc.value(doc.PayDocId)) {
            if (p->CustomerId == -1) {
                ++skipped;
                continue;
            }
            rows.append({ p->CustomerId, RoundCents(p->PaySum), RegisterDate(p->PayDateStr), p->AccountNo });
            sum += RoundCents(p->PaySum);
            if (!earliest.isValid() || rows.last().date < earliest)
                earliest = rows.last().date;
        }
        result.skippedPayments += skipped;
        // A document that would hold no payment is no register's: its sum would stand unpaid in the documents.
        if (rows.isEmpty()) {
            ++result.emptyDocs;
            continue;
        }
        int docId = 0;
        // Looked for again inside the store's transaction, which a store of the same register on another workplace
        // has ended before or waits for: a document stored there since the user was asked is not stored twice.
        bool storedElsewhere = false;
        // The source was in the guide when the register was checked; another workplace may have deleted it since.
        bool sourceGone = false;
        QString accountChanged;
        // Another workplace may have closed a month since the user was asked which closed months the register may
        // recalculate: one the document reaches now that nobody was asked about refuses it, whatever else.
        QList<QDate> closedMeanwhile;
        // The document keeps the fingerprint of what its file stated, stored with it or not at all.
        const TRegisterPrintScope print(prints.at(i));
        if (!dmr.newPayDocWithPayments(doc.PaySourceId, doc.PayDocNo, notice, RoundCents(doc.PayDocSum),
                RegisterDate(doc.PayDocDateStr), rows, accDate, docId, [&] {
                    if (askedOpenMonth.isValid()) {
                        closedMeanwhile = monthsClosedSince(
                            earliest, askedOpenMonth, dmr.OpenMonthInTransaction(accDate, false));
                        if (!closedMeanwhile.isEmpty())
                            return false;
                        // The months closed when the user was asked were agreed to: the queue rows carry it.
                        if (earliest.isValid() && StartOfMonth(earliest) < askedOpenMonth)
                            RequireClosedMonthsAnswered(dmr, { askedOpenMonth, earliest, true });
                    }
                    storedElsewhere = storedNow(i) && !storedWhenAsked.value(i);
                    // The source held against its deletion: another workplace deleting it meanwhile either has
                    // deleted it, and the document is refused, or waits and then finds the document naming it.
                    sourceGone = !storedElsewhere
                        && !dmr.StoredRowHeld(
                            QStringLiteral("ZOLT.PAYSOURCE"), QStringLiteral("PAYSOURCE_ID"), doc.PaySourceId);
                    if (!storedElsewhere && !sourceGone)
                        accountChanged = changedAccount(dmr, byDoc.value(doc.PayDocId));
                    return !storedElsewhere && !sourceGone && accountChanged.isNull();
                })) {
            QString reason = dmr.LastCommandError();
            if (!closedMeanwhile.isEmpty()) {
                QStringList months;
                for (const QDate &m : std::as_const(closedMeanwhile))
                    months << MonthYearCaption(m);
                reason = RegisterText("monthClosedMeanwhile").arg(months.join(QStringLiteral(", ")));
            } else if (storedElsewhere)
                reason = RegisterText("storedElsewhere");
            else if (sourceGone)
                reason = RegisterText("unknownSource").arg(doc.PaySourceId);
            else if (!accountChanged.isNull())
                reason = RegisterText("accountChanged").arg(accountChanged);
            else if (const QString gone = goneAccount(dmr, rows); !gone.isNull())
                reason = RegisterText("customerGone").arg(gone);
            result.problems.append(RegisterText("docNotStored").arg(docName(doc), reason));
            continue;
        }
        // A long register pays many customers: each is looked for among those paid so far by a set, not the list.
        for (const TDMR::TRegisterPayment &p : rows)
            if (!paidCustomers.contains(p.customerId)) {
                paidCustomers.insert(p.customerId);
                result.storedCustomers.append(p.customerId);
            }
        ++result.storedDocs;
        result.storedPayments += int(rows.size());
        result.storedSum = RoundCents(result.storedSum + sum);
        result.lastNotice = RegisterDocNoticeShown(reg, erip, today);
    }
    return result;
}

namespace {

// How many of a document's `count` payments a correction in the documents window may have touched while the document
// stays the one stored: one in ten, at least one and at most a few dozen.
qsizetype fewCorrected(qsizetype count)
{
    return std::clamp<qsizetype>(count / 10, 1, 20);
}

// Whether two payments ("customer day sum") agree in two of the three: one of them corrected into the other.
bool nearlyAlike(const QString &a, const QString &b)
{
    const QList<QStringView> x = QStringView(a).split(QLatin1Char(' ')), y = QStringView(b).split(QLatin1Char(' '));
    if (x.size() != 3 || y.size() != 3)
        return false;
    return (x[0] == y[0]) + (x[1] == y[1]) + (x[2] == y[2]) >= 2;
}

// Whether the stored payments `before` are the file's `payments` (both sorted) with a few corrected: given to another
// customer, their sum or day mended, deleted or added. No more than a few differ, and more of them agree than differ,
// a payment agreeing with a stored one in two of customer, day and sum counting as agreeing: a register of one or two
// payments, one of them corrected, is that register too.
bool correctedSince(const QStringList &payments, const QStringList &before)
{
    qsizetype common = 0;
    QStringList onlyFile, onlyStored;
    auto a = payments.cbegin(), b = before.cbegin();
    while (a != payments.cend() && b != before.cend()) {
        if (*a < *b) {
            onlyFile << *a++;
        } else if (*b < *a) {
            onlyStored << *b++;
        } else {
            ++common;
            ++a;
            ++b;
        }
    }
    for (; a != payments.cend(); ++a)
        onlyFile << *a;
    for (; b != before.cend(); ++b)
        onlyStored << *b;
    const qsizetype differing = std::max(onlyFile.size(), onlyStored.size());
    if (differing == 0 || differing > fewCorrected(payments.size()))
        return false;
    qsizetype corrected = 0;
    std::vector<bool> taken(size_t(onlyStored.size()), false);
    for (const QString &p : std::as_const(onlyFile))
        for (qsizetype j = 0; j < onlyStored.size(); ++j)
            if (!taken[size_t(j)] && nearlyAlike(p, onlyStored.at(j))) {
                taken[size_t(j)] = true;
                ++corrected;
                break;
            }
    return common + corrected > differing - corrected;
}

// The document's payments to known customers, in the file's order.
QList<const TRegisterPayment *> knownPayments(const TPaymentRegister &reg, int payDocId)
{
    QList<const TRegisterPayment *> known;
    for (const TRegisterPayment &p : reg.payments)
        if (p.PayDocId == payDocId && p.CustomerId != -1)
            known.append(&p);
    return known;
}

// `askedDocs`, when given, gets the documents (by position) a question names apart from those found stored.
TStoredRegister findStored(TDMR &dmr, const TPaymentRegister &reg, bool erip, QSet<qsizetype> *askedDocs = nullptr)
{
    TStoredRegister found;
    found.stored = QList<bool>(reg.docs.size(), false);
    if (reg.docs.isEmpty())
        return found;
    // One layout makes every document of a register: they state their number and date alike.
    const bool numbered = reg.docs.constFirst().NumberStated, dated = reg.docs.constFirst().DateStated;
    const QString tail = erip ? eripNoticeTail(reg) : QString();
    const QString senderTail = QStringLiteral(" отпр. ") + reg.eripSender;

    QHash<int, TStoredDocKey> read; // by PayDocId
    for (const TRegisterDoc &doc : reg.docs)
        read.insert(doc.PayDocId,
            { doc.PaySourceId, numbered ? doc.PayDocNo : QString(), dated ? RegisterDate(doc.PayDocDateStr) : QDate(),
                doc.PayDocSum, tail, {} });
    for (const TRegisterPayment &p : reg.payments)
        if (p.CustomerId != -1 && read.contains(p.PayDocId))
            read[p.PayDocId].addPayment(p.CustomerId, RegisterDate(p.PayDateStr), p.PaySum);

    // The stored register documents that may be one of these: of a source and number the register states, or,
    // where its number is the file's name or the layout's constant, of a source and sum. Each condition once.
    QStringList conditions;
    TParams params;
    params.CreateParam(ftString, QStringLiteral("P_MARK")).SetAsString(kNoticeMark);
    QSet<QString> seen;
    // A register of many documents names their numbers in lists, a few conditions in all: one condition a document
    // nested the statement deeper than the embedded engine reads.
    QMap<int, QStringList> numbersOf; // by source
    for (const TRegisterDoc &doc : reg.docs) {
        const QString key = lookupKey(doc, numbered);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        if (numbered && !doc.PayDocNo.isEmpty()) {
            numbersOf[doc.PaySourceId].append(doc.PayDocNo);
            continue;
        }
        const int n = int(conditions.size());
        params.CreateParam(ftInteger, QStringLiteral("P_S%1").arg(n)).SetValue(doc.PaySourceId);
        if (numbered) {
            // A document stated without a number is stored without one (NULL), which equals no text.
            conditions
                << QStringLiteral("(D.PAYSOURCE_ID = :P_S%1 and (D.PAY_DOC_NO is null or D.PAY_DOC_NO = ''))").arg(n);
        } else {
            const double sum = RoundCents(doc.PayDocSum);
            params.CreateParam(ftFloat, QStringLiteral("P_L%1").arg(n)).SetValue(sum - 0.005);
            params.CreateParam(ftFloat, QStringLiteral("P_H%1").arg(n)).SetValue(sum + 0.005);
            QString condition = QStringLiteral("D.PAY_DOC_SUM between :P_L%1 and :P_H%1").arg(n);
            // A stored document whose sum or payments were corrected since is found by its payments to known
            // customers: of a document differing from the file in at most a few payments, one more than those few
            // of the file's first payments are sure to hold one it has, stored on its day.
            const QList<const TRegisterPayment *> paid = knownPayments(reg, doc.PayDocId);
            QStringList customers;
            QDate first, last;
            for (const TRegisterPayment *p : paid.mid(0, fewCorrected(paid.size()) + 1)) {
                const QDate day = RegisterDate(p->PayDateStr);
                if (!day.isValid())
                    continue;
                const QString name = QStringLiteral("P_C%1_%2").arg(n).arg(customers.size());
                params.CreateParam(ftInteger, name).SetValue(p->CustomerId);
                customers << QLatin1Char(':') + name;
                first = first.isValid() ? std::min(first, day) : day;
                last = last.isValid() ? std::max(last, day) : day;
            }
            if (!customers.isEmpty()) {
                params.CreateParam(ftDateTime, QStringLiteral("P_D%1").arg(n)).SetValue(QDateTime(first, QTime(0, 0)));
                params.CreateParam(ftDateTime, QStringLiteral("P_E%1").arg(n))
                    .SetValue(QDateTime(last.addDays(1), QTime(0, 0)));
                condition = QStringLiteral("(%1 or D.PAY_DOC_ID in (select P.PAY_DOC_ID from ZOLT.PAYMENT P where "
                                           "P.CUSTOMER_ID in (%3) and P.PAY_DATE >= :P_D%2 and P.PAY_DATE < :P_E%2))")
                                .arg(condition)
                                .arg(n)
                                .arg(customers.join(QStringLiteral(", ")));
            }
            conditions << QStringLiteral("(D.PAYSOURCE_ID = :P_S%1 and %2)").arg(n).arg(condition);
        }
    }
    constexpr qsizetype kNumbersAList = 500;
    for (auto it = numbersOf.cbegin(); it != numbersOf.cend(); ++it)
        for (qsizetype from = 0; from < it->size(); from += kNumbersAList) {
            const int n = int(conditions.size());
            params.CreateParam(ftInteger, QStringLiteral("P_S%1").arg(n)).SetValue(it.key());
            QStringList names;
            for (qsizetype i = from; i < std::min(it->size(), from + kNumbersAList); ++i) {
                const QString name = QStringLiteral("P_N%1_%2").arg(n).arg(i - from);
                params.CreateParam(ftString, name).SetAsString(it->at(i));
                names << QLatin1Char(':') + name;
            }
            conditions << QStringLiteral("(D.PAYSOURCE_ID = :P_S%1 and D.PAY_DOC_NO in (%2))")
                              .arg(n)
                              .arg(names.join(QStringLiteral(", ")));
        }
    const QString where
        = QStringLiteral("D.NOTICE like :P_MARK and (") + conditions.join(QStringLiteral(" or ")) + QLatin1Char(')');
    TADOConnection &c = *dmr.dbConnection();
    QHash<qint64, TStoredDocKey> docs;
    QHash<qint64, QString> storedName; // "документ № ... от ..." as the documents window lists it
    {
        QSqlQuery q = c.OpenQuery(QStringLiteral("select D.PAY_DOC_ID, D.PAYSOURCE_ID, D.PAY_DOC_NO, D.PAY_DOC_DATE, "
                                                 "D.PAY_DOC_SUM, D.NOTICE from ZOLT.PAY_DOC D where ")
                + where,
            params);
        while (q.next()) {
            const QString notice = q.value(5).toString();
            // An ERIP document is the sender's: the notice of one stored from another sender ends otherwise.
            if (erip && !notice.endsWith(senderTail))
                continue;
            storedName.insert(qint64(q.value(0).toDouble()),
                RegisterText("docName").arg(
                    q.value(2).toString(), DateToStr(DateToDayCount(ColumnDate(q.value(3))))));
            docs.insert(qint64(q.value(0).toDouble()),
                { int(q.value(1).toDouble()), numbered ? q.value(2).toString() : QString(),
                    dated ? ColumnDate(q.value(3)) : QDate(), q.value(4).toDouble(),
                    erip && notice.endsWith(tail) ? tail : QString(), {} });
        }
    }
    if (docs.isEmpty())
        return found;
    {
        QSqlQuery q = c.OpenQuery(
            QStringLiteral("select P.PAY_DOC_ID, P.CUSTOMER_ID, P.PAY_DATE, P.PAY_SUM from ZOLT.PAYMENT P "
                           "where P.PAY_DOC_ID in (select D.PAY_DOC_ID from ZOLT.PAY_DOC D where ")
                + where + QLatin1Char(')'),
            params);
        while (q.next()) {
            const auto doc = docs.find(qint64(q.value(0).toDouble()));
            if (doc != docs.end())
                doc->addPayment(qint64(q.value(1).toDouble()), ColumnDate(q.value(2)), q.value(3).toDouble());
        }
    }
    QHash<QString, int> left; // stored documents of each content not yet matched
    for (const TStoredDocKey &doc : std::as_const(docs))
        ++left[doc.text()];
    QSet<QString> readKeys;
    for (qsizetype i = 0; i < reg.docs.size(); ++i) {
        const QString key = read.value(reg.docs.at(i).PayDocId).text();
        readKeys.insert(key);
        const auto it = left.find(key);
        if (it != left.end() && *it > 0) {
            --*it;
            found.stored[i] = true;
        }
    }
    // A stored document whose date or sum was corrected in the documents window ("Корректировка") is still the one
    // this register's document was stored as: its source, number, sender and payments tell it, and storing the
    // document again would pay every payment twice. Documents stored as they are are matched first.
    QHash<QString, QStringList> correctedOf; // the contents of stored documents not matched, by what they keep
    for (const TStoredDocKey &before : std::as_const(docs))
        if (!before.payments.isEmpty() && left.value(before.text()) > 0)
            correctedOf[before.kept()].append(before.text());
    for (qsizetype i = 0; i < reg.docs.size() && !correctedOf.isEmpty(); ++i) {
        if (found.stored.at(i))
            continue;
        const TStoredDocKey doc = read.value(reg.docs.at(i).PayDocId);
        if (doc.payments.isEmpty())
            continue;
        for (const QString &before : correctedOf.value(doc.kept())) {
            int &unmatched = left[before];
            if (unmatched > 0) {
                --unmatched;
                found.stored[i] = true;
                readKeys.insert(before);
                break;
            }
        }
    }
    // A document stored while some of its accounts were nobody's holds only the payments that were known then: once
    // their customers are added, the same document read again holds those payments and more. Storing it would pay the
    // known ones twice, and the user is to say whether to.
    if (!erip) {
        QHash<QString, QList<QStringList>> byHeading; // the payments of stored documents not matched, sorted
        for (const TStoredDocKey &before : std::as_const(docs))
            if (left.value(before.text()) > 0)
                byHeading[before.heading()].append(before.sortedPayments());
        QStringList named;
        QSet<qsizetype> inPart; // the documents named so
        for (qsizetype i = 0; i < reg.docs.size(); ++i) {
            if (found.stored.at(i))
                continue;
            const TStoredDocKey doc = read.value(reg.docs.at(i).PayDocId);
            const QStringList payments = doc.sortedPayments();
            for (const QStringList &paid : byHeading.value(doc.heading())) {
                if (paid.size() < payments.size()
                    && std::includes(payments.cbegin(), payments.cend(), paid.cbegin(), paid.cend())) {
                    named << RegisterText("docName").arg(
                        reg.docs.at(i).PayDocNo, RegisterDateShown(reg.docs.at(i).PayDocDateStr));
                    inPart.insert(i);
                }
            }
        }
        named.removeDuplicates();
        found.partly = named;
        QSet<qsizetype> askedOf = inPart;
        // A document one of whose payments was corrected since in the documents window (given to another customer,
        // its day or its sum mended) no longer holds what its file states, and storing it again would pay its other
        // payments twice. Where the layout states the document's number, a stored document of its number, date and
        // sum not taken for another is that document.
        QStringList corrected;
        for (qsizetype i = 0; numbered && i < reg.docs.size(); ++i) {
            if (found.stored.at(i))
                continue;
            const TStoredDocKey doc = read.value(reg.docs.at(i).PayDocId);
            const QStringList payments = doc.sortedPayments();
            if (payments.isEmpty())
                continue;
            const QList<QStringList> alike = byHeading.value(doc.heading());
            // One holding part of it is named above.
            if (std::any_of(alike.cbegin(), alike.cend(), [&payments](const QStringList &paid) {
                    return !std::includes(payments.cbegin(), payments.cend(), paid.cbegin(), paid.cend());
                })) {
                corrected << RegisterText("docName").arg(
                    reg.docs.at(i).PayDocNo, RegisterDateShown(reg.docs.at(i).PayDocDateStr));
                askedOf.insert(i);
            }
        }
        // Where it states none, a stored document of its source whose payments agree with the file's in all but a
        // few is this register stored before and corrected since (a payment deleted too); one of the same sum sharing
        // fewer is as likely another register. Named as the documents window lists it.
        for (qsizetype i = 0; !numbered && i < reg.docs.size(); ++i) {
            if (found.stored.at(i) || inPart.contains(i))
                continue;
            const TStoredDocKey doc = read.value(reg.docs.at(i).PayDocId);
            const QStringList payments = doc.sortedPayments();
            if (payments.isEmpty())
                continue;
            for (auto it = docs.cbegin(); it != docs.cend(); ++it)
                if (it->source == doc.source && left.value(it->text()) > 0
                    && correctedSince(payments, it->sortedPayments())) {
                    corrected << storedName.value(it.key());
                    askedOf.insert(i);
                }
        }
        corrected.removeDuplicates();
        found.corrected = corrected;
        if (askedDocs)
            *askedDocs += askedOf;
    }
    // An ERIP number is the sender's name for one register: a stored document under it with other content is
    // either this register corrected or another one misnumbered, and the user is to say which.
    if (erip) {
        QStringList named;
        for (const TStoredDocKey &doc : std::as_const(docs))
            if (!readKeys.contains(doc.text()))
                named << RegisterText("docName").arg(doc.no, DateToStr(DateToDayCount(doc.date)));
        named.sort();
        named.removeDuplicates();
        found.sameNumber = named;
    }
    // An ERIP register is one document: a stored one of its number and sender with other content names it.
    if (askedDocs && erip && !found.sameNumber.isEmpty())
        for (qsizetype i = 0; i < reg.docs.size(); ++i)
            askedDocs->insert(i);
    return found;
}

// Binds `values` as :<prefix>0, :<prefix>1 … of `type` and answers them as the list of an "in (…)" condition.
QString boundInList(TParams &params, TFieldType type, const QString &prefix, const QVariantList &values)
{
    QStringList names;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString name = prefix + QString::number(i);
        params.CreateParam(type, name).SetValue(values.at(i));
        names << QLatin1Char(':') + name;
    }
    return names.join(QStringLiteral(", "));
}

// Each stored payment of `docs`, added to its document; the keys are bound a list at a time.
void addStoredRegisterPayments(TADOConnection &c, QHash<qint64, TStoredDocKey> &docs)
{
    const QList<qint64> ids = docs.keys();
    constexpr qsizetype kIdsAList = 500;
    for (qsizetype from = 0; from < ids.size(); from += kIdsAList) {
        TParams idParams;
        QVariantList slice;
        for (qsizetype i = from; i < std::min(ids.size(), from + kIdsAList); ++i)
            slice << double(ids.at(i));
        QSqlQuery q = c.OpenQuery(QStringLiteral("select P.PAY_DOC_ID, P.CUSTOMER_ID, P.PAY_DATE, P.PAY_SUM from "
                                                 "ZOLT.PAYMENT P where P.PAY_DOC_ID in (")
                + boundInList(idParams, ftFloat, QStringLiteral("P_D"), slice) + QLatin1Char(')'),
            idParams);
        while (q.next()) {
            const auto doc = docs.find(qint64(q.value(0).toDouble()));
            if (doc != docs.end())
                doc->addPayment(qint64(q.value(1).toDouble()), ColumnDate(q.value(2)), q.value(3).toDouble());
        }
    }
}

// The documents of the register not found stored that a stored register document of another number holds as they
// are: the same source, date, sum, sender and payments. The number is the one thing the documents window corrects
// that the look-up by number cannot see; such a document is most likely this one stored before and renumbered, and
// storing it would pay every payment twice. Each is named with the number it is stored under.
QStringList renumberedDocs(
    TDMR &dmr, const TPaymentRegister &reg, bool erip, const QList<bool> &stored, QSet<qsizetype> &askedDocs)
{
    const QString tail = erip ? eripNoticeTail(reg) : QString();
    QHash<int, TStoredDocKey> read; // by PayDocId, of the documents not found
    QMap<int, std::pair<QDate, QDate>> daysOf; // the first and last day of each source's documents
    QSet<std::pair<int, QString>> numbers; // every document's source and number
    for (qsizetype i = 0; i < reg.docs.size(); ++i) {
        const TRegisterDoc &doc = reg.docs.at(i);
        numbers.insert({ doc.PaySourceId, doc.PayDocNo });
        const QDate day = RegisterDate(doc.PayDocDateStr);
        if (stored.value(i) || !day.isValid())
            continue;
        read.insert(doc.PayDocId, { doc.PaySourceId, QString(), day, doc.PayDocSum, tail, {} });
        auto it = daysOf.find(doc.PaySourceId);
        if (it == daysOf.end())
            daysOf.insert(doc.PaySourceId, { day, day });
        else
            *it = { std::min(it->first, day), std::max(it->second, day) };
    }
    for (const TRegisterPayment &p : reg.payments)
        if (p.CustomerId != -1 && read.contains(p.PayDocId))
            read[p.PayDocId].addPayment(p.CustomerId, RegisterDate(p.PayDateStr), p.PaySum);
    QSet<QString> headings;
    for (auto it = read.begin(); it != read.end();)
        if (it->payments.isEmpty()) {
            it = read.erase(it);
        } else {
            headings.insert(it->heading());
            ++it;
        }
    if (read.isEmpty())
        return {};

    // The stored register documents of the sources and days, kept only where all but the payments agree with a
    // document read: the payments of others are not read.
    TParams params;
    params.CreateParam(ftString, QStringLiteral("P_MARK")).SetAsString(kNoticeMark);
    QStringList conditions;
    for (auto it = daysOf.cbegin(); it != daysOf.cend(); ++it) {
        const int n = int(conditions.size());
        params.CreateParam(ftInteger, QStringLiteral("P_S%1").arg(n)).SetValue(it.key());
        params.CreateParam(ftDateTime, QStringLiteral("P_F%1").arg(n)).SetValue(QDateTime(it->first, QTime(0, 0)));
        params.CreateParam(ftDateTime, QStringLiteral("P_T%1").arg(n))
            .SetValue(QDateTime(it->second.addDays(1), QTime(0, 0)));
        conditions << QStringLiteral(
            "(D.PAYSOURCE_ID = :P_S%1 and D.PAY_DOC_DATE >= :P_F%1 and D.PAY_DOC_DATE < :P_T%1)")
                          .arg(n);
    }
    TADOConnection &c = *dmr.dbConnection();
    QHash<qint64, TStoredDocKey> docs;
    QHash<qint64, QString> numberOf;
    {
        QSqlQuery q
            = c.OpenQuery(QStringLiteral("select D.PAY_DOC_ID, D.PAYSOURCE_ID, D.PAY_DOC_NO, D.PAY_DOC_DATE, "
                                         "D.PAY_DOC_SUM, D.NOTICE from ZOLT.PAY_DOC D where D.NOTICE like :P_MARK "
                                         "and (")
                    + conditions.join(QStringLiteral(" or ")) + QLatin1Char(')'),
                params);
        while (q.next()) {
            const QString notice = q.value(5).toString();
            if (erip && !notice.endsWith(tail))
                continue;
            TStoredDocKey doc { int(q.value(1).toDouble()), QString(), ColumnDate(q.value(3)), q.value(4).toDouble(),
                tail, {} };
            if (!headings.contains(doc.heading()))
                continue;
            // A document under one of the file's numbers is that document, found or not.
            const QString no = q.value(2).toString();
            if (numbers.contains({ doc.source, no }))
                continue;
            const qint64 id = qint64(q.value(0).toDouble());
            docs.insert(id, doc);
            numberOf.insert(id, no);
        }
    }
    if (docs.isEmpty())
        return {};
    addStoredRegisterPayments(c, docs);
    QHash<QString, QList<qint64>> byText; // the stored documents of each content, each taken once
    for (auto it = docs.cbegin(); it != docs.cend(); ++it)
        byText[it->text()].append(it.key());
    QStringList named;
    for (qsizetype i = 0; i < reg.docs.size(); ++i) {
        const TRegisterDoc &doc = reg.docs.at(i);
        const auto r = read.constFind(doc.PayDocId);
        if (r == read.cend())
            continue;
        QList<qint64> &same = byText[r->text()];
        if (same.isEmpty())
            continue;
        askedDocs.insert(i);
        named << RegisterText("renumberedDoc")
                     .arg(RegisterText("docName").arg(doc.PayDocNo, RegisterDateShown(doc.PayDocDateStr)),
                         numberOf.value(same.takeFirst()));
    }
    return named;
}

// The stored documents that keep the fingerprint of a document of the register not found stored nor named by another
// question: that document stored before from the same file and corrected since in the documents window (its
// payments, its header, both), whatever the rules by content make of it now. Named as the documents window lists
// them, each once. Documents stored without a fingerprint are left to the rules by content.
QStringList sameFileDocs(
    TDMR &dmr, const TPaymentRegister &reg, const QList<bool> &stored, const QSet<qsizetype> &askedDocs)
{
    const QStringList prints = RegisterDocPrints(reg);
    const QList<bool> storable = RegisterDocsStorable(reg);
    QStringList wanted;
    for (qsizetype i = 0; i < reg.docs.size(); ++i)
        if (!stored.value(i) && !askedDocs.contains(i) && storable.value(i))
            wanted << prints.at(i);
    wanted.removeDuplicates();
    QMap<qint64, QString> named; // by document, in the order they were stored
    constexpr qsizetype kPrintsAList = 500;
    for (qsizetype from = 0; from < wanted.size(); from += kPrintsAList) {
        TParams params;
        QVariantList slice;
        for (qsizetype i = from; i < std::min(wanted.size(), from + kPrintsAList); ++i)
            slice << wanted.at(i);
        QSqlQuery q = dmr.dbConnection()->OpenQuery(
            QStringLiteral("select D.PAY_DOC_ID, D.PAY_DOC_NO, D.PAY_DOC_DATE from ZOLT.PAY_DOC D "
                           "where D.REGISTER_PRINT in (")
                + boundInList(params, ftString, QStringLiteral("P_R"), slice) + QLatin1Char(')'),
            params);
        while (q.next())
            named.insert(qint64(q.value(0).toDouble()),
                RegisterText("docName").arg(q.value(1).toString(), DateToStr(DateToDayCount(ColumnDate(q.value(2))))));
    }
    QStringList out = named.values();
    out.removeDuplicates();
    return out;
}

// The documents of a layout stating numbers, not found stored nor named by another question, that a stored document
// of their source kept without a fingerprint (stored before fingerprints were kept) holds with a few payments
// corrected and a header that no longer agrees with the file's: its number, date or sum corrected too. Looked for by
// their payments, as for a layout stating no number; named as the documents window lists them, each once.
QStringList headerCorrectedDocs(
    TDMR &dmr, const TPaymentRegister &reg, bool erip, const QList<bool> &stored, QSet<qsizetype> &askedDocs)
{
    if (reg.docs.isEmpty() || !reg.docs.constFirst().NumberStated)
        return {};
    const bool dated = reg.docs.constFirst().DateStated;
    const QString senderTail = QStringLiteral(" отпр. ") + reg.eripSender;
    QHash<int, TStoredDocKey> read; // by PayDocId, of the documents looked for
    for (qsizetype i = 0; i < reg.docs.size(); ++i)
        if (!stored.value(i) && !askedDocs.contains(i))
            read.insert(reg.docs.at(i).PayDocId, { reg.docs.at(i).PaySourceId, {}, {}, 0, {}, {} });
    for (const TRegisterPayment &p : reg.payments)
        if (p.CustomerId != -1 && read.contains(p.PayDocId))
            read[p.PayDocId].addPayment(p.CustomerId, RegisterDate(p.PayDateStr), p.PaySum);

    // Of a stored document differing from the file in at most a few payments, one more than those few of the file's
    // first payments are sure to hold one it has, stored on its day. A few documents a statement: one condition a
    // document nests it deeper with each.
    TADOConnection &c = *dmr.dbConnection();
    QHash<qint64, TStoredDocKey> docs; // source and payments
    QHash<qint64, QString> storedName;
    QHash<qint64, std::tuple<QString, QDate, double>> headerOf;
    constexpr qsizetype kDocsAStatement = 50;
    QList<qsizetype> looked;
    for (qsizetype i = 0; i < reg.docs.size(); ++i)
        if (read.contains(reg.docs.at(i).PayDocId) && !read.value(reg.docs.at(i).PayDocId).payments.isEmpty())
            looked << i;
    for (qsizetype from = 0; from < looked.size(); from += kDocsAStatement) {
        TParams params;
        params.CreateParam(ftString, QStringLiteral("P_MARK")).SetAsString(kNoticeMark);
        QStringList conditions;
        for (qsizetype k = from; k < std::min(looked.size(), from + kDocsAStatement); ++k) {
            const TRegisterDoc &doc = reg.docs.at(looked.at(k));
            const QList<const TRegisterPayment *> paid = knownPayments(reg, doc.PayDocId);
            const int n = int(conditions.size());
            QStringList customers;
            QDate first, last;
            for (const TRegisterPayment *p : paid.mid(0, fewCorrected(paid.size()) + 1)) {
                const QDate day = RegisterDate(p->PayDateStr);
                if (!day.isValid())
                    continue;
                const QString name = QStringLiteral("P_C%1_%2").arg(n).arg(customers.size());
                params.CreateParam(ftInteger, name).SetValue(p->CustomerId);
                customers << QLatin1Char(':') + name;
                first = first.isValid() ? std::min(first, day) : day;
                last = last.isValid() ? std::max(last, day) : day;
            }
            if (customers.isEmpty())
                continue;
            params.CreateParam(ftInteger, QStringLiteral("P_S%1").arg(n)).SetValue(doc.PaySourceId);
            params.CreateParam(ftDateTime, QStringLiteral("P_D%1").arg(n)).SetValue(QDateTime(first, QTime(0, 0)));
            params.CreateParam(ftDateTime, QStringLiteral("P_E%1").arg(n))
                .SetValue(QDateTime(last.addDays(1), QTime(0, 0)));
            conditions << QStringLiteral("(D.PAYSOURCE_ID = :P_S%1 and D.PAY_DOC_ID in (select P.PAY_DOC_ID from "
                                         "ZOLT.PAYMENT P where P.CUSTOMER_ID in (%2) and P.PAY_DATE >= :P_D%1 and "
                                         "P.PAY_DATE < :P_E%1))")
                              .arg(n)
                              .arg(customers.join(QStringLiteral(", ")));
        }
        if (conditions.isEmpty())
            continue;
        QSqlQuery q = c.OpenQuery(QStringLiteral("select D.PAY_DOC_ID, D.PAYSOURCE_ID, D.PAY_DOC_NO, D.PAY_DOC_DATE, "
                                                 "D.PAY_DOC_SUM, D.NOTICE from ZOLT.PAY_DOC D where D.NOTICE like "
                                                 ":P_MARK and D.REGISTER_PRINT is null and (")
                + conditions.join(QStringLiteral(" or ")) + QLatin1Char(')'),
            params);
        while (q.next()) {
            // An ERIP document is the sender's.
            if (erip && !q.value(5).toString().endsWith(senderTail))
                continue;
            const qint64 id = qint64(q.value(0).toDouble());
            const QDate date = ColumnDate(q.value(3));
            docs.insert(id, { int(q.value(1).toDouble()), {}, {}, 0, {}, {} });
            headerOf.insert(id, { q.value(2).toString(), date, q.value(4).toDouble() });
            storedName.insert(
                id, RegisterText("docName").arg(q.value(2).toString(), DateToStr(DateToDayCount(date))));
        }
    }
    if (docs.isEmpty())
        return {};
    addStoredRegisterPayments(c, docs);
    QMap<qint64, QString> named; // by document, in the order they were stored
    for (const qsizetype i : std::as_const(looked)) {
        const TRegisterDoc &doc = reg.docs.at(i);
        const QStringList payments = read.value(doc.PayDocId).sortedPayments();
        for (auto it = docs.cbegin(); it != docs.cend(); ++it) {
            const auto &[no, date, sum] = headerOf.value(it.key());
            // A header that agrees is the other rules' to judge.
            const bool headerAgrees = no == doc.PayDocNo && (!dated || date == RegisterDate(doc.PayDocDateStr))
                && TStoredDocKey::cents(sum) == TStoredDocKey::cents(doc.PayDocSum);
            if (it->source != doc.PaySourceId || headerAgrees || !correctedSince(payments, it->sortedPayments()))
                continue;
            named.insert(it.key(), storedName.value(it.key()));
            askedDocs.insert(i);
        }
    }
    QStringList out = named.values();
    out.removeDuplicates();
    return out;
}

} // namespace

QStringList RegisterDocPrints(const TPaymentRegister &reg)
{
    QHash<int, qsizetype> at; // each document's position, by PayDocId
    std::vector<QByteArray> texts(size_t(reg.docs.size()));
    const auto cents = [](double sum) { return QByteArray::number(qint64(std::llround(sum * 100))); };
    for (qsizetype i = 0; i < reg.docs.size(); ++i) {
        const TRegisterDoc &doc = reg.docs.at(i);
        at.insert(doc.PayDocId, i);
        // What the layout does not state (a number made of the file's name, the day of reading) is left out: a copy
        // under another name or read on another day is the same file.
        QByteArray &text = texts[size_t(i)];
        text += (doc.NumberStated ? "N" + doc.PayDocNo.toUtf8() : QByteArray("-")) + '\t'
            + (doc.DateStated ? "D" + doc.PayDocDateStr.toUtf8() : QByteArray("-")) + '\t' + cents(doc.PayDocSum)
            + '\n';
    }
    QByteArray *text = nullptr;
    int textDoc = 0;
    for (const TRegisterPayment &p : reg.payments) {
        if (!text || p.PayDocId != textDoc) {
            const auto it = at.constFind(p.PayDocId);
            if (it == at.cend())
                continue;
            textDoc = p.PayDocId;
            text = &texts[size_t(*it)];
        }
        *text += (p.AccountWritten.isEmpty() ? p.AccountNo : p.AccountWritten).toUtf8() + '\t' + p.PayDateStr.toUtf8()
            + '\t' + cents(p.PaySum) + '\n';
    }
    QStringList prints;
    prints.reserve(reg.docs.size());
    for (const QByteArray &t : texts)
        prints << QString::fromLatin1(QCryptographicHash::hash(t, QCryptographicHash::Sha256).toHex());
    return prints;
}

TStoredRegister FindStoredRegister(TDMR &dmr, const TPaymentRegister &reg, bool erip)
{
    QSet<qsizetype> asked;
    TStoredRegister found = findStored(dmr, reg, erip, &asked);
    // Only where the file states its documents' numbers and dates: a document of another layout is found by its
    // sum and payments whatever number it was given.
    if (!reg.docs.isEmpty() && reg.docs.constFirst().NumberStated && reg.docs.constFirst().DateStated)
        found.renumbered = renumberedDocs(dmr, reg, erip, found.stored, asked);
    // A document stored before fingerprints were kept, whose header was corrected since along with a payment.
    found.corrected += headerCorrectedDocs(dmr, reg, erip, found.stored, asked);
    found.corrected.removeDuplicates();
    found.sameFile = sameFileDocs(dmr, reg, found.stored, asked);
    return found;
}

QList<bool> StoredRegisterDocs(TDMR &dmr, const TPaymentRegister &reg, bool erip)
{
    return findStored(dmr, reg, erip).stored;
}

QList<bool> RegisterDocsStorable(const TPaymentRegister &reg)
{
    QSet<int> paid;
    for (const TRegisterPayment &p : reg.payments)
        if (p.CustomerId != -1)
            paid.insert(p.PayDocId);
    QList<bool> storable;
    storable.reserve(reg.docs.size());
    for (const TRegisterDoc &doc : reg.docs)
        storable.append(paid.contains(doc.PayDocId));
    return storable;
}

QString RegisterStoreSummary(const TRegisterStoreResult &result)
{
    QString text = RegisterText("summary")
                       .arg(result.storedDocs)
                       .arg(result.storedPayments)
                       .arg(QString::number(result.storedSum, 'f', 2))
                       .arg(result.skippedPayments);
    if (result.emptyDocs > 0)
        text += QLatin1Char(' ') + RegisterText("emptyDocs").arg(result.emptyDocs);
    if (!result.problems.isEmpty())
        text += QLatin1Char('\n') + result.problems.join(QLatin1Char('\n'));
    return text;
}
