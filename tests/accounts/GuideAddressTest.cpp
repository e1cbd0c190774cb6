// The address guides beyond the family: the houses' statistics, filter and search, and the customer codes that
// follow a street's code and a house's street; on both engines.
#include "CodePage.h"
#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "FR_Class.h"
#include "FR_ClassPrepared.h"
#include "FR_E_TXT.h"
#include "FR_Globals.h"
#include "DataSource.h"
#include "FakeReportDesigner.h"
#include "Formats.h"
#include "GuideFixture.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_db.h"
#include "GridTexts.h"
#include "PageTexts.h"
#include "Screenshot.h"
#include "TypedKeys.h"
#include "dmuReports.h"
#include "frmuAreaGuide.h"
#include "frmuHouseGuide.h"
#include "frmuLocationGuide.h"
#include "frmuStreetGuide.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The keys of the seeded rows: street 5 has code '12' and street 6 has code '20'. The customer
// codes checked below begin with the street's code, not its key.
constexpr int StreetLesnaya = 5, StreetSadovaya = 6, AreaCentre = 2;
// Keys of the three seeded houses, numbered '7', '17' and '71'. The first two are on street 5 and
// the last on street 6.
constexpr int House7 = 10, House17 = 11, House71 = 12;

// Each test runs once per engine given at the end of the file. Every test starts from the same
// streets, district, houses and customers laid down in SetUp.
class GuideAddress : public GuideFixture
{
protected:
    // Adds rows on top of the base fixture and commits them before any guide is opened.
    void SetUp() override
    {
        GuideFixture::SetUp();
        // If the base setup failed fatally, the inserts below would have nowhere to go, so the
        // seeding is skipped.
        if (HasFatalFailure())
            return;
        // Only house 10 has a district (AREA_ID 2), which is what the area filter narrows to.
        // House 11 has no flats, to exercise a share over zero flats. House 12 is the only house
        // on the second street.
        for (const char *sql :
             { "insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME) values (5, '12', 'Лесная')",
               "insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME) values (6, '20', 'Садовая')",
               "insert into ZOLT.AREA (AREA_ID, AREA_NAME, LOCATION_ID) values (2, 'Центр', 0)",
               "insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, AREA_ID, SUBAREA_ID, HOUSE_NO, Q_FLAT, "
               "Q_PORCH) values (10, 0, 5, 2, 0, '7', 40, 1)",
               "insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, AREA_ID, SUBAREA_ID, HOUSE_NO, Q_FLAT, "
               "Q_PORCH) values (11, 0, 5, 0, 0, '17', 0, 1)",
               "insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, AREA_ID, SUBAREA_ID, HOUSE_NO, Q_FLAT, "
               "Q_PORCH) values (12, 0, 6, 0, 0, '71', 10, 1)" })
            exec(sql);
        // Ten connected customers in the house of 40 flats; three in the house without flats, two connected;
        // two in the house on the other street.
        int id = 100;
        // Each call takes the next key from id by reference, so customers get 100 to 109 in house
        // 7, 110 to 112 in house 17, and 113 and 114 in house 71. The flat goes in as text,
        // matching the quoted FLAT_NO comparison in codes(). Every code starts as 'X', so a
        // rebuilt code stands out.
        auto customer = [&](int house, int flat, int state) {
            exec(QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, HOUSE_ID, FLAT_NO, SURNAME, CUST_STATE, "
                                "CUST_CODE) values (:P_ID, :P_HOUSE, :P_FLAT, 'Жилец', :P_STATE, 'X')"),
                 { { QStringLiteral("P_ID"), id++ }, { QStringLiteral("P_HOUSE"), house },
                   { QStringLiteral("P_FLAT"), QString::number(flat) }, { QStringLiteral("P_STATE"), state } });
        };
        // House 7 gets flats 1 to 10, all with state 1, so it has 10 connected customers of 40
        // flats.
        for (int flat = 1; flat <= 10; ++flat)
            customer(House7, flat, 1);
        // House 17 gets flats 1 and 2 with state 1 and flat 3 with state 0: two connected and one
        // disconnected.
        customer(House17, 1, 1);
        customer(House17, 2, 1);
        customer(House17, 3, 0);
        // House 71 gets one connected and one disconnected customer, so it has no customer in flat
        // 3.
        customer(House71, 1, 1);
        customer(House71, 2, 0);
        m_dmr->CommitWork();
    }

    // Reads the customer codes of flats 1 to 3 of a house, in flat order. A flat whose query gives
    // an invalid value is left out, so house 71 yields two entries, not three.
    QStringList codes(int house)
    {
        QStringList out;
        for (int flat = 1; flat <= 3; ++flat) {
            const QVariant code = seen(QStringLiteral("select CUST_CODE from ZOLT.CUSTOMER where HOUSE_ID = %1 and "
                                                      "FLAT_NO = '%2'")
                                           .arg(house)
                                           .arg(flat));
            // An invalid value means no customer row was found for this flat.
            if (code.isValid())
                out << code.toString();
        }
        return out;
    }

    // Sets every customer's code back to 'X' and commits. A later check of codes() then shows only
    // the rebuilds made after this call.
    void markCodes()
    {
        exec("update ZOLT.CUSTOMER set CUST_CODE = 'X'");
        m_dmr->CommitWork();
    }

    // Reads a field of the guide's current record in L by its name. The result follows whichever
    // row L is positioned on.
    static QVariant value(TfrmGuide *g, const char *field) { return g->L->FieldByName(QString::fromLatin1(field))->Value(); }
};

// Checks each house's counted columns and the grid's footer totals. It also checks that an
// unposted row is not counted.
TEST_P(GuideAddress, HousesCountConnectedAndDisconnectedCustomers)
{
    struct Case
    {
        int house;
        int connected, disconnected;
        double percent;
    };
    // The share is connected customers over flats, times 100. House 7 gives 10 / 40 → 25 and house
    // 71 gives 1 / 10 → 10. House 17 has zero flats and must show 0 rather than fail on the
    // division.
    const Case cases[] = { { House7, 10, 0, 25 }, { House17, 2, 1, 0 }, { House71, 1, 1, 10 } };
    QVariant out;
    // The guide opens positioned on House7. The callback runs while the guide is shown, so an
    // ASSERT inside it ends only the callback.
    runGuide(executeHouseGuide, House7, 0, out, [&](TfrmGuide *g) {
        EXPECT_EQ(g->L->RecordCount(), 3);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.house);
            ASSERT_TRUE(g->L->Locate(QStringLiteral("HOUSE_ID"), c.house));
            EXPECT_EQ(value(g, "L_Q_ACT_CUST").toInt(), c.connected);
            EXPECT_EQ(value(g, "C_Q_INACTIVE_CUST").toInt(), c.disconnected);
            EXPECT_DOUBLE_EQ(value(g, "C_PERCENT").toDouble(), c.percent);
        }
        // The footers: houses counted, flats and customers totalled.
        struct Footer
        {
            TGroupOperation op;
            const char *field;
            int total;
        };
        // Expected totals: 3 houses; flats 40 + 0 + 10 = 50; connected 10 + 2 + 1 = 13;
        // disconnected 0 + 1 + 1 = 2.
        const Footer footers[] = { { goCount, "", 3 }, { goSum, "Q_FLAT", 50 }, { goSum, "L_Q_ACT_CUST", 13 },
                                   { goSum, "C_Q_INACTIVE_CUST", 2 } };
        for (const Footer &f : footers) {
            const TDBSum *sum = nullptr;
            // For goCount the item is looked up with an empty field name on the first column. A
            // sum item is looked up only on the column whose field matches the footer's field,
            // ignoring case.
            for (int i = 0; i < g->dbgList->Columns().Count(); ++i) {
                const QString name = f.op == goCount ? QString() : g->dbgList->Columns()[i]->FieldName();
                if (f.op == goCount || name.compare(QLatin1String(f.field), Qt::CaseInsensitive) == 0)
                    sum = g->dbgList->SumList().SumCollection().FindSumItem(f.op, name);
                if (sum)
                    break;
            }
            ASSERT_NE(sum, nullptr) << f.field;
            // The sum is compared against the total times 10000, so it is held with four fixed
            // decimal places. For example, 50 flats must read 500000.
            EXPECT_EQ(sum->SumValue, qint64(f.total) * 10000) << f.field;
        }
        // What the footer row shows, and a house being typed stays unposted while the footers are recounted.
        auto footerText = [g](const char *field) {
            // Finds the column by field name, ignoring case, and returns the text its footer
            // shows. The "no column" string makes a missing column fail the comparison instead of
            // passing as empty.
            for (int i = 0; i < g->dbgList->Columns().Count(); ++i) {
                TColumnEh *c = g->dbgList->Columns()[i];
                if (c->FieldName().compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                    return g->dbgList->GetFooterText(c->Footer(), *c);
            }
            return QStringLiteral("no column");
        };
        EXPECT_EQ(footerText("L_Q_ACT_CUST"), QStringLiteral("13"));
        EXPECT_EQ(footerText("C_Q_INACTIVE_CUST"), QStringLiteral("2"));
        EXPECT_EQ(footerText("Q_FLAT"), QStringLiteral("50"));
        // The appended house stays in insert state while the sums are recounted. The flats footer
        // must still read 50, so an unposted row adds nothing.
        g->L->Append();
        g->L->FieldByName(QStringLiteral("HOUSE_NO"))->SetValue(QStringLiteral("99"));
        g->dbgList->SumList().RecalcAllSums();
        EXPECT_EQ(g->L->State(), dsInsert);
        EXPECT_EQ(footerText("Q_FLAT"), QStringLiteral("50"));
        // Cancelling drops the appended row, and the list is back to the three seeded houses.
        g->L->Cancel();
        EXPECT_EQ(g->L->RecordCount(), 3);
        ASSERT_TRUE(g->L->Locate(QStringLiteral("HOUSE_ID"), House71));
        // The street name is shown for the house, and the house number is shown right-aligned to
        // six characters: "71" becomes four blanks and 71.
        EXPECT_EQ(value(g, "RO_SREET_NAME").toString(), QStringLiteral("Садовая"));
        EXPECT_EQ(value(g, "RO_HOUSE_NO").toString(), QStringLiteral("    71"));
    });
}

// Checks that the filter text names only the keys that were chosen. Null and 0 both count as no
// choice.
TEST(GuideHouseFilter, TextNamesTheChosenKeysOnly)
{
    const QVariant null;
    struct Case
    {
        QVariant street, area, subArea;
        const char *want;
    };
    // Terms appear in the order street, area, sub-area, joined by " and ". Any unchosen key, null
    // or 0, is dropped from the middle, as in the fourth case, which yields only the sub-area.
    const Case cases[] = {
        { null, null, null, "" },
        { 0, 0, 0, "" },
        { 5, 2, null, "(STREET_ID=5) and (AREA_ID=2)" },
        { null, 0, 3, "(SubArea_ID=3)" },
        { 5, 2, 3, "(STREET_ID=5) and (AREA_ID=2) and (SubArea_ID=3)" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(HouseFilterText(c.street, c.area, c.subArea), QString::fromLatin1(c.want));
}

// Checks that choosing a street and then a district narrows the list, and that turning the filter
// off shows every house again.
TEST_P(GuideAddress, HouseFilterNarrowsTheListAndShowsItsPanel)
{
    QVariant out;
    runGuide(executeHouseGuide, 0, 0, out, [&](TfrmGuide *g) {
        auto *h = static_cast<TfrmHouseGuide *>(g);
        // All three filter combos must have an open, non-empty list to choose from.
        for (TDBLookupComboboxEh *combo : { h->cbFilterStreet, h->cbFilterArea, h->cbFilterSubArea }) {
            TDataSet *choices = combo->ListSource()->DataSet();
            EXPECT_TRUE(choices->Active() && !choices->IsEmpty()) << combo->objectName().toStdString();
        }
        // The districts are the data module's lists; another window closing them does not leave the panel empty.
        EXPECT_EQ(h->cbFilterArea->ListSource()->DataSet(), m_dm->cdsAreaList());
        EXPECT_EQ(h->cbFilterSubArea->ListSource()->DataSet(), m_dm->cdsSubAreaList());
        // Closing both shared lists here stands in for another window closing them. Turning the
        // filter on must open them again.
        m_dm->cdsAreaList()->Close();
        m_dm->cdsSubAreaList()->Close();
        h->actFilterOn->trigger();
        EXPECT_TRUE(m_dm->cdsAreaList()->Active());
        EXPECT_TRUE(m_dm->cdsSubAreaList()->Active());
        EXPECT_TRUE(h->pnlFilter->isVisible());
        // The panel is shown, but with nothing chosen the filter hides no house.
        EXPECT_EQ(h->L->RecordCount(), 3) << "nothing chosen shows every house";
        // Choosing street 5 keeps houses 7 and 17 and drops house 71 on the other street.
        h->cbFilterStreet->SetKeyValue(StreetLesnaya);
        EXPECT_EQ(h->L->Filter(), QStringLiteral("(STREET_ID=5)"));
        EXPECT_EQ(h->L->RecordCount(), 2);
        // Only house 7 has district 2, so adding the district leaves one row and makes it current.
        h->cbFilterArea->SetKeyValue(AreaCentre);
        EXPECT_EQ(h->L->Filter(), QStringLiteral("(STREET_ID=5) and (AREA_ID=2)"));
        EXPECT_EQ(h->L->RecordCount(), 1);
        EXPECT_EQ(value(h, "HOUSE_ID").toInt(), House7);
        // The same action turns the filter off: the panel hides and all three houses return.
        h->actFilterOn->trigger();
        EXPECT_FALSE(h->pnlFilter->isVisible());
        EXPECT_EQ(h->L->RecordCount(), 3);
    });
    // The shared district lists are closed again once the guide is gone.
    EXPECT_FALSE(m_dm->cdsAreaList()->Active()) << "closed with the guide";
    EXPECT_FALSE(m_dm->cdsSubAreaList()->Active());
}

// Checks that the search box pads a typed number to the stored width only while the list is sorted
// by house number.
TEST_P(GuideAddress, HouseNumberSearchIsPaddedWhileSortedByNumber)
{
    QVariant out;
    runGuide(executeHouseGuide, House7, 0, out, [&](TfrmGuide *g) {
        // Sorted by street as the list opens: the text is the street's, unpadded.
        g->edtSearch->setText(QStringLiteral("Сад"));
        // Under the opening sort, "Сад" is matched against the street name and lands on the one
        // house of Садовая.
        EXPECT_EQ(value(g, "HOUSE_ID").toInt(), House71);
        TColumnEh *number = nullptr;
        // Every sort marker is cleared first, so the number column becomes the only sort key.
        for (int i = 0; i < g->dbgList->Columns().Count(); ++i)
            g->dbgList->Columns()[i]->Title().SetSortMarker(smNoneEh);
        // Finds the column that shows the padded house number.
        for (int i = 0; i < g->dbgList->Columns().Count(); ++i)
            if (g->dbgList->Columns()[i]->FieldName().compare(QLatin1String("RO_HOUSE_NO"), Qt::CaseInsensitive) == 0)
                number = g->dbgList->Columns()[i];
        ASSERT_NE(number, nullptr);
        // A descending marker on the number column, applied by SortByMarkers, makes the search
        // match against that column.
        number->Title().SetSortMarker(smDownEh);
        ASSERT_TRUE(SortByMarkers(g->dbgList));
        // "7" is padded to the six-character form, so it finds house 7 itself rather than a number
        // that begins with 7, such as 71. The text colour stays normal.
        g->edtSearch->setText(QStringLiteral("7"));
        EXPECT_EQ(value(g, "HOUSE_ID").toInt(), House7) << "\"7\" is looked up as five blanks and 7";
        EXPECT_NE(g->edtSearch->palette().color(QPalette::Text), QColor(Qt::red));
        // "9" matches no house: the current row is kept and the text turns red.
        g->edtSearch->setText(QStringLiteral("9"));
        EXPECT_EQ(value(g, "HOUSE_ID").toInt(), House7) << "a number not found leaves the row";
        EXPECT_EQ(g->edtSearch->palette().color(QPalette::Text), QColor(Qt::red));
    });
}

// Checks that a house cannot be stored without a number or a count of flats.
TEST_P(GuideAddress, HouseNeedsItsNumberAndFlats)
{
    QVariant out;
    runGuide(executeHouseGuide, House7, 0, out, [&](TfrmGuide *g) {
        g->actEditRecord->trigger();
        // A number of blanks only counts as no number. Apply reports it and brings the details
        // page forward.
        g->L->FieldByName(QStringLiteral("HOUSE_NO"))->SetValue(QStringLiteral("  "));
        g->actApply->trigger();
        EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не введен № дома"));
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsDetail);
        // With a valid number but a cleared count of flats, Apply is refused again and the record
        // stays in edit.
        g->L->FieldByName(QStringLiteral("HOUSE_NO"))->SetValue(QStringLiteral("7а"));
        g->L->FieldByName(QStringLiteral("Q_FLAT"))->Clear();
        g->actApply->trigger();
        EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не введено количество квартир"));
        EXPECT_EQ(g->L->State(), dsEdit);
        // Cancelling leaves the stored number '7' untouched, as the check after the guide closes
        // shows.
        g->actCancel->trigger();
    });
    EXPECT_EQ(seen("select HOUSE_NO from ZOLT.HOUSE where HOUSE_ID = 10").toString(), QStringLiteral("7"));
}

// A house number typed or pasted with blanks around it: kept so, it was a second house 7 of the street beside the
// first, one the search by number never found and the customers' searches by house passed by.
TEST_P(GuideAddress, AHouseNumberTypedWithBlanksAroundItIsStoredWithoutThem)
{
    QVariant out;
    runGuide(executeHouseGuide, House7, 0, out, [&](TfrmGuide *g) {
        // The guide is made the active window so that setFocus and the typed keys reach its
        // editors.
        g->activateWindow();
        QApplication::setActiveWindow(g);
        g->actInsertRecord->trigger();
        ASSERT_EQ(g->L->State(), dsInsert);
        g->L->FieldByName(QStringLiteral("STREET_ID"))->SetValue(StreetSadovaya);
        g->L->FieldByName(QStringLiteral("Q_FLAT"))->SetValue(8);
        auto *edit = g->findChild<TDBEditEh *>(QStringLiteral("edtHouseNo"));
        ASSERT_TRUE(edit);
        edit->setFocus();
        // The number is typed with a blank on each side, key by key, as a user would type it.
        TypeKeys(edit, QStringLiteral(" 9а "));
        // Earlier messages are cleared, so any message found below came from this Apply.
        m_messages.requests.clear();
        QTest::mouseClick(g->btnApply, Qt::LeftButton);
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        // Being back on the list page means the house was posted.
        ASSERT_EQ(g->pcMain->currentWidget(), g->tsList);

        // Sorts by the house number column alone, so the search below matches against numbers.
        for (int i = 0; i < g->dbgList->Columns().Count(); ++i) {
            TColumnEh *c = g->dbgList->Columns()[i];
            c->Title().SetSortMarker(
                c->FieldName().compare(QLatin1String("RO_HOUSE_NO"), Qt::CaseInsensitive) == 0 ? smDownEh : smNoneEh);
        }
        ASSERT_TRUE(SortByMarkers(g->dbgList));
        // Searching "7" first moves to another row. Finding "9а" afterwards is then the search's
        // own doing, not the new row staying current.
        g->edtSearch->setText(QStringLiteral("7"));
        g->edtSearch->setText(QStringLiteral("9а"));
        EXPECT_EQ(value(g, "HOUSE_NO").toString(), QStringLiteral("9а")) << "found by its number";
        EXPECT_NE(g->edtSearch->palette().color(QPalette::Text), QColor(Qt::red));
    });
    // The house added on street 6 beside house 71 is stored as "9а", without the blanks.
    EXPECT_EQ(seen("select HOUSE_NO from ZOLT.HOUSE where STREET_ID = 6 and HOUSE_NO <> '71'").toString(),
        QStringLiteral("9а"));
}

// A house the guide holds already (its street, number and settlement) typed again: a second row of it split the
// house's customers between two houses of one name, each checked for an occupied flat without the other's, and
// the search by flat found the customers of one only. It is refused, the house kept as typed; the same street and
// number in another settlement is another house.
TEST_P(GuideAddress, AHouseTheGuideHoldsAlreadyIsRefused)
{
    // A second settlement is added, so the same street and number can be stored once in a place
    // other than settlement 0.
    exec("insert into ZOLT.LOCATION (LOCATION_ID, LOCATION_NAME, LOCATION_TYPE_ID) values (9, 'Лида', 0)");
    // Houses are counted before and after, to show that a refused house adds no row.
    const QString houses = QStringLiteral("select count(*) from ZOLT.HOUSE");
    const int before = seen(houses).toInt();
    QVariant out;
    runGuide(executeHouseGuide, House17, 0, out, [&](TfrmGuide *g) {
        // A refused Apply must name the existing house, stay on the details page and keep editing.
        // The stored count of houses must be exactly the given number.
        const auto refused = [&](const char *label, int stored) {
            SCOPED_TRACE(label);
            m_messages.requests.clear();
            g->actApply->trigger();
            EXPECT_EQ(m_messages.lastText(), QStringLiteral("Дом \"Лесная 7\" уже есть в справочнике"));
            EXPECT_EQ(g->pcMain->currentWidget(), g->tsDetail);
            EXPECT_TRUE(g->isEditing()) << "the house stays as typed";
            EXPECT_EQ(seen(houses).toInt(), stored);
        };
        // A new house on street 5 in settlement 0 numbered " 7 " matches house 7 once trimmed, and
        // is refused.
        g->actInsertRecord->trigger();
        ASSERT_EQ(g->L->State(), dsInsert);
        g->L->FieldByName(QStringLiteral("STREET_ID"))->SetValue(StreetLesnaya);
        g->L->FieldByName(QStringLiteral("LOCATION_ID"))->SetValue(0);
        g->L->FieldByName(QStringLiteral("Q_FLAT"))->SetValue(8);
        g->L->FieldByName(QStringLiteral("HOUSE_NO"))->SetValue(QStringLiteral(" 7 "));
        refused("a new house", before);
        ASSERT_TRUE(g->isEditing());
        // Moving the same house to settlement 9 makes it a different house, and Apply stores it:
        // the count becomes before + 1.
        g->L->FieldByName(QStringLiteral("LOCATION_ID"))->SetValue(9);
        g->actApply->trigger();
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsList) << m_messages.lastText().toStdString();

        // Renumbering house 17 to "7" collides with house 7 just as a new house does, and is
        // refused.
        ASSERT_TRUE(g->L->Locate(QStringLiteral("HOUSE_ID"), House17));
        g->actEditRecord->trigger();
        g->L->FieldByName(QStringLiteral("HOUSE_NO"))->SetValue(QStringLiteral("7"));
        refused("a house renumbered", before + 1);
        // The renumbering is cancelled, so house 11 keeps '17'.
        g->actCancel->trigger();

        // House 7 saved with only its flats changed must not be taken for a duplicate of itself.
        ASSERT_TRUE(g->L->Locate(QStringLiteral("HOUSE_ID"), House7));
        g->actEditRecord->trigger();
        g->L->FieldByName(QStringLiteral("Q_FLAT"))->SetValue(41);
        g->actApply->trigger();
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsList) << "a house stored again is no duplicate of itself";
    });
    // Two rows of number 7 on street 5 remain: the seeded one and the one in settlement 9.
    EXPECT_EQ(seen("select count(*) from ZOLT.HOUSE where STREET_ID = 5 and HOUSE_NO = '7'").toInt(), 2);
    EXPECT_EQ(seen("select HOUSE_NO from ZOLT.HOUSE where HOUSE_ID = 11").toString(), QStringLiteral("17"));
    EXPECT_EQ(seen("select Q_FLAT from ZOLT.HOUSE where HOUSE_ID = 10").toInt(), 41);
}

// The count of flats typed as the keyboard types it: a negative count is refused, the house kept as it was; a
// fraction cannot be typed, so both engines store the same whole count.
TEST_P(GuideAddress, HouseFlatsAreAWholeCountNotBelowZero)
{
    // The stored count of flats is read before the guide opens, to show that a refused edit leaves
    // it unchanged.
    const QString flats = QStringLiteral("select Q_FLAT from ZOLT.HOUSE where HOUSE_ID = 10");
    const QVariant before = seen(flats);
    QVariant out;
    runGuide(executeHouseGuide, House7, 0, out, [&](TfrmGuide *g) {
        g->activateWindow();
        QApplication::setActiveWindow(g);
        g->actEditRecord->trigger();
        auto *edit = g->findChild<TDBNumberEditEh *>(QStringLiteral("edtQFlat"));
        ASSERT_TRUE(edit);
        // Empties the flats editor, types the text key by key, clears the messages and clicks
        // Apply, as a user would.
        const auto type = [&](const char *text) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            TypeKeys(edit, QString::fromLatin1(text));
            m_messages.requests.clear();
            QTest::mouseClick(g->btnApply, Qt::LeftButton);
        };
        // "-5" gives exactly one error message. The record stays in edit, holding -5 as typed,
        // while the stored count is unchanged.
        type("-5");
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        EXPECT_EQ(m_messages.lastText(), QStringLiteral("Количество квартир не может быть меньше нуля"));
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsDetail);
        EXPECT_EQ(g->L->State(), dsEdit);
        EXPECT_EQ(g->L->FieldByName(QStringLiteral("Q_FLAT"))->AsFloat(), -5.0) << "what was typed stays";
        EXPECT_EQ(seen(flats), before);

        // "12.34" is accepted with no message, and the list page returns.
        type("12.34");
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsList);
    });
    // The stored count is 12, so only the digits before the point were taken.
    EXPECT_EQ(seen(flats).toDouble(), 12.0) << "the figures after the point are not taken";
}

// Checks that changing a street's code rebuilds its customers' codes, and that nothing else does.
TEST_P(GuideAddress, StreetCodeChangeRebuildsItsCustomerCodesOnce)
{
    QVariant out;
    runGuide(executeStreetGuide, StreetLesnaya, 0, out, [&](TfrmGuide *g) {
        ASSERT_EQ(value(g, "STREET_ID").toInt(), StreetLesnaya);
        g->actEditRecord->trigger();
        // Changing street 5's code from '12' to '15' rebuilds the codes of its customers.
        g->L->FieldByName(QStringLiteral("STREET_CODE"))->SetValue(QStringLiteral("15"));
        g->actApply->trigger();
        // A rebuilt code is the street code, the house number and the flat, each followed by a
        // point: house 7, flat 1 gives "15.7.1.".
        EXPECT_EQ(codes(House7), (QStringList { "15.7.1.", "15.7.2.", "15.7.3." }));
        EXPECT_EQ(codes(House71), (QStringList { "X", "X" })) << "another street's customers keep their codes";

        // Codes are reset to 'X', so the checks below see only a rebuild made after this point.
        markCodes();
        // The same street saved again with only its name changed: no rebuild.
        g->actEditRecord->trigger();
        g->L->FieldByName(QStringLiteral("STREET_NAME"))->SetValue(QStringLiteral("Лесная ул."));
        g->actApply->trigger();
        EXPECT_EQ(codes(House7), (QStringList { "X", "X", "X" }));
        // Nor after a change made without the edit action (a rebuild is not left pending).
        g->L->Edit();
        g->L->FieldByName(QStringLiteral("STREET_NAME"))->SetValue(QStringLiteral("Лесная"));
        g->L->Post();
        EXPECT_EQ(codes(House7), (QStringList { "X", "X", "X" }));
    });
    // The new street code stays stored after the guide closes.
    EXPECT_EQ(seen("select STREET_CODE from ZOLT.STREET where STREET_ID = 5").toString(), QStringLiteral("15"));
}

// A street's code begins its customers' codes, by which a payment document finds its payer: a code another street
// has, however padded, would give the customers of both streets' same flats one code, and a payment typed by it
// would go to whichever is found first. It is refused naming it, the street kept as typed.
TEST_P(GuideAddress, AStreetCodeAnotherStreetHasIsRefused)
{
    // Streets are counted before and after, to show that a refused street adds no row.
    const QString streets = QStringLiteral("select count(*) from ZOLT.STREET");
    const int before = seen(streets).toInt();
    QVariant out;
    runGuide(executeStreetGuide, StreetLesnaya, 0, out, [&](TfrmGuide *g) {
        g->activateWindow();
        QApplication::setActiveWindow(g);
        auto *code = g->findChild<TDBEditEh *>(QStringLiteral("edtCode"));
        auto *name = g->findChild<TDBEditEh *>(QStringLiteral("edtName"));
        ASSERT_TRUE(code && name);
        // Empties the editor and types the given text key by key.
        const auto type = [&](TDBEditEh *edit, const QString &text) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            TypeKeys(edit, text);
        };
        g->actInsertRecord->trigger();
        ASSERT_EQ(g->L->State(), dsInsert);
        type(name, QStringLiteral("Новая"));
        // '12' is Лесная's code. ' 20 ' is Садовая's code with blanks around it, and must be
        // matched once trimmed. The message names the trimmed code, and the new street stays in
        // insert with its name.
        for (const char *taken : { "12", " 20 " }) {
            SCOPED_TRACE(taken);
            type(code, QString::fromLatin1(taken));
            m_messages.requests.clear();
            QTest::mouseClick(g->btnApply, Qt::LeftButton);
            ASSERT_EQ(m_messages.requests.size(), 1);
            EXPECT_EQ(m_messages.requests[0].type, mtError);
            EXPECT_EQ(m_messages.lastText(),
                QStringLiteral("Код улицы \"%1\" уже есть в справочнике").arg(QString::fromLatin1(taken).trimmed()));
            EXPECT_EQ(g->pcMain->currentWidget(), g->tsDetail);
            ASSERT_EQ(g->L->State(), dsInsert) << "the street stays as typed";
            EXPECT_EQ(value(g, "STREET_NAME").toString(), QStringLiteral("Новая"));
            EXPECT_EQ(seen(streets).toInt(), before);
        }
        // ' 13' belongs to no street, so Apply stores it. The check after the guide closes finds
        // it stored as '13'.
        type(code, QStringLiteral(" 13"));
        m_messages.requests.clear();
        QTest::mouseClick(g->btnApply, Qt::LeftButton);
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsList);

        // A street stored again under its own code is no duplicate of itself; another's code is refused.
        ASSERT_TRUE(g->L->Locate(QStringLiteral("STREET_ID"), StreetSadovaya));
        // Садовая renamed with its own code '20' is accepted, because a street is not compared
        // against itself.
        g->actEditRecord->trigger();
        type(name, QStringLiteral("Садовая ул."));
        QTest::mouseClick(g->btnApply, Qt::LeftButton);
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsList) << m_messages.lastText().toStdString();
        // Giving Садовая the code '13', which the new street now holds, is refused. The record
        // stays in edit, so '20' remains stored.
        g->actEditRecord->trigger();
        type(code, QStringLiteral("13"));
        m_messages.requests.clear();
        QTest::mouseClick(g->btnApply, Qt::LeftButton);
        EXPECT_EQ(m_messages.lastText(), QStringLiteral("Код улицы \"13\" уже есть в справочнике"));
        EXPECT_EQ(g->L->State(), dsEdit);
    });
    EXPECT_EQ(seen("select STREET_CODE from ZOLT.STREET where STREET_NAME = 'Новая'").toString(), QStringLiteral("13"));
    EXPECT_EQ(seen("select STREET_CODE from ZOLT.STREET where STREET_ID = 6").toString(), QStringLiteral("20"));
    EXPECT_EQ(
        seen("select STREET_NAME from ZOLT.STREET where STREET_ID = 6").toString(), QStringLiteral("Садовая ул."));
}

// Checks that moving a house to another street rebuilds its customers' codes, and that keeping it
// on its street rebuilds nothing.
TEST_P(GuideAddress, HouseMovedToAnotherStreetRebuildsTheNewStreetsCodes)
{
    QVariant out;
    runGuide(executeHouseGuide, House71, 0, out, [&](TfrmGuide *g) {
        ASSERT_EQ(value(g, "HOUSE_ID").toInt(), House71);
        g->actEditRecord->trigger();
        // House 71 moves from street 6 to street 5. Its two customers get codes built from street
        // 5's code '12': "12.71.1." and "12.71.2.".
        g->L->FieldByName(QStringLiteral("STREET_ID"))->SetValue(StreetLesnaya);
        g->actApply->trigger();
        EXPECT_EQ(codes(House71), (QStringList { "12.71.1.", "12.71.2." }));
        EXPECT_EQ(value(g, "HOUSE_ID").toInt(), House71);
        // The shown street name changes after Apply, so the row has been read again from the
        // database.
        EXPECT_EQ(value(g, "RO_SREET_NAME").toString(), QStringLiteral("Лесная")) << "the row is read again";

        // Codes are reset, and then only the flats change. The 'X' codes must survive.
        markCodes();
        g->actEditRecord->trigger();
        g->L->FieldByName(QStringLiteral("Q_FLAT"))->SetValue(12);
        g->actApply->trigger();
        EXPECT_EQ(codes(House71), (QStringList { "X", "X" })) << "a house kept on its street rebuilds nothing";
    });
}

// Checks that the panel of streets sharing a name appears only on request, and follows the current
// street.
TEST_P(GuideAddress, StreetDuplicatesAreListedWhileAsked)
{
    // A second street named Лесная, with its own key 7 and code '30'.
    exec("insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME) values (7, '30', 'Лесная')");
    QVariant out;
    runGuide(executeStreetGuide, StreetLesnaya, 0, out, [&](TfrmGuide *g) {
        auto *s = static_cast<TfrmStreetGuide *>(g);
        // The duplicates panel is hidden until the action asks for it.
        EXPECT_FALSE(s->pnlDublicates->isVisible());
        s->actDublicates->trigger();
        EXPECT_TRUE(s->pnlDublicates->isVisible());
        // For street 5, exactly one other street shares its name: street 7.
        ASSERT_EQ(s->qDublicates->RecordCount(), 1);
        EXPECT_EQ(s->qDublicates->FieldByName(QStringLiteral("STREET_ID"))->AsInteger(), 7);
        // Садовая has no namesake, so the list empties as the current street changes.
        ASSERT_TRUE(g->L->Locate(QStringLiteral("STREET_ID"), StreetSadovaya));
        EXPECT_EQ(s->qDublicates->RecordCount(), 0) << "the list follows the current street";
        // No merge action exists among the guide's children.
        EXPECT_EQ(s->findChild<QAction *>(QStringLiteral("actMerge")), nullptr) << "no merge is offered";
        // Triggering the action again hides the panel.
        s->actDublicates->trigger();
        EXPECT_FALSE(s->pnlDublicates->isVisible());
    });
}

// A name typed or pasted with blanks around it: kept so, " Лесная " was a street beside Лесная that the streets'
// duplicates never listed and the guide's search never found. It is stored without them, in every guide of names.
TEST_P(GuideAddress, ANameTypedWithBlanksAroundItIsStoredWithoutThem)
{
    // Pairs each guide's opening function with the table and the name column it writes, so one
    // body checks every guide of names.
    const struct
    {
        std::function<bool(const QVariant &, int, QVariant &)> guide;
        const char *table, *nameField;
    } guides[] = {
        { executeStreetGuide, "STREET", "STREET_NAME" },
        { executeLocationGuide, "LOCATION", "LOCATION_NAME" },
    };
    for (const auto &c : guides) {
        SCOPED_TRACE(c.table);
        QVariant out;
        // The guide opens with a null key, so no particular row is current.
        runGuide(c.guide, QVariant(), 0, out, [&](TfrmGuide *g) {
            g->activateWindow();
            QApplication::setActiveWindow(g);
            g->actInsertRecord->trigger();
            ASSERT_EQ(g->L->State(), dsInsert);
            auto *name = g->findChild<TDBEditEh *>(QStringLiteral("edtName"));
            ASSERT_TRUE(name);
            name->setFocus();
            // The name is typed with two blanks before it and one after.
            TypeKeys(name, QStringLiteral("  Лесная "));
            m_messages.requests.clear();
            QTest::mouseClick(g->btnApply, Qt::LeftButton);
            EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
            EXPECT_EQ(g->pcMain->currentWidget(), g->tsList);
        });
        // No stored name may contain Лесная while differing from it exactly, which catches any
        // padded copy.
        EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.%1 where %2 like '%Лесная%' and %2 <> 'Лесная'")
                           .arg(QLatin1String(c.table), QLatin1String(c.nameField)))
                      .toInt(),
            0);
        // At least one exact Лесная must exist. For streets the seed already has one, so the check
        // above is what matters there. For settlements only the newly stored name can satisfy it.
        EXPECT_GE(seen(QStringLiteral("select count(*) from ZOLT.%1 where %2 = 'Лесная'")
                           .arg(QLatin1String(c.table), QLatin1String(c.nameField)))
                      .toInt(),
            1);
    }
}

// Checks that the settlements guide lists its row of key 0 while the districts guide hides its
// own.
TEST_P(GuideAddress, SettlementsShowTheirPlaceholderRowDistrictsHideTheirs)
{
    QVariant out;
    runGuide(executeLocationGuide, 0, 0, out, [&](TfrmGuide *g) {
        // The settlement of key 0, which the seeded houses use, is present in the settlements
        // list.
        EXPECT_TRUE(g->L->Locate(QStringLiteral("LOCATION_ID"), 0));
    });
    runGuide(executeAreaGuide, 0, 0, out, [&](TfrmGuide *g) {
        // The district of key 0 is absent from the districts list, while the seeded district 2 is
        // present.
        EXPECT_FALSE(g->L->Locate(QStringLiteral("AREA_ID"), 0));
        EXPECT_TRUE(g->L->Locate(QStringLiteral("AREA_ID"), AreaCentre));
    });
}

// Checks a new house's defaults, and that a second insert, or an insert during an edit, is
// refused.
TEST_P(GuideAddress, NewHouseTakesTheSmallestKeysAndNoFlats)
{
    QVariant out;
    runGuide(executeHouseGuide, 0, 0, out, [&](TfrmGuide *g) {
        g->actInsertRecord->trigger();
        ASSERT_EQ(g->L->State(), dsInsert);
        // The new house's key is 13, the next after the seeded 10 to 12. Street, district and
        // flats all start at 0.
        EXPECT_EQ(value(g, "HOUSE_ID").toInt(), 13);
        EXPECT_EQ(value(g, "STREET_ID").toInt(), 0);
        EXPECT_EQ(value(g, "AREA_ID").toInt(), 0);
        EXPECT_EQ(value(g, "Q_FLAT").toInt(), 0);
        // A second insert while already inserting is refused with a message.
        g->actInsertRecord->trigger();
        EXPECT_EQ(m_messages.lastText(), QStringLiteral("Вы уже находитесь в режиме добавления"));
        // The house is stored with 0 flats: a zero count passes, unlike the cleared field refused
        // in HouseNeedsItsNumberAndFlats.
        g->L->FieldByName(QStringLiteral("HOUSE_NO"))->SetValue(QStringLiteral("3"));
        g->L->FieldByName(QStringLiteral("STREET_ID"))->SetValue(StreetSadovaya);
        g->actApply->trigger();
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsList);
        // An insert during an edit is refused too, with a different message.
        g->actEditRecord->trigger();
        g->actInsertRecord->trigger();
        EXPECT_EQ(m_messages.lastText(), QStringLiteral("Вы находитесь в режиме корректировки. Для добавления новой "
                                                        "записи нужно записать введенные изменения"));
    });
    EXPECT_EQ(seen("select STREET_ID from ZOLT.HOUSE where HOUSE_ID = 13").toInt(), StreetSadovaya);
}

// Checks that the street picker fills in the house's street only while the house is being edited.
TEST_P(GuideAddress, HousePicksItsStreetFromTheStreetsGuide)
{
    QVariant out;
    runGuide(executeHouseGuide, House71, 0, out, [&](TfrmGuide *g) {
        auto *h = static_cast<TfrmHouseGuide *>(g);
        // Outside an edit the picker changes nothing, so the street is still 6.
        h->actSelectStreet->trigger();
        EXPECT_EQ(value(g, "STREET_ID").toInt(), StreetSadovaya) << "nothing is picked outside an edit";
        g->actEditRecord->trigger();
        // Registers an answer that runs once a streets guide is the active modal window. It checks
        // that window and then chooses a street in it.
        tarvik::test::ModalAnswer pick([] { return tarvik::test::activeModal<TfrmStreetGuide>() != nullptr; }, [] {
            TfrmStreetGuide *streets = tarvik::test::activeModal<TfrmStreetGuide>();
            EXPECT_EQ(streets->FMode, 1);
            EXPECT_EQ(streets->L->FieldByName(QStringLiteral("STREET_ID"))->AsInteger(), StreetSadovaya)
                << "the streets guide opens on the house's street";
            // Moving to Лесная and confirming returns street 5 to the house being edited.
            streets->L->Locate(QStringLiteral("STREET_ID"), StreetLesnaya);
            streets->actMrOk->trigger();
        });
        // The picker opens the streets guide. pick.ran() confirms that the answer ran, rather than
        // the guide never appearing.
        h->actSelectStreet->trigger();
        EXPECT_TRUE(pick.ran());
        EXPECT_EQ(g->L->State(), dsEdit);
        EXPECT_EQ(value(g, "STREET_ID").toInt(), StreetLesnaya);
        g->actApply->trigger();
    });
    // The new street is stored, and the codes are rebuilt from Лесная's code '12', as when a house
    // is moved by hand.
    EXPECT_EQ(seen("select STREET_ID from ZOLT.HOUSE where HOUSE_ID = 12").toInt(), StreetLesnaya);
    EXPECT_EQ(codes(House71), (QStringList { "12.71.1.", "12.71.2." }));
}

// The previewed report exported as text and read back, each line of print with its blanks made one.
void readBackAsText(TfrReport &report, const QTemporaryDir &exports, QStringList &lines)
{
    // The text export is run with no dialog and writes to a file in the temporary folder. That
    // file is read back and decoded from code page 1251.
    TfrTextExport text;
    text.ShowDialog = false;
    const QString path = exports.filePath(QStringLiteral("houses.txt"));
    ASSERT_TRUE(report.ExportTo(&text, path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Blank lines are dropped. simplified() collapses each line's runs of blanks and strips any
    // '\r' left by splitting on '\n'.
    for (QString line : CP1251ToQString(f.readAll()).split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines << line.simplified();
}

// Checks that an empty template folder makes the report action report the full path of the missing
// template and leave the guide open.
TEST_P(GuideAddress, HouseStatisticsReportNeedsItsTemplate)
{
    QTemporaryDir templates;
    TdmReports reports(m_dm.get(), m_dmr.get(), nullptr);
    // The folder is given with its trailing slash, because the message joins folder and file name
    // directly.
    reports.SetTemplateFolder(templates.path() + QLatin1Char('/'));
    QVariant out;
    runGuide(executeHouseGuide, 0, 0, out, [&](TfrmGuide *g) {
        static_cast<TfrmHouseGuide *>(g)->actRepHouse->trigger();
        EXPECT_EQ(m_messages.lastText(),
                  QStringLiteral("Не найден шаблон отчета ") + templates.path() + QStringLiteral("/СтатистикаПоДомам.frf"));
        EXPECT_TRUE(g->isVisible());
    });
}

// Checks that the statistics report prints only the houses the filter keeps, and that the report
// designer can be opened.
TEST_P(GuideAddress, HouseStatisticsReportPrintsTheListAsFiltered)
{
    QTemporaryDir exports;
    TdmReports reports(m_dm.get(), m_dmr.get(), nullptr);
    // The report uses the real templates from the source tree.
    reports.SetTemplateFolder(QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms/"));
    TfrGlobals &engine = frEngine();
    // The preview hook belongs to the global report engine. It is saved here and restored after
    // the guide closes, so later tests get the normal preview.
    const auto savedPreview = engine.ShowPreparedHook;
    QStringList lines;
    bool modal = false, designed = false;
    // Instead of showing a preview, the hook records whether the preview was modal and not MDI,
    // then exports the prepared pages as text.
    engine.ShowPreparedHook = [&](TfrReport &report) {
        modal = report.ModalPreview && !report.MDIPreview;
        readBackAsText(report, exports, lines);
    };
    // The fake designer sets designed when it is shown, to prove the design action opens it.
    tarvik::test::FakeDesignerFactory designers([&](tarvik::test::FakeReportDesigner &d) {
        d.WhileShown = [&](tarvik::test::FakeReportDesigner &) { designed = true; };
    });
    QVariant out;
    runGuide(executeHouseGuide, 0, 0, out, [&](TfrmGuide *g) {
        auto *h = static_cast<TfrmHouseGuide *>(g);
        h->frHouse->ShowProgress = false;
        h->actFilterOn->trigger();
        // With the filter on street 5, only houses 7 and 17 go into the report.
        h->cbFilterStreet->SetKeyValue(StreetLesnaya);
        h->actRepHouse->trigger();
        h->actReportDesign->trigger();
    });
    engine.ShowPreparedHook = savedPreview;
    EXPECT_TRUE(modal) << "the statistics are previewed modally";
    EXPECT_TRUE(designed);
    // No message was raised, so the template was found and both actions ran.
    EXPECT_EQ(m_messages.requests.size(), 0);
    // Only the street the list is filtered on, sorted as the list is, with the statistics columns.
    EXPECT_TRUE(lines.contains(QStringLiteral("- Лесная 7 40 10 0 25 -"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("- Лесная 17 0 2 1 0 -"))) << lines.join('\n').toStdString();
    // "Итого: 2" counts the two filtered houses.
    EXPECT_TRUE(lines.contains(QStringLiteral("Итого: 2")));
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("Садовая")));
}

// Checks that the report prints each house's connected share exactly as the guide's grid shows it.
TEST_P(GuideAddress, HouseStatisticsReportPrintsTheConnectedShareAsTheGuideShowsIt)
{
    // One connected customer of 3 flats, two of 3 and one of 6 (the other flats' customers disconnected).
    exec("update ZOLT.HOUSE set Q_FLAT = 3 where HOUSE_ID = 12");
    // House 17 keeps two connected of 3 flats, giving 66.67. House 71 keeps one of 3, giving
    // 33.33.
    exec("update ZOLT.HOUSE set Q_FLAT = 3 where HOUSE_ID = 11");
    exec("update ZOLT.HOUSE set Q_FLAT = 6 where HOUSE_ID = 10");
    // In house 7 only flat 1 stays connected, so 1 of 6 flats gives 16.67 and the other 9
    // customers count as disconnected.
    exec("update ZOLT.CUSTOMER set CUST_STATE = 0 where HOUSE_ID = 10 and FLAT_NO <> '1'");
    m_dmr->CommitWork();
    QTemporaryDir exports;
    TdmReports reports(m_dm.get(), m_dmr.get(), nullptr);
    reports.SetTemplateFolder(QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms/"));
    TfrGlobals &engine = frEngine();
    const auto savedPreview = engine.ShowPreparedHook;
    QStringList lines, shown;
    engine.ShowPreparedHook = [&](TfrReport &report) { readBackAsText(report, exports, lines); };
    QVariant out;
    runGuide(executeHouseGuide, 0, 0, out, [&](TfrmGuide *g) {
        auto *h = static_cast<TfrmHouseGuide *>(g);
        h->frHouse->ShowProgress = false;
        // The grid rows are taken while the guide is open, before the report is built.
        shown = ShownGridRows(g->dbgList);
        h->actRepHouse->trigger();
    });
    engine.ShowPreparedHook = savedPreview;
    // The report prints each share as the guide's row shows it, in the decimal separator of the computer.
    const QString point = FormatSettings().DecimalSeparator;
    const QStringList rows = { QStringLiteral("-|Лесная|     7|6|1|9|16.67|-"),
        QStringLiteral("-|Лесная|    17|3|2|1|66.67|-"), QStringLiteral("-|Садовая|    71|3|1|1|33.33|-") };
    // Each row must appear in the grid as written. Then its bars become blanks and are collapsed,
    // so "|     7|" prints as "7" in the text line.
    for (QString row : rows) {
        row.replace(QLatin1Char('.'), point);
        EXPECT_TRUE(shown.contains(row)) << row.toStdString() << "\n" << shown.join('\n').toStdString();
        const QString line = row.replace(QLatin1Char('|'), QLatin1Char(' ')).simplified();
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << lines.join('\n').toStdString();
    }
    // The unfiltered report counts all three houses.
    EXPECT_TRUE(lines.contains(QStringLiteral("Итого: 3"))) << lines.join('\n').toStdString();
}

// The longest settlement, street and district names the guides keep go on in further lines of their row: on paper
// no text of the statistics stands past its column's edge, where it would be cut.
TEST_P(GuideAddress, HouseStatisticsReportPrintsTheLongestNamesWhole)
{
    // A settlement name, a sub-area name and a street name, each as long as the guides keep. House
    // 71 is moved into that settlement and sub-area, so all three reach the report.
    exec("insert into ZOLT.LOCATION (LOCATION_ID, LOCATION_NAME, LOCATION_TYPE_ID) values (9, "
         "'Новоалександровка-Заречная-Вер', 0)");
    exec("insert into ZOLT.SUBAREA (SUBAREA_ID, SUBAREA_NAME, LOCATION_ID) values (9, 'Участок Северо-Восточный "
         "№ 12', 9)");
    exec("update ZOLT.STREET set STREET_NAME = 'Космонавтов-Интернационалистов проспект' where STREET_ID = 6");
    exec("update ZOLT.HOUSE set LOCATION_ID = 9, SUBAREA_ID = 9 where HOUSE_ID = 12");
    m_dmr->CommitWork();
    TdmReports reports(m_dm.get(), m_dmr.get(), nullptr);
    reports.SetTemplateFolder(QStringLiteral(TARVIK_SOURCE_DIR "/resources/fr_forms/"));
    TfrGlobals &engine = frEngine();
    const auto savedPreview = engine.ShowPreparedHook;
    QStringList texts, cut;
    // The hook reads the first prepared page's text objects instead of exporting, collecting each
    // memo's text and any memo wider than its column.
    engine.ShowPreparedHook = [&](TfrReport &report) {
        TfrEMFPages &pages = report.EMFPages();
        ASSERT_GE(pages.GetCount(), 1);
        // Builds the objects of page 0, so the loop below can read them.
        pages.ObjectsToPage(0);
        for (const auto &v : pages[0]->Page->Objects)
            if (auto *m = dynamic_cast<TfrMemoView *>(v.get())) {
                texts << MemoText(*m);
                // The engine's measure counts the gap on both sides and one pixel of slack.
                if (m->MeasureWidth(m->Memo) - m->GapX - 1 > m->Width)
                    cut << texts.last();
            }
    };
    QVariant out;
    runGuide(executeHouseGuide, 0, 0, out, [&](TfrmGuide *g) {
        auto *h = static_cast<TfrmHouseGuide *>(g);
        h->frHouse->ShowProgress = false;
        h->actRepHouse->trigger();
    });
    engine.ShowPreparedHook = savedPreview;
    // No memo may be wider than its column.
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    // Each long name must appear whole in some memo's text, not split across objects.
    for (const char *name : { "Новоалександровка-Заречная-Вер", "Участок Северо-Восточный № 12",
             "Космонавтов-Интернационалистов проспект" })
        EXPECT_TRUE(texts.contains(QString::fromUtf8(name))) << name << "\n" << texts.join(u'\n').toStdString();
}

// Checks the houses guide as it first appears, and saves a picture of it on one engine.
TEST_P(GuideAddress, HousesGuidePicture)
{
    QVariant out;
    runGuide(executeHouseGuide, House7, 0, out, [&](TfrmGuide *g) {
        auto *h = static_cast<TfrmHouseGuide *>(g);
        h->actFilterOn->trigger();
        // The picture is saved only in the SQLite run, so both engines do not write the same file.
        if (GetParam() == TestEngine::SQLite)
            tarvik::test::SaveScreenshot(g, QStringLiteral("accounts-houses"), QSize(820, 360));
        // The picture: the empty filter over every house by street, the house it was opened on current, and the
        // totals under the counted columns.
        EXPECT_TRUE(h->pnlFilter->isVisible());
        // Each house as its row shows it; the footer counts the houses, adds up the counted columns and gives the
        // connected share of all the flats.
        EXPECT_EQ(ShownGridRows(g->dbgList),
            QStringList({ QStringLiteral("-|Лесная|     7|40|10|0|25|-"), QStringLiteral("-|Лесная|    17|0|2|1|0|-"),
                QStringLiteral("-|Садовая|    71|10|1|1|10|-") }));
        EXPECT_EQ(value(g, "HOUSE_ID").toInt(), House7);
        // The footer shows 3 houses, 50 flats, 13 connected and 2 disconnected. Its share is 13 /
        // 50 × 100 = 26, over all the flats.
        EXPECT_EQ(ShownGridFooter(g->dbgList), QStringLiteral("||3|50|13|2|26|"));
    });
}

} // namespace

// Each GuideAddress test runs under both engines, and the test names end in SQLite or PostgreSQL
// by parameter.
INSTANTIATE_TEST_SUITE_P(Guide, GuideAddress, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL),
                         [](const auto &info) { return info.param == TestEngine::SQLite ? "SQLite" : "PostgreSQL"; });
