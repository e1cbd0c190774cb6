/*
 * Shows a report's prepared pages in a preview window and lets the user zoom, scroll, search,
 * save, export, print, set up pages and edit pages. TfrPreviewForm takes the report's prepared
 * page list through AttachReport, leaving the report an empty list, and keeps it in ShownPages
 * while showing it. Commands that need the report's own pages (export, print, page editing) run
 * through WithPagesLent, which hands the list back and then takes it again. FormResize places each
 * page into its PreviewRect, and TfrPBox paints those rectangles and turns mouse, wheel and key
 * input into scrolling, clicks and commands. TfrPreview moves the window's toolbar and page panel
 * into a frame of its own, PreviewPagesLent returns a panel's pages to its report for the lifetime
 * of a scope, and frInstallPreview installs the hook that picks a panel or a new window.
 */
#include "FR_View.h"

#include "FR_Class.h"
#include "FR_Dock.h"
#include "FR_Export.h"
#include "FR_Globals.h"
#include "FR_Locale.h"
#include "FR_PrDlg.h"
#include "FR_ProgressForm.h"

#include "Guard.h"
#include "Registry.h"
#include "Services.h"
#include "Streams.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QVBoxLayout>

// Zoom shared by all preview windows: SetZoom stores it, and the constructor and ResetView start
// from it, so a new window opens at the zoom the last one used.
double TfrPreviewForm::LastScale = 1.0;
// 0 means a fixed percentage held in LastScale; 1, 2 and 3 are page width, whole page and two
// pages. ApplyReportOptions may overwrite it from the report's InitialZoom.
int TfrPreviewForm::LastZoomMode = 0;
// When set, it replaces the built-in page setup dialog. It gets the margins in hundredths of a
// millimetre, the unit the built-in dialog converts from, and returns false to cancel.
std::function<bool(TfrPreviewForm &, QMarginsF &)> TfrPreviewForm::PageSetupDialog;

namespace {

// A page's paper size in the page's own units; FormResize multiplies it by Scale to get pixels.
int pageWidth(const TfrPreparedPage &p)
{
    return p.PrnInfo.PaperWidthUnits;
}

int pageHeight(const TfrPreparedPage &p)
{
    return p.PrnInfo.PaperHeightUnits;
}

// The file name with the chosen kind's extension. Only an extension of the save dialog's kinds (the prepared
// report's or an export filter's) gives way to it: a name's own dot, as in a month typed into it ("Отчет
// 03.2016"), is part of the name.
QString withExtension(const QString &fileName, const QString &extension)
{
    QString name = fileName;
    const int dot = int(name.lastIndexOf(u'.'));
    // Only a dot after the last "/" counts, so a dot in a folder name is kept; with no dot, -1 is
    // not greater than -1. "out/Sales.FRP" with ".pdf" keeps nothing of ".FRP" and gives
    // "out/Sales.pdf".
    if (dot > name.lastIndexOf(u'/')) {
        const QString own = name.mid(dot);
        bool known = own == QStringLiteral(".") || own.compare(QStringLiteral(".frp"), Qt::CaseInsensitive) == 0;
        for (const TfrExportFilterInfo &info : frEngine().ExportFilters)
            known = known || own.compare(info.FilterExt.mid(1), Qt::CaseInsensitive) == 0;
        if (known)
            name.truncate(dot);
    }
    return name + extension;
}

} // namespace

// The resource registration must be called outside any namespace.
static void initPreviewResources()
{
    Q_INIT_RESOURCE(PreviewGlyphs);
}

// Gives the report the list passed in and returns the list it held, so the caller owns the old
// one; AttachReport and DetachReport both swap through here.
std::unique_ptr<TfrEMFPages> TfrReport::ExchangeEMFPages(std::unique_ptr<TfrEMFPages> pages)
{
    return std::exchange(m_emfPages, std::move(pages));
}

// ---- the page box

TfrPBox::TfrPBox(TfrPreviewForm *form, QWidget *parent)
    : QWidget(parent)
    , m_form(form)
{
    setObjectName(QStringLiteral("PageBox"));
    // The paint handler fills the background itself, grey outside the pages and white inside them.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Strong focus lets arrow, page and shortcut keys reach HandleKey through keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // Moves without a pressed button are needed to change the cursor over objects the report
    // reacts to.
    setMouseTracking(true);
    setProperty("Tag", 207);
}

void TfrPBox::paintEvent(QPaintEvent *event)
{
    TfrPreviewForm &f = *m_form;
    // Ready is false while FormResize recomputes page rectangles, so no half-updated layout is
    // painted.
    if (!f.Ready)
        return;
    QPainter painter(this);
    if (f.PageCount() == 0) {
        painter.fillRect(rect(), palette().button());
        return;
    }
    const int n = f.PageCount();
    // The damaged region minus the inside of every visible page is painted grey, so the grey never
    // covers a page that is about to be drawn.
    QRegion grey = event->region();
    std::vector<bool> visible(static_cast<size_t>(n), false);
    for (int i = 0; i < n; ++i) {
        const QRect r = f.PageRect(i).translated(f.OffsetX, f.OffsetY);
        // A page counts as visible only if it meets the damaged region and is not wholly above the
        // box or more than 2000 pixels below its top.
        visible[size_t(i)] = !(r.top() > 2000 || r.bottom() < 0) && event->region().intersects(r);
        if (visible[size_t(i)])
            grey -= r.adjusted(1, 1, -1, -1);
    }
    painter.setClipRegion(grey);
    painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
    painter.setClipping(false);
    for (int i = 0; i < n; ++i) {
        if (!visible[size_t(i)])
            continue;
        const QRect r = f.PageRect(i).translated(f.OffsetX, f.OffsetY);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::white);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        // A one-pixel shadow along the right and bottom edges, just outside the frame.
        painter.drawPolyline(QPolygon({QPoint(r.left() + 1, r.bottom() + 1), QPoint(r.right() + 1, r.bottom() + 1),
                                       QPoint(r.right() + 1, r.top() + 1)}));
    }
    QPainterCanvas canvas(&painter);
    for (int i = 0; i < n; ++i) {
        TfrPreparedPage &p = *f.ShownPages->GetPage(i);
        // Every page's Visible flag is rewritten on each paint. Pages out of view still go through
        // Draw, with an empty target.
        p.Visible = visible[size_t(i)];
        if (!p.Visible) {
            f.ShownPages->Draw(i, canvas, QRect());
            continue;
        }
        const QRect r = f.PageRect(i).translated(f.OffsetX, f.OffsetY);
        QRect target = r;
        // A page that does not use its margins is drawn only into its printable area. With Scale
        // 0.5, printer OffsetX 10 and Margins.Left 40, the target starts (10 + 40) * 0.5 = 25
        // pixels right of the page's left edge.
        if (!p.MarginsUsed) {
            const TPrinterGeometry &g = p.PrnInfo;
            const int left = r.left() + frRound((g.OffsetX + p.Margins.Left) * f.Scale);
            const int top = r.top() + frRound((g.OffsetY + p.Margins.Top) * f.Scale);
            target = QRect(QPoint(left, top),
                           QPoint(left + frRound((g.PrintWidth - p.Margins.Left - p.Margins.Right) * f.Scale),
                                  top + frRound((g.PrintHeight - p.Margins.Top - p.Margins.Bottom) * f.Scale)));
        }
        painter.save();
        // The clip keeps page content inside the one-pixel frame drawn above.
        painter.setClipRect(r.adjusted(1, 1, -1, -1));
        f.ShownPages->Draw(i, canvas, target, event->rect());
        painter.restore();
    }
    // The mark is XOR-drawn, line by line, so drawing it again restores the pixels. Scrolling and
    // zooming clear it because its box coordinates would no longer match.
    if (!f.m_mark.isNull()) {
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(Qt::white, 1));
        for (int y = f.m_mark.top(); y <= f.m_mark.bottom(); ++y)
            painter.drawLine(f.m_mark.left(), y, f.m_mark.right(), y);
    }
}

// Returns a 1-based page number, or 0 when the point lies on no page. The scroll offsets are
// removed first to get layout coordinates, and when rectangles overlap the last matching page
// wins.
int TfrPBox::PageAt(const QPoint &point) const
{
    const QPoint p = point - QPoint(m_form->OffsetX, m_form->OffsetY);
    int hit = 0;
    for (int i = 0; i < m_form->PageCount(); ++i)
        if (m_form->PageRect(i).contains(p))
            hit = i + 1;
    return hit;
}

// Converts a box point into the unscaled coordinates of the 1-based page. With Scale 2, page left
// 10 and offset 0, box x 50 becomes (50 - 10) / 2 = 20.
QPoint TfrPBox::PagePoint(int page, const QPoint &point) const
{
    const QRect r = m_form->PageRect(page - 1);
    const QPoint p = point - QPoint(m_form->OffsetX, m_form->OffsetY);
    return QPoint(frRound((p.x() - r.left()) / m_form->Scale), frRound((p.y() - r.top()) / m_form->Scale));
}

void TfrPBox::mousePressEvent(QMouseEvent *event)
{
    TfrPreviewForm &f = *m_form;
    if (f.PageCount() == 0)
        return;
    if (event->button() == Qt::RightButton) {
        f.ShowMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // A left press right after a double click is swallowed once, and the flag is cleared.
    if (DoubleClicked) {
        DoubleClicked = false;
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QPoint shifted = pos - QPoint(f.OffsetX, f.OffsetY);
    ClickedPage = 0;
    // Each page under the point is offered the click. If a page handles it, the method returns
    // without starting a drag or changing the current page.
    for (int i = 0; i < f.PageCount(); ++i) {
        if (!f.PageRect(i).contains(shifted))
            continue;
        ClickedPage = i + 1;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        if (f.ShownPages->DoClick(i, PagePoint(i + 1, pos), cursor, true))
            return;
    }
    // An unhandled press starts a drag and makes the clicked page current. ClickedPage is kept for
    // a following double click.
    Dragging = true;
    DragX = pos.x();
    DragY = pos.y();
    if (ClickedPage != 0)
        f.CurrentPage = ClickedPage;
    f.UpdatePageLabel();
}

void TfrPBox::mouseMoveEvent(QMouseEvent *event)
{
    TfrPreviewForm &f = *m_form;
    const QPoint pos = event->position().toPoint();
    if (Dragging) {
        // The view follows the hand: moving the mouse 5 pixels right lowers the horizontal value
        // by 5.
        f.HScrollBar->setValue(f.HScrollBar->value() + DragX - pos.x());
        f.VScrollBar->setValue(f.VScrollBar->value() + DragY - pos.y());
        DragX = pos.x();
        DragY = pos.y();
        return;
    }
    // Hover probing runs only when the report has a mouse-over handler. DoClick with false only
    // asks for a cursor and performs no click.
    if (f.PageCount() == 0 || !f.Report || !f.Report->OnMouseOverObject)
        return;
    const int page = PageAt(pos);
    if (page == 0)
        return;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    if (f.ShownPages->DoClick(page - 1, PagePoint(page, pos), cursor, false))
        setCursor(cursor);
    else
        setCursor(Qt::ArrowCursor);
}

void TfrPBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Dragging = false;
}

void TfrPBox::mouseDoubleClickEvent(QMouseEvent *)
{
    TfrPreviewForm &f = *m_form;
    Dragging = false;
    DoubleClicked = true;
    if (f.PageCount() == 0 || ClickedPage == 0)
        return;
    f.CurrentPage = ClickedPage;
    // Editing opens only while the "Edit page" item is visible. ApplyReportOptions and ShowMenu
    // set that item from the report, and ZoomBtnClick hides it.
    if (f.N5->isVisible())
        f.EditPageClick();
}

void TfrPBox::wheelEvent(QWheelEvent *event)
{
    // Only the sign of the wheel delta counts, so each event scrolls one fixed step whatever its
    // size.
    if (event->angleDelta().y() > 0)
        m_form->WheelUp();
    else if (event->angleDelta().y() < 0)
        m_form->WheelDown();
}

void TfrPBox::keyPressEvent(QKeyEvent *event)
{
    // Keys HandleKey does not use go on to the base handling.
    if (!m_form->HandleKey(event->key(), event->modifiers()))
        QWidget::keyPressEvent(event);
}

// ---- the window

TfrPreviewForm::TfrPreviewForm(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frPreviewForm"));
    setWindowTitle(QStringLiteral("Print preview"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolbarPanel = new QWidget(this);
    // The toolbar is laid out by hand at fixed sizes inside a panel 33 pixels high.
    ToolbarPanel->setFixedHeight(33);
    Panel1 = new QWidget(ToolbarPanel);
    Panel1->setGeometry(4, 6, 273, 24);
    auto *tools = new QHBoxLayout(Panel1);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(0);
    auto button = [&](const char *name, int width, int tag) {
        auto *b = new TfrTBButton(Panel1);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(width, 24);
        b->SetFlat(true);
        b->setProperty("Tag", tag);
        tools->addWidget(b);
        return b;
    };
    auto separator = [&](const char *name) {
        auto *s = new TfrTBSeparator(Panel1);
        s->setObjectName(QLatin1String(name));
        s->setFixedSize(8, 24);
        s->DrawBevel = false;
        tools->addWidget(s);
        return s;
    };
    ZoomBtn = button("ZoomBtn", 53, 200);
    ZoomBtn->SetCaption(QStringLiteral("200%"));
    ZoomBtn->SetMargin(3);
    frTBSeparator1 = separator("frTBSeparator1");
    LoadBtn = button("LoadBtn", 24, 201);
    SaveBtn = button("SaveBtn", 24, 202);
    PrintBtn = button("PrintBtn", 24, 203);
    PageSetupBtn = button("PageSetupBtn", 24, 203);
    frTBSeparator2 = separator("frTBSeparator2");
    FindBtn = button("FindBtn", 24, 204);
    HelpBtn = button("HelpBtn", 24, 0);
    frTBSeparator3 = separator("frTBSeparator3");
    ExitBtn = button("ExitBtn", 24, 205);
    tools->addStretch();
    // One 16 x 16 picture each; the button greys it itself when disabled.
    initPreviewResources();
    // Each glyph is loaded from the compiled resources under ":/preview/", which
    // initPreviewResources registers just before.
    const std::pair<TfrTBButton *, const char *> glyphs[] = {
        {LoadBtn, "OPEN"}, {SaveBtn, "SAVE"}, {PrintBtn, "PRINT"}, {PageSetupBtn, "PAGESETUP"},
        {FindBtn, "FIND"}, {HelpBtn, "HELP"}, {ExitBtn, "CLOSE"}};
    for (const auto &[b, name] : glyphs)
        b->SetGlyph(QPixmap(QStringLiteral(":/preview/") + QLatin1String(name)));
    layout->addWidget(ToolbarPanel);

    PreviewPanel = new QWidget(this);
    auto *grid = new QGridLayout(PreviewPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    PageBox = new TfrPBox(this, PreviewPanel);
    QPalette pal = PageBox->palette();
    // Same grey as the background paintEvent draws.
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    PageBox->setPalette(pal);
    grid->addWidget(PageBox, 0, 0);
    RPanel = new QWidget(PreviewPanel);
    RPanel->setFixedWidth(16);
    VScrollBar = new QScrollBar(Qt::Vertical, RPanel);
    VScrollBar->setSingleStep(10);
    VScrollBar->setPageStep(200);
    // Starting range only; FormResize sets the real maximum from the laid-out pages.
    VScrollBar->setMaximum(32000);
    // The scroll bars never take focus, so keys keep going to the page box.
    VScrollBar->setFocusPolicy(Qt::NoFocus);
    PgUp = new TfrSpeedButton(RPanel);
    // Both buttons are placed at the bottom of RPanel by FormResize, under the vertical scroll
    // bar.
    PgDown = new TfrSpeedButton(RPanel);
    PgUp->setObjectName(QStringLiteral("PgUp"));
    PgDown->setObjectName(QStringLiteral("PgDown"));
    PgUp->SetCaption(QStringLiteral("▲"));
    PgDown->SetCaption(QStringLiteral("▼"));
    PgUp->setFixedSize(16, 16);
    PgDown->setFixedSize(16, 16);
    grid->addWidget(RPanel, 0, 1);
    BPanel = new QWidget(PreviewPanel);
    BPanel->setFixedHeight(18);
    Bevel1 = new QFrame(BPanel);
    Bevel1->setFrameShape(QFrame::Panel);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(0, 0, 77, 17);
    Bevel1->setProperty("Tag", 206);
    Label1 = new QLabel(Bevel1);
    Label1->setGeometry(2, 1, 73, 15);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setProperty("Tag", 206);
    HScrollBar = new QScrollBar(Qt::Horizontal, BPanel);
    HScrollBar->setGeometry(80, 0, 100, 17);
    HScrollBar->setSingleStep(10);
    HScrollBar->setPageStep(200);
    HScrollBar->setMaximum(32000);
    HScrollBar->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(BPanel, 1, 0, 1, 2);
    layout->addWidget(PreviewPanel, 1);

    ProcMenu = new QMenu(this);
    m_zoomGroup = new QActionGroup(this);
    // Zoom items store their tag as data: a percentage, or 1 to 3 for the fitted modes. The
    // exclusive group keeps one checked, and ResetView, FormResize and SetZoom find items by this
    // value.
    auto item = [&](const QString &caption, int tag) {
        QAction *a = ProcMenu->addAction(caption);
        a->setCheckable(true);
        a->setData(tag);
        m_zoomGroup->addAction(a);
        connect(a, &QAction::triggered, this, guarded([this, tag](bool) { SetZoom(tag); }));
        return a;
    };
    N2001 = item(QStringLiteral("200%"), 200);
    N1501 = item(QStringLiteral("150%"), 150);
    N1001 = item(QStringLiteral("100%"), 100);
    N751 = item(QStringLiteral("75%"), 75);
    N501 = item(QStringLiteral("50%"), 50);
    N251 = item(QStringLiteral("25%"), 25);
    N101 = item(QStringLiteral("10%"), 10);
    N1 = item(QStringLiteral("Page width"), 1);
    N2 = item(QStringLiteral("Whole page"), 2);
    N3 = item(QStringLiteral("Two pages"), 3);
    N1001->setChecked(true);
    N4 = ProcMenu->addSeparator();
    N5 = ProcMenu->addAction(QStringLiteral("Edit page..."));
    N6 = ProcMenu->addAction(QStringLiteral("Add page"));
    N7 = ProcMenu->addAction(QStringLiteral("Remove page"));
    connect(N5, &QAction::triggered, this, guarded([this](bool) { EditPageClick(); }));
    connect(N6, &QAction::triggered, this, guarded([this](bool) { AddPageClick(); }));
    connect(N7, &QAction::triggered, this, guarded([this](bool) { RemovePageClick(); }));

    // Speed buttons report clicks through an OnClick callback rather than a signal.
    auto click = [](TfrSpeedButton *b, std::function<void()> fn) {
        b->OnClick = [fn = std::move(fn)](QObject *) { guard(fn); };
    };
    click(ZoomBtn, [this] { ZoomBtnClick(); });
    click(LoadBtn, [this] { LoadBtnClick(); });
    click(SaveBtn, [this] { SaveBtnClick(); });
    click(PrintBtn, [this] { PrintBtnClick(); });
    click(PageSetupBtn, [this] { PageSetupBtnClick(); });
    click(FindBtn, [this] { FindBtnClick(); });
    click(HelpBtn, [this] { HelpBtnClick(); });
    click(ExitBtn, [this] { ExitBtnClick(); });
    click(PgUp, [this] { PageUp(); });
    click(PgDown, [this] { PageDown(); });
    connect(HScrollBar, &QScrollBar::valueChanged, this, guarded([this](int v) { HScrollChanged(v); }));
    connect(VScrollBar, &QScrollBar::valueChanged, this, guarded([this](int v) { VScrollChanged(v); }));
    // The window filters its own events so that, in help mode, the next mouse press can end that
    // mode in eventFilter.
    installEventFilter(this);
    // Opens at the zoom the previous window left behind.
    Scale = LastScale;
    ZoomMode = LastZoomMode;
    resize(800, 600);
}

TfrPreviewForm::~TfrPreviewForm()
{
    // A report whose pages this window still shows gets them back, so that it never keeps a borrowed list.
    if (Report && ShownPages && m_embedded)
        DetachReport();
    ShownPages.reset();
}

void TfrPreviewForm::Localize()
{
    // Only the fitted-mode items, the editing items and the tooltips are translated; the
    // percentage captions stay as built.
    N1->setText(GetLocaleString(53020));
    N2->setText(GetLocaleString(53021));
    N3->setText(GetLocaleString(53022));
    N5->setText(GetLocaleString(53029));
    N6->setText(GetLocaleString(53030));
    N7->setText(GetLocaleString(53031));
    ZoomBtn->setToolTip(GetLocaleString(53024));
    LoadBtn->setToolTip(GetLocaleString(53025));
    SaveBtn->setToolTip(GetLocaleString(53026));
    PrintBtn->setToolTip(GetLocaleString(53027));
    FindBtn->setToolTip(GetLocaleString(53028));
    HelpBtn->setToolTip(GetLocaleString(53032));
    ExitBtn->setToolTip(GetLocaleString(53023));
}

void TfrPreviewForm::AttachReport(TfrReport *report)
{
    // The window takes the report's prepared pages and the report gets a new empty list tied to
    // it. DetachReport later swaps the taken list back.
    Report = report;
    ShownPages = report->ExchangeEMFPages(std::make_unique<TfrEMFPages>(report));
}

void TfrPreviewForm::DetachReport()
{
    // Without a report or a held list there is nothing to return. Otherwise ShownPages is left
    // empty and the report's placeholder list, returned by the swap, is dropped.
    if (!Report || !ShownPages)
        return;
    Report->ExchangeEMFPages(std::move(ShownPages));
}

void TfrPreviewForm::ApplyReportOptions()
{
    TfrGlobals &e = frEngine();
    const unsigned b = Report->PreviewButtons;
    // Help and Exit show only while the toolbar is still in this window, not when a panel has
    // taken it over.
    const bool own = ToolbarPanel->parentWidget() == this;
    ZoomBtn->setVisible(b & pbZoom);
    LoadBtn->setVisible(b & pbLoad);
    SaveBtn->setVisible(b & pbSave);
    PrintBtn->setVisible(b & pbPrint);
    FindBtn->setVisible(b & pbFind);
    PageSetupBtn->setVisible(b & pbPageSetup);
    HelpBtn->setVisible((b & pbHelp) && own);
    ExitBtn->setVisible((b & pbExit) && own);
    frTBSeparator1->setVisible(b & pbZoom);
    frTBSeparator3->setVisible(FindBtn->isVisibleTo(Panel1) || HelpBtn->isVisibleTo(Panel1));
    // Printing and page setup need a real, non-virtual printer.
    const bool printers = !EnginePrinter().IsVirtual() && EnginePrinter().Printer;
    PrintBtn->setEnabled(printers);
    PageSetupBtn->setEnabled(printers);
    // Page editing needs a registered designer and a report that allows changes to prepared pages.
    const bool editable = bool(e.DesignerFormClass) && Report->ModifyPrepared;
    for (QAction *a : {N4, N5, N6, N7})
        a->setVisible(editable);
    // The report's initial zoom overrides the shared mode; any other value keeps the last mode
    // used.
    switch (Report->InitialZoom) {
    case pzPageWidth: LastZoomMode = 1; break;
    case pzOnePage: LastZoomMode = 2; break;
    case pzTwoPages: LastZoomMode = 3; break;
    default: break;
    }
    bool gray = Report->GrayedButtons;
    // With a designer present, its stored "GrayButtons" setting wins over the report's
    // GrayedButtons.
    if (e.DesignerFormClass) {
        TRegIniFile ini(EngineRegistryKey());
        gray = ini.ReadBool(QStringLiteral("Form\\TfrDesignerForm"), QStringLiteral("GrayButtons"), gray);
    }
    SetGrayButtons(gray);
}

void TfrPreviewForm::ShowPrepared(TfrReport *report)
{
    // A window that outlives its report closes with it.
    connect(report, &QObject::destroyed, this, [this] {
        Report = nullptr;
        ShownPages.reset();
        close();
    });
    AttachReport(report);
    ApplyReportOptions();
    ResetView(true);
    Localize();
    // A modal preview runs its own event loop until closeEvent quits it. It is not deleted on
    // close, because the caller still holds it and deletes it after this returns.
    if (report->ModalPreview) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        setWindowModality(Qt::ApplicationModal);
        if (!frEngine().MDIPreviewHost || !report->MDIPreview)
            ReadFormPlacement(this);
        show();
        QEventLoop loop;
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
        return;
    }
    // A non-modal window deletes itself on close. When hosted, it is given to the MDI host instead
    // of being shown here.
    setAttribute(Qt::WA_DeleteOnClose, true);
    if (report->MDIPreview && frEngine().MDIPreviewHost) {
        frEngine().MDIPreviewHost(this);
        return;
    }
    ReadFormPlacement(this);
    show();
}

void TfrPreviewForm::ResetView(bool resetPosition)
{
    // Each zoom item is checked when it matches the mode code, or in fixed mode the percentage:
    // Scale 0.75 checks "75%".
    Scale = LastScale;
    ZoomMode = LastZoomMode;
    for (QAction *a : m_zoomGroup->actions())
        a->setChecked(ZoomMode ? a->data().toInt() == ZoomMode : a->data().toInt() == frRound(Scale * 100));
    if (resetPosition) {
        CurrentPage = 1;
        OffsetX = OffsetY = LastHPos = LastVPos = 0;
        // Signals are blocked so that VScrollChanged does not move offsets or the current page
        // before the layout exists.
        const QSignalBlocker h(HScrollBar), v(VScrollBar);
        HScrollBar->setValue(0);
        VScrollBar->setValue(0);
    }
    m_mark = QRect();
    UpdatePageLabel();
    FormResize();
    // Every page goes once through Draw, with its Visible flag cleared and an empty target, on a
    // throwaway 1 x 1 image; the next real paint sets the flags again.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    QPainterCanvas canvas(&painter);
    for (int i = 0; i < PageCount(); ++i) {
        ShownPages->GetPage(i)->Visible = false;
        ShownPages->Draw(i, canvas, QRect());
    }
    // Removal needs at least two pages, the same limit RemovePageClick checks.
    N7->setEnabled(PageCount() > 1);
    PageBox->update();
}

void TfrPreviewForm::SetGrayButtons(bool gray)
{
    for (TfrTBButton *b : Panel1->findChildren<TfrTBButton *>())
        b->SetGrayedInactive(gray);
}

void TfrPreviewForm::UpdatePageLabel()
{
    if (PageCount() == 0) {
        Label1->clear();
        return;
    }
    // Runs on every vertical scroll, so a panel's OnPageChanged fires even when the page number
    // has not changed.
    if (PageChangedHook)
        PageChangedHook();
    Label1->setText(GetLocaleString(55004) + u' ' + QString::number(CurrentPage) + u'/' + QString::number(PageCount()));
}

void TfrPreviewForm::ScrollToCurrentPage()
{
    if (CurrentPage < 1 || CurrentPage > PageCount())
        return;
    // Ten pixels above the page top is the gap FormResize leaves. setValue clamps to the range and
    // runs VScrollChanged.
    VScrollBar->setValue(PageRect(CurrentPage - 1).top() - 10);
}

void TfrPreviewForm::FormResize()
{
    const int n = PageCount();
    if (n == 0)
        return;
    // Ready is false until the end, so paints and scroll handlers only record offsets and do not
    // draw.
    Ready = false;
    const int W = PageBox->width(), H = PageBox->height();
    // The current page, clamped to 1..n, sets the fitted scale; a page size of 0 counts as 1 to
    // avoid dividing by zero.
    const TfrPreparedPage &c = *ShownPages->GetPage(std::clamp(CurrentPage, 1, n) - 1);
    const double cw = std::max(pageWidth(c), 1), ch = std::max(pageHeight(c), 1);
    QAction *checked = nullptr;
    switch (ZoomMode) {
    // Fitted scales leave margins for the 10-pixel gaps. An 820-pixel-wide box and an 800-unit
    // page give (820 - 20) / 800 = 1.0 for page width, and (820 - 30) / 1600 ≈ 0.49 for two pages.
    case 1: Scale = (W - 20) / cw; checked = N1; break;
    case 2: Scale = (H - 20) / ch; checked = N2; break;
    case 3: Scale = (W - 30) / (2 * cw); checked = N3; break;
    default: break;
    }
    if (Scale <= 0)
        Scale = 0.01;
    if (checked)
        checked->setChecked(true);
    else
        for (QAction *a : m_zoomGroup->actions())
            if (a->data().toInt() == frRound(Scale * 100))
                a->setChecked(true);
    ZoomBtn->SetCaption(QString::number(frRound(Scale * 100)) + u'%');

    // Counts how many pages fit side by side with 10-pixel gaps. With W 800 and 300-pixel pages,
    // the running right edge is 320, then 630, then 940, which is over 800, so perRow is 2.
    int perRow = 0, x = 10, k = 0;
    for (int p = 0; p < n; ++p) {
        const int g = frRound(pageWidth(*ShownPages->GetPage(p)) * Scale) + x + 10;
        if (W < g) {
            perRow = std::max(perRow, k);
            x = 10;
            k = 0;
        } else {
            x = g;
            ++k;
            if (p == n - 1)
                perRow = std::max(perRow, k);
        }
    }
    if (perRow == 0)
        perRow = 1;
    // The whole-page and two-pages modes ignore the fit and fix one or two pages per row.
    if (ZoomMode == 2)
        perRow = 1;
    if (ZoomMode == 3)
        perRow = 2;

    // Rows go down the box with 10-pixel gaps, each as tall as its tallest page. A lone page
    // narrower than the box is centred; R and B collect the right and bottom extent.
    int y = 10, R = 0, B = 0;
    for (int row = 0; row < n; row += perRow) {
        int rowX = 10, tallest = 0;
        for (int p = row; p < std::min(n, row + perRow); ++p) {
            TfrPreparedPage &page = *ShownPages->GetPage(p);
            const int w = frRound(pageWidth(page) * Scale), h = frRound(pageHeight(page) * Scale);
            const int left = perRow == 1 && w < W ? (W - w) / 2 : rowX;
            page.PreviewRect = QRect(left, y, w, h);
            rowX += w + 10;
            tallest = std::max(tallest, h);
            R = std::max(R, left + w);
            B = std::max(B, y + h);
        }
        y += tallest + 10;
    }
    PgDown->move(0, RPanel->height() - 16);
    PgUp->move(0, PgDown->y() - 16);
    VScrollBar->setGeometry(0, 0, 16, std::max(0, PgUp->y() - 1));
    HScrollBar->resize(std::max(0, BPanel->width() - HScrollBar->x() - (RPanel->isVisible() ? VScrollBar->width() : 0)),
                       HScrollBar->height());
    // The range covers the overflow plus a 10-pixel margin, and is 0 when everything fits. B 1500
    // and H 600 give a vertical maximum of 910.
    auto maximum = [](int v) { return v < 0 ? 0 : v > 0 ? v + 10 : 0; };
    HScrollBar->setMaximum(maximum(R - W));
    VScrollBar->setMaximum(maximum(B - H));
    HScrollBar->setEnabled(HScrollBar->maximum() != 0);
    VScrollBar->setEnabled(VScrollBar->maximum() != 0);
    OffsetX = -HScrollBar->value();
    if (isVisible())
        PageBox->setFocus();
    // Scrolling to the current page comes before OffsetY is read, so the offset matches the bar's
    // new value.
    ScrollToCurrentPage();
    OffsetY = -VScrollBar->value();
    Ready = true;
    PageBox->update();
}

void TfrPreviewForm::SetZoom(int tag)
{
    if (PageCount() == 0)
        return;
    OffsetX = 0;
    // Tags 1 to 3 pick a fitted mode that FormResize computes; any other tag is a percentage, so
    // 75 gives Scale 0.75.
    if (tag >= 1 && tag <= 3) {
        ZoomMode = tag;
    } else {
        ZoomMode = 0;
        Scale = tag / 100.0;
    }
    for (QAction *a : m_zoomGroup->actions())
        if (a->data().toInt() == tag)
            a->setChecked(true);
    HScrollBar->setValue(0);
    m_mark = QRect();
    FormResize();
    // Stored after FormResize, so a fitted mode also saves the scale it produced.
    LastScale = Scale;
    LastZoomMode = ZoomMode;
    PageBox->update();
}

void TfrPreviewForm::HScrollChanged(int value)
{
    // The box scrolls its pixels by the change and repaints only what is exposed: going from 100
    // to 130 moves the content 30 pixels left.
    const int dx = LastHPos - value;
    LastHPos = value;
    OffsetX = -value;
    m_mark = QRect();
    if (Ready)
        PageBox->scroll(dx, 0);
}

void TfrPreviewForm::VScrollChanged(int value)
{
    const int dy = LastVPos - value;
    LastVPos = value;
    OffsetY = -value;
    m_mark = QRect();
    if (Ready)
        PageBox->scroll(0, dy);
    for (int i = 0; i < PageCount(); ++i) {
        const QRect r = PageRect(i);
        if (r.top() < value + 11 && r.top() + r.height() > value + 11) {
            if (CurrentPage != i + 1) {
                CurrentPage = i + 1;
            }
            break;
        }
    }
    UpdatePageLabel();
}

void TfrPreviewForm::WheelUp()
{
    // Steps of singleStep times WheelFactor; with the 10-pixel step and the panel's factor 3, each
    // wheel event moves 30 pixels.
    VScrollBar->setValue(VScrollBar->value() - VScrollBar->singleStep() * WheelFactor);
}

void TfrPreviewForm::WheelDown()
{
    VScrollBar->setValue(VScrollBar->value() + VScrollBar->singleStep() * WheelFactor);
}

void TfrPreviewForm::PageUp()
{
    if (PageCount() == 0)
        return;
    // Stays on the first page but still scrolls back to its top.
    if (CurrentPage > 1)
        --CurrentPage;
    UpdatePageLabel();
    ScrollToCurrentPage();
}

void TfrPreviewForm::PageDown()
{
    if (PageCount() == 0)
        return;
    if (CurrentPage < PageCount())
        ++CurrentPage;
    UpdatePageLabel();
    ScrollToCurrentPage();
}

// Returns true when the key was used. Without pages nothing is used, and with Ctrl held any key
// counts as used, even one with no command.
bool TfrPreviewForm::HandleKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (PageCount() == 0)
        return false;
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Up: VScrollBar->setValue(VScrollBar->value() - VScrollBar->singleStep()); return true;
    case Qt::Key_Down: VScrollBar->setValue(VScrollBar->value() + VScrollBar->singleStep()); return true;
    case Qt::Key_Left: HScrollBar->setValue(HScrollBar->value() - HScrollBar->singleStep()); return true;
    case Qt::Key_Right: HScrollBar->setValue(HScrollBar->value() + HScrollBar->singleStep()); return true;
    case Qt::Key_PageUp:
        if (ctrl)
            PageUp();
        else
            VScrollBar->setValue(VScrollBar->value() - VScrollBar->pageStep());
        return true;
    case Qt::Key_PageDown:
        if (ctrl)
            PageDown();
        else
            VScrollBar->setValue(VScrollBar->value() + VScrollBar->pageStep());
        return true;
    case Qt::Key_Home:
        if (!ctrl)
            return false;
        VScrollBar->setValue(0);
        return true;
    case Qt::Key_End:
        if (!ctrl)
            return false;
        CurrentPage = PageCount();
        UpdatePageLabel();
        ScrollToCurrentPage();
        return true;
    case Qt::Key_Space: ZoomBtnClick(); return true;
    case Qt::Key_Escape: ExitBtnClick(); return true;
    case Qt::Key_F3:
        // F3 repeats the last search. When the user has moved to another page, the search restarts
        // at the top of the current page; SearchPage is 0-based and CurrentPage 1-based.
        if (!ctrl && !SearchText.isEmpty()) {
            if (CurrentPage != SearchPage + 1) {
                SearchPage = CurrentPage - 1;
                SearchRecord = 0;
            }
            ContinueSearch();
        }
        return true;
    default: break;
    }
    if (!ctrl)
        return false;
    switch (key) {
    case Qt::Key_O: LoadBtnClick(); break;
    case Qt::Key_S: SaveBtnClick(); break;
    case Qt::Key_P:
        if (PrintBtn->isEnabled())
            PrintBtnClick();
        break;
    case Qt::Key_F: FindBtnClick(); break;
    case Qt::Key_E:
        if (N5->isVisible())
            EditPageClick();
        break;
    default: break;
    }
    return true;
}

void TfrPreviewForm::keyPressEvent(QKeyEvent *event)
{
    if (!guard([&] {
            // Unused keys are ignored, so they go on to the parent widget.
            if (!HandleKey(event->key(), event->modifiers()))
                event->ignore();
        }))
        event->accept();
}

bool TfrPreviewForm::eventFilter(QObject *watched, QEvent *event)
{
    // HelpBtnClick grabs the mouse, so the next press anywhere comes to this window. It ends help
    // mode and is swallowed.
    if (m_helpMode && event->type() == QEvent::MouseButtonPress) {
        m_helpMode = false;
        releaseMouse();
        HelpBtn->SetDown(false);
        unsetCursor();
        // Context help needs a help viewer, which this system has not: the request ends here.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrPreviewForm::closeEvent(QCloseEvent *event)
{
    // Placement is saved unless the window is hosted by the MDI host.
    if (!frEngine().MDIPreviewHost || !Report || !Report->MDIPreview)
        WriteFormPlacement(this);
    // Ends the modal loop, so ShowPrepared returns to its caller.
    if (m_loop)
        m_loop->quit();
    QWidget::closeEvent(event);
}

void TfrPreviewForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    guard([this] { FormResize(); });
}

void TfrPreviewForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Localize();
    guard([this] { FormResize(); });
}

void TfrPreviewForm::ShowMenu(const QPoint &globalPos)
{
    const bool editable = bool(frEngine().DesignerFormClass) && Report && Report->ModifyPrepared;
    for (QAction *a : {N4, N5, N6, N7})
        a->setVisible(editable);
    // An embedded page panel's parent is a TfrPreview frame, and that frame's own menu, when set,
    // replaces the built-in one.
    auto *preview = qobject_cast<TfrPreview *>(PreviewPanel->parentWidget());
    QMenu *menu = preview && preview->PopupMenu ? preview->PopupMenu : ProcMenu;
    menu->popup(globalPos);
}

void TfrPreviewForm::ZoomBtnClick()
{
    // The zoom button's menu offers zoom items only, so the editing items are hidden first.
    for (QAction *a : {N4, N5, N6, N7})
        a->setVisible(false);
    ProcMenu->popup(ZoomBtn->mapToGlobal(QPoint(0, ZoomBtn->height())));
}

// The report gets its pages back for the command and the window takes them again afterwards, even
// when the command throws; the view is then rebuilt.
void TfrPreviewForm::WithPagesLent(const std::function<void()> &command, bool resetPosition)
{
    DetachReport();
    try {
        command();
    } catch (...) {
        AttachReport(Report);
        ResetView(resetPosition);
        throw;
    }
    AttachReport(Report);
    ResetView(resetPosition);
}

void TfrPreviewForm::LoadBtnClick()
{
    if (PageCount() == 0)
        return;
    FileDialogRequest request;
    request.filter = GetLocaleString(55211) + QStringLiteral(" (*.frp)|*.frp");
    if (Services::dialogs()->openFile(request))
        LoadPrepared(request.fileName);
}

void TfrPreviewForm::LoadPrepared(const QString &fileName)
{
    // Loading needs the report's own list in place, and the window then takes the loaded pages.
    // After a failed load the current page is kept.
    DetachReport();
    const bool loaded = Report->LoadPreparedFile(fileName);
    AttachReport(Report);
    if (loaded)
        CurrentPage = 1;
    FormResize();
    UpdatePageLabel();
    ScrollToCurrentPage();
    PageBox->update();
}

void TfrPreviewForm::SavePrepared(const QString &fileName)
{
    // Always saved with the ".frp" extension, which replaces only a known extension.
    const QString name = withExtension(fileName, QStringLiteral(".frp"));
    DetachReport();
    try {
        Report->SavePreparedFile(name);
    } catch (const EStreamError &e) {
        // Told as the exports tell theirs: in a box and the log.
        AttachReport(Report);
        Services::messages()->error(e.message());
        return;
    } catch (...) {
        AttachReport(Report);
        throw;
    }
    AttachReport(Report);
}

void TfrPreviewForm::SaveBtnClick()
{
    if (PageCount() == 0)
        return;
    const auto &filters = frEngine().ExportFilters;
    FileDialogRequest request;
    // Filter indexes count from 1: index 1 is the prepared report, and export filter i is i + 2.
    // With filters [A, B(Default)], index 3 is preselected; only the first Default counts.
    request.filter = GetLocaleString(55211) + QStringLiteral(" (*.frp)|*.frp");
    request.filterIndex = 1;
    for (size_t i = 0; i < filters.size(); ++i) {
        request.filter += u'|' + filters[i].FilterDesc + u'|' + filters[i].FilterExt;
        if (request.filterIndex == 1 && filters[i].Filter->Default)
            request.filterIndex = int(i) + 2;
    }
    if (!Services::dialogs()->saveFile(request))
        return;
    // An index outside the export filters falls back to saving the prepared report.
    if (request.filterIndex <= 1 || request.filterIndex - 2 >= int(filters.size())) {
        SavePrepared(request.fileName);
        return;
    }
    const TfrExportFilterInfo info = filters[size_t(request.filterIndex - 2)];
    // The chosen filter's pattern without its first character gives the extension.
    const QString name = withExtension(request.fileName, info.FilterExt.mid(1));
    WithPagesLent([&] { Report->ExportTo(info.Filter, name); }, false);
}

void TfrPreviewForm::PrintBtnClick()
{
    if (PageCount() == 0 || !PrintBtn->isEnabled())
        return;
    TfrPrintForm dialog(this);
    dialog.SetCopies(Report->DefaultCopies);
    dialog.SetCollate(Report->DefaultCollate);
    // With the dialog turned off, printing uses the report's default copies and collation.
    if (Report->ShowPrintDialog && dialog.exec() != QDialog::Accepted)
        return;
    const QString pages = dialog.PageList(CurrentPage);
    const int copies = dialog.Copies(), oddEven = dialog.PagesToPrint();
    const bool collate = dialog.Collate();
    WithPagesLent([&] { Report->PrintPreparedReport(pages, copies, collate, oddEven); }, false);
}

void TfrPreviewForm::PageSetupBtnClick()
{
    if (PageCount() == 0 || !PageSetupBtn->isEnabled())
        return;
    const TfrPreparedPage &first = *ShownPages->GetPage(0);
    // Margins go into hundredths of a millimetre: 36 units × 500 / 18 = 1000, which the built-in
    // dialog reads as 10 mm. The way back, 1000 × 18 / 500, gives 36 again.
    QMarginsF margins(first.Margins.Left * 500 / 18, first.Margins.Top * 500 / 18, first.Margins.Right * 500 / 18,
                      first.Margins.Bottom * 500 / 18);
    auto dialog = PageSetupDialog ? PageSetupDialog : [](TfrPreviewForm &form, QMarginsF &m) {
        TfrPrinter &printer = EnginePrinter();
        // The built-in dialog needs a device from the engine printer; without one, page setup does
        // nothing.
        QPrinter *device = printer.Printer ? printer.Printer->printer(printer.PrinterIndex) : nullptr;
        if (!device)
            return false;
        device->setPageMargins(QMarginsF(m.left() / 100, m.top() / 100, m.right() / 100, m.bottom() / 100),
                               QPageLayout::Millimeter);
        QPageSetupDialog d(device, &form);
        if (d.exec() != QDialog::Accepted)
            return false;
        const QMarginsF chosen = device->pageLayout().margins(QPageLayout::Millimeter);
        m = QMarginsF(chosen.left() * 100, chosen.top() * 100, chosen.right() * 100, chosen.bottom() * 100);
        printer.Refresh();
        return true;
    };
    if (!dialog(*this, margins))
        return;
    TfrPrinter &printer = EnginePrinter();
    for (int i = 0; i < Report->Pages().GetCount(); ++i) {
        TfrPage *p = Report->Pages().GetPage(i);
        // Only pages of type 0 take the new margins and the printer's paper.
        if (p->Type != 0)
            continue;
        p->LeftMargin = int(margins.left()) * 18 / 500;
        p->TopMargin = int(margins.top()) * 18 / 500;
        p->RightMargin = int(margins.right()) * 18 / 500;
        p->BottomMargin = int(margins.bottom()) * 18 / 500;
        p->ApplyPaper(printer.PaperSize, printer.PaperWidth, printer.PaperHeight, printer.Bin, printer.Orientation);
    }
    // The shown pages are discarded, and the report is rebuilt into its own list, which the window
    // then takes.
    ShownPages.reset();
    Report->BuildReport();
    AttachReport(Report);
    ResetView(true);
}

void TfrPreviewForm::ExitBtnClick()
{
    close();
}

void TfrPreviewForm::HelpBtnClick()
{
    // Help mode lasts until the next mouse press, which eventFilter catches.
    m_helpMode = true;
    setCursor(Qt::WhatsThisCursor);
    grabMouse();
    HelpBtn->update();
}

void TfrPreviewForm::EditPageClick()
{
    // The same conditions as the editing menu items, checked again because keys and double clicks
    // reach this directly.
    if (PageCount() == 0 || !Report->ModifyPrepared || !frEngine().DesignerFormClass)
        return;
    const int page = CurrentPage - 1;
    WithPagesLent([&] { Report->EditPreparedPage(page); }, false);
}

void TfrPreviewForm::AddPageClick()
{
    if (PageCount() == 0 || Report->Pages().GetCount() == 0)
        return;
    // Changes the window's held list directly, with a page from the report's first design page;
    // the scroll position is kept.
    ShownPages->Insert(CurrentPage - 1, Report->Pages().GetPage(0));
    ResetView(false);
}

void TfrPreviewForm::RemovePageClick()
{
    // At least one page must remain.
    if (PageCount() < 2)
        return;
    const TModalResult answer = Services::messages()->show(
        {GetLocaleString(55005), mtConfirmation, mbYesNo, mbYes, GetLocaleString(55006)});
    if (answer != mrYes)
        return;
    // Deletes the current page and returns the view to page 1.
    ShownPages->Delete(CurrentPage - 1);
    ResetView(true);
}

// ---- the panel

TfrPreview::TfrPreview(QWidget *parent)
    : QFrame(parent)
    , m_window(std::make_unique<TfrPreviewForm>())
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    m_window->m_embedded = true;
    // Wheel events scroll three times further than in the window.
    m_window->WheelFactor = 3;
    // The window's page label updates reach the panel's OnPageChanged through this hook.
    m_window->PageChangedHook = [this] { DoPageChanged(); };
    m_window->Localize();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
}

TfrPreview::~TfrPreview()
{
    // The panel's widgets go back to the window, which frees them with itself.
    if (m_window) {
        // This runs before the member window is destroyed, so the window frees the moved widgets
        // with itself.
        m_window->layout()->addWidget(m_window->ToolbarPanel);
        m_window->layout()->addWidget(m_window->PreviewPanel);
    }
}

void TfrPreview::ShowPrepared(TfrReport *report)
{
    TfrPreviewForm &w = *m_window;
    // Adding the panels to this frame's layout moves them out of the hidden window.
    if (m_showToolbar)
        layout()->addWidget(w.ToolbarPanel);
    layout()->addWidget(w.PreviewPanel);
    w.PreviewPanel->show();
    // The panel forgets a report that goes away while it shows its pages.
    disconnect(report, &QObject::destroyed, this, nullptr);
    connect(report, &QObject::destroyed, this, [this] {
        // A destroyed report leaves an empty view.
        m_window->Report = nullptr;
        m_window->ShownPages.reset();
        m_window->ResetView(true);
    });
    w.AttachReport(report);
    w.ApplyReportOptions();
    w.ResetView(true);
    m_hasPages = true;
}

void TfrPreview::ReleasePages()
{
    m_window->DetachReport();
}

int TfrPreview::GetPageNo() const
{
    // 1-based.
    return m_window->CurrentPage;
}

void TfrPreview::DoPageChanged()
{
    if (OnPageChanged)
        OnPageChanged(this, m_window->CurrentPage);
}

void TfrPreview::SetScrollBars(Qt::ScrollBarPolicy horizontal, Qt::ScrollBarPolicy vertical)
{
    // Only ScrollBarAlwaysOff hides a bar; every other policy shows it.
    m_window->BPanel->setVisible(horizontal != Qt::ScrollBarAlwaysOff);
    m_window->RPanel->setVisible(vertical != Qt::ScrollBarAlwaysOff);
}

void TfrPreview::SetShowToolbar(bool show)
{
    m_showToolbar = show;
    // The toolbar moves to the top of this frame, or back into the hidden window.
    if (show)
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_window->ToolbarPanel);
    else
        static_cast<QVBoxLayout *>(m_window->layout())->insertWidget(0, m_window->ToolbarPanel);
}

void TfrPreview::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    guard([this] { m_window->FormResize(); });
}

// ---- pages lent by a preview panel

PreviewPagesLent::PreviewPagesLent(TfrReport &report)
    : m_report(report)
{
    // Pages are returned only when the report's preview is a panel that holds them and the
    // report's own list is empty. The destructor then shows them on the panel again.
    auto *preview = qobject_cast<TfrPreview *>(report.Preview.data());
    if (preview && report.EMFPages().GetCount() == 0 && preview->Window()->ShownPages) {
        preview->ReleasePages();
        m_preview = preview;
    }
}

PreviewPagesLent::~PreviewPagesLent()
{
    if (auto *preview = qobject_cast<TfrPreview *>(m_preview))
        preview->ShowPrepared(&m_report);
}

// ---- the engine's preview

void frInstallPreview()
{
    // Installs the progress form and the hook that shows a prepared report.
    TfrGlobals &e = frEngine();
    e.SetProgress(std::make_unique<TfrProgressForm>());
    e.ShowPreparedHook = [](TfrReport &report) {
        // A report without prepared pages shows nothing.
        if (report.EMFPages().GetCount() == 0)
            return;
        if (auto *preview = qobject_cast<TfrPreview *>(report.Preview.data())) {
            preview->ShowPrepared(&report);
            return;
        }
        auto *form = new TfrPreviewForm;
        QString caption = GetLocaleString(55207);
        if (!report.Title.isEmpty())
            caption += QStringLiteral(" - ") + report.Title;
        form->setWindowTitle(caption);
        // A modal window returns from ShowPrepared only after closing and is deleted here. A
        // non-modal one deletes itself on close.
        if (report.ModalPreview) {
            form->ShowPrepared(&report);
            delete form;
        } else {
            form->ShowPrepared(&report);
        }
        // Processes pending events once so the new preview appears before the hook returns.
        QCoreApplication::processEvents();
    };
}
