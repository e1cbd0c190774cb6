// The customer card inside the customer list window: its actions, the editor page and what saving, cancelling
// and deleting a customer do. The information pages under the list are in frmuCustomerPages.cpp.
#include "frmuCustomer.h"

#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSource.h"
#include "Guard.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_DBNavigator.h"
#include "Kyv_db.h"
#include "ScreenCursor.h"
#include "Services.h"
#include "WindowMessages.h"
#include "dmuCust.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "dmuVoyager.h"
#include "dmuWeb.h"
#include "frmuCustomerDoc.h"
#include "frmuCustomerPayment.h"
#include "frmuCustomerService.h"
#include "frmuCustomerTicket.h"
#include "frmuHouseGuide.h"
#include "frmuSmartCards.h"
#include "frmuMain.h"
#include "uCardActions.h"
#include "uCardWork.h"
#include "uCommon.h"
#include "uLog.h"
#include "uOpenMonth.h"
#include "uSettings.h"
#include "uWindowActions.h"

#include <QAction>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Fetches a column of the customer list by its fixed name; callers dereference the result straight
// away, so the list must have that column whenever they run.
TField *customerField(const char *name)
{
    return CustomerRows()->FieldByName(QString::fromLatin1(name));
}

// A value is blank when it is null or holds only whitespace, so a surname of three spaces fails
// validation just as an empty one does.
bool isBlankValue(const QVariant &value)
{
    return value.isNull() || value.toString().trimmed().isEmpty();
}

// Sets the object name and returns the same pointer, so creation, naming, tagging and binding can
// be chained in one expression.
template <class T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The Tag property set here does two jobs: CreateEditorPage installs its event filter only on
// widgets that carry it, and CardKey reads it to decide what Enter does.
template <class T> T *tagged(T *widget, const char *name, int tag)
{
    named(widget, name);
    widget->setProperty("Tag", tag);
    return widget;
}

// Binds a data-aware editor to a column of the customer list. When custDM does not exist yet, the
// field name is still set but the editor is left without a data source.
template <class T> T *bound(T *editor, const char *field)
{
    if (custDM)
        editor->SetDataSource(custDM->dsCustomer());
    editor->SetDataField(QString::fromLatin1(field));
    return editor;
}

} // namespace

// Each non-blank name adds its upper-cased first letter and a point. For example, " ivan " and
// "petrovich" give "I.P.", an empty middle name gives "I.", and two blank names give an empty
// string.
QString CustomerInitials(const QString &firstName, const QString &middleName)
{
    QString initials;
    for (const QString &name : { firstName.trimmed(), middleName.trimmed() })
        if (!name.isEmpty())
            initials += name.left(1).toUpper() + QLatin1Char('.');
    return initials;
}

// Follows the customer list: every change of its state, rows or current row re-runs CheckBtns.
class TfrmCustomer::TCardLink : public TDataLink
{
public:
    // The link keeps a plain pointer back to the form. The form owns the link through m_cardLink
    // and releases it at the start of its destructor.
    explicit TCardLink(TfrmCustomer *form)
        : m_form(form)
    {
    }

protected:
    void ActiveChanged() override { check(); }
    void DataSetChanged() override { check(); }
    void EditingChanged() override { check(); }
    void RecordChanged(TField *) override { check(); }

private:
    void check()
    {
        guard([this] { m_form->CheckBtns(); });
    }
    TfrmCustomer *m_form;
};

// The link is released here, before the members are destroyed, so that list notifications stop
// reaching CheckBtns before the form's own parts go away.
TfrmCustomer::~TfrmCustomer()
{
    m_cardLink.reset();
}

// Editing means the list is in edit or insert state, and a missing list counts as not editing.
// Several actions use this test to refuse work outside an edit.
bool TfrmCustomer::IsEditing() const
{
    TKyv_ClientDataSet *c = CustomerRows();
    return c && (c->State() == dsEdit || c->State() == dsInsert);
}

// ---- Actions

void TfrmCustomer::CreateCardActions()
{
    // Every action is created through AddAction with a name, a caption, a shortcut and a handler.
    // An empty key sequence leaves the action without a shortcut.
    auto make = [this](const char *name, const QString &caption, const QKeySequence &key,
                    std::function<void()> run) { return AddAction(name, caption, key, std::move(run)); };
    actNewCustomer = make("actNewCustomer", QStringLiteral("Добавить клиента"), QKeySequence(Qt::Key_Insert),
        [this] { actNewCustomerExecute(); });
    actNewCustomer->setToolTip(QStringLiteral("Добавить нового абонента"));
    actEditCustomer = make("actEditCustomer", QStringLiteral("Корректировать"), QKeySequence(Qt::Key_F2),
        [this] { actEditCustomerExecute(); });
    actDelCustomer = make("actDelCustomer", QStringLiteral("Удалить клиента"),
        QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { actDelCustomerExecute(); });
    actApply = make("actApply", QStringLiteral("Готово"), {}, [this] { actApplyExecute(); });
    actCancel = make("actCancel", QStringLiteral("Отмена"), {}, [this] { actCancelExecute(); });
    actSelectHouse = make("actSelectHouse", QStringLiteral("..."), {}, [this] { actSelectHouseExecute(); });
    // Clearing the end date writes straight into the current row, so it acts only while an edit is
    // open.
    actClearValidToDate = make("actClearValidToDate", QStringLiteral("X"), {}, [this] {
        if (IsEditing())
            customerField("VALID_TO")->Clear();
    });
    // After the payment dialog, the list is refreshed and the payment detail reopened, so the new
    // payment shows at once. Without a current customer, HasCurrentCustomer has already warned and
    // nothing else happens.
    actCustomerPayment = make("actCustomerPayment", QStringLiteral("Ввести платеж"), {}, [this] {
        if (!HasCurrentCustomer())
            return;
        executeCustomerPayment(customerField("CUSTOMER_ID")->Value());
        actRefreshCustomerExecute();
        ReopenDetail(custDM->ServerDataSet(QStringLiteral("odsCustPayment")));
    });
    // The ticket action works like the payment action: the dialog runs for the current customer,
    // then the list and the tickets detail are reloaded.
    actNewTicket = make("actNewTicket", QStringLiteral("Добавить заявку"), {}, [this] {
        if (!HasCurrentCustomer())
            return;
        executeCustomerTicket(customerField("CUSTOMER_ID")->Value(), this);
        actRefreshCustomerExecute();
        ReopenDetail(custDM->ServerDataSet(QStringLiteral("odsCustTickets")));
    });
    actAppendSmartCard = make("actAppendSmartCard", QStringLiteral("Добавить смарткарту"), {},
        [this] { actAppendSmartCardExecute(); });
    actReloadVoyagerState
        = make("actReloadVoyagerState", QStringLiteral("Обновить"), {}, [this] { ReloadVoyagerState(); });
    // Both Voyager actions ask, change and then reload the state. The status label and the
    // enabling of these two actions therefore show what the server reports after the change.
    actActivateVoyagerUser = make("actActivateVoyagerUser", QStringLiteral("Активировать"), {}, [this] {
        ConfirmVoyagerUser(false);
        ReloadVoyagerState();
    });
    actDeactivateVoyagerUser = make("actDeactivateVoyagerUser", QStringLiteral("Блокировать"), {}, [this] {
        ConfirmVoyagerUser(true);
        ReloadVoyagerState();
    });
    actSetWebPassword
        = make("actSetWebPassword", QStringLiteral("Назначить"), {}, [this] { actSetWebPasswordExecute(); });

    // The work of these lies in the card's entry points; a pending edit is posted first.
    auto posting = [this](void (*entry)(TfrmCustomer *)) {
        // Wraps a card entry point. A pending edit is posted first, and when PostCustomer returns
        // false the entry is not run at all; buttons are refreshed after a run.
        return [this, entry] {
            if (!PostCustomer())
                return;
            entry(this);
            CheckBtns();
        };
    };
    // One entry point serves a pair of actions: the plain action passes false and its designer
    // action passes true. Nothing is posted before these run.
    auto printing = [this](void (*entry)(TfrmCustomer *, bool), bool design) {
        return [this, entry, design] { entry(this, design); };
    };
    actRecalcDebt = make("actRecalcDebt", QStringLiteral("Пересчитать долг и признаки"), {}, posting(CardRecalcDebt));
    actRecalcDebtAll = make("actRecalcDebtAll", QStringLiteral("Пересчитать всем"), {}, posting(CardRecalcDebtAll));
    actRecalcStateAll
        = make("actRecalcStateAll", QStringLiteral("Контроль признаков всем"), {}, posting(CardRecalcStateAll));
    actActivateSubscr = make("actActivateSubscr", QStringLiteral("Подключить"), {}, posting(CardActivateSubscr));
    actDisactivateSubscr
        = make("actDisactivateSubscr", QStringLiteral("Отключить"), {}, posting(CardDisactivateSubscr));
    actShowCustSubscrHistory
        = make("actShowCustSubscrHistory", QStringLiteral("История"), {}, posting(CardShowCustSubscrHistory));
    actSubsribeAll = make("actSubsribeAll", QStringLiteral("Подключить всех"), {}, posting(CardSubscribeAll));
    actRemoveAllHistory = make("actRemoveAllHistory", QStringLiteral("Очистить всем историю подключений"), {},
        posting(CardRemoveAllHistory));
    actShowCustomerBalance = make("actShowCustomerBalance", QStringLiteral("Показать баланс"), {},
        printing(CardShowCustomerBalance, false));
    actDesignCustomerBalance
        = make("actDesignCustomerBalance", QStringLiteral("Дизайнер"), {}, printing(CardShowCustomerBalance, true));
    actPrintCustomersReport = make("actPrintCustomersReport", QStringLiteral("Печать выборки"), {},
        printing(CardPrintCustomersReport, false));
    actPrintCustomersReport->setToolTip(QStringLiteral("Печать выборки по клиентам"));
    actDesignCustomersReport = make("actDesignCustomersReport", QStringLiteral("Дизайнер  выборки по клиентам"), {},
        printing(CardPrintCustomersReport, true));
    actPrintLetter
        = make("actPrintLetter", QStringLiteral("Печать уведомлений"), {}, printing(CardPrintLetter, false));
    actDesignLetters
        = make("actDesignLetters", QStringLiteral("Дизайнер уведомлений"), {}, printing(CardPrintLetter, true));
    actPrintContract
        = make("actPrintContract", QStringLiteral("Печать договора"), {}, printing(CardPrintContract, false));
    actDesignContract
        = make("actDesignContract", QStringLiteral("Дизайнер Договора"), {}, printing(CardPrintContract, true));
    actPrintRequest = make("actPrintRequest", QStringLiteral("Печать заказа"), {}, printing(CardPrintRequest, false));
    actDesignRequest
        = make("actDesignRequest", QStringLiteral("Дизайнер заказа"), {}, printing(CardPrintRequest, true));
    actPrintKvit = make("actPrintKvit", QStringLiteral("Печать квитанции"), {}, printing(CardPrintKvit, false));
    actDesignKvit = make("actDesignKvit", QStringLiteral("Дизайн квитанции"), {}, printing(CardPrintKvit, true));
    actPrintPaymentKO1 = make("actPrintPaymentKO1", QStringLiteral("Печать кассового ордера КО1"), {},
        printing(CardPrintPaymentKO1, false));
    actDesignPaymentKO1 = make("actDesignPaymentKO1", QStringLiteral("Дизайнер кассового ордера КО1"), {},
        printing(CardPrintPaymentKO1, true));
}

// Calls the same entry point as the Connect action, but directly, without posting a pending edit
// first.
void TfrmCustomer::StartConnecting()
{
    CardActivateSubscr(this);
}

// ---- The editor page

QWidget *TfrmCustomer::CreatePersonPage()
{
    // The person page is a two-column grid of caption and editor pairs, with every editor bound to
    // a column of the customer list.
    tsPerson = named(new QWidget, "tsPerson");
    auto *form = new QGridLayout(tsPerson);
    form->setContentsMargins(0, 0, 0, 0);
    // All these editors carry tags between 3 and 9, which CardKey treats as "Enter moves to the
    // next field".
    edSurname = bound(tagged(new TDBEditEh(tsPerson), "edSurname", 3), "SURNAME");
    edFirstName = bound(tagged(new TDBEditEh(tsPerson), "edFirstName", 4), "FIRSTNAME");
    edMidleName = bound(tagged(new TDBEditEh(tsPerson), "edMidleName", 5), "MIDLENAME");
    edInitials = bound(tagged(new TDBEditEh(tsPerson), "edInitials", 6), "INITIALS");
    edPaspNo = bound(tagged(new TDBEditEh(tsPerson), "edPaspNo", 9), "PASP_NO");
    edPaspOrg = bound(tagged(new TDBEditEh(tsPerson), "edPaspOrg", 9), "PASP_ORG");
    edPaspDate = bound(tagged(new TDBDateTimeEditEh(tsPerson), "edPaspDate", 7), "PASP_DATE");
    edBirthday = bound(tagged(new TDBDateTimeEditEh(tsPerson), "edBirthday", 7), "BIRTHDAY");
    // Captions with an asterisk mark the columns that ValidateCustomerCard requires: surname,
    // street and flat.
    const std::pair<QString, QWidget *> rows[] = {
        { QStringLiteral("Фамилия *"), edSurname },
        { QStringLiteral("Имя"), edFirstName },
        { QStringLiteral("Отчество"), edMidleName },
        { QStringLiteral("Инициалы"), edInitials },
        { QStringLiteral("Паспорт №"), edPaspNo },
        { QStringLiteral("Выдан"), edPaspOrg },
        { QString(), edPaspDate },
        { QStringLiteral("День рожд."), edBirthday },
    };
    // Pairs are laid out two per grid row: pair i goes to row i/2, caption column (i%2)*2, and its
    // editor one column to the right. For example, pair 4 (the passport number) lands in row 2,
    // columns 0 and 1.
    int row = 0;
    for (const auto &[caption, editor] : rows) {
        form->addWidget(new QLabel(caption, tsPerson), row / 2, (row % 2) * 2);
        form->addWidget(editor, row / 2, (row % 2) * 2 + 1);
        ++row;
    }
    // Leaving the first or middle name recomputes the initials through NamesExit.
    for (TDBEditEh *name : { edFirstName, edMidleName })
        name->OnExit = [this](QObject *) { NamesExit(); };
    return tsPerson;
}

QWidget *TfrmCustomer::CreateCompanyPage()
{
    // The company name is bound to the SURNAME column, so the required-surname check in
    // ValidateCustomerCard also covers the company name.
    tsCompany = named(new QWidget, "tsCompany");
    auto *form = new QFormLayout(tsCompany);
    form->setContentsMargins(0, 0, 0, 0);
    edCompanyName = bound(tagged(new TDBEditEh(tsCompany), "edCompanyName", 3), "SURNAME");
    edTaxNo = bound(tagged(new TDBEditEh(tsCompany), "edTaxNo", 3), "TAX_NO");
    form->addRow(QStringLiteral("Наименование"), edCompanyName);
    form->addRow(QStringLiteral("ИНН"), edTaxNo);
    return tsCompany;
}

void TfrmCustomer::CreateEditorPage()
{
    // The editor page is one grid: account row, the person/company stack, phone, address, contract
    // line, notices, external code, subdivision, debt, and finally the Apply and Cancel buttons.
    auto *grid = new QGridLayout(tsDetail);
    int row = 0;
    // When an extra widget is given, it sits to the right of the editor in a row layout, and the
    // editor takes the stretch.
    auto addRow = [&](const QString &caption, QWidget *editor, QWidget *extra = nullptr) {
        grid->addWidget(new QLabel(caption, tsDetail), row, 0);
        if (extra) {
            auto *line = new QHBoxLayout;
            line->addWidget(editor, 1);
            line->addWidget(extra);
            grid->addLayout(line, row, 1);
        } else {
            grid->addWidget(editor, row, 1);
        }
        ++row;
    };
    // Small buttons mirror an action: a click triggers it, and every change notice of the action
    // copies its enabled state, so disabling the action also disables the button.
    auto button = [this](QAction *action, const char *name) {
        auto *b = named(new QPushButton(action->text(), tsDetail), name);
        b->setFixedWidth(24);
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
        return b;
    };

    edAccountNo = bound(tagged(new TDBEditEh(tsDetail), "edAccountNo", 1), "ACCOUNT_NO");
    // The check box stores 1 and 0 in IS_COMPANY, and every company test in this file compares
    // that column with 1.
    cbIsCompany = bound(tagged(new TDBCheckBoxEh(tsDetail), "cbIsCompany", 2), "IS_COMPANY");
    cbIsCompany->SetCaption(QStringLiteral("Юр. лицо"));
    cbIsCompany->SetValueChecked(QStringLiteral("1"));
    cbIsCompany->SetValueUnchecked(QStringLiteral("0"));
    cbIsCompany->setToolTip(QStringLiteral("Признак юридического лица"));
    addRow(QStringLiteral("№ лиц. счета"), edAccountNo, cbIsCompany);

    // The stack holds the person page first and the company page second; IsCompanyClick switches
    // between them.
    pcPersonCompany = named(new QStackedWidget(tsDetail), "pcPersonCompany");
    pcPersonCompany->addWidget(CreatePersonPage());
    pcPersonCompany->addWidget(CreateCompanyPage());
    grid->addWidget(pcPersonCompany, row++, 0, 1, 2);

    edPhone = bound(tagged(new TDBEditEh(tsDetail), "edPhone", 9), "PHONE_NO");
    addRow(QStringLiteral("Телефоны"), edPhone);

    // Both address combos share one lookup source keyed by HOUSE_ID and write the same HOUSE_ID
    // column. One shows the full street name, the other the house number, so a choice in either
    // picks one house row.
    TDataSource *houses = custDM ? custDM->DataSource(QStringLiteral("dsHouseLookup")) : nullptr;
    auto houseList = [&](const char *name, int tag, const char *shown) {
        auto *combo = bound(tagged(new TDBLookupComboboxEh(tsDetail), name, tag), "HOUSE_ID");
        combo->SetListSource(houses);
        combo->SetKeyField(QStringLiteral("HOUSE_ID"));
        combo->SetListField(QString::fromLatin1(shown));
        return combo;
    };
    cbStreet = houseList("cbStreet", 10, "FULL_STREET_NAME");
    cbHouseNo = houseList("cbHouseNo", 11, "HOUSE_NO");
    addRow(QStringLiteral("Улица *"), cbStreet, button(actSelectHouse, "btnSelectHouse"));
    addRow(QStringLiteral("№ дома"), cbHouseNo);
    edFlatNo = bound(tagged(new TDBEditEh(tsDetail), "edFlatNo", 12), "FLAT_NO");
    addRow(QStringLiteral("№ квартиры *"), edFlatNo);

    edContractNo = bound(tagged(new TDBEditEh(tsDetail), "edContractNo", 9), "CONTRACT_NO");
    edContractDate = bound(tagged(new TDBDateTimeEditEh(tsDetail), "edContractDate", 7), "CONTRACT_DATE");
    edValidTo = bound(tagged(new TDBDateTimeEditEh(tsDetail), "edValidTo", 8), "VALID_TO");
    // Both contract dates are edited as day.month.year, the same pattern the validation message
    // uses to show them.
    for (TDBDateTimeEditEh *date : { edContractDate, edValidTo })
        date->SetEditFormat(QStringLiteral("dd.MM.yyyy"));
    auto *contract = new QHBoxLayout;
    contract->addWidget(edContractNo, 1);
    contract->addWidget(new QLabel(QStringLiteral("С:"), tsDetail));
    contract->addWidget(edContractDate);
    contract->addWidget(new QLabel(QStringLiteral("По:"), tsDetail));
    contract->addWidget(edValidTo);
    contract->addWidget(button(actClearValidToDate, "btnClearValidTo"));
    grid->addWidget(new QLabel(QStringLiteral("Договор №:"), tsDetail), row, 0);
    grid->addLayout(contract, row++, 1);

    edNotice = bound(tagged(new TDBEditEh(tsDetail), "edNotice", 13), "NOTICE");
    edNotice2 = bound(tagged(new TDBEditEh(tsDetail), "edNotice2", 13), "NOTICE2");
    addRow(QStringLiteral("Примечание"), edNotice);
    addRow(QString(), edNotice2);
    edRefNo = bound(tagged(new TDBEditEh(tsDetail), "edRefNo", 1), "REF_NO");
    edRefNo->setToolTip(QStringLiteral("Код интеграции с внешними системами"));
    addRow(QStringLiteral("Внешн. код"), edRefNo);
    // The subdivision combo and the debt field get no Tag, so no event filter is installed on them
    // and Enter there stays with the widget.
    cbCompany = bound(named(new TDBLookupComboboxEh(tsDetail), "cbCompany"), "L_COMPANY");
    addRow(QStringLiteral("Подразделение"), cbCompany);
    edDebt = bound(named(new TDBEditEh(tsDetail), "edDebt"), "DEBT_SUM");
    edDebt->SetReadOnly(true);
    addRow(QStringLiteral("Долг:"), edDebt);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QAction *action : { actApply, actCancel }) {
        auto *b = named(new QPushButton(action->text(), tsDetail), action == actApply ? "btnApply" : "btnCancel");
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, row++, 0, 1, 2);
    // The stretch goes to the row after the buttons, so spare height collects below the form
    // instead of spreading the rows apart.
    grid->setRowStretch(row, 1);

    edAccountNo->OnExit = [this](QObject *) { AccountNoExit(); };
    cbIsCompany->OnClick = [this](QObject *) { guard([this] { IsCompanyClick(); }); };
    // Only widgets that carry a Tag get this form as their event filter. Widgets added after this
    // loop would not be covered.
    for (QWidget *w : tsDetail->findChildren<QWidget *>())
        if (w->property("Tag").isValid())
            w->installEventFilter(this);
    // A comma in the account number or the external code is a point.
    for (TDBEditEh *edit : { edAccountNo, edRefNo })
        edit->OnKeyPress = [](QObject *, QChar &key) {
            if (key == QLatin1Char(','))
                key = QLatin1Char('.');
        };

    // The link is created last because each list notification it passes on calls CheckBtns.
    // Creating it here keeps those calls from arriving before the page and its actions exist.
    m_cardLink = std::make_unique<TCardLink>(this);
    if (custDM)
        m_cardLink->SetDataSource(custDM->dsCustomer());
}

// Returns true only when it has moved focus itself, so the key counts as handled. With the
// enterToTab setting off, or for any key other than Return or Enter, the editor keeps the key.
bool TfrmCustomer::CardKey(QObject *watched, QKeyEvent *key)
{
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    if (!AppSettings().enterToTab)
        return false;
    // Tag 1 (account number and external code) jumps to the company name or the surname. Tags 10
    // and 11 (street and house) move on only while their drop-down is closed. Tags 2 to 9, 12 and
    // 16 move on. Anything else, such as the notices with 13, keeps its own Enter.
    const int tag = watched->property("Tag").toInt();
    if (tag == 1) {
        TKyv_ClientDataSet *c = CustomerRows();
        // With the list closed or missing, IS_COMPANY is not read and focus goes to the person
        // surname.
        const bool company = c && c->Active() && customerField("IS_COMPANY")->AsInteger() == 1;
        (company ? edCompanyName : edSurname)->setFocus();
        return true;
    }
    if (tag == 10 || tag == 11) {
        // Only the two lookup combos carry tags 10 and 11, which is what this cast relies on.
        // While the list is open, Enter stays with the combo to pick the entry.
        if (static_cast<TDBLookupComboboxEh *>(watched)->ListVisible())
            return false;
    } else if (!((tag >= 2 && tag <= 9) || tag == 12 || tag == 16)) {
        return false;
    }
    focusNextChild();
    return true;
}

// Only a card being inserted is checked, and only when DM exists. A duplicate number draws a
// warning, but the edit goes on and focus moves as usual.
void TfrmCustomer::AccountNoExit()
{
    TKyv_ClientDataSet *c = CustomerRows();
    if (!c || c->State() != dsInsert || !DM)
        return;
    const QString number = edAccountNo->Text().trimmed();
    if (CustomersWithAccount(number) > 0)
        Services::messages()->warning(QStringLiteral("Лицевой счет ") + number + QStringLiteral(" уже есть в картотеке"));
}

// Initials follow the names only for persons and only during an edit. The column is written only
// when the computed value differs, so an unchanged name leaves it untouched.
void TfrmCustomer::NamesExit()
{
    if (!IsEditing() || customerField("IS_COMPANY")->AsInteger() == 1)
        return;
    const QString initials = CustomerInitials(edFirstName->Text(), edMidleName->Text());
    if (customerField("INITIALS")->AsString() != initials)
        customerField("INITIALS")->SetValue(initials);
}

// The visible page follows the check box at any time, but placeholders are written only during an
// edit. A company then has a single space, instead of null, in each empty name column.
void TfrmCustomer::IsCompanyClick()
{
    const bool company = cbIsCompany->Checked();
    pcPersonCompany->setCurrentWidget(company ? tsCompany : tsPerson);
    if (!company || !IsEditing())
        return;
    for (const char *name : { "FIRSTNAME", "MIDLENAME", "INITIALS" })
        if (customerField(name)->IsNull())
            customerField(name)->SetValue(QStringLiteral(" "));
}

// ---- New, edit, validate, save, cancel

void TfrmCustomer::actNewCustomerExecute()
{
    // A new row is appended at the end and takes the house of the last row, so several flats in
    // one house need no new street pick. With an empty list the house is 0, which
    // ValidateCustomerCard rejects as no street chosen.
    TKyv_ClientDataSet *c = CustomerRows();
    if (!c || !c->Active())
        return;
    pcMain->setCurrentWidget(tsDetail);
    // When an edit is already open, the page is shown but no second row is appended.
    if (IsEditing())
        return;
    TScreenCursorScope cursor(crHourGlass);
    // The animation is shown on creation and hidden on destruction, so it is hidden again on every
    // way out of this method, an exception included.
    struct Animation
    {
        Animation() { TellMainWindow(AMShowAnimate); }
        ~Animation() { TellMainWindow(AMHideAnimate); }
    } animation;
    // Last must come before HOUSE_ID is read, because the house is copied from the final row, not
    // from the current one.
    c->Last();
    const QVariant house = c->IsEmpty() ? QVariant(0) : customerField("HOUSE_ID")->Value();
    c->Append();
    customerField("HOUSE_ID")->SetValue(house);
    edAccountNo->setFocus();
}

void TfrmCustomer::actEditCustomerExecute()
{
    // Editing needs a current row. An edit already in progress, an insert included, is kept as it
    // is instead of being restarted.
    TKyv_ClientDataSet *c = CustomerRows();
    if (!c || !c->Active() || c->IsEmpty())
        return;
    pcMain->setCurrentWidget(tsDetail);
    if (!IsEditing())
        c->Edit();
    edAccountNo->setFocus();
}

// Checks run in order: name, house chosen, house still in the guide, contract dates, flat, then
// duplicate address. The first failure shows a message, focuses its editor when that editor is
// visible and enabled, and returns false.
bool TfrmCustomer::ValidateCustomerCard()
{
    TKyv_ClientDataSet *c = CustomerRows();
    if (!c || !c->Active())
        return false;
    auto focus = [](QWidget *w) {
        if (w->isVisible() && w->isEnabled())
            w->setFocus();
    };
    const bool company = customerField("IS_COMPANY")->AsInteger() == 1;
    if (isBlankValue(customerField("SURNAME")->Value())) {
        Services::messages()->error(
            company ? QStringLiteral("Не введено наименование") : QStringLiteral("Не введена фамилия"));
        focus(company ? edCompanyName : edSurname);
        return false;
    }
    const QVariant house = customerField("HOUSE_ID")->Value();
    // A house id of 0 counts as none; it is the value a new card gets when the list was empty.
    if (house.isNull() || house.toDouble() == 0) {
        Services::messages()->error(QStringLiteral("Не выбрана улица"));
        focus(cbStreet);
        return false;
    }
    // Another workplace may have deleted the house since it was picked: a customer stored in no house drops out of
    // the customer list, the payment documents and the bank export.
    if (!HouseInGuide(house)) {
        Services::messages()->error(
            QStringLiteral("Выбранного дома нет в справочнике: его запись удалена на другом рабочем месте"));
        focus(cbStreet);
        return false;
    }
    // A contract that ends before it begins is live on no day: the card would drop out of the list of live contracts
    // as it is stored, and out of every export, without a word.
    const QDate contractFrom = DateOf(customerField("CONTRACT_DATE")->Value());
    const QDate contractTo = DateOf(customerField("VALID_TO")->Value());
    // Either date may be empty: only two valid dates in the wrong order are refused. An end one
    // day before the start fails, while an open end date passes.
    if (contractFrom.isValid() && contractTo.isValid() && contractTo < contractFrom) {
        const auto shown = [](const QDate &d) { return d.toString(QStringLiteral("dd.MM.yyyy")); };
        Services::messages()->error(
            QStringLiteral("Не верная дата: договор заканчивается %1, раньше, чем начинается (%2)")
                .arg(shown(contractTo), shown(contractFrom)));
        focus(edValidTo);
        return false;
    }
    const QVariant flat = customerField("FLAT_NO")->Value();
    // A company may have no flat and is accepted at once, skipping the duplicate address check. A
    // person without a flat is refused.
    if (isBlankValue(flat)) {
        if (company)
            return true;
        Services::messages()->error(QStringLiteral("Не введена квартира"));
        focus(edFlatNo);
        return false;
    }
    // For an insert, any customer already in the flat is a clash. For an edit, one match is
    // allowed and taken to be the card itself. So n = 1 refuses an insert but passes an edit, and
    // n = 2 refuses both.
    const int n = CustomersInFlat(house, flat.toString().trimmed());
    if ((c->State() == dsInsert && n > 0) || (c->State() != dsInsert && n > 1)) {
        Services::messages()->warning(QStringLiteral("По выбранному адресу уже есть запись в картотеке"));
        focus(edContractDate);
        return false;
    }
    return true;
}

void TfrmCustomer::actApplyExecute()
{
    TKyv_ClientDataSet *c = CustomerRows();
    if (!c || !c->Active())
        return;
    // The insert state and the shown id are read before SaveCard, since saving ends the insert.
    // The shown id is then passed through StoredKeyOf to get the key the row was stored under.
    const bool inserted = c->State() == dsInsert;
    const QVariant shown = customerField("CUSTOMER_ID")->Value();
    if (!SaveCard())
        return;
    const QVariant id = custDM->StoredKeyOf(shown);
    pcMain->setCurrentWidget(tsList);
    actRefreshCustomerExecute();
    // Connecting starts only for a newly inserted card, only without CAS, and only when the
    // current row after the refresh is that stored customer. If the refresh leaves another row
    // current, nothing is started.
    if (inserted && !AppSettings().useCAS && c->Active() && !c->IsEmpty()
        && customerField("CUSTOMER_ID")->Value().toDouble() == id.toDouble())
        StartConnecting();
}

// The list page is shown first, even when the list is closed; then any open edit is cancelled and
// the list refreshed.
void TfrmCustomer::actCancelExecute()
{
    TKyv_ClientDataSet *c = CustomerRows();
    pcMain->setCurrentWidget(tsList);
    if (!c || !c->Active())
        return;
    if (IsEditing())
        c->Cancel();
    actRefreshCustomerExecute();
}

void TfrmCustomer::actSelectHouseExecute()
{
    // The guide opens on the current house, or on 0 when there is none. The column changes only if
    // the guide returns a different non-null house. The lookup is reopened whatever was picked, so
    // both combos list the houses as they now stand.
    if (!IsEditing())
        return;
    TField *house = customerField("HOUSE_ID");
    QVariant picked;
    executeHouseGuide(house->IsNull() ? QVariant(0) : house->Value(), 1, picked);
    if (!picked.isNull() && picked.toDouble() != house->AsFloat())
        house->SetValue(picked);
    if (TDataSet *houses = custDM->ServerDataSet(QStringLiteral("odsHouseLookup"))) {
        houses->Close();
        houses->Open();
    }
}

// ---- Delete

void TfrmCustomer::actDelCustomerExecute()
{
    // Deleting needs an open, non-empty list and both data modules. An open edit is cancelled
    // first, so the id read below is that of the stored row.
    TKyv_ClientDataSet *c = CustomerRows();
    if (!c || !c->Active() || c->IsEmpty() || !DM || !DMR)
        return;
    if (IsEditing())
        c->Cancel();
    const QVariant id = customerField("CUSTOMER_ID")->Value();
    // A non-empty refusal text from DMR blocks the delete and is shown as it is.
    if (const QString refusal = DMR->CustomerDeleteRefusal(id); !refusal.isEmpty()) {
        Services::messages()->warning(refusal);
        return;
    }
    if (!ConfirmDeleteRecord(QStringLiteral("RU"),
            customerField("SURNAME")->AsString() + QLatin1Char(' ') + customerField("INITIALS")->AsString()))
        return;

    TScreenCursorScope cursor(crHourGlass);
    // The row is deleted through DMR, not through the list. A failure goes to the shared reconcile
    // error handling with the last command error, and the list is left as it was.
    if (!DMR->DeleteCustomer(id)) {
        HandleReconcileError(QStringLiteral("cdsCustomer"), ReconcileKind::Delete, DMR->LastCommandError(), QString());
        return;
    }
    // The list follows: the row after the deleted one becomes current, or the one before at the end.
    c->Next();
    if (c->Eof())
        c->Prior();
    // The neighbour's id is taken before the reopen and located afterwards. When the deleted row
    // was the only one, Next hits the end and Prior stays on it, so next equals id and no locate
    // is made.
    const QVariant next = customerField("CUSTOMER_ID")->Value();
    c->Close();
    c->Open();
    if (!next.isNull() && next.toDouble() != id.toDouble())
        c->Locate(QStringLiteral("CUSTOMER_ID"), next);
    SortByMarkers(dbgCustomer);
}

// ---- Services by fact, documents, smart cards

bool TfrmCustomer::HasCurrentCustomer()
{
    // A current customer needs an open, non-empty list with a non-null CUSTOMER_ID. Otherwise the
    // warning is shown here, so callers simply return.
    TKyv_ClientDataSet *c = CustomerRows();
    if (c && c->Active() && !c->IsEmpty() && !customerField("CUSTOMER_ID")->IsNull())
        return true;
    Services::messages()->messageDlg(QStringLiteral("Не выбран клиент"), mtWarning, mbYes, mbYes);
    return false;
}

// A detail row is deleted only with a current customer and an open, non-empty detail. Any answer
// other than Cancel counts as yes.
bool TfrmCustomer::ConfirmDetailDelete(TDataSet *ds)
{
    if (!HasCurrentCustomer() || !ds->Active() || ds->IsEmpty())
        return false;
    // The navigator's own question: its delete button is the card's here.
    return Services::messages()->messageDlg(DeleteRecordQuestion(), mtConfirmation, mbOKCancel, mbOK) != mrCancel;
}

// Close and Open reload a detail set from its source; a null set is ignored.
void TfrmCustomer::ReopenDetail(TDataSet *ds)
{
    if (!ds)
        return;
    ds->Close();
    ds->Open();
}

// Every change to one-off services refreshes the customer list first, then reopens the services
// detail.
void TfrmCustomer::SingleServiceChanged()
{
    actRefreshCustomerExecute();
    ReopenDetail(custDM->ClientDataSet(QStringLiteral("cdsCustSingleService")));
}

void TfrmCustomer::SingleServiceInsert()
{
    if (!HasCurrentCustomer())
        return;
    executeNewCustomerService();
    SingleServiceChanged();
}

void TfrmCustomer::SingleServiceEdit()
{
    if (!HasCurrentCustomer())
        return;
    executeEditCustomerService();
    SingleServiceChanged();
}

// Besides the usual question, the month of the row's service date must pass ConfirmClosedMonths.
// If either check says no, nothing is deleted.
void TfrmCustomer::SingleServiceDelete()
{
    TDataSet *services = custDM->ClientDataSet(QStringLiteral("cdsCustSingleService"));
    std::optional<TClosedMonthsAgreement> agreed;
    if (!ConfirmDetailDelete(services)
        || !ConfirmClosedMonths({ DateOf(services->FieldByName(QStringLiteral("SERVICE_DATE"))->Value()) }, agreed))
        return;
    services->Delete();
    SingleServiceChanged();
}

// The result of executeNewCustomerDoc tells DocumentChanged whether a document was inserted.
void TfrmCustomer::DocumentInsert()
{
    if (HasCurrentCustomer())
        DocumentChanged(executeNewCustomerDoc());
}

void TfrmCustomer::DocumentEdit()
{
    if (HasCurrentCustomer()) {
        executeEditCustomerDoc();
        DocumentChanged(false);
    }
}

void TfrmCustomer::DocumentChanged(bool inserted)
{
    // After an insert, a pending card edit is posted and its result is not checked. The list and
    // the documents detail are then reloaded.
    if (inserted)
        PostCustomer();
    actRefreshCustomerExecute();
    ReopenDetail(custDM->ClientDataSet(QStringLiteral("cdsCustDoc")));
}

void TfrmCustomer::DocumentDelete()
{
    TDataSet *docs = custDM->ClientDataSet(QStringLiteral("cdsCustDoc"));
    if (!ConfirmDetailDelete(docs))
        return;
    // Deleting a document reloads only the documents detail, not the customer list.
    docs->Delete();
    ReopenDetail(docs);
}

void TfrmCustomer::actAppendSmartCardExecute()
{
    if (!HasCurrentCustomer())
        return;
    // Smart cards need CAS. Without it, only a pointer to the CAS settings is shown.
    if (!AppSettings().useCAS) {
        Services::messages()->information(
            QStringLiteral("Для работы с CAS требуется настроить параметры CAS сервера\rСм. меню "
                           "\"Сервис->Настройка Конфигурации->CAS\""));
        return;
    }
    TDataSet *cards = custDM->ClientDataSet(QStringLiteral("cdsCustSmartCards"));
    // The guide opens on the current row of the smart cards detail, or on 0 when the detail is
    // closed or empty.
    const QVariant current = cards->Active() && !cards->IsEmpty()
        ? cards->FieldByName(QStringLiteral("SMARTCARD_ID"))->Value()
        : QVariant(0);
    QVariant picked;
    // A cancelled guide, a null pick or the same card as before only reloads the detail.
    if (!executeSmartCardsGuide(current, 1, picked) || picked.isNull() || picked.toDouble() == current.toDouble()) {
        ReopenDetail(cards);
        return;
    }
    // A link the database refuses (the customer deleted on another workplace while the guide was open) is told,
    // instead of the page coming back without the card and without a word. A card another customer holds (given
    // on another workplace since the guide listed it free, or chosen once the guide offered "Ok") is refused, not
    // given a second one: it is taken from its holder on his own page first.
    const bool linked = DMR && DMR->SetCustMainSmartCard(customerField("CUSTOMER_ID")->Value(), picked, true);
    ReopenDetail(cards);
    if (!linked) {
        const QString reason = DMR ? DMR->LastCommandError() : QString();
        Services::messages()->error(
            QStringLiteral("Смарткарта не добавлена") + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    }
}

// ---- Voyager and the web password

void TfrmCustomer::ReloadVoyagerState()
{
    // Both actions start disabled and the label says not found. They stay that way for a closed or
    // empty list, a missing Voyager module or an empty REF_NO.
    actActivateVoyagerUser->setEnabled(false);
    actDeactivateVoyagerUser->setEnabled(false);
    lblVoyagerStatus->setText(QStringLiteral("Не найден"));
    TKyv_ClientDataSet *c = CustomerRows();
    if (!c || !c->Active() || c->IsEmpty() || !dmVoyager)
        return;
    const QString ref = customerField("REF_NO")->AsString().trimmed();
    if (ref.isEmpty())
        return;
    // An empty result means Voyager gave no answer. A value of 1 enables only Activate, 0 enables
    // only Block, and any other value leaves both disabled with the not-found text.
    const std::optional<quint8> disabled = dmVoyager->accountDisabled(ref);
    if (!disabled) {
        lblVoyagerStatus->setText(QStringLiteral("Нет связи с Voyager"));
        return;
    }
    if (disabled == 1) {
        lblVoyagerStatus->setText(QStringLiteral("Блокирован"));
        actActivateVoyagerUser->setEnabled(true);
    } else if (disabled == 0) {
        lblVoyagerStatus->setText(QStringLiteral("Активен"));
        actDeactivateVoyagerUser->setEnabled(true);
    }
}

void TfrmCustomer::ConfirmActivateVoyagerUser()
{
    ConfirmVoyagerUser(false);
}

void TfrmCustomer::ConfirmBlockVoyagerUser()
{
    ConfirmVoyagerUser(true);
}

void TfrmCustomer::ConfirmVoyagerUser(bool block)
{
    if (!Services::messages()->confirm(block ? QStringLiteral("Блокировать клиента в системе Voyager ?")
                                             : QStringLiteral("Активировать клиента в системе Voyager ?")))
        return;
    const QString ref = customerField("REF_NO")->AsString().trimmed();
    if (ref.isEmpty()) {
        Services::messages()->error(
            QStringLiteral("Ошибка. В карточке клиента не назначен код клиента в системе Voyager"));
        return;
    }
    // Without the Voyager module the account is treated as not existing, which leads to the
    // not-found error. An empty result returns without any message.
    const std::optional<bool> exists = dmVoyager ? dmVoyager->accountExists(ref) : std::optional<bool>(false);
    if (!exists)
        return;
    if (*exists) {
        // The operator confirmed the change: one the database refused is said, not passed over.
        if (!dmVoyager->setVoyagerUserDisabled(ref, block)) {
            const QString text = (block ? QStringLiteral("Клиент не заблокирован в системе Voyager: ")
                                        : QStringLiteral("Клиент не активирован в системе Voyager: "))
                + dmVoyager->lastUpdateError();
            LogError(text);
            Services::messages()->error(text);
        }
    } else
        Services::messages()->error(
            QStringLiteral("Ошибка. Не найден клиент в системе Voyager с кодом [") + ref + QLatin1Char(']'));
}

void TfrmCustomer::actSetWebPasswordExecute()
{
    // The password is set only when it is longer than two characters and the web module exists.
    // Shorter input is ignored, and only success is reported.
    if (!HasCurrentCustomer() || edWebPassword->text().length() <= 2 || !dmWeb)
        return;
    if (dmWeb->SetCustomerWebPassword(edWebPassword->text(), customerField("CUSTOMER_ID")->Value()))
        Services::messages()->information(QStringLiteral("Пароль обновлен"));
}
