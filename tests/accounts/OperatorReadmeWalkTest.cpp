// The README walked as a new office walks it, from the empty demo database through the program's windows and menu
// commands: the first steps (the month to work in, the guides, the services and their fees, a customer connected,
// paying, disconnected and reconnected, the close of the month), then the bank's export read back as the bank
// reads it, a stored register met again under another name, and the period the payment lists share; on both
// engines.
#include "DataFixture.h"
#include "FR_ClassPrepared.h"
#include "FR_ProgressForm.h"
#include "FR_View.h"
#include "StartupFixture.h"

#include "CodePage.h"
#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "GridTexts.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_DBNavigator.h"
#include "TypedKeys.h"
#include "dmuCust.h"
#include "dmuReports.h"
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

#include <QCheckBox>
#include <QDateEdit>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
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
            ASSERT_TRUE(m_pg->isValid()) << m_pg->error().toStdString() << " (run the tests with ./test)";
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

    static void type(QWidget *edit, const QString &text)
    {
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
                                      << "\" left open; the last message: " << walk->m_messages.lastText().toStdString();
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
    void addService(TfrmServTypeGuide *plans, const QString &code, const QString &name, int type, int parent,
        const QString &fee)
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
    void bankExport();
    void storedRegisterRecognised();
    void paymentListsPeriod();

    // The text of the row the grid is on in the column of that title.
    static QString cell(TKyv_DBGridEh *grid, const QString &title)
    {
        for (int i = 0; i < grid->Columns().Count(); ++i)
            if (grid->Columns()[i]->Title().Caption() == title)
                return grid->Columns()[i]->GetColumnDisplayText();
        return QStringLiteral("no column ") + title;
    }

    // The texts of the first page a preview shows, one per text object, as they print.
    static QStringList previewTexts(TfrPreviewForm *preview)
    {
        if (!preview->ShownPages || preview->ShownPages->GetCount() < 1)
            return {};
        TfrEMFPages &pages = *preview->ShownPages;
        pages.ObjectsToPage(0);
        QStringList texts;
        for (const auto &v : pages[0]->Page->Objects)
            if (auto *memo = dynamic_cast<TfrMemoView *>(v.get()))
                texts << QString(memo->Memo.join(u' ')).remove(ParagraphEnd).simplified();
        return texts;
    }

    QDate today() const { return m_clock.now().date(); }
    double debt() { return value(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where ACCOUNT_NO = '1'")).toDouble(); }

    QList<const QMetaObject *> m_answered;
    std::list<ModalAnswer> m_watch;
    std::unique_ptr<DataFixture> m_pg;
    std::unique_ptr<TcustDM> m_cust;
    std::unique_ptr<TdmReports> m_reports;
    FakeDialogService m_dialogs;
    QTemporaryDir m_files;
};

void OperatorReadmeWalk::steps1to4MonthGuidesServicesSources()
{
    // 1. The first login makes the database and opens "Настройка конфигурации", "По факту" chosen. The
    // initialisation date set to the first day of last month (today is 20.06.2020) and stored with the tick: two
    // notices, and the program ends.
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
    EXPECT_EQ(notices, (QStringList { QStringLiteral("Нет закрытых периодов"), QStringLiteral("Изменена дата инициализации") }));
    m_main.reset();
    m_messages.requests.clear();
    start();
    EXPECT_EQ(m_main->mmiPeriod->text(), QStringLiteral("Май 2020 г.")) << "the menu bar shows last month";
    EXPECT_EQ(child<TfrmCFG>(), nullptr) << "only the first login opens the configuration";

    // 2. Where the customers live: a settlement, a street (its code filled in), a house naming both.
    inModal<TfrmGuide>("actLocation", [this](TfrmGuide *g) { addGuideRow(g, QStringLiteral("Гродно")); });
    inModal<TfrmGuide>("actStreetGuide", [this](TfrmGuide *g) { addGuideRow(g, QStringLiteral("Лесная")); });
    EXPECT_FALSE(value(QStringLiteral("select STREET_CODE from ZOLT.STREET where STREET_NAME = 'Лесная'")).toString().trimmed().isEmpty());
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
        const Answer packages = answer<TfrmGuide>([this](TfrmGuide *g) {
                addGuideRow(g, QStringLiteral("Базовый"));
            });
        plans->actSelectServicePackage->trigger();
        ASSERT_TRUE(packages.ran());
        ASSERT_TRUE(plans->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_DESCR"), QStringLiteral("Базовый")));
        addService(plans, QStringLiteral("КТВ"), QStringLiteral("Кабельное ТВ"), 0, -1, QStringLiteral("31,00"));
        const int monthly = id("SERV", "SERV_ID", "SERV_DESCR", QStringLiteral("Кабельное ТВ")).toInt();
        addService(plans, QStringLiteral("П"), QStringLiteral("Подключение КТВ"), 2, monthly, QStringLiteral("20"));
        addService(plans, QStringLiteral("О"), QStringLiteral("Отключение КТВ"), 4, monthly, QStringLiteral("0"));
        addService(plans, QStringLiteral("ПП"), QStringLiteral("Повторное подключение КТВ"), 3, monthly,
            QStringLiteral("0"));
        plans->actClose->trigger();
    });
    EXPECT_EQ(value(QStringLiteral("select TARIF_SUM from ZOLT.TARIF t join ZOLT.SERV s on s.SERV_ID = t.SERV_ID "
                                   "where s.SERV_DESCR = 'Кабельное ТВ'"))
                  .toDouble(),
        31);

    // 4. How they pay.
    inModal<TfrmGuide>("actPaySourceGuide", [this](TfrmGuide *g) { addGuideRow(g, QStringLiteral("Касса"), "edDescr"); });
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
    }))
        << m_messages.lastText().toStdString();
    EXPECT_EQ(previewTexts(preview),
        QStringList({ "Текущее состояние", "Подключено на 01.05.2020", "Подключено на 31.05.2020",
            "На начало", "На конец", "В среднем", "0", "1", "0.5" }));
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
    EXPECT_TRUE(m_messages.requests[0].text.contains(QStringLiteral("Май 2020"))) << m_messages.requests[0].text.toStdString();
    EXPECT_TRUE(leftOpen);
    EXPECT_EQ(debt(), 20 + 11 + 7 - 15) << "nothing recalculated";
    for (QWidget *form : m_main->ChildForms())
        form->close();
}

void OperatorReadmeWalk::bankExport()
{
    // "Обмен данными → Подготовка данных в банк" in the first format: the line the bank reads, in CP1251, CR LF.
    const QString file = m_files.filePath(QStringLiteral("tv2.txt"));
    m_dialogs.answerSave(file);
    trigger("actExportPayments");
    ASSERT_FALSE(m_dialogs.fileRequests.isEmpty());
    EXPECT_EQ(m_dialogs.fileRequests.last().fileName, QStringLiteral("tv2.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    const QStringList fields = CP1251ToQString(bytes.chopped(2)).split(QLatin1Char(';'));
    ASSERT_EQ(fields.size(), 5) << CP1251ToQString(bytes).toStdString();
    EXPECT_EQ(fields[0].trimmed(), QStringLiteral("Петров Иван Ильич"));
    // The settlement is the operator's own organisation's, which the demo database leaves unnamed.
    EXPECT_EQ(fields[1], QStringLiteral("-,Лесная,14,12"));
    EXPECT_EQ(fields[2], QStringLiteral("1"));
    EXPECT_EQ(fields[3], QStringLiteral("%1.00").arg(debt(), 0, 'f', 0));
}

void OperatorReadmeWalk::storedRegisterRecognised()
{
    // A bank's register (layout 59) stored once; the same register under another name, read a day later, is asked
    // about, "Нет" the default, and "Нет" stores nothing.
    AppSettings().importPaymentsMode = 59;
    const QByteArray lines = QStringToCP1251(QStringLiteral("1|10,00|15.06.20\r\nитог|10,00|\r\n"));
    const auto load = [&](const char *name) {
        const QString path = m_files.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines);
        f.close();
        auto *form = child<TfrmExternalPayments>();
        if (!form) {
            trigger("actImportPayments");
            form = child<TfrmExternalPayments>();
        }
        EXPECT_TRUE(form);
        m_dialogs.answerOpen(path);
        form->actLoadFromFile->trigger();
        m_messages.requests.clear();
        form->actAddPayments->trigger();
    };
    const QString payments = QStringLiteral("select count(*) from ZOLT.PAYMENT");
    const int before = value(payments).toInt();
    load("r0615.txt");
    EXPECT_EQ(value(payments).toInt(), before + 1) << m_messages.lastText().toStdString();
    m_clock.setNow(m_clock.now().addDays(1));
    m_messages.answer(mrNo);
    load("copy.txt");
    ASSERT_FALSE(m_messages.requests.isEmpty());
    EXPECT_EQ(m_messages.requests[0].type, mtConfirmation) << m_messages.requests[0].text.toStdString();
    EXPECT_EQ(m_messages.requests[0].defaultButton, mbNo);
    EXPECT_TRUE(m_messages.requests[0].text.contains(QStringLiteral("copy.txt"))) << m_messages.requests[0].text.toStdString();
    EXPECT_EQ(value(payments).toInt(), before + 1);
    m_clock.setNow(m_clock.now().addDays(-1));
}

void OperatorReadmeWalk::paymentListsPeriod()
{
    // From today to today at the start; "Месяц" in "Операции → Платежи" changes it for "Инф. по платежам" too.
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
    EXPECT_EQ(payments->cdsCustPayments()->RecordCount(), 2) << "the card's payment in May and the register's in June";
}

TEST_P(OperatorReadmeWalk, TheFirstStepsAndWhatAnOfficeMeetsAfterTheFirstDay)
{
    steps1to4MonthGuidesServicesSources();
    if (HasFatalFailure())
        return;
    steps5to10CustomerToTheClose();
    if (HasFatalFailure())
        return;
    // The program closed and started again.
    m_main->close();
    m_main.reset();
    start();
    AppSettings().exportMode = 0;
    bankExport();
    storedRegisterRecognised();
    paymentListsPeriod();
}

INSTANTIATE_TEST_SUITE_P(
    Operator, OperatorReadmeWalk, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
