// Every child window of the main window, opened as an operator opens it over realistic data, in either interface
// language: no label, button, combo, drop-down list, grid title, value or footer, and no title shows its text cut.
#include "OperatorFixture.h"

#include <QPointer>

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

} // namespace

INSTANTIATE_TEST_SUITE_P(Operator, OperatorWindows, ::testing::Values(TestEngine::SQLite), engineName);
