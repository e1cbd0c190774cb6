// The design surface's mouse: selecting, moving, resizing, splitting, inserting and drawing lines.
#include "FR_Desgn.h"

#include "FR_ClassControls.h"
#include "FR_PageF.h"

#include "Services.h"

#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>

using namespace DesignGeometry;

namespace {

bool IsBand(const TfrView *v)
{
    return v->TypeCode == 2;
}

// Rectangles that meet, their edges touching included.
bool Meets(const QRect &a, const TfrView *v)
{
    // Edges count as inside because Left+Width is used as the far edge. So a rubber band of zero
    // size, left by a plain click, still meets an object whose border it lies on.
    return v->Left <= a.x() + a.width() && a.x() <= v->Left + v->Width && v->Top <= a.y() + a.height()
        && a.y() <= v->Top + v->Height;
}

// Other cursor kinds map to scNone, which callers read as no resize handle.
TSizeCursor SizeCursorOf(TfrDesignerPage::TCursorKind kind)
{
    switch (kind) {
    case TfrDesignerPage::ckSizeNWSE:
        return scNWSE;
    case TfrDesignerPage::ckSizeNESW:
        return scNESW;
    case TfrDesignerPage::ckSizeWE:
        return scWE;
    case TfrDesignerPage::ckSizeNS:
        return scNS;
    default:
        return scNone;
    }
}

// scNone and any other value give the default cursor.
TfrDesignerPage::TCursorKind CursorOf(TSizeCursor cursor)
{
    switch (cursor) {
    case scNWSE:
        return TfrDesignerPage::ckSizeNWSE;
    case scNESW:
        return TfrDesignerPage::ckSizeNESW;
    case scWE:
        return TfrDesignerPage::ckSizeWE;
    case scNS:
        return TfrDesignerPage::ckSizeNS;
    default:
        return TfrDesignerPage::ckDefault;
    }
}

} // namespace

QString BandBaseName(int bandType)
{
    // An unknown band type gives an empty name.
    QString name = frEngine().BandNames.value(bandType);
    const int blank = name.indexOf(u' ');
    // Only the first space is removed, and the letter after it is uppercased: "Page header"
    // becomes "PageHeader".
    if (blank >= 0) {
        name.remove(blank, 1);
        if (blank < name.size())
            name[blank] = name.at(blank).toUpper();
    }
    return name;
}

void TfrDesignerPage::mousePressEvent(QMouseEvent *event)
{
    // All three handlers take the position in the surface's own coordinates, truncated to whole
    // pixels.
    MDown(event->button(), event->modifiers(), event->position().toPoint());
}

void TfrDesignerPage::mouseMoveEvent(QMouseEvent *event)
{
    MMove(event->buttons(), event->modifiers(), event->position().toPoint());
}

void TfrDesignerPage::mouseReleaseEvent(QMouseEvent *event)
{
    MUp(event->button(), event->modifiers(), event->position().toPoint());
}

void TfrDesignerPage::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The double click stands for the second press, which it lets through unless it opened something.
    DClick();
    // DClick sets SkipNextDown when it opened an editor, and MDown then returns at once.
    MDown(event->button(), event->modifiers(), event->position().toPoint());
}

void TfrDesignerPage::leaveEvent(QEvent *)
{
    if (!SelectMode && !Down) {
        GhostShown = false;
        // Moving the action rectangle far off stops the insert ghost being drawn where the mouse
        // left.
        ActionRect.translate(-10000, -10000);
        Draw();
    }
}

void TfrDesignerPage::MDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &p)
{
    TfrPage *page = Designer->Page;
    if (!page)
        return;
    // Recorded before the skip check, because DClick, which runs before the second press, reads
    // the value left by the first press.
    CtrlAtDown = shift.testFlag(Qt::ControlModifier);
    if (SkipNextDown) {
        SkipNextDown = false;
        return;
    }
    RubberBand = false;
    Down = true;
    m_downPoint = p;
    const bool left = button == Qt::LeftButton;
    // Starts a rectangle of zero size at q and clears the selection along with the group state
    // tied to it.
    auto startRectangle = [this](const QPoint &q) {
        ActionRect = QRect(q.x(), q.y(), 0, 0);
        Designer->Unselect();
        RightBottom = -1;
        GroupBoundsValid = false;
        LastSelected = nullptr;
        Draw();
    };
    // Ctrl+drag, or any drag with the insert cursor, draws a rectangle. In insert mode the start
    // is snapped, and the ghost's rectangle is kept so a click without dragging can insert there.
    if (left && (CtrlAtDown || m_cursor == ckCross)) {
        RubberBand = true;
        QPoint q = p;
        if (m_cursor == ckCross) {
            GhostShown = false;
            q = SnapToGrid(p);
            ActionRectAtStart = ActionRect;
        }
        startRectangle(q);
        return;
    }
    if (left && m_cursor == ckPencil) {
        std::vector<TfrView *> objects;
        for (int i = 0; i < page->ObjectCount(); ++i)
            objects.push_back(page->Object(i));
        // With grid alignment on, a line starts on a nearby object's corner or else on the grid.
        const QPoint q = Designer->GridAlign ? SnapLinePoint(p, objects, Designer->GridSizeX) : p;
        LinePreview = true;
        startRectangle(q);
        LastX = q.x();
        LastY = q.y();
        return;
    }
    if (m_cursor == ckDefault) {
        std::vector<TfrView *> objects;
        for (int i = 0; i < page->ObjectCount(); ++i)
            objects.push_back(page->Object(i));
        const int hit = HitTest(objects, p);
        if (hit >= 0) {
            TfrView *v = objects[size_t(hit)];
            // Shift toggles the object under the mouse. A click on an unselected object replaces
            // the selection. A click on a selected one keeps the whole group, so the drag that
            // follows moves all of it.
            if (shift.testFlag(Qt::ShiftModifier)) {
                v->IsSelected = !v->IsSelected;
                SelectedCount += v->IsSelected ? 1 : -1;
            } else if (!v->IsSelected) {
                Designer->Unselect();
                v->IsSelected = true;
                SelectedCount = 1;
            }
            // LastSelected is cleared when nothing is selected, set when one object is, and
            // cleared when the object it points to is no longer selected.
            if (SelectedCount == 0)
                LastSelected = nullptr;
            else if (SelectedCount == 1)
                LastSelected = Designer->TopSelected();
            else if (LastSelected && !LastSelected->IsSelected)
                LastSelected = nullptr;
        } else {
            Designer->Unselect();
            LastSelected = nullptr;
            // A left press on empty space starts a selecting rectangle. A right press there falls
            // through to the popup menu.
            if (left) {
                RubberBand = true;
                startRectangle(p);
                return;
            }
        }
    }
    CalcSelectionBounds();
    // LastX/LastY are the drag's anchor. Every handler below advances them only by what it
    // applied.
    LastX = p.x();
    LastY = p.y();
    Moved = false;
    // RegionPending makes the first real move record the undo step and the region to repaint.
    RegionPending = true;
    FirstMove = true;
    if (button == Qt::RightButton) {
        // Down is cleared before the menu opens, so the press does not start a drag.
        Down = false;
        Designer->SelectionChanged();
        Draw();
        Designer->Popup1->popup(mapToGlobal(p));
        return;
    }
    if (left && !Designer->ShowContents)
        FramesShown = true;
    Draw();
}

void TfrDesignerPage::MMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, const QPoint &p)
{
    TfrPage *page = Designer->Page;
    if (!page)
        return;
    Moved = true;
    const int step = Designer->GridSizeX;
    // Alt inverts the grid alignment setting for this move.
    const bool snap = Designer->GridAlign != shift.testFlag(Qt::AltModifier);
    const bool down = Down && buttons.testFlag(Qt::LeftButton);
    const std::optional<QPoint> delta = GatedDelta(QPoint(p.x() - LastX, p.y() - LastY), step, snap);

    // A band dragged alone takes the objects lying on it along; they belong in the drag's undo step.
    if (down && FirstMove && delta && *delta != QPoint() && SelectedCount == 1 && m_cursor == ckDefault && SelectMode
        && !RubberBand && !shift.testFlag(Qt::AltModifier)) {
        TfrView *band = Designer->TopSelected();
        // Runs only on the first applied move, since MoveSelection clears FirstMove. The objects
        // picked up are those lying wholly inside the band.
        if (IsBand(band) && !(band->Restrictions & orNoMove)) {
            const QRect b = Bounds(band);
            for (int i = 0; i < page->ObjectCount(); ++i) {
                TfrView *v = page->Object(i);
                if (!IsBand(v) && !v->IsSelected && v->Left >= b.left() && v->Top >= b.top()
                    && v->Left + v->Width <= b.x() + b.width() && v->Top + v->Height <= b.y() + b.height()) {
                    v->IsSelected = true;
                    ++SelectedCount;
                }
            }
            Designer->SelectionChanged();
            CalcSelectionBounds();
        }
    }
    // Recorded once per drag, on the first applied move. Pencil drags and rectangles record
    // nothing here, because insertion records its own step.
    if (RegionPending && down && !RubberBand && delta && m_cursor != ckPencil) {
        OldRegion = SelectionRegion();
        RegionPending = false;
        Designer->RecordUndo(acEdit);
    }

    // With no button down, the move only updates cursors and the ghost.
    if (!Down) {
        MoveFeedback(p, snap);
        return;
    }
    // The order of these branches decides which drag a press becomes: split, group scaling,
    // moving, resizing one object, drawing a line, then the rectangle.
    if (down && m_cursor == ckSplit && GroupBoundsValid) {
        if (delta)
            SplitDrag(*delta);
    } else if (down && GroupBoundsValid && SelectMode && SelectedCount >= 2 && m_cursor == ckSizeNWSE) {
        if (delta)
            ScaleGroup(*delta);
    } else if (down && SelectMode && SelectedCount > 0 && m_cursor == ckDefault && !RubberBand) {
        if (delta)
            MoveSelection(*delta, shift);
    } else if (down && SelectMode && SelectedCount == 1 && SizeCursorOf(m_cursor) != scNone) {
        if (delta)
            ResizeOne(*delta);
    } else if (down && m_cursor == ckPencil && LinePreview) {
        // Width and height may go negative when dragging up or left; InsertLine turns them right
        // way round.
        if (delta) {
            ActionRect.setWidth(ActionRect.width() + delta->x());
            ActionRect.setHeight(ActionRect.height() + delta->y());
            LastX += delta->x();
            LastY += delta->y();
            Draw();
        }
    } else if (RubberBand) {
        // The rectangle follows the raw pointer, ungated by grid steps, and is snapped only in
        // insert mode.
        const QPoint end = m_cursor == ckCross ? SnapToGrid(p) : p;
        ActionRect.setWidth(end.x() - ActionRect.x());
        ActionRect.setHeight(end.y() - ActionRect.y());
        StatusShowsRect = m_cursor == ckCross;
        Designer->PBox1->update();
        Draw();
    }
    // Autoscroll happens only on a plain left drag that moves or sizes objects.
    if (buttons == Qt::LeftButton && shift == Qt::NoModifier && !RubberBand && m_cursor != ckPencil)
        AutoScroll(p);
}

void TfrDesignerPage::MoveFeedback(const QPoint &p, bool)
{
    TfrPage *page = Designer->Page;
    const int tool = Designer->ToolTag();
    // Tool 4 takes the pencil cursor; tool -1 is plain selection. Any other tool shows a snapped
    // insert ghost.
    if (tool == 4) {
        SelectMode = true;
        SetCursorKind(ckPencil);
    } else if (tool == -1) {
        SelectMode = true;
        SetCursorKind(ckDefault);
        if (SelectedCount == 0) {
            ActionRect = QRect(p.x(), p.y(), 0, 0);
            Designer->PBox1->update();
        }
    } else {
        SelectMode = false;
        const QPoint q = SnapToGrid(p);
        if (m_cursor != ckCross) {
            const QSize size = DefaultSize(Designer->GridSizeX, LastUsed.FontSize);
            // Tool 2, the tag AddNewView turns into a band, gets a ghost as wide as the surface;
            // other tools get the default size.
            ActionRect = QRect(q.x(), q.y(), tool == 2 ? width() : size.width(), size.height());
            SetCursorKind(ckCross);
        } else {
            ActionRect.moveTo(q);
        }
        // The ghost is drawn only on a report page (Type 0).
        GhostShown = page->Type == 0;
        StatusShowsRect = true;
        Designer->PBox1->update();
        Draw();
        return;
    }
    if (tool == 4)
        return;
    if (SelectedCount == 1) {
        SetCursorKind(CursorOf(HandleCursor(Bounds(Designer->TopSelected()), p)));
        return;
    }
    if (SelectedCount < 2)
        return;
    // RightBottom is an index into the page. Its object's bottom-right corner, from 2 pixels
    // before to 3 after, is the group's scaling handle.
    if (RightBottom >= 0 && RightBottom < page->ObjectCount()) {
        const TfrView *rb = page->Object(RightBottom);
        const QPoint corner(rb->Left + rb->Width, rb->Top + rb->Height);
        if (p.x() >= corner.x() - 2 && p.x() <= corner.x() + 3 && p.y() >= corner.y() - 2 && p.y() <= corner.y() + 3) {
            SetCursorKind(ckSizeNWSE);
            return;
        }
    }
    const std::vector<TfrView *> selected = Designer->SelectedObjects();
    for (TfrView *v : selected) {
        // The split cursor appears within the first 3 pixels of a selected object, other than a
        // band or a TypeCode 4 object, whose left edge touches another selected object's right
        // edge.
        if (IsBand(v) || v->TypeCode == 4 || !Bounds(v).contains(p) || p.x() > v->Left + 2)
            continue;
        const int w = SplitPartner(selected, v);
        if (w < 0)
            continue;
        // SplitX keeps the starting edge, so EndDrag can tell how far the line went.
        SplitX = v->Left;
        SplitRect = QLine(v->Left, v->Top, v->Left, v->Top + v->Height);
        SplitLeft = selected[size_t(w)];
        SplitRight = v;
        SetCursorKind(ckSplit);
        return;
    }
}

void TfrDesignerPage::SplitDrag(const QPoint &delta)
{
    // Only the preview line moves; the objects change in EndDrag.
    SplitRect.translate(delta.x(), 0);
    LastX += delta.x();
    Draw();
}

void TfrDesignerPage::ScaleGroup(const QPoint &delta)
{
    // The group rectangle never shrinks below zero on either axis.
    if (ActionRect.width() + delta.x() >= 0)
        ActionRect.setWidth(ActionRect.width() + delta.x());
    if (ActionRect.height() + delta.y() >= 0)
        ActionRect.setHeight(ActionRect.height() + delta.y());
    // Each object is scaled from its saved position about LeftTop, not from where the last move
    // left it, so rounding does not build up over the drag. A start width of 200 grown to 300
    // gives kx 1.5. A start size of 0 keeps a factor of 1.
    const double kx = ActionRectAtStart.width() ? double(ActionRect.width()) / ActionRectAtStart.width() : 1;
    const double ky = ActionRectAtStart.height() ? double(ActionRect.height()) / ActionRectAtStart.height() : 1;
    const QRegion before = SelectionRegion();
    for (TfrView *v : Designer->SelectedObjects()) {
        if (!Designer->MayResize(v))
            continue;
        std::tie(v->Left, v->Width) = ScaleSpan(v->SavedLeft, v->SavedWidth, LeftTop.x(), kx);
        std::tie(v->Top, v->Height) = ScaleSpan(v->SavedTop, v->SavedHeight, LeftTop.y(), ky);
    }
    LastX += delta.x();
    LastY += delta.y();
    RepaintChanged(before);
    Designer->PBox1->update();
}

void TfrDesignerPage::MoveSelection(const QPoint &delta, Qt::KeyboardModifiers)
{
    // Once the selection has moved, a sole selected band no longer picks up the objects on it.
    FirstMove = false;
    const QRegion before = SelectionRegion();
    for (TfrView *v : Designer->SelectedObjects()) {
        if (!Designer->MayMove(v))
            continue;
        v->Left += delta.x();
        v->Top += delta.y();
    }
    LastX += delta.x();
    LastY += delta.y();
    RepaintChanged(before);
    Designer->PBox1->update();
}

void TfrDesignerPage::ResizeOne(const QPoint &delta)
{
    TfrView *v = Designer->TopSelected();
    if (!Designer->MayResize(v))
        return;
    // The handle is chosen once per drag from the press point, and EndDrag resets it. ApplyResize
    // may swap it when the object turns over.
    if (ResizeState == rsNone)
        ResizeState = DecideResize(SizeCursorOf(m_cursor), Bounds(v), m_downPoint);
    const QRegion before = SelectionRegion();
    const QRect r = ApplyResize(Bounds(v), ResizeState, delta.x(), delta.y());
    v->Left = r.x();
    v->Top = r.y();
    v->Width = r.width();
    v->Height = r.height();
    LastX += delta.x();
    LastY += delta.y();
    RepaintChanged(before);
    Designer->PBox1->update();
}

void TfrDesignerPage::AutoScroll(const QPoint &p)
{
    // Nothing scrolls while the dialog page has its own window.
    if (Designer->PageForm)
        return;
    QScrollArea *box = Designer->ScrollBox1;
    if (box->viewport()->rect().contains(mapTo(box->viewport(), p)))
        return;
    // ensureVisible takes content coordinates, so the pointer is mapped into the scrolled widget
    // and the area scrolls just far enough to show it.
    const QPoint inContent = mapTo(box->widget(), p);
    box->ensureVisible(inContent.x(), inContent.y(), 0, 0);
    Draw();
}

void TfrDesignerPage::MUp(Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &)
{
    // Only the left button ends an insert, a line, a rectangle or a drag.
    if (button != Qt::LeftButton || !Designer->Page)
        return;
    Down = false;
    FramesShown = false;
    if (m_cursor == ckCross) {
        InsertObject(false);
        return;
    }
    if (m_cursor == ckPencil) {
        if (LinePreview)
            InsertLine();
        return;
    }
    if (RubberBand) {
        SelectByRubberBand();
        return;
    }
    EndDrag();
}

TfrView *TfrDesignerPage::AddNewView(int tag)
{
    TfrPage *page = Designer->Page;
    TfrReport *report = Designer->Report();
    TfrGlobals &e = frEngine();
    // A band's type comes from the dialog, and a negative answer cancels the insert. The dialog is
    // told whether the current page is the target of any subreport on any page.
    if (tag == 2) {
        if (!TfrDesignerForm::BandTypesDialog)
            return nullptr;
        bool subreportPage = false;
        for (int p = 0; p < report->Pages().GetCount(); ++p)
            for (int i = 0; i < report->Pages().GetPage(p)->ObjectCount(); ++i)
                if (auto *sub = dynamic_cast<TfrSubReportView *>(report->Pages().GetPage(p)->Object(i)))
                    subreportPage = subreportPage || sub->SubPageIndex == Designer->CurPage;
        const int type = TfrDesignerForm::BandTypesDialog(*Designer, subreportPage);
        if (type < 0)
            return nullptr;
        auto *band = static_cast<TfrBandView *>(CreateViewOfType(2, QString()));
        band->SetBandType(type);
        band->NamePrefix = BandBaseName(type);
        return band;
    }
    if (tag == 3) {
        auto *sub = static_cast<TfrSubReportView *>(CreateViewOfType(3, QString()));
        // The new page's index is the page count before Add, which is the index Add gives it.
        sub->SubPageIndex = report->Pages().GetCount();
        report->Pages().Add();
        return sub;
    }
    if (tag < 10)
        return CreateViewOfType(tag, QString());
    // Tags from 10 up index the add-ins as tag - 10; out-of-range tags insert nothing.
    if (tag - 10 >= int(e.AddIns.size()))
        return nullptr;
    const QString className = e.AddIns[size_t(tag - 10)].ClassName;
    // The check is against an object of the same class already on the page that carries
    // ofOncePerPage. When one exists, an error message is shown and nothing is inserted.
    for (int i = 0; i < page->ObjectCount(); ++i)
        if (page->Object(i)->ClassName() == className && (page->Object(i)->Flags & ofOncePerPage)) {
            Services::messages()->show(
                { QStringLiteral("Нельзя помещать два или более объектов %1 на одну страницу.").arg(className), mtError,
                    mbOK, mbOK, QStringLiteral("Ошибка") });
            return nullptr;
        }
    return CreateViewOfType(10, className);
}

void TfrDesignerPage::InsertObject(bool fromField)
{
    TfrPage *page = Designer->Page;
    SelectMode = true;
    RubberBand = false;
    StatusShowsRect = false;
    const bool reportPage = page->Type == 0;
    QRect r = ActionRect;
    // A click inserts at the ghost, with the default size.
    if (reportPage && r.width() == 0 && r.height() == 0)
        r = ActionRectAtStart;
    r = r.normalized();
    GhostShown = false;
    TfrView *v = (DesignerRestrictions & drNoInsert) ? nullptr : AddNewView(Designer->ToolTag());
    if (v) {
        v->MakeUniqueName();
        if (v->TypeCode == 3)
            Designer->UpdatePageTabs();
        // Any size still zero is filled in: a dialog page takes the view's own size, a TypeCode 0
        // object takes DefaultSize, and anything else takes 36x36.
        if (r.width() == 0 || r.height() == 0) {
            if (!reportPage)
                r.setSize(QSize(v->Width, v->Height));
            else if (v->TypeCode == 0)
                r.setSize(DefaultSize(Designer->GridSizeX, LastUsed.FontSize));
            else
                r.setSize(QSize(36, 36));
        }
        Designer->Unselect();
        v->Left = r.x();
        v->Top = r.y();
        // A view that came with a size of its own keeps it.
        if (v->Width == 0 && v->Height == 0) {
            v->Width = r.width();
            v->Height = r.height();
        }
        // A cross band wider than the surface less 10 is cut to 40.
        if (auto *band = dynamic_cast<TfrBandView *>(v); band && band->IsCrossBand() && v->Width > width() - 10)
            v->Width = 40;
        if (v->TypeCode != 10)
            v->FrameWidth = LastUsed.FrameWidth;
        v->FrameColor = LastUsed.FrameColor;
        v->FillColor = LastUsed.FillColor;
        if (auto *memo = dynamic_cast<TfrMemoView *>(v)) {
            memo->FrameTyp = quint16(LastUsed.FrameType);
            memo->Font.Name = LastUsed.FontName;
            memo->Font.Size = LastUsed.FontSize;
            memo->Font.Color = LastUsed.FontColor;
            memo->Font.Style = LastUsed.FontStyle;
            memo->Font.Charset = LastUsed.Charset;
            memo->Alignment = LastUsed.Alignment;
        }
        v->IsSelected = true;
        SelectedCount = 1;
        LastSelected = v;
        // Added before sorting, so a new band takes its place among the bands right away. The undo
        // step is recorded after the object is in the page.
        page->AddObject(v);
        if (IsBand(v))
            SortBands(*page);
        CalcSelectionBounds();
        Draw(v->GetClipRegion(true));
        Designer->SelectionChanged();
        Designer->RecordUndo(acInsert);
        if (Designer->EditAfterInsert && !fromField && !dynamic_cast<TfrControl *>(v))
            Designer->EditSelected();
    }
    // With RepeatTool the tool stays pressed and the ghost comes back for the next insert.
    if (RepeatTool) {
        GhostShown = reportPage;
        Draw();
    } else {
        Designer->PressTool(-1);
        SetCursorKind(ckDefault);
        Draw();
    }
}

void TfrDesignerPage::InsertLine()
{
    TfrPage *page = Designer->Page;
    LinePreview = false;
    const QRect r = ActionRect;
    Draw();
    // A click without dragging draws no line.
    if ((r.width() == 0 && r.height() == 0) || (DesignerRestrictions & drNoInsert))
        return;
    TfrView *v = CreateViewOfType(4, QString());
    v->MakeUniqueName();
    int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // The longer side decides the direction. Dragging from (100,50) to (40,52) gives w -60 and h
    // 2: a horizontal line at x 40, width 60, height 2.
    const bool horizontal = std::abs(h) < std::abs(w);
    if (w < 0) {
        w = -w;
        if (horizontal)
            x = r.x() - w;
    }
    if (h < 0) {
        h = -h;
        if (!horizontal)
            y = r.y() - h;
    }
    v->PlaceAt(x, y, w, h);
    Designer->Unselect();
    v->IsSelected = true;
    SelectedCount = 1;
    LastSelected = v;
    v->FrameWidth = LastUsed.LineWidth;
    v->FrameColor = LastUsed.FrameColor;
    page->AddObject(v);
    CalcSelectionBounds();
    Draw(v->GetClipRegion(true));
    Designer->SelectionChanged();
    Designer->RecordUndo(acInsert);
}

void TfrDesignerPage::SelectByRubberBand()
{
    TfrPage *page = Designer->Page;
    RubberBand = false;
    const QRect r = ActionRect.normalized();
    Designer->Unselect();
    // The second pass runs only when the first selected nothing. Objects missed in the first pass
    // still miss, so in effect it selects bands only.
    for (int pass = 0; pass < 2 && SelectedCount == 0; ++pass)
        for (int i = 0; i < page->ObjectCount(); ++i) {
            TfrView *v = page->Object(i);
            // Objects first; bands only when the band met no object.
            if ((pass == 0 && IsBand(v)) || !Meets(r, v))
                continue;
            v->IsSelected = true;
            ++SelectedCount;
        }
    LastSelected = nullptr;
    CalcSelectionBounds();
    Designer->SelectionChanged();
    Draw();
}

void TfrDesignerPage::EndDrag()
{
    if (m_cursor == ckSplit && Moved && GroupBoundsValid) {
        // d is how far the split line moved. The left object grows by d and the right one moves
        // and shrinks by it, so a move of 10 keeps the shared edge shared. The split is skipped if
        // either width would drop to zero or below.
        const int d = SplitRect.x1() - SplitX;
        if (SplitLeft && SplitRight && Designer->MayResize(SplitLeft) && Designer->MayMove(SplitRight)
            && Designer->MayResize(SplitRight) && SplitLeft->Width + d > 0 && SplitRight->Width - d > 0) {
            SplitLeft->Width += d;
            SplitRight->Left += d;
            SplitRight->Width -= d;
        }
        CalcSelectionBounds();
        Draw();
    } else if (m_cursor != ckDefault && Moved && GroupBoundsValid) {
        Draw();
    } else if (!Moved) {
        Designer->SelectionChanged();
        Draw();
    } else if (SelectedCount == 1) {
        TfrView *v = Designer->TopSelected();
        // AfterDesignerEdit runs only after a resize, not after a move.
        if (SizeCursorOf(m_cursor) != scNone)
            v->AfterDesignerEdit();
        Draw(OldRegion + v->GetClipRegion(true));
        Designer->SelectionChanged();
    } else {
        CalcSelectionBounds();
        // The objects changed only where they were and where they are now, their marks coming back with them; a
        // selection of many objects is drawn again whole rather than gathered into a region.
        if (SelectedCount > 100 || OldRegion.isEmpty())
            Draw();
        else
            Draw(OldRegion + SelectionRegion());
        Designer->UpdateStatus();
    }
    Moved = false;
    ResizeState = rsNone;
}

void TfrDesignerPage::DClick()
{
    TfrPage *page = Designer->Page;
    if (!page)
        return;
    Down = false;
    // With nothing selected, a report page (Type 0) triggers N25 and any other page opens its
    // script. With one selected, Ctrl from the first press opens the memo editor, and otherwise
    // the object is edited. In both cases SkipNextDown stops the press that follows from starting
    // a drag.
    if (SelectedCount == 0) {
        SkipNextDown = true;
        if (page->Type == 0)
            Designer->N25->trigger();
        else
            page->EditScript();
    } else if (SelectedCount == 1) {
        SkipNextDown = true;
        if (CtrlAtDown)
            Designer->ShowMemoEditor(nullptr);
        else
            Designer->EditSelected();
    }
}
