// Where the designer opens: over the main window's area the first time, where it was last closed afterwards, its
// inspector and DB-fields window beside its surface, and every window inside the screen.
#include "WindowFixture.h"

#include "FR_Class.h"
#include "FR_Fields.h"
#include "FR_Insp.h"

#include "MainWindowScope.h"
#include "ModalAnswer.h"
#include "Registry.h"

#include <QAction>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <functional>

namespace {

using tarvik::test::ModalAnswer;

QRect GlobalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

class WindowPlacement : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        main.main()->setGeometry(60, 40, 700, 500);
    }
    // Opens the designer as the program does, runs `look` on it once it is up, and closes it.
    void openAndLook(const std::function<void(TfrDesignerForm &)> &look)
    {
        ModalAnswer answer([] { return qobject_cast<TfrDesignerForm *>(QApplication::activeModalWidget()); },
            [&look] {
                auto *d = qobject_cast<TfrDesignerForm *>(QApplication::activeModalWidget());
                look(*d);
                d->N10->trigger();
            });
        report.OpenDesigner();
        ASSERT_TRUE(answer.ran());
    }
    static QRect screenArea(const QWidget &w) { return w.screen()->availableGeometry(); }
    static void expectInsideScreen(const QWidget &w)
    {
        EXPECT_TRUE(screenArea(w).contains(w.frameGeometry()))
            << w.objectName().toStdString() << " at " << w.frameGeometry().x() << "," << w.frameGeometry().y() << " "
            << w.frameGeometry().width() << "x" << w.frameGeometry().height();
    }
    // The inspector and the DB-fields window lie on the designer's surface side, over neither its menu nor its
    // toolbars, and not over each other.
    static void expectToolWindowsBesideTheSurface(TfrDesignerForm &d)
    {
        TfrInsFieldsForm *fields = d.FieldsWindow();
        ASSERT_NE(fields, nullptr);
        ASSERT_TRUE(fields->isVisible());
        ASSERT_TRUE(d.InspForm->isVisible());
        for (const QWidget *tool : { static_cast<QWidget *>(d.InspForm), static_cast<QWidget *>(fields) }) {
            SCOPED_TRACE(tool->metaObject()->className());
            expectInsideScreen(*tool);
            EXPECT_FALSE(tool->frameGeometry().intersects(GlobalRect(d.MainMenu1))) << "over the menu";
            EXPECT_FALSE(tool->frameGeometry().intersects(GlobalRect(d.frDock1))) << "over the toolbars";
            EXPECT_TRUE(GlobalRect(d.ScrollBox1).intersects(tool->frameGeometry())) << "beside the surface";
        }
        EXPECT_FALSE(d.InspForm->frameGeometry().intersects(fields->frameGeometry()));
    }

    tarvik::test::MainWindowScope main;
};

TEST_F(WindowPlacement, TheFirstTimeTheDesignerOpensOverTheMainWindowWithItsToolWindowsBesideItsSurface)
{
    openAndLook([this](TfrDesignerForm &d) {
        EXPECT_EQ(d.geometry(), main.main()->geometry());
        expectInsideScreen(d);
        expectToolWindowsBesideTheSurface(d);
    });
}

TEST_F(WindowPlacement, ItOpensWhereItWasLastClosedAndNeverOutsideTheScreen)
{
    QRect closedAt, inspectorAt;
    openAndLook([&](TfrDesignerForm &d) {
        d.setGeometry(120, 90, 520, 400);
        d.InspForm->move(d.InspForm->x() - 30, d.InspForm->y() + 20);
        closedAt = d.geometry();
        inspectorAt = d.InspForm->geometry();
    });
    openAndLook([&](TfrDesignerForm &d) {
        EXPECT_EQ(d.geometry(), closedAt);
        EXPECT_EQ(d.InspForm->geometry(), inspectorAt);
    });

    // Stored on a larger screen, or one no longer there.
    TRegIniFile ini(EngineRegistryKey());
    for (const char *form : { "Form\\TfrDesignerForm", "Form\\TfrInspForm", "Form\\TfrInsFieldsForm" }) {
        ini.WriteInteger(QLatin1String(form), QStringLiteral("XPosition"), 2500);
        ini.WriteInteger(QLatin1String(form), QStringLiteral("YPosition"), -300);
    }
    ini.WriteInteger(QStringLiteral("Form\\TfrDesignerForm"), QStringLiteral("Width"), 2400);
    ini.WriteInteger(QStringLiteral("Form\\TfrDesignerForm"), QStringLiteral("Height"), 1600);
    openAndLook([&](TfrDesignerForm &d) {
        expectInsideScreen(d);
        expectInsideScreen(*d.InspForm);
        ASSERT_NE(d.FieldsWindow(), nullptr);
        expectInsideScreen(*d.FieldsWindow());
    });
}

} // namespace
