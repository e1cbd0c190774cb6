#include "Programs.h"

#include "Guard.h"
#include "MemTable.h"
#include "ServiceFakes.h"
#include "XmlSettingsStorage.h"
#include "dmuDM.h"
#include "dmuDebtCalc.h"
#include "dmuRDM.h"
#include "frmuCustomerPayment.h"
#include "frmuDebtCalc.h"
#include "uSession.h"
#include "uSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>

namespace {

// What the bench tells the program, a line at a time on the standard input.
class TControlInput
{
public:
    // The next line; without `wait` an empty one when none has come yet. The end of the input reads as "stop".
    QByteArray next(bool wait)
    {
        for (;;) {
            if (const qsizetype end = m_buffer.indexOf('\n'); end >= 0) {
                const QByteArray line = m_buffer.left(end).trimmed();
                m_buffer.remove(0, end + 1);
                return line;
            }
            if (m_ended)
                return QByteArrayLiteral("stop");
            pollfd input { STDIN_FILENO, POLLIN, 0 };
            const int ready = poll(&input, 1, wait ? -1 : 0);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                return {};
            char chunk[256];
            const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
            if (n > 0)
                m_buffer.append(chunk, n);
            else if (n == 0 || errno != EINTR)
                m_ended = true;
        }
    }

    // Waits for `line`; false when the input ended first.
    bool waitFor(const char *line)
    {
        for (QByteArray got = next(true); got != line; got = next(true))
            if (got == "stop" && qstrcmp(line, "stop") != 0)
                return false;
        return true;
    }

private:
    QByteArray m_buffer;
    bool m_ended = false;
};

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The program as a user starts it: its data modules, then the session's connect with the login dialog answered
// by the bench's user. Message boxes are recorded and answered "Yes"; a failure that reaches an event's edge is
// shown in an error box, as the main window's handler shows it.
struct TProgram
{
    explicit TProgram(const TProgramOptions &options)
    {
        SettingsStorage().setFileName(options.settings);
        SettingsStorage().clear();
        AppSettings() = TAppSettings::defaults();
        messages.defaultAnswer = mrYes;
        previousHandler = setExceptionHandler([](const QString &text) { Services::messages()->error(text); });
        DMR = &dmr;
        dm = std::make_unique<TDM>(&dmr);
        DM = dm.get();
        calc = std::make_unique<TdmDebtCalc>(&dmr);
        dmDebtCalc = calc.get();
        Session::TConnectHooks hooks;
        hooks.loginDialog = [](QString &user, QString &password, QString &database, const QStringList &) {
            user = QStringLiteral("vmdemo");
            password = QStringLiteral("wisp");
            database = QStringLiteral("BENCH");
            return true;
        };
        session = Session::Connect(hooks, options.connections);
    }
    ~TProgram()
    {
        if (session.connected)
            Session::LogOut({});
        dmDebtCalc = nullptr;
        calc.reset();
        DM = nullptr;
        dm.reset();
        DMR = nullptr;
        setExceptionHandler(previousHandler);
    }

    // The error boxes shown so far, each on one line (its lines parted by " / "); the record starts afresh.
    QStringList takeErrors()
    {
        QStringList errors;
        for (const MessageRequest &box : messages.requests)
            if (box.type == mtError || box.type == mtWarning)
                errors << QString(box.text).replace(u'\r', QStringLiteral(" / ")).simplified();
        messages.requests.clear();
        return errors;
    }

    // Tells the bench the program is up, or why it is not; false when it is not.
    bool announce()
    {
        if (session.connected) {
            say(QStringLiteral("ready"));
            return true;
        }
        const QStringList errors = takeErrors();
        say(QStringLiteral("failed ") + (errors.isEmpty() ? QStringLiteral("no connection") : errors.join(u' ')));
        return false;
    }

    FakeMessageService messages;
    ExceptionHandler previousHandler;
    TDMR dmr;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TdmDebtCalc> calc;
    Session::TConnectResult session;
};

// Acts on a dialog of type T the moment it shows, from the event loop of the call that shows it, as the user
// facing it does.
template <class T> class TOnShown : public QObject
{
public:
    explicit TOnShown(std::function<void(T *)> act)
        : m_act(std::move(act))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (T *dialog = qobject_cast<T *>(watched))
                QMetaObject::invokeMethod(
                    dialog, [this, dialog] { m_act(dialog); }, Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void(T *)> m_act;
};

void reportReasons(const QMap<QString, qint64> &reasons)
{
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        say(QStringLiteral("reason %1 %2").arg(it.value()).arg(it.key()));
}

// Payment after payment for a customer drawn at random: the card's payment window with the sum typed in and
// "Добавить" pressed; a window that stays open refused the payment, and "Отмена" closes it.
int runCashier(const TProgramOptions &options)
{
    TProgram program(options);
    TControlInput control;
    if (!program.announce() || !control.waitFor("go"))
        return 1;
    std::mt19937 random(options.seed);
    double sum = 0;
    TOnShown<TfrmCustomerPayment> cashier([&sum](TfrmCustomerPayment *dialog) {
        dialog->mdTempDataSet->FieldByName(QStringLiteral("PAY_SUM"))->SetValue(sum);
        QTest::mouseClick(dialog->btnAdd, Qt::LeftButton);
        if (dialog->isVisible())
            QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    });
    qint64 stored = 0, refused = 0;
    QMap<QString, qint64> reasons;
    // The keys and sums a message names differ from payment to payment; the message itself is what is counted.
    static const QRegularExpression figures(QStringLiteral("\\d+"));
    while (control.next(false) != "stop") {
        const int customer = 1 + int(random() % unsigned(options.customers));
        sum = double(100 + random() % 49900) / 100;
        // The card's button that opens the window is an edge where a failure becomes an error box.
        bool paid = false;
        guard([&] { paid = executeCustomerPayment(customer); });
        const QStringList errors = program.takeErrors();
        if (paid) {
            ++stored;
            continue;
        }
        ++refused;
        ++reasons[errors.isEmpty() ? QStringLiteral("(the window closed without a message)")
                                   : QString(errors.constLast()).replace(figures, QStringLiteral("#"))];
    }
    reportReasons(reasons);
    say(QStringLiteral("result %1 %2").arg(stored).arg(refused));
    return 0;
}

// The queue worked off again and again, as every window that refreshes the customers' debts works it, with the
// open month and debt mode its program read when it connected; once more after the cashiers ended.
int runQueue(const TProgramOptions &options)
{
    TProgram program(options);
    TControlInput control;
    if (!program.announce() || !control.waitFor("go"))
        return 1;
    const TDM::TMainCfg cfg = program.session.mainCfg;
    do
        DMR->CheckInvalidCustDebt(cfg.debtMode, cfg.accDate);
    while (control.next(false) != "stop");
    DMR->CheckInvalidCustDebt(cfg.debtMode, cfg.accDate);
    return 0;
}

// "Новый период" when the bench says so: the close's dialog and its "Пуск".
int runCloser(const TProgramOptions &options)
{
    TProgram program(options);
    TControlInput control;
    if (!program.announce() || !control.waitFor("close"))
        return 1;
    TOnShown<TfrmDebtCalc> accountant(
        [](TfrmDebtCalc *dialog) { QTest::mouseClick(dialog->actStart, Qt::LeftButton); });
    const QDate before = DM->OpenMainCFG(true).accDate;
    QElapsedTimer clock;
    clock.start();
    bool closed = false;
    guard([&] { closed = executeMonthClose(); });
    const double seconds = clock.nsecsElapsed() / 1e9;
    QMap<QString, qint64> reasons;
    for (const QString &error : program.takeErrors())
        ++reasons[error];
    reportReasons(reasons);
    say(QStringLiteral("closed %1 %2 %3")
            .arg(closed ? 1 : 0)
            .arg(seconds, 0, 'f', 2)
            .arg(before.toString(QStringLiteral("MM.yyyy"))));
    return 0;
}

} // namespace

int RunProgram(const TProgramOptions &options)
{
    if (options.role == QLatin1String("cashier"))
        return runCashier(options);
    if (options.role == QLatin1String("queue"))
        return runQueue(options);
    if (options.role == QLatin1String("closer"))
        return runCloser(options);
    say(QStringLiteral("failed no such role: ") + options.role);
    return 2;
}
