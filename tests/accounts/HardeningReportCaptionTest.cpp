// A statistical report's period caption, with the package it is restricted to, is made once a run: the package's
// name is read by one statement per run, however many objects the report prints, and every run shows its own
// period. Statements are counted through the connection's trace, on both engines.
#include "ReportsFixture.h"

#include "Kyv_db.h"
#include "MemTable.h"
#include "uStatReports.h"

#include <gtest/gtest.h>

namespace {

constexpr int Customers = 40;

class HardeningReportCaption : public ReportsFixture
{
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Package 10 with its connection service 12 and its disconnection service 14; every customer connected
        // and disconnected in March 2016.
        exec(QStringLiteral("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_PACKAGE_ID) "
                            "values (10, 'Кабельное ТВ', 0, null, -1)"));
        exec(QStringLiteral("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_PACKAGE_ID) "
                            "values (12, 'Подключение', 2, 10, -1)"));
        exec(QStringLiteral("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_PACKAGE_ID) "
                            "values (14, 'Отключение', 4, 10, -1)"));
        for (int serv : { 10, 12, 14 })
            exec(QStringLiteral("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values "
                                "(%1, %1, '2015-01-01 00:00:00', '4712-12-31 00:00:00', 50)")
                     .arg(serv));
        m_dmr->dbConnection()->BeginTrans();
        for (int i = 1; i <= Customers; ++i) {
            exec(QStringLiteral("insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, HOUSE_ID, FLAT_NO, SURNAME, "
                                "INITIALS, VALID_TO, IS_COMPANY, SEX, COMPANY_ID) values (%1, '%2', 7, '%1', "
                                "'Абонент', 'А.А.', '4712-12-31 00:00:00', 0, 0, 1)")
                     .arg(i)
                     .arg(1000 + i));
            exec(QStringLiteral("insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) "
                                "values (%1, %1, 10, 0)")
                     .arg(i));
            exec(QStringLiteral("insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, "
                                "DATE_FROM, DATE_TO, ACT_SERV_ID, DISACT_SERV_ID) values (%1, %1, %1, 10, "
                                "'2016-03-02 00:00:00', '2016-03-20 00:00:00', 12, 14)")
                     .arg(i));
        }
        m_dmr->dbConnection()->CommitTrans();
        TMemTable *temp = m_dm->mdTempCFG();
        if (temp->State() != dsEdit)
            temp->Edit();
        temp->FieldByName(QStringLiteral("SERV_ID"))->SetValue(10);
        temp->Post();

        TADOConnection *db = m_dmr->dbConnection();
        db->OnWillExecute = [previous = db->OnWillExecute, this](TADOConnection &c, const TExecuteInfo &info) {
            if (previous)
                previous(c, info);
            if (info.CommandText.contains(QStringLiteral("select SERV_DESCR from ZOLT.SERV"), Qt::CaseInsensitive))
                ++m_packageReads;
        };
    }

    // The texts of the report's first prepared page, after a preview of the template over the dataset.
    QStringList run(TfrReport *report, TKyv_ClientDataSet *ds, const QString &statement, const char *templateName)
    {
        ds->Close();
        ds->SetCommandText(statement);
        ds->Open();
        shown.clear();
        if (!m_reports->ShowReport(report, QString::fromLatin1(templateName), TReportShow::MDIPreview) || shown.size() != 1)
            return {};
        return firstPageTexts(*report);
    }

    int m_packageReads = 0;
};

TEST_P(HardeningReportCaption, ThePackageCaptionIsReadOnceARunAndEachRunShowsItsOwnPeriod)
{
    const auto connections = [this](const QDate &from, const QDate &to) {
        SelectionPeriodFrom = from;
        SelectionPeriodTo = to;
        return run(m_reports->frRepNewActivCustomers(), m_reports->cdsRepNewActivCustomers(),
            NewActivCustomersStatement(2, from, to, 10), "NewConnectUsers.frf");
    };
    const auto disconnections = [this](const QDate &from, const QDate &to) {
        SelectionPeriodFrom = from;
        SelectionPeriodTo = to;
        return run(m_reports->frDisactByPeriodCustomers(), m_reports->cdsDisactByPeriodCustomers(),
            DisactCustomersStatement(from, to, 10), "DisactByPeriodCustomers.frf");
    };
    // The printed texts are compared with their runs of blanks made single.
    const QString package = QStringLiteral(" \"Кабельное ТВ\" пакет услуг");

    QStringList texts = connections(QDate(2016, 3, 1), QDate(2016, 3, 31));
    ASSERT_GT(texts.size(), Customers) << "every customer's row is printed";
    EXPECT_TRUE(texts.contains(QStringLiteral("(за Март 2016 г.)") + package)) << texts.join(u'|').toStdString();
    EXPECT_EQ(m_packageReads, 1);

    // A second run with another period shows that period, read again once.
    texts = connections(QDate(2016, 3, 2), QDate(2016, 3, 10));
    EXPECT_TRUE(texts.contains(QStringLiteral("(с: 02.03.2016 по: 10.03.2016)") + package))
        << texts.join(u'|').toStdString();
    EXPECT_EQ(m_packageReads, 2);

    // The disconnections' caption covers whole months.
    texts = disconnections(QDate(2016, 3, 5), QDate(2016, 3, 25));
    ASSERT_GT(texts.size(), Customers);
    EXPECT_TRUE(texts.contains(QStringLiteral("(за Март 2016 г.)") + package)) << texts.join(u'|').toStdString();
    EXPECT_EQ(m_packageReads, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Hardening, HardeningReportCaption, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
