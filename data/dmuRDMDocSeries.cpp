// The numbers of the ".202" documents. The settlement system knows a list by its number alone: a number is the
// office's, handed out by the database to one workplace only, never a counter each workplace keeps for itself.
#include "dmuRDM.h"

#include "DatabaseError.h"

namespace {

const QString kCompany = QStringLiteral("P_COMPANY_ID");

// The organisation's row of the series, made at its first number: an organisation added after the series was made
// starts from 1.
void ensureSeriesRow(TADOConnection &c, const QVariant &companyId)
{
    c.Execute(QStringLiteral("insert into ZOLT.ERIP_DOC_SERIES (COMPANY_ID, LAST_NO) values (:P_COMPANY_ID, 0) "
                             "on conflict (COMPANY_ID) do nothing"),
        { { kCompany, companyId } });
}

} // namespace

qint64 TDMR::TakeEripDocNo(const QVariant &companyId)
{
    qint64 number = 0;
    // The update holds the organisation's row until the commit: another workplace taking a number meanwhile waits
    // and then takes the one after.
    if (!runOwnTransaction([&] {
            ensureSeriesRow(*m_connection, companyId);
            m_connection->Execute(
                QStringLiteral("update ZOLT.ERIP_DOC_SERIES set LAST_NO = LAST_NO + 1 where COMPANY_ID = :P_COMPANY_ID"),
                { { kCompany, companyId } });
            number = m_connection
                         ->SelectValue(QStringLiteral("select LAST_NO from ZOLT.ERIP_DOC_SERIES "
                                                      "where COMPANY_ID = :P_COMPANY_ID"),
                             { { kCompany, companyId } })
                         .toLongLong();
            if (number <= 0)
                throw EDatabaseError(QStringLiteral("Номер документа ЕРИП не получен"));
        }))
        return 0;
    return number;
}

void TDMR::ReturnEripDocNo(const QVariant &companyId, qint64 number)
{
    runOwnTransaction([&] {
        m_connection->Execute(QStringLiteral("update ZOLT.ERIP_DOC_SERIES set LAST_NO = LAST_NO - 1 "
                                             "where COMPANY_ID = :P_COMPANY_ID and LAST_NO = :P_NO"),
            { { kCompany, companyId }, { QStringLiteral("P_NO"), number } });
    });
}

QList<TDMR::TEripDocSeries> TDMR::EripDocSeries()
{
    QList<TEripDocSeries> series;
    QSqlQuery q = m_connection->OpenQuery(
        QStringLiteral("select C.COMPANY_ID, C.COMPANY_NAME, COALESCE(S.LAST_NO, 0) + 1 as NEXT_NO "
                       "from ZOLT.COMPANY C left join ZOLT.ERIP_DOC_SERIES S on S.COMPANY_ID = C.COMPANY_ID "
                       "where C.COMPANY_ID <> 0 order by C.COMPANY_ID"));
    while (q.next())
        series << TEripDocSeries { q.value(0), q.value(1).toString(), q.value(2).toLongLong() };
    CommitWork();
    return series;
}

bool TDMR::SetNextEripDocNo(const QVariant &companyId, qint64 next)
{
    return runOwnTransaction([&] {
        ensureSeriesRow(*m_connection, companyId);
        // Only forward: a number below one handed out would be handed out twice.
        const TParams params { { kCompany, companyId }, { QStringLiteral("P_LAST"), next - 1 } };
        if (m_connection->Execute(QStringLiteral("update ZOLT.ERIP_DOC_SERIES set LAST_NO = :P_LAST "
                                                 "where COMPANY_ID = :P_COMPANY_ID and LAST_NO <= :P_LAST"),
                params)
            == 1)
            return;
        const qint64 last = m_connection
                                ->SelectValue(QStringLiteral("select LAST_NO from ZOLT.ERIP_DOC_SERIES "
                                                             "where COMPANY_ID = :P_COMPANY_ID"),
                                    { { kCompany, companyId } })
                                .toLongLong();
        throw EDatabaseError(QStringLiteral("Номер документа ЕРИП %1 уже выдан: следующий номер не может быть "
                                            "меньше %2")
                                 .arg(last)
                                 .arg(last + 1));
    });
}
