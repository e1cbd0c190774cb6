/*
 * Keeps a report's data dictionary as name/value lists: variables grouped under categories,
 * aliases for datasets and fields, and aliases for band data sources. It reads and writes the
 * dictionary in a stream, converting the old template record and the old category convention on
 * load. While a report builds, variable and field names are resolved to a dataset and a field and
 * cached under the upper-cased name, so GetValue can read the field directly. Other variables are
 * evaluated by the engine's parser. It also builds alias-filtered lists of datasets, fields, band
 * sources, categories and variables, and maps aliases back to real names.
 */
#include "FR_DataDict.h"

#include "FR_Class.h"
#include "FR_DBSet.h"
#include "FR_Globals.h"
#include "FR_Utils.h"
#include "ReportValues.h"

#include "CodePage.h"
#include "DataSet.h"
#include "Streams.h"

#include <algorithm>

namespace {

void saveList(TStream &stream, const TfrVariables &list)
{
    // Layout: an int count, then a name string and a value string per entry. Values are written as
    // text, so non-string variants come back as strings.
    WriteStreamInt(stream, list.GetCount());
    for (int i = 0; i < list.GetCount(); ++i) {
        WriteStreamString(stream, list.GetName(i));
        WriteStreamString(stream, list.GetValueAt(i).toString());
    }
}

void loadList(TStream &stream, TfrVariables &list)
{
    const qint32 n = ReadStreamInt(stream);
    // Each entry takes at least six bytes: a count beyond the stream's end is a broken record.
    if (n < 0 || qint64(n) * 6 > stream.Size() - stream.Position())
        throw EReadError(QStringLiteral("Stream read error"));
    for (qint32 i = 0; i < n; ++i) {
        const QString name = ReadStreamString(stream);
        const QString value = ReadStreamString(stream);
        list.SetValue(name, Variant(value));
    }
}

QString readShortString(TStream &stream)
{
    // A one-byte length is followed by that many CP1251 bytes, so a string holds at most 255
    // bytes.
    return CP1251ToQString(stream.ReadBytes(stream.ReadByte()));
}

// The record of old templates: entries that name fields or report variables, then the variable list.
void loadOldRecord(TStream &stream, TfrDataDictionary &d)
{
    const qint32 n = ReadStreamInt(stream);
    // Each old entry takes at least eight bytes: a kind byte, an index int and three length bytes.
    if (n < 0 || qint64(n) * 8 > stream.Size() - stream.Position())
        throw EReadError(QStringLiteral("Stream read error"));
    const QStringList &special = frEngine().SpecialNames;
    for (qint32 i = 0; i < n; ++i) {
        const quint8 kind = ReadStreamByte(stream);
        const qint32 index = ReadStreamInt(stream);
        const QString a = readShortString(stream);
        const QString b = readShortString(stream);
        const QString c = readShortString(stream);
        QString value;
        // Kind 1 builds a field reference: a "T" and b "Name" give T."Name". Kind 2 takes b for
        // index 1 and otherwise the engine's special name at that index, which is empty when out
        // of range. Any other kind stores an empty value.
        if (kind == 1)
            value = a + u'.' + u'"' + b + u'"';
        else if (kind == 2)
            value = index == 1 ? b : special.value(index);
        // Keys carry a leading blank so they match the variable lines that start with one.
        d.FieldAliases.SetValue(u' ' + c, Variant(value));
    }
    QStringList lines;
    ReadStoredStrings(stream, lines);
    // Lines with a leading blank take the value stored for them above; other lines get an empty
    // value.
    for (const QString &line : lines) {
        if (line.startsWith(u' '))
            d.Variables.SetValue(line, d.FieldAliases.GetValue(line));
        else
            d.Variables.SetValue(line, Variant(QString()));
    }
    // The aliases only carry values into Variables, so none are kept from an old record.
    d.FieldAliases.Clear();
}

} // namespace

void TfrDataDictionary::ClearCache()
{
    m_cache.clear();
}

void TfrDataDictionary::Clear()
{
    Variables.Clear();
    FieldAliases.Clear();
    BandDatasources.Clear();
}

void TfrDataDictionary::SaveToStream(TStream &stream)
{
    // -2 as a word marks the current layout. LoadFromStream also accepts -1, which gets extra
    // cleanup below.
    WriteStreamWord(stream, quint16(-2));
    saveList(stream, Variables);
    saveList(stream, FieldAliases);
    saveList(stream, BandDatasources);
}

void TfrDataDictionary::LoadFromStream(TStream &stream)
{
    Clear();
    const qint16 signature = qint16(ReadStreamWord(stream));
    if (signature == -1 || signature == -2) {
        loadList(stream, Variables);
        loadList(stream, FieldAliases);
        loadList(stream, BandDatasources);
    } else {
        // Any other first word is the start of an old record, so the two bytes are given back
        // before it is parsed.
        stream.SetPosition(stream.Position() - 2);
        loadOldRecord(stream, *this);
    }
    // Old convention: categories had no leading blank and variables had one; now it is the other way round.
    if (Variables.GetCount() > 0 && !Variables.GetName(0).isEmpty() && !Variables.GetName(0).startsWith(u' ')) {
        for (int i = 0; i < Variables.GetCount(); ++i) {
            const QString name = Variables.GetName(i);
            // Every name is toggled: an old category "Misc" becomes " Misc", and an old variable "
            // Total" becomes "Total".
            Variables.SetName(i, name.startsWith(u' ') ? name.mid(1) : u' ' + name);
        }
    }
    if (signature == -1) {
        // Empty aliases of fields that no longer exist, and band data sources without an alias, carry nothing.
        for (int i = FieldAliases.GetCount() - 1; i >= 0; --i) {
            if (!FieldAliases.GetValueAt(i).toString().isEmpty())
                continue;
            TDataSet *dataset = nullptr;
            QString field;
            // An empty alias is dropped only when its key no longer resolves to a field.
            ResolveFieldReference(FieldAliases.GetName(i), dataset, field);
            if (field.isEmpty())
                FieldAliases.Delete(i);
        }
        for (int i = BandDatasources.GetCount() - 1; i >= 0; --i)
            if (BandDatasources.GetValueAt(i).toString().isEmpty())
                BandDatasources.Delete(i);
    }
}

void TfrDataDictionary::LoadDictionaryFile(const QString &fileName)
{
    TMemoryStream stream;
    stream.LoadFromFile(fileName);
    ReadStreamByte(stream); // the version, whatever it is
    LoadFromStream(stream);
}

void TfrDataDictionary::SaveDictionaryFile(const QString &fileName)
{
    TMemoryStream stream;
    // This is the version byte that LoadDictionaryFile skips.
    WriteStreamByte(stream, 24);
    SaveToStream(stream);
    SaveStreamToFile(stream, fileName);
}

// ---- look-ups during a build

namespace {

// The last "." that is not inside double quotes; -1 when none.
qsizetype lastPointOutsideQuotes(const QString &text)
{
    // Example: Table."a.b" gives 5, the point after Table, because the point inside the quotes is
    // ignored.
    qsizetype found = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'"')
            quoted = !quoted;
        else if (text[i] == u'.' && !quoted)
            found = i;
    }
    return found;
}

} // namespace

bool TfrDataDictionary::CacheReference(const QString &name, const QString &reference)
{
    // The look-up starts from the current band's dataset. A reference that yields no dataset or no
    // field caches nothing and returns false.
    TDataSet *dataset = CurrentDataSet();
    QString field;
    ResolveFieldReference(reference, dataset, field);
    if (!dataset || field.isEmpty())
        return false;
    // Keys are upper-cased, so later look-ups ignore case.
    m_cache.insert(TextToUpper(name), CacheRecord{dataset, field});
    return true;
}

bool TfrDataDictionary::IsVariable(const QString &name)
{
    if (m_cache.contains(TextToUpper(name)))
        return true;
    const int i = Variables.IndexOf(name);
    // A dictionary variable counts as a variable even when its value is no resolvable field
    // reference. One that does resolve gets cached for GetValue.
    if (i >= 0) {
        const Variant value = Variables.GetValueAt(i);
        if (!value.isNull() && value.toString().contains(u'.'))
            CacheReference(name, value.toString());
        return true;
    }
    QString reference = name;
    const qsizetype point = lastPointOutsideQuotes(name);
    // Example: with aliases Table1 = Customers and Table1.FNAME = Full name, Customers."Full name"
    // maps to dataset Table1, then to field FNAME, giving Table1."FNAME".
    if (point >= 0) {
        const QString dataset = GetRealDataSetName(name.left(point));
        QString field = name.mid(point + 1);
        if (field.size() >= 2 && field.startsWith(u'"') && field.endsWith(u'"'))
            field = field.mid(1, field.size() - 2);
        for (int k = 0; k < FieldAliases.GetCount(); ++k) {
            const QString key = FieldAliases.GetName(k);
            if (FieldAliases.GetValueAt(k).toString().compare(field, Qt::CaseInsensitive) == 0
                && key.startsWith(dataset, Qt::CaseInsensitive) && key.contains(u'.')) {
                field = key.mid(key.lastIndexOf(u'.') + 1);
                break;
            }
        }
        reference = dataset + QStringLiteral(".\"") + field + u'"';
    }
    return CacheReference(name, reference);
}

bool TfrDataDictionary::CachedValue(const QString &name, Variant &value)
{
    const auto cached = m_cache.constFind(TextToUpper(name));
    if (cached == m_cache.cend())
        return false;
    TDataSet *dataset = cached->DataSet;
    // The field is looked up again after Open, because the first look-up ran on a closed dataset.
    TField *field = dataset ? dataset->FindField(cached->FieldName) : nullptr;
    if (dataset && !dataset->Active()) {
        dataset->Open();
        field = dataset->FindField(cached->FieldName);
    }
    value = Variant::Null();
    if (field)
        GetFieldValue(field, value);
    // A cached name is answered even when its field is gone, with a null value.
    return true;
}

Variant TfrDataDictionary::GetValue(const QString &name)
{
    if (Variant value; CachedValue(name, value))
        return value;
    const int i = Variables.IndexOf(name);
    if (i < 0)
        return Variant::Null();
    const TfrVariables &script = frEngine().ScriptVariables;
    // A script variable of the same name overrides the dictionary's value, but only for names the
    // dictionary lists.
    if (script.IndexOf(name) >= 0)
        return script.GetValue(name);
    const Variant value = Variables.GetValueAt(i);
    // Non-string values and empty strings are returned as they are; any other string is an
    // expression.
    if (!value.isString() || value.toString().isEmpty())
        return value;
    // Variables whose values name each other would never finish.
    const QString key = TextToUpper(name);
    // With A = "B + 1" and B = "A", evaluating A reaches B and then A again, which throws.
    if (m_evaluating.contains(key))
        throw EParserError(UndefinedVariableText(name));
    m_evaluating.insert(key);
    try {
        const Variant result = frEngine().Parser().Evaluate(value.toString());
        // The key is removed on success and on failure alike, so a later call can evaluate the
        // variable again.
        m_evaluating.remove(key);
        return result;
    } catch (...) {
        m_evaluating.remove(key);
        throw;
    }
}

bool TfrDataDictionary::IsDataSetEnabled(const QString &name) const
{
    for (const QString &entry : DisabledDatasets) {
        // A trailing * disables every name with that prefix, matched case-sensitively, so "Tmp*"
        // disables TmpOrders. Other entries must equal the name, ignoring case.
        if (entry.endsWith(u'*') ? name.startsWith(entry.left(entry.size() - 1))
                                 : entry.compare(name, Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

// ---- lists

namespace {

QObject *reportOwner()
{
    TfrReport *report = frEngine().CurrentReport;
    // Components are gathered from the report's parent, and there are none when no report is
    // current.
    return report ? report->parent() : nullptr;
}

// Only the names that are keys of the aliases stay, each replaced by its alias when it has one; then sorted.
void applyAliases(QStringList &list, const TfrVariables &aliases)
{
    // Without aliases every name stays.
    if (aliases.GetCount() > 0) {
        QStringList kept;
        for (const QString &name : list) {
            const int i = aliases.IndexOf(name);
            if (i < 0)
                continue;
            const QString alias = aliases.GetValueAt(i).toString();
            kept << (alias.isEmpty() ? name : alias);
        }
        list = kept;
    }
    list.sort(Qt::CaseInsensitive);
}

} // namespace

void TfrDataDictionary::GetDataSetList(QStringList &list) const
{
    CollectComponentNames(reportOwner(), TDataSet::staticMetaObject, list, nullptr);
    // Disabled datasets are removed before aliases replace the names.
    list.erase(std::remove_if(list.begin(), list.end(), [this](const QString &n) { return !IsDataSetEnabled(n); }),
               list.end());
    applyAliases(list, FieldAliases);
}

void TfrDataDictionary::GetFieldList(const QString &dataSetName, QStringList &list) const
{
    list.clear();
    QString name = dataSetName;
    TDataSet *dataset = nullptr;
    try {
        dataset = qobject_cast<TDataSet *>(FindReportComponent(name));
        // A name that finds no component is taken as an alias and mapped to its real dataset name,
        // which then also forms the alias keys below.
        if (!dataset) {
            name = GetRealDataSetName(dataSetName);
            dataset = qobject_cast<TDataSet *>(FindReportComponent(name));
        }
        ListDataSetFields(dataset, list);
    } catch (const std::exception &) {
        // A dataset that cannot list its fields shows none.
        list.clear();
        return;
    }
    // This runs backwards because removeAt shifts later fields. An empty alias hides a field, and
    // any other alias replaces its name; keys look like Table1.FNAME.
    for (int i = int(list.size()) - 1; i >= 0; --i) {
        const int k = FieldAliases.IndexOf(name + u'.' + list[i]);
        if (k < 0)
            continue;
        const QString alias = FieldAliases.GetValueAt(k).toString();
        if (alias.isEmpty())
            list.removeAt(i);
        else
            list[i] = alias;
    }
}

void TfrDataDictionary::GetBandDataSourceList(QStringList &list) const
{
    CollectComponentNames(reportOwner(), TfrDataset::staticMetaObject, list, nullptr);
    applyAliases(list, BandDatasources);
}

void TfrDataDictionary::GetCategoryList(QStringList &list) const
{
    list.clear();
    for (int i = 0; i < Variables.GetCount(); ++i) {
        const QString name = Variables.GetName(i);
        // Category entries are the names with a leading blank, returned without it.
        if (name.startsWith(u' '))
            list << name.mid(1);
    }
}

void TfrDataDictionary::GetVariableList(const QString &category, QStringList &list) const
{
    list.clear();
    int i = 0;
    // A category's variables are the entries after its own, up to the next category or an empty
    // name. An unknown category leaves i at the count, so nothing is listed.
    while (i < Variables.GetCount() && Variables.GetName(i).compare(u' ' + category, Qt::CaseInsensitive) != 0)
        ++i;
    for (++i; i < Variables.GetCount(); ++i) {
        const QString name = Variables.GetName(i);
        if (name.isEmpty() || name.startsWith(u' '))
            break;
        list << name;
    }
}

// ---- aliases

namespace {

QString keyOfAlias(const TfrVariables &list, const QString &alias)
{
    // The first entry whose value matches the alias, ignoring case, gives its key; with no match
    // the alias itself is returned.
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetValueAt(i).toString().compare(alias, Qt::CaseInsensitive) == 0)
            return list.GetName(i);
    return alias;
}

} // namespace

QString TfrDataDictionary::GetRealDataSetName(const QString &alias) const
{
    return keyOfAlias(FieldAliases, alias);
}

QString TfrDataDictionary::GetRealFieldName(const QString &alias) const
{
    const QString key = GetRealDataSetName(alias);
    // Example: Full name maps to Table1.FNAME and then to FNAME. A key with no point is returned
    // whole, since lastIndexOf gives -1.
    return key.mid(key.lastIndexOf(u'.') + 1);
}

QString TfrDataDictionary::GetRealDataSourceName(const QString &alias) const
{
    return keyOfAlias(BandDatasources, alias);
}

QString TfrDataDictionary::GetAliasName(const QString &name) const
{
    // Field aliases are searched before band data source aliases. An entry whose alias is empty
    // returns an empty string.
    int i = FieldAliases.IndexOf(name);
    if (i >= 0)
        return FieldAliases.GetValueAt(i).toString();
    i = BandDatasources.IndexOf(name);
    if (i >= 0)
        return BandDatasources.GetValueAt(i).toString();
    return name;
}

TDataSet *CurrentDataSet()
{
    TfrGlobals &e = frEngine();
    TfrReport *report = e.CurrentReport;
    if (!report)
        return nullptr;
    // The report's own data source is used unless, on a page of type 0, the current band's kind
    // leads to an existing data band.
    QObject *source = report->Dataset;
    TfrPage *page = e.ActivePage;
    if (e.CurrentBand && page && page->Type == 0) {
        int type = -1;
        switch (e.CurrentBand->BandType) {
        // Titles, page bands, master bands and group bands read from the master data band. Detail,
        // subdetail and cross bands read from their own data band.
        case btReportTitle: case btReportSummary: case btPageHeader: case btPageFooter: case btMasterHeader:
        case btMasterData: case btMasterFooter: case btGroupHeader: case btGroupFooter: type = btMasterData; break;
        case btDetailData: case btDetailFooter: type = btDetailData; break;
        case btSubDetailData: case btSubDetailFooter: type = btSubDetailData; break;
        case btCrossData: case btCrossFooter: type = btCrossData; break;
        default: break;
        }
        if (type >= 0 && page->BandsByType[size_t(type)])
            source = page->BandsByType[size_t(type)]->DataSource;
    }
    auto *db = qobject_cast<TfrDBDataSet *>(source);
    // Only a TfrDBDataSet yields a dataset; any other source gives null.
    return db ? db->GetSourceDataSet() : nullptr;
}
