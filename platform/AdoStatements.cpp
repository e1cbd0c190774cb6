/*
 * Splits command texts around their ":NAME" and "?" parameters, reads which columns an insert or
 * update fills straight from a parameter, holds a finished statement's rows for a QSqlQuery, and
 * caches split and prepared texts per connection. StatementCache::entry is the hub: it splits a
 * text once, numbers its markers into slots, and classifies it by its first word. For an insert or
 * update, it also maps the written columns from marker index to slot. run then executes the text
 * through the engine's execute, keeping the prepared statement only for cacheable texts.
 * RowsResult either serves its rows forward-only to a query or hands them over whole through
 * takeRows, after which it holds none.
 */
#include "AdoStatements.h"

#include "DatabaseError.h"

#include <QHash>

namespace {

// A digit cannot start a name, so ":1" is not taken for a parameter.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Where the text goes on after a comment that starts at `i`; `i` itself when no comment starts there.
qsizetype pastComment(const QString &text, qsizetype i)
{
    const qsizetype n = text.size();
    // With fewer than two characters left, no comment marker can start here.
    if (i + 1 >= n)
        return i;
    if (text.at(i) == u'-' && text.at(i + 1) == u'-') {
        // A line comment is passed together with its newline; an unclosed one runs to the end of
        // the text.
        const qsizetype eol = text.indexOf(u'\n', i);
        return eol < 0 ? n : eol + 1;
    }
    if (text.at(i) == u'/' && text.at(i + 1) == u'*') {
        const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
        return close < 0 ? n : close + 2;
    }
    return i;
}

// The first word of a statement, in lower case, past blanks, comments and opening brackets.
QString firstWord(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Skipping brackets and comments makes "(select ...)" and "-- note\nINSERT ..." give "select"
    // and "insert".
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isSpace() || c == u'(')
            ++i;
        else if (const qsizetype past = pastComment(text, i); past != i)
            i = past;
        else
            break;
    }
    qsizetype end = i;
    // Only letters count, so "select*" still gives "select".
    while (end < n && text.at(end).isLetter())
        ++end;
    return text.mid(i, end - i).toLower();
}

} // namespace

SplitStatement splitParameters(const QString &text)
{
    SplitStatement out;
    const qsizetype n = text.size();
    const QChar *s = text.constData();
    auto at2 = [&](qsizetype i, char a, char b) { return i + 1 < n && s[i] == QLatin1Char(a) && s[i + 1] == QLatin1Char(b); };
    qsizetype pieceStart = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        // A doubled quote inside a literal reads as a close and an immediate reopen, so the scan
        // stays inside it: in 'it''s' the quote at index 3 closes, and the one at index 4 opens
        // again up to index 6.
        if (c == u'\'' || c == u'"') {
            const qsizetype close = text.indexOf(c, i + 1);
            i = close < 0 ? n : close + 1;
        } else if (at2(i, '-', '-')) {
            const qsizetype eol = text.indexOf(u'\n', i);
            // Stops at the newline; the next pass steps over it as an ordinary character.
            i = eol < 0 ? n : eol;
        } else if (at2(i, '/', '*')) {
            const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else if (at2(i, '$', '$')) {
            const qsizetype close = text.indexOf(QLatin1String("$$"), i + 2);
            i = close < 0 ? n : close + 2;
        } else if (at2(i, ':', ':')) {
            i += 2;
        } else if (c == u'?') {
            // A "?" ends the current piece and adds an empty name: a positional value.
            out.pieces << text.mid(pieceStart, i - pieceStart);
            out.names << QString();
            pieceStart = ++i;
        } else if (c == u':' && i + 1 < n && isNameStart(s[i + 1])) {
            qsizetype end = i + 1;
            while (end < n && isNameChar(s[end]))
                ++end;
            out.pieces << text.mid(pieceStart, i - pieceStart);
            out.names << text.mid(i + 1, end - i - 1);
            pieceStart = i = end;
        } else {
            ++i;
        }
    }
    // The tail is always added, so pieces has one more entry than names; an empty text gives one
    // empty piece.
    out.pieces << text.mid(pieceStart);
    return out;
}

namespace {

// A piece of a statement as the reader of written columns sees it.
struct Token
{
    enum Kind { Word, Marker, Punct, Other };
    Kind kind = Other;
    QString text; // a word or a punctuation character
    // For a Marker, its index among the statement's markers; -1 for other kinds.
    int marker = -1;
};

// The tokens of one piece of text between markers: quoted texts, numbers and operators are opaque, comments go.
void tokenize(const QString &piece, std::vector<Token> &out)
{
    const qsizetype n = piece.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = piece.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (const qsizetype past = pastComment(piece, i); past != i) {
            i = past;
        } else if (c == u'\'') {
            qsizetype close = i + 1;
            // Two adjacent quotes are stepped over together as an escaped quote; an unclosed
            // literal runs to the end, and i goes past n, ending the loop.
            while (close < n && (piece.at(close) != u'\'' || (close + 1 < n && piece.at(close + 1) == u'\'')))
                close += piece.at(close) == u'\'' ? 2 : 1;
            out.push_back({ Token::Other, {}, -1 });
            i = close + 1;
        } else if (c == u'"') {
            const qsizetype close = piece.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? n : close;
            // A quoted name becomes a plain Word without its quotes, so it can match as a table or
            // column name.
            out.push_back({ Token::Word, piece.mid(i + 1, end - i - 1), -1 });
            i = end + 1;
        } else if (isNameStart(c)) {
            qsizetype end = i + 1;
            // Dots and "$" stay inside a word, so "ZOLT.CUSTOMER" is one token that unqualified
            // later trims.
            while (end < n && (isNameChar(piece.at(end)) || piece.at(end) == u'.' || piece.at(end) == u'$'))
                ++end;
            out.push_back({ Token::Word, piece.mid(i, end - i), -1 });
            i = end;
        } else if (c == u'(' || c == u')' || c == u',' || c == u'=' || c == u';') {
            out.push_back({ Token::Punct, QString(c), -1 });
            ++i;
        } else {
            // Digits and operators become one Other token per character; item only counts tokens,
            // so a number like 12 makes the value more than a bare marker.
            out.push_back({ Token::Other, QString(c), -1 });
            ++i;
        }
    }
}

// A name without what qualifies it ("ZOLT.CUSTOMER", "C.SURNAME"), upper-cased.
QString unqualified(const QString &name)
{
    // Without a dot, lastIndexOf gives -1, and the whole name is kept.
    return name.mid(name.lastIndexOf(u'.') + 1).toUpper();
}

class WrittenReader
{
public:
    explicit WrittenReader(const SplitStatement &split)
    {
        for (qsizetype i = 0; i < split.pieces.size(); ++i) {
            tokenize(split.pieces.at(i), m_tokens);
            // A marker follows every piece but the last, matching names having one entry fewer
            // than pieces.
            if (i < split.names.size())
                m_tokens.push_back({ Token::Marker, {}, int(i) });
        }
    }

    WrittenColumns read()
    {
        WrittenColumns out;
        // An insert without a column list ("insert into T values ...") is not read and gives
        // nothing.
        if (word("insert") && word("into") && name(out.table) && punct(u'('))
            return insert(out) ? out : WrittenColumns();
        // The insert attempt may have consumed tokens, so the update attempt starts again from the
        // first.
        m_at = 0;
        if (word("update") && name(out.table))
            return update(out) ? out : WrittenColumns();
        return {};
    }

private:
    bool insert(WrittenColumns &out)
    {
        QStringList columns;
        do {
            QString column;
            if (!name(column))
                return false;
            columns << column;
        } while (punct(u','));
        if (!punct(u')') || !word("values"))
            return false;
        // Each row of a multi-row insert must give exactly one value per column; any mismatch
        // makes the whole statement give nothing.
        do {
            if (!punct(u'('))
                return false;
            for (qsizetype c = 0; c < columns.size(); ++c) {
                // With several rows, the same column can be listed once per row, each with its own
                // marker.
                const int marker = item();
                if (marker >= 0)
                    out.columns.append({ columns.at(c), marker });
                // Values are separated by commas, and the last one must be followed by ")".
                if (!punct(c + 1 == columns.size() ? u')' : u','))
                    return false;
            }
        } while (punct(u','));
        return true;
    }

    bool update(WrittenColumns &out)
    {
        // An alias may stand between the table and "set".
        if (!word("set")) {
            QString alias;
            if (!name(alias) || !word("set"))
                return false;
        }
        // Assignments go on while a comma follows; item stops at "where", "from" or "returning",
        // so the loop ends there.
        do {
            QString column;
            if (!name(column) || !punct(u'='))
                return false;
            const int marker = item();
            if (marker >= 0)
                out.columns.append({ column, marker });
        } while (punct(u','));
        return true;
    }

    // Reads one value up to the comma or closing bracket that ends it; its marker when it is a parameter alone.
    int item()
    {
        // Nested brackets are counted so that a top-level "," or ")" ends the value: "coalesce(:A,
        // 0)" is read whole and gives -1, and ":A + 1" gives -1 too; only ":A" alone gives its
        // marker.
        const size_t start = m_at;
        int depth = 0;
        while (m_at < m_tokens.size()) {
            const Token &t = m_tokens[m_at];
            if (t.kind == Token::Punct && depth == 0
                && (t.text == QLatin1String(",") || t.text == QLatin1String(")") || t.text == QLatin1String(";")))
                break;
            if (t.kind == Token::Word && depth == 0
                && (isWord(t, "where") || isWord(t, "from") || isWord(t, "returning")))
                break;
            if (t.kind == Token::Punct && t.text == QLatin1String("("))
                ++depth;
            else if (t.kind == Token::Punct && t.text == QLatin1String(")"))
                --depth;
            ++m_at;
        }
        return m_at == start + 1 && m_tokens[start].kind == Token::Marker ? m_tokens[start].marker : -1;
    }

    static bool isWord(const Token &t, const char *w)
    {
        return t.kind == Token::Word && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool word(const char *w)
    {
        if (m_at < m_tokens.size() && isWord(m_tokens[m_at], w)) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool name(QString &out)
    {
        if (m_at >= m_tokens.size() || m_tokens[m_at].kind != Token::Word)
            return false;
        // Qualified column names are trimmed: "C.SURNAME" gives "SURNAME".
        out = unqualified(m_tokens[m_at++].text);
        return true;
    }
    bool punct(QChar c)
    {
        if (m_at < m_tokens.size() && m_tokens[m_at].kind == Token::Punct && m_tokens[m_at].text == QString(c)) {
            ++m_at;
            return true;
        }
        return false;
    }

    std::vector<Token> m_tokens;
    size_t m_at = 0;
};

} // namespace

WrittenColumns writtenColumns(const SplitStatement &split)
{
    return WrittenReader(split).read();
}

RowsResult::RowsResult(const QSqlDriver *driver, QSqlRecord record, ResultRows rows, int rowsAffected)
    : QSqlResult(driver)
    , m_record(std::move(record))
    , m_rows(std::move(rows))
    , m_columns(m_record.count())
    , m_rowsAffected(rowsAffected)
{
    // Starting before the first row lets QSqlQuery::next move to row 0; a statement without
    // columns is marked as not a select, so size answers -1.
    setForwardOnly(true);
    setSelect(m_columns > 0);
    setActive(true);
    setAt(QSql::BeforeFirstRow);
}

RowsResult::RowsResult(const QSqlDriver *driver, QSqlRecord record, ValueRows rows, int rowsAffected)
    : RowsResult(driver, std::move(record), ResultRows(), rowsAffected)
{
    // The delegated constructor starts with an empty packed set; switching to value rows makes
    // rowCount and data read m_values instead.
    m_packed = false;
    m_values = std::move(rows);
}

ResultRows RowsResult::takeRows()
{
    ResultRows rows;
    if (m_packed) {
        // The swap leaves m_rows empty, so a second call answers no rows.
        rows.swap(m_rows);
    } else {
        rows.reserve(m_values.size());
        for (std::vector<QVariant> &values : m_values) {
            // Each value row is packed into a TRowValues, and its vector is emptied at once, so at
            // most one row exists in both forms.
            rows.emplace_back(values);
            values = {};
        }
        m_values = {};
    }
    // Moving past the end keeps the owning query from reading rows that are gone.
    setAt(QSql::AfterLastRow);
    return rows;
}

QVariant RowsResult::data(int i)
{
    // Out of range row or column gives an invalid QVariant, which isNull reports as null.
    if (at() < 0 || at() >= rowCount() || i < 0 || i >= m_columns)
        return {};
    if (!m_packed)
        return m_values[size_t(at())][size_t(i)];
    return m_rows[size_t(at())].value(size_t(i));
}

bool RowsResult::isNull(int i)
{
    return data(i).isNull();
}

bool RowsResult::fetch(int i)
{
    if (i < 0 || i >= rowCount())
        return false;
    setAt(i);
    return true;
}

StatementCache::StatementCache(const QSqlDriver *driver, int &prepareCount, QChar marker)
    : m_driver(driver)
    , m_prepareCount(prepareCount)
    , m_marker(marker)
{
}

StatementCache::Entry &StatementCache::entry(const QString &commandText)
{
    if (auto it = m_entries.find(commandText); it != m_entries.end()) {
        // A hit moves its text to the front of the recency list; splice keeps the iterators stored
        // in entries valid.
        m_recency.splice(m_recency.begin(), m_recency, it->second.recency);
        return it->second;
    }

    auto text = std::make_shared<Text>();
    const SplitStatement split = splitParameters(commandText);
    // A name used twice is one value; a "?" is always a value of its own.
    QHash<QString, int> slotOfName;
    QList<int> slotOfMarker;
    text->engineText = split.pieces.first();
    for (qsizetype i = 0; i < split.names.size(); ++i) {
        const QString &name = split.names.at(i);
        int slot = int(text->slotNames.size());
        if (name.isEmpty()) {
            text->slotNames << QString();
        } else if (const auto found = slotOfName.constFind(name.toUpper()); found != slotOfName.cend()) {
            slot = found.value();
        } else {
            slotOfName.insert(name.toUpper(), slot);
            text->slotNames << name;
        }
        slotOfMarker << slot;
        text->engineText += m_marker + QString::number(slot + 1) + split.pieces.at(i + 1);
    }
    static const QStringList cached = {QStringLiteral("select"), QStringLiteral("insert"), QStringLiteral("update"),
                                       QStringLiteral("delete"), QStringLiteral("with"), QStringLiteral("values")};
    static const QStringList schema = {QStringLiteral("create"), QStringLiteral("alter"),  QStringLiteral("drop"),
                                       QStringLiteral("truncate"), QStringLiteral("grant"), QStringLiteral("revoke"),
                                       QStringLiteral("comment"), QStringLiteral("attach"), QStringLiteral("detach"),
                                       QStringLiteral("reindex")};
    const QString word = firstWord(commandText);
    text->cacheable = cached.contains(word);
    text->changesSchema = schema.contains(word);
    // Written columns come as marker indexes; slotOfMarker turns them into the slots that values
    // are bound by.
    if (word == QLatin1String("insert") || word == QLatin1String("update")) {
        const WrittenColumns written = writtenColumns(split);
        text->writtenTable = written.table;
        for (const auto &[column, marker] : written.columns)
            text->writtenColumns.append({ column, slotOfMarker.at(marker) });
    }

    m_recency.push_front(commandText);
    // The new text is placed at the front; eviction then drops texts from the back while the count
    // is above Capacity.
    Entry &added = m_entries[commandText];
    added.text = std::move(text);
    added.recency = m_recency.begin();

    // Evicted prepared statements are gathered and handed to release in one call, after the maps
    // no longer refer to them.
    std::vector<std::unique_ptr<Prepared>> evicted;
    while (m_entries.size() > size_t(Capacity)) {
        const auto oldest = m_entries.find(m_recency.back());
        if (oldest->second.prepared)
            evicted.push_back(std::move(oldest->second.prepared));
        m_entries.erase(oldest);
        m_recency.pop_back();
    }
    if (!evicted.empty())
        release(std::move(evicted));
    return added;
}

std::shared_ptr<const StatementCache::Text> StatementCache::text(const QString &commandText)
{
    return entry(commandText).text;
}

RowsResult *StatementCache::run(const QString &commandText, const Text &text, const QList<BoundValue> &values,
                                const TPackPlan *plan)
{
    if (text.cacheable)
        return execute(text, entry(commandText).prepared, true, values, plan);
    // A text that is not cacheable is prepared into a local holder with keep false, and is dropped
    // when run returns.
    std::unique_ptr<Prepared> once;
    try {
        RowsResult *result = execute(text, once, false, values, plan);
        // The cache is cleared after a schema change whether the statement succeeded or failed, so
        // no kept prepared statement outlives the schema it was prepared against.
        if (text.changesSchema)
            clear();
        return result;
    } catch (const EDatabaseError &) {
        if (text.changesSchema)
            clear();
        throw;
    }
}

void StatementCache::clear()
{
    // Prepared statements are moved out before the maps are cleared, then released in a single
    // call.
    std::vector<std::unique_ptr<Prepared>> all;
    for (auto &[text, e] : m_entries)
        if (e.prepared)
            all.push_back(std::move(e.prepared));
    m_entries.clear();
    m_recency.clear();
    if (!all.empty())
        release(std::move(all));
}
