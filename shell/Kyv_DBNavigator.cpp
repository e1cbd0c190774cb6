// The data navigator: its buttons and their pictures, the layout that spreads the spare pixels from the middle,
// the enabling by the dataset's state, the clicks, the keys and the focus rectangle.
#include "Kyv_DBNavigator.h"

#include "Guard.h"
#include "Services.h"
#include "WidgetKit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>

#include <bit>

namespace {

// Object-name suffixes and picture names for the buttons, indexed by TKyvNavigateControl, so their
// order must follow the enum's.
const char *const ButtonNames[KyvNavButtonCount]
    = { "POST", "CANCEL", "INSERT", "DELETE", "EDIT", "PROPERTY", "REFRESH", "FIRST", "PRIOR", "NEXT", "LAST" };

const char *const DefaultHints[KyvNavButtonCount] = { "Post edit", "Cancel edit", "Insert record", "Delete record",
    "Edit record", "Property", "Refresh data", "First record", "Prior record", "Next record", "Last record" };

// Smallest extent of a button along the row: the width when horizontal, the height when vertical.
// AdjustSize and minimumSizeHint multiply it by the visible count.
constexpr int MinButtonWidth = 20;
constexpr int MinButtonHeight = 18;
// A new navigator's buttons: six of them fill its 145 x 25 pixels.
constexpr int DefaultButtonLength = 24;
constexpr int DefaultThickness = 25;
// Prior and Next repeat while held: the first repeat after this delay, then at this interval.
constexpr int RepeatDelay = 400;
constexpr int RepeatInterval = 100;

} // namespace

// The resource registration must be called outside any namespace.
static void initNavigatorResources()
{
    // LoadGlyphs calls this before every load, so the pictures can be found from the first button
    // built.
    Q_INIT_RESOURCE(NavigatorGlyphs);
}

int TKyvNavControlSet::count() const
{
    return std::popcount(m_bits);
}

// ---- The button ----------------------------------------------------------------------------------------------

TKyv_NavControl::TKyv_NavControl(TKyv_DBNavigator *navigator, TKyvNavigateControl index)
    : QAbstractButton(navigator)
    , m_navigator(navigator)
    , m_index(index)
{
    // E.g. nbNext becomes "btnNEXT".
    setObjectName(QStringLiteral("btn") + QString::fromLatin1(ButtonNames[index]));
    // The navigator holds the focus and draws it on its focused button.
    setFocusPolicy(Qt::NoFocus);
    // With auto-repeat, holding the button emits clicked again at each interval, so the record
    // pointer keeps stepping.
    if (index == nbPrior || index == nbNext) {
        setAutoRepeat(true);
        setAutoRepeatDelay(RepeatDelay);
        setAutoRepeatInterval(RepeatInterval);
    }
    // On press, before clicked, this button becomes the navigator's focused one, and the navigator
    // takes keyboard focus if it accepts focus at all.
    connect(this, &QAbstractButton::pressed, this, [this] {
        m_navigator->SetFocusedButton(m_index);
        if (m_navigator->focusPolicy() != Qt::NoFocus && !m_navigator->hasFocus())
            m_navigator->setFocus(Qt::MouseFocusReason);
    });
    // Every click, each auto-repeat included, goes through the navigator's BtnClick, which decides
    // whether anything happens.
    connect(this, &QAbstractButton::clicked, this, guarded([this](bool) { m_navigator->BtnClick(m_index); }));
}

void TKyv_NavControl::LoadGlyphs(TKyv_DBNavKind kind)
{
    initNavigatorResources();
    // E.g. the Next button of a vertical navigator loads ":/navigator/DBNV_NEXT".
    const QString name = QStringLiteral(":/navigator/")
        + (kind == nkHorizontal ? QStringLiteral("DBNH_") : QStringLiteral("DBNV_"))
        + QString::fromLatin1(ButtonNames[m_index]);
    const QPixmap picture(name);
    // The picture holds the normal glyph and, to its right, the disabled one.
    const int w = picture.width() / 2;
    m_glyph = picture.copy(0, 0, w, picture.height());
    m_disabledGlyph = picture.copy(w, 0, w, picture.height());
    update();
}

void TKyv_NavControl::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TKyv_NavControl::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TKyv_NavControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, toQColor(clBtnFace));
    const bool down = isDown();
    // A flat button shows its edge only under the mouse or while pressed.
    if (down)
        DrawEdge(p, r, BDR_SUNKENOUTER, BF_RECT);
    else if (!m_navigator->Flat() || (m_hover && isEnabled()))
        DrawEdge(p, r, BDR_RAISEDINNER, BF_RECT);
    const QPixmap &glyph = isEnabled() ? m_glyph : m_disabledGlyph;
    // Centres the glyph by integer division; e.g. a 15-pixel-wide glyph on a 24-pixel button
    // starts at x 4.
    QPoint at((r.width() - glyph.width()) / 2, (r.height() - glyph.height()) / 2);
    if (down)
        at += QPoint(1, 1);
    p.drawPixmap(at, glyph);
    // Only the focused button of a navigator that holds focus draws the rectangle, 3 pixels inside
    // its edges and shifted with the glyph.
    if (m_navigator->hasFocus() && m_navigator->FocusedButton() == m_index) {
        QRect focus = r.adjusted(3, 3, -3, -3);
        if (down)
            focus.translate(1, 1);
        DrawFocusRect(p, focus);
    }
}

// ---- The data link -------------------------------------------------------------------------------------------

void TKyv_NavDataLink::ActiveChanged()
{
    m_navigator->ActiveChanged();
}

void TKyv_NavDataLink::DataSetChanged()
{
    m_navigator->DataChanged();
}

void TKyv_NavDataLink::EditingChanged()
{
    m_navigator->EditingChanged();
}

// ---- The navigator -------------------------------------------------------------------------------------------

TKyv_DBNavigator::TKyv_DBNavigator(QWidget *parent)
    : QWidget(parent)
    , m_dataLink(std::make_unique<TKyv_NavDataLink>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < KyvNavButtonCount; ++i) {
        m_buttons[i] = new TKyv_NavControl(this, TKyvNavigateControl(i));
        m_buttons[i]->LoadGlyphs(m_kind);
    }
    // Tooltips go on only after all buttons exist, since InitHints writes to every one of them.
    InitHints();
    // AdjustSize slices this into six 24-pixel buttons, 25 tall, for the six visible by default.
    resize(145, 25);
    AdjustSize();
    // No data source is linked yet, so this leaves every button disabled.
    ActiveChanged();
}

TKyv_DBNavigator::~TKyv_DBNavigator()
{
    // Drops the source in the body, while the navigator and its buttons still exist.
    m_dataLink->SetDataSource(nullptr);
}

TDataSource *TKyv_DBNavigator::DataSource() const
{
    return m_dataLink->DataSource();
}

void TKyv_DBNavigator::SetDataSource(TDataSource *source)
{
    m_dataLink->SetDataSource(source);
    // Re-evaluates every button against the new source, or disables them all when the link is not
    // active.
    ActiveChanged();
}

void TKyv_DBNavigator::SetVisibleControls(TKyvNavControlSet buttons)
{
    m_visible = buttons;
    // A focused button that is now hidden hands focus to the first visible one in enum order; with
    // none visible, m_focused keeps its value.
    if (!m_visible.contains(m_focused)) {
        for (int i = 0; i < KyvNavButtonCount; ++i) {
            if (m_visible.contains(TKyvNavigateControl(i))) {
                m_focused = TKyvNavigateControl(i);
                break;
            }
        }
    }
    AdjustSize();
    updateGeometry();
    update();
}

void TKyv_DBNavigator::SetKind(TKyv_DBNavKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    // A navigator turned round keeps its area: width and height change places.
    resize(height(), width());
    for (TKyv_NavControl *button : m_buttons)
        button->LoadGlyphs(kind);
    AdjustSize();
    updateGeometry();
}

void TKyv_DBNavigator::SetFlat(bool flat)
{
    m_flat = flat;
    // Repainting is enough, since paintEvent reads Flat() each time.
    for (TKyv_NavControl *button : m_buttons)
        button->update();
}

void TKyv_DBNavigator::SetHints(const QStringList &hints)
{
    m_hints = hints;
    InitHints();
}

void TKyv_DBNavigator::InitHints()
{
    // Defaults first, then any non-empty entry of m_hints replaces its button's tooltip; an empty
    // entry keeps the default, and entries past the eleventh are ignored.
    for (int i = 0; i < KyvNavButtonCount; ++i)
        m_buttons[i]->setToolTip(QString::fromLatin1(DefaultHints[i]));
    for (int i = 0; i < std::min<int>(m_hints.size(), KyvNavButtonCount); ++i) {
        if (!m_hints[i].isEmpty())
            m_buttons[i]->setToolTip(m_hints[i]);
    }
}

bool TKyv_DBNavigator::Aligned() const
{
    if (m_aligned)
        return true;
    const QWidget *parent = parentWidget();
    // Otherwise the navigator counts as aligned when its parent's layout manages it directly.
    return parent && parent->layout() && parent->layout()->indexOf(const_cast<TKyv_DBNavigator *>(this)) >= 0;
}

void TKyv_DBNavigator::SetAligned(bool aligned)
{
    m_aligned = aligned;
    AdjustSize();
}

void TKyv_DBNavigator::AdjustSize()
{
    // The resize below can come back here through resizeEvent; this flag makes that nested call
    // return, so the outer pass finishes the layout.
    if (m_adjusting)
        return;
    m_adjusting = true;
    // At least 1, so a navigator with no visible buttons still has a divisor and a minimum length.
    const int count = std::max(1, m_visible.count());
    const bool horizontal = m_kind == nkHorizontal;
    int w = width();
    int h = height();
    int &length = horizontal ? w : h;
    length = std::max(length, count * (horizontal ? MinButtonWidth : MinButtonHeight));
    if (horizontal)
        h = std::max(h, MinButtonHeight);
    else
        w = std::max(w, MinButtonWidth);
    // Per-button size; e.g. 145 pixels for six buttons gives 24.
    const int size = length / count;
    // A free navigator shrinks to whole buttons (145 becomes 144); an aligned one keeps its length
    // and spreads the remainder.
    if (!Aligned())
        length = size * count;
    if (QSize(w, h) != this->size())
        resize(w, h);
    // Zero unless aligned; e.g. aligned at 145 with six buttons it is 1.
    const int remainder = length - size * count;
    // The spare pixels go one a button, the running value starting from the middle.
    int running = count / 2;
    int pos = 0;
    for (TKyv_NavControl *button : m_buttons) {
        if (!m_visible.contains(button->Index())) {
            // Out of sight, just beyond the far edge.
            button->setGeometry(horizontal ? QRect(w + 1, 0, size, h) : QRect(0, h + 1, w, size));
            button->hide();
            continue;
        }
        int space = size;
        // With running at 3 and remainder 1, the six buttons see 2, 1, 0, then -1, which wraps to
        // 5: only the fourth button gets 25 pixels, the rest 24.
        if (remainder != 0) {
            running -= remainder;
            if (running < 0) {
                running += count;
                ++space;
            }
        }
        button->setGeometry(horizontal ? QRect(pos, 0, space, h) : QRect(0, pos, w, space));
        button->show();
        pos += space;
    }
    m_adjusting = false;
}

QSize TKyv_DBNavigator::sizeHint() const
{
    const int length = std::max(1, m_visible.count()) * DefaultButtonLength;
    return m_kind == nkHorizontal ? QSize(length, DefaultThickness) : QSize(DefaultThickness, length);
}

QSize TKyv_DBNavigator::minimumSizeHint() const
{
    const int count = std::max(1, m_visible.count());
    return m_kind == nkHorizontal ? QSize(count * MinButtonWidth, MinButtonHeight)
                                  : QSize(MinButtonWidth, count * MinButtonHeight);
}

void TKyv_DBNavigator::SetBounds(int left, int top, int width, int height)
{
    setGeometry(left, top, width, height);
    AdjustSize();
}

void TKyv_DBNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    AdjustSize();
}

void TKyv_DBNavigator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    AdjustSize();
}

bool TKyv_DBNavigator::IsActive() const
{
    // A disabled navigator counts as inactive even on an open dataset, so its buttons stay
    // disabled.
    return isEnabled() && m_dataLink->Active();
}

void TKyv_DBNavigator::ActiveChanged()
{
    if (!IsActive()) {
        for (TKyv_NavControl *button : m_buttons)
            button->setEnabled(false);
        return;
    }
    // Both passes are needed: DataChanged sets the moving and Delete buttons, EditingChanged the
    // editing ones and Refresh.
    DataChanged();
    EditingChanged();
}

void TKyv_DBNavigator::DataChanged()
{
    if (!IsActive())
        return;
    // Set while buttons change state; BtnClick ignores any click that arrives meanwhile.
    m_enabling = true;
    const TDataSet *ds = m_dataLink->DataSet();
    // At the first record Bof disables First and Prior; at the last, Eof disables Next and Last.
    const bool up = !ds->Bof();
    const bool down = !ds->Eof();
    m_buttons[nbFirst]->setEnabled(up);
    m_buttons[nbPrior]->setEnabled(up);
    m_buttons[nbNext]->setEnabled(down);
    m_buttons[nbLast]->setEnabled(down);
    // Delete needs a modifiable dataset holding at least one record.
    m_buttons[nbDelete]->setEnabled(ds->CanModify() && !ds->IsEmpty());
    // A delete of the last record changes no editing state, yet leaves nothing to show properties of.
    m_buttons[nbProperty]->setEnabled(ds->RecordCount() > 0);
    m_enabling = false;
}

void TKyv_DBNavigator::EditingChanged()
{
    if (!IsActive())
        return;
    m_enabling = true;
    const TDataSet *ds = m_dataLink->DataSet();
    const bool canModify = ds->CanModify();
    const bool editing = m_dataLink->Editing();
    m_buttons[nbInsert]->setEnabled(canModify);
    // Edit is on only outside editing, Post and Cancel only inside it, and all three need a
    // modifiable dataset.
    m_buttons[nbEdit]->setEnabled(canModify && !editing);
    m_buttons[nbPost]->setEnabled(canModify && editing);
    m_buttons[nbCancel]->setEnabled(canModify && editing);
    // Refresh stays on whenever the navigator is active, even for a read-only dataset.
    m_buttons[nbRefresh]->setEnabled(true);
    m_buttons[nbProperty]->setEnabled(ds->RecordCount() > 0);
    m_enabling = false;
}

void TKyv_DBNavigator::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Re-enabling the navigator makes its buttons follow the dataset again rather than all turning
    // on.
    if (event->type() == QEvent::EnabledChange)
        ActiveChanged();
}

QString DeleteRecordQuestion()
{
    return QCoreApplication::translate("TKyv_DBNavigator", "Delete record?");
}

void TKyv_DBNavigator::BtnClick(TKyvNavigateControl index)
{
    TDataSet *ds = m_dataLink->DataSet();
    // Mouse clicks, key presses, repeats and direct calls all do nothing without an open dataset.
    if (m_enabling || !ds || !ds->Active())
        return;
    // The order of work is BeforeAction, then either the button's own handler or the default
    // action, then OnClick.
    if (BeforeAction)
        BeforeAction(this, index);
    // A per-button handler replaces the default action entirely, Delete's confirmation included.
    if (OnBtnClick[index]) {
        OnBtnClick[index](this);
    } else {
        switch (index) {
        case nbPost:
            ds->Post();
            break;
        case nbCancel:
            ds->Cancel();
            break;
        case nbInsert:
            ds->Insert();
            break;
        case nbDelete:
            // With confirmation on, only a Cancel answer stops the delete; any other answer
            // deletes.
            if (!m_confirmDelete
                || Services::messages()->messageDlg(DeleteRecordQuestion(), mtConfirmation, mbOKCancel, mbOK)
                    != mrCancel)
                ds->Delete();
            break;
        case nbEdit:
            ds->Edit();
            break;
        case nbProperty:
            // Property has no default action; only OnBtnClick[nbProperty] gives it one.
            break;
        case nbRefresh:
            ds->Refresh();
            break;
        case nbFirst:
            ds->First();
            break;
        case nbPrior:
            ds->Prior();
            break;
        case nbNext:
            ds->Next();
            break;
        case nbLast:
            ds->Last();
            break;
        }
    }
    if (OnClick)
        OnClick(this, index);
}

void TKyv_DBNavigator::SetFocusedButton(TKyvNavigateControl index)
{
    if (index == m_focused)
        return;
    const TKyvNavigateControl old = m_focused;
    m_focused = index;
    // Both repaint, so the focus rectangle leaves the old button and appears on the new one.
    m_buttons[old]->update();
    m_buttons[index]->update();
}

void TKyv_DBNavigator::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = event->key() == Qt::Key_Right ? 1 : -1;
        // Steps toward the pressed side past hidden buttons and stops at the ends without
        // wrapping; e.g. Right from Post with Cancel hidden lands on Insert.
        for (int i = m_focused + step; i >= 0 && i < KyvNavButtonCount; i += step) {
            if (m_visible.contains(TKyvNavigateControl(i))) {
                SetFocusedButton(TKyvNavigateControl(i));
                break;
            }
        }
        break;
    }
    case Qt::Key_Space:
        // click() emits clicked, so Space runs BtnClick just as a mouse click would.
        if (m_buttons[m_focused]->isEnabled())
            m_buttons[m_focused]->click();
        break;
    default:
        // Other keys go to QWidget unaccepted, so they can reach the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TKyv_DBNavigator::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The focused button's rectangle depends on hasFocus, so it must repaint.
    m_buttons[m_focused]->update();
}

void TKyv_DBNavigator::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_buttons[m_focused]->update();
}
