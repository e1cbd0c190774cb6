#include "Kyv_Dbf.h"

#include "uRegisterTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>

#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

DBFHandle handle(void *h)
{
    return static_cast<DBFHandle>(h);
}

bool isOemPage(int languageDriver)
{
    return languageDriver == 0x26 || languageDriver == 0x65; // the Russian OEM pages
}

bool isWindowsPage(int languageDriver)
{
    return languageDriver == 0x57 || languageDriver == 0xC9; // the ANSI page, Russian Windows
}

struct DbfCloser
{
    void operator()(DBFInfo *h) const
    {
        if (h)
            DBFClose(h);
    }
};
using DbfPtr = std::unique_ptr<DBFInfo, DbfCloser>;

// The library opens "<the name without its extension>.dbf", or ".DBF", never the name it is handed: a table chosen
// as "pay.001" was read from a "pay.dbf" lying beside it, another table, and one named "pay.Dbf" could not be
// opened at all. While a table is opened, the library's tries at the table itself open the file chosen; the rest
// (its code page file) go where the library looks for them.
thread_local const char *t_chosenTable = nullptr;

SAFile openChosenTable(const char *name, const char *access)
{
    static const SAHooks defaults = [] {
        SAHooks hooks;
        SASetupDefaultHooks(&hooks);
        return hooks;
    }();
    const size_t length = std::strlen(name);
    const bool table
        = length >= 4 && (std::strcmp(name + length - 4, ".dbf") == 0 || std::strcmp(name + length - 4, ".DBF") == 0);
    return defaults.FOpen(table && t_chosenTable ? t_chosenTable : name, access);
}

DBFHandle openTable(const QString &fileName, const char *access)
{
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = openChosenTable;
    const QByteArray path = QFile::encodeName(fileName);
    t_chosenTable = path.constData();
    DBFHandle h = DBFOpenLL(path.constData(), access, &hooks);
    t_chosenTable = nullptr;
    return h;
}

// The table's language byte: from the header, or from the "LDID/n" text shapelib keeps for it.
int languageDriverOf(DBFHandle h)
{
    if (h->iLanguageDriver > 0)
        return h->iLanguageDriver;
    const char *page = DBFGetCodePage(h);
    if (page && qstrncmp(page, "LDID/", 5) == 0)
        return QByteArray(page + 5).toInt();
    return 0;
}

// Whether a sum keeps its kopecks written with so many figures after the point.
bool fitsDecimals(double value, int decimals)
{
    if (decimals >= 2)
        return true;
    const double scale = std::pow(10.0, decimals);
    return std::llround(std::nearbyint(value * scale) / scale * 100) == std::llround(value * 100);
}

// Whether a text is written in a field of numbers as it stands: plain figures without zeros before them.
bool readsAsNumber(const QString &text)
{
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    return ok && QString::number(number) == text;
}

// `lossy` tells whether a text of the record holds characters the page writes as "?".
bool writeRecord(DBFHandle h, int row, const TDbfRecord &record, CodePage page, const QSet<QString> &whole,
    const QString &fileName, QString &error, bool &lossy)
{
    lossy = false;
    for (const auto &[name, value] : record) {
        const bool unwritable = value.typeId() == QMetaType::QString && !canEncodeText(value.toString(), page);
        lossy = lossy || unwritable;
        const int field = DBFGetFieldIndex(h, name.toLatin1().constData());
        if (field < 0) {
            error = QStringLiteral("В файле ") + fileName + QStringLiteral(" нет поля ") + name;
            return false;
        }
        char fieldName[12] = {};
        int width = 0;
        int decimals = 0;
        const DBFFieldType type = DBFGetFieldInfo(h, field, fieldName, &width, &decimals);
        bool ok = false;
        // Sums are the records' doubles. In a text field a sum is written in plain figures: the variant's own text
        // writes a million as "1e+06", which the partner reads as another amount or none.
        const bool sum = value.typeId() == QMetaType::Double;
        const QString text
            = sum ? QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest) : value.toString();
        if (type == FTString) {
            QByteArray bytes = encodeText(text, page);
            // A key cut to the field would name another record of the partner's (accounts 101 and 102 both as 10),
            // and a sum cut to it another amount.
            if (bytes.size() > width && (whole.contains(name) || sum)) {
                error = QStringLiteral("Ошибка записи поля %1 в файл %2: значение %3 длиннее поля (%4 знаков)")
                            .arg(name, fileName, text)
                            .arg(width);
                return false;
            }
            // A key the table's page cannot write would reach the partner with "?" in its place.
            if (whole.contains(name) && unwritable) {
                error = QStringLiteral("Ошибка записи поля %1 в файл %2: в значении %3 есть знаки, которых нет в "
                                       "кодировке %4")
                            .arg(name, fileName, text, TKyv_Dbf::PageName(page));
                return false;
            }
            bytes.truncate(width);
            ok = DBFWriteStringAttribute(h, row, field, bytes.constData());
        } else if (sum && !fitsDecimals(value.toDouble(), decimals)) {
            // The field's figures after the point round the kopecks away: 12.50 would reach the partner as 12.
            error = QStringLiteral("Ошибка записи поля %1 в файл %2: значение %3 не помещается в поле (%4 знаков "
                                   "после запятой)")
                        .arg(name, fileName, QString::number(value.toDouble(), 'f', 2))
                        .arg(decimals);
            return false;
        } else if (whole.contains(name) && !sum && !readsAsNumber(text)) {
            // An account in a field of numbers reaches the partner as the number it reads as: 00101 as 101, А-12
            // as 0, by which the partner finds another customer or none.
            const QString written
                = type == FTInteger ? QString::number(value.toInt()) : QString::number(value.toDouble(), 'f', decimals);
            error = QStringLiteral("Ошибка записи поля %1 в файл %2: значение %3 в числовом поле стало бы %4")
                        .arg(name, fileName, text, written);
            return false;
        } else if (type == FTInteger && !sum) {
            ok = DBFWriteIntegerAttribute(h, row, field, value.toInt());
        } else {
            ok = DBFWriteDoubleAttribute(h, row, field, value.toDouble());
        }
        if (!ok && type != FTString) {
            // The library refuses a number with more figures than its field: the operator widens the field or
            // looks at the amount, which is named.
            error = QStringLiteral("Ошибка записи поля %1 в файл %2: значение %3 не помещается в поле (%4 знаков)")
                        .arg(name, fileName,
                            sum ? QString::number(value.toDouble(), 'f', std::min(decimals, 2)) : value.toString())
                        .arg(width);
            return false;
        }
        if (!ok) {
            error = QStringLiteral("Ошибка записи поля ") + name + QStringLiteral(" в файл ") + fileName;
            return false;
        }
    }
    return true;
}

// Whether the table written counts `count` records in its header and holds them all: its length is the header's and
// the records', an end mark after them or not.
bool holdsRecords(const QString &fileName, qsizetype count)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(12);
    if (header.size() < 12)
        return false;
    auto u8 = [&header](int i) { return quint64(static_cast<unsigned char>(header.at(i))); };
    const quint64 records = u8(4) | u8(5) << 8 | u8(6) << 16 | u8(7) << 24;
    const quint64 length = (u8(8) | u8(9) << 8) + records * (u8(10) | u8(11) << 8);
    const quint64 size = quint64(file.size());
    return records == quint64(count) && (size == length || size == length + 1);
}

} // namespace

CodePage TKyv_Dbf::ReadingCodePage(int languageDriver)
{
    return isWindowsPage(languageDriver) ? CodePage::CP1251 : CodePage::CP866;
}

CodePage TKyv_Dbf::WritingCodePage(int languageDriver)
{
    return isOemPage(languageDriver) ? CodePage::CP866 : CodePage::CP1251;
}

QString TKyv_Dbf::PageName(CodePage page)
{
    return page == CodePage::CP866 ? QStringLiteral("CP866") : QStringLiteral("Windows-1251");
}

TKyv_Dbf::TKyv_Dbf(const QString &fileName)
    : m_fileName(fileName)
{
    const QString notATable = RegisterText("dbfNotTable").arg(fileName);
    QFile file(fileName);
    // The system's own reason reads in the system's language: the two an operator can mend are said in the
    // interface's.
    if (!file.open(QIODevice::ReadOnly))
        throw EDbfError(
            RegisterText("dbfOpenFailed")
                .arg(fileName, RegisterText(QFileInfo::exists(fileName) ? "fileUnreadable" : "fileMissing")));
    const QByteArray header = file.read(32);
    if (header.size() < 32)
        throw EDbfError(notATable);
    auto u8 = [&header](int i) { return quint32(static_cast<unsigned char>(header.at(i))); };
    const quint32 records = u8(4) | u8(5) << 8 | u8(6) << 16 | u8(7) << 24;
    const quint32 headerLength = u8(8) | u8(9) << 8;
    const quint32 recordLength = u8(10) | u8(11) << 8;
    if (recordLength == 0 || headerLength < 33 || quint64(headerLength) > quint64(file.size()))
        throw EDbfError(notATable);
    // The rows lie between the header and the end of the file, which end marks (0x1A, one or more: a program that
    // added to the table may have closed it again) may close; no record begins with one. A header counting other
    // rows than the file holds is damaged: reading by it would walk past the end or leave rows unread.
    quint64 body = quint64(file.size()) - headerLength;
    const quint64 counted = quint64(records) * recordLength;
    // A few bytes past the counted rows are looked at; many are rows the header does not count.
    if (body > counted && body - counted <= 4096) {
        file.seek(qint64(headerLength + counted));
        const QByteArray after = file.read(qint64(body - counted));
        if (after.count('\x1A') == after.size())
            body = counted;
    }
    if (body % recordLength == 1) {
        file.seek(qint64(file.size()) - 1);
        if (file.read(1) == QByteArray(1, '\x1A'))
            --body;
    }
    if (body % recordLength != 0 || body / recordLength != records) {
        const QString held = body % recordLength == 0
            ? QString::number(body / recordLength)
            : RegisterText("dbfBytesMore").arg(body / recordLength).arg(body % recordLength);
        throw EDbfError(RegisterText("dbfCountDiffers").arg(fileName).arg(records).arg(held));
    }
    m_codePage = ReadingCodePage(static_cast<unsigned char>(header.at(29)));
    file.close();
    m_handle = openTable(fileName, "rb");
    if (!m_handle)
        throw EDbfError(notATable);
    m_recordCount = DBFGetRecordCount(handle(m_handle));
    // A record is its deleted flag and its fields: a header stating longer records reads the bytes after the fields
    // as nothing, and a table whose count was made to agree with them lost its rows there without a word.
    quint32 fields = 1;
    for (int i = 0; i < FieldCount(); ++i) {
        int width = 0;
        DBFGetFieldInfo(handle(m_handle), i, nullptr, &width, nullptr);
        fields += quint32(width);
    }
    if (fields != recordLength) {
        // A refused table is never destroyed: its handle and open file are let go of here.
        DBFClose(handle(m_handle));
        m_handle = nullptr;
        throw EDbfError(RegisterText("dbfLengthDiffers").arg(fileName).arg(recordLength).arg(fields));
    }
}

TKyv_Dbf::~TKyv_Dbf()
{
    if (m_handle)
        DBFClose(handle(m_handle));
}

int TKyv_Dbf::FieldCount() const
{
    return DBFGetFieldCount(handle(m_handle));
}

int TKyv_Dbf::FieldIndex(const QString &name) const
{
    return DBFGetFieldIndex(handle(m_handle), name.toLatin1().constData());
}

int TKyv_Dbf::RequiredField(const QString &name) const
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw EDbfError(RegisterText("dbfNoField").arg(m_fileName, name));
    return i;
}

char TKyv_Dbf::FieldType(int field) const
{
    return DBFGetNativeFieldType(handle(m_handle), field);
}

bool TKyv_Dbf::IsDeleted(int record) const
{
    return DBFIsRecordDeleted(handle(m_handle), record) != 0;
}

QString TKyv_Dbf::AsString(int record, int field) const
{
    const char *text = DBFReadStringAttribute(handle(m_handle), record, field);
    if (!text)
        throw EDbfError(RegisterText("dbfRecordUnreadable").arg(record + 1).arg(m_fileName));
    // Both pages leave the ASCII half as it is: a field of ASCII only (accounts, sums, dates) needs no converter.
    const char *end = text;
    bool ascii = true;
    for (; *end; ++end)
        ascii = ascii && static_cast<unsigned char>(*end) < 0x80;
    if (end == text)
        return {};
    if (ascii)
        return QString::fromLatin1(text, end - text).trimmed();
    return decodeText(QByteArray(text, end - text), m_codePage).trimmed();
}

bool TKyv_Dbf::Refill(const QString &fileName, const QList<TDbfRecord> &records, const QDate &writtenOn,
    const QSet<QString> &wholeFields, QString &error, TUnwritable *unwritable)
{
    const QFileInfo target(fileName);
    // Each refill writes a copy of its own: two workplaces refilling one table at the same moment must neither remove
    // nor rename the copy the other is still writing. shapelib names a table it creates "<base>.dbf": the copy is
    // made under a name of that form.
    const QString stem = target.absoluteDir().filePath(QStringLiteral("~") + target.completeBaseName()
        + QStringLiteral(".refill-") + QString::number(QRandomGenerator::global()->generate64(), 36));
    const QString temp = stem + QStringLiteral(".dbf");
    bool ok = false;
    {
        DbfPtr source(openTable(fileName, "rb"));
        if (!source) {
            error = QStringLiteral("Ошибка открытия файла ") + fileName;
            return false;
        }
        const int language = languageDriverOf(source.get());
        DbfPtr copy(DBFCloneEmpty(source.get(), QFile::encodeName(temp).constData()));
        if (!copy) {
            error = QStringLiteral("Ошибка создания файла ") + temp;
            return false;
        }
        copy->iLanguageDriver = language;
        // The header's date says when the table was last written; a table left with the day the library was made
        // reads as years old to the partner.
        DBFSetLastModifiedDate(copy.get(), writtenOn.year() - 1900, writtenOn.month(), writtenOn.day());
        const CodePage page = WritingCodePage(language);
        ok = true;
        int lossyRecords = 0;
        for (int row = 0; ok && row < records.size(); ++row) {
            bool lossy = false;
            ok = writeRecord(copy.get(), row, records[row], page, wholeFields, fileName, error, lossy);
            lossyRecords += lossy ? 1 : 0;
        }
        if (ok && unwritable)
            *unwritable = { page, lossyRecords };
        if (ok)
            DBFUpdateHeader(copy.get());
    }
    // The library tells no failure of the writes it makes as the copy is closed (the last record, the end mark, the
    // header counting the records), nor does the system before then: a disk that filled meanwhile leaves a table
    // counting records it does not hold. The copy's header and length are read back before it replaces the table.
    if (ok && !holdsRecords(temp, records.size())) {
        error = QStringLiteral("Ошибка записи файла ") + fileName;
        ok = false;
    }
    if (ok && std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(fileName).constData()) != 0) {
        error = QStringLiteral("Ошибка записи файла ") + fileName;
        ok = false;
    }
    if (!ok)
        QFile::remove(temp);
    // A code-page file shapelib may leave beside the copy is not part of the partner's table.
    QFile::remove(stem + QStringLiteral(".cpg"));
    return ok;
}
