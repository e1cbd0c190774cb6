// Dialog controls on the engine's hidden host, their painting, and dialog pages' windows.
#include "FR_BarC.h"
#include "FR_ClassControls.h"
#include "FR_Globals.h"
#include "FR_Intrp.h"
#include "FR_Progress.h"

#include "Color.h"
#include "ServiceFakes.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A visual control whose widget fills itself with one colour.
class ColourControl : public TfrControl
{
public:
    // Gives the control a widget painted from its palette's window colour, so every pixel drawn
    // from the widget has the given colour, red by default.
    explicit ColourControl(const QColor &colour = Qt::red)
    {
        auto *widget = new QWidget;
        widget->setAutoFillBackground(true);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
        // After this the widget belongs to the control; the tests below find it parented to the
        // engine's hidden dialog host.
        SetControl(widget);
    }
    QString ClassName() const override { return QStringLiteral("TfrColourControl"); }
};

// A non-visual control: its component is a plain QObject with no widget, so drawing shows an icon
// in its place.
class ComponentControl : public TfrNonVisualControl
{
public:
    ComponentControl() { SetComponent(new QObject); }
    QString ClassName() const override { return QStringLiteral("TfrComponentControl"); }
};

// Returns the first record of the given kind, or nullptr when the drawing produced none.
const CanvasRecord *firstRecordOf(const RecordingCanvas &canvas, CanvasRecord::Kind kind)
{
    for (const CanvasRecord &r : canvas.records())
        if (r.kind == kind)
            return &r;
    return nullptr;
}

// Registers the properties first so PropRecs is filled, then lists each as its name and its type
// in hexadecimal, e.g. "Visible 8".
QStringList propertyNames(TfrObject &object)
{
    object.RegisterProperties();
    QStringList names;
    for (const TfrPropRec &p : object.PropRecs)
        names << QStringLiteral("%1 %2").arg(p.PropName).arg(p.PropType, 0, 16);
    return names;
}

class BuildDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts from a freshly reset engine, so the hidden host and its children from
        // an earlier test are not seen.
        frResetEngine();
        frEngine().DocumentMode = 1;
    }

    // A dialog page holding the given objects.
    static std::unique_ptr<TfrPage> dialogPage(std::initializer_list<TfrView *> objects)
    {
        auto page = std::make_unique<TfrPage>(PaperA4, 0, 0, DefaultBin, 0);
        page->Type = 1;
        page->Name = QStringLiteral("Dialog1");
        page->Caption = QStringLiteral("Параметры");
        for (TfrView *v : objects)
            page->AddObject(v);
        return page;
    }

    // The fixture holds a fake message service for the whole of every test.
    FakeMessageService messages;
};

TEST_F(BuildDialog, AControlIsPaintedFromItsWidgetOnTheHiddenHost)
{
    ColourControl control;
    control.PlaceAt(10, 20, 40, 30);
    RecordingCanvas canvas;
    control.Draw(canvas);
    const CanvasRecord *image = firstRecordOf(canvas, CanvasRecord::Image);
    ASSERT_NE(image, nullptr);
    // The control at (10,20) sized 40x30 is recorded as a 41x31 picture, one pixel wider and
    // taller, so its right and bottom edges are included.
    EXPECT_EQ(image->rect, QRect(10, 20, 41, 31));
    EXPECT_EQ(QColor(image->image.pixel(5, 5)), QColor(Qt::red));
    // Outside the widget the picture keeps the button face.
    EXPECT_EQ(QColor(image->image.pixel(40, 30)), toQColor(clBtnFace));

    QWidget &host = frEngine().DialogForm();
    EXPECT_EQ(control.Control()->parentWidget(), &host);
    EXPECT_EQ(host.objectName(), QStringLiteral("DialogForm"));
    // The host sits off-screen at (-100,-100), 10x10 and hidden, so widgets can be painted without
    // any window appearing.
    EXPECT_EQ(host.geometry(), QRect(-100, -100, 10, 10));
    EXPECT_FALSE(host.isVisible());

    // On a real picture at twice the size: the picture grows, the widget keeps its own size.
    QImage page(200, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        QPainterCanvas target(&painter);
        // At zoom 2 the picture starts at (20,40) and covers about 82x62, but the widget stays
        // 40x30, so red fills x 20..59 and y 40..69.
        control.ZoomX = control.ZoomY = 2;
        control.Draw(target);
    }
    // (25,45) and (59,69) lie inside the red, (95,95) inside the enlarged picture but past the
    // widget, and (5,5) outside the picture.
    EXPECT_EQ(QColor(page.pixel(25, 45)), QColor(Qt::red));
    EXPECT_EQ(QColor(page.pixel(59, 69)), QColor(Qt::red));
    EXPECT_EQ(QColor(page.pixel(95, 95)), toQColor(clBtnFace));
    EXPECT_EQ(QColor(page.pixel(5, 5)), QColor(Qt::white));
    EXPECT_EQ(control.Width, 40) << "the geometry is the design one again after drawing";
}

TEST_F(BuildDialog, VisibleHidesTheWidgetWithTheObject)
{
    ColourControl control;
    // Setting Visible through the property interface also hides or shows the widget; the second
    // call shows names are matched regardless of case.
    control.SetPropertyValue(QStringLiteral("Visible"), Variant(false));
    EXPECT_FALSE(control.Visible);
    EXPECT_TRUE(control.Control()->isHidden());
    control.SetPropertyValue(QStringLiteral("visible"), Variant(true));
    EXPECT_TRUE(control.Visible);
    EXPECT_FALSE(control.Control()->isHidden());
    // A new visual control carries TypeCode 10 and the button-face fill colour.
    EXPECT_EQ(control.TypeCode, 10);
    EXPECT_EQ(control.FillColor, clBtnFace);
    EXPECT_EQ(propertyNames(control),
        QStringList({ "Name 101", "Left 80", "Top 80", "Width 80", "Height 80", "Visible 8", "Restrictions 40" }));
}

TEST_F(BuildDialog, ANonVisualControlIsAlwaysA28PixelIcon)
{
    ComponentControl control;
    // Whatever size is placed and fill set, drawing resets them to 28x28 and the button face.
    control.PlaceAt(30, 40, 100, 60);
    control.FillColor = clRed;
    RecordingCanvas canvas;
    control.Draw(canvas);
    EXPECT_EQ(control.Width, 28);
    EXPECT_EQ(control.Height, 28);
    EXPECT_EQ(control.FillColor, clBtnFace);
    const CanvasRecord *icon = firstRecordOf(canvas, CanvasRecord::Image);
    ASSERT_NE(icon, nullptr);
    // The icon is inset 2 pixels from the control's corner at (30,40).
    EXPECT_EQ(icon->rect.topLeft(), QPoint(32, 42));
    const CanvasRecord *fill = firstRecordOf(canvas, CanvasRecord::FillRect);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->rect, QRect(30, 40, 28, 28));

    // Renaming the control renames its component too.
    control.SetPropertyValue(QStringLiteral("Name"), Variant(QStringLiteral("Query1")));
    EXPECT_EQ(control.Component()->objectName(), QStringLiteral("Query1"));
    // A non-visual control registers only these two properties: no geometry and no Visible.
    EXPECT_EQ(propertyNames(control), QStringList({ "Name 101", "Restrictions 40" }));
}

TEST_F(BuildDialog, NewNamesAvoidTheComponentsOfTheDialogHost)
{
    // A child of the host named Bar1 takes that name, so the new bar code view skips to Bar2; the
    // host, as parent, deletes the widget.
    auto *taken = new QWidget(&frEngine().DialogForm());
    taken->setObjectName(QStringLiteral("Bar1"));
    TfrBarCodeView view;
    view.MakeUniqueName();
    EXPECT_EQ(view.Name, QStringLiteral("Bar2"));
}

// Answers the dialog page's window with a key once it is shown; records whether it was.
struct WindowAnswer
{
    explicit WindowAnswer(std::function<void(QDialog *)> act)
    {
        // A zero interval fires the timer on every turn of the event loop, including the modal
        // loop that ShowDialogPage runs; ticks before a modal QDialog is active return without
        // acting.
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, act] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopping first makes sure a later tick cannot act on the same dialog a second time.
            timer.stop();
            shown = dialog;
            caption = dialog->windowTitle();
            // Read while the window is up, so it records whether the progress display was hidden
            // during the dialog.
            progressHidden = !frEngine().Progress().Visible();
            act(dialog);
        });
        timer.start();
    }
    QTimer timer;
    // Stays null when no window was ever shown.
    QPointer<QDialog> shown;
    QString caption;
    bool progressHidden = false;
};

TEST_F(BuildDialog, ADialogPageClosedWithEscapeIsCancelled)
{
    auto *control = new ColourControl;
    control->PlaceAt(8, 8, 60, 20);
    auto page = dialogPage({ control });
    // Progress is turned on first so the test can see it hidden during the dialog and shown again
    // afterwards.
    frEngine().Progress().SetVisible(true);
    int scriptRuns = 0;
    WindowAnswer answer([](QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); });
    // Escape rejects the window, and ShowDialogPage reports true for a cancelled page; the script
    // callback runs exactly once.
    EXPECT_TRUE(ShowDialogPage(*page, [&scriptRuns] { ++scriptRuns; }));
    EXPECT_TRUE(answer.shown);
    EXPECT_EQ(answer.caption, QStringLiteral("Параметры"));
    EXPECT_TRUE(answer.progressHidden);
    EXPECT_TRUE(frEngine().Progress().Visible());
    EXPECT_EQ(scriptRuns, 1);
    // While the page is shown, the control's widget moves from the hidden host onto the page's own
    // form at its design geometry.
    EXPECT_EQ(control->Control()->parentWidget(), page->Form.data());
    EXPECT_EQ(control->Control()->geometry(), QRect(8, 8, 60, 20));

    // FreeDialogPage removes the page's objects and drops its form.
    FreeDialogPage(*page);
    EXPECT_EQ(page->ObjectCount(), 0);
    EXPECT_TRUE(page->Form.isNull());
}

TEST_F(BuildDialog, ADialogPageAcceptedGoesOn)
{
    auto page = dialogPage({ new ColourControl });
    WindowAnswer answer([](QDialog *d) { d->accept(); });
    // An accepted window gives false, and an empty script callback is allowed.
    EXPECT_FALSE(ShowDialogPage(*page, {}));
    EXPECT_TRUE(answer.shown);
    FreeDialogPage(*page);
}

TEST_F(BuildDialog, APageScriptSettingTheResultClosesTheWindowUnshown)
{
    TfrGlobals &e = frEngine();
    const struct
    {
        int result;
        bool cancelled;
    } cases[] = { { 1, false }, { 2, true }, { 7, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        auto page = dialogPage({ new ColourControl });
        WindowAnswer answer([](QDialog *d) { d->reject(); });
        // The script writes MODALRESULT into the interpreter before any window would open.
        EXPECT_EQ(ShowDialogPage(
                      *page, [&e, &c] { e.Interpreter().SetValue(QStringLiteral("MODALRESULT"), Variant(c.result)); }),
            c.cancelled);
        EXPECT_FALSE(answer.shown);
        FreeDialogPage(*page);
    }
}

TEST_F(BuildDialog, WithoutVisualControlsOrWhenInvisibleOnlyTheScriptRuns)
{
    for (bool visiblePage : { true, false }) {
        SCOPED_TRACE(visiblePage);
        // The first case has only a non-visual control on a visible page, the second a visual
        // control on an invisible page; either way the script runs once and no window opens.
        auto page = visiblePage ? dialogPage({ new ComponentControl }) : dialogPage({ new ColourControl });
        page->Visible = visiblePage;
        int scriptRuns = 0;
        WindowAnswer answer([](QDialog *d) { d->reject(); });
        EXPECT_FALSE(ShowDialogPage(*page, [&scriptRuns] { ++scriptRuns; }));
        EXPECT_EQ(scriptRuns, 1);
        EXPECT_FALSE(answer.shown);
        FreeDialogPage(*page);
    }
}

TEST_F(BuildDialog, AFailingPageScriptIsRecordedAsABuildError)
{
    auto page = dialogPage({ new ColourControl });
    WindowAnswer answer([](QDialog *d) { d->accept(); });
    // The script's exception is caught: the call returns false, and the engine's error flag and
    // message record it.
    EXPECT_FALSE(ShowDialogPage(*page, [] { throw Exception(QStringLiteral("сбой сценария")); }));
    EXPECT_TRUE(frEngine().ErrorFlag);
    EXPECT_TRUE(frEngine().ErrorMessage.contains(QStringLiteral("сбой сценария")));
    FreeDialogPage(*page);
}

} // namespace
