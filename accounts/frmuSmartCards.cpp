#include "frmuSmartCards.h"

#include "ApplicationHint.h"
#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "FormClasses.h"
#include "Guard.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_db.h"
#include "MemTable.h"
#include "ScreenCursor.h"
#include "Services.h"
#include "WindowMessages.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "dmuSMS.h"
#include "frmuBatchCardsInsert.h"
#include "frmuDTVProviderGuide.h"
#include "frmuMain.h"
#include "uGuides.h"
#include "uSmartCards.h"
#include "uSubscr.h"
#include "uWindowActions.h"
#include "uGuideStatements.h"
#include "uLog.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QToolBar>

TfrmSmartCards *frmSmartCards = nullptr;

namespace {

TGuideSpec smartCardsGuideSpec()
{
    TGuideSpec s;
    s.objectName = "frmSmartCards";
    s.caption = QStringLiteral("SMART карты");
    s.placementPath = QStringLiteral("frmSmartCards\\");
    s.helpContext = 5300;
    s.keyField = QStringLiteral("SMARTCARD_ID");
    s.nameField = QStringLiteral("SMARTCARD_NO");
    s.table = QStringLiteral("ZOLT.SmartCard");
    s.sortField = QStringLiteral("RO_SMARTCARD_NO");
    return s;
}

const QString CardNumberIndex = QStringLiteral("iRO_SMARTCARD_NO");

// The main window's animation while the CAS server is asked, stopped whatever the exchange does.
struct TCasExchangeScope
{
    TCasExchangeScope() { TellMainWindow(AMShowAnimate); }
    ~TCasExchangeScope() { TellMainWindow(AMHideAnimate); }
};

TMemTable *filterRecord()
{
    return DM ? DM->mdTempCFG() : nullptr;
}

} // namespace

TfrmSmartCards::TfrmSmartCards(QWidget *parent)
    : TfrmGuide(smartCardsGuideSpec(), parent)
{
    cdsSmartCard = makeClientList("cdsSmartCard", "dspSmartCard", SmartCardListStatement());
    setList(cdsSmartCard, QStringLiteral("frmSmartCards.cdsSmartCard"));
    odsProviderLookup = makeLookup("odsProviderLookup", ProviderLookupStatement());

    dbgList->SetUseMultiTitle(true);
    addColumn("RO_SMARTCARD_NO", QStringLiteral("№ карты"), 90);
    addColumn("IS_ACTIVE", QStringLiteral("Активна"), 60);
    addColumn("RO_PROVIDER_NAME", QStringLiteral("Провайдер"), 140);
    addColumn("RO_CUSTOMER_ACCOUNT_NO", QStringLiteral("Клиент|Лиц. счет"), 80);
    addColumn("RO_CUSTOMER", QStringLiteral("Клиент|ФИО"), 160);

    edtCardNo = addEdit("edtCardNo", QStringLiteral("№ карты"), "SMARTCARD_NO", 1);
    cbProvider = addLookupCombo("cbProvider", QStringLiteral("Провайдер"), "DTV_PROVIDER_ID", odsProviderLookup,
        "DTV_PROVIDER_ID", "PROVIDER_NAME", 2);
    maxTag = 2;

    actApplyAndActivete = makeAction(
        "actApplyAndActivete", QStringLiteral("Активировать"), {}, [this] { actApplyAndActiveteExecute(); },
        QStringLiteral("Записать изменения и активировать карту"));
    auto *btnActivate = new QPushButton(tsDetail);
    btnActivate->setObjectName(QStringLiteral("btnApplyAndActivete"));
    btnActivate->setText(actApplyAndActivete->text());
    btnActivate->setToolTip(actApplyAndActivete->toolTip());
    connect(btnActivate, &QPushButton::clicked, actApplyAndActivete, &QAction::trigger);
    connect(actApplyAndActivete, &QAction::enabledChanged, btnActivate, &QWidget::setEnabled);
    addDetail(QString(), btnActivate, 0);

    actActivateSmartCard = makeAction(
        "actActivateSmartCard", QStringLiteral("Активировать карту"), {}, [this] { actActivateSmartCardExecute(); });
    actDeactivateSmartCard = makeAction(
        "actDeactivateSmartCard", QStringLiteral("Деактивировать"), {}, [this] { actDeactivateSmartCardExecute(); });
    acBatchCardsInsert = makeAction(
        "acBatchCardsInsert", QStringLiteral("Добавить пачку"), {}, [this] { acBatchCardsInsertExecute(); });
    actCardTypeFilter = makeAction(
        "actCardTypeFilter", QStringLiteral("Активизировать фильтр"), {}, [this] { actCardTypeFilterExecute(); },
        QStringLiteral("Активизировать фильтр отбора по условию"));
    actCardTypeFilter->setCheckable(true);
    cbCardState = new QComboBox(tbList);
    cbCardState->setObjectName(QStringLiteral("cbCardState"));
    cbCardState->addItem(QStringLiteral("Активная"), 1);
    cbCardState->addItem(QStringLiteral("Не активная"), 0);
    if (TMemTable *r = filterRecord(); r && !r->FieldByName(QStringLiteral("SMART_CARD_IS_ACTIVE"))->IsNull())
        cbCardState->setCurrentIndex(r->FieldByName(QStringLiteral("SMART_CARD_IS_ACTIVE"))->AsInteger() == 0 ? 1 : 0);
    connect(cbCardState, &QComboBox::currentIndexChanged, this, guarded([this](int) {
        if (TMemTable *r = filterRecord()) {
            if (r->State() != dsEdit && r->State() != dsInsert)
                r->Edit();
            r->FieldByName(QStringLiteral("SMART_CARD_IS_ACTIVE"))->SetValue(cbCardState->currentData());
        }
        applyFilter();
    }));
    tbList->addSeparator();
    tbList->addActions({ actActivateSmartCard, actDeactivateSmartCard, acBatchCardsInsert });
    tbList->addSeparator();
    tbList->addAction(actCardTypeFilter);
    tbList->addWidget(cbCardState);
}

void TfrmSmartCards::newRecord(TDataSet *ds)
{
    TfrmGuide::newRecord(ds);
    ds->FieldByName(QStringLiteral("IS_ACTIVE"))->SetValue(0);
}

bool TfrmSmartCards::currentActive() const
{
    return hasRows() && L->FieldByName(QStringLiteral("IS_ACTIVE"))->AsInteger() == 1;
}

bool TfrmSmartCards::currentHasCustomer() const
{
    return hasRows() && !L->FieldByName(QStringLiteral("RO_CUSTOMER_ID"))->IsNull();
}

void TfrmSmartCards::checkBtns()
{
    TfrmGuide::checkBtns();
    // The base follows the list from the moment it is set, before the card's own controls are made.
    if (!actDeactivateSmartCard)
        return;
    // In the pick modes Ok comes with the first card that belongs to nobody and then stays.
    if (FMode != 0 && hasRows() && !currentHasCustomer())
        m_okLatched = true;
    actMrOk->setEnabled(FMode != 0 && hasRows() && m_okLatched);
    const bool locked = currentActive() && !isEditing();
    edtCardNo->setEnabled(!locked);
    cbProvider->setEnabled(!locked);
    actApplyAndActivete->setEnabled(!locked);
    const bool canActivate = hasRows() && !currentActive();
    actActivateSmartCard->setEnabled(canActivate);
    actDeactivateSmartCard->setEnabled(!canActivate);
}

void TfrmSmartCards::applyFilter()
{
    QStringList parts;
    if (FMode == 2)
        parts << QStringLiteral("(RO_CUSTOMER_ID is null) ");
    if (actCardTypeFilter->isChecked() && cbCardState->currentIndex() >= 0)
        parts << QStringLiteral("(IS_ACTIVE=") + cbCardState->currentData().toString() + QLatin1Char(')');
    cdsSmartCard->SetFilter(parts.join(QStringLiteral(" and ")));
    cdsSmartCard->SetFiltered(!parts.isEmpty());
    checkBtns();
}

void TfrmSmartCards::openDataSets()
{
    applyFilter();
    TfrmGuide::openDataSets();
    // The card actions need the CAS server: the connection is tried when the guide opens.
    if (dmSMS && !dmSMS->IsOpen())
        dmSMS->actConnectToCASServer();
    checkBtns();
}

bool TfrmSmartCards::searchRecord()
{
    if (!edtSearch || !cdsSmartCard->Active())
        return false;
    if (edtSearch->text().isEmpty())
        return TfrmGuide::searchRecord();
    // The list shows the numbers right-aligned in ten places; what is typed is compared the same way.
    if (cdsSmartCard->IndexName().compare(CardNumberIndex, Qt::CaseInsensitive) != 0)
        return TfrmGuide::searchRecord();
    // Numbers are stored without blanks: a number typed or pasted with blanks around it is looked for without them,
    // and blanks alone look for nothing, as an empty search does.
    const QString number = edtSearch->text().trimmed();
    const bool found = number.isEmpty() || cdsSmartCard->LocateByValues(number.rightJustified(10, QLatin1Char(' ')));
    QPalette palette = edtSearch->palette();
    palette.setColor(QPalette::Text, found ? palette.color(QPalette::WindowText) : QColor(Qt::red));
    edtSearch->setPalette(palette);
    return found;
}

bool TfrmSmartCards::validateInput()
{
    TField *typed = L->FieldByName(QStringLiteral("SMARTCARD_NO"));
    const QString number = typed->AsString().trimmed();
    // The number is checked, listed and sent to the server without the blanks typed or pasted around it: kept with
    // them, "124 " would be a second card 124 and reach the server as another number.
    if (typed->AsString() != number && (L->State() == dsInsert || L->State() == dsEdit))
        typed->SetValue(number);
    if (number.isEmpty()) {
        Services::messages()->error(QStringLiteral("Invalid card number"));
        edtCardNo->setFocus();
        return false;
    }
    if (numberTaken(number)) {
        refuseTakenNumber(number);
        return false;
    }
    return true;
}

bool TfrmSmartCards::numberTaken(const QString &number)
{
    // A card renumbered to another card's number would be that card twice. One stored as it was is let be.
    if (!DMR || (L->State() != dsInsert && L->State() != dsEdit))
        return false;
    if (L->State() == dsEdit
        && L->FieldByName(QStringLiteral("SMARTCARD_NO"))->OldValue().toString().trimmed() == number)
        return false;
    return DMR->SmartCardExists(
        number, L->State() == dsEdit ? L->FieldByName(QStringLiteral("SMARTCARD_ID"))->Value() : QVariant());
}

void TfrmSmartCards::refuseTakenNumber(const QString &number)
{
    Services::messages()->error(QStringLiteral("Card with number [") + number + QStringLiteral("] exists"));
    edtCardNo->setFocus();
}

bool TfrmSmartCards::numberStillFree()
{
    if ((L->State() != dsInsert && L->State() != dsEdit) || !DMR)
        return true;
    const QString number = L->FieldByName(QStringLiteral("SMARTCARD_NO"))->AsString().trimmed();
    DMR->StartTransactionIfNone();
    if (!numberTaken(number))
        return true;
    DMR->CommitWork();
    pcMain->setCurrentWidget(tsDetail);
    refuseTakenNumber(number);
    return false;
}

void TfrmSmartCards::postChecked()
{
    try {
        L->Post();
    } catch (...) {
        // Refused before it was stored: nothing of the card is written, and the numbers are let go.
        if (DMR && DMR->dbConnection()->InTransaction())
            DMR->dbConnection()->RollbackTrans();
        throw;
    }
}

void TfrmSmartCards::postCurrent()
{
    if (numberStillFree())
        postChecked();
}

void TfrmSmartCards::actMrOkExecute()
{
    if (!hasRows() || FMode == 0 || !actMrOk->isEnabled())
        return;
    FCurKey = L->FieldByName(QStringLiteral("SMARTCARD_ID"))->Value();
    accept();
}

bool TfrmSmartCards::saveOnClose()
{
    // A card stored on closing is checked as one stored with "Готово".
    if (!inputValid() || !numberStillFree())
        return false;
    postChecked();
    return true;
}

void TfrmSmartCards::listDoubleClick()
{
    // Both pick modes choose with a double click.
    if (FMode == 2 && hasRows())
        actMrOk->trigger();
    else
        TfrmGuide::listDoubleClick();
}

QString TfrmSmartCards::providerValue(const char *field) const
{
    const QVariant provider = L->FieldByName(QStringLiteral("DTV_PROVIDER_ID"))->Value();
    if (isNullValue(provider) || !odsProviderLookup->Active())
        return {};
    return odsProviderLookup->Lookup(QStringLiteral("DTV_PROVIDER_ID"), provider, QString::fromLatin1(field))
        .toString();
}

bool TfrmSmartCards::casReady()
{
    switch (SmartCardCasState()) {
    case TCardCasState::Off:
        return false;
    case TCardCasState::NotConnected:
        Services::messages()->error(CasConnectionErrorText());
        return false;
    case TCardCasState::Ready:
        break;
    }
    return true;
}

bool TfrmSmartCards::providerChosen()
{
    // The server is told the provider by its code: a card typed new has no provider, and one registered in a batch
    // the hidden row of none, whose code would activate it for nobody's packages.
    const QVariant provider = L->FieldByName(QStringLiteral("DTV_PROVIDER_ID"))->Value();
    if (!isNullValue(provider) && provider.toInt() != 0 && !providerValue("CAS_CODE").trimmed().isEmpty())
        return true;
    pcMain->setCurrentWidget(tsDetail);
    Services::messages()->error(QStringLiteral("Не выбран провайдер"));
    cbProvider->setFocus();
    return false;
}

bool TfrmSmartCards::cardStillStored()
{
    // Asked for a card another workplace has deleted, the server would activate one that no row keeps, and that
    // could not be deactivated from here again.
    if (L->State() == dsInsert || !DMR)
        return true;
    QVariantList row;
    if (DMR->StoredRow(QStringLiteral("ZOLT.SMARTCARD"), QStringLiteral("SMARTCARD_ID"),
            L->FieldByName(QStringLiteral("SMARTCARD_ID"))->Value(), { QStringLiteral("SMARTCARD_ID") }, row))
        return true;
    const QString text = TDMR::SmartCardGoneText();
    LogError(text);
    Services::messages()->error(text);
    if (isEditing())
        L->Cancel();
    refreshList();
    pcMain->setCurrentWidget(tsList);
    checkBtns();
    return false;
}

bool TfrmSmartCards::storeActivity(int active)
{
    if (!isEditing())
        L->Edit();
    L->FieldByName(QStringLiteral("IS_ACTIVE"))->SetValue(active);
    if (!numberStillFree())
        return false;
    postChecked();
    // A new card's key is the one it was stored under.
    const QVariant key = L->FieldByName(QStringLiteral("SMARTCARD_ID"))->Value();
    refreshList();
    L->Locate(QStringLiteral("SMARTCARD_ID"), key);
    checkBtns();
    return true;
}

TCardCasReply TfrmSmartCards::ask(bool activate)
{
    // The card as it is typed goes to the server; the database has it only once the server said yes, or on
    // "Готово".
    const QString number = L->FieldByName(QStringLiteral("SMARTCARD_NO"))->AsString().trimmed();
    TCasExchangeScope animation;
    const QScopedValueRollback waiting(m_waitingForCas, true);
    return activate ? ActivateSmartCardOnCas(number, providerValue("CAS_CODE"), providerValue("PROVIDER_NAME"))
                    : BlockSmartCardOnCas(number, providerValue("CAS_CODE"));
}

void TfrmSmartCards::done(int result)
{
    // The card being asked for stays until the server has answered.
    if (!m_waitingForCas)
        TfrmGuide::done(result);
}

void TfrmSmartCards::actApplyAndActiveteExecute()
{
    if (!L->Active() || (!isEditing() && !hasRows()))
        return;
    if (!validateInput() || !casReady() || !providerChosen() || !cardStillStored())
        return;
    const TCardCasReply reply = ask(true);
    if (!reply.accepted) {
        // The card is left as it was typed: "Готово" stores it inactive, "Отмена" drops it.
        Services::messages()->error(CasText("Ошибка активации карты") + QLatin1Char('\r') + reply.reply.description());
        return;
    }
    if (storeActivity(1))
        pcMain->setCurrentWidget(tsList);
}

void TfrmSmartCards::actDeactivateSmartCardExecute()
{
    if (!hasRows() || !casReady() || !cardStillStored())
        return;
    const TCardCasReply reply = ask(false);
    if (!reply.accepted
        && !Services::messages()->confirm(CasText("Ошибка деактивации карты на уровне CAS") + QLatin1Char('\r')
                + reply.reply.description() + QStringLiteral("\r\r") + CasText("Сбросить метку активности карты?"),
            mbNo))
        return;
    storeActivity(0);
}

void TfrmSmartCards::actActivateSmartCardExecute()
{
    if (!hasRows() || currentActive())
        return;
    pcMain->setCurrentWidget(tsDetail);
    if (cbProvider->isEnabled())
        cbProvider->setFocus();
    if (!isEditing())
        L->Edit();
    checkBtns();
}

void TfrmSmartCards::acBatchCardsInsertExecute()
{
    {
        TScreenCursorScope cursor(crHourGlass);
        const struct ClearHint
        {
            ~ClearHint() { SetApplicationHint(QString()); }
        } clearHint;
        if (!BatchCardsInsert())
            return;
    }
    L->Close();
    L->Open();
    checkBtns();
}

void TfrmSmartCards::actCardTypeFilterExecute()
{
    const bool on = actCardTypeFilter->isChecked();
    actCardTypeFilter->setText(on ? QStringLiteral("Отключить фильтр") : QStringLiteral("Активизировать фильтр"));
    actCardTypeFilter->setToolTip(on ? QStringLiteral("Отключить фильтр отбора по условию")
                                     : QStringLiteral("Активизировать фильтр отбора по условию"));
    applyFilter();
}

bool executeSmartCardsGuide(const QVariant &initKey, int mode, QVariant &outKey)
{
    return ExecuteGuide(frmSmartCards, initKey, mode, outKey);
}

namespace {

void registerGuide(const char *command, const char *picker, TGuideRoutine routine)
{
    RegisterGuideCommand(command, routine);
    RegisterGuidePicker(picker, routine);
}

} // namespace

void RegisterSmartCardGuides()
{
    registerGuide("executeSmartCardsGuide", "pickSmartCard", executeSmartCardsGuide);
    registerGuide("executeDTVProviderGuide", "pickDTVProvider", executeDTVProviderGuide);
}
