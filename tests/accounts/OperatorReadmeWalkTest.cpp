// The README walked as a new office walks it, from the empty demo database through the program's windows and menu
// commands, on both engines: the first steps (the month to work in, the guides, the services and their fees, a
// customer connected, paying, disconnected and reconnected, the current state and the payments of the month, its
// close and the question a date in the closed month asks); then, each from those steps, the bank's and the post's
// exports read back as their readers read them, a stored register met again under another name with the ERIP
// header's date and mode 0's count, the period the payment lists share, and the cabinet serving the walked customer.
// A modal window the walk does not answer fails it and is closed, so that the walk never waits on it.
#include "DataFixture.h"
#include "FR_ProgressForm.h"
#include "FR_View.h"
#include "StartupFixture.h"

#include "CabinetSteps.h"
#include "CodePage.h"
#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "GridTexts.h"
#include "LoopbackClient.h"
#include "RegisterFiles.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_DBNavigator.h"
#include "PageTexts.h"
#include "TypedKeys.h"
#include "dmuCust.h"
#include "dmuReports.h"
#include "dmuWeb.h"
#include "frmuActSubscr.h"
#include "frmuCFG.h"
#include "frmuCustPayments.h"
#include "frmuCustomer.h"
#include "frmuCustomerPayment.h"
#include "frmuDebtCalc.h"
#include "frmuDisactSubscr.h"
#include "frmuExternalPayments.h"
#include "frmuGuide.h"
#include "frmuHouseGuide.h"
#include "frmuPayDoc.h"
#include "frmuPeriod.h"
#include "frmuServTypeGuide.h"
#include "uAccounts.h"

#include <QDateEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <list>
#include <utility>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

class OperatorReadmeWalk : public StartupFixture, public ::testing::WithParamInterface<TestEngine>
{
protected:
    void SetUp() override
    {
        StartupFixture::SetUp();
        // A report's progress window is modal while the report is built and closes by itself.
        m_answered << &TfrProgressForm::staticMetaObject;
        watchStrayWindows();
        RegisterCFGForm();
        RegisterAccountsForms();
        if (GetParam() == TestEngine::PostgreSQL) {
            // The office database as "PostgreSQL" in the README leaves it: its structure built and the demo
            // user's row in APP_USER, nothing else.
            m_pg = std::make_unique<DataFixture>(TestEngine::PostgreSQL);
            ASSERT_TRUE(m_pg->isValid()) << m_pg->error().toStdString();
            m_pg->makeReadyDmr()->DbLogOut();
            writeUdl(QStringLiteral("TEST"),
                QStringLiteral("Provider=PostgreSQL;Data Source=%1:%2;Initial Catalog=%3;")
                    .arg(m_pg->pg()->server().host)
                    .arg(m_pg->pg()->server().port)
                    .arg(m_pg->pg()->name()));
        }
        m_cust = std::make_unique<TcustDM>(m_dm.get(), m_dmr.get());
        m_reports = std::make_unique<TdmReports>(m_dm.get(), m_dmr.get(), m_cust.get());
        m_reports->SetTemplateFolder(QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms/"));
    }
    void TearDown() override
    {
        if (m_main)
            for (QWidget *child : m_main->ChildForms())
                delete child;
        m_web.reset();
        m_reports.reset();
        m_cust.reset();
        m_watch.clear();
        StartupFixture::TearDown();
    }

    // The program started and logged on to the demo database as the README's user.
    void start()
    {
        makeMain();
        m_answered << &TfrmPasswordDlg::staticMetaObject;
        answerLogin(QStringLiteral("VMDEMO"), QStringLiteral("wisp"));
        m_main->show();
        const bool connected = waitUntil([] { return isConnected(); });
        m_answered.removeOne(&TfrmPasswordDlg::staticMetaObject);
        ASSERT_TRUE(connected) << m_messages.lastText().toStdString();
    }

    template <class T> T *child() const
    {
        for (QWidget *form : m_main->ChildForms())
            if (auto *found = qobject_cast<T *>(form))
                return found;
        return nullptr;
    }

    void trigger(const char *action)
    {
        auto *a = m_main->findChild<QAction *>(QString::fromLatin1(action));
        ASSERT_TRUE(a && a->isEnabled()) << action;
        a->trigger();
    }

    // Typed as the operator types: in the window worked in, the edit left for the next one, which is when an edit
    // hands its text to the row.
    static void type(QWidget *edit, const QString &text)
    {
        QApplication::setActiveWindow(edit->window());
        edit->setFocus();
        if (auto *line = qobject_cast<QLineEdit *>(edit))
            line->selectAll();
        TypeKeys(edit, text);
    }

    // The modal window of class T, once it is up, given to `act`; a window `act` leaves open fails the walk, with
    // the last message the program gave, and is cancelled. While the answer waits, the watch lets T's windows be.
    class Answer
    {
    public:
        template <class T> static Answer of(OperatorReadmeWalk *walk, std::function<void(T *)> act)
        {
            Answer a;
            a.m_walk = walk;
            a.m_class = &T::staticMetaObject;
            walk->m_answered << a.m_class;
            a.m_modal = std::make_unique<ModalAnswer>([] { return activeModal<T>() != nullptr; },
                [walk, act = std::move(act)] {
                    QPointer<T> window = activeModal<T>();
                    act(window);
                    if (window && window->isVisible()) {
                        ADD_FAILURE() << T::staticMetaObject.className() << " \"" << window->windowTitle().toStdString()
                                      << "\" left open; the last message: "
                                      << walk->m_messages.lastText().toStdString();
                        if (auto *dialog = qobject_cast<QDialog *>(window.data()))
                            dialog->reject();
                        else
                            window->close();
                    }
                });
            return a;
        }
        Answer() = default;
        Answer(Answer &&other) noexcept
            : m_walk(std::exchange(other.m_walk, nullptr))
            , m_class(other.m_class)
            , m_modal(std::move(other.m_modal))
        {
        }
        ~Answer()
        {
            if (m_walk)
                m_walk->m_answered.removeOne(m_class);
        }
        bool ran() const { return m_modal->ran(); }

    private:
        OperatorReadmeWalk *m_walk = nullptr;
        const QMetaObject *m_class = nullptr;
        std::unique_ptr<ModalAnswer> m_modal;
    };
    template <class T> Answer answer(std::function<void(T *)> act) { return Answer::of<T>(this, std::move(act)); }

    // A modal window no answer waits for would hold the walk for good: it fails the walk, named, and is closed.
    void watchStrayWindows()
    {
        m_watch.emplace_back(
            [this] {
                QWidget *modal = QApplication::activeModalWidget();
                return modal && modal->isVisible()
                    && std::none_of(m_answered.begin(), m_answered.end(),
                        [modal](const QMetaObject *c) { return modal->metaObject()->inherits(c); });
            },
            [this] {
                QWidget *modal = QApplication::activeModalWidget();
                ADD_FAILURE() << "a window the walk does not expect: " << modal->metaObject()->className() << " \""
                              << modal->windowTitle().toStdString() << "\"";
                watchStrayWindows();
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
                else
                    modal->close();
            });
    }

    // The modal window of class T the menu command opens, acted on.
    template <class T> void inModal(const char *action, std::function<void(T *)> act)
    {
        const Answer a = answer<T>(std::move(act));
        trigger(action);
        EXPECT_TRUE(a.ran()) << action;
    }

    // "Добавить запись" in a guide, the name typed, "Готово"; Ctrl+W closes the guide.
    void addGuideRow(TfrmGuide *guide, const QString &name, const char *nameEdit = "edtName")
    {
        fillGuideRow(guide, name, nameEdit);
        closeWithCtrlW(guide);
    }
    static void closeWithCtrlW(QWidget *window)
    {
        // A shortcut reaches the window the operator works in.
        QApplication::setActiveWindow(window);
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        EXPECT_FALSE(window->isVisible()) << window->windowTitle().toStdString();
    }
    void fillGuideRow(TfrmGuide *guide, const QString &name, const char *nameEdit = "edtName")
    {
        guide->actInsertRecord->trigger();
        auto *edit = guide->findChild<QWidget *>(QString::fromLatin1(nameEdit));
        ASSERT_TRUE(edit) << nameEdit;
        type(edit, name);
        QTest::mouseClick(guide->btnApply, Qt::LeftButton);
        EXPECT_EQ(guide->pcMain->currentWidget(), guide->tsList)
            << name.toStdString() << ": " << m_messages.lastText().toStdString();
    }

    QVariant value(const QString &sql) { return DMR->dbConnection()->SelectValue(sql); }
    QVariant id(const char *table, const char *key, const char *nameField, const QString &name)
    {
        return value(QStringLiteral("select %1 from ZOLT.%2 where %3 = '%4'")
                         .arg(QLatin1String(key), QLatin1String(table), QLatin1String(nameField), name));
    }

    // A service of the chosen package: "Добавить услугу", its code, name, type and parent, "Готово"; then its
    // tariff's "Сумма" through the pencil, stored with the tick.
    void addService(
        TfrmServTypeGuide *plans, const QString &code, const QString &name, int type, int parent, const QString &fee)
    {
        SCOPED_TRACE(name.toStdString());
        plans->actNewService->trigger();
        ASSERT_EQ(plans->pcMain->currentWidget(), plans->tsDetail);
        OperatorReadmeWalk::type(plans->edtServCode, code);
        OperatorReadmeWalk::type(plans->edtServDescr, name);
        plans->lcbServType->SetKeyValue(type);
        if (parent >= 0)
            plans->lcbChildServ->SetKeyValue(parent);
        plans->actApply->trigger();
        ASSERT_EQ(plans->pcMain->currentWidget(), plans->tsList) << m_messages.lastText().toStdString();
        ASSERT_EQ(plans->cdsTarif->RecordCount(), 1) << "a tariff of 0 from the initialisation date";
        EXPECT_EQ(plans->cdsTarif->FieldByName(QStringLiteral("TARIF_SUM"))->AsFloat(), 0);
        if (fee == QStringLiteral("0"))
            return;
        QTest::mouseClick(plans->navTarif->Button(nbEdit), Qt::LeftButton);
        TKyv_DBGridEh *grid = plans->dbgTarif;
        QApplication::setActiveWindow(plans);
        grid->setFocus();
        ASSERT_TRUE(waitUntil([grid] { return grid->hasFocus(); }));
        for (int i = 0; i < grid->Columns().Count(); ++i)
            if (grid->Columns()[i]->Title().Caption() == QStringLiteral("Сумма"))
                grid->SetSelectedIndex(i);
        QTest::keyClick(grid, fee.at(0).toLatin1());
        ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->isVisible());
        QTest::keyClicks(grid->InplaceEditor(), fee.mid(1));
        QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
        QTest::mouseClick(plans->navTarif->Button(nbPost), Qt::LeftButton);
    }

    void steps1to4MonthGuidesServicesSources();
    void steps5to10CustomerToTheClose();
    void firstSteps();
    // The program closed and started again.
    void restart();
    void chooseExportFormat(int format);
    // The register window opened when it is not, and the file of these lines (CP1251, CR LF) read into it.
    void loadRegister(const QString &name, const QStringList &lines);
    // "Добавить платежи в базу".
    void storeRegister();
    QStringList messageTexts() const;
    void bankTextFormats();
    void dbfExports();
    void storedRegisterRecognised();
    void registerTokens();
    void paymentListsPeriod();

    struct Reply
    {
        int status = 0;
        QString body;
    };
    // A request to the cabinet, as a subscriber's program sends it.
    Reply request(const std::string &path, const httplib::Params *form = nullptr) const;

    // The text of the row the grid is on in the column of that title.
    static QString cell(TKyv_DBGridEh *grid, const QString &title)
    {
        for (int i = 0; i < grid->Columns().Count(); ++i)
            if (grid->Columns()[i]->Title().Caption() == title)
                return grid->Columns()[i]->GetColumnDisplayText();
        return QStringLiteral("no column ") + title;
    }

    // The texts of the first page a preview shows, as they print.
    static QStringList previewTexts(TfrPreviewForm *preview)
    {
        return preview->ShownPages ? FirstPageTexts(*preview->ShownPages) : QStringList();
    }

    QDate today() const { return m_clock.now().date(); }
    double debt()
    {
        return value(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where ACCOUNT_NO = '1'")).toDouble();
    }

    QList<const QMetaObject *> m_answered;
    std::list<ModalAnswer> m_watch;
    std::unique_ptr<DataFixture> m_pg;
    std::unique_ptr<TcustDM> m_cust;
    std::unique_ptr<TdmReports> m_reports;
    std::unique_ptr<TdmWeb> m_web;
    int m_port = 0;
    FakeDialogService m_dialogs;
    QTemporaryDir m_files;
};

void OperatorReadmeWalk::steps1to4MonthGuidesServicesSources()
{
    // 1. The first login makes the database and opens "Настройка конфигурации", "По факту" chosen. The
    // initialisation date set to the first day of last month (today is 20.06.2020) and stored with the tick: one
    // notice (nothing to throw away yet, so nothing asked), and the program ends.
    start();
    TfrmCFG *cfg = child<TfrmCFG>();
    ASSERT_NE(cfg, nullptr) << "the first login opens the configuration";
    EXPECT_EQ(cfg->cbDebtMode->Text(), QStringLiteral("По факту"));
    EXPECT_EQ(m_main->mmiPeriod->text(), QStringLiteral("Июнь 2020 г."));
    m_messages.requests.clear();
    type(cfg->edInitDate, QStringLiteral("01.05.2020"));
    QTest::mouseClick(cfg->navMainCFG->Button(nbPost), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_main->isVisible(); })) << "the program ends";
    QStringList notices;
    for (const MessageRequest &r : m_messages.requests)
        notices << r.text.left(r.text.indexOf(QLatin1Char(',')));
    EXPECT_EQ(notices, (QStringList { QStringLiteral("Изменена дата инициализации") }));
    m_main.reset();
    m_messages.requests.clear();
    start();
    EXPECT_EQ(m_main->mmiPeriod->text(), QStringLiteral("Май 2020 г.")) << "the menu bar shows last month";
    EXPECT_EQ(child<TfrmCFG>(), nullptr) << "only the first login opens the configuration";

    // 2. Where the customers live: a settlement, a street (its code filled in), a house naming both.
    inModal<TfrmGuide>("actLocation", [this](TfrmGuide *g) { addGuideRow(g, QStringLiteral("Гродно")); });
    inModal<TfrmGuide>("actStreetGuide", [this](TfrmGuide *g) { addGuideRow(g, QStringLiteral("Лесная")); });
    EXPECT_FALSE(value(QStringLiteral("select STREET_CODE from ZOLT.STREET where STREET_NAME = 'Лесная'"))
                     .toString()
                     .trimmed()
                     .isEmpty());
    const QVariant location = id("LOCATION", "LOCATION_ID", "LOCATION_NAME", QStringLiteral("Гродно"));
    const QVariant street = id("STREET", "STREET_ID", "STREET_NAME", QStringLiteral("Лесная"));
    inModal<TfrmGuide>("actHouseGuide", [&](TfrmGuide *g) {
        auto *houses = qobject_cast<TfrmHouseGuide *>(g);
        ASSERT_TRUE(houses);
        EXPECT_EQ(houses->actInsertRecord->text(), QStringLiteral("Добавить дом"));
        houses->actInsertRecord->trigger();
        houses->cbStreet->SetKeyValue(street);
        houses->cbLocation->SetKeyValue(location);
        type(houses->edtHouseNo, QStringLiteral("14"));
        type(houses->edtQFlat, QStringLiteral("40"));
        QTest::mouseClick(houses->btnApply, Qt::LeftButton);
        EXPECT_EQ(houses->pcMain->currentWidget(), houses->tsList) << m_messages.lastText().toStdString();
        closeWithCtrlW(houses);
    });
    EXPECT_EQ(value(QStringLiteral("select count(*) from ZOLT.HOUSE where HOUSE_NO = '14' and STREET_ID = %1 and "
                                   "LOCATION_ID = %2")
                        .arg(street.toInt())
                        .arg(location.toInt()))
                  .toInt(),
        1);

    // 3. What they pay for: a package from the plans' "Пакеты", then its monthly service with its fee, and the
    // connection, disconnection and reconnection, each subordinate to the monthly one.
    inModal<TfrmServTypeGuide>("actServicePackages", [&](TfrmServTypeGuide *plans) {
        const Answer packages = answer<TfrmGuide>([this](TfrmGuide *g) { addGuideRow(g, QStringLiteral("Базовый")); });
        plans->actSelectServicePackage->trigger();
        ASSERT_TRUE(packages.ran());
        ASSERT_TRUE(plans->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_DESCR"), QStringLiteral("Базовый")));
        addService(plans, QStringLiteral("КТВ"), QStringLiteral("Кабельное ТВ"), 0, -1, QStringLiteral("31,00"));
        const int monthly = id("SERV", "SERV_ID", "SERV_DESCR", QStringLiteral("Кабельное ТВ")).toInt();
        addService(plans, QStringLiteral("П"), QStringLiteral("Подключение КТВ"), 2, monthly, QStringLiteral("20"));
        addService(plans, QStringLiteral("О"), QStringLiteral("Отключение КТВ"), 4, monthly, QStringLiteral("0"));
        addService(
            plans, QStringLiteral("ПП"), QStringLiteral("Повторное подключение КТВ"), 3, monthly, QStringLiteral("0"));
        plans->actClose->trigger();
    });
    EXPECT_EQ(value(QStringLiteral("select TARIF_SUM from ZOLT.TARIF t join ZOLT.SERV s on s.SERV_ID = t.SERV_ID "
                                   "where s.SERV_DESCR = 'Кабельное ТВ'"))
                  .toDouble(),
        31);

    // 4. How they pay.
    inModal<TfrmGuide>(
        "actPaySourceGuide", [this](TfrmGuide *g) { addGuideRow(g, QStringLiteral("Касса"), "edDescr"); });
    EXPECT_TRUE(id("PAYSOURCE", "PAYSOURCE_ID", "PAYSOURCE_DESCR", QStringLiteral("Касса")).isValid());
}

void OperatorReadmeWalk::steps5to10CustomerToTheClose()
{
    // 5. The customer: the next free account number proposed, the contract's "С:" on a day of the open month.
    trigger("actShowCustList");
    TfrmCustomer *list = child<TfrmCustomer>();
    ASSERT_NE(list, nullptr);
    list->actNewCustomer->trigger();
    EXPECT_EQ(list->edAccountNo->Text(), QStringLiteral("1"));
    EXPECT_EQ(list->edContractDate->Text(), QStringLiteral("01.05.2020")) << "May is open, today is in June";
    type(list->edSurname, QStringLiteral("Петров"));
    type(list->edFirstName, QStringLiteral("Иван"));
    type(list->edMidleName, QStringLiteral("Ильич"));
    list->cbStreet->SetKeyValue(value(QStringLiteral("select HOUSE_ID from ZOLT.HOUSE where HOUSE_NO = '14'")));
    type(list->edFlatNo, QStringLiteral("12"));

    // 6. "Готово" opens "Подключение клиента" at once, its date on the month's first day; in "По факту" the
    // connection is charged at once.
    QString offeredDay;
    const Answer connect = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
        offeredDay = d->dtpDateFrom->Text();
        d->dblcActServ->SetKeyValue(id("SERV", "SERV_ID", "SERV_DESCR", QStringLiteral("Подключение КТВ")));
        type(d->dtpDateFrom, QStringLiteral("10.05.2020"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    QTest::mouseClick(list->findChild<QPushButton *>(QStringLiteral("btnApply")), Qt::LeftButton);
    ASSERT_TRUE(connect.ran()) << m_messages.lastText().toStdString();
    EXPECT_EQ(offeredDay, QStringLiteral("01.05.2020"));
    EXPECT_EQ(debt(), 20) << "the connection's fee";
    EXPECT_EQ(value(QStringLiteral("select SURNAME || ' ' || FIRSTNAME || ' ' || MIDLENAME from ZOLT.CUSTOMER "
                                   "where ACCOUNT_NO = '1'"))
                  .toString(),
        QStringLiteral("Петров Иван Ильич"))
        << "the names as typed";
    EXPECT_EQ(cell(list->dbgCustomer, QStringLiteral("Долг")), QStringLiteral("20")) << "the list shows the debt";
    list->actPnlClientInfoStatus->trigger();
    QStringList pages;
    for (int i = 0; i < list->pcAddInfo->count(); ++i)
        pages << list->pcAddInfo->tabText(i);
    for (const char *page : { "Сведения", "Периодические услуги", "Платежи" })
        EXPECT_TRUE(pages.contains(QString::fromUtf8(page))) << page << " in " << pages.join(u',').toStdString();

    // 7. A payment from the card's page "Платежи".
    list->pcAddInfo->setCurrentWidget(list->tsPayments);
    const Answer pay = answer<TfrmCustomerPayment>([this](TfrmCustomerPayment *d) {
        type(d->edDocDate, QStringLiteral("15.05.2020"));
        d->cbPaySource->SetKeyValue(id("PAYSOURCE", "PAYSOURCE_ID", "PAYSOURCE_DESCR", QStringLiteral("Касса")));
        type(d->edPaySum, QStringLiteral("15"));
        QTest::mouseClick(d->btnAdd, Qt::LeftButton);
    });
    list->actCustomerPayment->trigger();
    ASSERT_TRUE(pay.ran());
    EXPECT_EQ(debt(), 5) << "the debt goes down by the payment";

    // 8. Disconnected, then reconnected after the day of the disconnection; the same day is refused.
    list->pcAddInfo->setCurrentWidget(list->tsSubscrServ);
    auto *services = list->tsSubscrServ->findChild<TKyv_DBGridEh *>(QStringLiteral("dbgSubscrServ"));
    auto *history = list->tsSubscrServ->findChild<TKyv_DBGridEh *>(QStringLiteral("dbgSubscrServHist"));
    ASSERT_TRUE(services && history);
    const Answer disconnect = answer<TfrmDisactSubscr>([this](TfrmDisactSubscr *d) {
        d->dblcDisactServ->SetKeyValue(id("SERV", "SERV_ID", "SERV_DESCR", QStringLiteral("Отключение КТВ")));
        type(d->dtpDateFrom, QStringLiteral("20.05.2020"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    list->actDisactivateSubscr->trigger();
    ASSERT_TRUE(disconnect.ran());
    EXPECT_EQ(ShownGridRows(services), QStringList { QStringLiteral("Кабельное ТВ|Отключен|31") });
    const QStringList disconnected = ShownGridRows(history);
    ASSERT_EQ(disconnected.size(), 1);
    EXPECT_TRUE(disconnected[0].startsWith(QStringLiteral("10.05.2020|Подключение КТВ|20.05.2020|Отключение КТВ")))
        << disconnected[0].toStdString();

    for (const char *day : { "20.05.2020", "25.05.2020" }) {
        SCOPED_TRACE(day);
        m_messages.requests.clear();
        QString offered;
        QVariant offeredKey;
        bool stayed = false;
        const Answer reconnect = answer<TfrmActSubscr>([&](TfrmActSubscr *d) {
            offered = d->dblcActServ->Text();
            offeredKey = d->dblcActServ->KeyValue();
            type(d->dtpDateFrom, QString::fromLatin1(day));
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
            stayed = d->isVisible();
            if (stayed)
                d->reject();
        });
        list->actActivateSubscr->trigger();
        ASSERT_TRUE(reconnect.ran());
        EXPECT_EQ(offeredKey, id("SERV", "SERV_ID", "SERV_DESCR", QStringLiteral("Повторное подключение КТВ")))
            << offered.toStdString();
        EXPECT_EQ(stayed, QByteArray(day) == "20.05.2020") << m_messages.lastText().toStdString();
    }
    EXPECT_EQ(ShownGridRows(services), QStringList { QStringLiteral("Кабельное ТВ|Подключен|31") });
    EXPECT_EQ(ShownGridRows(history).size(), 2) << "the new period";

    // 9. "Общее состояние" for May: nobody was connected on the 1st, the customer is on the 31st. "Инф. по
    // платежам" then lists May's payment.
    const Answer period = answer<TfrmPeriod>([](TfrmPeriod *d) {
        d->dtpFrom->setDate(QDate(2020, 5, 1));
        d->dtpTo->setDate(QDate(2020, 5, 31));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    trigger("actReportMainState");
    ASSERT_TRUE(period.ran());
    TfrPreviewForm *preview = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *form = qobject_cast<TfrPreviewForm *>(w); form && form->isVisible())
                preview = form;
        return preview != nullptr;
    })) << m_messages.lastText().toStdString();
    EXPECT_EQ(previewTexts(preview),
        QStringList({ "Текущее состояние", "Подключено на 01.05.2020", "Подключено на 31.05.2020", "На начало",
            "На конец", "В среднем", "0", "1", "0.5" }));
    trigger("actCustPayments");
    TfrmCustPayments *mayPayments = child<TfrmCustPayments>();
    ASSERT_NE(mayPayments, nullptr);
    EXPECT_EQ(mayPayments->cdsCustPayments()->RecordCount(), 1);

    // 10. The close: the open windows closed, " Закрыть месяц …", "Пуск", the next month in the menu bar, and the
    // customer owes the connection and the days of May he was connected (a rouble a day), less his payment.
    m_messages.requests.clear();
    QString caption;
    inModal<TfrmDebtCalc>("actNewAccPeriod", [&](TfrmDebtCalc *d) {
        caption = d->windowTitle();
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("actStart")), Qt::LeftButton);
    });
    EXPECT_EQ(caption, QStringLiteral(" Закрыть месяц Май 2020 г. Перевод остатков на Июнь 2020 г."));
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Месяц успешно закрыт"));
    EXPECT_TRUE(m_main->ChildForms().isEmpty());
    EXPECT_EQ(m_main->mmiPeriod->text(), QStringLiteral("Июнь 2020 г."));
    EXPECT_EQ(debt(), 20 + 11 + 7 - 15) << "10-20 and 25-31 May";

    // A date in the closed May now asks first, naming the month; "Нет", the default, leaves the dialog open.
    trigger("actShowCustList");
    list = child<TfrmCustomer>();
    ASSERT_NE(list, nullptr);
    list->actPnlClientInfoStatus->trigger();
    list->pcAddInfo->setCurrentWidget(list->tsSubscrServ);
    m_messages.requests.clear();
    m_messages.answer(mrNo);
    QString openedOn;
    bool leftOpen = false;
    const Answer intoMay = answer<TfrmDisactSubscr>([&](TfrmDisactSubscr *d) {
        openedOn = d->dtpDateFrom->Text();
        d->dblcDisactServ->SetKeyValue(id("SERV", "SERV_ID", "SERV_DESCR", QStringLiteral("Отключение КТВ")));
        type(d->dtpDateFrom, QStringLiteral("28.05.2020"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        leftOpen = d->isVisible();
        d->reject();
    });
    list->actDisactivateSubscr->trigger();
    ASSERT_TRUE(intoMay.ran());
    EXPECT_EQ(openedOn, QStringLiteral("20.06.2020")) << "today, in the open June";
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].defaultButton, mbNo);
    EXPECT_TRUE(m_messages.requests[0].text.contains(QStringLiteral("Май 2020")))
        << m_messages.requests[0].text.toStdString();
    EXPECT_TRUE(leftOpen);
    EXPECT_EQ(debt(), 20 + 11 + 7 - 15) << "nothing recalculated";
    for (QWidget *form : m_main->ChildForms())
        form->close();
}

void OperatorReadmeWalk::firstSteps()
{
    steps1to4MonthGuidesServicesSources();
    if (!HasFatalFailure())
        steps5to10CustomerToTheClose();
}

void OperatorReadmeWalk::restart()
{
    m_main->close();
    m_main.reset();
    start();
}

void OperatorReadmeWalk::chooseExportFormat(int format)
{
    // "Сервис → Настройка конфигурации": "Формат выгрузки в банк", taken when the window closes.
    trigger("actServisConfig");
    TfrmCFG *cfg = child<TfrmCFG>();
    ASSERT_NE(cfg, nullptr);
    cfg->cbExportMode->setCurrentIndex(format);
    cfg->close();
    ASSERT_EQ(AppSettings().exportMode, format);
}

void OperatorReadmeWalk::loadRegister(const QString &name, const QStringList &lines)
{
    const QString path = m_files.filePath(name);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringToCP1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    f.close();
    if (!child<TfrmExternalPayments>())
        trigger("actImportPayments");
    TfrmExternalPayments *form = child<TfrmExternalPayments>();
    ASSERT_NE(form, nullptr);
    m_dialogs.answerOpen(path);
    form->actLoadFromFile->trigger();
}

void OperatorReadmeWalk::storeRegister()
{
    TfrmExternalPayments *form = child<TfrmExternalPayments>();
    ASSERT_NE(form, nullptr);
    form->actAddPayments->trigger();
}

QStringList OperatorReadmeWalk::messageTexts() const
{
    QStringList texts;
    for (const MessageRequest &r : m_messages.requests)
        texts << r.text;
    return texts;
}

void OperatorReadmeWalk::bankTextFormats()
{
    // "Обмен данными → Подготовка данных в банк" in either text format: the line the bank reads, CP1251, CR LF.
    // The amount due is the debt the close left; the settlement is the operator's own organisation's, which the
    // demo database leaves unnamed.
    const struct
    {
        int format;
        const char *line;
    } formats[] = {
        { 0, "Петров Иван Ильич;-,Лесная,14,12;1;23.00;ПП" },
        { 1, "1;Петров Иван Ильич;-,Лесная,14,12;23.00;ПП" },
    };
    for (const auto &f : formats) {
        SCOPED_TRACE(f.format);
        chooseExportFormat(f.format);
        const QString file = m_files.filePath(QStringLiteral("tv2-%1.txt").arg(f.format));
        m_dialogs.fileRequests.clear();
        m_dialogs.answerSave(file);
        trigger("actExportPayments");
        ASSERT_EQ(m_dialogs.fileRequests.size(), 1);
        EXPECT_EQ(m_dialogs.fileRequests[0].fileName, QStringLiteral("tv2.txt"));
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(CP1251ToQString(written.readAll()).toStdString(), std::string(f.line) + "\r\n");
    }
}

void OperatorReadmeWalk::dbfExports()
{
    using registers::DbfField;
    const auto read = [](const QString &path) {
        std::vector<QStringList> rows;
        DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb");
        if (!h)
            return rows;
        for (int r = 0; r < DBFGetRecordCount(h); ++r) {
            QStringList row;
            for (int c = 0; c < DBFGetFieldCount(h); ++c)
                row << CP1251ToQString(QByteArray(DBFReadStringAttribute(h, r, c))).trimmed();
            rows.push_back(row);
        }
        DBFClose(h);
        return rows;
    };
    const auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    // The bank's "DBF": an existing table of the bank's fields emptied and filled again.
    chooseExportFormat(3);
    const QString bank = m_files.filePath(QStringLiteral("bank.dbf"));
    registers::writeDbf(bank, CodePage::CP1251,
        { { "LS", 'C', 10, 0 }, { "ADRES", 'C', 60, 0 }, { "NACH", 'N', 12, 2 } }, { { "999", "старая", "1" } });
    m_dialogs.answerSave(bank);
    m_messages.requests.clear();
    trigger("actExportPayments");
    EXPECT_EQ(read(bank), (std::vector<QStringList> { { "1", "Лесная ,14 ,12", "23.00" } }))
        << messageTexts().join(u'\n').toStdString();

    // A table without one of the fields is refused naming it, and left as it was.
    const QString lacking = m_files.filePath(QStringLiteral("lacking.dbf"));
    registers::writeDbf(
        lacking, CodePage::CP1251, { { "LS", 'C', 10, 0 }, { "ADRES", 'C', 60, 0 } }, { { "999", "старая" } });
    const QByteArray before = bytesOf(lacking);
    m_dialogs.answerSave(lacking);
    m_messages.requests.clear();
    trigger("actExportPayments");
    EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("NACH"))) << m_messages.lastText().toStdString();
    EXPECT_EQ(bytesOf(lacking), before);

    // The post's table of each organisation: the customer's organisation filled, the other's dialog cancelled.
    const QString post = m_files.filePath(QStringLiteral("post.dbf"));
    registers::writeDbf(post, CodePage::CP1251,
        { { "LICH", 'C', 13, 0 }, { "SUMMA", 'N', 12, 2 }, { "MES", 'N', 2, 0 }, { "YEAR", 'N', 4, 0 },
            { "FIO", 'C', 35, 0 }, { "STREET", 'C', 35, 0 }, { "NOM_DOM", 'C', 6, 0 }, { "NOM_KV", 'C', 4, 0 },
            { "NOM_KORP", 'C', 2, 0 } },
        {});
    // The dialogs come in the organisations' order, "-" (0) offered none.
    const int company = value(QStringLiteral("select COMPANY_ID from ZOLT.CUSTOMER where ACCOUNT_NO = '1'")).toInt();
    const int earlier = value(QStringLiteral("select count(*) from ZOLT.COMPANY where COMPANY_ID <> 0 and COMPANY_ID < %1")
                                  .arg(company))
                            .toInt();
    for (int c = 0; c < earlier; ++c)
        m_dialogs.answerSave(QString());
    m_dialogs.answerSave(post);
    m_messages.requests.clear();
    trigger("actExportPaymentsPost");
    const std::vector<QStringList> rows = read(post);
    ASSERT_EQ(rows.size(), 1u) << messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(rows[0].mid(0, 2), (QStringList { "1", "23.00" }));
    EXPECT_EQ(rows[0].mid(2, 2), (QStringList { "6", "2020" }));
    EXPECT_EQ(rows[0].join(u'|').toStdString(), "1|23.00|6|2020|Петров И.И.|Лесная|14|12|");
}

void OperatorReadmeWalk::storedRegisterRecognised()
{
    // A bank's register (layout 59) stored once; the same register under another name, read a day later, is asked
    // about, "Нет" the default, and "Нет" stores nothing.
    chooseExportFormat(0);
    AppSettings().importPaymentsMode = 59;
    const QStringList lines { QStringLiteral("1|10,00|15.06.20"), QStringLiteral("итог|10,00|") };
    const QString payments = QStringLiteral("select count(*) from ZOLT.PAYMENT");
    const int before = value(payments).toInt();
    loadRegister(QStringLiteral("r0615.txt"), lines);
    storeRegister();
    EXPECT_EQ(value(payments).toInt(), before + 1) << m_messages.lastText().toStdString();
    m_clock.setNow(m_clock.now().addDays(1));
    loadRegister(QStringLiteral("copy.txt"), lines);
    m_messages.requests.clear();
    m_messages.answer(mrNo);
    storeRegister();
    ASSERT_FALSE(m_messages.requests.isEmpty());
    EXPECT_EQ(m_messages.requests[0].type, mtConfirmation) << m_messages.requests[0].text.toStdString();
    EXPECT_EQ(m_messages.requests[0].defaultButton, mbNo);
    EXPECT_TRUE(m_messages.requests[0].text.contains(QStringLiteral("copy.txt")))
        << m_messages.requests[0].text.toStdString();
    EXPECT_EQ(value(payments).toInt(), before + 1);
    m_clock.setNow(m_clock.now().addDays(-1));
}

void OperatorReadmeWalk::registerTokens()
{
    // ERIP: the header's date (token 4) dates nothing and is quoted as it stands, whatever its form, in the notice
    // the document is stored with, beside the sender (token 2).
    chooseExportFormat(2);
    loadRegister(QStringLiteral("r.210"),
        { QStringLiteral("1^BANK01^H2^15/06/20^1^^^^^777^20200615103000^^12,00^^^^^"),
            QStringLiteral("1^^1^^^^12,00^^^20200615120000^^^^^^^^^^") });
    storeRegister();
    const QString notice = value(QStringLiteral("select NOTICE from ZOLT.PAY_DOC where PAY_DOC_NO = '777'")).toString();
    EXPECT_TRUE(notice.startsWith(QStringLiteral("Обработан "))) << notice.toStdString();
    EXPECT_TRUE(notice.endsWith(QStringLiteral(" Файл r.210 от 15/06/20 отпр. BANK01"))) << notice.toStdString();

    // Mode 0: token 4 of a document's line is the count of its payments, a whole number, not compared with the
    // payment lines that follow; a count that is no whole number refuses the file, naming the line.
    chooseExportFormat(0);
    AppSettings().importPaymentsMode = 0;
    const QString docs = QStringLiteral("select count(*) from ZOLT.PAY_DOC where PAY_DOC_NO = '%1'");
    m_messages.requests.clear();
    loadRegister(
        QStringLiteral("count.txt"), { QStringLiteral("*;55;16/06/2020;5;7;0"), QStringLiteral("1;06.20;7;0;1606") });
    storeRegister();
    EXPECT_EQ(value(docs.arg(55)).toInt(), 1) << messageTexts().join(u'\n').toStdString();
    m_messages.requests.clear();
    loadRegister(
        QStringLiteral("half.txt"), { QStringLiteral("*;56;16/06/2020;1,5;7;0"), QStringLiteral("1;06.20;7;0;1606") });
    EXPECT_TRUE(messageTexts().join(u'\n').contains(QStringLiteral("Строка 1: \"1,5\" - не целое число.")))
        << messageTexts().join(u'\n').toStdString();
    storeRegister();
    EXPECT_EQ(value(docs.arg(56)).toInt(), 0);
}

void OperatorReadmeWalk::paymentListsPeriod()
{
    // From today to today at the start; "Год" in "Операции → Платежи" changes it for "Инф. по платежам" too.
    trigger("actPayments");
    TfrmPayDoc *documents = child<TfrmPayDoc>();
    ASSERT_NE(documents, nullptr);
    const QString day = today().toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_TRUE(documents->lblPeriod->text().contains(day)) << documents->lblPeriod->text().toStdString();
    EXPECT_EQ(SelectionPeriodFrom, today());
    EXPECT_EQ(SelectionPeriodTo, today());
    documents->findChild<QAction *>(QStringLiteral("actPeriodYear"))->trigger();
    trigger("actCustPayments");
    TfrmCustPayments *payments = child<TfrmCustPayments>();
    ASSERT_NE(payments, nullptr);
    EXPECT_TRUE(payments->windowTitle().contains(QStringLiteral("2020"))) << payments->windowTitle().toStdString();
    EXPECT_EQ(
        payments->cdsCustPayments()->RecordCount(), value(QStringLiteral("select count(*) from ZOLT.PAYMENT")).toInt())
        << "every payment of the walk lies in 2020";
}

OperatorReadmeWalk::Reply OperatorReadmeWalk::request(const std::string &path, const httplib::Params *form) const
{
    httplib::Client c("127.0.0.1", m_port);
    const httplib::Result r = form ? c.Post(path, *form) : c.Get(path);
    if (!r)
        return {};
    return { r->status, CP1251ToQString(QByteArray::fromStdString(r->body)) };
}

TEST_P(OperatorReadmeWalk, FirstStepsFromTheEmptyDemoDatabase)
{
    firstSteps();
}

TEST_P(OperatorReadmeWalk, BankAndPostExportsOfTheWalkedCustomer)
{
    firstSteps();
    if (HasFatalFailure())
        return;
    restart();
    bankTextFormats();
    dbfExports();
}

TEST_P(OperatorReadmeWalk, RegistersRecognisedTheirTokensAndThePaymentListsPeriod)
{
    firstSteps();
    if (HasFatalFailure())
        return;
    restart();
    storedRegisterRecognised();
    registerTokens();
    paymentListsPeriod();
}

TEST_P(OperatorReadmeWalk, TheCabinetServesTheWalkedCustomer)
{
    m_web = std::make_unique<TdmWeb>(DMR);
    m_port = tarvik::test::FreeLoopbackPort();
    firstSteps();
    if (HasFatalFailure())
        return;

    // 1. Page "HTTP" of the configuration: "Использовать HTTP", the port and the address; the next login starts it.
    trigger("actServisConfig");
    TfrmCFG *cfg = child<TfrmCFG>();
    ASSERT_NE(cfg, nullptr);
    SwitchOnCabinet(cfg, m_port, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(m_web->Active()) << "a changed setting waits for the next login";
    m_main->actFileDatabaseConnect->trigger();
    ASSERT_FALSE(isConnected());
    m_answered << &TfrmPasswordDlg::staticMetaObject;
    login(QStringLiteral("VMDEMO"), QStringLiteral("wisp"));
    m_answered.removeOne(&TfrmPasswordDlg::staticMetaObject);
    ASSERT_TRUE(isConnected()) << m_messages.lastText().toStdString();
    ASSERT_TRUE(m_web->Active());

    // 2. The walked customer has no password until the card's page "Web" gives one.
    const httplib::Params form { { "username", "1" }, { "password", "secret" } };
    EXPECT_TRUE(
        request("/rest/cabinet/api/v1/signin", &form).body.contains(QStringLiteral("\"apiKey\": \"mock_auth_07\"")));
    trigger("actShowCustList");
    TfrmCustomer *list = child<TfrmCustomer>();
    ASSERT_NE(list, nullptr);
    list->actPnlClientInfoStatus->trigger();
    SetWebPassword(list, QStringLiteral("secret"));
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Пароль обновлен"));

    // 3, 4. Signed in with the account number, the account shows the debt the close left and the service.
    const Reply in = request("/rest/cabinet/api/v1/signin", &form);
    static const QRegularExpression keyPattern(QStringLiteral("\"apiKey\": \"([0-9a-f]{32})\""));
    const QString key = keyPattern.match(in.body).captured(1);
    ASSERT_EQ(key.size(), 32) << in.body.toStdString();
    EXPECT_TRUE(in.body.contains(QStringLiteral("\"accNo\": \"1\""))) << in.body.toStdString();
    const QString account = request("/rest/cabinet/api/v1/account-info?cabinetApiKey=" + key.toStdString()).body;
    EXPECT_TRUE(account.contains(QStringLiteral("\"balance\": 23,"))) << account.toStdString();
    EXPECT_TRUE(account.contains(QStringLiteral("Кабельное ТВ"))) << account.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Operator, OperatorReadmeWalk, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
