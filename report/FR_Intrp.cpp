/*
 * Compiles a template's script (begin ... end, if, repeat, while, for, goto to numbered labels,
 * assignments and calls) into a list of flat lines, runs that list, and hands its expressions to a
 * splitter. CompileScript first lets the recursive-descent Compiler emit lines whose first
 * character gives their kind: a conditional jump or a jump followed by two characters of target
 * line, a call followed by its expression, or else "name value" for an assignment. It then
 * resolves goto labels from the process-wide table and turns each expression into the parser's
 * postfix form. RunScript walks the lines with an index and evaluates through m_parser, whose
 * value and function callbacks come back to this interpreter. The expression recogniser only
 * checks an expression and finds where it ends; the source text it spans is what gets emitted.
 */
#include "FR_Intrp.h"

namespace {

// The first character of a compiled line. lnCondJump jumps to its target when its condition
// evaluates equal to 0 and otherwise falls through; lnJump always jumps; lnCall evaluates its
// expression for its effects. Any other first character is the start of an assignment's variable
// name, which always begins with a letter.
enum : char16_t { lnCondJump = 1, lnJump = 2, lnCall = 3 };

// Counted on the joined buffer, including one '\r' per source line; a longer script is refused
// before parsing starts.
const int BufferSize = 32000;
const int MaxLabels = 101;
// Label digits together with their colon, so at most fifteen digits.
const int MaxLabelName = 16;
// Far below the 16-bit jump targets: an unresolved label keeps its digits where a resolved one keeps its
// target, and no target of a script this size reads as two digits.
const int MaxLines = 12000;
// Blocks, statements and brackets within each other; far beyond what a template's script holds, and shallow
// enough that reading a hostile one cannot run out of stack.
const int MaxNesting = 200;

// The label table is one for the whole process, as the compiled form and the engine expect.
struct Label {
    // The digits and their colon, as "10:"; a goto's digits are looked up with a colon added.
    QString name;
    // The index of the compiled line the label stands before, which is the count of lines emitted
    // when the label was read.
    int line;
};
// Cleared by each CompileScript; the first definition of a name is the one that counts, and later
// ones are ignored.
QList<Label> labels;

// Thrown by Fail to unwind the whole recursive parse; CompileScript turns its text into one error
// with a line and column.
struct CompileError {
    QString text;
};

// Two characters holding a line index, low byte first, as a 16-bit value: 300 gives QChar(44) and
// QChar(1). Emit's MaxLines keeps every index within those 16 bits.
QString lineNumber(int line)
{
    return QString(QChar(line & 0xFF)) + QChar((line >> 8) & 0xFF);
}

// Reads the target lineNumber wrote at positions 1 and 2: QChar(44), QChar(1) gives 44 + 256 =
// 300. A line too short to hold a target gives -1, which ends RunScript's loop.
int targetOf(const QString &line)
{
    if (line.size() < 3)
        return -1;
    return line[1].unicode() + 256 * line[2].unicode();
}

bool isNameStart(QChar c)
{
    return c.isLetter();
}

// '.' and '_' are part of a name, so "Table1.Field" reads as one name; a name can only begin with
// a letter.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == '.' || c == '_';
}

bool isDigit(QChar c)
{
    // ASCII digits only, unlike QChar::isDigit, so labels and numbers take no digits from other
    // scripts.
    return c >= '0' && c <= '9';
}

// A recursive-descent reader over one buffer that holds the whole source. Every reader takes pos,
// a 0-based index into that buffer, by reference and leaves it after what it read. Comments are
// cut out of the buffer as they are met, so later positions shift; m_comments keeps what ErrorText
// needs to map them back. Lines go straight into the caller's list, and jump targets are patched
// once the code they skip has been emitted.
class Compiler
{
public:
    Compiler(const QStringList &source, QStringList &compiled)
        : m_source(source)
        , m_out(compiled)
    {
        // Each source line ends in '\r', so a line end counts as a blank, ends a '//' comment, and
        // gives ErrorText one extra character per line to count. Tabs become single blanks, so
        // each column is still one character.
        for (const QString &line : source) {
            QString copy = line;
            copy.replace('\t', ' ');
            m_buf += copy + '\r';
        }
    }

    bool TooLong() const { return m_buf.size() > BufferSize; }

    // Reads the single statement that starts the buffer (a begin ... end block is needed to hold
    // several); a blank script emits nothing.
    void Compile()
    {
        int pos = 0;
        if (!m_buf.trimmed().isEmpty())
            Statement(pos);
    }

    QString ErrorText(const QString &text) const
    {
        int begin = m_lastToken;
        while (begin < m_buf.size() && m_buf[begin].unicode() <= 32)
            ++begin;
        // Comments were removed left to right, so each recorded position is one of the buffer as it is now.
        int offset = begin + 1;
        for (const auto &[at, length] : m_comments)
            if (at <= begin)
                offset += length;
        for (int i = 0; i < m_source.size(); ++i) {
            const int span = int(m_source[i].size()) + 1;
            if (offset <= span)
                return QStringLiteral("Line %1/%2: %3").arg(i + 1).arg(offset).arg(text);
            offset -= span;
        }
        return QStringLiteral("Line %1/0: %2").arg(m_source.size() + 1).arg(text);
    }

private:
    // Out of range it gives QChar(0), which no test here matches, so readers stop at the buffer's
    // end without checks of their own.
    QChar At(int pos) const { return pos >= 0 && pos < m_buf.size() ? m_buf[pos] : QChar(0); }

    // Removes the comment starting at pos, if any, and records it for error positions.
    bool RemoveComment(int pos)
    {
        int end;
        // A '{' comment runs through its '}', and a '//' comment runs through the line's '\r'; an
        // unclosed '{' takes the rest of the buffer.
        if (At(pos) == '{') {
            end = m_buf.indexOf('}', pos);
            end = end < 0 ? int(m_buf.size()) : end + 1;
        } else if (At(pos) == '/' && At(pos + 1) == '/') {
            end = m_buf.indexOf('\r', pos);
            end = end < 0 ? int(m_buf.size()) : end + 1;
        } else {
            return false;
        }
        m_comments.append({pos, end - pos});
        m_buf.remove(pos, end - pos);
        return true;
    }

    void SkipBlanks(int &pos)
    {
        for (;;) {
            // Every character up to code 32 counts as blank, so '\r' and control characters
            // separate tokens; comments are cut out and skipping goes on after them.
            while (pos < m_buf.size() && m_buf[pos].unicode() <= 32)
                ++pos;
            if (!RemoveComment(pos))
                return;
        }
    }

    // Reads one token (upper-cased; one blank at the end of the text) and leaves pos after it; start gets
    // the position of its first character.
    QString Token(int &pos, int *start = nullptr)
    {
        // Set before blanks are skipped; ErrorText skips them itself.
        m_lastToken = pos;
        SkipBlanks(pos);
        const int begin = pos;
        // A token is the whole run of non-blank characters, so "x:=1;" is a single token. Callers
        // test prefixes such as ":=" or ';' and then set pos to the token's start plus what they
        // took. Inside a run that does not begin with a quote, a comment is cut out and the run
        // goes on after it.
        while (pos < m_buf.size() && m_buf[pos].unicode() > 32) {
            if (m_buf[begin] != '\'' && RemoveComment(pos))
                continue;
            ++pos;
        }
        if (start)
            *start = begin;
        const QString token = m_buf.mid(begin, pos - begin).toUpper();
        // At the end of the buffer the token is " ", which callers take as the end of the text.
        return token.isEmpty() ? QStringLiteral(" ") : token;
    }

    QString Peek(int pos, int *start = nullptr)
    {
        // Reads ahead from a copy of pos, but any comment it meets is still cut from the buffer
        // and m_lastToken still moves.
        return Token(pos, start);
    }

    [[noreturn]] void Fail(const QString &text) { throw CompileError{text}; }

    // Counts the depth of one reader call. On overflow it undoes its own count before throwing,
    // because the destructor of an object whose constructor throws never runs.
    class Nested
    {
    public:
        explicit Nested(Compiler &compiler)
            : m_compiler(compiler)
        {
            if (++m_compiler.m_nesting > MaxNesting) {
                --m_compiler.m_nesting;
                m_compiler.Fail(QStringLiteral("Nesting is too deep"));
            }
        }
        ~Nested() { --m_compiler.m_nesting; }
        Nested(const Nested &) = delete;
        Nested &operator=(const Nested &) = delete;

    private:
        Compiler &m_compiler;
    };

    // Appends a line and returns its index for a later Patch. Past MaxLines compiling stops, which
    // keeps every index within lineNumber's 16 bits.
    int Emit(const QString &line)
    {
        if (m_out.size() >= MaxLines)
            Fail(QStringLiteral("Script is too long"));
        m_out.append(line);
        return int(m_out.size()) - 1;
    }

    void Patch(int index, int target)
    {
        // Overwrites characters 1 and 2, where lineNumber(0) wrote a placeholder target.
        QString &line = m_out[index];
        line.replace(1, 2, lineNumber(target));
    }

    static bool IsEnd(const QString &token) { return token == QLatin1String("END") || token == QLatin1String("END;"); }

    void Statement(int &pos)
    {
        const Nested nested(*this);
        int start;
        const int before = pos;
        const QString token = Token(pos, &start);
        // A keyword must stand alone as a blank-delimited run: "begin" opens a block, "BEGIN;"
        // does not. An "end", an "until" or the end of the text is an empty statement, and pos
        // goes back so the enclosing block or repeat reads it. Otherwise digits followed by ':'
        // put a label before the statement, a letter starts an assignment or a call, and anything
        // else is an expression.
        if (token == QLatin1String("BEGIN"))
            Block(pos);
        else if (token == QLatin1String("IF"))
            If(pos);
        else if (token == QLatin1String("REPEAT"))
            Repeat(pos);
        else if (token == QLatin1String("WHILE"))
            While(pos);
        else if (token == QLatin1String("FOR"))
            For(pos);
        else if (token == QLatin1String("GOTO"))
            Goto(pos);
        else if (IsEnd(token) || token == QLatin1String("UNTIL") || token == QLatin1String(" "))
            pos = before;
        else if (isDigit(At(start)) && LabelAt(start, pos))
            Statement(pos);
        else if (isNameStart(At(start)))
            NameStatement(start, pos);
        else
            ExpressionStatement(start, pos);
    }

    // Digits directly followed by ":" (not ":=") define a label for the next line.
    bool LabelAt(int start, int &pos)
    {
        int p = start;
        while (isDigit(At(p)))
            ++p;
        if (At(p) != ':' || At(p + 1) == '=')
            return false;
        const QString name = m_buf.mid(start, p - start + 1);
        if (name.size() > MaxLabelName)
            Fail(QStringLiteral("Label is too long"));
        // A name already in the table keeps its first line. A new name records the index of the
        // next line emitted, the one its statement starts with.
        bool known = false;
        for (const Label &label : labels)
            known = known || label.name == name;
        if (!known) {
            if (labels.size() >= MaxLabels)
                Fail(QStringLiteral("Too many labels"));
            labels.append({name, int(m_out.size())});
        }
        // pos moves past the colon, and Statement then reads the labelled statement.
        pos = p + 1;
        return true;
    }

    void Block(int &pos)
    {
        for (;;) {
            Statement(pos);
            int start;
            const QString token = Peek(pos, &start);
            // A ';' takes only its own character, so the rest of a run like ";x:=1" is read as the
            // next statement. An "end" takes three characters, leaving the ';' of "end;" to the
            // enclosing block.
            if (token.startsWith(';')) {
                pos = start + 1;
            } else if (IsEnd(token)) {
                pos = start + 3;
                return;
            } else {
                Token(pos);
                Fail(QStringLiteral("Need \";\" or \"end\" here"));
            }
        }
    }

    void If(int &pos)
    {
        const QString condition = ExpressionText(pos);
        if (Token(pos) != QLatin1String("THEN"))
            Fail(QStringLiteral("Need \"then\" here"));
        // The conditional jump is taken when the condition is 0, so it skips the then-part; its
        // target 0 is a placeholder that is patched below.
        const int jump = Emit(QString(QChar(lnCondJump)) + lineNumber(0) + condition);
        Statement(pos);
        int start;
        if (Peek(pos, &start) == QLatin1String("ELSE")) {
            pos = start + 4;
            // With an else, the then-part ends in a jump over the else-part, and the conditional
            // jump lands just after that jump. For "if a then b := 1 else b := 2": 0 conditional
            // jump to 3, 1 "b 1", 2 jump to 4, 3 "b 2".
            const int skip = Emit(QString(QChar(lnJump)) + lineNumber(0));
            Patch(jump, int(m_out.size()));
            Statement(pos);
            Patch(skip, int(m_out.size()));
        } else {
            Patch(jump, int(m_out.size()));
        }
    }

    void Repeat(int &pos)
    {
        const int first = int(m_out.size());
        for (;;) {
            Statement(pos);
            int start;
            const QString token = Peek(pos, &start);
            if (token.startsWith(';')) {
                pos = start + 1;
            } else if (token == QLatin1String("UNTIL")) {
                pos = start + 5;
                break;
            } else {
                Token(pos);
                Fail(QStringLiteral("Need \";\" or \"until\" here"));
            }
        }
        // The test comes after the body and jumps back to its first line while the condition is 0,
        // so the body always runs at least once.
        Emit(QString(QChar(lnCondJump)) + lineNumber(first) + ExpressionText(pos));
    }

    void While(int &pos)
    {
        const QString condition = ExpressionText(pos);
        if (Token(pos) != QLatin1String("DO"))
            Fail(QStringLiteral("Need \"do\" here"));
        // Tested before the body: when the condition is 0 it jumps past the closing jump back,
        // patched once the body's length is known.
        const int test = Emit(QString(QChar(lnCondJump)) + lineNumber(0) + condition);
        Statement(pos);
        Emit(QString(QChar(lnJump)) + lineNumber(test));
        Patch(test, int(m_out.size()));
    }

    void For(int &pos)
    {
        int start;
        // Token here only finds where the variable starts, past blanks and comments; the name is
        // then read from there and keeps its case.
        Token(pos, &start);
        pos = start;
        const QString name = ReadName(pos);
        if (name.isEmpty() || !Peek(pos, &start).startsWith(QLatin1String(":=")))
            Fail(QStringLiteral("Need \":=\" here"));
        pos = start + 2;
        Emit(name + ' ' + ExpressionText(pos));
        if (Token(pos) != QLatin1String("TO"))
            Fail(QStringLiteral("Need \"to\" here"));
        const QString limit = ExpressionText(pos);
        if (Token(pos) != QLatin1String("DO"))
            Fail(QStringLiteral("Need \"do\" here"));
        // For "for i := 1 to 3 do x := i": 0 "i 1", 1 conditional jump on "i<=3" to 5, 2 "x i", 3
        // "i i+1", 4 jump to 1. The limit is joined in as text and evaluated again at each test.
        const int test = Emit(QString(QChar(lnCondJump)) + lineNumber(0) + name + QStringLiteral("<=") + limit);
        Statement(pos);
        Emit(name + ' ' + name + QStringLiteral("+1"));
        Emit(QString(QChar(lnJump)) + lineNumber(test));
        Patch(test, int(m_out.size()));
    }

    void Goto(int &pos)
    {
        int start;
        Token(pos, &start);
        pos = start;
        while (isDigit(At(pos)))
            ++pos;
        const QString digits = m_buf.mid(start, pos - start);
        // The digits stand in for a target until CompileScript looks them up as a label.
        Emit(QString(QChar(lnJump)) + digits);
        if (digits.isEmpty())
            Fail(QStringLiteral("\"goto\" label must be a number"));
    }

    QString ReadName(int &pos)
    {
        const int start = pos;
        // Empty when pos is not at a letter; otherwise the name keeps its case and pos stops at
        // its first other character.
        if (!isNameStart(At(pos)))
            return QString();
        while (isNameChar(At(pos)))
            ++pos;
        return m_buf.mid(start, pos - start);
    }

    void NameStatement(int start, int &pos)
    {
        pos = start;
        const QString name = ReadName(pos);
        QString index;
        bool indexed = false;
        // An index must follow the name directly. Because Bracket leaves pos after the ']', index
        // is the text between the brackets.
        if (At(pos) == '[') {
            const int open = pos;
            Bracket(pos);
            index = m_buf.mid(open + 1, pos - open - 2);
            indexed = true;
        }
        int next;
        const QString token = Peek(pos, &next);
        if (token.startsWith(QLatin1String(":="))) {
            pos = next + 2;
            const QString value = ExpressionText(pos);
            // An indexed assignment becomes a call SETARRAY(name, index, value); a plain
            // assignment becomes "name value".
            if (indexed)
                Emit(QString(QChar(lnCall)) + QStringLiteral("SETARRAY(") + name + QStringLiteral(", ") + index
                     + QStringLiteral(", ") + value + ')');
            else
                Emit(name + ' ' + value);
        } else if (!indexed && (token == QLatin1String(";") || token.startsWith(';') || IsEnd(token)
                                || token == QLatin1String("ELSE") || token == QLatin1String(" "))) {
            // A name standing alone before ';', end, else or the end of the text is a call with
            // the single argument 0: "Close" gives "Close(0)".
            Emit(QString(QChar(lnCall)) + name + QStringLiteral("(0)"));
        } else if (!indexed && At(pos) == '(') {
            // A '(' right after the name makes it a function call, read as an expression from the
            // name.
            ExpressionStatement(start, pos);
        } else {
            Token(pos);
            Fail(QStringLiteral("Need \":=\" here"));
        }
    }

    void ExpressionStatement(int start, int &pos)
    {
        pos = start;
        Emit(QString(QChar(lnCall)) + ExpressionText(pos));
    }

    // ---- expression recogniser: checks and measures, the text in between is what is emitted ----

    QString ExpressionText(int &pos)
    {
        SkipBlanks(pos);
        const int start = pos;
        Expression(pos);
        // Returns the source text the expression spans, with comments already cut from it, trimmed
        // of the blanks the readers stepped over at its end.
        return m_buf.mid(start, pos - start).trimmed();
    }

    // Positions pos on the next non-blank character, taking it as the last token read.
    QChar Next(int &pos)
    {
        m_lastToken = pos;
        SkipBlanks(pos);
        return At(pos);
    }

    bool WordAt(int pos, const char *word) const
    {
        const QLatin1String w(word);
        // A case-insensitive compare of the buffer at pos; the character after the word is not
        // examined.
        return m_buf.mid(pos, w.size()).compare(w, Qt::CaseInsensitive) == 0;
    }

    void Expression(int &pos)
    {
        const Nested nested(*this);
        SimpleExpression(pos);
        const QChar c = Next(pos);
        // At most one comparison. The two-character operators are tried first, so "<>" is not read
        // as "<".
        if ((c == '>' && At(pos + 1) == '=') || (c == '<' && (At(pos + 1) == '=' || At(pos + 1) == '>')))
            pos += 2;
        else if (c == '<' || c == '=' || c == '>')
            pos += 1;
        else
            return;
        SimpleExpression(pos);
    }

    void SimpleExpression(int &pos)
    {
        // Terms joined by +, - or OR, read left to right; Term below joins factors by *, /, AND or
        // MOD.
        Term(pos);
        for (;;) {
            const QChar c = Next(pos);
            if (c == '+' || c == '-')
                pos += 1;
            else if (WordAt(pos, "OR"))
                pos += 2;
            else
                return;
            Term(pos);
        }
    }

    void Term(int &pos)
    {
        Factor(pos);
        for (;;) {
            const QChar c = Next(pos);
            if (c == '*' || c == '/')
                pos += 1;
            else if (WordAt(pos, "AND") || WordAt(pos, "MOD"))
                pos += 3;
            else
                return;
            Factor(pos);
        }
    }

    void Factor(int &pos)
    {
        const QChar c = Next(pos);
        if (c == '(') {
            ++pos;
            Expression(pos);
            if (Next(pos) != ')')
                Fail(QStringLiteral("Need \")\" here"));
            ++pos;
        } else if (c == '[') {
            Bracket(pos);
        } else if (c == '+' || c == '-') {
            // The recogniser only measures extent, so a sign or NOT takes a whole expression after
            // it; the emitted text is the same either way.
            ++pos;
            Expression(pos);
        } else if (WordAt(pos, "NOT") && !isNameChar(At(pos + 3))) {
            pos += 3;
            Expression(pos);
        } else if (isNameStart(c)) {
            ReadName(pos);
            // An index must follow the name directly, while blanks may stand before the '(' of
            // arguments.
            if (At(pos) == '[')
                Bracket(pos);
            if (Next(pos) == '(')
                Arguments(pos);
        } else if (isDigit(c)) {
            while (isDigit(At(pos)))
                ++pos;
            // A fraction is taken only when a digit follows the '.', so in "1." the period is left
            // to the caller.
            if (At(pos) == '.' && isDigit(At(pos + 1))) {
                ++pos;
                while (isDigit(At(pos)))
                    ++pos;
            }
        } else if (c == '\'') {
            // pos + 1 and next - 1 shift to and from a count from 1, as in Bracket: pos + 1 is the
            // quote's own place counted that way.
            int next = pos + 1;
            TfrParser().ReadQuoted(m_buf, next);
            pos = next - 1;
        } else {
            // Reported rather than ending the compilation quietly: the owner would run a truncated script.
            Fail(QStringLiteral("Need an expression here"));
        }
    }

    void Arguments(int &pos)
    {
        ++pos;
        if (Next(pos) == ')') {
            ++pos;
            return;
        }
        // Expressions separated by ','. Each separator or the closing ')' is consumed; the end of
        // the buffer reads as QChar(0) and fails.
        for (;;) {
            Expression(pos);
            const QChar c = Next(pos);
            ++pos;
            if (c == ')')
                return;
            if (c != ',')
                Fail(QStringLiteral("Need \",\" or \")\" here"));
        }
    }

    // From an opening "[" to after its matching "]", nesting and quotes skipped.
    void Bracket(int &pos)
    {
        // The expression reader counts from 1: its position of the closing "]" is ours of the character after.
        int start = pos + 1, closing = pos + 1;
        ReadBracketed(m_buf, start, closing);
        pos = closing;
        if (closing > m_buf.size())
            Fail(QStringLiteral("Need \"]\" here"));
    }

    const QStringList &m_source;
    QStringList &m_out;
    QString m_buf;
    QList<QPair<int, int>> m_comments; // buffer position and length of each removed comment
    // Start of the last token read, before its blanks; errors are reported at this position.
    int m_lastToken = 0;
    int m_nesting = 0;
};

} // namespace

// Positions here count from 1, as in the compiled lines' readers: CopyToEnd("abc", 2) gives "bc",
// and 0 or 1 gives the whole text.
QString CopyToEnd(const QString &s, int from)
{
    return from <= 1 ? s : s.mid(from - 1);
}

// From the 1-based pos, skips blanks and returns the next run of non-blanks, leaving pos on the
// character after it. In "x 1+2" from 1 it returns "x" with pos 2, and CopyToEnd then gives "
// 1+2".
QString ReadWord(const QString &s, int &pos)
{
    while (pos <= s.size() && s[pos - 1].unicode() <= 32)
        ++pos;
    const int start = pos;
    while (pos <= s.size() && s[pos - 1].unicode() > 32)
        ++pos;
    return s.mid(start - 1, pos - start);
}

TfrInterpretator::TfrInterpretator()
{
    // Routes the parser's name and function lookups back to this object, so values and calls
    // during RunScript come through GetValue and DoFunction.
    m_parser.OnGetValue = [this](const QString &name, Variant &value) { GetValue(name, value); };
    m_parser.OnFunction = [this](const QString &name, const Variant &p1, const Variant &p2, const Variant &p3,
                                 Variant &val) { DoFunction(name, p1, p2, p3, val); };
}

// Here a name yields nothing and value is left as it came; SetValue drops its value, and
// DoFunction leaves val untouched.
void TfrInterpretator::GetValue(const QString &, Variant &)
{
}

void TfrInterpretator::SetValue(const QString &, const Variant &)
{
}

void TfrInterpretator::DoFunction(const QString &, const Variant &, const Variant &, const Variant &, Variant &)
{
}

void TfrInterpretator::CompileScript(const QStringList &source, QStringList &compiled, QStringList &errors)
{
    compiled.clear();
    errors.clear();
    // The label table is process-wide and would otherwise still hold the labels of an earlier
    // script.
    labels.clear();
    Compiler compiler(source, compiled);
    // A script that is too long gets one error and no lines.
    if (compiler.TooLong()) {
        errors.append(QStringLiteral("Script is too long"));
        return;
    }
    // A parse error ends compilation with one error holding its line and column; the lines emitted
    // up to that point stay and are still converted below.
    try {
        compiler.Compile();
    } catch (const CompileError &e) {
        errors.append(compiler.ErrorText(e.text));
    }

    // A second pass over every line. A jump whose text is label digits gets its target; an already
    // resolved jump matches no label, since its two characters could only both be digits for a
    // target above MaxLines. Expressions become postfix behind their prefix: three characters for
    // a conditional jump, one for a call, the name and a blank for an assignment.
    for (QString &line : compiled) {
        try {
            switch (line.isEmpty() ? 0 : line[0].unicode()) {
            case lnJump: {
                const QString name = line.mid(1) + ':';
                for (const Label &label : labels)
                    if (label.name == name) {
                        line = line.left(1) + lineNumber(label.line);
                        break;
                    }
                break;
            }
            case lnCondJump:
                line = line.left(3) + m_parser.ToPostfix(line.mid(3));
                break;
            case lnCall:
                line = line.left(1) + m_parser.ToPostfix(line.mid(1));
                break;
            default: {
                int pos = 1;
                const QString name = ReadWord(line, pos);
                line = name + ' ' + m_parser.ToPostfix(CopyToEnd(line, pos));
                break;
            }
            }
        } catch (const Exception &e) {
            // A failed conversion adds an error and leaves that line as it was, so each failing
            // line adds its own error; an exception without a message is reported as a missing
            // ")".
            errors.append(e.message().isEmpty() ? QStringLiteral("Need \")\" here") : e.message());
        }
    }
}

void TfrInterpretator::RunScript(const QStringList &compiled)
{
    const int count = int(compiled.size());
    int i = 0;
    // The run ends when the index leaves 0 to count - 1: a jump patched to the line after the
    // last, a target of -1, or an unresolved label. An unresolved two-digit label "12" makes a
    // three-character jump read as 49 + 256 × 50 = 12849, past any script.
    while (i >= 0 && i < count) {
        const QString &line = compiled[i];
        const char16_t kind = line.isEmpty() ? 0 : line[0].unicode();
        if (kind == lnCondJump) {
            const Variant value = m_parser.EvaluatePostfix(CopyToEnd(line, 4));
            // Jumps only when the condition equals 0; any other value goes on to the next line.
            i = value == Variant(0) ? targetOf(line) : i + 1;
        } else if (kind == lnJump) {
            // A jump whose label was never defined still holds the label's digits: it ends the run.
            i = line.size() == 3 ? targetOf(line) : count;
        } else if (kind == lnCall) {
            const QString text = CopyToEnd(line, 2);
            // A call whose stored text reads EXIT(0), in any case, ends the run before anything is
            // evaluated.
            if (text.toUpper() == QLatin1String("EXIT(0)"))
                return;
            m_parser.EvaluatePostfix(text);
            ++i;
        } else {
            // Assignment: the first word is the name, and the rest is its postfix value, handed to
            // SetValue.
            int pos = 1;
            const QString name = ReadWord(line, pos);
            SetValue(name, m_parser.EvaluatePostfix(CopyToEnd(line, pos)));
            ++i;
        }
    }
}

void TfrInterpretator::SplitScriptExpressions(const QStringList &compiled, const QStringList &matchFuncs,
                                              const TfrVariables *variables, QStringList &splitTo)
{
    // Each line's expression part, past the same prefixes RunScript skips, goes to one splitter
    // built over matchFuncs, splitTo and variables; jump lines have no expression and are passed
    // over.
    TfrFunctionSplitter splitter(&matchFuncs, &splitTo, variables);
    for (const QString &line : compiled) {
        const char16_t kind = line.isEmpty() ? 0 : line[0].unicode();
        if (kind == lnCondJump) {
            splitter.Split(CopyToEnd(line, 4));
        } else if (kind == lnCall) {
            splitter.Split(CopyToEnd(line, 2));
        } else if (kind != lnJump) {
            int pos = 1;
            ReadWord(line, pos);
            splitter.Split(CopyToEnd(line, pos));
        }
    }
}
