/*
 * Keeps the one process-wide settings instance and moves it to and from an XML settings file.
 * LoadSettings reloads the single file storage and keeps a copy of a file it could read only in
 * part. It then has readPreferencesFromStorage fill AppSettings() and FormatSettings() key by key
 * under "<section>\<key>", each key falling back to TAppSettings::defaults() or a default
 * TFormatSettings. SaveSettings writes the same keys back through persistPreferencesToStorage and
 * flushes. Stored passwords pass through EncipherText and DecipherText. Off Windows, exchange
 * paths that name a drive letter are mapped to the documents folder by LocalExchangePath.
 */
#include "uSettings.h"

#include "FormatSettings.h"
#include "Money.h"
#include "Services.h"
#include "XmlSettingsStorage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

// The key is cycled over the bytes by both EncipherText and DecipherText; with any other key,
// values already stored no longer decipher to their old text.
const QByteArray cipherKey = QByteArrayLiteral("Velmora-tarvik");

QString voyagerPasswordDefault()
{
    // The VoyagerPassword value a fresh installation starts with, and the value a stored password
    // that fails to decipher falls back to.
    return QStringLiteral("voyager");
}

// A character code key ("dateSeparator"): a key that is missing, not a number or not a character keeps
// the default.
QChar readCharacter(const TXmlSettingsStorage &storage, const QString &path, QChar defaultValue)
{
    // The default's code is passed as the integer default, so a missing key comes back as the
    // default itself; 46 gives '.', while 0, a negative code or 70000 are refused and keep the
    // default.
    const int code = storage.readInteger(path, defaultValue.unicode());
    return code > 0 && code <= 0xFFFF ? QChar(code) : defaultValue;
}

} // namespace

TAppSettings TAppSettings::defaults()
{
    // Members with initializers keep them; only the values that must be computed are set here.
    TAppSettings s;
    s.VoyagerPassword = voyagerPasswordDefault();
    s.UILanguage = DefaultUILanguage();
    // Held in enciphered form, the same form a value read from the file has.
    s.gDbUserName = EncipherText(QStringLiteral("ZOLT"));
    // Mapped like a value read from the file, so off Windows a fresh installation starts in the
    // documents folder rather than on a drive letter.
    s.Erip202DocPath = LocalExchangePath(QStringLiteral("C:\\"));
    s.Erip210DocPath = LocalExchangePath(QStringLiteral("C:\\"));
    s.BankDbfFilePath = LocalExchangePath(QStringLiteral("C:\\b7003SKIT.dbf"));
    return s;
}

TAppSettings &AppSettings()
{
    // Built on the first call (exactly once, as C++ guarantees for a function-local static), so
    // anything that reads the settings before LoadSettings sees the defaults.
    static TAppSettings settings = TAppSettings::defaults();
    return settings;
}

QString LocalExchangePath(const QString &path)
{
#ifdef Q_OS_WIN
    // On Windows a drive letter is usable as it stands, so every value passes through.
    return path;
#else
    // "C:\", "c:/exports/", "D:": a drive letter, a colon and a separator or nothing more.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:([\\\\/]|$)"));
    // Paths without a leading drive letter, such as "/home/x/exports" or "exports", are returned
    // unchanged.
    if (!drive.match(path).hasMatch())
        return path;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A platform with no documents location falls back to the home folder.
    if (documents.isEmpty())
        documents = QDir::homePath();
    if (!documents.endsWith(QLatin1Char('/')))
        documents += QLatin1Char('/');
    // What follows the last separator is a file's name; a folder's value ends with its separator.
    const qsizetype last = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    // "C:\b7003SKIT.dbf" has its last separator at 2, so mid(3) keeps "b7003SKIT.dbf" in the
    // documents folder; "C:\" and "c:/exports/" end on their separator and give the documents
    // folder itself (the subfolder is dropped); "D:" has no separator, and mid(2) is empty.
    return documents + path.mid(last >= 0 ? last + 1 : 2);
#endif
}

QString DefaultUILanguage(const QLocale &locale)
{
    return locale.language() == QLocale::Russian ? QStringLiteral("ru") : QStringLiteral("en");
}

QString EncipherText(const QString &plain)
{
    // Works on UTF-8 bytes, so a Cyrillic letter takes two bytes and two positions of the key
    // cycle.
    QByteArray bytes = plain.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ cipherKey[i % cipherKey.size()] ^ char(i * 31));
    // Two uppercase hex digits per byte, so the result is pure ASCII and twice as long as the
    // UTF-8 text.
    return QString::fromLatin1(bytes.toHex().toUpper());
}

bool DecipherText(const QString &enciphered, QString &plain)
{
    // An odd length cannot be whole bytes.
    if (enciphered.size() % 2 != 0)
        return false;
    for (const QChar c : enciphered) {
        // Only ASCII hex digits pass: isDigit also accepts digits of other scripts, which the 0x7F
        // bound refuses, and fromHex would otherwise skip the characters it does not know.
        if (!(c.isDigit() || (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'))) || c.unicode() > 0x7F)
            return false;
    }
    QByteArray bytes = QByteArray::fromHex(enciphered.toLatin1());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ cipherKey[i % cipherKey.size()] ^ char(i * 31));
    // Bytes that are not valid UTF-8 decode to U+FFFD, which marks a value that no enciphering
    // with this key gave; plain is left untouched on every false answer.
    const QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter))
        return false;
    plain = text;
    return true;
}

void readPreferencesFromStorage(const TXmlSettingsStorage &storage, const QString &section)
{
    // Defaults come from a fresh instance, not from the values the run holds, so a key missing
    // from the file resets its setting.
    const TAppSettings d = TAppSettings::defaults();
    const TFormatSettings formatDefaults;
    TAppSettings &s = AppSettings();
    TFormatSettings &f = FormatSettings();
    // With the section "preferences", the key for "enterToTab" is "preferences\enterToTab".
    const auto key = [&section](const char *name) { return section + QLatin1Char('\\') + QLatin1String(name); };
    const auto text = [&](const char *name, const QString &def) { return storage.readString(key(name), def); };
    const auto integer = [&](const char *name, int def) { return storage.readInteger(key(name), def); };
    const auto boolean = [&](const char *name, bool def) { return storage.readBoolean(key(name), def); };

    f.ShortDateFormat = text("shortDateFormat", formatDefaults.ShortDateFormat);
    f.LongDateFormat = text("longDateFormat", formatDefaults.LongDateFormat);
    // Only a stored value equal to exactly this pattern is replaced; any other format is kept as
    // read.
    if (f.LongDateFormat == QStringLiteral("d MMMM yyyy 'г.'"))
        f.LongDateFormat = QStringLiteral("dd.MM.yyyy");
    // Separators are stored as character codes and range-checked by readCharacter.
    f.DateSeparator = readCharacter(storage, key("dateSeparator"), formatDefaults.DateSeparator);
    f.DecimalSeparator = readCharacter(storage, key("decimalSeparator"), formatDefaults.DecimalSeparator);
    f.ThousandSeparator = readCharacter(storage, key("thousandSeparator"), formatDefaults.ThousandSeparator);

    s.logonUserName = text("logonUserName", d.logonUserName);
    // Only the demonstration user gets a session password here; for any other name,
    // sessionPassword keeps what it held.
    if (s.logonUserName == QStringLiteral("VMDEMO")) {
        s.logonDataBase = QStringLiteral("DEMO");
        s.sessionPassword = QStringLiteral("wisp");
    }
    s.logonDataBase = text("logonDataBase", d.logonDataBase);
    s.enterToTab = boolean("enterToTab", d.enterToTab);
    s.useLargeIcons = boolean("useLargeIcons", d.useLargeIcons);
    s.showCustFilter = boolean("showCustFilter", d.showCustFilter);
    s.useToolBar = boolean("useToolBar", d.useToolBar);
    s.useLeftToolBar = boolean("useLeftToolBar", d.useLeftToolBar);
    s.filterSignPlan = boolean("filterSignPlan", d.filterSignPlan);
    s.filterSignProgress = boolean("filterSignProgress", d.filterSignProgress);
    s.filterSignDone = boolean("filterSignDone", d.filterSignDone);
    s.filterSignCancel = boolean("filterSignCancel", d.filterSignCancel);
    s.useCAS = boolean("useCAS", d.useCAS);
    s.CASserverIP = text("CASserverIP", d.CASserverIP);
    s.CASserverPort = text("CASserverPort", d.CASserverPort);
    s.CASResponseTimeOut = integer("CASResponseTimeOut", d.CASResponseTimeOut);
    s.useHTTP = boolean("useHTTP", d.useHTTP);
    s.HTTPPort = integer("HTTPPort", d.HTTPPort);
    s.HTTPAddress = text("HTTPAddress", d.HTTPAddress);
    s.showLocation = boolean("showLocation", d.showLocation);
    s.useVoyager = boolean("useVoyager", d.useVoyager);
    s.VoyagerODBC = text("VoyagerODBC", d.VoyagerODBC);
    s.VoyagerUser = text("VoyagerUser", d.VoyagerUser);
    s.VoyagerSchema = text("VoyagerSchema", d.VoyagerSchema);
    // The default is passed enciphered, so a missing key deciphers to the default. A value that
    // DecipherText refuses (odd length, non-hex, invalid UTF-8) also gives the default. A value it
    // accepts is written straight into s.VoyagerPassword.
    if (!DecipherText(text("VoyagerPassword", EncipherText(d.VoyagerPassword)), s.VoyagerPassword))
        s.VoyagerPassword = d.VoyagerPassword;
    s.AccountNo = integer("AccountNo", d.AccountNo);
    s.RoundPrecision = integer("RoundPrecision", d.RoundPrecision);
    // The accounting engine below the shell rounds by the same setting.
    SetMoneyRoundPrecision(s.RoundPrecision);
    s.teamFilterId = integer("teamFilterId", d.teamFilterId);
    s.importPaymentsMode = integer("importPaymentsMode", d.importPaymentsMode);
    s.exportMode = integer("exportMode", d.exportMode);
    s.UILanguage = text("UILanguage", d.UILanguage);
    // Taken in its enciphered form as read; nothing here deciphers it.
    s.gDbUserName = text("gDbUserName", d.gDbUserName);
    // A staff member's server password stored by an earlier version is not taken: whoever sits at the workplace
    // would log on with it. The exit writes the key back empty.
    s.gDbPassword.clear();
    s.Erip202DocNo = integer("Erip202DocNo", d.Erip202DocNo);
    // Mapped on reading, so a file brought over from Windows yields local folders; the exit writes
    // the mapped values back.
    s.Erip202DocPath = LocalExchangePath(text("Erip202DocPath", d.Erip202DocPath));
    s.Erip210DocPath = LocalExchangePath(text("Erip210DocPath", d.Erip210DocPath));
    s.BankDbfFilePath = LocalExchangePath(text("BankDbfFilePath", d.BankDbfFilePath));
}

void persistPreferencesToStorage(TXmlSettingsStorage &storage, const QString &section)
{
    const TAppSettings &s = AppSettings();
    const TFormatSettings &f = FormatSettings();
    const auto key = [&section](const char *name) { return section + QLatin1Char('\\') + QLatin1String(name); };
    const auto text = [&](const char *name, const QString &value) { storage.writeString(key(name), value); };
    const auto integer = [&](const char *name, int value) { storage.writeInteger(key(name), value); };
    const auto boolean = [&](const char *name, bool value) { storage.writeBoolean(key(name), value); };

    // Written as integer codes, so that readCharacter can range-check them on the next start.
    integer("dateSeparator", f.DateSeparator.unicode());
    integer("decimalSeparator", f.DecimalSeparator.unicode());
    integer("thousandSeparator", f.ThousandSeparator.unicode());
    text("shortDateFormat", f.ShortDateFormat);
    text("longDateFormat", f.LongDateFormat);
    text("logonUserName", s.logonUserName);
    text("logonDataBase", s.logonDataBase);
    boolean("enterToTab", s.enterToTab);
    boolean("useLargeIcons", s.useLargeIcons);
    boolean("filterSignPlan", s.filterSignPlan);
    boolean("filterSignProgress", s.filterSignProgress);
    boolean("filterSignDone", s.filterSignDone);
    boolean("filterSignCancel", s.filterSignCancel);
    boolean("useCAS", s.useCAS);
    boolean("useHTTP", s.useHTTP);
    boolean("useToolBar", s.useToolBar);
    boolean("useLeftToolBar", s.useLeftToolBar);
    text("CASserverIP", s.CASserverIP);
    text("CASserverPort", s.CASserverPort);
    integer("CASResponseTimeOut", s.CASResponseTimeOut);
    integer("HTTPPort", s.HTTPPort);
    text("HTTPAddress", s.HTTPAddress);
    boolean("showLocation", s.showLocation);
    boolean("showCustFilter", s.showCustFilter);
    boolean("useVoyager", s.useVoyager);
    text("VoyagerODBC", s.VoyagerODBC);
    text("VoyagerUser", s.VoyagerUser);
    text("VoyagerSchema", s.VoyagerSchema);
    // Enciphered on the way out, the counterpart of the DecipherText call on reading.
    text("VoyagerPassword", EncipherText(s.VoyagerPassword));
    text("UILanguage", s.UILanguage);
    integer("AccountNo", s.AccountNo);
    integer("RoundPrecision", s.RoundPrecision);
    integer("importPaymentsMode", s.importPaymentsMode);
    integer("exportMode", s.exportMode);
    integer("teamFilterId", s.teamFilterId);
    text("gDbUserName", s.gDbUserName);
    // No password goes to the file, whatever the program holds.
    text("gDbPassword", QString());
    integer("Erip202DocNo", s.Erip202DocNo);
    text("Erip210DocPath", s.Erip210DocPath);
    text("Erip202DocPath", s.Erip202DocPath);
    text("BankDbfFilePath", s.BankDbfFilePath);
}

QString SettingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Velmora/tarvik/settings.xml");
}

TXmlSettingsStorage &SettingsStorage()
{
    // Built on the first call with the file's path; every caller, the windows keeping their
    // placement included, shares this one storage.
    static TXmlSettingsStorage storage(SettingsFilePath());
    return storage;
}

void LoadSettings()
{
    TXmlSettingsStorage &storage = SettingsStorage();
    // A false answer from reload means the file was read only in part.
    if (!storage.reload()) {
        // The exit writes back only what could be read: the whole file is kept beside it first, so that the
        // sections after the fault can still be mended by hand. The warning goes to the log with the box.
        const QString file = QDir::toNativeSeparators(storage.fileName());
        const QString copy = storage.fileName() + QStringLiteral(".bad");
        // The older copy is removed first because QFile::copy does not overwrite an existing file;
        // without the removal, a second damaged start would keep the first copy and report
        // failure.
        QFile::remove(copy);
        QString text = QStringLiteral("Файл настроек %1 поврежден: прочитана только его часть, остальные настройки "
                                      "взяты по умолчанию. ")
                           .arg(file);
        if (QFile::copy(storage.fileName(), copy))
            text += QStringLiteral("Его копия сохранена как %1").arg(QDir::toNativeSeparators(copy));
        else
            text += QStringLiteral("Сохранить копию файла не удалось: при выходе из программы он будет перезаписан");
        Services::messages()->warning(text);
    }
    // Runs after a failed reload as well, so what was read is used and the rest takes defaults.
    readPreferencesFromStorage(storage, PreferencesSection);
}

void SaveSettings()
{
    TXmlSettingsStorage &storage = SettingsStorage();
    // The values are put into the storage first; flush then writes the storage out.
    persistPreferencesToStorage(storage, PreferencesSection);
    storage.flush();
}
