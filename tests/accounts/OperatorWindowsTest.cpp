// Every child window of the main window, opened as an operator opens it over realistic data, in either interface
// language: no label, button, combo, drop-down list, grid title, value or footer, and no title shows its text cut.
#include "OperatorFixture.h"
#include "dmuCust.h"
#include "frmuCustomer.h"

#include <QPointer>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

using OperatorWindows = OperatorFixture;

TEST_P(OperatorWindows, EveryChildWindowShowsItsTextsWholeInEitherLanguage)
{
    for (const char *language : { "ru", "en" }) {
        openMain(QString::fromLatin1(language));
        for (const auto &[className, command] : childCommands()) {
            if (!command)
                continue;
            SCOPED_TRACE(std::string(language) + " " + className.toStdString());
            const QPointer<QWidget> form = openChild(className);
            ASSERT_TRUE(form);
            EXPECT_EQ(ClippedTexts(form).join(QLatin1Char('\n')).toStdString(), "");
            EXPECT_EQ(ClippedLists(form).join(QLatin1Char('\n')).toStdString(), "");
            if (form)
                form->close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return frames().isEmpty(); }));
        }
    }
}

// The card under the customer list, page by page, on the customers whose rows show the longest texts: one with a
// one-off service, a service by fact and a payment of a dBase register, and one who paid in advance (a minus debt).
TEST_P(OperatorWindows, EveryPageOfTheCardShowsItsTextsWholeInEitherLanguage)
{
    for (const char *language : { "ru", "en" }) {
        openMain(QString::fromLatin1(language));
        auto *form = qobject_cast<TfrmCustomer *>(openChild(QStringLiteral("TfrmCustomer")));
        ASSERT_TRUE(form);
        for (int customer : { 1, 3 }) {
            ASSERT_TRUE(custDM->cdsCustomer()->Locate(QStringLiteral("CUSTOMER_ID"), customer));
            for (int page = 0; page < form->pcAddInfo->count(); ++page) {
                if (!form->pcAddInfo->isTabVisible(page))
                    continue;
                form->pcAddInfo->setCurrentIndex(page);
                SCOPED_TRACE(std::string(language) + " customer " + std::to_string(customer) + " "
                    + form->pcAddInfo->tabText(page).toStdString());
                EXPECT_EQ(ClippedTexts(form).join(QLatin1Char('\n')).toStdString(), "");
            }
        }
        form->close();
        closeMain();
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Operator, OperatorWindows, ::testing::Values(TestEngine::SQLite), engineName);
