// What the operator reads: the login's refusals in Russian with the dialog back after them, Qt's and the
// datasets' texts in the interface language, the damaged settings file's box, and every error box in the log as
// one line naming its window.
#include "StartupFixture.h"

#include "ComponentRegistry.h"
#include "DataSet.h"
#include "FR_Class.h"
#include "FR_DBSet.h"
#include "Exceptions.h"
#include "Formats.h"
#include "LogSink.h"
#include "MaskEdit.h"
#include "MemTable.h"

#include <QDialog>
#include <QFileSystemModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// Adds to the startup fixture a log file under the test's own folder, a reader for its lines, and
// a way to set the interface language in the settings before a main window is made.
class OperatorTexts : public StartupFixture
{
protected:
    // Undoes what startLog set up before the base fixture's own teardown runs, so that the next
    // test does not log into this test's file.
    void TearDown() override
    {
        setPlatformLogSink({});
        SetLogFile(QString());
        StartupFixture::TearDown();
    }

    // The log file of the program, with the log service installed as the program installs it.
    void startLog()
    {
        // Installs the log service first, as the program does, and only then points it at the file
        // under the test's folder; the tests call this before makeMain so that boxes shown during
        // start are logged.
        InstallLogService();
        SetLogFile(logFile());
    }
    QString logFile() const { return m_dir.filePath(QStringLiteral("log/tarvik.log")); }
    // Returns an empty list when the file cannot be opened, for example when nothing has been
    // logged yet. Empty parts are skipped, so a trailing newline adds no line.
    QStringList logLines() const
    {
        QFile f(logFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The lines that hold `text`.
    QStringList logged(const QString &text) const { return logLines().filter(text); }

    // Writes the language to the settings and flushes them, so the main window made next starts in
    // that language. It must therefore be called before makeMain.
    void setLanguage(const char *language)
    {
        SettingsStorage().writeString(QStringLiteral("preferences\\UILanguage"), QString::fromLatin1(language));
        SettingsStorage().flush();
    }
};

// The message of what `act` throws.
QString thrown(const std::function<void()> &act)
{
    // Only exceptions derived from std::exception are caught; any other kind passes on to the
    // test. When nothing is thrown, a fixed text comes back, so EXPECT_EQ shows that case plainly
    // instead of comparing against an empty string.
    try {
        act();
    } catch (const std::exception &e) {
        return exceptionMessage(e);
    }
    return QStringLiteral("nothing was thrown");
}

} // namespace

TEST_F(OperatorTexts, ARefusedDatabaseIsToldInRussianWithAnOkBoxAndTheLoginDialogComesBack)
{
    struct Case
    {
        const char *name;
        QString connection;
        QString text; // the box's whole text
    };
    // Lies in a folder that is never made, and the end of the test checks that the failed login
    // did not create it.
    const QString missing = m_dir.filePath(QStringLiteral("elsewhere/none.db"));
    const QString notADatabase = m_dir.filePath(QStringLiteral("notes.db"));
    {
        QFile f(notADatabase);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Fills the file with 8192 bytes of plain text, so it exists but holds no database.
        f.write(QByteArray(8192, 'x'));
    }
    // Each case pairs one connection string with the whole text of the single error box it must
    // bring: the title, a carriage return, then the reason.
    const Case cases[] = {
        { "a missing file", QStringLiteral("Provider=SQLite;Data Source=%1;").arg(missing),
            QStringLiteral("База данных не найдена\rФайл базы данных %1 не найден").arg(missing) },
        { "a file that is no database", QStringLiteral("Provider=SQLite;Data Source=%1;").arg(notADatabase),
            QStringLiteral("База данных повреждена\rФайл базы данных %1 поврежден: файл не является базой данных")
                .arg(notADatabase) },
        { "a connection file without a database file", QStringLiteral("Provider=SQLite;"),
            QStringLiteral("Ошибка соединения с базой данных\r"
                           "В строке подключения не указан файл базы данных (Data Source)") },
        { "an unknown provider", QStringLiteral("Provider=Oracle;Data Source=x;"),
            QStringLiteral("Ошибка соединения с базой данных\rНеизвестный поставщик данных: Oracle") },
    };
    TfrmMain *m = makeMain();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeUdl(QStringLiteral("TEST"), c.connection);
        m_messages.requests.clear();
        QString userShownAgain;
        // Types the same user for every case, so the dialog that comes back can be checked against
        // it.
        tarvik::test::ModalAnswer &typed = answerLogin(QStringLiteral("petrov"), QStringLiteral("wisp"));
        // Fires only once the first answer has been given and the dialog is visible again. It then
        // records the user name the dialog kept and cancels, which ends the login without any
        // further box.
        tarvik::test::ModalAnswer &again
            = whenReady([&typed] { return typed.ran() && frmPasswordDlg && frmPasswordDlg->isVisible(); },
                [&userShownAgain] {
                    userShownAgain = frmPasswordDlg->edUserName->text();
                    QTest::mouseClick(frmPasswordDlg->btnCancel, Qt::LeftButton);
                });
        m->actFileDatabaseConnect->trigger();
        EXPECT_TRUE(again.ran()) << "the login dialog did not come back";
        EXPECT_EQ(userShownAgain, QStringLiteral("petrov")) << "the dialog comes back with what was typed";
        EXPECT_FALSE(isConnected());
        ASSERT_EQ(m_messages.requests.size(), 1) << "a cancelled dialog says nothing more";
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        // The refusal offers only OK; no question is asked.
        EXPECT_EQ(m_messages.requests[0].buttons, TMsgDlgButtons(mbOK));
        EXPECT_EQ(m_messages.lastText(), c.text);
    }
    // Without Create If Missing, a failed login never makes the database file.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(OperatorTexts, TheLoginDialogComesBackUntilTheDatabaseOpens)
{
    // The file does not exist at first, so the first login is refused with the not-found box.
    const QString file = m_dir.filePath(QStringLiteral("later.db"));
    writeUdl(QStringLiteral("TEST"), QStringLiteral("Provider=SQLite;Data Source=%1;").arg(file));
    TfrmMain *m = makeMain();
    tarvik::test::ModalAnswer &first = answerLogin(QStringLiteral("vmdemo"), QStringLiteral("wisp"));
    // The user mends the connection file while the box is up, and confirms the dialog that came back.
    whenReady([&first] { return first.ran() && frmPasswordDlg && frmPasswordDlg->isVisible(); },
        [this, file] {
            // Rewrites the connection file with Create If Missing=True while the dialog is back.
            // The OK that follows makes a second attempt, which creates the file and opens the
            // session; that is why only the first box is counted.
            writeUdl(QStringLiteral("TEST"),
                QStringLiteral("Provider=SQLite;Data Source=%1;Create If Missing=True;").arg(file));
            QTest::mouseClick(frmPasswordDlg->btnOk, Qt::LeftButton);
        });
    m->actFileDatabaseConnect->trigger();
    EXPECT_TRUE(isConnected()) << m_messages.lastText().toStdString();
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_TRUE(m_messages.requests[0].text.startsWith(QStringLiteral("База данных не найдена\r")));
}

TEST_F(OperatorTexts, TheEnginesRefusalsReadInRussianNamingWhatTheyQuote)
{
    makeMain();
    makeDatabase();
    login();
    ASSERT_TRUE(isConnected());
    TADOConnection &c = *DMR->dbConnection();
    struct Case
    {
        const char *sql;
        QString text;
    };
    // STREET_ID 0 is expected to exist already in the made database, so the insert breaks
    // uniqueness. Each of the other statements names a missing table, a missing column or
    // misspelled syntax, and the expected text quotes exactly that name.
    const Case cases[] = {
        { "insert into ZOLT.STREET (STREET_ID, STREET_NAME) values (0, 'Вторая нулевая')",
            QStringLiteral("повторяется значение, которое должно быть единственным: STREET.STREET_ID") },
        { "insert into ZOLT.NO_SUCH_TABLE values (1)", QStringLiteral("нет таблицы ZOLT.NO_SUCH_TABLE") },
        { "select NO_SUCH_COLUMN from ZOLT.STREET", QStringLiteral("нет столбца NO_SUCH_COLUMN") },
        { "selec 1", QStringLiteral("синтаксическая ошибка рядом с \"selec\"") },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.sql);
        EXPECT_EQ(thrown([&] { c.Execute(QString::fromUtf8(k.sql)); }), k.text);
    }
    // Triggered with the session open, before the read-only part logs in again.
    m_main->actFileDatabaseConnect->trigger();

    // A file that takes no changes says so when a change is written.
    setReadOnly(true);
    // Answers OK to a box the read-only login may bring, so the login goes on.
    m_messages.answer(mrOk);
    login();
    ASSERT_TRUE(isConnected());
    EXPECT_EQ(thrown([&] { DMR->dbConnection()->Execute(QStringLiteral("delete from ZOLT.STREET")); }),
        QStringLiteral("база данных открыта только для чтения: изменения не записываются"));
    m_main->actFileDatabaseConnect->trigger();
    // Puts the file back to writable after the session is ended.
    setReadOnly(false);
}

TEST_F(OperatorTexts, QtsFileDialogsAndTheDatasetsMessagesFollowTheInterfaceLanguage)
{
    struct Case
    {
        const char *language;
        const char *folder; // the type a file dialog shows for a folder
        const char *allFiles; // Qt's own filter of the file dialogs
        const char *required;
        const char *notAnInteger;
        const char *notADate;
        const char *maskUnfilled;
    };
    const Case cases[] = {
        { "ru", "Папка", "Все файлы (*)", "mdTexts: Поле 'NAME' должно быть заполнено",
            "'abc' - недопустимое значение поля 'N' (целое число)", "'31.02.2020' - недопустимое значение (дата)",
            "Значение введено не полностью. Клавиша Esc отменяет изменения" },
        { "en", "Folder", "All Files (*)", "mdTexts: Field 'NAME' must have a value",
            "'abc' is not a valid integer value for field 'N'", "'31.02.2020' is not a valid date",
            "Invalid input value.  Use escape key to abandon changes" },
    };
    // Makes a folder with one subfolder, so the file model has a folder entry whose type text can
    // be read.
    QDir(m_dir.path()).mkpath(QStringLiteral("browse/sub"));
    const QString browse = m_dir.filePath(QStringLiteral("browse"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        setLanguage(c.language);
        makeMain();

        QFileSystemModel model;
        // QFileSystemModel loads in the background, so the test first waits for the folder to load
        // and then waits until the type of the entry is filled in.
        QSignalSpy loaded(&model, &QFileSystemModel::directoryLoaded);
        model.setRootPath(browse);
        ASSERT_TRUE(loaded.wait());
        const QModelIndex sub = model.index(browse + QStringLiteral("/sub"));
        ASSERT_TRUE(waitUntil([&] { return !model.type(sub).isEmpty(); }));
        EXPECT_EQ(model.type(sub), QString::fromUtf8(c.folder));
        // Asks Qt's translator directly for the file dialog's own filter text in the QFileDialog
        // context.
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "All Files (*)"), QString::fromUtf8(c.allFiles));

        TMemTable t;
        t.setObjectName(QStringLiteral("mdTexts"));
        // NAME is required and Append leaves it empty, so Post must refuse. N is an integer field,
        // so setting "abc" must refuse too. Cancel then drops the unposted row.
        t.AddField<TStringField>(QStringLiteral("NAME"))->SetRequired(true);
        TField *n = t.AddField<TIntegerField>(QStringLiteral("N"));
        t.Open();
        t.Append();
        EXPECT_EQ(thrown([&] { t.Post(); }), QString::fromUtf8(c.required));
        EXPECT_EQ(thrown([&] { n->SetAsString(QStringLiteral("abc")); }), QString::fromUtf8(c.notAnInteger));
        t.Cancel();
        EXPECT_EQ(thrown([] { StrToDate(QStringLiteral("31.02.2020")); }), QString::fromUtf8(c.notADate));

        TCustomMaskEdit phone;
        // With a mask of two digits, a dash and two digits, and nothing typed, marking the editor
        // as modified makes ValidateEdit refuse the unfilled value.
        phone.SetMaskText(QStringLiteral("00-00;1;_"));
        phone.SetModified(true);
        EXPECT_EQ(thrown([&] { phone.ValidateEdit(); }), QString::fromUtf8(c.maskUnfilled));
        // Drops the main window so that the next case makes a new one in its own language.
        m_main.reset();
    }
}

TEST_F(OperatorTexts, AReportsExpressionThatCannotBeWorkedOutIsToldInTheInterfaceLanguage)
{
    struct Case
    {
        const char *language;
        const char *expression;
        const char *reason;
    };
    const Case cases[] = {
        { "ru", "[1 +]", "В выражении не хватает операнда" },
        { "ru", "[FORMATFLOAT('#.##', [NAME])]", "Значение (строка) нельзя привести к типу (число)" },
        { "ru", "[YEAROF(9999999)]", "'9999999' - недопустимое значение (дата)" },
        { "ru", "[SUM([NAME]", "В выражении не закрыта скобка" },
        { "en", "[1 +]", "Missing operand in expression" },
        { "en", "[FORMATFLOAT('#.##', [NAME])]", "Could not convert variant of type (String) into type (Double)" },
        { "en", "[YEAROF(9999999)]", "'9999999' is not a valid date" },
    };
    // Registers the module as an owner and frNames as its component over a one-row table, so the
    // report's master band can find its data set by that name.
    QObject module;
    module.setObjectName(QStringLiteral("DMTexts"));
    ComponentRegistry::instance().registerOwner(&module, QStringLiteral("DMTexts"));
    TMemTable names;
    names.LoadData({ TFieldDef(QStringLiteral("NAME"), ftString, 20) }, { { QStringLiteral("Антонов") } });
    TfrDBDataSet source;
    source.setObjectName(QStringLiteral("frNames"));
    source.SetDataSet(&names);
    ComponentRegistry::instance().registerComponent(&module, &source, QStringLiteral("frNames"));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.expression);
        setLanguage(c.language);
        makeMain();
        // The report belongs to the registered module, so that the band's FormatText "frNames" can
        // be resolved against it.
        TfrReport report { &module };
        report.setObjectName(QStringLiteral("Report1"));
        report.ShowProgress = false;
        TfrPage *page = report.Pages().GetPage(report.Pages().Add());
        auto *band = new TfrBandView;
        band->SetBandType(btMasterData);
        band->Name = QStringLiteral("MasterData1");
        band->Top = 100;
        band->Width = 700;
        band->Height = 20;
        band->FormatText = QStringLiteral("frNames");
        page->AddObject(band);
        // The summary band and the Total memo both start at Top 200. That places the memo in the
        // summary band, so its expression is worked out once, after the single master row.
        auto *summary = new TfrBandView;
        summary->SetBandType(btReportSummary);
        summary->Name = QStringLiteral("Summary");
        summary->Top = 200;
        summary->Width = 700;
        summary->Height = 20;
        page->AddObject(summary);
        auto *memo = new TfrMemoView;
        memo->Name = QStringLiteral("Total");
        memo->Left = 40;
        memo->Top = 200;
        memo->Width = 300;
        memo->Height = 20;
        memo->Memo = QStringList { QString::fromUtf8(c.expression) };
        page->AddObject(memo);
        m_messages.requests.clear();
        // Building fails and shows exactly one box. The box holds the expression followed by a
        // blank line, names the memo Total, and ends with the reason.
        EXPECT_FALSE(report.BuildReport());
        ASSERT_EQ(m_messages.requests.size(), 1);
        const QString text = m_messages.lastText();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.expression) + QStringLiteral("\r\r"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(" Total\r"))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.reason))) << text.toStdString();
        m_main.reset();
    }
    // Unregisters the module, so the registry keeps no pointer to a module that lives only on this
    // test's stack.
    ComponentRegistry::instance().unregister(&module);
}

TEST_F(OperatorTexts, TheDamagedSettingsBoxReadsAsSentencesAndIsLogged)
{
    {
        QFile f(settingsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file breaks off inside the closing tag, so reading it fails partway.
        f.write("<?xml version=\"1.0\"?>\n<Configuration><preferences><HTTPPort>8123</HTTPPort></prefer");
    }
    startLog();
    makeMain();
    ASSERT_EQ(m_messages.requests.size(), 1);
    const QString text = m_messages.lastText();
    EXPECT_TRUE(text.contains(QStringLiteral("взяты по умолчанию. Его копия сохранена как ") + settingsFile()
        + QStringLiteral(".bad")))
        << text.toStdString();
    // One line, the box's.
    const QStringList lines = logged(QStringLiteral("settings.xml"));
    ASSERT_EQ(lines.size(), 1) << logLines().join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("взяты по умолчанию. Его копия"))) << lines[0].toStdString();
}

TEST_F(OperatorTexts, EveryErrorBoxIsLoggedAsOneLineNamingTheWindowInFront)
{
    startLog();
    TfrmMain *m = makeMain();
    showMain();

    // A dialog in front: the box belongs to it.
    QDialog guide(m);
    guide.setWindowTitle(QStringLiteral("\"Улицы\" справочник"));
    // Runs while guide.exec() is modal. A warning and a question are shown with the dialog in
    // front, then reject ends exec so the test can go on.
    whenReady([&guide] { return guide.isVisible(); },
        [&guide] {
            // The carriage return in the text appears in the log line as " | ", as the check
            // further down expects.
            Services::messages()->warning(QStringLiteral("\"Садовая\" удалить нельзя,\rт.к. есть ссылка на дома"));
            Services::messages()->confirm(QStringLiteral("Удалять запись? Садовая"));
            guide.reject();
        });
    guide.exec();

    // A child window of the main window in front: the box belongs to the child.
    auto *child = new QWidget;
    child->setWindowTitle(QStringLiteral("Платежи"));
    m->mdiArea->addSubWindow(child)->show();
    m->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m));
    // Makes the child the active sub-window of an active main window, so the next box is
    // attributed to "Платежи".
    m->mdiArea->setActiveSubWindow(m->mdiArea->subWindowList().constLast());
    // The trailing carriage returns do not reach the log: the expected line ends right after the
    // last word.
    Services::messages()->error(QStringLiteral("Не выбран источник платежа\r\r"));
    Services::messages()->information(QStringLiteral("Платеж записан"));

    const QString all = logLines().join('\n');
    const QStringList refusal = logged(QStringLiteral("Садовая"));
    ASSERT_EQ(refusal.size(), 1) << all.toStdString();
    EXPECT_TRUE(refusal[0].endsWith(
        QStringLiteral(" ERROR: \"Улицы\" справочник: \"Садовая\" удалить нельзя, | т.к. есть ссылка на дома")))
        << refusal[0].toStdString();
    const QStringList error = logged(QStringLiteral("источник"));
    ASSERT_EQ(error.size(), 1) << all.toStdString();
    EXPECT_TRUE(error[0].endsWith(QStringLiteral(" ERROR: Платежи: Не выбран источник платежа"))) << error[0].toStdString();
    // Only warnings and errors are logged. A question and an information box leave no line.
    EXPECT_FALSE(all.contains(QStringLiteral("Удалять запись"))) << "a question is no error";
    EXPECT_FALSE(all.contains(QStringLiteral("Платеж записан"))) << "nor is a notice";
}

TEST_F(OperatorTexts, TheRussianMenusKeepTheLanguageChoiceInEnglish)
{
    // The shipped dictionaries beside the program, under its name.
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QDir().mkpath(programFolder());
    for (const char *language : { "en", "ru" }) {
        const QString shipped = QStringLiteral(TARVIK_SOURCE_DIR "/resources/dictionaries/tarvik_%1.ini")
                                    .arg(QLatin1String(language));
        ASSERT_TRUE(QFile::copy(shipped,
            programFolder() + name + QLatin1Char('_') + QLatin1String(language) + QStringLiteral(".ini")));
    }
    setLanguage("ru");
    TfrmMain *m = makeMain();
    showMain();
    EXPECT_EQ(m->actShowCustList->text(), QStringLiteral("Абоненты"));
    // Whoever cannot read the language shown still finds the way back.
    EXPECT_EQ(m->actSelectUILanguage->text(), QStringLiteral("Select UI Language"));
}

TEST_F(OperatorTexts, WithoutAManualTheHelpKeySaysSoInTheInterfaceLanguage)
{
    struct Case
    {
        const char *language;
        const char *notFound; // the box's text, %1 the manual's file
    };
    const Case cases[] = {
        { "ru", "Файл %1 не найден" },
        { "en", "File : %1 not found" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        setLanguage(c.language);
        TfrmMain *m = makeMain();
        showMain();
        const QString manual = m->ManualFileName();
        // The manual's name carries the interface language, for example _ru.chm for Russian.
        ASSERT_TRUE(manual.endsWith(QStringLiteral("_%1.chm").arg(QLatin1String(c.language)))) << manual.toStdString();
        m_messages.requests.clear();
        m->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m));
        // No manual file exists yet, so F1 brings one box naming the file and asks the shell to
        // open nothing.
        QTest::keyClick(m, Qt::Key_F1);
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.lastText(), QString::fromUtf8(c.notFound).arg(manual));
        EXPECT_TRUE(m_shell.opened.isEmpty());

        // The manual beside the program opens, and nothing is said.
        QFile file(manual);
        // An empty file is enough: F1 now passes it to the shell, and the box count stays at one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        QTest::keyClick(m, Qt::Key_F1);
        EXPECT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_shell.opened, QStringList { manual });
        m_shell.opened.clear();
        // Cleared and reset, so the next language starts with no boxes, no opened files and a new
        // main window.
        m_messages.requests.clear();
        m_main.reset();
    }
}
