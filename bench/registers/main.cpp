// Figures of the payment register import on an operator of N customers (default 100,000; the first argument),
// on SQLite and on PostgreSQL (when TARVIK_PG_HOST/TARVIK_PG_PORT name a server, as scripts/pg-peer sets them):
// an ERIP file and a bank's dBase table of one payment per customer are read, their accounts matched and the
// register stored, with the peak memory. The yardstick, measured in the same run: the same file read raw into
// plain structures, the accounts matched through a raw walk of the customers into a hash, and the document, its
// payments and their queue rows written in one transaction by the engine's fastest plain path. The first file of
// the process pays once for what every later one finds ready: it is run and shown apart.
// Then the register window's own load ("Загрузить из файла": the file read, its accounts matched, both lists
// filled and shown) of 100,000 and of 1,000,000 lines, beside the raw read of the same file and the raw read with
// the raw match; the load's time per line must not grow with the lines. The load of 100,000 lines is timed again
// with the other processors kept busy. A third argument "window" runs only those two loads. A first load (the
// customers changed since the last) is timed both at once after the window opens and with the file chosen two
// seconds after, as the user chooses it, while the window reads the customers ahead.
#include "BenchDatabase.h"
#include "RawReads.h"
#include "BulkInsert.h"
#include "ClientDataSet.h"
#include "CodePage.h"
#include "Kyv_Dbf.h"
#include "ServiceFakes.h"
#include "dmuRDM.h"
#include "frmuExternalPayments.h"
#include "uRegisterImport.h"
#include "uSettings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <shapefil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const QDate AccMonth(2026, 1, 1);
const QDate Today(2026, 1, 20);

double seconds(QElapsedTimer &timer)
{
    const double s = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    return s;
}

void generateCustomers(TDMR &dmr, int customers)
{
    TADOConnection &c = *dmr.dbConnection();
    c.Execute(QStringLiteral("delete from ZOLT.MAIN_CFG"));
    // The bank's table layout stores under source 1.
    c.Execute(QStringLiteral("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) "
                             "select 1, 'Банк', 0, 0 where not exists "
                             "(select 1 from ZOLT.PAYSOURCE where PAYSOURCE_ID = 1)"));
    c.Execute(QStringLiteral("insert into ZOLT.MAIN_CFG (CFG_ID, COMPANY_ID, INIT_DATE, ACC_DATE, DEBTMODE) "
                             "values (1, 1, :P_INIT, :P_ACC, 0)"),
        { { QStringLiteral("P_INIT"), at(QDate(2025, 1, 1)) }, { QStringLiteral("P_ACC"), at(AccMonth) } });
    c.BeginTrans();
    for (int first = 1; first <= customers; first += 10000) {
        QList<QVariantList> rows;
        for (int id = first; id <= std::min(customers, first + 9999); ++id)
            rows.append({ id, QString::number(100000 + id), QStringLiteral("Абонент"), QStringLiteral("А.Б."), 1 });
        TBulkInsert::Insert(c, QStringLiteral("ZOLT.CUSTOMER"),
            { "CUSTOMER_ID", "ACCOUNT_NO", "SURNAME", "INITIALS", "CUST_STATE" }, rows);
    }
    c.CommitTrans();
    if (c.Provider() == TADOConnection::TProvider::PostgreSQL)
        c.Execute(QStringLiteral("analyze ZOLT.CUSTOMER"));
}

// One payment line per customer, every tenth account unknown to the operator.
QString account(int i)
{
    return i % 10 == 0 ? QString::number(900000000 + i) : QString::number(100000 + i);
}

double sumOf(int i)
{
    return 10 + i % 90 + (i % 4) * 0.25;
}

QString sumText(double sum)
{
    return QString::number(sum, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString writeErip(const QString &dir, int customers)
{
    double total = 0;
    for (int i = 1; i <= customers; ++i)
        total += sumOf(i);
    QString text = QStringLiteral("1^BANK^H2^15.01.2026^%1^^^^^777^20260115103000^^%2^^^^^\r\n")
                       .arg(customers)
                       .arg(sumText(total));
    for (int i = 1; i <= customers; ++i)
        text += QStringLiteral("%1^^%2^^^^%3^^^20260114120000^^^^^^^^^^\r\n")
                    .arg(i)
                    .arg(account(i))
                    .arg(sumText(sumOf(i)));
    const QString path = dir + QStringLiteral("/bench.210");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QStringToCP1251(text));
    return path;
}

QString writeDbf(const QString &dir, int customers)
{
    const QString path = dir + QStringLiteral("/bench.dbf");
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/38");
    DBFAddNativeFieldType(h, "LICH", 'C', 13, 0);
    DBFAddNativeFieldType(h, "FIO", 'C', 50, 0);
    DBFAddNativeFieldType(h, "ADRES", 'C', 50, 0);
    DBFAddNativeFieldType(h, "SUMMA", 'N', 12, 2);
    DBFAddNativeFieldType(h, "DATEOPL", 'D', 8, 0);
    const QByteArray name = QStringToCP866(QStringLiteral("Абонент А.Б."));
    const QByteArray address = QStringToCP866(QStringLiteral("ул. Лесная, 14"));
    QByteArray date("20260114");
    for (int i = 1; i <= customers; ++i) {
        const int r = i - 1;
        DBFWriteStringAttribute(h, r, 0, account(i).toLatin1().constData());
        DBFWriteStringAttribute(h, r, 1, name.constData());
        DBFWriteStringAttribute(h, r, 2, address.constData());
        DBFWriteDoubleAttribute(h, r, 3, sumOf(i));
        DBFWriteAttributeDirectly(h, r, 4, date.data());
    }
    DBFClose(h);
    return path;
}

// Takes away what a run stored, so that every run writes into tables of the same size.
void removeStored(TDMR &dmr)
{
    TADOConnection &c = *dmr.dbConnection();
    c.Execute(QStringLiteral("delete from ZOLT.PAYMENT"));
    c.Execute(QStringLiteral("delete from ZOLT.PAY_DOC"));
    c.Execute(QStringLiteral("delete from ZOLT.INVALIDCUSTDEBT"));
}

// A payment line read raw.
struct RawPayment
{
    std::string account;
    double sum = 0;
    std::string date;
    int customer = -1;
    std::string name;
};

std::string strippedAccount(std::string_view account)
{
    size_t i = 0;
    while (i < account.size() && static_cast<unsigned char>(account[i]) < '1')
        ++i;
    return std::string(account.substr(i));
}

// The ERIP file's payment lines: account (field 3), sum (field 7, decimal comma) and date (field 10).
std::vector<RawPayment> rawErip(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    std::vector<RawPayment> out;
    // Grown once to the file's lines, as the register itself is: a vector doubling its way to a million payments
    // would time the copies and not the read.
    out.reserve(size_t(std::count(bytes.cbegin(), bytes.cend(), '\n')));
    const char *p = bytes.constData(), *end = p + bytes.size();
    bool header = true;
    while (p < end) {
        const char *eol = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!eol)
            eol = end;
        if (!header) {
            std::string_view fields[11];
            const char *q = p;
            for (int i = 0; i < 11 && q <= eol; ++i) {
                const char *caret = static_cast<const char *>(std::memchr(q, '^', size_t(eol - q)));
                const char *stop = caret ? caret : eol;
                fields[i] = std::string_view(q, size_t(stop - q));
                q = stop + 1;
            }
            RawPayment r;
            r.account = strippedAccount(fields[2]);
            std::string sum(fields[6]);
            for (char &ch : sum)
                if (ch == ',')
                    ch = '.';
            r.sum = std::strtod(sum.c_str(), nullptr);
            r.date = std::string(fields[9].substr(0, 8));
            out.push_back(std::move(r));
        }
        header = false;
        p = eol + 1;
    }
    return out;
}

std::vector<RawPayment> rawDbf(const QString &path)
{
    std::vector<RawPayment> out;
    DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb");
    const int account = DBFGetFieldIndex(h, "LICH"), sum = DBFGetFieldIndex(h, "SUMMA");
    const int date = DBFGetFieldIndex(h, "DATEOPL");
    const int records = DBFGetRecordCount(h);
    out.reserve(size_t(records));
    for (int r = 0; r < records; ++r) {
        if (DBFIsRecordDeleted(h, r))
            continue;
        RawPayment p;
        p.account = strippedAccount(DBFReadStringAttribute(h, r, account));
        p.sum = std::strtod(DBFReadStringAttribute(h, r, sum), nullptr);
        p.date = DBFReadStringAttribute(h, r, date);
        out.push_back(std::move(p));
    }
    DBFClose(h);
    return out;
}

// Every customer's account read raw into a hash, each payment looked up in it.
void rawMatch(TDMR &dmr, std::vector<RawPayment> &payments)
{
    std::unordered_map<std::string, std::pair<int, std::string>> accounts;
    RawWalk(*dmr.dbConnection(),
        QStringLiteral("select C.ACCOUNT_NO, C.CUSTOMER_ID, COALESCE(C.SURNAME, '') || ' ' || COALESCE(C.INITIALS, '') "
                       "from ZOLT.CUSTOMER C"),
        {}, [&](const RawRow &row) {
            auto &entry = accounts[std::string(row.text(0))];
            const int id = int(row.number(1));
            if (id >= entry.first)
                entry = { id, std::string(row.text(2)) };
        });
    for (RawPayment &p : payments) {
        const auto it = accounts.find(p.account);
        if (it != accounts.end()) {
            p.customer = it->second.first;
            p.name = it->second.second;
        }
    }
}

// The yardstick's writes: the same document, payments and queue rows (the known customers' lines), made in memory
// beforehand and written in one transaction by the engine's fastest plain path.
double batchedInserts(TDMR &dmr, const TPaymentRegister &reg)
{
    TADOConnection &c = *dmr.dbConnection();
    QList<QVariantList> payments, queue;
    int id = 1;
    for (const TRegisterPayment &p : reg.payments)
        if (p.CustomerId != -1) {
            payments.append({ 1, p.CustomerId, id++, -1, RegisterDate(p.PayDateStr), p.PaySum, QVariant() });
            queue.append({ p.CustomerId, at(AccMonth) });
        }
    QElapsedTimer timer;
    timer.start();
    c.BeginTrans();
    TBulkInsert::Insert(c, QStringLiteral("ZOLT.PAY_DOC"),
        { "PAY_DOC_ID", "PAYSOURCE_ID", "PAY_DOC_NO", "PAY_DOC_DATE", "PAY_DOC_SUM", "NOTICE" },
        { { 1, 0, reg.docs[0].PayDocNo, RegisterDate(reg.docs[0].PayDocDateStr), reg.docs[0].PayDocSum,
            QStringLiteral("bench") } });
    TBulkInsert::Insert(c, QStringLiteral("ZOLT.PAYMENT"),
        { "PAY_DOC_ID", "CUSTOMER_ID", "PAYMENT_ID", "SERV_ID", "PAY_DATE", "PAY_SUM", "NOTICE" }, payments);
    TBulkInsert::Insert(c, QStringLiteral("ZOLT.INVALIDCUSTDEBT"), { "CUSTOMER_ID", "DATE_FROM" }, queue);
    c.CommitTrans();
    return seconds(timer);
}

void runOne(const char *what, TDMR &dmr, const std::function<void(TPaymentRegister &)> &read,
    const std::function<std::vector<RawPayment>()> &readRaw)
{
    removeStored(dmr);
    QElapsedTimer timer;
    timer.start();
    TPaymentRegister reg;
    read(reg);
    const double readS = seconds(timer);
    ResolveRegisterAccounts(dmr, reg);
    const double resolveS = seconds(timer);
    const TRegisterStoreResult result = StoreRegister(dmr, reg, false, Today, AccMonth);
    const double storeS = seconds(timer);
    const double total = readS + resolveS + storeS;
    if (!result.checked || !result.problems.isEmpty())
        std::printf("  %s: STORE FAILED: %s\n", what, qPrintable(result.problems.join(QLatin1Char(' '))));
    removeStored(dmr);
    timer.restart();
    std::vector<RawPayment> raw = readRaw();
    const double rawReadS = seconds(timer);
    rawMatch(dmr, raw);
    const double rawMatchS = seconds(timer);
    const long known = long(std::count_if(raw.begin(), raw.end(), [](const RawPayment &p) { return p.customer != -1; }));
    const double writeS = batchedInserts(dmr, reg);
    removeStored(dmr);
    const double baseline = rawReadS + rawMatchS + writeS;
    std::printf("  %-22s %7lld lines  read %5.2f s  resolve %5.2f s  store %5.2f s  total %5.2f s | raw read %5.2f s"
                "  match %5.2f s  write %5.2f s  total %5.2f s | ratio %5.2f | stored %d (raw %ld), unknown %d | "
                "peak %ld MB\n",
        what, static_cast<long long>(reg.payments.size()), readS, resolveS, storeS, total, rawReadS, rawMatchS, writeS,
        baseline, baseline > 0 ? total / baseline : 0.0, result.storedPayments, known, result.skippedPayments, PeakMemoryMb());
    std::fflush(stdout);
}

// An ERIP file of `lines` payments to the accounts of the first `customers` customers in turn, one in a hundred
// of an account nobody holds.
QString writeWindowErip(const QString &dir, int customers, int lines)
{
    const auto lineAccount = [customers](int i) {
        return i % 100 == 0 ? QString::number(900000000 + i) : QString::number(100000 + (i - 1) % customers + 1);
    };
    double total = 0;
    for (int i = 1; i <= lines; ++i)
        total += sumOf(i);
    QByteArray text = QStringToCP1251(QStringLiteral("1^BANK^H2^15.01.2026^%1^^^^^778^20260115103000^^%2^^^^^\r\n")
                                          .arg(lines)
                                          .arg(sumText(total)));
    for (int i = 1; i <= lines; ++i)
        text += QStringLiteral("%1^^%2^^^^%3^^^20260114120000^^^^^^^^^^\r\n")
                    .arg(i)
                    .arg(lineAccount(i))
                    .arg(sumText(sumOf(i)))
                    .toLatin1();
    const QString path = dir + QStringLiteral("/window%1.210").arg(lines);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// The window's "Загрузить из файла" on the file, against the raw read of the same file (and the raw read with the
// raw match of its accounts) in the same run. Each side is run three times, turn about, and its best time taken, so
// that a moment's load on the machine does not decide the ratio. The first of the window's three loads is told
// too: it pays what a process pays once and takes its memory fresh from the system, where the later ones find much
// of it mapped already.
// The other processors kept busy while it lives: each spins on a thread of its own, leaving one processor to the
// load, as a machine shared with other work does.
class BusyProcessors
{
public:
    BusyProcessors()
    {
        const int others = std::max(QThread::idealThreadCount() - 1, 1);
        for (int i = 0; i < others; ++i)
            m_threads.emplace_back([this] {
                volatile double x = 1;
                while (!m_stop.load(std::memory_order_relaxed))
                    for (int k = 0; k < 10000; ++k)
                        x = x * 1.0000001 + 1e-9;
            });
    }
    ~BusyProcessors()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop { false };
    std::vector<std::thread> m_threads;
};

void windowLoad(TDMR &dmr, const QString &dir, int customers, int lines, double &perLine, double &firstPerLine,
    bool busy = false)
{
    const QString path = writeWindowErip(dir, customers, lines);
    // The first load of the run is the process's first: the customers kept from an earlier load are let go of by a
    // change of one of them, as a customer's card would change it.
    dmr.dbConnection()->Execute(QStringLiteral("update ZOLT.CUSTOMER set SURNAME = SURNAME where CUSTOMER_ID = 1"));
    std::optional<BusyProcessors> others;
    if (busy)
        others.emplace();
    double load = 1e300, firstLoad = 0, rawRead = 1e300, rawReadAndMatch = 1e300;
    int shown = 0, messageCount = 0;
    long peak = 0;
    QStringList messageTexts;
    for (int trial = 0; trial < 3; ++trial) {
        DMR = &dmr;
        AppSettings().exportMode = 2;
        FakeDialogService dialogs;
        FakeMessageService messages;
        auto form = std::make_unique<TfrmExternalPayments>();
        dialogs.answerOpen(path);
        QElapsedTimer timer;
        timer.start();
        form->actLoadFromFile->trigger();
        QCoreApplication::processEvents();
        const double took = seconds(timer);
        if (trial == 0)
            firstLoad = took;
        load = std::min(load, took);
        shown = form->cdsPayment->RecordCount();
        peak = std::max(peak, PeakMemoryMb());
        messageCount = int(messages.requests.size());
        messageTexts.clear();
        for (const MessageRequest &m : messages.requests)
            messageTexts.append(m.text.left(200));
        form.reset();
        DMR = nullptr;
        timer.restart();
        std::vector<RawPayment> raw = rawErip(path);
        const double readS = seconds(timer);
        rawMatch(dmr, raw);
        const double matchS = seconds(timer);
        rawRead = std::min(rawRead, readS);
        rawReadAndMatch = std::min(rawReadAndMatch, readS + matchS);
    }
    // The first load again, as the user makes it: the window opened, and the file chosen a couple of seconds later.
    dmr.dbConnection()->Execute(QStringLiteral("update ZOLT.CUSTOMER set SURNAME = SURNAME where CUSTOMER_ID = 1"));
    double chosenLoad = 0;
    {
        DMR = &dmr;
        FakeDialogService dialogs;
        FakeMessageService messages;
        auto form = std::make_unique<TfrmExternalPayments>();
        dialogs.answerOpen(path);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        QElapsedTimer timer;
        timer.start();
        form->actLoadFromFile->trigger();
        QCoreApplication::processEvents();
        chosenLoad = seconds(timer);
        form.reset();
        DMR = nullptr;
    }
    QFile::remove(path);
    perLine = load / lines;
    firstPerLine = firstLoad / lines;
    others.reset();
    std::printf("  window load %8d lines%s  %6.3f s (%5.2f us a line) | raw read %6.3f s  ratio %5.2f | raw read and "
                "match %6.3f s  ratio %5.2f | shown %d, messages %d | peak %ld MB (best of 3 each) | first load "
                "%6.3f s, ratio %5.2f | first load of a file chosen 2 s after the window opened %6.3f s, ratio %5.2f\n",
        lines, busy ? " (other processors busy)" : "", load, perLine * 1e6, rawRead, rawRead > 0 ? load / rawRead : 0.0, rawReadAndMatch,
        rawReadAndMatch > 0 ? load / rawReadAndMatch : 0.0, shown, messageCount, peak, firstLoad,
        rawRead > 0 ? firstLoad / rawRead : 0.0, chosenLoad, rawRead > 0 ? chosenLoad / rawRead : 0.0);
    for (const QString &m : messageTexts)
        std::printf("    message: %s\n", qPrintable(m));
    std::fflush(stdout);
}

void run(const char *engine, TDMR &dmr, int customers, const QString &erip, const QString &dbf, bool windowOnly)
{
    std::printf("%s, %d customers, one payment line each\n", engine, customers);
    QElapsedTimer timer;
    timer.start();
    generateCustomers(dmr, customers);
    std::printf("  generating the customers %.2f s\n", seconds(timer));
    const auto readErip = [&](TPaymentRegister &reg) {
        QFile f(erip);
        f.open(QIODevice::ReadOnly);
        ReadEripRegister(f.readAll(), QStringLiteral("bench.210"), 1, reg);
    };
    if (windowOnly) {
        double small = 0, firstSmall = 0, busySmall = 0, busyFirstSmall = 0;
        const QString dir = QFileInfo(erip).path();
        windowLoad(dmr, dir, customers, 100000, small, firstSmall);
        windowLoad(dmr, dir, customers, 100000, busySmall, busyFirstSmall, true);
        return;
    }
    static bool first = true;
    if (first) {
        runOne("ERIP, first of process", dmr, readErip, [&] { return rawErip(erip); });
        first = false;
    }
    runOne("ERIP", dmr, readErip, [&] { return rawErip(erip); });
    runOne("DBF", dmr, [&](TPaymentRegister &reg) { ReadDbfRegister(64, TKyv_Dbf(dbf), Today, reg); },
        [&] { return rawDbf(dbf); });
    double small = 0, large = 0, firstSmall = 0, firstLarge = 0, busySmall = 0, busyFirstSmall = 0;
    const QString dir = QFileInfo(erip).path();
    windowLoad(dmr, dir, customers, 100000, small, firstSmall);
    windowLoad(dmr, dir, customers, 100000, busySmall, busyFirstSmall, true);
    if (windowOnly)
        return;
    windowLoad(dmr, dir, customers, 1000000, large, firstLarge);
    std::printf("  window load, time a line at 1,000,000 lines / at 100,000: %.2f (first loads: %.2f)\n",
        small > 0 ? large / small : 0.0, firstSmall > 0 ? firstLarge / firstSmall : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    // The register window is a widget: it is shown nowhere.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int customers = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString only = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    // "window": only the register window's loads of 100,000 lines, quiet and with the other processors busy.
    const bool windowOnly = argc > 3 && QByteArray(argv[3]) == "window";
    // The ratios depend on the processors the run may use: they are told with the figures.
    std::printf("processors: %d\n", QThread::idealThreadCount());
    QTemporaryDir dir;
    const QString erip = writeErip(dir.path(), customers);
    const QString dbf = writeDbf(dir.path(), customers);
    std::printf("register files written, peak memory %ld MB\n", PeakMemoryMb());
    ForEachBenchDatabase(only, [&](const char *engine, TDMR &dmr) { run(engine, dmr, customers, erip, dbf, windowOnly); });
    std::printf("peak memory %ld MB\n", PeakMemoryMb());
    return 0;
}
