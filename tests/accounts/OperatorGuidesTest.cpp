// The guides an operator fills in from the menu refuse a row without its name, as the payment sources guide does,
// so that no list offers a blank row: through the window's own buttons, on both engines.
#include "DBCtrlsEh.h"
#include "GuideFixture.h"
#include "frmuAreaGuide.h"
#include "frmuCompanyGuide.h"
#include "frmuCust_PropGuide.h"
#include "frmuDTVProviderGuide.h"
#include "frmuLocationGuide.h"
#include "frmuPaySourceGuide.h"
#include "frmuServicePackageGuide.h"
#include "frmuSingleServiceTarifGuide.h"
#include "frmuStreetGuide.h"
#include "frmuSubAreaGuide.h"
#include "TypedKeys.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using OperatorGuides = GuideFixture;

struct Guide
{
    const char *name;
    bool (*run)(const QVariant &, int, QVariant &);
    const char *table, *nameField, *edit;
    const char *refusal;
};

const Guide Guides[] = {
    { "Нас. пункты", executeLocationGuide, "LOCATION", "LOCATION_NAME", "edtName",
        "Не введено наименование населенного пункта" },
    { "Улицы", executeStreetGuide, "STREET", "STREET_NAME", "edtName", "Не введено наименование улицы" },
    { "Районы", executeAreaGuide, "AREA", "AREA_NAME", "edtName", "Не введено наименование района" },
    { "Участки", executeSubAreaGuide, "SUBAREA", "SUBAREA_NAME", "edtName", "Не введено наименование участка" },
    { "Организации", executeCompanyGuide, "COMPANY", "COMPANY_NAME", "edtName",
        "Не введено наименование организации" },
    { "DTV провайдеры", executeDTVProviderGuide, "DTV_PROVIDER", "PROVIDER_NAME", "edtProviderName",
        "Не введено наименование провайдера" },
    { "Пакеты", executeServicePackageGuide, "SERV_PACKAGE", "SERV_PACKAGE_DESCR", "edtName",
        "Не введено наименование пакета" },
    { "Услуги по факту", executeSingleServiceTarifGuide, "SINGLE_SERVICE_TARIF", "SERVICE_NAME", "edtName",
        "Не введено наименование услуги" },
    { "Источники платежей", executePaySourceGuide, "PAYSOURCE", "PAYSOURCE_DESCR", "edDescr",
        "Не введено наименование источника платежа" },
};

// What an operator types into a field, and the refusal it gets.
struct TypedRefusal
{
    const char *typed;
    QString said;
};

TEST_P(OperatorGuides, AGuideRefusesARowWithoutItsNameAndStoresItOnceNamed)
{
    for (const Guide &guide : Guides) {
        SCOPED_TRACE(guide.name);
        const QString blank = QStringLiteral("select count(*) from ZOLT.%1 where %2 is null or trim(%2) = ''")
                                  .arg(QString::fromLatin1(guide.table), QString::fromLatin1(guide.nameField));
        const int blankBefore = seen(blank).toInt();
        const QString named = QStringLiteral("select count(*) from ZOLT.%1 where %2 = 'Новая строка'")
                                  .arg(QString::fromLatin1(guide.table), QString::fromLatin1(guide.nameField));
        m_messages.requests.clear();
        QVariant out;
        runGuide(guide.run, 0, 0, out, [&](TfrmGuide *g) {
            g->actInsertRecord->trigger();
            auto *name = g->findChild<TDBEditEh *>(QString::fromLatin1(guide.edit));
            ASSERT_TRUE(name);
            // Blanks are no name either.
            name->setFocus();
            TypeKeys(name, QStringLiteral("  "));
            QTest::mouseClick(g->btnApply, Qt::LeftButton);
            ASSERT_EQ(m_messages.requests.size(), 1);
            EXPECT_EQ(m_messages.requests[0].type, mtError);
            EXPECT_EQ(m_messages.lastText(), QString::fromUtf8(guide.refusal));
            EXPECT_EQ(g->pcMain->currentWidget(), g->tsDetail) << "the row stays to be named";
            EXPECT_TRUE(g->isEditing());
            EXPECT_EQ(seen(blank).toInt(), blankBefore);

            // Closing and answering that the row be stored refuses it the same way.
            m_messages.answer(mrYes);
            g->close();
            EXPECT_TRUE(g->isVisible());
            EXPECT_EQ(m_messages.lastText(), QString::fromUtf8(guide.refusal));

            name->setFocus();
            name->selectAll();
            TypeKeys(name, QStringLiteral("Новая строка"));
            QTest::mouseClick(g->btnApply, Qt::LeftButton);
            EXPECT_EQ(g->pcMain->currentWidget(), g->tsList);
        });
        EXPECT_EQ(seen(blank).toInt(), blankBefore);
        EXPECT_EQ(seen(named).toInt(), 1);
    }
}

// The price guide refuses a base price below nothing (every charge of the service would refuse it) and one past
// what the money columns keep (the server refused it once the row was written, in its English, and dropped the row
// typed; the embedded database kept it for every charge made of it), the row kept as typed and the price focused.
TEST_P(OperatorGuides, ThePriceGuideRefusesAPriceBelowNothingOrPastTheDatabase)
{
    const TypedRefusal cases[] = {
        { "-5", QStringLiteral("Цена не может быть отрицательной") },
        { "1e15", QStringLiteral("Базовый тариф: число больше, чем помещается в базе: 1E15") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const QString name = QStringLiteral("Выезд %1").arg(QString::fromLatin1(c.typed));
        const QString stored
            = QStringLiteral("select PRICE from ZOLT.SINGLE_SERVICE_TARIF where SERVICE_NAME = '%1'").arg(name);
        QVariant out;
        runGuide(executeSingleServiceTarifGuide, 0, 0, out, [&](TfrmGuide *g) {
            g->actInsertRecord->trigger();
            auto *edtName = g->findChild<TDBEditEh *>(QStringLiteral("edtName"));
            auto *price = g->findChild<TDBEditEh *>(QStringLiteral("edtPrice"));
            ASSERT_TRUE(edtName && price);
            edtName->setFocus();
            TypeKeys(edtName, name);
            price->setFocus();
            price->selectAll();
            TypeKeys(price, QString::fromLatin1(c.typed));
            m_messages.requests.clear();
            QTest::mouseClick(g->btnApply, Qt::LeftButton);
            ASSERT_EQ(m_messages.requests.size(), 1);
            EXPECT_EQ(m_messages.requests[0].type, mtError);
            EXPECT_EQ(m_messages.lastText(), c.said);
            EXPECT_TRUE(g->isEditing());
            EXPECT_EQ(g->pcMain->currentWidget(), g->tsDetail) << "the row stays to be put right";
            EXPECT_EQ(g->focusWidget(), price) << "the figure to put right is focused";
            EXPECT_EQ(edtName->text(), name) << "what was typed stays";
            EXPECT_FALSE(seen(stored).isValid());

            price->selectAll();
            TypeKeys(price, QStringLiteral("7"));
            QTest::mouseClick(g->btnApply, Qt::LeftButton);
            EXPECT_EQ(g->pcMain->currentWidget(), g->tsList);
        });
        EXPECT_DOUBLE_EQ(seen(stored).toDouble(), 7.0);
    }
}

// The customer-state guide's code is its row's name: a code left blank, or one the guide describes already
// (however it is padded: the cards find their description by the code without its blanks), is refused before
// the database, the row kept as typed; a new code is stored without the blanks typed around it.
TEST_P(OperatorGuides, TheCustomerStateGuideRefusesACodeLeftBlankOrDescribedAlready)
{
    exec("insert into ZOLT.CUST_PROP (CUST_PROP_ID, CUST_PROP_DESCR) values ('Б', 'долг')");
    m_dmr->CommitWork();
    // A new row of the code typed and the description "льгота", "Готово" clicked; answers the description's edit.
    const auto addRow = [this](TfrmGuide *g, const QString &code) {
        auto *descr = g->findChild<TDBEditEh *>(QStringLiteral("edtDescr"));
        if (!descr)
            return descr;
        g->actInsertRecord->trigger();
        auto *cp = static_cast<TfrmCust_PropGuide *>(g);
        cp->cbCode->setFocus();
        TypeKeys(cp->cbCode, code);
        descr->setFocus();
        TypeKeys(descr, QStringLiteral("льгота"));
        m_messages.requests.clear();
        QTest::mouseClick(g->btnApply, Qt::LeftButton);
        return descr;
    };
    const TypedRefusal cases[] = {
        { "  ", QStringLiteral("Не введен код") },
        { "Б", QStringLiteral("Код \"Б\" уже есть в справочнике") },
        { " Б ", QStringLiteral("Код \"Б\" уже есть в справочнике") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        QVariant out;
        runGuide(executeCustPropGuide, 0, 0, out, [&](TfrmGuide *g) {
            TDBEditEh *descr = addRow(g, QString::fromUtf8(c.typed));
            ASSERT_TRUE(descr);
            ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
            EXPECT_EQ(m_messages.requests[0].type, mtError);
            EXPECT_EQ(m_messages.lastText(), c.said);
            EXPECT_EQ(g->pcMain->currentWidget(), g->tsDetail) << "the row stays to be put right";
            EXPECT_TRUE(g->isEditing());
            EXPECT_EQ(descr->text(), QStringLiteral("льгота")) << "what was typed stays";
        });
        EXPECT_EQ(seen("select count(*) from ZOLT.CUST_PROP").toInt(), 1);
        EXPECT_EQ(seen("select CUST_PROP_DESCR from ZOLT.CUST_PROP where CUST_PROP_ID = 'Б'").toString(),
            QStringLiteral("долг"));
    }

    QVariant out;
    runGuide(executeCustPropGuide, 0, 0, out, [&](TfrmGuide *g) {
        ASSERT_TRUE(addRow(g, QStringLiteral(" ЛГ ")));
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
        EXPECT_EQ(g->pcMain->currentWidget(), g->tsList);
    });
    EXPECT_EQ(seen("select CUST_PROP_DESCR from ZOLT.CUST_PROP where CUST_PROP_ID = 'ЛГ'").toString(),
        QStringLiteral("льгота"));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Operator, OperatorGuides, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
