/*
 * Test doubles for the five services. Each fake's constructor swaps itself into the service slot
 * and keeps what the slot held, and its destructor swaps that back, so fakes nested in one test
 * must end in reverse order. Each call takes its scripted answer from the front of a queue and is
 * also appended to a public list the test can inspect.
 */
#include "ServiceFakes.h"

FakeMessageService::FakeMessageService()
    : m_previous(Services::setMessages(this))
{
}

FakeMessageService::~FakeMessageService()
{
    Services::setMessages(m_previous);
}

TModalResult FakeMessageService::present(const MessageRequest &request)
{
    // The request is recorded before any answer is chosen, so scripted, default and fallback
    // answers all appear in `requests`.
    requests << request;
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    if (defaultAnswer != mrNone)
        return defaultAnswer;
    // With no script and no default, the answer follows the buttons in the fixed order Yes, OK,
    // No, else Cancel: mbYesNoCancel gives mrYes, a zero mask counts as OK and gives mrOk, and
    // mbAbort alone gives mrCancel.
    const TMsgDlgButtons buttons = request.buttons ? request.buttons : TMsgDlgButtons(mbOK);
    if (buttons & mbYes)
        return mrYes;
    if (buttons & mbOK)
        return mrOk;
    if (buttons & mbNo)
        return mrNo;
    return mrCancel;
}

FakeDialogService::FakeDialogService()
    : m_previous(Services::setDialogs(this))
{
}

FakeDialogService::~FakeDialogService()
{
    Services::setDialogs(m_previous);
}

bool FakeDialogService::take(QList<FileAnswer> &answers, FileDialogRequest &request)
{
    // The request is recorded as the caller passed it, before a chosen file name and filter index
    // overwrite it; a cancel leaves the caller's request untouched.
    fileRequests << request;
    if (answers.isEmpty())
        return false;
    const FileAnswer answer = answers.takeFirst();
    if (answer.fileName.isEmpty())
        return false;
    request.fileName = answer.fileName;
    request.filterIndex = answer.filterIndex;
    return true;
}

bool FakeDialogService::chooseColor(QColor &color)
{
    const std::optional<QColor> answer = m_colors.isEmpty() ? std::nullopt : m_colors.takeFirst();
    if (answer)
        color = *answer;
    return answer.has_value();
}

bool FakeDialogService::chooseFont(QFont &font, QColor &)
{
    const std::optional<QFont> answer = m_fonts.isEmpty() ? std::nullopt : m_fonts.takeFirst();
    if (answer)
        font = *answer;
    return answer.has_value();
}

bool FakeDialogService::inputQuery(const QString &caption, const QString &prompt, QString &value)
{
    // The preset is recorded before a scripted text replaces `value`; a cancel leaves `value` as
    // it was.
    inputRequests << InputRequest{caption, prompt, value};
    const std::optional<QString> answer = m_inputs.isEmpty() ? std::nullopt : m_inputs.takeFirst();
    if (answer)
        value = *answer;
    return answer.has_value();
}

FakeClock::FakeClock(const QDateTime &start)
    : m_now(start)
    , m_previous(Services::setClock(this))
{
}

FakeClock::~FakeClock()
{
    Services::setClock(m_previous);
}

void FakeClock::advance(qint64 msecs)
{
    m_now = m_now.addMSecs(msecs);
    // The tick count starts at 1000 and moves by the same milliseconds as the date-time.
    m_ticks += quint64(msecs);
}

FakeShellService::FakeShellService()
    : m_previous(Services::setShell(this))
{
}

FakeShellService::~FakeShellService()
{
    Services::setShell(m_previous);
}

bool FakeShellService::openDocument(const QString &pathOrUrl)
{
    opened << pathOrUrl;
    return succeed;
}

bool FakeShellService::startProgram(const QString &program, const QStringList &arguments, const QString &)
{
    // Records one string per call: program "app" with arguments "-a" and "b" gives "app -a b". The
    // working directory is not recorded.
    started << (QStringList { program } + arguments).join(QLatin1Char(' '));
    return succeed;
}

FakeReachability::FakeReachability()
    : m_previous(Services::setReachability(this))
{
}

FakeReachability::~FakeReachability()
{
    Services::setReachability(m_previous);
}

bool FakeReachability::ping(const QString &host, int, quint16)
{
    pinged << host;
    return reachable.contains(host);
}
