/*
 * Shared fixture for the designer window tests. SetUp resets the engine, moves the registry to
 * temporary storage, clears DesignerRestrictions, creates a fresh options component and gives the
 * report one page. TearDown undoes this with the window destroyed first. Objects are made with
 * memo and band before or after open(), which builds a window, registers it as the engine's
 * current designer and shows it non-modally. The select, key and mouse helpers act on the live
 * window, so open() must have run before they are used.
 */
#pragma once

// A designer window on a report of one page, built non-modally, with a temporary registry and fake boxes and
// dialogs.
#include "FR_Desgn.h"

#include "FR_Class.h"
#include "FR_Dock.h"

#include "Registry.h"
#include "ServiceFakes.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

// A file's bytes as the designer left them; empty when it cannot be read.
inline QByteArray FileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class WindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frResetEngine();
        // Settings the window reads or writes go to temporary storage, so tests neither see nor
        // change stored user settings.
        TRegistry::useTemporaryStorage();
        DesignerRestrictions = 0;
        options = std::make_unique<TfrDesigner>();
        // Engine commands and the window act on the report through this pointer.
        frEngine().CurrentReport = &report;
        report.Pages().Add();
        page = report.Pages().GetPage(0);
    }
    void TearDown() override
    {
        // Torn down in reverse of creation: first the window, then the options component, then the
        // engine.
        designer.reset();
        options.reset();
        DesignerRestrictions = 0;
        frResetEngine();
    }

    TfrDesignerForm &open(bool templateMode = true, const QSize &size = QSize(1100, 800))
    {
        designer = std::make_unique<TfrDesignerForm>(templateMode);
        // Makes the window the engine's current designer; TearDown destroys it before the engine
        // is reset.
        frEngine().CurrentDesigner = designer.get();
        designer->resize(size);
        designer->show();
        return *designer;
    }
    TfrMemoView *memo(int x, int y, int w, int h, const char *name, TfrPage *on = nullptr)
    {
        auto *v = static_cast<TfrMemoView *>(CreateViewOfType(0, {}));
        // Left, top, width and height, the same values bounds() reads back.
        v->PlaceAt(x, y, w, h);
        v->Name = QLatin1String(name);
        (on ? on : page)->AddObject(v);
        return v;
    }
    TfrBandView *band(int type, int top, int height, const char *name)
    {
        auto *b = static_cast<TfrBandView *>(CreateViewOfType(2, {}));
        b->SetBandType(type);
        // Bands span the full width from 0, so a click anywhere across them at their height lands
        // on them.
        b->PlaceAt(0, top, 700, height);
        b->Name = QLatin1String(name);
        page->AddObject(b);
        return b;
    }
    // Selects the objects as a click and Shift-clicks would.
    void select(std::initializer_list<TfrView *> views) { select(std::vector<TfrView *>(views)); }
    void select(const std::vector<TfrView *> &views)
    {
        // The old selection is cleared first, so only the listed views stay selected.
        designer->Unselect();
        for (TfrView *v : views)
            v->IsSelected = true;
        // The count and last-selected object are set by hand; LastSelected is set only for a
        // single object and is null for a group.
        designer->PageView->SelectedCount = int(views.size());
        designer->PageView->LastSelected = views.size() == 1 ? views.front() : nullptr;
        // The bounds must be recalculated before SelectionChanged, so that handles and group
        // scaling use the new set.
        designer->PageView->CalcSelectionBounds();
        designer->SelectionChanged();
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(designer.get(), Qt::Key(k), mods); }

    // The mouse on the design surface, in its coordinates, and on the tools of the Objects toolbar.
    QWidget *surface() const { return designer->PageView; }
    void send(
        QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {})
    {
        // The global position is mapped from the surface, so handlers that use either position
        // agree.
        QMouseEvent e(type, p, surface()->mapToGlobal(p), button, buttons, mods);
        QApplication::sendEvent(surface(), &e);
    }
    void press(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        // A move comes first, so that hover state such as the cursor kind is current when the
        // press arrives.
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, mods);
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
    }
    void drag(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        // A move with the left button held, as during a drag.
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, mods);
    }
    void release(QPoint p) { send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    void hover(QPoint p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void click(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        press(p, mods);
        release(p);
    }
    void pressTool(const char *name, Qt::KeyboardModifiers mods = {})
    {
        auto *b = designer->findChild<TfrTBButton *>(QLatin1String(name));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton, mods, QPoint(11, 11));
    }
    // The view's geometry in the coordinates used by the mouse helpers.
    static QRect bounds(const TfrView *v) { return QRect(v->Left, v->Top, v->Width, v->Height); }

    // Declared first, so that they outlive the windows that use them.
    FakeMessageService messages;
    FakeDialogService dialogs;
    TfrReport report;
    TfrPage *page = nullptr;
    std::unique_ptr<TfrDesigner> options;
    std::unique_ptr<TfrDesignerForm> designer;
};
