// The date-time editor: its layout grammar, element parsing and stepping, and the calendar drop-down.
#include "DBCtrlsEh.h"

#include "FormatSettings.h"
#include "Formats.h"
#include "Guard.h"
#include "Services.h"
#include "Variant.h"

#include <QKeyEvent>

namespace {

// Two-digit years fall into the hundred years that start this many years before the current year.
constexpr int TwoDigitYearWindow = 60;

const QString &ElementLetters()
{
    // The letters stand for year, month, day, hour, minute and second, and their order gives each
    // element's index in the element and part arrays.
    static const QString letters = QStringLiteral("YMDHNS");
    return letters;
}

int ElementOf(QChar upper)
{
    // Expects an upper-case letter; any other character gives -1.
    return int(ElementLetters().indexOf(upper));
}

bool IsDateTimeSeparator(QChar c)
{
    // Slash and colon stand for the date and time separators in layouts, and the locale's own
    // separators count too.
    return c == QLatin1Char('/') || c == QLatin1Char(':') || c == FormatSettings().DateSeparator
           || c == FormatSettings().TimeSeparator;
}

int MonthDayCount(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}

// Spaces from blank mask positions are skipped, so " 7" gives 7; any other non-digit gives -1, and
// so does a field of only blanks because no digits are left.
int ParseElementNumber(const QString &s)
{
    QString digits;
    for (QChar c : s) {
        if (c == QLatin1Char(' '))
            continue;
        if (!c.isDigit())
            return -1;
        digits.append(c);
    }
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : -1;
}

void NormalizeDateParts(int &y, int &m, int &d)
{
    const QDate today = Services::clock()->today();
    // A missing part, one below 1, is taken from today.
    if (d < 1)
        d = today.day();
    if (m < 1)
        m = today.month();
    if (y < 1)
        y = today.year();
    m = std::min(m, 12);
    y = std::min(y, 9999);
    y = DateTimeEditFormat::ExpandTwoDigitYear(y);
    // The day is clamped after the year is known, so 31 in February of a year that is not a leap
    // year becomes 28.
    d = std::min(d, MonthDayCount(y, m));
}

void NormalizeTimeParts(int &h, int &n, int &s)
{
    // Missing time parts of -1 become 0.
    h = std::clamp(h, 0, 23);
    n = std::clamp(n, 0, 59);
    s = std::clamp(s, 0, 59);
}

bool TryPartsToDateTime(const TDateTimePartsEh &p)
{
    // A date with none of its three parts is allowed, as a time-only layout gives; once any date
    // part is there, all three must form a real date.
    if (!(p[dteYear] < 0 && p[dteMonth] < 0 && p[dteDay] < 0)) {
        if (p[dteYear] < 1 || p[dteMonth] < 1 || p[dteDay] < 1 || !QDate::isValid(p[dteYear], p[dteMonth], p[dteDay]))
            return false;
    }
    return p[dteHour] >= 0 && p[dteMin] >= 0 && p[dteSec] >= 0 && QTime::isValid(p[dteHour], p[dteMin], p[dteSec]);
}

QDateTime ToDateTime(const QVariant &v)
{
    return Variant::fromQVariant(v).toDateTime();
}

TDateTimePartsEh ValueToParts(const QVariant &v)
{
    // A null value gives all six parts as -1, which MergeParts turns back into null.
    if (!v.isValid() || v.isNull())
        return { -1, -1, -1, -1, -1, -1 };
    const QDateTime dt = ToDateTime(v);
    return { dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute(),
             dt.time().second() };
}

} // namespace

// ---- The layout grammar -------------------------------------------------------------------------------------

int DateTimeEditFormat::ExpandTwoDigitYear(int Y)
{
    // For example with the current year 2024 the window starts at 1964: 30 first becomes 1930,
    // below the window, so 2030; 70 stays 1970. Years from 100 up are left as they are.
    if (Y >= 100)
        return Y;
    const int current = Services::clock()->today().year();
    Y += ((current - TwoDigitYearWindow) / 100) * 100;
    if (Y < current - TwoDigitYearWindow)
        Y += 100;
    return Y;
}

void DateTimeEditFormat::BuildMask(const QString &EditFormat, TDateTimeElementsEh &Elements, QString &Mask)
{
    Elements = {};
    QString body;
    int textPos = 0;
    for (int i = 0; i < EditFormat.size(); ++i) {
        const QChar c = EditFormat.at(i);
        const QChar up = c.toUpper();
        const int element = ElementOf(up);
        // A backslash takes the next character as a literal; characters that the mask syntax
        // treats as special are escaped again so they show as themselves.
        if (c == QLatin1Char('\\') || element < 0) {
            QChar literal = c;
            if (c == QLatin1Char('\\') && i + 1 < EditFormat.size())
                literal = EditFormat.at(++i);
            if (QStringLiteral("!#09;<>ACL_\\").contains(literal.toUpper()))
                body.append(QLatin1Char('\\'));
            body.append(literal);
            // Each literal takes one position of the edit text, so element positions stay in step
            // with the text.
            ++textPos;
            continue;
        }
        // Each element may appear once; a second run of the same letter throws.
        if (Elements[std::size_t(element)].Present)
            throw Exception(QStringLiteral("Duplicating datetime format element: \"%1\"").arg(up));
        const int maxLength = up == QLatin1Char('Y') ? 4 : 2;
        int length = 0;
        // The run is counted case-insensitively, and a run longer than 4 for the year or 2 for the
        // others throws at once.
        while (i < EditFormat.size() && EditFormat.at(i).toUpper() == up) {
            if (++length > maxLength)
                throw Exception(QStringLiteral("Element in EditFormat: \"%1\" is too long. Pos: %2")
                                    .arg(EditFormat)
                                    .arg(i + 1));
            ++i;
        }
        // The loop's own increment moves past the run, so the index steps back onto its last
        // letter.
        --i;
        // A year must have 2 or 4 letters, every other element exactly 2, so a lone "D" throws.
        if (up == QLatin1Char('Y') ? (length != 2 && length != 4) : length != 2)
            throw Exception(QStringLiteral("Invalid datetime format element length: \"%1\"").arg(up));
        // Positions are 1-based: "DD/MM/YYYY" gives the day at 1, the month at 4 and the year at 7
        // with length 4, and the body "99/99/9999".
        Elements[std::size_t(element)] = { textPos + 1, length, true };
        body.append(QString(length, QLatin1Char('9')));
        textPos += length;
    }
    Mask = QStringLiteral("!") + body + QStringLiteral(";1; ");
}

QString DateTimeEditFormat::ToDisplayFormat(const QString &EditFormat)
{
    QString result;
    bool quoted = false;
    for (int i = 0; i < EditFormat.size(); ++i) {
        QChar c = EditFormat.at(i);
        const bool escaped = c == QLatin1Char('\\') && i + 1 < EditFormat.size();
        if (escaped)
            c = EditFormat.at(++i);
        // Element letters, slash and colon stay unquoted in upper case; an escaped character is
        // always quoted, even an element letter.
        if (!escaped && (ElementOf(c.toUpper()) >= 0 || c == QLatin1Char('/') || c == QLatin1Char(':'))) {
            if (quoted)
                result.append(QLatin1Char('\''));
            quoted = false;
            result.append(c.toUpper());
            continue;
        }
        if (!quoted)
            result.append(QLatin1Char('\''));
        quoted = true;
        result.append(c);
        // A single quote is doubled inside a quoted run, so "DD.MM" becomes "DD'.'MM".
        if (c == QLatin1Char('\''))
            result.append(c);
    }
    if (quoted)
        result.append(QLatin1Char('\''));
    return result;
}

QString DateTimeEditFormat::ToTemplate(const QString &EditFormat)
{
    QString result;
    for (int i = 0; i < EditFormat.size(); ++i) {
        const QChar c = EditFormat.at(i);
        // An escape pair takes one position in the edit text, so it becomes a single space here
        // and the template stays as long as the text.
        if (c == QLatin1Char('\\')) {
            if (i + 1 < EditFormat.size()) {
                ++i;
                result.append(QLatin1Char(' '));
            }
            continue;
        }
        const bool kept = ElementOf(c.toUpper()) >= 0 || c == QLatin1Char('/') || c == QLatin1Char(':');
        // Other literals become spaces as well, so only element letters and separators tell where
        // the elements are.
        result.append(kept ? c.toUpper() : QLatin1Char(' '));
    }
    return result;
}

QString DateTimeEditFormat::DefaultDateEditFormat(bool FourDigitYear)
{
    const QString format = FormatSettings().ShortDateFormat.toUpper();
    // The first of M, D and Y in the short date format decides the order; day first is the
    // default.
    int order = 1;
    for (QChar c : format) {
        if (c == QLatin1Char('M')) {
            order = 0;
            break;
        }
        if (c == QLatin1Char('D'))
            break;
        if (c == QLatin1Char('Y')) {
            order = 2;
            break;
        }
    }
    // The elements stand apart as the short date format parts them, so that an edited date reads as every other
    // date shown: "/" stands for the date separator, any other character is written as it is.
    QString separator = QStringLiteral("/");
    for (QChar c : format) {
        if (c == QLatin1Char('D') || c == QLatin1Char('M') || c == QLatin1Char('Y'))
            continue;
        // Only the first character after the first element is looked at; a letter, a quote or a
        // backslash there keeps the slash. For "dd.MM.yyyy" the result is "DD.MM.YYYY".
        if (ElementOf(c) < 0 && !c.isLetter() && c != QLatin1Char('\\') && c != QLatin1Char('\'')
            && c != QLatin1Char('"'))
            separator = c;
        break;
    }
    const QString year = FourDigitYear ? QStringLiteral("YYYY") : QStringLiteral("YY");
    switch (order) {
    case 0:
        return QStringLiteral("MM") + separator + QStringLiteral("DD") + separator + year;
    case 2:
        return year + separator + QStringLiteral("MM") + separator + QStringLiteral("DD");
    default:
        return QStringLiteral("DD") + separator + QStringLiteral("MM") + separator + year;
    }
}

bool DateTimeEditFormat::ParseText(const QString &Text, const TDateTimeElementsEh &Elements, TDateTimePartsEh &Parts)
{
    bool complete = true;
    for (std::size_t i = 0; i < Elements.size(); ++i) {
        // Elements the layout lacks give -1.
        Parts[i] = -1;
        if (!Elements[i].Present)
            continue;
        Parts[i] = ParseElementNumber(Text.mid(Elements[i].Pos - 1, Elements[i].Len));
        // One unreadable element makes the whole text incomplete, but the other parts are still
        // read.
        if (Parts[i] < 0)
            complete = false;
    }
    if (Parts[dteYear] >= 0)
        Parts[dteYear] = ExpandTwoDigitYear(Parts[dteYear]);
    return complete;
}

bool DateTimeEditFormat::MergeParts(TDateTimePartsEh Parts, const TDateTimeElementsEh &Elements, QVariant &V,
                                    bool Normalize)
{
    // An editor emptied of every element gives null and counts as a success.
    if (std::all_of(Parts.begin(), Parts.end(), [](int p) { return p == -1; })) {
        V = QVariant();
        return true;
    }
    if (Normalize) {
        NormalizeDateParts(Parts[dteYear], Parts[dteMonth], Parts[dteDay]);
        NormalizeTimeParts(Parts[dteHour], Parts[dteMin], Parts[dteSec]);
    } else {
        // Without normalizing, absent date parts become 1 and absent time parts 0, while a present
        // part that could not be read stays -1 and fails the check below.
        for (std::size_t i = 0; i < Parts.size(); ++i) {
            const bool date = i <= dteDay;
            if (!Elements[i].Present && Parts[i] < (date ? 1 : 0))
                Parts[i] = date ? 1 : 0;
        }
    }
    if (!TryPartsToDateTime(Parts)) {
        V = QVariant();
        return false;
    }
    // Elements the layout lacks keep the parts of the value passed in; with no value the base is
    // 30 December 1899 at midnight.
    const QDateTime base = V.isValid() && !V.isNull() ? ToDateTime(V)
                                                     : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    int part[6] = { base.date().year(), base.date().month(), base.date().day(), base.time().hour(),
                    base.time().minute(), base.time().second() };
    for (std::size_t i = 0; i < Parts.size(); ++i)
        if (Elements[i].Present && Parts[i] >= (i <= dteDay ? 1 : 0))
            part[i] = Parts[i];
    const QDate date(part[0], part[1], part[2]);
    const QTime time(part[3], part[4], part[5], base.time().msec());
    // A day taken from the text can clash with a month kept from the base: a day-only layout with
    // 31 on a February value throws here.
    if (!date.isValid() || !time.isValid())
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    V = QDateTime(date, time);
    return true;
}

void DateTimeEditFormat::StepText(const QString &Text, const QString &Template, bool Up, QString &NewText, int &Len,
                                  int &Pos)
{
    NewText = Text;
    // Pos is 1-based and clamped into the template.
    Pos = std::clamp(Pos, 1, std::max(1, int(Template.size())));
    if (Template.isEmpty())
        return;
    // On a separator the step goes to the element after it; a separator in the last position steps
    // nothing.
    if (IsDateTimeSeparator(Template.at(Pos - 1))) {
        if (Pos >= Template.size())
            return;
        ++Pos;
    }
    const QChar letter = Template.at(Pos - 1);
    if (ElementOf(letter) < 0)
        return;
    // The element's run is found from its first occurrence, wherever in the run Pos was.
    const int start = int(Template.indexOf(letter)) + 1;
    int length = 0;
    while (start - 1 + length < Template.size() && Template.at(start - 1 + length) == letter)
        ++length;
    int v = ParseElementNumber(Text.mid(start - 1, length));
    // An unreadable field counts as 0, so Up on a blank day gives 1 and Down on a blank hour gives
    // 23.
    v = std::max(v, 0);
    const char l = char(letter.unicode());
    int low = 1;
    int high = 31;
    if (l == 'M')
        high = 12;
    else if (l == 'Y')
        high = 9999;
    else if (l == 'H')
        low = 0, high = 23;
    else if (l == 'N' || l == 'S')
        low = 0, high = 59;
    // Values wrap at the ends: Up on day 31 gives 1 whatever the month, Up on year 9999 gives 1.
    if (Up)
        v = v >= high ? low : v + 1;
    else
        v = v <= low ? high : v - 1;
    // The number is padded with zeros to the element's length, so the text's length and layout
    // stay the same.
    const QString number = QStringLiteral("%1").arg(v, length, 10, QLatin1Char('0'));
    NewText = Text.left(start - 1) + number + Text.mid(start - 1 + length);
    // Pos and Len come back as the stepped element, ready to be selected.
    Pos = start;
    Len = length;
}

// ---- The editor ---------------------------------------------------------------------------------------------

TCustomDBDateTimeEditEh::TCustomDBDateTimeEditEh(QWidget *Parent)
    : TCustomDBEditEh(Parent)
{
    EditButton()->SetVisible(true);
    EditButton()->SetShortCut(QKeySequence(Qt::ALT | Qt::Key_Down));
    UpdateFourDigitYear();
    UpdateEditFormat();
}

TCustomDBDateTimeEditEh::~TCustomDBDateTimeEditEh() = default;

void TCustomDBDateTimeEditEh::SetKind(TDateTimeKindEh Value)
{
    if (Value == m_kind)
        return;
    m_kind = Value;
    UpdateEditFormat();
    DataLink()->Reset();
}

void TCustomDBDateTimeEditEh::SetEditFormat(const QString &Value)
{
    // Setting the same format again is skipped only when the kind is already custom.
    if (Value == m_editFormat && m_kind == dtkCustomEh)
        return;
    const QString old = m_editFormat;
    const TDateTimeKindEh oldKind = m_kind;
    m_kind = dtkCustomEh;
    m_editFormat = Value;
    // A format that fails to build a mask throws, and the old format and kind are put back first.
    try {
        UpdateEditFormat();
    } catch (...) {
        m_editFormat = old;
        m_kind = oldKind;
        throw;
    }
    DataLink()->Reset();
}

void TCustomDBDateTimeEditEh::UpdateFourDigitYear()
{
    // A short date format with at least three Y letters means four-digit years.
    const bool four = FormatSettings().ShortDateFormat.toUpper().contains(QStringLiteral("YYY"));
    const QString layout = DateTimeEditFormat::DefaultDateEditFormat(four);
    // The edit format is rebuilt only when the default date layout really changed.
    if (layout == m_defaultDateLayout)
        return;
    m_fourDigitYear = four;
    m_defaultDateLayout = layout;
    UpdateEditFormat();
}

void TCustomDBDateTimeEditEh::UpdateEditFormat()
{
    const QString date = DateTimeEditFormat::DefaultDateEditFormat(m_fourDigitYear);
    const QString time = QStringLiteral("HH:NN:SS");
    switch (m_kind) {
    case dtkDateEh:
        m_editFormat = date;
        break;
    case dtkTimeEh:
        m_editFormat = time;
        break;
    case dtkDateTimeEh:
        m_editFormat = date + QLatin1Char(' ') + time;
        break;
    case dtkCustomEh:
        break;
    }
    // An empty custom format leaves the editor without a mask and without elements.
    if (m_editFormat.isEmpty()) {
        m_displayFormat.clear();
        m_elements = {};
        SetMask(QString());
        return;
    }
    TDateTimeElementsEh elements;
    QString mask;
    DateTimeEditFormat::BuildMask(m_editFormat, elements, mask);
    m_elements = elements;
    m_displayFormat = DateTimeEditFormat::ToDisplayFormat(m_editFormat);
    SetMask(mask);
}

void TCustomDBDateTimeEditEh::SetTextGuarded(const QString &S)
{
    // The flag stops Change from parsing the text back into the value while the editor writes it
    // itself.
    m_settingText = true;
    try {
        SetEditText(IsMasked() ? Mask().formatText(S) : S);
    } catch (...) {
        m_settingText = false;
        throw;
    }
    m_settingText = false;
}

void TCustomDBDateTimeEditEh::DataChanged()
{
    if (TField *field = Field())
        PutValue(field->AsVariant());
    else
        PutValue(IsDataIndependent() ? DataLink()->UnboundValue : QVariant());
    UpdateReadOnlyState();
    SetModified(false);
}

void TCustomDBDateTimeEditEh::PutValue(const QVariant &V)
{
    // A null value empties the text and the value together.
    if (!V.isValid() || V.isNull()) {
        m_value = QVariant();
        SetTextGuarded(QString());
        return;
    }
    m_value = ToDateTime(V);
    const TDateTime number = DateTimeToDayCount(m_value.toDateTime());
    // A masked editor shows the value through its display format, an unmasked one through the
    // general date-time text.
    SetTextGuarded(IsMasked() ? FormatDateTime(m_displayFormat, number) : DateTimeToStr(number));
}

void TCustomDBDateTimeEditEh::PutText(const QString &S)
{
    // The current value is the base, so elements the layout lacks keep their old parts.
    QVariant v = m_value;
    if (IsMasked()) {
        TDateTimePartsEh parts;
        DateTimeEditFormat::ParseText(S, m_elements, parts);
        // A text that does not form a date and time throws, and neither value nor text changes.
        if (!DateTimeEditFormat::MergeParts(parts, m_elements, v, false))
            throw EConvertError(QStringLiteral("Invalid datetime: \"%1\"").arg(S));
    } else {
        v = S.trimmed().isEmpty() ? QVariant() : QVariant(DayCountToDateTime(StrToDateTime(S)));
    }
    m_value = v;
    SetTextGuarded(S);
}

void TCustomDBDateTimeEditEh::Change()
{
    if (!m_settingText)
        TextToValue();
    TCustomDBEditEh::Change();
}

void TCustomDBDateTimeEditEh::TextToValue()
{
    if (IsMasked()) {
        TDateTimePartsEh parts;
        const bool complete = DateTimeEditFormat::ParseText(EditText(), m_elements, parts);
        try {
            // A text that is incomplete or not yet a real date leaves the value null instead of
            // raising while it is typed.
            if (!complete || !DateTimeEditFormat::MergeParts(parts, m_elements, m_value, false))
                m_value = QVariant();
        } catch (const EConvertError &) {
            m_value = QVariant(); // a text still being typed
        }
    } else {
        TDateTime number = 0;
        m_value = TryStrToDateTime(EditText(), number) ? QVariant(DayCountToDateTime(number)) : QVariant();
    }
}

void TCustomDBDateTimeEditEh::ValidateEdit()
{
    // A nested call during validation returns at once.
    if (m_inValidate)
        return;
    m_inValidate = true;
    try {
        TCustomDBEditEh::ValidateEdit();
        if (IsMasked()) {
            // A partly typed date is completed from today and clamped when the editor is left.
            TDateTimePartsEh parts;
            const QString text = EditText();
            DateTimeEditFormat::ParseText(text, m_elements, parts);
            QVariant v = m_value;
            // Normalizing fills missing parts from today and clamps the rest: " 5/  /    " becomes
            // the 5th of today's month and year.
            if (!DateTimeEditFormat::MergeParts(parts, m_elements, v, true))
                throw EConvertError(QStringLiteral("Invalid datetime: \"%1\"").arg(text));
            m_value = v;
            SetTextGuarded(v.isValid() ? FormatDateTime(m_displayFormat, DateTimeToDayCount(v.toDateTime()))
                                       : QString());
        }
    } catch (...) {
        m_inValidate = false;
        throw;
    }
    m_inValidate = false;
}

void TCustomDBDateTimeEditEh::StoreTextToField()
{
    // A date-only editor keeps the field's time of day, a time-only editor its date.
    QVariant v = Field() ? Field()->AsVariant() : IsDataIndependent() ? DataLink()->UnboundValue : QVariant();
    if (IsMasked())
        DateTimeEditFormat::MergeParts(ValueToParts(m_value), m_elements, v, true);
    else
        v = Text().trimmed().isEmpty() ? QVariant() : QVariant(DayCountToDateTime(StrToDateTime(Text())));
    DataLink()->SetValue(v);
}

QString TCustomDBDateTimeEditEh::MRUFilterText() const
{
    // What is typed so far: the blanks and separators of the elements still to come do not count.
    QString text = EditText();
    // For example "12/05/    " gives "12/05".
    while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || IsDateTimeSeparator(text.back())))
        text.chop(1);
    return text;
}

// ---- Stepping and the separator jump ------------------------------------------------------------------------

void TCustomDBDateTimeEditEh::StepElement(bool Up)
{
    // Positions here are 1-based, as StepText expects.
    int pos = (hasSelectedText() ? selectionStart() : cursorPosition()) + 1;
    int len = int(selectedText().size());
    QString text;
    DateTimeEditFormat::StepText(EditText(), DateTimeEditFormat::ToTemplate(m_editFormat), Up, text, len, pos);
    // The text is set with the guard and the value then parsed once, before the base Change is
    // told.
    m_settingText = true;
    SetEditText(text);
    m_settingText = false;
    TextToValue();
    TCustomDBEditEh::Change();
    setSelection(pos - 1, len);
}

bool TCustomDBDateTimeEditEh::StepByWheel(bool Up)
{
    // Stepping needs the masked layout and permission to start editing.
    if (!IsMasked() || ReadOnly() || !StartEditing())
        return false;
    StepElement(Up);
    return true;
}

void TCustomDBDateTimeEditEh::DropDownFromButton(bool Param)
{
    if (EditButton()->Style() == ebsUpDownEh) {
        // With up-down buttons Param true steps down and false steps up.
        StepByWheel(!Param);
        return;
    }
    TCustomDBEditEh::DropDownFromButton(Param);
}

void TCustomDBDateTimeEditEh::JumpToNextElement(QChar Separator)
{
    // The editor's own layout tells where the elements are.
    const QString templ = DateTimeEditFormat::ToTemplate(m_editFormat);
    const auto isElement = [&templ](int i) { return i >= 0 && i < templ.size() && ElementOf(templ.at(i)) >= 0; };
    const auto firstElementFrom = [&](int i) {
        while (i < templ.size() && !isElement(i))
            ++i;
        return i;
    };
    const int from = hasSelectedText() ? selectionEnd() : cursorPosition();
    int target = -1;
    // The caret at an element's first character just after a literal means typing already moved
    // past the separator.
    if (!hasSelectedText() && isElement(from) && from > 0 && !isElement(from - 1)) {
        // Typing filled the element and the caret already stepped over the separator after it: the separator key
        // confirms that element instead of skipping the next one ("31.12" is the 31st of December).
        target = from;
    } else {
        int found = int(EditText().indexOf(Separator, from));
        // A layout that parts its date as the short date format does ("31.12") has no date separator in it: that key
        // steps over the next character between two elements of the date all the same.
        const auto isDate
            = [&templ](int i) { return i >= 0 && i < templ.size() && QStringLiteral("DMY").contains(templ.at(i)); };
        // Only when the separator typed is not in the text, and only for the date separator key.
        for (int i = from; found < 0 && Separator == FormatSettings().DateSeparator && i < templ.size(); ++i)
            if (!isElement(i) && isDate(i - 1) && isDate(i + 1))
                found = i;
        target = found >= 0 ? firstElementFrom(found + 1) : -1;
        // No element after the separator wraps round to the first element.
        if (!isElement(target))
            target = firstElementFrom(0); // after the last element the first one follows
    }
    if (!isElement(target))
        return;
    const QChar letter = templ.at(target);
    // The whole run of the target's letter is selected, from its first occurrence.
    const int first = int(templ.indexOf(letter));
    int len = 0;
    while (first + len < templ.size() && templ.at(first + len) == letter)
        ++len;
    setSelection(first, len);
}

bool TCustomDBDateTimeEditEh::KeyDown(QKeyEvent *Event, int Key, Qt::KeyboardModifiers Shift)
{
    Q_UNUSED(Event);
    if (!IsMasked() || Shift != Qt::NoModifier)
        return false;
    if ((Key == Qt::Key_Up || Key == Qt::Key_Down) && !ReadOnly() && StartEditing()) {
        StepElement(Key == Qt::Key_Up);
        return true;
    }
    // With an element selected, Left and Right move on from its first and from its last character.
    if ((Key == Qt::Key_Left || Key == Qt::Key_Right) && selectedText().size() > 1)
        setCursorPosition(Key == Qt::Key_Left ? selectionStart() : selectionStart() + int(selectedText().size()) - 1);
    return false;
}

bool TCustomDBDateTimeEditEh::IsElementSeparator(QChar Ch) const
{
    // The locale's separators always count; otherwise any literal the text shows at a non-element
    // position does, except a space.
    if (Ch == FormatSettings().DateSeparator || Ch == FormatSettings().TimeSeparator)
        return true;
    const QString templ = DateTimeEditFormat::ToTemplate(m_editFormat);
    const QString text = EditText();
    for (qsizetype i = 0; i < templ.size() && i < text.size(); ++i)
        if (ElementOf(templ.at(i)) < 0 && text.at(i) == Ch && Ch != QLatin1Char(' '))
            return true;
    return false;
}

bool TCustomDBDateTimeEditEh::KeyPress(QKeyEvent *Event, QChar &Ch)
{
    Q_UNUSED(Event);
    if (!IsMasked() || !IsElementSeparator(Ch))
        return false;
    JumpToNextElement(Ch);
    return true;
}

void TCustomDBDateTimeEditEh::focusInEvent(QFocusEvent *Event)
try {
    const HandlerEdge edge;
    // The year length is read again on each focus, so a changed short date format shows on the
    // next edit.
    UpdateFourDigitYear();
    TCustomDBEditEh::focusInEvent(Event);
} catch (...) {
    endAtHandlerEdge();
}

// ---- Calendar -----------------------------------------------------------------------------------------------

TPopupMonthCalendarEh *TCustomDBDateTimeEditEh::Calendar()
{
    // The calendar is made on first use with this editor as its parent.
    if (!m_calendar) {
        m_calendar = new TPopupMonthCalendarEh(this);
        m_calendar->hide();
    }
    return m_calendar;
}

void TCustomDBDateTimeEditEh::DropDown()
{
    TCustomDBEditEh::DropDown();
    if (m_calendarDropped)
        return;
    if (OnDropDown)
        OnDropDown(this);
    TPopupMonthCalendarEh *calendar = Calendar();
    // A null value opens the calendar on today.
    calendar->SetDate(m_value.isValid() ? m_value.toDateTime().date() : Services::clock()->today());
    calendar->move(PlaceDropDownForControl(this, calendar, daLeft));
    calendar->show();
    m_calendarDropped = true;
    m_droppedDown = true;
}

void TCustomDBDateTimeEditEh::CloseUp(bool Accept)
{
    if (!m_calendarDropped)
        return;
    // The flags are cleared before the base close-up runs.
    m_calendarDropped = false;
    m_calendar->hide();
    m_droppedDown = false;
    TCustomDBEditEh::CloseUp(Accept);
    if (Accept && !ReadOnly() && StartEditing()) {
        // The chosen day keeps the time of day the value had.
        QDateTime chosen(m_calendar->Date(), m_value.isValid() ? m_value.toDateTime().time() : QTime(0, 0));
        QVariant v = m_value;
        // Only elements the layout has are taken from the chosen day; the rest stay as the current
        // value has them.
        DateTimeEditFormat::MergeParts(ValueToParts(chosen), m_elements, v, true);
        PutValue(v);
        if (IsFocused())
            selectAll();
    }
    if (OnCloseUp)
        OnCloseUp(this, Accept);
}

bool TCustomDBDateTimeEditEh::DropDownKey(QKeyEvent *Event)
{
    if (!m_calendarDropped)
        return false;
    const int key = Event->key();
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    // These keys go to the calendar, and its result tells whether the key was used.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_PageUp
        || key == Qt::Key_PageDown || key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up
        || key == Qt::Key_Down || (ctrl && (key == Qt::Key_Home || key == Qt::Key_End)))
        return m_calendar->HandleKey(Event);
    return false;
}
