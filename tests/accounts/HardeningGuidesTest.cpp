// Guide rows no list could show or name, the houses' totals, and what the services editor shows of a service
// it has just stored or a tariff the database refused; on both engines.
#include "GuideFixture.h"
#include "RefuseInserts.h"

#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "Guard.h"
#include "Kyv_DBGridEh.h"
#include "Kyv_db.h"
#include "frmuHouseGuide.h"
#include "frmuPaySourceGuide.h"
#include "frmuServTypeGuide.h"
#include "TypedKeys.h"

#include <QApplication>
#include <QPointer>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

// Adds to the guide fixture a street 5 and a house 10 of 4 flats with one customer, package 1 and
// its service 10 "Абонплата". Exceptions the program reports are gathered in m_errors for the
// length of each test instead of going to the handler set before.
class HardeningGuides : public GuideFixture
{
protected:
    void SetUp() override
    {
        GuideFixture::SetUp();
        // The base SetUp failed fatally, so its database may be unusable; seeding into it would
        // only pile up further failures.
        if (HasFatalFailure())
            return;
        // The handler that was replaced is kept so that TearDown can put it back; the tariff test
        // expects exactly one entry here and the new-service test none.
        m_previousHandler = setExceptionHandler([this](const QString &message) { m_errors << message; });
        // Service 10 keeps CHILDSERV_ID -1, the value the parent-service test gives as "Нет", and
        // serves as the parent that later tests choose for new connections.
        for (const char *sql :
            { "insert into ZOLT.STREET (STREET_ID, STREET_CODE, STREET_NAME) values (5, '12', 'Лесная')",
                "insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, AREA_ID, SUBAREA_ID, HOUSE_NO, Q_FLAT, "
                "Q_PORCH) values (10, 0, 5, 0, 0, '7', 4, 1)",
                "insert into ZOLT.CUSTOMER (CUSTOMER_ID, HOUSE_ID, FLAT_NO, SURNAME, CUST_STATE, CUST_CODE) values "
                "(100, 10, '1', 'Жилец', 1, 'X')",
                "insert into ZOLT.SERV_PACKAGE (SERV_PACKAGE_ID, SERV_PACKAGE_DESCR) values (1, 'Базовый')",
                "insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_CODE, SERV_PACKAGE_ID, "
                "IS_DTV_PACKAGE, DTV_PACKAGE_CODE) values (10, 'Абонплата', 0, -1, 'АП', 1, 0, 7)" })
            exec(sql);
    }
    void TearDown() override
    {
        // The installed handler captures this fixture, so it is put back before the base TearDown;
        // a later report would otherwise write into a destroyed list.
        setExceptionHandler(m_previousHandler);
        GuideFixture::TearDown();
    }

    // The services editor, with `act` done on it once it is up; it is closed afterwards whatever happened.
    void runServices(const std::function<void(TfrmServTypeGuide *)> &act)
    {
        // The answer runs once the editor is the active modal. QPointer turns null if act destroys
        // the window, and an editor act already hid is not closed a second time.
        ModalAnswer answer([] { return activeModal<TfrmServTypeGuide>() != nullptr; },
            [act] {
                QPointer<TfrmServTypeGuide> form = activeModal<TfrmServTypeGuide>();
                act(form);
                if (form && form->isVisible())
                    form->actClose->trigger();
            });
        // The editor's result is not examined; out only satisfies the call's signature.
        QVariant out;
        executeServTypeGuide(0, 0, out);
        EXPECT_TRUE(answer.ran());
    }

    // A new service of the package "Базовый" in the editor, its code and name given, the rest as it starts.
    static void newService(TfrmServTypeGuide *form, const QString &code, const QString &name)
    {
        // An ASSERT here ends only this helper, not the test, so callers check HasFatalFailure
        // before going on.
        ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
        form->actNewService->trigger();
        // Insert state is the precondition for the field values set next; without it they would go
        // to whatever row is current.
        ASSERT_EQ(form->cdsServ->State(), dsInsert);
        form->cdsServ->FieldByName(QStringLiteral("SERV_CODE"))->SetValue(code);
        form->cdsServ->FieldByName(QStringLiteral("SERV_DESCR"))->SetValue(name);
    }

    // Looks a column up by its field name, ignoring case, and returns what it displays for the
    // current record. A missing column gives a text no expected value equals, so the test fails
    // instead of matching an empty string.
    static QString shownText(TKyv_DBGridEh *grid, const char *field)
    {
        for (int i = 0; i < grid->Columns().Count(); ++i) {
            TColumnEh *c = grid->Columns()[i];
            if (c->FieldName().compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return c->GetColumnDisplayText();
        }
        return QStringLiteral("no column");
    }
    // The footer's text as the grid draws it: its own text, then what the window makes of it.
    static QString footerText(TKyv_DBGridEh *grid, const char *field)
    {
        for (int i = 0; i < grid->Columns().Count(); ++i) {
            TColumnEh *c = grid->Columns()[i];
            if (c->FieldName().compare(QLatin1String(field), Qt::CaseInsensitive) != 0)
                continue;
            // The grid's own footer text, e.g. a sum over the rows, comes first; the window's
            // handler may then replace it.
            QString text = grid->GetFooterText(c->Footer(), *c);
            if (grid->OnGetFooterParams) {
                // Font, colour and alignment are scratch values the handler's signature demands;
                // only text is read afterwards.
                TFont font;
                TColor background = c->Footer().Color();
                TAlignment alignment = c->Footer().Alignment();
                grid->OnGetFooterParams(grid, i, grid->FirstFooterRow(), c, font, background, alignment, {}, text);
            }
            return text;
        }
        return QStringLiteral("no column");
    }

    // Handler in force before SetUp, restored in TearDown.
    ExceptionHandler m_previousHandler;
    // Messages of exceptions raised while a test runs, in the order they came.
    QStringList m_errors;
};

// A new house whose street is 0 or null is refused. The guide stays on the detail page with the
// row still being inserted, and the count stays at the seeded house 10.
TEST_P(HardeningGuides, AHouseWithoutAStreetIsRefusedAndNothingIsStored)
{
    struct Case
    {
        const char *label;
        QVariant street;
    };
    // 0 is the street a new house starts with (checked below); a null QVariant is a street never
    // set.
    const Case cases[] = { { "the placeholder street 0, a new house's default", 0 }, { "no street", QVariant() } };
    QVariant out;
    runGuide(executeHouseGuide, 0, 0, out, [&](TfrmGuide *g) {
        trigger(g->actInsertRecord);
        ASSERT_EQ(g->L->State(), dsInsert);
        EXPECT_EQ(g->L->FieldByName(QStringLiteral("STREET_ID"))->AsInteger(), 0);
        g->L->FieldByName(QStringLiteral("HOUSE_NO"))->SetValue(QStringLiteral("9"));
        g->L->FieldByName(QStringLiteral("Q_FLAT"))->SetValue(12);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.label);
            g->L->FieldByName(QStringLiteral("STREET_ID"))->SetValue(c.street);
            m_messages.requests.clear();
            trigger(g->actApply);
            EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не выбрана улица"));
            EXPECT_EQ(g->pcMain->currentWidget(), g->tsDetail);
            // 1 is the seeded house 10 alone, so the refused house reached the database neither
            // time.
            EXPECT_EQ(seen("select count(*) from ZOLT.HOUSE").toInt(), 1);
            ASSERT_EQ(g->L->State(), dsInsert);
        }
        // Street 5 exists, so the same row now stores: a house still being inserted after two
        // refusals can still be completed.
        g->L->FieldByName(QStringLiteral("STREET_ID"))->SetValue(5);
        trigger(g->actApply);
    });
    EXPECT_EQ(seen("select STREET_ID from ZOLT.HOUSE where HOUSE_NO = '9'").toInt(), 5);
}

// The houses list shows a house through its street, sub-area and settlement: one whose drop-down of settlements or
// sub-areas was given a name the guide does not hold (a new settlement typed in) was stored so and shown nowhere, to
// be neither found, put right nor deleted. A house needs its settlement; a sub-area not chosen is none, the row "-".
TEST_P(HardeningGuides, AHouseGivenASettlementOrSubAreaTheGuideDoesNotHoldIsNotLostFromTheList)
{
    QVariant out;
    runGuide(executeHouseGuide, 0, 0, out, [&](TfrmGuide *g) {
        auto *house = static_cast<TfrmHouseGuide *>(g);
        // Typing a name the lookup does not hold leaves its key field null, as a user typing a new
        // settlement would.
        const auto clear = [g](TDBLookupComboboxEh *combo) {
            combo->setFocus();
            combo->selectAll();
            TypeKeys(combo, QStringLiteral("Нет такого"));
            // What "Готово" takes from the focused drop-down.
            g->L->UpdateRecord();
        };
        trigger(g->actInsertRecord);
        ASSERT_EQ(g->L->State(), dsInsert);
        g->L->FieldByName(QStringLiteral("STREET_ID"))->SetValue(5);
        g->L->FieldByName(QStringLiteral("HOUSE_NO"))->SetValue(QStringLiteral("9"));
        g->L->FieldByName(QStringLiteral("Q_FLAT"))->SetValue(12);
        // Settlement first: with it null the save is refused and nothing is stored.
        clear(house->cbLocation);
        ASSERT_TRUE(g->L->FieldByName(QStringLiteral("LOCATION_ID"))->IsNull());
        m_messages.requests.clear();
        trigger(g->actApply);
        EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не выбран нас. пункт"));
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsDetail);
        ASSERT_EQ(g->L->State(), dsInsert);
        EXPECT_EQ(seen("select count(*) from ZOLT.HOUSE").toInt(), 1);

        // Location 0 is the one the seeded house uses, so the row is otherwise complete. Only the
        // null sub-area remains, and that must be accepted.
        g->L->FieldByName(QStringLiteral("LOCATION_ID"))->SetValue(0);
        clear(house->cbSubArea);
        ASSERT_TRUE(g->L->FieldByName(QStringLiteral("SUBAREA_ID"))->IsNull());
        m_messages.requests.clear();
        trigger(g->actApply);
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        // Back on the list page means the insert was applied without a message.
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsList);
        // The refresh reads the list again from the database, so Locate proves the list's query
        // shows a house with sub-area 0.
        trigger(g->actRefresh);
        EXPECT_TRUE(g->L->Locate(QStringLiteral("HOUSE_NO"), QStringLiteral("9"))) << "the house is listed";
    });
    // A sub-area left unchosen is stored as 0, the "-" row, not as null.
    EXPECT_EQ(seen("select SUBAREA_ID from ZOLT.HOUSE where HOUSE_NO = '9'").toInt(), 0);
}

TEST_P(HardeningGuides, APaymentSourceWithoutANameIsRefused)
{
    QVariant out;
    runGuide(executePaySourceGuide, 0, 0, out, [&](TfrmGuide *g) {
        trigger(g->actInsertRecord);
        ASSERT_EQ(g->L->State(), dsInsert);
        // Both a null name and a blank one are refused with the same message, the row staying in
        // insert state for the next attempt.
        for (const QVariant &name : { QVariant(), QVariant(QStringLiteral("   ")) }) {
            g->L->FieldByName(QStringLiteral("PAYSOURCE_DESCR"))->SetValue(name);
            m_messages.requests.clear();
            trigger(g->actApply);
            EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не введено наименование источника платежа"));
            ASSERT_EQ(g->L->State(), dsInsert);
        }
        g->L->FieldByName(QStringLiteral("PAYSOURCE_DESCR"))->SetValue(QStringLiteral("Почта"));
        trigger(g->actApply);
    });
    // Row 0 is left out so that the single value read is the source just added.
    EXPECT_EQ(
        seen("select PAYSOURCE_DESCR from ZOLT.PAYSOURCE where PAYSOURCE_ID <> 0").toString(), QStringLiteral("Почта"));
}

// A commission or a VAT is a share of a document's total: typed below nothing or above the whole, it is refused naming
// the percent, the edit focused and the row kept as typed; within, it is stored as typed.
TEST_P(HardeningGuides, APaymentSourcesPercentsAreRefusedOutsideNoneToTheWhole)
{
    // Source 2 starts at 1 and 20. A refused case must leave exactly "1 20"; an accepted case is
    // reset to these values.
    exec("insert into ZOLT.PAYSOURCE (PAYSOURCE_ID, PAYSOURCE_DESCR, LEAK_PRC, TAX_PRC) values (2, 'Касса', 1, 20)");
    struct Case
    {
        const char *leak, *tax, *refusal, *focused;
    };
    // The bounds are inclusive: 0 and 100 are stored, while -5, 150, -20 and 100.5 are refused.
    // The case's null refusal marks one to be accepted.
    const Case cases[] = {
        { "-5", "20", "Процент за услуги должен быть от 0 до 100: -5", "edLeakPrc" },
        { "150", "20", "Процент за услуги должен быть от 0 до 100: 150", "edLeakPrc" },
        { "1.5", "-20", "Процент НДС должен быть от 0 до 100: -20", "edTaxPrc" },
        { "1.5", "100.5", "Процент НДС должен быть от 0 до 100: 100.5", "edTaxPrc" },
        { "0", "100", nullptr, nullptr },
        { "2.5", "0", nullptr, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.leak) + " " + c.tax);
        QVariant out;
        QString focused;
        bool kept = false;
        runGuide(executePaySourceGuide, 2, 0, out, [&](TfrmGuide *g) {
            // The window is shown and made active because setFocus takes effect only in an active
            // window, and the focused edit is read after the refusal.
            g->show();
            g->activateWindow();
            QApplication::setActiveWindow(g);
            trigger(g->actEditRecord);
            // Each edit is found by its object name, its text selected and typed over key by key,
            // so the value passes through the edit as a user's would.
            for (const auto &[edit, text] : { std::pair { "edLeakPrc", c.leak }, std::pair { "edTaxPrc", c.tax } }) {
                auto *typed = g->findChild<TDBNumberEditEh *>(QString::fromLatin1(edit));
                ASSERT_TRUE(typed) << edit;
                typed->setFocus();
                typed->selectAll();
                TypeKeys(typed, QString::fromLatin1(text));
            }
            m_messages.requests.clear();
            trigger(g->actApply);
            // The object name of the focused widget is captured inside the guide, before it
            // closes, for comparison with the case's expected edit.
            focused = g->focusWidget() ? g->focusWidget()->objectName() : QString();
            kept = g->isEditing() && g->pcMain->currentWidget() == g->tsDetail;
        });
        // Both columns are joined with a space, e.g. "2.5 0", so one comparison covers the two
        // values.
        const QString stored = seen("select LEAK_PRC from ZOLT.PAYSOURCE where PAYSOURCE_ID = 2").toString()
            + QLatin1Char(' ') + seen("select TAX_PRC from ZOLT.PAYSOURCE where PAYSOURCE_ID = 2").toString();
        if (c.refusal) {
            ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
            EXPECT_EQ(m_messages.requests[0].type, mtError);
            EXPECT_EQ(m_messages.lastText(), QString::fromUtf8(c.refusal));
            EXPECT_EQ(focused, QString::fromLatin1(c.focused));
            EXPECT_TRUE(kept) << "what was typed stays to be mended";
            EXPECT_EQ(stored, QStringLiteral("1 20")) << "nothing stored";
        } else {
            EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
            EXPECT_EQ(stored, QString::fromLatin1(c.leak) + QLatin1Char(' ') + QString::fromLatin1(c.tax));
            // The row is put back to 1 and 20 so the next case starts from the same stored values.
            exec("update ZOLT.PAYSOURCE set LEAK_PRC = 1, TAX_PRC = 20 where PAYSOURCE_ID = 2");
        }
    }
}

TEST_P(HardeningGuides, TheHousesFooterTotalsWhatItsRowsShow)
{
    // The list read first when it was empty, as on a new database: its counts must not stay typed as text.
    exec("delete from ZOLT.CUSTOMER");
    exec("delete from ZOLT.HOUSE");
    QVariant out;
    // The first open reads an empty list, the condition the comment above describes; the second
    // open below must then show correct totals.
    runGuide(executeHouseGuide, 0, 0, out, [&](TfrmGuide *g) { EXPECT_EQ(g->L->RecordCount(), 0); });
    // Houses 10 and 11 have 4 and 6 flats, 10 in all, and one customer lives in house 10.
    exec("insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, AREA_ID, SUBAREA_ID, HOUSE_NO, Q_FLAT, Q_PORCH) "
         "values (10, 0, 5, 0, 0, '7', 4, 1)");
    exec("insert into ZOLT.HOUSE (HOUSE_ID, LOCATION_ID, STREET_ID, AREA_ID, SUBAREA_ID, HOUSE_NO, Q_FLAT, Q_PORCH) "
         "values (11, 0, 5, 0, 0, '9', 6, 1)");
    exec("insert into ZOLT.CUSTOMER (CUSTOMER_ID, HOUSE_ID, FLAT_NO, SURNAME, CUST_STATE, CUST_CODE) values "
         "(100, 10, '1', 'Жилец', 1, 'X')");
    runGuide(executeHouseGuide, 10, 0, out, [&](TfrmGuide *g) {
        ASSERT_EQ(g->L->RecordCount(), 2);
        ASSERT_TRUE(g->L->Locate(QStringLiteral("HOUSE_ID"), 10));
        EXPECT_EQ(shownText(g->dbgList, "L_Q_ACT_CUST"), QStringLiteral("1"));
        EXPECT_EQ(footerText(g->dbgList, "L_Q_ACT_CUST"), QStringLiteral("1"));
        // 1 connected customer of 4 + 6 = 10 flats gives 1 / 10 × 100 = 10.
        EXPECT_EQ(footerText(g->dbgList, "C_PERCENT"), QStringLiteral("10")) << "1 connected of 10 flats";
    });
}

TEST_P(HardeningGuides, ANewServiceShowsItsTypeAndParentOnceStored)
{
    // The type's description is read from the database rather than written into the test, and must
    // not be empty, so the display cannot match merely by both being blank.
    const QString firstConnection = seen("select DESCR from ZOLT.SERVTYPE where SERVTYPE_ID = 2").toString();
    ASSERT_FALSE(firstConnection.isEmpty());
    runServices([&](TfrmServTypeGuide *form) {
        ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
        form->actNewService->trigger();
        ASSERT_EQ(form->cdsServ->State(), dsInsert);
        form->cdsServ->FieldByName(QStringLiteral("SERV_DESCR"))->SetValue(QStringLiteral("Подключение"));
        form->cdsServ->FieldByName(QStringLiteral("SERVTYPE_ID"))->SetValue(2);
        form->cdsServ->FieldByName(QStringLiteral("CHILDSERV_ID"))->SetValue(10);
        form->actApply->trigger();
        // Browse state after apply means the new service was stored; the lookups below must then
        // resolve its type 2 and its parent 10.
        ASSERT_EQ(form->cdsServ->State(), dsBrowse);
        ASSERT_EQ(form->cdsServ->FieldByName(QStringLiteral("SERV_DESCR"))->AsString(), QStringLiteral("Подключение"));
        EXPECT_EQ(shownText(form->dbgServ, "RO_SERV_TYPE"), firstConnection);
        EXPECT_EQ(shownText(form->dbgServ, "L_CHILDSERV"), QStringLiteral("Абонплата"));
    });
    // A lookup that fails after the store would be reported through the handler, so m_errors must
    // stay empty.
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
}

// The services list shows a service through its type and its package: a drop-down given a name it does not hold
// (typed over, or cleared) chose none, and the service was stored so, to be shown nowhere, or refused by the
// database. Each is refused naming it, the service kept as typed.
TEST_P(HardeningGuides, AServiceWithoutItsTypeOrPackageIsRefusedAndKeptAsTyped)
{
    const QString services = QStringLiteral("select count(*) from ZOLT.SERV");
    const int before = seen(services).toInt();
    runServices([&](TfrmServTypeGuide *form) {
        newService(form, QStringLiteral("ТВ"), QStringLiteral("Телевидение"));
        // newService's ASSERTs end only the helper; this stops the case when it failed.
        if (HasFatalFailure())
            return;
        const struct
        {
            TDBLookupComboboxEh *combo;
            const char *field;
            QString refusal;
            // Type 0 and package 1 are the ones the seeded service 10 uses, so they exist.
            int chosen; // chosen afterwards, for the next case
        } cases[] = { { form->lcbServType, "SERVTYPE_ID", QStringLiteral("Не выбран тип услуги"), 0 },
            { form->lcbServPackage, "SERV_PACKAGE_ID", QStringLiteral("Не выбран пакет услуг"), 1 } };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.field);
            c.combo->setFocus();
            c.combo->selectAll();
            TypeKeys(c.combo, QStringLiteral("Нет такого"));
            // Writes what the focused drop-down holds into the record, as the apply action would
            // take it.
            form->cdsServ->UpdateRecord();
            ASSERT_TRUE(form->cdsServ->FieldByName(QString::fromLatin1(c.field))->IsNull());
            m_messages.requests.clear();
            form->actApply->trigger();
            EXPECT_EQ(m_messages.lastText(), c.refusal);
            EXPECT_EQ(form->pcMain->currentWidget(), form->tsDetail);
            ASSERT_EQ(form->cdsServ->State(), dsInsert) << "the service stays as typed";
            EXPECT_EQ(
                form->cdsServ->FieldByName(QStringLiteral("SERV_DESCR"))->AsString(), QStringLiteral("Телевидение"));
            EXPECT_EQ(seen(services).toInt(), before);
            // A valid value is chosen before the next case so that only the next field is missing;
            // after the loop both are valid and the final apply must store the service.
            form->cdsServ->FieldByName(QString::fromLatin1(c.field))->SetValue(c.chosen);
        }
        m_messages.requests.clear();
        form->actApply->trigger();
        EXPECT_EQ(form->cdsServ->State(), dsBrowse) << m_messages.lastText().toStdString();
    });
    // Exactly one "Телевидение" row with type 0 and package 1: the refused attempts stored no
    // extra rows.
    EXPECT_EQ(seen("select count(*) from ZOLT.SERV where SERV_DESCR = 'Телевидение' and SERVTYPE_ID = 0 and "
                   "SERV_PACKAGE_ID = 1")
                  .toInt(),
        1);
}

// A connection or disconnection switches its parent service on or off: one left on "Нет" (or cleared) switched
// nothing, and no card's connection or disconnection dialog ever offered it. It is refused, the service kept as
// typed; a periodic or one-off service needs no parent.
TEST_P(HardeningGuides, AConnectionOrDisconnectionWithoutItsParentServiceIsRefused)
{
    const QString services = QStringLiteral("select count(*) from ZOLT.SERV");
    const int before = seen(services).toInt();
    runServices([&](TfrmServTypeGuide *form) {
        newService(form, QStringLiteral("П"), QStringLiteral("Подключение"));
        if (HasFatalFailure())
            return;
        // Types 2 to 5, each tried with -1 and with null as the parent, give eight refusals, all
        // with the same message and nothing stored.
        for (int type : { 2, 3, 4, 5 }) {
            for (const QVariant &parent : { QVariant(-1), QVariant() }) {
                SCOPED_TRACE(QStringLiteral("type %1, parent %2").arg(type).arg(parent.toString()).toStdString());
                form->cdsServ->FieldByName(QStringLiteral("SERVTYPE_ID"))->SetValue(type);
                form->cdsServ->FieldByName(QStringLiteral("CHILDSERV_ID"))->SetValue(parent);
                m_messages.requests.clear();
                form->actApply->trigger();
                EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не выбрана родительская услуга"));
                EXPECT_EQ(form->pcMain->currentWidget(), form->tsDetail);
                ASSERT_EQ(form->cdsServ->State(), dsInsert) << "the service stays as typed";
                EXPECT_EQ(seen(services).toInt(), before);
            }
        }
        // A type 2 service with the seeded service 10 as its parent is accepted.
        form->cdsServ->FieldByName(QStringLiteral("SERVTYPE_ID"))->SetValue(2);
        form->cdsServ->FieldByName(QStringLiteral("CHILDSERV_ID"))->SetValue(10);
        m_messages.requests.clear();
        form->actApply->trigger();
        EXPECT_EQ(form->cdsServ->State(), dsBrowse) << m_messages.lastText().toStdString();

        // A second new service of type 1 with parent -1 is stored, showing that this type needs no
        // parent; hence before + 2 at the end.
        form->actNewService->trigger();
        form->cdsServ->FieldByName(QStringLiteral("SERV_CODE"))->SetValue(QStringLiteral("Р"));
        form->cdsServ->FieldByName(QStringLiteral("SERV_DESCR"))->SetValue(QStringLiteral("Ремонт"));
        form->cdsServ->FieldByName(QStringLiteral("SERVTYPE_ID"))->SetValue(1);
        form->cdsServ->FieldByName(QStringLiteral("CHILDSERV_ID"))->SetValue(-1);
        m_messages.requests.clear();
        form->actApply->trigger();
        EXPECT_EQ(form->cdsServ->State(), dsBrowse) << m_messages.lastText().toStdString();
    });
    EXPECT_EQ(seen("select CHILDSERV_ID from ZOLT.SERV where SERV_DESCR = 'Подключение'").toInt(), 10);
    EXPECT_EQ(seen(services).toInt(), before + 2);
}

TEST_P(HardeningGuides, ARefusedTariffShowsTheDatabasesReason)
{
    // Makes the database refuse inserts into TARIF with the text "tariff refused"; it may fail
    // fatally, hence the check that follows.
    RefuseInserts(m_data, "TARIF", "tariff refused");
    if (HasFatalFailure())
        return;
    m_dm->SetWorkDate(QDate(2021, 3, 1));
    runServices([&](TfrmServTypeGuide *form) {
        ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
        ASSERT_TRUE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), 10));
        form->actNewTarif->trigger();
        ASSERT_EQ(form->cdsTarif->State(), dsInsert);
        form->cdsTarif->FieldByName(QStringLiteral("TARIF_SUM"))->SetValue(7.5);
        // Post is run through guard, and the refusal is then expected as the single entry in
        // m_errors, not as an exception leaving the test.
        guard([&] { form->cdsTarif->Post(); });
        EXPECT_EQ(form->cdsTarif->State(), dsInsert) << "the row stays to be put right";
        // Cancelling drops the refused row so the editor closes with nothing pending.
        form->cdsTarif->Cancel();
    });
    ASSERT_EQ(m_errors.size(), 1);
    // The message must begin with the program's own words and also carry the database's reason.
    EXPECT_TRUE(m_errors[0].startsWith(QStringLiteral("Тариф не записан"))) << m_errors[0].toStdString();
    EXPECT_TRUE(m_errors[0].contains(QStringLiteral("tariff refused"))) << m_errors[0].toStdString();
    EXPECT_EQ(seen("select count(*) from ZOLT.TARIF").toInt(), 0);
}

} // namespace

// Every test of the fixture runs once per engine, each instance named by engineName.
INSTANTIATE_TEST_SUITE_P(
    Hardening, HardeningGuides, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
