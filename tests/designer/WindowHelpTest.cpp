// The designer's help: the contents and the help tool open the program's manual as the main window's F1 does, and
// are off when the program has no manual beside it.
#include "WindowFixture.h"

#include "FR_Class.h"
#include "FR_Dock.h"

#include "MainWindowScope.h"
#include "ServiceFakes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class WindowHelp : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The main window finds its manual in a program folder of the test's own.
        main.main()->SetFolders(TProgramFolders::from(programFolder.path()));
        manual = main.main()->ManualFileName();
        ASSERT_TRUE(manual.startsWith(programFolder.path()));
    }
    void placeManual()
    {
        QFile file(manual);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("manual");
    }
    void pressF1()
    {
        designer->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(designer.get()));
        QTest::keyClick(designer.get(), Qt::Key_F1);
    }

    tarvik::test::MainWindowScope main;
    QTemporaryDir programFolder;
    QString manual;
    FakeShellService shell;
};

TEST_F(WindowHelp, TheContentsOpenTheManualThatTheMainWindowsF1Opens)
{
    placeManual();
    main.main()->actHelp->trigger();
    ASSERT_EQ(shell.opened, QStringList { manual });
    shell.opened.clear();

    TfrDesignerForm &d = open();
    EXPECT_TRUE(d.N22->isEnabled());
    pressF1();
    EXPECT_EQ(shell.opened, QStringList { manual });
    d.N22->trigger();
    EXPECT_EQ(shell.opened, QStringList({ manual, manual }));
    EXPECT_TRUE(messages.requests.isEmpty());
}

TEST_F(WindowHelp, TheHelpToolTakesTheNextClickAndOpensTheManualForTheControlClicked)
{
    placeManual();
    // The engine's own add-in, the barcode, stands for the registered objects' buttons.
    ASSERT_FALSE(frEngine().AddIns.empty());
    TfrMemoView *m = memo(40, 40, 60, 20, "M");
    TfrDesignerForm &d = open();
    select({ m });
    struct Case
    {
        const char *control;
        int context;
    } cases[] = { { "CutB", 444 }, { "OB6", 434 }, { "AddIn0", 435 }, { "HelpBtn", 0 } };
    for (const Case &c : cases) {
        shell.opened.clear();
        QTest::mouseClick(d.HelpBtn, Qt::LeftButton, {}, QPoint(11, 11));
        ASSERT_TRUE(d.HelpToolActive());
        EXPECT_TRUE(d.HelpBtn->Down());
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WhatsThisCursor);
        QTest::mouseClick(d.findChild<QWidget *>(QLatin1String(c.control)), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(d.HelpToolActive()) << c.control;
        EXPECT_FALSE(d.HelpBtn->Down());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(d.LastHelpContext, c.context) << c.control;
        // A click on the help button itself asks for nothing.
        EXPECT_EQ(shell.opened, c.context ? QStringList { manual } : QStringList()) << c.control;
    }
    EXPECT_EQ(page->ObjectCount(), 1) << "the click asked for help and cut nothing";
    EXPECT_EQ(d.ToolTag(), -1);
    EXPECT_TRUE(messages.requests.isEmpty());
}

TEST_F(WindowHelp, WithoutAManualTheHelpCommandsAreOffAndF1OpensNothing)
{
    TfrDesignerForm &d = open();
    for (QAction *help : { d.N22, d.N35 })
        EXPECT_FALSE(help->isEnabled()) << help->objectName().toStdString();
    EXPECT_FALSE(d.HelpBtn->isEnabled());
    QTest::mouseClick(d.HelpBtn, Qt::LeftButton, {}, QPoint(11, 11));
    EXPECT_FALSE(d.HelpToolActive()) << "a click on the greyed button starts no tool that would eat the next click";
    pressF1();
    EXPECT_TRUE(shell.opened.isEmpty());

    // The manual is looked for each time the window is set up.
    designer.reset();
    placeManual();
    TfrDesignerForm &again = open();
    EXPECT_TRUE(again.N22->isEnabled());
    EXPECT_TRUE(again.N35->isEnabled());
    EXPECT_TRUE(again.HelpBtn->isEnabled());
}

} // namespace
