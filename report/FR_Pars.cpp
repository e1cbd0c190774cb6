/*
 * Turns template expressions into a postfix text with one character per operator, evaluates that
 * text on a small operand stack, and keeps a list of named values plus a splitter that collects
 * function calls from expressions. Evaluate caches each expression's postfix form, then
 * EvaluatePostfix walks it and hands names, bracketed expressions and unknown functions to
 * OnGetValue and OnFunction. COPY, IF, STRTODATE and STRTOTIME are handled here by evaluating
 * their argument texts recursively, which is why one depth counter, guarded by DepthGuard, bounds
 * the whole recursion. Positions count from 1 throughout, and at() yields a null character outside
 * the text.
 */
#include "FR_Pars.h"

#include "Formats.h"
#include "FormatSettings.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// Operator codes of the postfix text; the one-character operators stand for themselves.
enum : char16_t {
    // Every code lies below the space character, so no code can be mistaken for a printable
    // operator or operand character of the postfix text.
    opGreaterEq = 1,
    opLessEq = 2,
    opNotEqual = 3,
    opOr = 4,
    opAnd = 5,
    opInt = 6,
    opFrac = 7,
    opNegate = 9,
    opPlus = 10,
    opStr = 11,
    opNot = 12,
    opMod = 13,
    opRound = 14,
};

// Deep enough for any expression a template holds; bounds the recursion through bracketed indexes, IF,
// COPY and the callbacks that evaluate their arguments.
const int MaxDepth = 64;
// Caps the operators and open parentheses pending at once in ToPostfix.
const int MaxOperators = 256;
// Caps the operands pending at once in EvaluatePostfix; that stack counts from 1, so slot 0 of its
// array stays unused.
const int StackSlots = 32;

// One-based read that returns a null character outside 1..size, so lookahead such as at(s, i + 1)
// needs no bounds check: at("ab", 3) is 0.
QChar at(const QString &s, int pos)
{
    return pos >= 1 && pos <= s.size() ? s[pos - 1] : QChar(0);
}

// Lower rank binds tighter: INT, FRAC, STR and ROUND bind tightest, then multiplicative and
// logical, then additive, and comparisons bind loosest. ToPostfix pops pending operators whose
// rank is not above the incoming one, so "1+2*3" gives "1 2 3 *+" and "2*3+1" gives "2 3 *1 +".
int rank(QChar op)
{
    switch (op.unicode()) {
    case opGreaterEq: case opLessEq: case opNotEqual: case '<': case '=': case '>': return 3;
    case opOr: case opAnd: case opNot: case opMod: case '*': case '/': return 1;
    case opInt: case opFrac: case opStr: case opRound: return 0;
    case opNegate: case opPlus: case '+': case '-': return 2;
    // No pushed operator ranks 5 or more, so the popping loop never passes an open parenthesis;
    // only ")" removes it.
    case '(': return 5;
    default: return 4;
    }
}

// These take one operand: ToPostfix never lets them pop pending operators, and EvaluatePostfix
// applies them to the top slot.
bool isPrefixOperator(QChar op)
{
    switch (op.unicode()) {
    case opInt: case opFrac: case opNegate: case opPlus: case opStr: case opNot: case opRound: return true;
    default: return false;
    }
}

bool isBinaryOperator(QChar op)
{
    switch (op.unicode()) {
    case opGreaterEq: case opLessEq: case opNotEqual: case opOr: case opAnd: case opMod:
    case '*': case '+': case '-': case '/': case '<': case '=': case '>': return true;
    default: return false;
    }
}

// A comma or a dot may start a number, so ".5" and ",5" both read as numbers.
bool startsNumber(QChar c)
{
    return (c >= '0' && c <= '9') || c == ',' || c == '.';
}

// Matches case-insensitively; 0 means "not a keyword", which the if-with-initializer in ToPostfix
// relies on.
char16_t keywordCode(const QString &word)
{
    static const struct {
        const char *name;
        char16_t code;
    } keywords[] = {{"INT", opInt}, {"FRAC", opFrac}, {"ROUND", opRound}, {"OR", opOr},
                    {"AND", opAnd}, {"NOT", opNot},   {"STR", opStr},     {"MOD", opMod}};
    for (const auto &k : keywords)
        if (word.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.code;
    return 0;
}

// Drops the opening quote and the closing one if present, then turns doubled quotes into single
// ones: "'it''s'" gives "it's", and the unterminated "'ab" gives "ab".
QString unquote(const QString &literal)
{
    QString inner = literal.mid(1, literal.size() - (literal.size() > 1 && literal.endsWith('\'') ? 2 : 1));
    return inner.replace(QLatin1String("''"), QLatin1String("'"));
}

// Within 1e-10 of a whole number the value is taken as that number, so that sums of decimal fractions
// that land a hair below an integer do not lose a unit under INT.
double snapped(double v)
{
    const double nearest = roundHalfEven(v);
    return std::fabs(v - nearest) < 1e-10 ? nearest : v;
}

// Comparisons give the integers 1 and 0, so they combine with AND, which multiplies, and with NOT,
// which tests for 0.
Variant comparison(bool result)
{
    return Variant(result ? 1 : 0);
}

// Two strings compare by their character codes, case-sensitive; anything else by the Variant's rules.
int compareValues(const Variant &a, const Variant &b)
{
    // QString::compare returns any sign-carrying value; clamping makes it -1, 0 or 1 like the
    // other branch.
    if (a.isString() && b.isString())
        return qBound(-1, a.toString().compare(b.toString()), 1);
    switch (VarCompareValue(a, b)) {
    case VarCompareResult::LessThan: return -1;
    case VarCompareResult::Equal: return 0;
    case VarCompareResult::GreaterThan: return 1;
    case VarCompareResult::NotEqual: break;
    }
    return 2; // unordered: only "<>" holds
}

// Arithmetic and logical operators return first; only comparison codes reach compareValues below.
Variant binary(QChar op, const Variant &a, const Variant &b)
{
    switch (op.unicode()) {
    case '+': return a + b;
    case '-': return a - b;
    // AND is multiplication, so 1 AND 0 gives 0 and 2 AND 3 gives 6.
    case '*': case opAnd: return a * b;
    case opOr: return Variant::logicalOr(a, b);
    case opMod: return Variant::mod(a, b);
    // Division by zero gives 0 rather than an error.
    case '/':
        if (b == Variant(0))
            return Variant(0);
        return a / b;
    }
    const int order = compareValues(a, b);
    switch (op.unicode()) {
    case '<': return comparison(order == -1);
    case '>': return comparison(order == 1);
    case '=': return comparison(order == 0);
    // An unordered pair (order 2) makes both ">=" and "<=" false.
    case opGreaterEq: return comparison(order == 0 || order == 1);
    case opLessEq: return comparison(order == 0 || order == -1);
    case opNotEqual: return comparison(order != 0);
    }
    return Variant();
}

// Applies a prefix operator; a code it does not handle returns the operand unchanged.
Variant unary(QChar op, const Variant &a)
{
    switch (op.unicode()) {
    case opNegate: return -a;
    // NOT gives 1 only for a value equal to 0, and 0 for anything else.
    case opNot: return Variant(a == Variant(0) ? 1 : 0);
    // STR of Null gives an empty text rather than Null.
    case opStr: return a.isNull() ? Variant(QString()) : Variant(a.toString());
    case opRound: {
        // The result stays an int when it fits in 32 bits and becomes a 64-bit value otherwise.
        const qint64 rounded = Round(a.toDouble());
        return rounded == qint64(int(rounded)) ? Variant(int(rounded)) : Variant(rounded);
    }
    // Truncates toward zero after snapping: INT(-2.7) gives -2.
    case opInt: return Variant(std::trunc(snapped(a.toDouble())));
    // Keeps the sign of the value: FRAC(-2.75) gives -0.75.
    case opFrac: {
        const double v = snapped(a.toDouble());
        return Variant(v - std::trunc(v));
    }
    }
    return a;
}

// The templates' COPY: positions count from 1, a start before the text counts from 1, a count of 0 or less
// gives an empty text.
QString copyText(const QString &s, int start, int count)
{
    // COPY('abcdef', 0, 3) gives "abc"; COPY('abc', 4, 1) gives an empty text.
    if (start < 1)
        start = 1;
    if (count <= 0 || start > s.size())
        return QString();
    return s.mid(start - 1, count);
}

// Counts nesting on the shared depth counter for the lifetime of one evaluation.
class DepthGuard
{
public:
    explicit DepthGuard(int &depth)
        : m_depth(depth)
    {
        if (++m_depth > MaxDepth) {
            // A throwing constructor does not run the destructor, so the increment is undone here
            // by hand.
            --m_depth;
            throw EParserError(QCoreApplication::translate("TfrParser", "Expression is too complex"));
        }
    }
    ~DepthGuard() { --m_depth; }

private:
    int &m_depth;
};

} // namespace

// ---- TfrVariables -------------------------------------------------------------------------------------------

void TfrVariables::Assign(const TfrVariables &other)
{
    // Items go in through SetValue, so this list keeps its own sorted mode and a sorted list
    // orders the copied names itself.
    Clear();
    for (const Item &item : other.m_items)
        SetValue(item.name, item.value);
}

void TfrVariables::Clear()
{
    m_items.clear();
}

// Binary search for the first item whose name is not below name by CompareText; with names ["A",
// "C"], "B" gives 1, and a name above all gives the size.
int TfrVariables::SortedPosition(const QString &name) const
{
    int lo = 0, hi = int(m_items.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (CompareText(m_items[mid].name, name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int TfrVariables::IndexOf(const QString &name) const
{
    // Binary search is valid only while the list is kept sorted; otherwise a linear scan. Absent
    // names give -1.
    if (m_sorted) {
        const int i = SortedPosition(name);
        return i < m_items.size() && CompareText(m_items[i].name, name) == 0 ? i : -1;
    }
    for (int i = 0; i < m_items.size(); ++i)
        if (CompareText(m_items[i].name, name) == 0)
            return i;
    return -1;
}

void TfrVariables::SetValue(const QString &name, const Variant &value)
{
    // An existing name keeps its position and only its value changes; a new one goes to its sorted
    // place or to the end.
    const int i = IndexOf(name);
    if (i >= 0)
        m_items[i].value = value;
    else if (m_sorted)
        m_items.insert(SortedPosition(name), Item{name, value});
    else
        m_items.append(Item{name, value});
}

Variant TfrVariables::GetValue(const QString &name) const
{
    const int i = IndexOf(name);
    // An absent name reads as Null, while GetValueAt out of range reads as 0.
    return i >= 0 ? m_items[i].value : Variant::Null();
}

void TfrVariables::Insert(int i, const QString &name)
{
    // An existing name has its value reset to 0 here as well.
    SetValue(name, Variant(0));
    // A sorted list decides positions itself.
    if (m_sorted || i < 0 || i >= m_items.size())
        return;
    // Moves the item to i after it is added: in [a, b], Insert(0, "c") appends c at 2 and moves
    // it, giving [c, a, b].
    m_items.move(IndexOf(name), i);
}

QString TfrVariables::GetName(int i) const
{
    return i >= 0 && i < m_items.size() ? m_items[i].name : QString();
}

// In a sorted list a rename takes the item out and puts it back at its new sorted place, so its
// index may change.
void TfrVariables::SetName(int i, const QString &name)
{
    if (i < 0 || i >= m_items.size())
        return;
    if (!m_sorted) {
        m_items[i].name = name;
        return;
    }
    Item item = m_items.takeAt(i);
    item.name = name;
    m_items.insert(SortedPosition(name), item);
}

Variant TfrVariables::GetValueAt(int i) const
{
    return i >= 0 && i < m_items.size() ? m_items[i].value : Variant(0);
}

void TfrVariables::SetValueAt(int i, const Variant &value)
{
    if (i >= 0 && i < m_items.size())
        m_items[i].value = value;
}

void TfrVariables::Delete(int i)
{
    if (i >= 0 && i < m_items.size())
        m_items.removeAt(i);
}

void TfrVariables::SetSorted(bool flag)
{
    if (flag == m_sorted)
        return;
    m_sorted = flag;
    // Turning sorting off keeps the present order.
    if (!flag)
        return;
    // A stable sort keeps equal names in their previous order, so the backward pass below keeps
    // the first of each run; going backward keeps removals from shifting unvisited items.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const Item &a, const Item &b) { return CompareText(a.name, b.name) < 0; });
    // A sorted list holds every name once.
    for (int i = int(m_items.size()) - 1; i > 0; --i)
        if (CompareText(m_items[i].name, m_items[i - 1].name) == 0)
            m_items.removeAt(i);
}

// ---- Readers ------------------------------------------------------------------------------------------------

QString TfrParser::ReadIdentifier(const QString &s, int &pos) const
{
    // Skips spaces and control characters first, then reads up to a delimiter outside double
    // quotes; pos ends on the delimiter, not past it: "  abc+1" from 1 gives "abc" with pos 6.
    while (pos <= s.size() && at(s, pos).unicode() <= 32)
        ++pos;
    const int start = pos;
    bool quoted = false;
    for (; pos <= s.size(); ++pos) {
        const QChar c = at(s, pos);
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        // Commas are not delimiters here, and neither are the operator codes below 32.
        if (c == '\r' || c == ' ' || c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '/'
            || c == '<' || c == '=' || c == '>' || c == '[')
            break;
    }
    return s.mid(start - 1, pos - start);
}

// pos is on the opening quote; a doubled quote stays inside the literal, and pos ends just past
// the closing quote, or past the end when none comes.
QString TfrParser::ReadQuoted(const QString &s, int &pos) const
{
    const int start = pos;
    // Worked case: "'a''b'+1" from 1 returns "'a''b'" with the quotes kept, and pos becomes 7.
    int i = pos + 1;
    while (i <= s.size()) {
        if (at(s, i) == '\'') {
            if (at(s, i + 1) == '\'') {
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        ++i;
    }
    pos = i;
    return s.mid(start - 1, i - start);
}

// pos is on the opening parenthesis; commas split arguments only at depth 1 and outside single
// quotes, and pos ends just past the matching ")".
void TfrParser::ReadArguments(const QString &s, int &pos, QString &a1, QString &a2, QString &a3) const
{
    a1.clear();
    a2.clear();
    a3.clear();
    // Worked case: "F(1,(2,3))" from 2 gives a1 "1", a2 "(2,3)" and pos 11.
    int depth = 1, argument = 1;
    bool quoted = false;
    int argStart = pos + 1;
    for (int i = pos + 1;; ++i) {
        if (i > s.size())
            throw EParserError(QCoreApplication::translate("TfrParser", "Missing closing parenthesis in expression"));
        const QChar c = at(s, i);
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) {
                const QString text = s.mid(argStart - 1, i - argStart);
                if (argument == 1)
                    a1 = text;
                else if (argument == 2)
                    a2 = text;
                else if (argument == 3)
                    a3 = text;
                pos = i + 1;
                return;
            }
        } else if (c == ',' && depth == 1) {
            (argument == 1 ? a1 : a2) = s.mid(argStart - 1, i - argStart);
            ++argument;
            argStart = i + 1;
        }
    }
}

// Tracks single and double quotes separately, so a bracket inside either kind does not count.
QString ReadBracketed(const QString &s, int &start, int &pos)
{
    if (at(s, pos) != '[')
        return QString();
    int depth = 0;
    bool singleQuoted = false, doubleQuoted = false;
    int i = pos;
    for (; i <= s.size(); ++i) {
        const QChar c = at(s, i);
        if (c == '"' && !singleQuoted)
            doubleQuoted = !doubleQuoted;
        else if (c == '\'' && !doubleQuoted)
            singleQuoted = !singleQuoted;
        else if (!singleQuoted && !doubleQuoted) {
            if (c == '[') {
                if (depth++ == 0)
                    start = i;
            } else if (c == ']' && --depth == 0) {
                break;
            }
        }
    }
    pos = i;
    // start is the one-based position of "[", so as a zero-based index it points just past it:
    // "[a[b]]" gives "a[b]" with pos 6.
    return s.mid(start, pos - start - 1);
}

// ---- Conversion to postfix ----------------------------------------------------------------------------------

QString TfrParser::ToPostfix(const QString &s)
{
    QString out;
    QString stack; // the top is the first character
    // Tells a "-" or "+" that follows an operand (binary) from one that begins an operand (sign).
    bool operandLast = false;

    auto pushOperator = [&](QChar op) {
        // A prefix operator has no left operand to finish, so it never closes pending operators: this is
        // what makes "2 * -3" and "x and not y" work.
        if (!isPrefixOperator(op)) {
            while (!stack.isEmpty() && rank(op) >= rank(stack[0])) {
                out += stack[0];
                stack.remove(0, 1);
            }
        }
        // Only the push is bounded; the operators popped just before it are already in the output.
        if (stack.size() >= MaxOperators)
            throw EParserError(QCoreApplication::translate("TfrParser", "Expression is too complex"));
        stack.prepend(op);
    };

    int i = 1;
    while (i <= s.size()) {
        const QChar c = at(s, i);
        // Spaces and control characters between tokens are skipped.
        if (c.unicode() <= 32) {
            ++i;
        } else if (c == '(') {
            if (stack.size() >= MaxOperators)
                throw EParserError(QCoreApplication::translate("TfrParser", "Expression is too complex"));
            stack.prepend(c);
            operandLast = false;
            ++i;
        } else if (c == ')') {
            // Writes the operators above the nearest "(" and drops it; a ")" without a "(" is
            // ignored.
            const int open = stack.indexOf('(');
            if (open >= 0) {
                out += stack.left(open);
                stack.remove(0, open + 1);
            }
            ++i;
        } else if (c == ';') {
            break;
        } else if (c == '*' || c == '+' || c == '-' || c == '/' || c == '<' || c == '=' || c == '>') {
            QChar op = c;
            const QChar next = at(s, i + 1);
            if (c == '<' && next == '>')
                op = QChar(opNotEqual), ++i;
            else if (c == '>' && next == '=')
                op = QChar(opGreaterEq), ++i;
            else if (c == '<' && next == '=')
                op = QChar(opLessEq), ++i;
            else if (!operandLast && c == '-')
                op = QChar(opNegate);
            else if (!operandLast && c == '+')
                op = QChar(opPlus);
            // Worked case: in "2*-3" the minus follows "*" and becomes negation, giving "2 3 "
            // then negation then "*", which evaluates to -6.
            operandLast = false;
            pushOperator(op);
            ++i;
        } else {
            // After "%" the next character is taken along unread and reading starts one further
            // on; the whole run stays in the operand text.
            const int start = i;
            int pos = i;
            if (c == '%')
                pos = qMin(pos + 2, int(s.size()) + 1);
            const QChar first = at(s, pos);
            QString word;
            bool isWord = false;
            if (first == '\'') {
                ReadQuoted(s, pos);
            } else if (first == '[') {
                int bracketStart = pos;
                ReadBracketed(s, bracketStart, pos);
                pos = qMin(pos + 1, int(s.size()) + 1);
            } else {
                word = ReadIdentifier(s, pos);
                isWord = true;
                if (at(s, pos) == '[') {
                    int bracketStart = pos;
                    ReadBracketed(s, bracketStart, pos);
                    pos = qMin(pos + 1, int(s.size()) + 1);
                    isWord = false;
                }
            }
            // Guarantees at least one character is consumed, so the loop always advances.
            if (pos <= start)
                pos = start + 1;
            const QString operand = s.mid(start - 1, pos - start);
            // Numbers and plain names are written followed by a space, which ends them for
            // ReadIdentifier during evaluation.
            if (startsNumber(c)) {
                out += operand + ' ';
                operandLast = true;
            } else if (const char16_t code = isWord && operand == word ? keywordCode(operand) : 0) {
                operandLast = false;
                pushOperator(QChar(code));
            } else if (isWord && at(s, pos) == '(') {
                // The arguments are read only to find the closing parenthesis; the whole call is
                // copied into the output unchanged and evaluated later by EvaluatePostfix.
                QString a1, a2, a3;
                ReadArguments(s, pos, a1, a2, a3);
                out += s.mid(start - 1, pos - start);
                operandLast = true;
            } else {
                out += operand + ' ';
                operandLast = true;
            }
            i = pos;
        }
    }
    // Pending operators follow, the most recent first; any unclosed "(" goes too and
    // EvaluatePostfix skips it.
    out += stack;
    return out;
}

// ---- Evaluation ---------------------------------------------------------------------------------------------

Variant TfrParser::Evaluate(const QString &expr)
{
    // When full, the whole cache is dropped rather than one entry.
    constexpr qsizetype KeptExpressions = 256;
    auto kept = m_postfixes.constFind(expr);
    if (kept == m_postfixes.cend()) {
        if (m_postfixes.size() >= KeptExpressions)
            m_postfixes.clear();
        kept = m_postfixes.insert(expr, ToPostfix(expr));
    }
    // A copy: evaluating may evaluate other expressions, and those may clear what is kept.
    const QString postfix = *kept;
    return EvaluatePostfix(postfix);
}

Variant TfrParser::EvaluatePostfix(const QString &p)
{
    DepthGuard guard(m_depth);
    Variant stack[StackSlots + 1];
    // An expression that pushes nothing evaluates to 0.
    stack[1] = Variant(0);
    int count = 0;

    // Hands back a fresh Unassigned slot that the caller fills.
    auto push = [&]() -> Variant & {
        if (count >= StackSlots)
            throw EParserError(QCoreApplication::translate("TfrParser", "Expression is too complex"));
        stack[++count] = Variant();
        return stack[count];
    };
    auto missingOperand
        = []() { return EParserError(QCoreApplication::translate("TfrParser", "Missing operand in expression")); };

    int i = 1;
    while (i <= p.size()) {
        const QChar c = at(p, i);
        // Unary plus has no effect, and parentheses left over from ToPostfix are skipped.
        if (c == ' ' || c == QChar(opPlus) || c == '(' || c == ')') {
            ++i;
        } else if (isBinaryOperator(c)) {
            if (count < 2)
                throw missingOperand();
            stack[count - 1] = binary(c, stack[count - 1], stack[count]);
            --count;
            ++i;
        } else if (isPrefixOperator(c)) {
            if (count < 1)
                throw missingOperand();
            stack[count] = unary(c, stack[count]);
            ++i;
        } else if (c == '[') {
            // The inner text goes to OnGetValue as it stands; pos ends on "]", hence the step past
            // it below.
            int start = i, pos = i;
            const QString inner = ReadBracketed(p, start, pos);
            Variant &slot = push();
            if (OnGetValue)
                OnGetValue(inner, slot);
            else
                slot = Variant::Null();
            i = pos + 1;
        } else if (c == '\'') {
            int pos = i;
            const QString literal = ReadQuoted(p, pos);
            push() = Variant(unquote(literal));
            i = pos;
        } else {
            int pos = i;
            const QString word = ReadIdentifier(p, pos);
            // Nothing readable here: skip one character so the loop advances.
            if (word.isEmpty()) {
                i = pos + 1;
                continue;
            }
            if (startsNumber(word[0])) {
                // Both "," and "." become the locale's decimal separator before conversion, so
                // "1.5" and "1,5" read alike.
                QString number = word;
                for (QChar &ch : number)
                    if (ch == ',' || ch == '.')
                        ch = FormatSettings().DecimalSeparator;
                push() = Variant(StrToFloat(number));
            } else if (word.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
                push() = Variant(true);
            } else if (word.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
                push() = Variant(false);
            } else if (at(p, pos) == '[') {
                // name[expr] is rewritten as a call: A[2] evaluates "GETARRAY(A, 2)", which
                // reaches OnFunction through CallFunction with the texts "A" and " 2" unevaluated.
                int start = pos;
                const QString index = ReadBracketed(p, start, pos);
                pos = qMin(pos + 1, int(p.size()) + 1);
                const Variant value = Evaluate(QStringLiteral("GETARRAY(") + word + QStringLiteral(", ") + index + ')');
                push() = value;
            } else if (at(p, pos) == '(') {
                QString a1, a2, a3;
                ReadArguments(p, pos, a1, a2, a3);
                // Function names reach CallFunction in upper case; plain names reach OnGetValue in
                // upper case too, unlike bracketed texts.
                const Variant value = CallFunction(TextToUpper(word), a1, a2, a3);
                push() = value;
            } else {
                Variant &slot = push();
                if (OnGetValue)
                    OnGetValue(TextToUpper(word), slot);
                else
                    slot = Variant::Null();
            }
            i = pos;
        }
    }
    // The result is the bottom slot: if operands are left over, as with "1 2 ", the first one, 1,
    // is returned.
    return stack[1];
}

Variant TfrParser::CallFunction(const QString &name, const QString &a1, const QString &a2, const QString &a3)
{
    // Arguments arrive as texts; each built-in evaluates the ones it needs, sharing the depth
    // counter with this evaluation.
    if (name == QLatin1String("COPY")) {
        // Start and count go through their text form and StrToInt.
        const QString text = Evaluate(a1).toString();
        const int start = StrToInt(Evaluate(a2).toString());
        const int count = StrToInt(Evaluate(a3).toString());
        return Variant(copyText(text, start, count));
    }
    if (name == QLatin1String("IF")) {
        // Only the chosen branch is evaluated, so the other may hold anything.
        const Variant condition = Evaluate(a1);
        // A Boolean condition (a field, TRUE) chooses directly; anything else is read as a number.
        const bool chosen = condition.type() == VarType::Boolean ? condition.toBool()
                                                  : std::trunc(StrToFloat(condition.toString())) != 0;
        // Worked case: a condition of 0.5 truncates to 0 and picks the third argument.
        return Evaluate(chosen ? a2 : a3);
    }
    if (name == QLatin1String("STRTODATE"))
        return Variant::Date(StrToDate(Evaluate(a1).toString()));
    if (name == QLatin1String("STRTOTIME"))
        return Variant::Date(StrToTime(Evaluate(a1).toString()));
    Variant value;
    // Other functions receive their raw argument texts wrapped in Variants, not their values.
    if (OnFunction)
        OnFunction(name, Variant(a1), Variant(a2), Variant(a3), value);
    else
        value = Variant::Null();
    return value;
}

// ---- Function splitter --------------------------------------------------------------------------------------

TfrFunctionSplitter::TfrFunctionSplitter(const QStringList *matchFuncs, QStringList *splitTo,
                                         const TfrVariables *variables)
    : m_matchFuncs(matchFuncs)
    , m_splitTo(splitTo)
    , m_variables(variables)
{
}

void TfrFunctionSplitter::SplitVariable(const QString &name)
{
    // A variable whose value names itself, directly or through others, is searched once.
    const QString key = name.toUpper();
    // Keys are upper-cased, so names differing only in case count as the same variable.
    if (m_expanding.contains(key))
        return;
    m_expanding.insert(key);
    Split(m_variables->GetValue(name).toString());
    m_expanding.remove(key);
}

// Quoted literals are not searched; past MaxDepth the text is skipped quietly instead of throwing
// as evaluation does.
void TfrFunctionSplitter::Split(const QString &expr)
{
    const QString s = expr.trimmed();
    if (s.isEmpty() || s[0] == '\'' || m_depth >= MaxDepth)
        return;
    ++m_depth;
    // Restores the depth on every exit from this call, thrown errors included.
    struct Leave {
        int &depth;
        ~Leave() { --depth; }
    } leave{m_depth};

    int i = 1;
    while (i <= s.size()) {
        int k = i;
        if (at(s, k) == '[') {
            int start = k;
            const QString inner = ReadBracketed(s, start, k);
            // A bracketed text that names a variable searches that variable's value; otherwise the
            // text itself is searched.
            if (m_variables && m_variables->IndexOf(inner) >= 0)
                SplitVariable(inner);
            else
                Split(inner);
            ++k;
        } else {
            const QString word = m_parser.ReadIdentifier(s, k);
            // ReadIdentifier returns exactly the characters from the word's start to k, so this is
            // the word's first position.
            const int wordStart = k - int(word.size());
            if (at(s, k) == '(') {
                QString a1, a2, a3;
                m_parser.ReadArguments(s, k, a1, a2, a3);
                // Arguments are searched before the call itself is added, so inner calls come
                // before outer ones.
                Split(a3);
                Split(a2);
                Split(a1);
                // The text added runs from the function name through its closing parenthesis.
                if (m_matchFuncs && m_matchFuncs->contains(word, Qt::CaseInsensitive))
                    m_splitTo->append(s.mid(wordStart - 1, k - wordStart));
            } else if (m_variables && !word.isEmpty() && m_variables->IndexOf(word) >= 0) {
                SplitVariable(word);
            } else {
                // A single operator or space is stepped over; any other character that starts no
                // word ends the search.
                const QChar c = at(s, k);
                if (c == '\r' || c == ' ' || c == '*' || c == '+' || c == '-' || c == '/' || c == '<' || c == '='
                    || c == '>')
                    ++k;
                else if (word.isEmpty())
                    break;
            }
        }
        i = k;
    }
}
