#include "uPaymentsExport.h"

#include "AdoConnection.h"
#include "CodePage.h"
#include "Money.h"
#include "ScreenCursor.h"
#include "Services.h"
#include "WindowMessages.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "frmuMain.h"
#include "uPaymentWindows.h"
#include "uLog.h"
#include "uSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {

TExportFileFactory &fileFactory()
{
    static TExportFileFactory factory;
    return factory;
}

QString text(const QSqlQuery &q, const char *name)
{
    const QVariant v = q.value(QString::fromLatin1(name));
    return v.isNull() ? QString() : v.toString();
}

// The main window's animation around the writing, shown whatever way the export ends.
class TExportScope
{
public:
    TExportScope() { TellMainWindow(AMShowAnimate); }
    ~TExportScope() { TellMainWindow(AMHideAnimate); }

private:
    TScreenCursorScope m_cursor { crHourGlass };
};

TADOConnection *database()
{
    return DMR && DMR->Get_DatabaseConnectStatus() ? DMR->dbConnection() : nullptr;
}

// The live customers a file is made of, their debts brought up to date first. A payment or a change stored here or
// on another workplace is queued, and only the queue's work moves the debt read here: a file made before it would
// ask the bank's or the post's customers for sums they have paid. The lists work the queue before they show a debt.
QList<TExportCustomer> customersOwing(TADOConnection *db, const QDateTime &now, const QVariant &companyId = {})
{
    if (DM && DMR) {
        const TDM::TMainCfg cfg = DM->OpenMainCFG();
        DMR->CheckInvalidCustDebt(cfg.debtMode, cfg.accDate);
    }
    return ReadExportCustomers(db, now, companyId);
}

QString withSeparator(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

bool askFile(const QString &fileName, const QString &defaultExt, QString &chosen, const QString &title = {})
{
    FileDialogRequest request;
    request.title = title;
    request.fileName = fileName;
    request.defaultExt = defaultExt;
    request.filter = QStringLiteral("Все файлы|*.*");
    if (!Services::dialogs()->saveFile(request))
        return false;
    chosen = request.fileName;
    return true;
}

// The words telling how many records hold characters the file's page wrote as "?", or nothing when none does.
QString unwritableText(int unwritable, const QString &page)
{
    if (unwritable == 0)
        return {};
    return QStringLiteral("Записей, в именах, адресе или признаках состояния которых знаки, которых нет в кодировке "
                          "%1, записаны как \"?\": %2")
        .arg(page)
        .arg(unwritable);
}

// The save dialog's caption for an organisation's file: the dialogs of several organisations follow each other.
QString forCompany(const QString &what, const TExportCompany &company)
{
    return QStringLiteral("%1: организация \"%2\" (код %3)").arg(what, company.name, company.companyId.toString());
}

// Says how many records the file holds, how many of them had a separator or a line break (and, in a file for
// spreadsheets, a leading quote) taken out of their names, address or property, and how many hold characters the
// page wrote as "?".
void tellWritten(const QString &fileName, int records, QChar separator, int changed, int unwritable, bool forSpreadsheets)
{
    QStringList told { QStringLiteral("Файл %1 записан, записей: %2").arg(fileName).arg(records) };
    if (changed > 0)
        told << QStringLiteral("Записей, в именах, адресе или признаках состояния которых разделитель \"%1\" или "
                               "перевод строки заменен пробелом%2: %3")
                    .arg(QString(separator),
                        forSpreadsheets ? QStringLiteral(" или убрана кавычка в начале поля") : QString())
                    .arg(changed);
    if (unwritable > 0)
        told << unwritableText(unwritable, QStringLiteral("Windows-1251"));
    Services::messages()->information(told.join(QStringLiteral(". ")));
}

// How many of the lines hold a character the files' page (CP1251) cannot write.
int unwritableLines(const QStringList &lines)
{
    return int(std::count_if(
        lines.cbegin(), lines.cend(), [](const QString &line) { return !canEncodeText(line, CodePage::CP1251); }));
}

// Whether the character would end a field or a record of a file separated by `separator`.
bool breaksRecord(QChar ch, QChar separator)
{
    return ch == separator || ch == QLatin1Char('\r') || ch == QLatin1Char('\n');
}

// A value no blank may stand in for (`what`: an account, an organisation's code) holding the file's separator or a
// line break refuses the file, naming the value; so does one holding a character the file's page (CP1251) cannot
// write, which the partner would read as "?". True when it holds none of them.
bool valueFits(const QString &what, const QString &value, QChar separator, const QString &fileName)
{
    QString error;
    if (std::any_of(value.cbegin(), value.cend(), [separator](QChar ch) { return breaksRecord(ch, separator); })) {
        QString shown = value;
        shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        error = QStringLiteral("Ошибка! %1 \"%2\" содержит разделитель \"%3\" или перевод строки. Файл %4 не записан")
                    .arg(what, shown, QString(separator), fileName);
    } else if (!canEncodeText(value, CodePage::CP1251)) {
        error = QStringLiteral("Ошибка! %1 \"%2\" содержит знаки, которых нет в кодировке Windows-1251 (в файле они "
                               "стали бы \"?\"). Файл %3 не записан")
                    .arg(what, value, fileName);
    } else {
        return true;
    }
    LogError(error);
    Services::messages()->error(error);
    return false;
}

// A partner finds a customer by his account: an account holding the file's separator or a line break refuses the
// file. True when none does.
bool accountsFit(const QList<TExportCustomer> &customers, QChar separator, const QString &fileName)
{
    return std::all_of(customers.cbegin(), customers.cend(), [&](const TExportCustomer &c) {
        return valueFits(QStringLiteral("Лицевой счет"), c.account, separator, fileName);
    });
}

// The header's codes tell the partner whose file it is and where the money goes: one holding the separator or a
// line break would shift the header's fields. True when none does.
bool companyFits(const TExportCompany &company, QChar separator, const QString &fileName)
{
    const QString what = QStringLiteral("Реквизит организации");
    return valueFits(what, company.erip, separator, fileName) && valueFits(what, company.unn, separator, fileName)
        && valueFits(what, company.bankCode, separator, fileName)
        && valueFits(what, company.taxCode, separator, fileName);
}

// What the message of a refilled table adds: how many records it holds now, and how many of them hold characters
// its page wrote as "?".
QString preparedTail(qsizetype records, const TKyv_Dbf::TUnwritable &unwritable)
{
    const QString told = unwritableText(unwritable.records, TKyv_Dbf::PageName(unwritable.page));
    return QStringLiteral(", записей: %1").arg(records) + (told.isEmpty() ? told : QStringLiteral(". ") + told);
}

// A number of an organisation's ".202" series, handed back unless its file was written: the next export offers it
// again rather than leave the office's list a number no partner ever got.
class TEripDocNoTaken
{
public:
    TEripDocNoTaken(const QVariant &companyId, qint64 number)
        : m_companyId(companyId)
        , m_number(number)
    {
    }
    ~TEripDocNoTaken()
    {
        if (!m_kept && DMR)
            DMR->ReturnEripDocNo(m_companyId, m_number);
    }
    TEripDocNoTaken(const TEripDocNoTaken &) = delete;
    TEripDocNoTaken &operator=(const TEripDocNoTaken &) = delete;
    void keep() { m_kept = true; }

private:
    QVariant m_companyId;
    qint64 m_number;
    bool m_kept = false;
};

void exportText(TADOConnection *db, int mode)
{
    QString fileName;
    if (!askFile(QStringLiteral("tv2.txt"), QStringLiteral("TXT"), fileName))
        return;
    TExportScope scope;
    const QList<TExportCustomer> customers = customersOwing(db, Services::clock()->now());
    if (!accountsFit(customers, QLatin1Char(';'), fileName))
        return;
    QStringList lines;
    int changed = 0;
    for (const TExportCustomer &c : customers)
        lines << SeparatedLine(
            c, QLatin1Char(';'), changed, [mode](const TExportCustomer &e) { return BankTextLine(e, mode); }, true);
    QString error;
    if (!SaveExportLines(fileName, lines, error))
        Services::messages()->error(error);
    else
        tellWritten(fileName, int(lines.size()), QLatin1Char(';'), changed, unwritableLines(lines), true);
}

void exportErip(TADOConnection *db)
{
    TAppSettings &s = AppSettings();
    for (const TExportCompany &company : ReadExportCompanies(db)) {
        // The number is the office's: taken from the database and kept there before the dialog offers it, so that
        // no other workplace, and no later run of this one (the program may be ended before it writes its
        // settings), writes a list of the same number.
        const qint64 seriesNo = DMR->TakeEripDocNo(company.companyId);
        if (seriesNo <= 0) {
            const QString error
                = QStringLiteral("Ошибка получения номера документа ЕРИП: ") + DMR->LastCommandError();
            LogError(error);
            Services::messages()->error(error);
            return;
        }
        TEripDocNoTaken taken(company.companyId, seriesNo);
        const qint64 docNo = TDMR::EripDocNo(company.companyId, seriesNo);
        QString fileName;
        if (!askFile(withSeparator(s.Erip202DocPath) + QString::number(docNo) + QStringLiteral(".202"),
                QStringLiteral("202"), fileName, forCompany(QStringLiteral("Выгрузка в ЕРИП"), company)))
            continue;
        s.Erip202DocPath = withSeparator(QFileInfo(fileName).path());
        if (!companyFits(company, QLatin1Char('^'), fileName))
            continue;
        TExportScope scope;
        const QDateTime now = Services::clock()->now();
        const QList<TExportCustomer> customers = customersOwing(db, now, company.companyId);
        if (!accountsFit(customers, QLatin1Char('^'), fileName))
            continue;
        QStringList lines { EripHeaderLine(company, docNo, now, int(customers.size())) };
        int changed = 0;
        for (int i = 0; i < customers.size(); ++i)
            lines << SeparatedLine(
                customers[i], QLatin1Char('^'), changed, [i](const TExportCustomer &e) { return EripLine(i + 1, e); });
        QString error;
        if (!SaveExportLines(fileName, lines, error)) {
            Services::messages()->error(error);
            continue;
        }
        taken.keep();
        tellWritten(fileName, int(customers.size()), QLatin1Char('^'), changed, unwritableLines(lines), false);
    }
}

void exportBankDbf(TADOConnection *db)
{
    TAppSettings &s = AppSettings();
    QString fileName;
    if (!askFile(s.BankDbfFilePath, QStringLiteral("DBF"), fileName))
        return;
    if (!QFileInfo::exists(fileName)) {
        Services::messages()->error(
            QStringLiteral("Ошибка! DBF файл для выгрузки ") + fileName + QStringLiteral(" Не найден"));
        return;
    }
    s.BankDbfFilePath = fileName;
    TExportScope scope;
    QString error;
    TKyv_Dbf::TUnwritable unwritable;
    const QList<TDbfRecord> records
        = BankDbfRecords(customersOwing(db, Services::clock()->now()), s.importPaymentsMode);
    if (!TKyv_Dbf::Refill(fileName, records, Services::clock()->today(),
            { s.importPaymentsMode == 65 ? QStringLiteral("NAB") : QStringLiteral("LS") }, error, &unwritable)) {
        Services::messages()->error(error);
        return;
    }
    Services::messages()->information(QStringLiteral("Файл ") + fileName
        + QStringLiteral(" для выгрузки в банк подготовлен") + preparedTail(records.size(), unwritable));
}

} // namespace

QList<TExportCustomer> ReadExportCustomers(TADOConnection *db, const QDateTime &now, const QVariant &companyId)
{
    QString sql = QStringLiteral(
        "select C.ACCOUNT_NO, C.SURNAME, C.FIRSTNAME, C.MIDLENAME, C.INITIALS, C.FLAT_NO, C.DEBT_SUM, C.CUST_PROP, "
        "H.HOUSE_NO, S.STREET_NAME, L.LOCATION_NAME "
        "from ZOLT.CUSTOMER C join ZOLT.HOUSE H on C.HOUSE_ID = H.HOUSE_ID "
        "join ZOLT.STREET S on H.STREET_ID = S.STREET_ID "
        "join ZOLT.MAIN_CFG M on 1 = 1 join ZOLT.COMPANY CP on M.COMPANY_ID = CP.COMPANY_ID "
        "join ZOLT.LOCATION L on CP.LOCATION_ID = L.LOCATION_ID "
        "where C.VALID_TO >= :P_NOW");
    TParams params = ParamsOf({ { QStringLiteral("P_NOW"), now } });
    if (companyId.isValid() && !companyId.isNull()) {
        sql += QStringLiteral(" and C.COMPANY_ID = :P_COMPANY_ID");
        params = ParamsOf({ { QStringLiteral("P_NOW"), now }, { QStringLiteral("P_COMPANY_ID"), companyId } });
    }
    sql += QStringLiteral(" order by LPAD(C.ACCOUNT_NO, 15, ' '), C.CUSTOMER_ID");
    QSqlQuery q = db->OpenQuery(sql, params);
    QList<TExportCustomer> list;
    while (q.next()) {
        TExportCustomer c;
        c.account = text(q, "ACCOUNT_NO");
        c.surname = text(q, "SURNAME");
        c.firstName = text(q, "FIRSTNAME");
        c.midName = text(q, "MIDLENAME");
        c.initials = text(q, "INITIALS");
        c.flat = text(q, "FLAT_NO");
        c.custProp = text(q, "CUST_PROP");
        c.house = text(q, "HOUSE_NO");
        c.street = text(q, "STREET_NAME");
        c.location = text(q, "LOCATION_NAME");
        c.debt = q.value(QStringLiteral("DEBT_SUM")).toDouble();
        list << c;
    }
    return list;
}

QList<TExportCompany> ReadExportCompanies(TADOConnection *db)
{
    QSqlQuery q = db->OpenQuery(QStringLiteral("select C.COMPANY_ID, C.COMPANY_NAME, C.ERIP, C.UNN, C.BANK_CODE, "
                                               "C.TAX_CODE, C.POST_PATH_IN, C.POST_PATH_OUT from ZOLT.COMPANY C "
                                               "where C.COMPANY_ID <> 0 order by C.COMPANY_ID"));
    QList<TExportCompany> list;
    while (q.next())
        list << TExportCompany { q.value(0), text(q, "COMPANY_NAME"), text(q, "ERIP"), text(q, "UNN"),
            text(q, "BANK_CODE"), text(q, "TAX_CODE"), text(q, "POST_PATH_IN"), text(q, "POST_PATH_OUT") };
    return list;
}

TExportCustomer WithoutSeparator(const TExportCustomer &c, QChar separator)
{
    const auto clean = [separator](QString text) {
        for (QChar &ch : text)
            if (breaksRecord(ch, separator))
                ch = QLatin1Char(' ');
        return text;
    };
    TExportCustomer out = c;
    for (QString *text : { &out.surname, &out.firstName, &out.midName, &out.initials, &out.location, &out.street,
             &out.house, &out.flat, &out.custProp })
        *text = clean(*text);
    return out;
}

TExportCustomer WithoutLeadingQuotes(const TExportCustomer &c)
{
    const auto clean = [](QString &text) {
        qsizetype quotes = 0;
        while (quotes < text.size() && text[quotes] == QLatin1Char('"'))
            ++quotes;
        text.remove(0, quotes);
    };
    // The parts a field of the line begins with: the surname its name, the locality its address.
    TExportCustomer out = c;
    for (QString *text : { &out.surname, &out.location, &out.custProp })
        clean(*text);
    return out;
}

QString SeparatedLine(const TExportCustomer &c, QChar separator, int &changed,
    const std::function<QString(const TExportCustomer &)> &line, bool forSpreadsheets)
{
    const TExportCustomer clean = WithoutSeparator(c, separator);
    const QString written = line(forSpreadsheets ? WithoutLeadingQuotes(clean) : clean);
    if (written != line(c))
        ++changed;
    return written;
}

QString AmountDueText(double debt)
{
    return QString::number(RoundCents(debt > 0 ? debt : 0), 'f', 2);
}

QString BankTextLine(const TExportCustomer &c, int mode)
{
    const QString name = c.surname + QLatin1Char(' ') + c.firstName + QLatin1Char(' ') + c.midName;
    const QString address
        = c.location + QLatin1Char(',') + c.street + QLatin1Char(',') + c.house + QLatin1Char(',') + c.flat;
    const QStringList parts = mode == 1 ? QStringList { c.account, name, address, AmountDueText(c.debt), c.custProp }
                                        : QStringList { name, address, c.account, AmountDueText(c.debt), c.custProp };
    return parts.join(QLatin1Char(';'));
}

QString EripHeaderLine(const TExportCompany &company, qint64 docNo, const QDateTime &now, int lineCount)
{
    return QStringLiteral("2^") + company.erip + QLatin1Char('^') + QString::number(docNo) + QLatin1Char('^')
        + now.toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('^') + QString::number(lineCount)
        + QLatin1Char('^') + company.unn + QLatin1Char('^') + company.bankCode + QLatin1Char('^') + company.taxCode
        + QStringLiteral("^^974");
}

QString EripLine(int rowNo, const TExportCustomer &c)
{
    return QString::number(rowNo) + QLatin1Char('^') + c.account + QLatin1Char('^') + c.surname + QLatin1Char(' ')
        + c.firstName + QLatin1Char(' ') + c.midName + QLatin1Char('^') + c.street + QStringLiteral(" ,") + c.house
        + QStringLiteral(" ,") + c.flat + QStringLiteral("^^") + AmountDueText(c.debt) + QStringLiteral("^^^^^^^");
}

QList<TDbfRecord> BankDbfRecords(const QList<TExportCustomer> &customers, int importMode)
{
    QList<TDbfRecord> records;
    for (const TExportCustomer &c : customers) {
        const QString fio = c.surname + QLatin1Char(' ') + c.firstName + QLatin1Char(' ') + c.midName;
        const QString address = c.street + QStringLiteral(" ,") + c.house + QStringLiteral(" ,") + c.flat;
        const double due = RoundCents(c.debt > 0 ? c.debt : 0);
        if (importMode == 65)
            records << TDbfRecord { { QStringLiteral("NAB"), c.account }, { QStringLiteral("PIB"), fio.left(25) },
                { QStringLiteral("ADR"), address.left(45) }, { QStringLiteral("NARAH"), due } };
        else
            records << TDbfRecord { { QStringLiteral("LS"), c.account }, { QStringLiteral("ADRES"), address.left(60) },
                { QStringLiteral("NACH"), due } };
    }
    return records;
}

QList<TDbfRecord> PostDbfRecords(const QList<TExportCustomer> &customers, const QDate &today)
{
    QList<TDbfRecord> records;
    for (const TExportCustomer &c : customers)
        records << TDbfRecord { { QStringLiteral("LICH"), c.account },
            { QStringLiteral("SUMMA"), RoundCents(c.debt > 0 ? c.debt : 0) }, { QStringLiteral("MES"), today.month() },
            { QStringLiteral("YEAR"), today.year() },
            { QStringLiteral("FIO"), (c.surname + QLatin1Char(' ') + c.initials).left(35) },
            { QStringLiteral("STREET"), c.street.left(35) }, { QStringLiteral("NOM_DOM"), c.house.left(6) },
            { QStringLiteral("NOM_KV"), c.flat.left(4) }, { QStringLiteral("NOM_KORP"), QString() } };
    return records;
}

TExportFileFactory SetExportFileFactory(TExportFileFactory factory)
{
    return std::exchange(fileFactory(), std::move(factory));
}

bool SaveExportLines(const QString &fileName, const QStringList &lines, QString &error)
{
    std::unique_ptr<QSaveFile> file = fileFactory() ? fileFactory()(fileName) : std::make_unique<QSaveFile>(fileName);
    bool ok = file->open(QIODevice::WriteOnly);
    for (int i = 0; ok && i < lines.size(); ++i) {
        const QByteArray bytes = QStringToCP1251(lines[i]) + "\r\n";
        ok = file->write(bytes) == bytes.size();
    }
    if (ok)
        ok = file->commit();
    else
        file->cancelWriting();
    if (!ok) {
        error = QStringLiteral("Ошибка создания файла ") + fileName;
        LogError(error + QStringLiteral(": ") + file->errorString());
    }
    return ok;
}

void actExportPaymentsExecute()
{
    TADOConnection *db = database();
    if (!db)
        return;
    switch (AppSettings().exportMode) {
    case 0:
    case 1:
        exportText(db, AppSettings().exportMode);
        break;
    case 2:
        exportErip(db);
        break;
    case 3:
        exportBankDbf(db);
        break;
    default:
        break;
    }
}

void actExportPaymentsPostExecute()
{
    TADOConnection *db = database();
    if (!db)
        return;
    for (const TExportCompany &company : ReadExportCompanies(db)) {
        QString fileName;
        if (!askFile(company.postPathOut, QStringLiteral("DBF"), fileName,
                forCompany(QStringLiteral("Подготовка данных для Почты"), company)))
            continue;
        if (!QFileInfo::exists(fileName)) {
            Services::messages()->error(
                QStringLiteral("Ошибка DBF файл для выгрузки ") + fileName + QStringLiteral(" Не найден"));
            continue;
        }
        TExportScope scope;
        const QDateTime now = Services::clock()->now();
        QString error;
        TKyv_Dbf::TUnwritable unwritable;
        const QList<TDbfRecord> records = PostDbfRecords(customersOwing(db, now, company.companyId), now.date());
        if (!TKyv_Dbf::Refill(fileName, records, now.date(), { QStringLiteral("LICH") }, error, &unwritable)) {
            Services::messages()->error(error);
            continue;
        }
        Services::messages()->information(QStringLiteral("Файл ") + fileName
            + QStringLiteral(" для выгрузки на почту подготовлен") + preparedTail(records.size(), unwritable));
    }
}

void RegisterPaymentsExportCommands()
{
    RegisterCommand(QStringLiteral("actExportPayments"), [] { actExportPaymentsExecute(); });
    RegisterCommand(QStringLiteral("actExportPaymentsPost"), [] { actExportPaymentsPostExecute(); });
}
