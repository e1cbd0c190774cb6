// The value chain of a report under build: names, functions, procedures, assignments, formats and errors.
#include "ReportValues.h"

#include "FR_Class.h"
#include "FR_DataDict.h"
#include "FR_Export.h"
#include "FR_Globals.h"
#include "FR_Locale.h"
#include "FR_Progress.h"
#include "ReportFunctions.h"

#include "Exceptions.h"
#include "FormatSettings.h"
#include "Services.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLocale>

#include <cmath>

namespace {

// Bit of a view's Flags that ExpandValue tests: with it set, a non-text value equal to 0 is shown
// as empty text.
constexpr quint16 HideZerosFlag = 0x40;

// The band whose record counters "LINE#" and "LINETHROUGH#" read: the current band, or the first of its chain
// when it has no data source of its own.
const TfrBand *lineBand()
{
    const TfrBand *band = frEngine().CurrentBand;
    // A band with its own data source keeps its own counters. Otherwise Prev is followed to the
    // head of the chain, so a band without a source that is chained after a data band reads that
    // band's LINE# and LINETHROUGH#.
    if (band && !band->DataSource)
        while (band->Prev)
            band = band->Prev;
    return band;
}

// The report variables from "VALUE" to "CALCWIDTH"; false for any other name.
bool builtinValue(const QString &name, Variant &value)
{
    // Each name is compared exactly as written, so only these upper-case spellings match here.
    TfrGlobals &e = frEngine();
    if (name == QLatin1String("VALUE")) {
        value = e.CurrentValue;
    } else if (name == QLatin1String("PAGE#")) {
        // PageNo counts from zero, while PAGE# counts from one: PageNo 0 prints as 1.
        value = Variant(e.PageNo + 1);
    } else if (name == QLatin1String("DATE")) {
        // ReportDate and ReportTime are the day count and day fraction that TakeReportStartTime
        // stores once per run, so every page shows the same start moment.
        value = Variant::Date(e.ReportDate);
    } else if (name == QLatin1String("TIME")) {
        value = Variant::Date(e.ReportTime);
    } else if (name == QLatin1String("LINE#")) {
        const TfrBand *band = lineBand();
        value = Variant(band ? band->LineNo : 0);
    } else if (name == QLatin1String("LINETHROUGH#")) {
        const TfrBand *band = lineBand();
        value = Variant(band ? band->LineThroughNo : 0);
    } else if (name == QLatin1String("COLUMN#")) {
        value = Variant(e.ActivePage ? e.ActivePage->CrossColumnNo : 0);
    } else if (name == QLatin1String("CURRENT#")) {
        value = Variant(e.ActivePage ? e.ActivePage->RecordNo : 0);
    } else if (name == QLatin1String("TOTALPAGES")) {
        value = Variant(e.TotalPages);
    } else if (name == QLatin1String("CALCWIDTH")) {
        // A memo fills its work text first and reports the width that text measures; any other
        // view reports its own Width, and no view at all gives 0.
        TfrView *view = e.CurrentView;
        if (auto *memo = dynamic_cast<TfrMemoView *>(view)) {
            memo->FillWorkText();
            value = Variant(memo->MeasureWidth(memo->WorkText));
        } else {
            value = Variant(view ? view->Width : 0);
        }
    } else {
        // Returning false lets GetVariableValue go on to script variables and system values.
        return false;
    }
    return true;
}

// Properties are registered only while the list is still empty, so repeated calls cost nothing; a
// null object is skipped.
void ensurePropList(TfrObject *object)
{
    if (object && object->PropRecs.empty())
        object->RegisterProperties();
}

Variant evaluate(const Variant &argument)
{
    // The argument is taken as expression text and run through the engine's parser, so SETARRAY
    // and GETARRAY accept expressions as indexes and values.
    return frEngine().Parser().Evaluate(argument.toString());
}

// A value under a number format. A text is read with the format's decimal separator, the one the number is then
// written with, so that "12,5" under a comma format is 12.5 and "12.5" there is no number (and prints as it is).
double numberUnderFormat(const Variant &value, QChar separator)
{
    const QChar system = FormatSettings().DecimalSeparator;
    // Non-text values, and text under a format whose separator is already the system one, need no
    // rewriting.
    if (!value.isString() || separator == system)
        return value.toDouble();
    QString text = value.toString().trimmed();
    // The separator can only stand behind the sign and the whole digits; a "-" there is not the sign.
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    while (i < text.size() && text[i].isDigit())
        ++i;
    // Example with a system '.' and a format ',': in "12.5" the scan stops at index 2 on '.', so
    // this throws. In "12,5" it stops on ',', which becomes '.' to give 12.5.
    if (i < text.size() && text[i] == system)
        throw EConvertError(QCoreApplication::translate("Formats", "'%1' is not a valid %2")
                                .arg(value.toString(), QCoreApplication::translate("Formats", "floating point value")));
    if (i < text.size() && text[i] == separator)
        text[i] = system;
    return Variant(text).toDouble();
}

// The index of an array cell: a text as it is, anything else as a whole number.
QString arrayIndex(const Variant &argument)
{
    const Variant index = evaluate(argument);
    // A text index is kept as written ("north" stays "north"); a number is turned into an int and
    // written as digits (3 gives "3").
    return index.isString() ? index.toString() : QString::number(index.toInt());
}

} // namespace

// ---- names

void TfrReport::GetVariableValue(const QString &name, Variant &value)
{
    TfrGlobals &e = frEngine();
    // The value is reset to unassigned so the OnGetValue hook can signal "not mine" by leaving it
    // untouched.
    value = Variant();
    if (OnGetValue)
        OnGetValue(name, value);
    if (!value.isUnassigned())
        return;
    // Lookup order from here: dictionary cache, dictionary variables, built-in names, script
    // variables, system values and, last, the name parsed as an expression.
    value = Variant(0);
    if (Dictionary().CachedValue(name, value))
        return;
    if (Dictionary().IsVariable(name)) {
        value = Dictionary().GetValue(name);
        return;
    }
    if (builtinValue(name, value))
        return;
    const int script = e.ScriptVariables.IndexOf(name);
    if (script >= 0) {
        value = e.ScriptVariables.GetValueAt(script);
        return;
    }
    // Reset again so that silence from GetSystemValue can be told apart from a real 0.
    value = Variant();
    GetSystemValue(name, value);
    if (!value.isUnassigned())
        return;
    // CurrentExpression guards against recursion. If evaluating the name as an expression asks for
    // that same name again, the second request falls through to the undefined-variable case
    // instead of looping.
    if (name != e.CurrentExpression) {
        e.CurrentExpression = name;
        value = e.Parser().Evaluate(name);
        e.CurrentExpression.clear();
        return;
    }
    // The name came back while being evaluated as an expression: nothing knows it.
    if (!e.TotalsPreparation)
        throw EParserError(UndefinedVariableText(name));
    // While totals are being prepared, an unknown name reads as 0 instead of stopping the report.
    value = Variant(0);
}

void TfrReport::GetSystemValue(const QString &name, Variant &value)
{
    TfrGlobals &e = frEngine();
    // Cursor and page-size names need an active page; without one, they fall through to object
    // properties and constants.
    if (TfrPage *page = e.ActivePage) {
        if (name == QLatin1String("CURY")) {
            value = Variant(page->CursorY);
            return;
        }
        if (name == QLatin1String("FREESPACE")) {
            // Example: with BottomLimit 1000 and CursorY 640, FREESPACE is 360.
            value = Variant(page->BottomLimit - page->CursorY);
            return;
        }
        if (name == QLatin1String("PAGEHEIGHT")) {
            value = Variant(page->BottomLimit);
            return;
        }
        if (name == QLatin1String("PAGEWIDTH")) {
            value = Variant(page->PrintAreaRight());
            return;
        }
    }
    if (name == QLatin1String("FINALPASS") && e.OutputReport) {
        value = Variant(e.OutputReport->FinalPass);
        return;
    }
    TfrObject *object = nullptr;
    QString rest;
    // A dotted name addresses a view's or page's property. An undotted name is looked up among the
    // current view's properties.
    ResolveObjectName(name, object, rest);
    if (object && object->FindPropRec(rest)) {
        value = object->GetPropertyValue(rest);
        return;
    }
    // Engine constants come last; if none matches, the value stays unassigned for the caller to
    // detect.
    const int constant = e.EngineConstants.IndexOf(name);
    if (constant >= 0)
        value = e.EngineConstants.GetValueAt(constant);
}

void ResolveObjectName(const QString &name, TfrObject *&object, QString &rest)
{
    TfrGlobals &e = frEngine();
    // Defaults: the current view and the whole name, which is what an undotted name keeps.
    object = e.CurrentView;
    rest = name;
    const qsizetype point = name.indexOf(u'.');
    if (point >= 0) {
        const QString objectName = name.left(point);
        // The property part is capped at 255 characters.
        rest = name.mid(point + 1, 255);
        const QString upper = TextToUpper(objectName);
        TfrReport *report = e.CurrentReport;
        // "PAGE2.X" picks Pages index 1, since the number after PAGE counts from one. An
        // out-of-range number gives no object. "PAGES.X" fails the digit test and is looked up as
        // a view name instead.
        if (upper.startsWith(QLatin1String("PAGE")) && upper.size() > 4 && upper[4].isDigit()) {
            const int index = upper.mid(4).toInt() - 1;
            object = report && index >= 0 && index < report->Pages().GetCount() ? report->Pages().GetPage(index)
                                                                                 : nullptr;
        } else {
            object = report ? report->FindViewByName(objectName) : nullptr;
            // When no view has that name, the whole dotted name is kept as a property of the
            // current view if that view has a property named like the part before the dot.
            if (!object && e.CurrentView) {
                ensurePropList(e.CurrentView);
                if (e.CurrentView->FindPropRec(objectName)) {
                    object = e.CurrentView;
                    rest = name;
                }
            }
        }
    }
    // Runs on whichever object was chosen, so a caller's FindPropRec has a list to search.
    ensurePropList(object);
}

// ---- functions and procedures

void TfrReport::DoFunction(const QString &name, const Variant &p1, const Variant &p2, const Variant &p3,
                           Variant &val)
{
    // Starts as the text "0", which is the result when no handler sets another.
    val = Variant(QStringLiteral("0"));
    // The first library that claims the name ends the call. Otherwise the built-in procedures run
    // and then OnUserFunction, which can overwrite what they left in val.
    for (const auto &library : frEngine().FunctionLibraries)
        if (library->OnFunction(name, p1, p2, p3, val))
            return;
    DoBuiltinProcedure(name, p1, p2, p3, val);
    if (OnUserFunction)
        OnUserFunction(name, p1, p2, p3, val);
}

void TfrReport::DoBuiltinProcedure(const QString &name, const Variant &p1, const Variant &p2, const Variant &p3,
                                   Variant &val)
{
    TfrGlobals &e = frEngine();
    // These procedures only set a stop flag or add to request counters on the band; whatever acts
    // on them reads those later.
    if (name == QLatin1String("STOPREPORT")) {
        if (e.CurrentReport)
            e.CurrentReport->StopRequested = true;
    } else if (name == QLatin1String("NEWPAGE")) {
        if (e.CurrentBand)
            ++e.CurrentBand->NewPageRequests;
    } else if (name == QLatin1String("NEWCOLUMN")) {
        if (e.CurrentBand)
            ++e.CurrentBand->NewColumnRequests;
    } else if (name == QLatin1String("SHOWBAND")) {
        // An installed ShowBandHook takes the place of the page's own ShowBandByName.
        if (e.ShowBandHook && e.ActivePage)
            e.ShowBandHook(*e.ActivePage, p1.toString().trimmed());
        else if (e.ActivePage)
            e.ActivePage->ShowBandByName(p1.toString().trimmed());
    } else if (name == QLatin1String("INC") || name == QLatin1String("DEC")) {
        // INC and DEC read the target through the parser's value hook and write it back through
        // the interpreter's SetValue. The usual name lookup and assignment rules therefore apply.
        const QString target = p1.toString().trimmed();
        Variant value;
        if (e.Parser().OnGetValue)
            e.Parser().OnGetValue(target, value);
        value = name == QLatin1String("INC") ? value + Variant(1) : value - Variant(1);
        e.Interpreter().SetValue(target, value);
    } else if (name == QLatin1String("SETARRAY") || name == QLatin1String("GETARRAY")) {
        const bool set = name == QLatin1String("SETARRAY");
        const QString array = p1.toString().trimmed();
        // A dotted array name is an indexed property of a view or page, reached through its
        // SETINDEXPROPERTY and GETINDEXPROPERTY methods with the property name upper-cased.
        if (array.contains(u'.')) {
            TfrObject *object = nullptr;
            QString rest;
            ResolveObjectName(array, object, rest);
            if (!object)
                return;
            if (set)
                object->CallMethod(QStringLiteral("SETINDEXPROPERTY"), Variant(TextToUpper(rest)), evaluate(p2),
                                   evaluate(p3));
            else
                val = object->CallMethod(QStringLiteral("GETINDEXPROPERTY"), Variant(TextToUpper(rest)),
                                         evaluate(p2), Variant::Null());
            return;
        }
        // A plain array is a set of script variables: SETARRAY(Prices, 2, 10) stores the evaluated
        // 10 under "Arr_Prices_2".
        const QString cell = QStringLiteral("Arr_") + array + u'_' + arrayIndex(p2);
        if (set)
            e.ScriptVariables.SetValue(cell, evaluate(p3));
        else
            val = e.ScriptVariables.GetValue(cell);
    } else {
        TfrObject *object = nullptr;
        QString rest;
        // Any other name is a method call: "Memo1.Clear" calls Clear on Memo1, and an undotted
        // name calls a method of the current view.
        ResolveObjectName(name, object, rest);
        if (object)
            val = object->CallMethod(rest, p1, p2, p3);
    }
}

// ---- the interpreter

void TInterpretator::GetValue(const QString &name, Variant &value)
{
    TfrParser &parser = frEngine().Parser();
    // The interpreter owns no lookup of its own; reading and calling go through whatever
    // InstallReportCallbacks put on the parser.
    if (parser.OnGetValue)
        parser.OnGetValue(name, value);
}

void TInterpretator::DoFunction(const QString &name, const Variant &p1, const Variant &p2, const Variant &p3,
                                Variant &val)
{
    TfrParser &parser = frEngine().Parser();
    if (parser.OnFunction)
        parser.OnFunction(name, p1, p2, p3, val);
}

void TInterpretator::SetValue(const QString &name, const Variant &value)
{
    TfrGlobals &e = frEngine();
    // Assignment order: existing script variable, dictionary variable, MODALRESULT, CURY,
    // PROGRESS, object property and, failing all of these, a new script variable.
    if (e.ScriptVariables.IndexOf(name) >= 0) {
        e.ScriptVariables.SetValue(name, value);
        return;
    }
    // Only variables the dictionary holds: a field reference is read, never turned into a variable.
    if (e.CurrentReport) {
        TfrVariables &variables = e.CurrentReport->Dictionary().Variables;
        const int i = variables.IndexOf(name);
        if (i >= 0 && !name.startsWith(u' ')) {
            variables.SetValueAt(i, value);
            return;
        }
    }
    if (name.compare(QLatin1String("MODALRESULT"), Qt::CaseInsensitive) == 0) {
        TfrPage *page = e.ActivePage;
        // Only a page of Type 1 with a Form takes a modal result. A non-zero result also ends the
        // form through done; 0 only records it.
        if (page && page->Type == 1 && page->Form) {
            const int result = value.toInt();
            page->Form->setResult(result);
            if (result != 0)
                page->Form->done(result);
        }
        return;
    }
    if (name.compare(QLatin1String("CURY"), Qt::CaseInsensitive) == 0) {
        TfrBand *band = e.CurrentBand;
        // The band is flagged when a new page or column has already been requested from it, before
        // the cursor is moved.
        if (band && (band->NewPageRequests > 0 || band->NewColumnRequests > 0))
            band->KeepScriptY = true;
        if (e.ActivePage)
            e.ActivePage->CursorY = value.toInt();
        return;
    }
    if (name.compare(QLatin1String("PROGRESS"), Qt::CaseInsensitive) == 0) {
        // An installed ProgressTextHook takes the text instead of the progress display's second
        // label.
        if (e.ProgressTextHook)
            e.ProgressTextHook(value.toString());
        else
            e.Progress().SetLabel2(value.toString());
        return;
    }
    TfrObject *object = nullptr;
    QString rest;
    ResolveObjectName(name, object, rest);
    if (object && object->FindPropRec(rest)) {
        object->SetPropertyValue(rest, value);
        return;
    }
    // An unmatched name is created as a script variable, so later reads find it in the
    // script-variable step.
    e.ScriptVariables.SetValue(name, value);
}

void TakeReportStartTime()
{
    TfrGlobals &e = frEngine();
    // The clock comes from Services, and the date and time parts are stored separately for DATE
    // and TIME.
    const QDateTime now = Services::clock()->now();
    e.ReportDate = DateToDayCount(now.date());
    e.ReportTime = TimeToDayFraction(now.time());
}

void InstallReportCallbacks(TfrReport &report)
{
    TfrParser &parser = frEngine().Parser();
    // The lambdas hold the report by reference, so the report must outlive any parsing done
    // through these callbacks.
    parser.OnGetValue = [&report](const QString &name, Variant &value) { report.GetVariableValue(name, value); };
    parser.OnFunction = [&report](const QString &name, const Variant &p1, const Variant &p2, const Variant &p3,
                                  Variant &val) { report.DoFunction(name, p1, p2, p3, val); };
}

// ---- texts of values

void TfrReport::ExpandValue(const QString &expression, QString &text)
{
    TfrGlobals &e = frEngine();
    e.CurrentExpression.clear();
    TfrView *view = e.CurrentView;
    int format = view ? view->FormatCode : 0;
    QString formatString = view ? view->FormatText : QString();
    QString expr = expression;
    // A " #" suffix overrides the view's format for this expression only. If its first letter is
    // not one of N, D, T, B or a digit, the view's format code stays in force and only its format
    // text is replaced.
    const qsizetype suffixAt = expression.indexOf(QLatin1String(" #"));
    if (suffixAt >= 0) {
        QString suffix = expression.mid(suffixAt + 2);
        expr = expression.left(suffixAt);
        formatString = suffix;
        const QChar c = suffix.isEmpty() ? QChar() : suffix[0];
        if (c.isDigit() || c == u'N' || c == u'n') {
            if (c.isDigit())
                suffix.prepend(u'N');
            // Example "#2,2": a digit gets an N in front ("N2,2"), and the digit after N makes it
            // fixed. The last ',' becomes '.', with separator code 44 and decimals 2. The
            // resulting code makes FormatValue print 12.5 as "12,50".
            const bool fixed = suffix.size() > 1 && suffix[1].isDigit();
            int separator = 0, decimals = 0;
            for (qsizetype i = suffix.size() - 1; i >= 1; --i) {
                if (suffix[i] != u',' && suffix[i] != u'-' && suffix[i] != u'.')
                    continue;
                separator = suffix[i].unicode() & 0xFF;
                suffix[i] = u'.';
                if (fixed) {
                    qsizetype k = i + 1;
                    while (k < suffix.size() && suffix[k].isDigit())
                        ++k;
                    decimals = suffix.mid(i + 1, k - i - 1).toInt();
                }
                break;
            }
            const int subFormat = fixed ? 1 : 4;
            // Packing: category in bits 24 and up, sub-format in bits 16–23, decimals in bits
            // 8–15, separator character in bits 0–7. When no ',', '-' or '.' is found, the
            // separator is 0, which FormatValue reads as the system separator.
            format = (1 << 24) | (subFormat << 16) | ((decimals & 0xFF) << 8) | separator;
            // A pattern such as "N#,##0.00" keeps "#,##0.00" as the format text for FormatFloat,
            // with its last separator made '.'.
            if (!fixed)
                formatString = suffix.mid(1);
        } else if (c == u'D' || c == u'T' || c == u'd' || c == u't') {
            format = (2 << 24) | (4 << 16);
            formatString = suffix.mid(1);
        } else if (c == u'B' || c == u'b') {
            format = (4 << 24) | (4 << 16);
            formatString = suffix.mid(1);
        }
    }
    e.CurrentValue = Variant(0);
    GetVariableValue(expr, e.CurrentValue);
    // Text values are never hidden. Any exception from comparing with 0 is swallowed, and the
    // value is shown.
    if (view && (view->Flags & HideZerosFlag) && !e.CurrentValue.isString()) {
        try {
            if (e.CurrentValue == Variant(0))
                e.CurrentValue = Variant(QString());
        } catch (const std::exception &) {
            // A value that cannot be compared with 0 is shown as it is.
        }
    }
    bool &figure = LastValueFormattedAsNumber();
    // Cleared on every call, so the flag describes only the value just expanded.
    figure = false;
    // During totals preparation no text is produced, and the flag stays false.
    if (!e.TotalsPreparation) {
        FormatValue(e.CurrentValue, format, text, formatString);
        // A number printed plainly or under a number format; a text under a number format that is no number is
        // printed as it stands, and stays a text.
        const int category = (format >> 24) & 0x0F;
        // Under a number format, text that formatting changed counts as a number. Example: "12,5"
        // printed as "12,50". Text that comes back unchanged stays text.
        const bool number = e.CurrentValue.isNumeric()
            || (category == 1 && e.CurrentValue.isString() && text != e.CurrentValue.toString());
        figure = (category == 0 || category == 1) && number && !text.isEmpty();
    }
}

bool &LastValueFormattedAsNumber()
{
    // Per thread, as the engine's state is: pages may be built and exported on threads of their own.
    thread_local bool figure = false;
    return figure;
}

TDateTime ReportDateValue(const Variant &value)
{
    // 1 January of the year 1 and the day after 31 December 9999.
    constexpr TDateTime first = -693593, last = 2958466;
    const TDateTime date = value.toDate();
    // A value that is not finite, or outside that range, cannot be a date, and is refused before
    // any formatting.
    if (!std::isfinite(date) || date < first || date >= last)
        throw EConvertError(QCoreApplication::translate("Formats", "'%1' is not a valid %2")
                                .arg(value.toString(), QCoreApplication::translate("Formats", "date")));
    return date;
}

void TfrReport::FormatValue(const Variant &value, int format, QString &text, const QString &formatString)
{
    // Unassigned, null and blank text all give empty text, whatever the format.
    if (value.isUnassignedOrNull() || (value.isString() && value.toString().trimmed().isEmpty())) {
        text.clear();
        return;
    }
    const TfrGlobals &e = frEngine();
    const int category = (format >> 24) & 0x0F;
    const int subFormat = (format >> 16) & 0xFF;
    const int decimals = (format >> 8) & 0xFF;
    const int separatorCode = format & 0xFF;
    try {
        switch (category) {
        case 0:
            text = value.toString();
            break;
        case 1: {
            // No separator in the code means the usual one.
            const QChar separator = separatorCode ? QChar(separatorCode) : FormatSettings().DecimalSeparator;
            const double number = numberUnderFormat(value, separator);
            // The decimals count becomes optional digits: with 2, sub-format 0 uses "##0.##".
            const QString hashes(decimals, u'#');
            switch (subFormat) {
            case 0: text = FormatFloat(QStringLiteral("##0.") + hashes, number, separator); break;
            case 1: text = FloatToStrF(number, ffFixed, 15, decimals, separator); break;
            case 2: text = FormatFloat(QStringLiteral("#,##0.") + hashes, number, separator); break;
            case 3: text = FloatToStrF(number, ffNumber, 15, decimals, separator); break;
            case 4: text = FormatFloat(formatString, number, separator); break;
            default: text.clear(); break;
            }
            break;
        }
        case 2:
        case 3: {
            const TDateTime date = ReportDateValue(value);
            const QStringList &formats = category == 2 ? e.DateFormats : e.TimeFormats;
            // Sub-format 4 uses the given pattern, and 3 is the locale's long date for dates.
            // Lower numbers index the engine's date or time format lists, where an index past the
            // end gives an empty pattern.
            if (subFormat == 4)
                text = FormatDateTime(formatString, date);
            else if (category == 2 && subFormat == 3)
                text = FormatLongDate(date);
            else if (subFormat < 4)
                text = FormatDateTime(formats.value(subFormat), date);
            else
                text.clear();
            break;
        }
        case 4: {
            // The texts read "false;true": with "No;Yes", a value of 1 gives "Yes". Without a ';',
            // the whole text is the false text and true prints empty.
            const QString texts = subFormat == 4 ? formatString : e.BoolFormats.value(subFormat);
            const qsizetype split = texts.indexOf(u';');
            const QString falseText = split < 0 ? texts : texts.left(split);
            const QString trueText = split < 0 ? QString() : texts.mid(split + 1);
            text = value.toInt() != 0 ? trueText : falseText;
            break;
        }
        default:
            text.clear();
            break;
        }
    } catch (const std::exception &) {
        // Text under a number format and the like print as they are.
        text = value.toString();
    }
}

QString TfrReport::FormatLongDate(TDateTime value)
{
    // The system locale's long date, cut to at most 1023 characters.
    return QLocale::system().toString(DayCountToDate(value), QLocale::LongFormat).left(1023);
}

// ---- errors

QString UndefinedVariableText(const QString &name)
{
    // The localized message, followed by the name in double quotes.
    return GetLocaleString(55439) + QStringLiteral(" \"") + name + u'"';
}

void ReportExpressionError(const std::exception &error)
{
    TfrGlobals &e = frEngine();
    e.ErrorFlag = true;
    // The message is built from '\r'-separated lines: a heading, the current view's memo lines,
    // the report name, the view name and the exception text. It is stored in ErrorMessage and
    // ErrorFlag is set.
    QString message = GetLocaleString(55200);
    if (e.CurrentView)
        for (const QString &line : e.CurrentView->Memo)
            message += u'\r' + line;
    message += QStringLiteral("\r\r") + GetLocaleString(55201) + u' '
               + (e.CurrentReport ? e.CurrentReport->objectName() : QString()) + u'\r';
    if (e.CurrentView)
        message += GetLocaleString(55202) + u' ' + e.CurrentView->Name + u'\r';
    message += u'\r' + exceptionMessage(error);
    e.ErrorMessage = message;
    // The output report is asked to stop, rather than the error being thrown on.
    if (e.OutputReport)
        e.OutputReport->StopRequested = true;
}
