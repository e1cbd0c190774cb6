#pragma once

// The exports' fixture: two organisations with their ".202" numbers handed out up to 7, four customers (live and
// owing, live with a credit, ended yesterday, live in the second organisation with an account of 12), the save
// dialogs and message boxes faked, and the partners' tables made and read as their programs do.
#include "PaymentsFixture.h"
#include "CodePage.h"
#include "ServiceFakes.h"
#include "uSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <tuple>

#include <gtest/gtest.h>
#include <shapefil.h>

class PaymentsExport : public PaymentsFixture
{
protected:
    void SetUp() override
    {
        PaymentsFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        m_saved = AppSettings();
        exec("update ZOLT.COMPANY set LOCATION_ID = 3, ERIP = '4441', UNN = '190000001', BANK_CODE = '153', "
             "TAX_CODE = '101' where COMPANY_ID = 1");
        exec("insert into ZOLT.COMPANY (COMPANY_ID, COMPANY_NAME, LOCATION_ID, ERIP, UNN) values (3, 'Юг', 3, "
             "'4443', '190000003')");
        // Both organisations have handed out their ".202" numbers up to 7.
        exec("delete from ZOLT.ERIP_DOC_SERIES");
        exec("insert into ZOLT.ERIP_DOC_SERIES (COMPANY_ID, LAST_NO) values (1, 7)");
        exec("insert into ZOLT.ERIP_DOC_SERIES (COMPANY_ID, LAST_NO) values (3, 7)");
        // Live, owing; live with a credit; ended yesterday; live in company 3 with a 12-character account.
        addCustomer(1, "1002", "Петров", "Иван", "Ильич", "И.И.", "3", "2020-12-31", 15.5, 1, "П");
        addCustomer(2, "1001", "Сидорова", "Анна", nullptr, "А.", "12", "4712-12-31", -40, 1, "A");
        addCustomer(3, "1003", "Кузнецов", "Олег", "Петрович", "О.П.", "5", "2020-01-14", 99, 1, "");
        addCustomer(4, "123456789012", "Орлов", "Юрий", "Юрьевич", "Ю.Ю.", "7", "4712-12-31", 7.125, 3, "");
    }

    void TearDown() override
    {
        AppSettings() = m_saved;
        PaymentsFixture::TearDown();
    }

    void addCustomer(int id, const char *account, const char *surname, const char *first, const char *mid,
        const char *initials, const char *flat, const char *validTo, double debt, int company, const char *prop)
    {
        // The debt is the starting one, which every recalculation of the customer's debt starts from.
        ExecuteSeed(*m_dmr->dbConnection(),
            QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, FIRSTNAME, MIDLENAME, "
                           "INITIALS, HOUSE_ID, FLAT_NO, VALID_TO, START_DEBT_SUM, DEBT_SUM, COMPANY_ID, CUST_PROP) "
                           "values (:P_ID, :P_ACC, :P_SUR, :P_FIRST, :P_MID, :P_INI, 7, :P_FLAT, :P_TO, :P_START, "
                           ":P_DEBT, :P_COMP, :P_PROP)"),
            ParamsOf({ { QStringLiteral("P_ID"), id }, { QStringLiteral("P_ACC"), QString::fromUtf8(account) },
                { QStringLiteral("P_SUR"), QString::fromUtf8(surname) },
                { QStringLiteral("P_FIRST"), QString::fromUtf8(first) },
                { QStringLiteral("P_MID"), mid ? QVariant(QString::fromUtf8(mid)) : QVariant() },
                { QStringLiteral("P_INI"), QString::fromUtf8(initials) },
                { QStringLiteral("P_FLAT"), QString::fromUtf8(flat) },
                { QStringLiteral("P_TO"),
                    QDateTime(QDate::fromString(QString::fromLatin1(validTo), Qt::ISODate), QTime(0, 0)) },
                { QStringLiteral("P_START"), debt }, { QStringLiteral("P_DEBT"), debt },
                { QStringLiteral("P_COMP"), company },
                { QStringLiteral("P_PROP"), QString::fromUtf8(prop) } }));
    }

    // The customer's starting debt changed, and he is queued from the initialisation month as the card queues such
    // a change: the exports, which work the queue first, carry it.
    void setDebt(int customer, double debt)
    {
        m_dmr->dbConnection()->Execute(
            QStringLiteral("update ZOLT.CUSTOMER set START_DEBT_SUM = :P_D, DEBT_SUM = :P_D2 where CUSTOMER_ID = :P_ID"),
            ParamsOf({ { QStringLiteral("P_D"), debt }, { QStringLiteral("P_D2"), debt },
                { QStringLiteral("P_ID"), customer } }));
        m_dmr->MarkInvalidCustDebt(customer, QDateTime(m_dmr->InitDate(), QTime(0, 0)), m_dmr->AccDate());
    }

    void setNames(int customer, const char *column, const QString &value)
    {
        m_dmr->dbConnection()->Execute(
            QStringLiteral("update ZOLT.CUSTOMER set %1 = :P_V where CUSTOMER_ID = :P_ID").arg(QLatin1String(column)),
            ParamsOf({ { QStringLiteral("P_V"), value }, { QStringLiteral("P_ID"), customer } }));
    }

    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // The last ".202" number the organisation has handed out.
    int lastEripNo(int company) const
    {
        return m_dmr->dbConnection()
            ->SelectValue(QStringLiteral("select LAST_NO from ZOLT.ERIP_DOC_SERIES where COMPANY_ID = :P_C"),
                ParamsOf({ { QStringLiteral("P_C"), company } }))
            .toInt();
    }

    static QByteArray bytes(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    static QByteArray cp1251(const char *utf8) { return QStringToCP1251(QString::fromUtf8(utf8)); }

    // The file's records as a reader by position takes them: lines at CR LF, fields at the separator.
    static QList<QStringList> records(const QString &file, QChar separator)
    {
        QStringList lines = CP1251ToQString(bytes(file)).split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.takeLast(), QString()) << "the last record ends with its line break";
        QList<QStringList> out;
        for (const QString &line : lines)
            out << line.split(separator);
        return out;
    }

    // A table of the partner's structure, with one old record in it.
    void makeDbf(
        const QString &file, const char *codePage, const QList<std::tuple<const char *, DBFFieldType, int>> &fields)
    {
        DBFHandle h = DBFCreateEx(QFile::encodeName(file).constData(), codePage);
        ASSERT_NE(h, nullptr);
        for (const auto &[name, type, width] : fields)
            DBFAddField(h, name, type, width, type == FTDouble ? 2 : 0);
        DBFWriteStringAttribute(h, 0, 0, "OLD");
        DBFClose(h);
    }

    struct DbfRead
    {
        int language = 0;
        QList<QStringList> rows;
    };
    static DbfRead readDbf(const QString &file, CodePage page)
    {
        DbfRead out;
        DBFHandle h = DBFOpen(QFile::encodeName(file).constData(), "rb");
        if (!h)
            return out;
        out.language = h->iLanguageDriver;
        for (int r = 0; r < DBFGetRecordCount(h); ++r) {
            QStringList row;
            for (int f = 0; f < DBFGetFieldCount(h); ++f)
                row << decodeText(QByteArray(DBFReadStringAttribute(h, r, f)), page).trimmed();
            out.rows << row;
        }
        DBFClose(h);
        return out;
    }

    QTemporaryDir m_dir;
    TAppSettings m_saved;
    FakeClock m_clock { QDateTime(QDate(2020, 1, 15), QTime(9, 5, 7)) };
    FakeDialogService m_dialogs;
    FakeMessageService m_messages;
};
