// The main window's child windows as an operator opens and closes them: through their menu command, in a frame of
// their own that goes when they close themselves, at the size they ask for.
#include "OperatorFixture.h"
#include "DBGridEh.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

using OperatorFrames = OperatorFixture;

// The window's own close command: its "Закрыть" when it has one that works, else what every close command of a
// window does.
void closeByItsOwnCommand(QWidget *form)
{
    for (QAction *action : form->findChildren<QAction *>(QStringLiteral("actClose")))
        if (action->isEnabled()) {
            action->trigger();
            return;
        }
    form->close();
}

TEST_P(OperatorFrames, EveryChildWindowClosedByItsOwnCommandTakesItsFrameAlong)
{
    openMain(QStringLiteral("ru"));
    for (const QString &className : RegisteredFormClasses()) {
        SCOPED_TRACE(className.toStdString());
        ASSERT_TRUE(childCommands().count(className)) << "a child window without a command in this test";
        if (!childCommands().at(className))
            continue;
        const QPointer<QWidget> form = openChild(className);
        ASSERT_TRUE(form) << "the command opened no " << className.toStdString();
        ASSERT_EQ(frames().size(), 1);

        closeByItsOwnCommand(form);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form && frames().isEmpty(); }))
            << frames().size() << " frame(s) left, the window " << (form ? "still there" : "gone");
        EXPECT_TRUE(main()->ChildForms().isEmpty());
    }
}

// A window that asks for it opens maximised; the others open at the size they made themselves, not at the
// frame's own smallest one.
TEST_P(OperatorFrames, ChildWindowsOpenAtTheSizeTheyAskFor)
{
    openMain(QStringLiteral("ru"));
    const QPointer<QWidget> payments = openChild(QStringLiteral("TfrmCustPayments"));
    ASSERT_TRUE(payments);
    auto *frame = qobject_cast<QMdiSubWindow *>(payments->parentWidget());
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->isMaximized());
    // Its own size, or the whole work area where that is smaller.
    const QSize area = main()->mdiArea->viewport()->size();
    const QMargins m = frame->contentsMargins();
    EXPECT_EQ(frame->width(), std::min(area.width(), 900 + m.left() + m.right()));
    EXPECT_EQ(frame->height(), std::min(area.height(), 500 + m.top() + m.bottom()));
    payments->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames().isEmpty(); }));

    const QPointer<QWidget> customers = openChild(QStringLiteral("TfrmCustomer"));
    ASSERT_TRUE(customers);
    frame = qobject_cast<QMdiSubWindow *>(customers->parentWidget());
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(frame->size(), area);
    // With the card shown below it, the list still shows a screenful of customers.
    auto *list = customers->findChild<TCustomDBGridEh *>(QStringLiteral("dbgCustomer"));
    ASSERT_TRUE(list && list->isVisible());
    // The fixture holds three customers, so the room is measured, not the rows filled: ten rows beside the title
    // and the footer.
    EXPECT_GE(list->ClientHeight(), 12 * list->DefaultRowHeight())
        << "the list is " << list->ClientHeight() << " high, a row " << list->DefaultRowHeight();
}

// A child minimised hides itself in its frame: the frame stays, and the child comes back with it.
TEST_P(OperatorFrames, AMinimisedChildKeepsItsFrame)
{
    openMain(QStringLiteral("ru"));
    const QPointer<QWidget> payments = openChild(QStringLiteral("TfrmCustPayments"));
    ASSERT_TRUE(payments);
    auto *frame = qobject_cast<QMdiSubWindow *>(payments->parentWidget());
    frame->showMinimized();
    QApplication::sendPostedEvents();
    EXPECT_EQ(frames().size(), 1);
    frame->showNormal();
    EXPECT_TRUE(payments && payments->isVisible());
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Operator, OperatorFrames, ::testing::Values(TestEngine::SQLite), engineName);
