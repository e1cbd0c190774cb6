/*
 * Runs the houses guide: a client-dataset list of houses with statistics columns and footers, a
 * detail page of street, number, flats, district, sub-area and settlement, a filter panel, and a
 * statistics report over the list. The constructor builds everything on top of TfrmGuide's pages,
 * so setList has to run first: the lookups, pick actions and report source all use L or dsList.
 * newRecord, validateInput and afterApply take part in the base's insert, apply and store steps.
 * Only edit records FStreetId, and afterApply reads it after a store to rebuild the street's
 * customer codes when the street changed. executeHouseGuide is the entry routine other windows
 * call, and it goes through ExecuteGuide and the global frmHouseGuide.
 */
#include "frmuHouseGuide.h"

#include "ComponentRegistry.h"
#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "DataSource.h"
#include "DbSchema.h"
#include "FR_Class.h"
#include "FR_DBSet.h"
#include "Formats.h"
#include "Guard.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_db.h"
#include "Services.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "dmuReports.h"
#include "frmuAreaGuide.h"
#include "frmuCustomer.h"
#include "frmuLocationGuide.h"
#include "frmuStreetGuide.h"
#include "frmuSubAreaGuide.h"
#include "uLog.h"
#include "uGuideStatements.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Set only while ExecuteGuide runs the guide; a second call in that time opens a window of its
// own.
TfrmHouseGuide *frmHouseGuide = nullptr;

namespace {

// A house is picked with Null handed back on cancel (gckNull). The list opens sorted by street
// name, so the search field finds by street first.
TGuideSpec houseGuideSpec()
{
    TGuideSpec s;
    s.objectName = "frmHouseGuide";
    s.caption = QStringLiteral("\"Дома\" справочник");
    s.placementPath = QStringLiteral("frmHouse\\");
    s.helpContext = 7030;
    s.keyField = QStringLiteral("HOUSE_ID");
    s.nameField = QStringLiteral("HOUSE_NO");
    s.table = QStringLiteral("ZOLT.HOUSE");
    s.cancelKey = gckNull;
    s.sortField = QStringLiteral("RO_SREET_NAME");
    return s;
}

// A usable key: present, non-Null and non-zero. So QVariant(0) and Null both count as "none
// chosen", while 5 or "5" count as a key.
bool isKey(const QVariant &v)
{
    return v.isValid() && !v.isNull() && v.toDouble() != 0;
}

// The smallest key of a ZOLT table, for a new house's defaults; ("AREA_ID", "AREA") asks GetMinId
// for ZOLT.AREA. Without the data module, or when the query throws (logged), the result is 0, and
// isKey later treats 0 as not chosen.
QVariant minId(const char *field, const char *table)
{
    if (!DM)
        return 0;
    try {
        return DM->GetMinId(QString::fromLatin1(field), QStringLiteral("ZOLT.") + QString::fromLatin1(table));
    } catch (const std::exception &e) {
        LogError(QString::fromUtf8(e.what()));
        return 0;
    }
}

} // namespace

// The list's filter expression from the panel's three keys; keys that are not usable are left out.
// Example: street 12, district Null, sub-area 3.7 gives "(STREET_ID=12) and (SubArea_ID=3)",
// because qint64 truncates. With no key the result is empty, which is no filter.
QString HouseFilterText(const QVariant &streetId, const QVariant &areaId, const QVariant &subAreaId)
{
    QString text;
    auto add = [&text](const char *field, const QVariant &id) {
        if (!isKey(id))
            return;
        if (!text.isEmpty())
            text += QStringLiteral(" and ");
        // Keys are numbers: written as such, never as the text of a drop-down.
        text += QStringLiteral("(") + QString::fromLatin1(field) + QLatin1Char('=')
            + QString::number(qint64(id.toDouble())) + QLatin1Char(')');
    };
    add("STREET_ID", streetId);
    add("AREA_ID", areaId);
    add("SubArea_ID", subAreaId);
    return text;
}

TfrmHouseGuide::TfrmHouseGuide(QWidget *parent)
    : TfrmGuide(houseGuideSpec(), parent)
{
    // First, because the pick actions, lookup combos, columns and report source below all need L
    // and dsList.
    setList(makeClientList("cdsHouse", "dspHouse", HouseListStatement()),
            QStringLiteral("frmHouseGuide.cdsHouse"));
    actInsertRecord->setObjectName(QStringLiteral("actNewHouse"));
    actInsertRecord->setText(QStringLiteral("Добавить дом"));
    actDeleteRecord->setObjectName(QStringLiteral("actDelHouse"));
    actDeleteRecord->setText(QStringLiteral("Удалить дом"));
    actEditRecord->setObjectName(QStringLiteral("actEditHouse"));
    actEditRecord->setText(QStringLiteral("Корректировать"));

    m_streets = makeLookup("odsStreetLookup", StreetLookupStatement());
    m_areas = makeLookup("odsAreaLookup", AreaLookupStatement());
    m_subAreas = makeLookup("odsSubAreaLookup", SubAreaLookupStatement());
    m_locations = makeLookup("odsLocationFull", LocationFullNamesStatement());
    m_filterStreets = makeLookup("odsFilterStreets", StreetLookupStatement());

    // Each "..." action opens another guide in pick mode on the current value of L's field. Its
    // lookup list is reopened so that a newly added street or district shows in the drop-down.
    auto pick = [this](const char *name, const QString &hint, const char *field,
                       bool (*guide)(const QVariant &, int, QVariant &), TDataSet *list) {
        return makeAction(name, QStringLiteral("..."), {}, [this, field, guide, list] {
            PickGuideKey(L, QString::fromLatin1(field), guide, list);
        }, hint);
    };
    actSelectStreet = pick("actSelectStreet", QStringLiteral("Выбор улицы из справочника"), "STREET_ID",
                           executeStreetGuide, m_streets);
    actSelectArea = pick("actSelectArea", QStringLiteral("Выбор района из справочника"), "AREA_ID", executeAreaGuide,
                         m_areas);
    actSelectSubArea = pick("actSelectSubArea", QStringLiteral("Выбор участка из справочника"), "SUBAREA_ID",
                            executeSubAreaGuide, m_subAreas);
    actSelectLocation = pick("actSelectLocation", QStringLiteral("Выбор нас. пункта из справочника"), "LOCATION_ID",
                             executeLocationGuide, m_locations);

    // Tag 1 for street, district and sub-area, tag 2 for number and flats; the settlement is
    // untagged (0), so Return never moves onto it.
    cbStreet = addLookupCombo("cbStreet", QStringLiteral("Улица *"), "STREET_ID", m_streets, "STREET_ID",
                              "STREET_NAME", 1, actSelectStreet);
    edtHouseNo = addEdit("edtHouseNo", QStringLiteral("№ дома *"), "HOUSE_NO", 2);
    edtQFlat = new TDBNumberEditEh(tsDetail);
    edtQFlat->setObjectName(QStringLiteral("edtQFlat"));
    edtQFlat->SetDataSource(dsList);
    edtQFlat->SetDataField(QStringLiteral("Q_FLAT"));
    // A count of flats is whole: a fraction typed would be kept by the embedded engine and rounded by the server.
    edtQFlat->SetDecimalPlaces(0);
    addDetail(QStringLiteral("Кол-во кв."), edtQFlat, 2);
    cbArea = addLookupCombo("cbArea", QStringLiteral("Район"), "AREA_ID", m_areas, "AREA_ID", "AREA_NAME", 1,
                            actSelectArea);
    cbSubArea = addLookupCombo("cbSubArea", QStringLiteral("Участок"), "SUBAREA_ID", m_subAreas, "SUBAREA_ID",
                               "SUBAREA_NAME", 1, actSelectSubArea);
    cbLocation = addLookupCombo("cbLocation", QStringLiteral("Нас. пункт *"), "LOCATION_ID", m_locations,
                                "LOCATION_ID", "L_LOCATION_FULL", 0, actSelectLocation);
    // Return moves on only over tags 1 and 2.
    maxTag = 2;
    // Leaving the flats edit goes to "Готово": the district and sub-area seldom change.
    setTabOrder(edtQFlat, btnApply);

    // The statistics columns.
    addColumn("RO_LOCATION_NAME", QStringLiteral("Нас. пункт"), 100);
    addColumn("RO_SREET_NAME", QStringLiteral("Улица"), 150);
    TColumnEh *houseNo = addColumn("RO_HOUSE_NO", QStringLiteral("№ дома"), 60);
    houseNo->SetAlignment(taRightJustify);
    houseNo->Footer().SetValueType(fvtCount);
    addColumn("Q_FLAT", QStringLiteral("Кол-во квартир"), 110)->Footer().SetValueType(fvtSum);
    addColumn("L_Q_ACT_CUST", QStringLiteral("Кол-во подкл."), 100)->Footer().SetValueType(fvtSum);
    TColumnEh *inactive = addColumn("C_Q_INACTIVE_CUST", QStringLiteral("Кол-во откл."), 85);
    inactive->Footer().SetValueType(fvtSum);
    TColumnEh *percent = addColumn("C_PERCENT", QStringLiteral("% подкл."), 65);
    // A house without flats shows 0.
    percent->SetDisplayFormat(QStringLiteral("##0.##"));
    percent->Footer().SetValueType(fvtStaticText);
    // The footer's percent is that of the houses listed: their connected customers of their flats together.
    dbgList->OnGetFooterParams = [this](TCustomDBGridEh *, int, int, TColumnEh *column, TFont &, TColor &, TAlignment &,
                                     TGridDrawState, QString &text) {
        if (column->FieldName().compare(QLatin1String("C_PERCENT"), Qt::CaseInsensitive) != 0)
            return;
        const TDBSumCollection &sums = dbgList->SumList().SumCollection();
        const TDBSum *flats = sums.FindSumItem(goSum, QStringLiteral("Q_FLAT"));
        const TDBSum *connected = sums.FindSumItem(goSum, QStringLiteral("L_Q_ACT_CUST"));
        // Sums of the listed rows: 150 connected of 200 flats gives 75. Zero flats, or a sum not
        // found, gives 0 rather than a division by zero.
        const double percent = flats && connected && flats->SumValue != 0
            ? double(connected->SumValue) * 100.0 / double(flats->SumValue)
            : 0.0;
        text = FormatFloat(column->DisplayFormat(), percent);
    };
    // Footers need a footer row and active sum list; multi-sort marking lets the user sort by
    // several columns.
    addColumn("RO_SUBAREA_NAME", QStringLiteral("Участок"), 100);
    dbgList->SetFooterRowCount(1);
    dbgList->SumList().SetActive(true);
    dbgList->SetOptionsEh(dbgList->OptionsEh() | dghMultiSortMarking);

    // Customers always refer to houses; named is false, so the refusal is used as written, without
    // the house's name in front.
    refs << TGuideReference { QStringLiteral("House_Id"), QStringLiteral("Customer"),
                              QStringLiteral("Данный дом удалить нельзя, т.к. на него есть ссылка из картотеки клиентов"),
                              false };
    // The entrances are checked only where the database keeps them.
    for (const DbSchema::Table &t : DbSchema::tables())
        if (t.name.compare(QLatin1String("ENTRANCE"), Qt::CaseInsensitive) == 0)
            refs << TGuideReference { QStringLiteral("House_Id"), QStringLiteral("Entrance"),
                                      QStringLiteral("Данный дом удалить нельзя, т.к. на него есть ссылка из списка подъездов"),
                                      false };

    // The filter panel, shown while the filter is on.
    actFilterOn = makeAction("actFilterOn", QStringLiteral("Фильтр"), {}, [this] { applyFilter(); },
                             QStringLiteral("Активизировать фильтр"));
    // Checkable: applyFilter reads the checked state both to show the panel and to decide whether
    // to filter.
    actFilterOn->setCheckable(true);
    pnlFilter = new QWidget(tsList);
    pnlFilter->setObjectName(QStringLiteral("pnlFilter"));
    auto *filterRow = new QHBoxLayout(pnlFilter);
    filterRow->setContentsMargins(4, 2, 4, 2);
    // Each filter combo lists its own dataset through its own data source. While the filter is on,
    // a new choice re-applies it at once, inside guard.
    auto filterCombo = [this, filterRow](const char *name, const QString &label, TDataSet *list, const char *key,
                                         const char *field) {
        auto *source = new TDataSource(this);
        source->SetDataSet(list);
        auto *combo = new TDBLookupComboboxEh(pnlFilter);
        combo->setObjectName(QString::fromLatin1(name));
        combo->SetListSource(source);
        combo->SetKeyField(QString::fromLatin1(key));
        combo->SetListField(QString::fromLatin1(field));
        combo->OnKeyValueChanged = [this](QObject *) {
            if (actFilterOn->isChecked())
                guard([this] { applyFilter(); });
        };
        filterRow->addWidget(new QLabel(label, pnlFilter));
        filterRow->addWidget(combo, 1);
        return combo;
    };
    // The panel chooses from the data module's district lists, apart from the detail page's drop-downs, so that
    // a pick there does not move the filter's choice. They open and close with the guide's other lists.
    TDataSet *areaList = DM ? DM->cdsAreaList() : nullptr;
    TDataSet *subAreaList = DM ? DM->cdsSubAreaList() : nullptr;
    // Added to the base's lookups so they open after L and close with it; a missing data module
    // leaves them out.
    for (TDataSet *list : {areaList, subAreaList})
        if (list)
            lookups << list;
    cbFilterStreet = filterCombo("cbFilterStreet", QStringLiteral("Улица"), m_filterStreets, "STREET_ID", "STREET_NAME");
    cbFilterArea = filterCombo("cbFilterArea", QStringLiteral("Район"), areaList, "AREA_ID", "AREA_NAME");
    cbFilterSubArea = filterCombo("cbFilterSubArea", QStringLiteral("Участок"), subAreaList, "SUBAREA_ID",
                                  "SUBAREA_NAME");
    // Hidden until the filter is switched on, and put above the grid in the list page's layout
    // when that layout is a vertical box.
    pnlFilter->setVisible(false);
    if (auto *listLayout = qobject_cast<QVBoxLayout *>(tsList->layout()))
        listLayout->insertWidget(listLayout->indexOf(dbgList), pnlFilter);

    // The statistics report over the list as it is filtered and sorted.
    frHouse = new TfrReport(this);
    frHouse->setObjectName(QStringLiteral("frHouse"));
    m_reportSource = new TfrDBDataSet(this);
    m_reportSource->setObjectName(QStringLiteral("frDBDataSetcdsHouse"));
    // The report reads L itself, so it prints the rows as the grid's filter and sort leave them.
    m_reportSource->SetDataSet(L);
    frHouse->Dataset = m_reportSource;
    // Registered by name so the report file can find its dataset and report.
    ComponentRegistry::instance().registerComponent(this, m_reportSource, QStringLiteral("frDBDataSetcdsHouse"));
    ComponentRegistry::instance().registerComponent(this, frHouse, QStringLiteral("frHouse"));
    actRepHouse = makeAction("actRepHouse", QStringLiteral("Отчет"), QKeySequence(Qt::CTRL | Qt::Key_P),
                             [this] { printReport(false); }, QStringLiteral("Печать отчета"));
    actReportDesign = makeAction("actReportDesign", QStringLiteral("Дизайнер отчета"), {},
                                 [this] { printReport(true); });
    auto *reportMenu = new QMenu(this);
    reportMenu->addActions({actRepHouse, actReportDesign});
    // The Ctrl+P action also carries a menu holding itself and the designer.
    actRepHouse->setMenu(reportMenu);
    tbList->addSeparator();
    tbList->addAction(actFilterOn);
    tbList->addAction(actRepHouse);
    pmGuide->addSeparator();
    pmGuide->addActions({actFilterOn, actRepHouse, actReportDesign});
}

TfrmHouseGuide::~TfrmHouseGuide() = default;

// Each drop-down starts on the smallest key of its table (0 when that cannot be read), and flats
// on 0. The base then sets HOUSE_ID to MAX+1, so it is called last.
void TfrmHouseGuide::newRecord(TDataSet *ds)
{
    ds->FieldByName(QStringLiteral("LOCATION_ID"))->SetValue(minId("LOCATION_ID", "LOCATION"));
    ds->FieldByName(QStringLiteral("AREA_ID"))->SetValue(minId("AREA_ID", "AREA"));
    ds->FieldByName(QStringLiteral("SUBAREA_ID"))->SetValue(minId("SUBAREA_ID", "SUBAREA"));
    ds->FieldByName(QStringLiteral("STREET_ID"))->SetValue(minId("STREET_ID", "STREET"));
    ds->FieldByName(QStringLiteral("Q_FLAT"))->SetValue(0);
    TfrmGuide::newRecord(ds);
}

void TfrmHouseGuide::actInsertRecordExecute()
{
    // The detail page is shown even when nothing can be added.
    pcMain->setCurrentWidget(tsDetail);
    if (!L || !L->Active())
        return;
    // An insert or edit already open is never dropped or stacked: the user has to store it first.
    if (L->State() == dsInsert) {
        Services::messages()->information(QStringLiteral("Вы уже находитесь в режиме добавления"));
        return;
    }
    if (L->State() == dsEdit) {
        Services::messages()->information(QStringLiteral(
            "Вы находитесь в режиме корректировки. Для добавления новой записи нужно записать введенные изменения"));
        return;
    }
    // Moves to the end first so the new row is added after the last one; the events processed let
    // the grid and page catch up before focus moves.
    L->Last();
    QApplication::processEvents();
    if (cbStreet->isEnabled())
        cbStreet->setFocus();
    L->Append();
    // Append can leave L out of insert state, for example when a handler refuses the new row; that
    // case is reported as an add error.
    if (L->State() == dsInsert) {
        cbStreet->setFocus();
        QApplication::processEvents();
    } else {
        Services::messages()->error(QStringLiteral("Ошибка добавления"));
    }
}

void TfrmHouseGuide::actEditRecordExecute()
{
    pcMain->setCurrentWidget(tsDetail);
    if (!hasRows())
        return;
    // The street before editing, read by afterApply to tell whether a stored edit moved the house
    // to another street.
    FStreetId = L->FieldByName(QStringLiteral("STREET_ID"))->Value();
    if (!isEditing())
        L->Edit();
    cbStreet->setFocus();
}

// Checks run in this order: street, settlement, number, duplicate, flats. The first failure
// reports, focuses its edit and returns false; the sub-area default is set only when all of them
// pass.
bool TfrmHouseGuide::validateInput()
{
    // A house without a street shows in no list: the houses list and the card's house lists go by the street.
    if (!isKey(L->FieldByName(QStringLiteral("STREET_ID"))->Value())) {
        Services::messages()->error(QStringLiteral("Не выбрана улица"));
        cbStreet->setFocus();
        return false;
    }
    // The houses list shows a house through its settlement too: one without it would be shown nowhere, to be
    // neither found, put right nor deleted. A name typed that the guide does not hold chooses none.
    if (L->FieldByName(QStringLiteral("LOCATION_ID"))->IsNull()) {
        Services::messages()->error(QStringLiteral("Не выбран нас. пункт"));
        cbLocation->setFocus();
        return false;
    }
    TField *houseNo = L->FieldByName(QStringLiteral("HOUSE_NO"));
    const QString number = houseNo->AsString().trimmed();
    if (number.isEmpty()) {
        Services::messages()->error(QStringLiteral("Не введен № дома"));
        edtHouseNo->setFocus();
        return false;
    }
    // Blanks typed or pasted around the number would make a second house of the street's number, one the
    // searches by number, which pad the number without them, never find.
    if (houseNo->AsString() != number)
        houseNo->SetValue(number);
    // A second row of a house would split its customers between two houses of one name, each checked for an
    // occupied flat without the other's. The same street and number in another settlement is another house.
    if (DMR) {
        // Asks for a house with the same street, settlement and number, passing the row's own key.
        // A non-Null result is the street's name, used in the refusal.
        const QVariant street = DMR->dbConnection()->SelectValue(SameHouseStatement(),
            { { QStringLiteral("P_STREET_ID"), L->FieldByName(QStringLiteral("STREET_ID"))->Value() },
                { QStringLiteral("P_LOCATION_ID"), L->FieldByName(QStringLiteral("LOCATION_ID"))->Value() },
                { QStringLiteral("P_HOUSE_NO"), number },
                { QStringLiteral("P_HOUSE_ID"), L->FieldByName(QStringLiteral("HOUSE_ID"))->Value() } });
        if (!isNullValue(street)) {
            Services::messages()->error(
                QStringLiteral("Дом \"%1 %2\" уже есть в справочнике").arg(street.toString().trimmed(), number));
            edtHouseNo->setFocus();
            return false;
        }
    }
    if (L->FieldByName(QStringLiteral("Q_FLAT"))->IsNull()) {
        Services::messages()->error(QStringLiteral("Не введено количество квартир"));
        edtQFlat->setFocus();
        return false;
    }
    // Zero flats is allowed; the percent then shows 0.
    if (L->FieldByName(QStringLiteral("Q_FLAT"))->AsFloat() < 0) {
        Services::messages()->error(QStringLiteral("Количество квартир не может быть меньше нуля"));
        edtQFlat->setFocus();
        return false;
    }
    // So it shows a house through its sub-area: one not chosen is none, the row "-" a new house starts with.
    if (TField *subArea = L->FieldByName(QStringLiteral("SUBAREA_ID")); subArea->IsNull())
        subArea->SetValue(minId("SUBAREA_ID", "SUBAREA"));
    return true;
}

// The house named in the delete confirmation: street name, a space and the number, e.g. a street
// and "12"; empty when the list has no rows.
QString TfrmHouseGuide::deleteName() const
{
    if (!hasRows())
        return {};
    return L->FieldByName(QStringLiteral("RO_SREET_NAME"))->AsString() + QLatin1Char(' ')
        + L->FieldByName(QStringLiteral("HOUSE_NO"))->AsString();
}

void TfrmHouseGuide::afterApply()
{
    if (!hasRows())
        return;
    // The joined names and counts of the stored row as the database has them now.
    if (auto *cds = qobject_cast<TClientDataSet *>(L)) {
        // The key is read before Refresh so the cursor can be put back on the stored row.
        const QVariant key = keyField()->Value();
        cds->Refresh();
        cds->Locate(QStringLiteral("HOUSE_ID"), key);
    }
    // Goes on only when edit recorded a street (not Null and valid) and the stored row's street
    // differs from it, e.g. 12 before and 15 now.
    if (!isKey(FStreetId) && (FStreetId.isNull() || !FStreetId.isValid()))
        return;
    const QVariant street = L->FieldByName(QStringLiteral("STREET_ID"))->Value();
    if (FStreetId.toDouble() == street.toDouble())
        return;
    // The new street's customer codes are rebuilt, then the recorded street is dropped so a later
    // store does not rebuild again.
    if (DM)
        DM->RebuildStreetCustCodes(street);
    FStreetId = QVariant();
}

// A non-empty search text is turned, by the current index, into values to locate in the client
// dataset. Text turns red on a miss and back to the window's text colour on a hit; an empty text
// goes to the base search.
bool TfrmHouseGuide::searchRecord()
{
    auto *cds = qobject_cast<TKyv_ClientDataSet *>(L);
    if (!edtSearch || !cds || !cds->Active())
        return false;
    if (edtSearch->text().isEmpty())
        return TfrmGuide::searchRecord();
    const QString text = CustSearchText(cds->IndexName(), edtSearch->text());
    const bool found = cds->LocateByValues(text);
    QPalette palette = edtSearch->palette();
    palette.setColor(QPalette::Text, found ? palette.color(QPalette::WindowText) : QColor(Qt::red));
    edtSearch->setPalette(palette);
    return found;
}

// Always clears the filter first, so switching off leaves the full list. Switching on reopens
// closed district lists and filters by the three combos' keys; L then goes to its first row.
void TfrmHouseGuide::applyFilter()
{
    if (!L)
        return;
    L->SetFiltered(false);
    L->SetFilter(QString());
    pnlFilter->setVisible(actFilterOn->isChecked());
    if (actFilterOn->isChecked()) {
        // Another window may have closed the shared district lists meanwhile.
        for (TDBLookupComboboxEh *combo : {cbFilterArea, cbFilterSubArea})
            if (TDataSet *list = combo->ListSource() ? combo->ListSource()->DataSet() : nullptr; list && !list->Active())
                list->Open();
        L->SetFilter(HouseFilterText(cbFilterStreet->KeyValue(), cbFilterArea->KeyValue(), cbFilterSubArea->KeyValue()));
        L->SetFiltered(true);
    }
    if (L->Active())
        L->First();
}

// design opens the report designer, otherwise a modal preview; without the reports module only a
// log line is written.
void TfrmHouseGuide::printReport(bool design)
{
    if (!dmReports) {
        LogError(QStringLiteral("frmHouseGuide: the reports module is not available"));
        return;
    }
    dmReports->ShowReport(frHouse, QStringLiteral("СтатистикаПоДомам.frf"),
                          design ? TReportShow::Designer : TReportShow::ModalPreview);
}

// The entry routine the "..." actions of other windows pass to PickGuideKey; mode 1 picks, mode 0
// browses.
bool executeHouseGuide(const QVariant &initKey, int mode, QVariant &outKey)
{
    return ExecuteGuide(frmHouseGuide, initKey, mode, outKey);
}
