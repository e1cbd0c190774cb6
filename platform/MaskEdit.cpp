/*
 * A line edit that edits through an EditMask, which turns the mask's text into Qt's input mask and
 * tells literals, blanks and what each position accepts. This class keeps the text's layout,
 * filters keys against the mask and follows whether the user has changed the text. Changes the
 * program makes are bracketed by m_settingText so that Qt's textChanged does not count them. Each
 * programmatic set records m_savedEditText, which Reset returns to, and clears m_modified.
 * ValidateEdit raises EMaskError when firstMissing finds a gap in a text the user changed.
 * keyPressEvent runs inside a HandlerEdge, so what it raises is rethrown or reported by
 * endAtHandlerEdge.
 */
#include "MaskEdit.h"

#include "Guard.h"
#include "Services.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// Qt's own default maximum length, used to lift the limit when no maximum is set (m_maxLength 0).
constexpr int QtNoLimit = 32767;

} // namespace

TCustomMaskEdit::TCustomMaskEdit(QWidget *parent)
    : QLineEdit(parent)
{
    // Every change Qt reports, the user's or the program's, comes here; TextChangedByQt tells them
    // apart by m_settingText.
    connect(this, &QLineEdit::textChanged, this, guarded([this](const QString &) { TextChangedByQt(); }));
}

void TCustomMaskEdit::SetMaskText(const QString &mask)
{
    // The same mask again leaves the text and the modified state untouched.
    if (mask == m_mask.source())
        return;
    EditMask parsed(mask);
    const QString qtMask = parsed.qtInputMask(); // raises before anything changes
    // The text as the old mask reads it, laid out again under the new mask at the end.
    const QString text = Text();
    m_mask = parsed;
    // setInputMask rewrites the text and emits textChanged; the flag keeps that from counting as
    // the user's change.
    m_settingText = true;
    setInputMask(qtMask);
    m_settingText = false;
    // Without a mask the edit's own maximum applies again; it is set while masked but held back
    // until now.
    if (qtMask.isEmpty())
        QLineEdit::setMaxLength(m_maxLength > 0 ? m_maxLength : QtNoLimit);
    SetMaskedText(text);
}

QString TCustomMaskEdit::EditText() const
{
    // Masked, the shown text includes literals and blanks, and the edit text keeps them in place.
    return IsMasked() ? displayText() : QLineEdit::text();
}

void TCustomMaskEdit::SetEditText(const QString &text)
{
    // Compared with the new text, both to skip rebuilding an unchanged one and to decide whether
    // Change is called.
    const QString before = EditText();
    m_settingText = true;
    if (!IsMasked()) {
        setText(text);
    } else {
        // Qt fits a whole text into the mask by squeezing blanks out; placing each character at its own
        // position keeps the layout the text gives. The edit lays itself out again for every character placed,
        // so a text it shows already, as a record shown again after a sort gives it, is left in place.
        if (text != before) {
            setText(QString());
            // Characters past the mask's length are dropped; blanks leave their position empty, so
            // a gap the text has stays where it is.
            for (int pos = 0; pos < text.size() && pos < m_mask.length(); ++pos) {
                const QChar ch = text.at(pos);
                if (ch == m_mask.blank() || m_mask.positions().at(pos).kind == EditMask::Kind::Literal)
                    continue;
                setCursorPosition(pos);
                insert(QString(ch));
            }
        }
        setCursorPosition(0);
    }
    m_settingText = false;
    // What Reset returns to: the last text the program set.
    m_savedEditText = EditText();
    if (EditText() != before)
        Change();
    m_modified = false; // only the user modifies
}

QString TCustomMaskEdit::Text() const
{
    return IsMasked() ? m_mask.editTextToText(displayText()) : QLineEdit::text();
}

void TCustomMaskEdit::SetMaskedText(const QString &text)
{
    // A plain text is first put in the mask's edit form by formatText.
    SetEditText(IsMasked() ? m_mask.formatText(text) : text);
}

void TCustomMaskEdit::SetMaxLength(int length)
{
    // A negative length counts as 0, no limit. While masked the mask bounds the length, and the
    // value is applied when the mask is removed.
    m_maxLength = std::max(0, length);
    if (!IsMasked())
        QLineEdit::setMaxLength(m_maxLength > 0 ? m_maxLength : QtNoLimit);
}

void TCustomMaskEdit::ValidateEdit()
{
    if (!IsMasked() || !m_modified)
        return;
    // A negative answer means no position is missing.
    const int missing = m_mask.firstMissing(displayText());
    if (missing < 0)
        return;
    // The caret goes to the gap before the error leaves, so the user sees where to type.
    setCursorPosition(missing);
    // Through the application's translators, so that the Russian interface reads it in Russian.
    throw EMaskError(
        QCoreApplication::translate("TCustomMaskEdit", "Invalid input value.  Use escape key to abandon changes"));
}

void TCustomMaskEdit::Reset()
{
    if (!m_modified)
        return;
    // SetEditText also clears m_modified and records the text as saved again.
    SetEditText(m_savedEditText);
    m_modified = false;
}

void TCustomMaskEdit::Change()
{
    m_modified = true;
}

void TCustomMaskEdit::TextChangedByQt()
{
    // Changes made while m_settingText is set are the program's own.
    if (!m_settingText)
        Change();
}

bool TCustomMaskEdit::MaskAcceptsTypedChar(QChar ch) const
{
    if (!IsMasked())
        return true;
    // A typed character replaces a selection from its start, so that is the position tested.
    int pos = hasSelectedText() ? selectionStart() : cursorPosition();
    const auto &positions = m_mask.positions();
    if (pos < positions.size() && positions.at(pos).kind == EditMask::Kind::Literal && positions.at(pos).literal == ch)
        return true; // typing the literal steps over it
    // Otherwise the character lands on the next editable position past any literals: with a
    // literal dash at the caret, typing 5 is tested against the position after it. Past the last
    // position nothing is accepted.
    while (pos < positions.size() && positions.at(pos).kind == EditMask::Kind::Literal)
        ++pos;
    return pos < positions.size() && m_mask.accepts(pos, ch);
}

void TCustomMaskEdit::MoveCaretOffLiterals()
{
    int pos = cursorPosition();
    const auto &positions = m_mask.positions();
    while (pos < positions.size() && positions.at(pos).kind == EditMask::Kind::Literal)
        ++pos;
    setCursorPosition(pos);
}

void TCustomMaskEdit::keyPressEvent(QKeyEvent *event)
try {
    // Counts this handler on the thread's edge depth; the catch rethrows to an enclosing edge if
    // one is on the stack, else reports the exception and the key ends here.
    const HandlerEdge edge;
    const QString typed = event->text();
    // Printable means one character that is neither a control character nor DEL, typed without
    // Ctrl or Alt, which would make it a shortcut.
    const bool printable = typed.size() == 1 && typed.at(0).unicode() >= 32 && typed.at(0).unicode() != 127
                           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const bool deleting = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    // When EditCanModify() answers false, keys that would type or delete are swallowed without a
    // sound.
    if (IsMasked() && (printable || deleting) && !EditCanModify()) {
        event->accept();
        return;
    }
    // A character the mask refuses beeps and is swallowed, leaving the text as it was.
    if (printable && IsMasked() && !MaskAcceptsTypedChar(typed.at(0))) {
        Services::messages()->beep();
        event->accept();
        return;
    }
    // Navigation, shortcuts and accepted characters go to Qt, which applies the input mask.
    QLineEdit::keyPressEvent(event);
} catch (...) {
    endAtHandlerEdge();
}
