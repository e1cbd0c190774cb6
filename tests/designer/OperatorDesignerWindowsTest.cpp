// The designer's tool windows an operator works with come up in front of the designer, beside its surface: the
// inspector and the DB-fields window reach the screen after the designer does, so that a maximised designer does not
// hide them.
#include "WindowFixture.h"

#include "FR_Fields.h"
#include "FR_Insp.h"

#include "MainWindowScope.h"
#include "ModalAnswer.h"

#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The native windows in the order they come up on the screen, a window that comes up again counted where it last
// did.
class ShownOrder : public QObject
{
public:
    ShownOrder() { qApp->installEventFilter(this); }
    ~ShownOrder() override { qApp->removeEventFilter(this); }

    int position(const QWidget *w) const { return w && w->windowHandle() ? int(m_shown.lastIndexOf(w->windowHandle())) : -1; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *window = qobject_cast<QWindow *>(watched))
                m_shown << window;
        return false;
    }

private:
    QList<QWindow *> m_shown;
};

class OperatorDesignerWindows : public WindowFixture
{
protected:
    tarvik::test::MainWindowScope main;
};

TEST_F(OperatorDesignerWindows, TheInspectorAndTheFieldsWindowComeUpInFrontOfTheMaximisedDesigner)
{
    main.main()->showMaximized();
    ShownOrder order;
    int designer = -1, inspector = -1, fields = -1;
    bool inspectorShown = false, fieldsShown = false;
    tarvik::test::ModalAnswer look([] { return qobject_cast<TfrDesignerForm *>(QApplication::activeModalWidget()); },
        [&] {
            auto *d = qobject_cast<TfrDesignerForm *>(QApplication::activeModalWidget());
            // Whatever the window queued when it came up has run.
            QApplication::sendPostedEvents();
            designer = order.position(d);
            inspector = order.position(d->InspForm);
            fields = order.position(d->FieldsWindow());
            inspectorShown = d->InspForm->isVisible();
            fieldsShown = d->FieldsWindow() && d->FieldsWindow()->isVisible();
            d->N10->trigger();
        });
    report.OpenDesigner();
    ASSERT_TRUE(look.ran());
    ASSERT_GE(designer, 0);
    EXPECT_TRUE(inspectorShown);
    EXPECT_TRUE(fieldsShown);
    EXPECT_GT(inspector, designer) << "the inspector came up before the designer, under it";
    EXPECT_GT(fields, designer) << "the DB-fields window came up before the designer, under it";
}

} // namespace
