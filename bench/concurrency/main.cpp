// Several operators on one database, as an office with several cashiers works it all day: 1, 2, 4 and 8 cashiers,
// each a program of its own, store single payments through the payment window ("Добавить") while another
// program works the recalculation queue over and over and a third closes the month half-way through. On SQLite
// and on PostgreSQL (when TARVIK_PG_HOST/TARVIK_PG_PORT name a server, as scripts/pg-peer sets them), on an
// operator with two years of history. For each count of cashiers it prints the payments stored per second and
// that rate against one cashier's in the same run, the payments refused (and what the cashiers were told), and
// the customers whose debt after the run differs from the program's own full recalculation, with the sum by
// which their debts were off. Targets: 0 refused and 0 differing at every count on both engines; on PostgreSQL
// 4 cashiers store at least 2.5 times what one does.
//
//   bench_concurrency [sqlite|pg] [--cashiers 1,2,4,8] [--customers 5000] [--seconds 10]
//     sqlite | pg   one engine only; both by default
//     --cashiers    the counts of cashiers, one trial each in this order; the rate of the trial with one cashier
//                   is what the others are set against
//     --customers   the size of the operator the payments go to
//     --seconds     how long the cashiers store in each trial; the month is closed half-way through, and the
//                   cashiers go on until the close has ended
// The defaults run in a few minutes. Each trial closes the next month and starts from the debts the program's
// full recalculation made at the end of the one before. Every program is this executable started again with
// "--role" (for the bench's own use); all of them log on as a user does and start together once all are up.
#include "BenchCleanup.h"
#include "BenchDatabase.h"
#include "Guard.h"
#include "OperatorData.h"
#include "Programs.h"
#include "dmuRDM.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct TOptions
{
    QString only;
    QList<int> cashiers { 1, 2, 4, 8 };
    int customers = 5000;
    int seconds = 10;
};

// What one trial gave.
struct TTrial
{
    int cashiers = 0;
    qint64 stored = 0;
    qint64 refused = 0;
    qint64 inDatabase = 0; // payment rows the trial added
    double seconds = 0; // from the start line to the stop
    QMap<QString, qint64> reasons; // what refused cashiers were told
    QString close; // the month closed and how long it took, or why it was not
    int differing = 0;
    double offBy = 0;
    double load = 0;
    QString failure; // why the trial did not run to its end

    double rate() const { return seconds > 0 ? stored / seconds : 0; }
};

qint64 count(TDMR &dmr, const char *sql)
{
    return qint64(dmr.dbConnection()->SelectValue(QString::fromLatin1(sql)).toDouble());
}

// Every customer's debt as stored.
QHash<qint64, double> debts(TDMR &dmr)
{
    QHash<qint64, double> result;
    QSqlQuery q = dmr.dbConnection()->OpenQuery(QStringLiteral("select CUSTOMER_ID, DEBT_SUM from ZOLT.CUSTOMER"));
    while (q.next())
        result.insert(qint64(q.value(0).toDouble()), q.value(1).toDouble());
    return result;
}

// One program of the run: this executable in a role, spoken to on its standard input and heard on its standard
// output; what it writes to its standard error goes to a file of the run's scratch folder.
class TChild
{
public:
    TChild(const QString &name, const QStringList &arguments, const QString &errorFile)
        : m_name(name)
        , m_errorFile(errorFile)
    {
        m_process.setStandardErrorFile(errorFile);
        m_process.start(QCoreApplication::applicationFilePath(), arguments);
    }
    ~TChild()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    QString name() const { return m_name; }
    QProcess &process() { return m_process; }
    void send(const char *line)
    {
        m_process.write(line);
        m_process.write("\n");
    }
    // The complete lines it wrote since the last call.
    QList<QByteArray> takeLines()
    {
        QList<QByteArray> lines;
        while (m_process.canReadLine())
            lines << m_process.readLine().trimmed();
        return lines;
    }
    // Waits for its "ready"; false with `why` set when it failed, ended or did not come up in time.
    bool waitReady(QString &why)
    {
        QDeadlineTimer deadline(std::chrono::minutes(5));
        for (;;) {
            for (const QByteArray &line : takeLines()) {
                if (line == "ready")
                    return true;
                if (line.startsWith("failed")) {
                    why = m_name + QStringLiteral(": ") + QString::fromUtf8(line.mid(7));
                    return false;
                }
            }
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()
                || (!m_process.waitForReadyRead(int(deadline.remainingTime())) && !m_process.canReadLine())) {
                why = m_name + QStringLiteral(" did not come up") + errors();
                return false;
            }
        }
    }
    // The end of what it wrote to its standard error, for a report of its failure.
    QString errors() const
    {
        QFile f(m_errorFile);
        if (!f.open(QIODevice::ReadOnly) || f.size() == 0)
            return {};
        f.seek(std::max<qint64>(0, f.size() - 600));
        return QStringLiteral(": ") + QString::fromUtf8(f.readAll()).simplified();
    }

private:
    QString m_name;
    QString m_errorFile;
    QProcess m_process;
};

// Collects a program's "reason" lines into `reasons` and answers its other lines.
QList<QByteArray> takeReasons(TChild &child, QMap<QString, qint64> &reasons)
{
    QList<QByteArray> rest;
    for (const QByteArray &line : child.takeLines()) {
        if (line.startsWith("reason ")) {
            const QByteArray text = line.mid(7);
            const qsizetype blank = text.indexOf(' ');
            reasons[QString::fromUtf8(text.mid(blank + 1))] += text.left(blank).toLongLong();
        } else {
            rest << line;
        }
    }
    return rest;
}

// One trial: the cashiers, the queue's program and the closer started and waiting, then all at once; the month
// closed half-way; the cashiers stopped once the time is up and the close has ended, then the queue's program,
// which works the queue a last time. Then every customer's debt is set against the program's full recalculation.
TTrial runTrial(TDMR &dmr, const TBenchScratchFolder &scratch, const TOptions &options, int cashiers)
{
    TTrial trial;
    trial.cashiers = cashiers;
    dmr.CommitWork();
    const qint64 paymentsBefore = count(dmr, "select count(*) from ZOLT.PAYMENT");

    std::vector<std::unique_ptr<TChild>> children;
    const auto start = [&](const QString &role, int index, const QStringList &more = {}) -> TChild & {
        const QString name = index > 0 ? QStringLiteral("%1 %2").arg(role).arg(index) : role;
        const QString file = scratch.filePath(QStringLiteral("%1-%2-%3").arg(cashiers).arg(role).arg(index));
        children.push_back(std::make_unique<TChild>(name,
            QStringList { QStringLiteral("--role"), role, QStringLiteral("--connections"), dmr.ConnectionsFolder(),
                QStringLiteral("--settings"), file + QStringLiteral(".xml") }
                + more,
            file + QStringLiteral(".err")));
        return *children.back();
    };
    std::vector<TChild *> tills;
    for (int i = 1; i <= cashiers; ++i)
        tills.push_back(&start(QStringLiteral("cashier"), i,
            { QStringLiteral("--customers"), QString::number(options.customers), QStringLiteral("--seed"),
                QString::number(100 * cashiers + i) }));
    TChild &queue = start(QStringLiteral("queue"), 0);
    TChild &closer = start(QStringLiteral("closer"), 0);
    for (const auto &child : children)
        if (!child->waitReady(trial.failure))
            return trial;

    QEventLoop loop;
    QElapsedTimer clock;
    bool timeUp = false, closeEnded = false, stopped = false;
    int tillsRunning = cashiers;
    const auto fail = [&](const QString &why) {
        if (trial.failure.isEmpty())
            trial.failure = why;
        loop.quit();
    };
    const auto stopIfDone = [&] {
        if (!timeUp || !closeEnded || stopped)
            return;
        stopped = true;
        trial.seconds = clock.nsecsElapsed() / 1e9;
        for (TChild *till : tills)
            till->send("stop");
    };
    for (TChild *till : tills)
        QObject::connect(&till->process(), &QProcess::finished, &loop, [&, till](int code, QProcess::ExitStatus how) {
            if (!stopped || how != QProcess::NormalExit || code != 0)
                return fail(till->name() + QStringLiteral(" ended early") + till->errors());
            if (--tillsRunning == 0)
                queue.send("stop");
        });
    QObject::connect(&queue.process(), &QProcess::finished, &loop, [&](int code, QProcess::ExitStatus how) {
        if (tillsRunning > 0 || how != QProcess::NormalExit || code != 0)
            return fail(queue.name() + QStringLiteral(" ended early") + queue.errors());
        loop.quit();
    });
    QMap<QString, qint64> closeErrors;
    const auto hearCloser = [&] {
        for (const QByteArray &line : takeReasons(closer, closeErrors)) {
            const QList<QByteArray> f = line.split(' ');
            if (f.value(0) != "closed")
                continue;
            trial.close = f.value(1) == "1"
                ? QStringLiteral("%1 in %2 s").arg(QString::fromLatin1(f.value(3)), QString::fromLatin1(f.value(2)))
                : QStringLiteral("%1 NOT closed").arg(QString::fromLatin1(f.value(3)));
            if (!closeErrors.isEmpty())
                trial.close += QStringLiteral(": ") + QStringList(closeErrors.keys()).join(QStringLiteral("; "));
            closeEnded = true;
            stopIfDone();
        }
    };
    QObject::connect(&closer.process(), &QProcess::readyReadStandardOutput, &loop, hearCloser);
    QObject::connect(&closer.process(), &QProcess::finished, &loop, [&] {
        hearCloser();
        if (!closeEnded)
            fail(closer.name() + QStringLiteral(" ended early") + closer.errors());
    });
    QTimer::singleShot(options.seconds * 500, &loop, [&] { closer.send("close"); });
    QTimer::singleShot(options.seconds * 1000, &loop, [&] {
        timeUp = true;
        stopIfDone();
    });
    // Programs that never end (waiting on each other's locks for good) are a finding, not a run to wait for.
    QTimer::singleShot((options.seconds + 600) * 1000, &loop,
        [&] { fail(QStringLiteral("the programs had not ended 10 minutes after the time was up")); });
    for (TChild *till : tills)
        till->send("go");
    queue.send("go");
    clock.start();
    loop.exec();
    if (!trial.failure.isEmpty())
        return trial;

    for (TChild *till : tills)
        for (const QByteArray &line : takeReasons(*till, trial.reasons))
            if (line.startsWith("result ")) {
                const QList<QByteArray> f = line.split(' ');
                trial.stored += f.value(1).toLongLong();
                trial.refused += f.value(2).toLongLong();
            }
    trial.inDatabase = count(dmr, "select count(*) from ZOLT.PAYMENT") - paymentsBefore;

    const QHash<qint64, double> stored = debts(dmr);
    dmr.RecalcAllCustomers(at(dmr.AccDate()), int(count(dmr, "select DEBTMODE from ZOLT.MAIN_CFG")));
    dmr.CommitWork();
    const QHash<qint64, double> recalculated = debts(dmr);
    for (auto it = recalculated.cbegin(); it != recalculated.cend(); ++it) {
        const double off = std::abs(stored.value(it.key()) - it.value());
        if (off >= 0.005) {
            ++trial.differing;
            trial.offBy += off;
        }
    }
    trial.load = LoadAverage();
    return trial;
}

void printTrial(const TTrial &t, double oneRate)
{
    if (!t.failure.isEmpty()) {
        std::printf("  %8d  FAILED: %s\n", t.cashiers, qPrintable(t.failure));
    } else {
        std::printf("  %8d  %7lld  %8.1f  %5s  %7lld  %9d  %10.2f  %5.2f  %s\n", t.cashiers,
            static_cast<long long>(t.stored), t.rate(),
            oneRate > 0 ? qPrintable(QString::number(t.rate() / oneRate, 'f', 2)) : "-",
            static_cast<long long>(t.refused), t.differing, t.offBy, t.load, qPrintable(t.close));
        if (t.inDatabase != t.stored)
            std::printf("            the cashiers stored %lld payments, the database holds %lld more\n",
                static_cast<long long>(t.stored), static_cast<long long>(t.inDatabase));
    }
    // The commonest messages the refused cashiers were shown.
    QList<QPair<qint64, QString>> reasons;
    for (auto it = t.reasons.cbegin(); it != t.reasons.cend(); ++it)
        reasons.append({ it.value(), it.key() });
    std::sort(reasons.begin(), reasons.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (qsizetype i = 0; i < std::min<qsizetype>(reasons.size(), 4); ++i)
        std::printf("            %6lld x \"%s\"\n", static_cast<long long>(reasons.at(i).first),
            qPrintable(reasons.at(i).second));
    if (reasons.size() > 4)
        std::printf("            and %lld other messages\n", static_cast<long long>(reasons.size() - 4));
    std::fflush(stdout);
}

bool run(const char *engine, TDMR &dmr, const TOptions &options)
{
    std::printf("%s, %d customers, %d s a trial\n", engine, options.customers, options.seconds);
    QElapsedTimer clock;
    clock.start();
    OperatorData::Generate(dmr, options.customers);
    dmr.RecalcAllCustomers(at(OperatorData::AccMonth), 0);
    dmr.CommitWork();
    std::printf("  operator generated and recalculated in %.1f s\n", clock.nsecsElapsed() / 1e9);
    std::printf("  %8s  %7s  %8s  %5s  %7s  %9s  %10s  %5s  %s\n", "cashiers", "stored", "a second", "x one", "refused",
        "differing", "off by", "load", "month closed");
    std::fflush(stdout);

    TBenchScratchFolder scratch;
    QList<TTrial> trials;
    double oneRate = 0;
    for (int cashiers : options.cashiers) {
        trials << runTrial(dmr, scratch, options, cashiers);
        if (cashiers == 1 && oneRate == 0 && trials.constLast().failure.isEmpty())
            oneRate = trials.constLast().rate();
        printTrial(trials.constLast(), oneRate);
    }

    bool clean = true, ran = true;
    for (const TTrial &t : trials) {
        ran = ran && t.failure.isEmpty();
        clean = clean && t.failure.isEmpty() && t.refused == 0 && t.differing == 0;
    }
    std::printf("  target 0 refused and 0 differing at every count: %s\n", clean ? "met" : "NOT met");
    if (qstrcmp(engine, "PostgreSQL") == 0)
        for (const TTrial &t : trials)
            if (t.cashiers == 4 && t.failure.isEmpty() && oneRate > 0)
                std::printf("  target 4 cashiers store at least 2.5 times what one does: %.2f times, %s\n",
                    t.rate() / oneRate, t.rate() >= 2.5 * oneRate ? "met" : "NOT met");
    std::printf("  %.0f s in all\n", clock.nsecsElapsed() / 1e9);
    std::fflush(stdout);
    return ran;
}

// False with a message when the arguments say something the bench does not know.
bool parse(const QStringList &arguments, TOptions &options, TProgramOptions &program)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("sqlite") || a == QLatin1String("pg")) {
            options.only = a;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            std::printf("%s wants a value\n", qPrintable(a));
            return false;
        }
        const QString value = arguments.at(++i);
        bool number = true;
        const auto positive = [&number](const QString &text) {
            const int n = text.toInt(&number);
            number = number && n > 0;
            return n;
        };
        if (a == QLatin1String("--cashiers")) {
            options.cashiers.clear();
            for (const QString &n : value.split(u','))
                if (number)
                    options.cashiers << positive(n);
        } else if (a == QLatin1String("--customers")) {
            options.customers = program.customers = positive(value);
        } else if (a == QLatin1String("--seconds")) {
            options.seconds = positive(value);
        } else if (a == QLatin1String("--seed")) {
            program.seed = value.toUInt(&number);
        } else if (a == QLatin1String("--role")) {
            program.role = value;
        } else if (a == QLatin1String("--connections")) {
            program.connections = value;
        } else if (a == QLatin1String("--settings")) {
            program.settings = value;
        } else {
            std::printf("unknown argument \"%s\"\n", qPrintable(a));
            return false;
        }
        if (!number) {
            std::printf("%s wants a number above 0 (--cashiers a list of them, as 1,2,4,8)\n", qPrintable(a));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The programs' windows are never shown on a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    GuardedApplication app(argc, argv);
    TOptions options;
    TProgramOptions program;
    if (!parse(QCoreApplication::arguments(), options, program))
        return 2;
    if (!program.role.isEmpty())
        return RunProgram(program);
    bool ran = true;
    const bool reached = ForEachBenchDatabase(
        options.only, [&](const char *engine, TDMR &dmr) { ran = run(engine, dmr, options) && ran; });
    return reached && ran ? 0 : 1;
}
