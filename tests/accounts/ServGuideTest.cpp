// The services editor and its tariff rules, on both engines.
#include "CustomerProgramFixture.h"
#include "DBCtrlsEh.h"
#include "DBLookupEh.h"
#include "FormClasses.h"
#include "Guard.h"
#include "Kyv_DBGridEh.h"
#include "MainWindowScope.h"
#include "ModalAnswer.h"
#include "SecondSession.h"
#include "TypedKeys.h"
#include "ServiceFakes.h"
#include "WindowMessages.h"
#include "dmuSMS.h"
#include "frmuCASConsole.h"
#include "frmuServTypeGuide.h"
#include "uServTarifs.h"
#include "uSettings.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

#include <limits>

#include <gtest/gtest.h>

namespace {

using tarvik::test::activeModal;
using tarvik::test::ModalAnswer;

QDateTime day(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

class ServGuide : public CustomerWindowsFixture
{
protected:
    static constexpr int ServId = 10;

    ServGuide()
        : CustomerWindowsFixture(QDateTime(QDate(2021, 3, 20), QTime(10, 0)))
    {
    }

    void SetUp() override
    {
        CustomerWindowsFixture::SetUp();
        if (HasFatalFailure())
            return;
        RegisterServiceGuides();
        m_previousHandler = setExceptionHandler([this](const QString &message) { m_errors << message; });
        for (const char *sql : { "insert into ZOLT.SERV_PACKAGE (SERV_PACKAGE_ID, SERV_PACKAGE_DESCR) values (1, 'Базовый')",
                 "insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_CODE, SERV_PACKAGE_ID, "
                 "IS_DTV_PACKAGE, DTV_PACKAGE_CODE) values (10, 'Абонплата', 0, -1, 'АП', 1, 0, 7)",
                 "insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_CODE, SERV_PACKAGE_ID, "
                 "IS_DTV_PACKAGE, DTV_PACKAGE_CODE) values (11, 'Подключение', 2, 10, 'П', 1, 0, 3)" })
            m_dmr->dbConnection()->Execute(QString::fromUtf8(sql));
        m_dmr->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values "
                           "(1, 10, :P_FROM, :P_TO, 5)"),
            { { QStringLiteral("P_FROM"), day(2020, 1, 1) }, { QStringLiteral("P_TO"), day(4712, 12, 31) } });
    }
    void TearDown() override
    {
        stopAnswers();
        setExceptionHandler(m_previousHandler);
        CustomerWindowsFixture::TearDown();
    }

    // "TARIF_ID|DATE_FROM|DATE_TO|TARIF_SUM" of the service's tariffs in start order, as another user sees them.
    QStringList tarifs(int servId = ServId) const
    {
        QStringList out;
        TKyv_ADODataSet ds;
        ds.SetConnection(m_other->dbConnection());
        ds.SetCommandText(QStringLiteral("select TARIF_ID, DATE_FROM, DATE_TO, TARIF_SUM from ZOLT.TARIF "
                                         "where SERV_ID = %1 order by DATE_FROM, TARIF_ID")
                              .arg(servId));
        ds.Open();
        for (; !ds.Eof(); ds.Next())
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(ds.FieldByName(QStringLiteral("TARIF_ID"))->AsInteger())
                       .arg(ds.FieldByName(QStringLiteral("DATE_FROM"))->AsDateTime().date().toString(QStringLiteral("dd.MM.yyyy")))
                       .arg(ds.FieldByName(QStringLiteral("DATE_TO"))->AsDateTime().date().toString(QStringLiteral("dd.MM.yyyy")))
                       .arg(ds.FieldByName(QStringLiteral("TARIF_SUM"))->AsFloat());
        return out;
    }

    void whenEditorOpens(std::function<void(TfrmServTypeGuide *)> act)
    {
        whenReady([] { return activeModal<TfrmServTypeGuide>() != nullptr; },
            [act] {
                QPointer<TfrmServTypeGuide> form = activeModal<TfrmServTypeGuide>();
                act(form);
                // A failed assertion leaves the editor open; it must not hold the test.
                if (form && form->isVisible())
                    form->actClose->trigger();
            });
    }

    // Corrects the service's tariff `tarifId` in the editor, its field `fieldName` set to `value`, and runs `meanwhile`
    // (the other workplace's change) before the row is posted. Answers the row's state after the post: a refused
    // correction stays on the screen to be put right or cancelled, and is then cancelled.
    TDataSetState correctTarif(
        int tarifId, const char *fieldName, const QVariant &value, const std::function<void()> &meanwhile = {})
    {
        TDataSetState after = dsInactive;
        whenEditorOpens([&](TfrmServTypeGuide *form) {
            ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
            ASSERT_TRUE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), ServId));
            ASSERT_TRUE(form->cdsTarif->Locate(QStringLiteral("TARIF_ID"), tarifId));
            form->actEditTarif->trigger();
            ASSERT_EQ(form->cdsTarif->State(), dsEdit);
            form->cdsTarif->FieldByName(QString::fromLatin1(fieldName))->SetValue(value);
            if (meanwhile)
                meanwhile();
            guard([&] { form->cdsTarif->Post(); });
            after = form->cdsTarif->State();
            if (after == dsEdit)
                form->cdsTarif->Cancel();
            form->actClose->trigger();
        });
        QVariant out;
        executeServTypeGuide(0, 0, out);
        return after;
    }

    // This workplace is held just after its first statement beginning with `prefix` while the other, `workplace`,
    // adds the service's tariff after `previousTarifId`, as the editor does; the test goes on once that addition is
    // stored or waits for this workplace. `otherError` gets its refusal.
    void addTarifOnHold(SecondSession &workplace, const QString &prefix, int previousTarifId, const QDate &from,
        double sum, QString &otherError)
    {
        holdAfter(*m_dmr->dbConnection(), prefix, [&workplace, previousTarifId, from, sum, &otherError] {
            workplace.start([previousTarifId, from, sum, &otherError](TDMR &session) {
                int id = 0;
                if (!AddServiceTarif(&session, ServId, previousTarifId, from, sum, id, otherError)
                    && otherError.isEmpty())
                    otherError = QStringLiteral("refused");
            });
            EXPECT_TRUE(workplace.doneOrWaiting());
        });
    }

    ExceptionHandler m_previousHandler;
    QStringList m_errors;
};

TEST_P(ServGuide, NewTarifEndsThePreviousOneOrChangesNothing)
{
    struct Case
    {
        const char *label;
        QDate from;
        double sum;
        const char *error; // null: stored
        QStringList after;
    };
    const QStringList start { "1|01.01.2020|31.12.4712|5" };
    const Case cases[] = {
        { "a start equal to the previous one is refused", QDate(2020, 1, 1), 6, "Не верная дата: ", start },
        { "an earlier start is refused", QDate(2019, 12, 31), 6, "Не верная дата: ", start },
        { "a sum the database refuses changes nothing", QDate(2021, 3, 1), std::numeric_limits<double>::quiet_NaN(),
            "Тариф не записан", start },
        { "a later start ends the previous tariff the day before", QDate(2021, 3, 1), 7.5, nullptr,
            { "1|01.01.2020|28.02.2021|5", "2|01.03.2021|31.12.4712|7.5" } },
    };
    for (const Case &c : cases) {
        int id = -1;
        QString error;
        const bool stored = AddServiceTarif(m_dmr.get(), ServId, LastTarifId(m_dmr.get(), ServId), c.from, c.sum, id, error);
        EXPECT_EQ(stored, c.error == nullptr) << c.label;
        if (c.error) {
            EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << c.label << ": " << error.toStdString();
        }
        // The new tariff is the one whose key the call reports: on the server a refused insert before it may have
        // spent a key of the sequence, so the key is not assumed to follow the last one.
        QStringList after = c.after;
        if (stored)
            after.last() = QString::number(id) + after.last().mid(after.last().indexOf(QLatin1Char('|')));
        EXPECT_EQ(tarifs(), after) << c.label;
        EXPECT_FALSE(m_dmr->dbConnection()->InTransaction()) << c.label;
    }
}

TEST_P(ServGuide, DeletingTheLastTarifReopensThePreviousOne)
{
    int id = 0;
    QString error;
    ASSERT_TRUE(AddServiceTarif(m_dmr.get(), ServId, 1, QDate(2021, 3, 1), 7.5, id, error));
    EXPECT_FALSE(DeleteLastTarif(m_dmr.get(), ServId, 1, error)) << "only the last tariff is deleted";
    EXPECT_EQ(error, QStringLiteral("Тариф не удален: тарифы услуги изменены на другом рабочем месте"));
    ASSERT_TRUE(DeleteLastTarif(m_dmr.get(), ServId, id, error)) << error.toStdString();
    EXPECT_EQ(tarifs(), QStringList { "1|01.01.2020|31.12.4712|5" });
    ASSERT_TRUE(DeleteLastTarif(m_dmr.get(), ServId, 1, error));
    EXPECT_TRUE(tarifs().isEmpty());
    EXPECT_FALSE(DeleteLastTarif(m_dmr.get(), ServId, 1, error)) << "a tariff deleted already is not found";
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
}

TEST_P(ServGuide, EditorAddsATarifThroughTheChainAndRefusesAnEarlierOne)
{
    m_dm->SetWorkDate(QDate(2021, 3, 1));
    QString refusal, cleared;
    whenEditorOpens([&](TfrmServTypeGuide *form) {
        ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
        ASSERT_TRUE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), ServId));
        ASSERT_EQ(form->cdsTarif->RecordCount(), 1);
        form->actNewTarif->trigger();
        ASSERT_EQ(form->cdsTarif->State(), dsInsert);
        EXPECT_EQ(form->cdsTarif->FieldByName(QStringLiteral("DATE_FROM"))->AsDateTime(), day(2021, 3, 1));
        form->cdsTarif->FieldByName(QStringLiteral("TARIF_SUM"))->SetValue(7.5);
        form->cdsTarif->Post();
        EXPECT_EQ(form->cdsTarif->RecordCount(), 2);

        // A tariff starting before the last one's start is refused and the row stays to be corrected.
        form->actNewTarif->trigger();
        form->cdsTarif->FieldByName(QStringLiteral("DATE_FROM"))->SetValue(day(2021, 2, 1));
        guard([&] { form->cdsTarif->Post(); });
        refusal = m_errors.value(0);
        m_errors.clear();
        EXPECT_EQ(form->cdsTarif->State(), dsInsert);

        // So is one whose start was cleared, saying so: the refusal named no date and no reason.
        form->cdsTarif->FieldByName(QStringLiteral("DATE_FROM"))->Clear();
        guard([&] { form->cdsTarif->Post(); });
        cleared = m_errors.value(0);
        m_errors.clear();
        EXPECT_EQ(form->cdsTarif->State(), dsInsert);
        form->cdsTarif->Cancel();
        form->actClose->trigger();
    });
    QVariant out;
    EXPECT_FALSE(executeServTypeGuide(0, 0, out));
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("Не верная дата: "))) << refusal.toStdString();
    EXPECT_EQ(cleared, QStringLiteral("Не введена дата начала тарифа"));
    EXPECT_EQ(tarifs(), QStringList({ "1|01.01.2020|28.02.2021|5", "2|01.03.2021|31.12.4712|7.5" }));
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
}

TEST_P(ServGuide, EditorDeletesTheLastTarifAfterAsking)
{
    int id = 0;
    QString error;
    ASSERT_TRUE(AddServiceTarif(m_dmr.get(), ServId, 1, QDate(2021, 3, 1), 7.5, id, error));
    m_messages.answer(mrYes);
    whenEditorOpens([&](TfrmServTypeGuide *form) {
        ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
        ASSERT_TRUE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), ServId));
        form->actDelTarif->trigger();
        EXPECT_EQ(form->cdsTarif->RecordCount(), 1);
        EXPECT_EQ(form->cdsTarif->FieldByName(QStringLiteral("DATE_TO"))->AsDateTime(), day(4712, 12, 31));
        form->actClose->trigger();
    });
    QVariant out;
    executeServTypeGuide(0, 0, out);
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].text, QStringLiteral("Удалить тариф 7.5 ?"));
    EXPECT_EQ(tarifs(), QStringList { "1|01.01.2020|31.12.4712|5" });
}

// The editor shows the tariffs as it read them; another workplace adds or deletes one before the operator deletes
// the last one shown. The tariff confirmed is the only one that may go: the tariffs stay as the other workplace left
// them, the refusal is told, and the editor shows them as stored.
TEST_P(ServGuide, EditorDeletesNoTarifButTheOneConfirmedWhenAnotherWorkplaceChangedThem)
{
    struct Case
    {
        const char *label;
        std::function<void(int shownLast)> other; // the other workplace's change
        QStringList after; // "DATE_FROM|DATE_TO|TARIF_SUM" in start order
    };
    const Case cases[] = {
        { "a tariff added",
            [this](int shownLast) {
                int id = 0;
                QString error;
                ASSERT_TRUE(AddServiceTarif(m_other.get(), ServId, shownLast, QDate(2021, 6, 1), 9, id, error))
                    << error.toStdString();
            },
            { "01.01.2020|28.02.2021|5", "01.03.2021|31.05.2021|7.5", "01.06.2021|31.12.4712|9" } },
        { "the tariff shown deleted",
            [this](int shownLast) {
                QString error;
                ASSERT_TRUE(DeleteLastTarif(m_other.get(), ServId, shownLast, error)) << error.toStdString();
            },
            { "01.01.2020|31.12.4712|5" } },
    };
    const auto stored = [this] {
        QStringList rows = tarifs();
        for (QString &row : rows)
            row = row.mid(row.indexOf(QLatin1Char('|')) + 1);
        return rows;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_dmr->dbConnection()->Execute(QStringLiteral("delete from ZOLT.TARIF where TARIF_ID <> 1"));
        m_dmr->dbConnection()->Execute(
            QStringLiteral("update ZOLT.TARIF set DATE_TO = :P_TO"), { { QStringLiteral("P_TO"), day(4712, 12, 31) } });
        int shownLast = 0;
        QString error;
        ASSERT_TRUE(AddServiceTarif(m_dmr.get(), ServId, 1, QDate(2021, 3, 1), 7.5, shownLast, error));
        m_messages.requests.clear();
        m_messages.answer(mrYes);
        int listed = -1;
        whenEditorOpens([&](TfrmServTypeGuide *form) {
            ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
            ASSERT_TRUE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), ServId));
            ASSERT_EQ(form->cdsTarif->RecordCount(), 2);
            c.other(shownLast);
            form->actDelTarif->trigger();
            listed = form->cdsTarif->RecordCount();
            form->actClose->trigger();
        });
        QVariant out;
        executeServTypeGuide(0, 0, out);
        stopAnswers();
        m_answers.clear();
        ASSERT_EQ(m_messages.requests.size(), 2) << m_messages.lastText().toStdString();
        EXPECT_EQ(m_messages.requests[0].text, QStringLiteral("Удалить тариф 7.5 ?"));
        EXPECT_EQ(m_messages.requests[1].type, mtError);
        EXPECT_EQ(m_messages.requests[1].text,
            QStringLiteral("Тариф не удален: тарифы услуги изменены на другом рабочем месте"));
        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(listed, c.after.size()) << "the editor shows the tariffs as stored";
        EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
    }
}

// A service without tariffs is deleted once the operator agrees, and leaves the list.
TEST_P(ServGuide, EditorDeletesAServiceWithoutTarifsAfterAsking)
{
    m_messages.answer(mrYes);
    int listed = -1;
    whenEditorOpens([&](TfrmServTypeGuide *form) {
        ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
        ASSERT_TRUE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), 11));
        form->actDelServ->trigger();
        listed = form->cdsServ->RecordCount();
        EXPECT_FALSE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), 11));
        form->actClose->trigger();
    });
    QVariant out;
    executeServTypeGuide(0, 0, out);
    stopAnswers();
    ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.lastText().toStdString();
    EXPECT_EQ(m_messages.requests[0].type, mtConfirmation);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.SERV where SERV_ID = 11")).toInt(), 0);
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
}

// Another workplace adds a tariff while this one deletes the last: the addition waits for the deletion and follows
// the tariff left last, so that no day between them is left without a tariff.
TEST_P(ServGuide, ATarifAddedWhileTheLastIsDeletedFollowsTheOneLeft)
{
    int shownLast = 0;
    QString error;
    ASSERT_TRUE(AddServiceTarif(m_dmr.get(), ServId, 1, QDate(2021, 3, 1), 7.5, shownLast, error));
    SecondSession workplace(m_data);
    ASSERT_TRUE(workplace.logonError().isEmpty()) << workplace.logonError().toStdString();
    QString otherError;
    addTarifOnHold(
        workplace, QStringLiteral("select TARIF_ID from ZOLT.TARIF"), shownLast, QDate(2021, 6, 1), 9, otherError);
    EXPECT_TRUE(DeleteLastTarif(m_dmr.get(), ServId, shownLast, error)) << error.toStdString();
    ASSERT_TRUE(workplace.finished());
    EXPECT_TRUE(workplace.error().isEmpty()) << workplace.error().toStdString();
    EXPECT_TRUE(otherError.isEmpty()) << otherError.toStdString();
    QStringList rows = tarifs();
    for (QString &row : rows)
        row = row.mid(row.indexOf(QLatin1Char('|')) + 1);
    EXPECT_EQ(rows, QStringList({ "01.01.2020|31.05.2021|5", "01.06.2021|31.12.4712|9" }));
}

TEST_P(ServGuide, NewServiceGetsItsDefaultsAndAZeroTarifFromTheInitialisationDate)
{
    const QDate initDate = m_dmr->InitDate();
    ASSERT_TRUE(initDate.isValid());
    QVariant newId;
    whenEditorOpens([&](TfrmServTypeGuide *form) {
        form->actNewService->trigger();
        ASSERT_EQ(form->cdsServ->State(), dsInsert);
        EXPECT_EQ(form->cdsServ->FieldByName(QStringLiteral("SERV_PACKAGE_ID"))->AsInteger(), -1)
            << "the package list's first row";
        form->actCancel->trigger();
        ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
        form->actNewService->trigger();
        ASSERT_EQ(form->cdsServ->State(), dsInsert);
        auto value = [form](const char *name) { return form->cdsServ->FieldByName(QString::fromLatin1(name))->Value(); };
        newId = value("SERV_ID");
        EXPECT_EQ(newId.toInt(), 12);
        EXPECT_EQ(value("SERV_CODE").toString(), QStringLiteral("*"));
        EXPECT_EQ(value("IS_DTV_PACKAGE").toInt(), 0);
        EXPECT_EQ(value("DTV_PACKAGE_CODE").toInt(), 8) << "the largest stored code plus 1";
        EXPECT_EQ(value("SERV_PACKAGE_ID").toInt(), 1) << "the chosen package";
        EXPECT_EQ(value("SERVTYPE_ID").toInt(), 0);
        EXPECT_EQ(value("CHILDSERV_ID").toInt(), -1);
        EXPECT_EQ(form->pcMain->currentWidget(), form->tsDetail);

        // Without a name nothing is stored.
        form->actApply->trigger();
        EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не введено наименование пакета услуг"));
        EXPECT_EQ(form->pcMain->currentWidget(), form->tsDetail);

        form->cdsServ->FieldByName(QStringLiteral("SERV_DESCR"))->SetValue(QStringLiteral("Пакет HD"));
        form->actApply->trigger();
        EXPECT_EQ(form->pcMain->currentWidget(), form->tsList);
        form->actClose->trigger();
    });
    QVariant out;
    executeServTypeGuide(0, 0, out);
    EXPECT_EQ(seen(QStringLiteral("select SERV_DESCR from ZOLT.SERV where SERV_ID = 12")).toString(),
        QStringLiteral("Пакет HD"));
    EXPECT_EQ(tarifs(12), QStringList { QStringLiteral("2|%1|31.12.4712|0").arg(initDate.toString(QStringLiteral("dd.MM.yyyy"))) });
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
}

TEST_P(ServGuide, SavingAServiceKeepsTheParentOnlyForConnectionTypesAndDtvNeedsCas)
{
    whenEditorOpens([&](TfrmServTypeGuide *form) {
        ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
        auto save = [form](int servId, const QVariant &type, const QVariant &child) {
            EXPECT_TRUE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), servId));
            form->actEditService->trigger();
            form->cdsServ->FieldByName(QStringLiteral("SERVTYPE_ID"))->SetValue(type);
            form->cdsServ->FieldByName(QStringLiteral("CHILDSERV_ID"))->SetValue(child);
            form->actApply->trigger();
        };
        save(11, 2, 10); // first connection keeps its parent
        save(10, 0, 11); // a periodic service is nobody's child

        // The parent drop-down is open only to connection and disconnection services; the CAS group shows on a
        // periodic service only with CAS on.
        for (const bool cas : { false, true }) {
            AppSettings().useCAS = cas;
            form->cdsServ->Locate(QStringLiteral("SERV_ID"), 10);
            form->actEditService->trigger();
            EXPECT_FALSE(form->lcbChildServ->isEnabled());
            EXPECT_EQ(form->gbCAS->isVisibleTo(form), cas);
            EXPECT_FALSE(form->gbVoyager->isVisibleTo(form));
            form->actCancel->trigger();
        }
        form->cdsServ->Locate(QStringLiteral("SERV_ID"), 11);
        form->actEditService->trigger();
        EXPECT_TRUE(form->lcbChildServ->isEnabled());
        form->actCancel->trigger();

        // With CAS off a DTV package cannot be stored.
        AppSettings().useCAS = false;
        form->cdsServ->Locate(QStringLiteral("SERV_ID"), 10);
        form->actEditService->trigger();
        form->cdsServ->FieldByName(QStringLiteral("IS_DTV_PACKAGE"))->SetValue(1);
        form->actApply->trigger();
        EXPECT_EQ(m_messages.lastText(), QStringLiteral("Режим использования CAS не включен"));
        EXPECT_EQ(form->pcMain->currentWidget(), form->tsDetail);
        form->actCancel->trigger();
        form->actClose->trigger();
    });
    QVariant out;
    executeServTypeGuide(0, 0, out);
    EXPECT_EQ(seen(QStringLiteral("select CHILDSERV_ID from ZOLT.SERV where SERV_ID = 11")).toInt(), 10);
    EXPECT_EQ(seen(QStringLiteral("select CHILDSERV_ID from ZOLT.SERV where SERV_ID = 10")).toInt(), -1);
    EXPECT_EQ(seen(QStringLiteral("select IS_DTV_PACKAGE from ZOLT.SERV where SERV_ID = 10")).toInt(), 0);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
}

// The package's CAS code is a whole number: a fraction typed into it would be kept by the embedded engine and
// rounded by the server, so the two would hand the CAS different codes.
TEST_P(ServGuide, ACasCodeIsTypedWholeAndStoredSoOnEitherEngine)
{
    AppSettings().useCAS = true;
    whenEditorOpens([&](TfrmServTypeGuide *form) {
        ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
        ASSERT_TRUE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), ServId));
        form->actEditService->trigger();
        ASSERT_TRUE(form->edtDtvPackageCode->isVisibleTo(form));
        form->activateWindow();
        QApplication::setActiveWindow(form);
        form->edtDtvPackageCode->setFocus();
        form->edtDtvPackageCode->selectAll();
        QTest::keyClick(form->edtDtvPackageCode, Qt::Key_Delete);
        TypeKeys(form->edtDtvPackageCode, QStringLiteral("12.5"));
        form->actApply->trigger();
        EXPECT_EQ(form->pcMain->currentWidget(), form->tsList);
        form->actClose->trigger();
    });
    QVariant out;
    executeServTypeGuide(0, 0, out);
    EXPECT_EQ(seen(QStringLiteral("select DTV_PACKAGE_CODE from ZOLT.SERV where SERV_ID = 10")).toDouble(), 12.0);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
}

// A DTV package is authorised on the cards by its CAS code, which the database requires of every service: a code
// cleared in the editor is asked for and the service kept as typed. Stored, a new package took the code 0, whose
// connections were authorised as package "000000"; a package stored before was refused by the database.
TEST_P(ServGuide, ACasCodeClearedIsAskedForAndTheServiceKeptAsTyped)
{
    AppSettings().useCAS = true;
    m_dmr->dbConnection()->Execute(QStringLiteral("update ZOLT.SERV set IS_DTV_PACKAGE = 1 where SERV_ID = 10"));
    for (const bool stored : { true, false }) {
        SCOPED_TRACE(stored ? "a package stored before" : "a new package");
        QString said;
        bool keptOnItsPage = false;
        QVariant typedName;
        whenEditorOpens([&](TfrmServTypeGuide *form) {
            ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
            if (stored) {
                ASSERT_TRUE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), ServId));
                form->actEditService->trigger();
            } else {
                form->actNewService->trigger();
                form->cdsServ->FieldByName(QStringLiteral("IS_DTV_PACKAGE"))->SetValue(1);
            }
            ASSERT_TRUE(form->edtDtvPackageCode->isVisibleTo(form));
            form->cdsServ->FieldByName(QStringLiteral("SERV_DESCR"))->SetValue(QStringLiteral("Пакет HD"));
            form->activateWindow();
            QApplication::setActiveWindow(form);
            form->edtDtvPackageCode->setFocus();
            form->edtDtvPackageCode->selectAll();
            QTest::keyClick(form->edtDtvPackageCode, Qt::Key_Delete);
            m_messages.requests.clear();
            form->actApply->trigger();
            said = m_messages.lastText();
            keptOnItsPage = form->pcMain->currentWidget() == form->tsDetail
                && form->cdsServ->State() == (stored ? dsEdit : dsInsert);
            typedName = form->cdsServ->FieldByName(QStringLiteral("SERV_DESCR"))->Value();
            if (form->cdsServ->State() != dsBrowse)
                form->actCancel->trigger();
            form->actClose->trigger();
        });
        QVariant out;
        executeServTypeGuide(0, 0, out);
        EXPECT_EQ(said.toStdString(), "Не введен CAS код пакета");
        EXPECT_TRUE(keptOnItsPage);
        EXPECT_EQ(typedName.toString(), QStringLiteral("Пакет HD"));
        EXPECT_EQ(seen(QStringLiteral("select DTV_PACKAGE_CODE from ZOLT.SERV where SERV_ID = 10")).toInt(), 7);
        EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.SERV where SERV_DESCR = 'Пакет HD'")).toInt(), 0);
    }
}

// A DTV package's code goes to the CAS server as six digits, and the fields after it are read by their place: a
// longer code, or one with a sign, is refused as the service is stored, naming the limit, and kept as typed. A service
// that is no DTV package never goes to the server, and keeps whatever code it has.
class Hardening6ServGuidePackageCode : public ServGuide
{
};

TEST_P(Hardening6ServGuidePackageCode, ADtvPackagesCodeLongerThanSixDigitsIsRefusedAndKeptAsTyped)
{
    AppSettings().useCAS = true;
    const struct
    {
        const char *typed;
        bool dtv;
        bool stored;
    } cases[] = {
        { "1234567", true, false },
        { "-5", true, false },
        { "999999", true, true },
        { "1234567", false, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.dtv ? " DTV" : ""));
        m_dmr->dbConnection()->Execute(
            QStringLiteral("update ZOLT.SERV set IS_DTV_PACKAGE = %1, DTV_PACKAGE_CODE = 7 where SERV_ID = 10")
                .arg(c.dtv ? 1 : 0));
        QStringList said;
        bool keptOnItsPage = false;
        QString shown;
        whenEditorOpens([&](TfrmServTypeGuide *form) {
            ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
            ASSERT_TRUE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), ServId));
            form->actEditService->trigger();
            form->activateWindow();
            QApplication::setActiveWindow(form);
            form->edtDtvPackageCode->setFocus();
            form->edtDtvPackageCode->selectAll();
            QTest::keyClick(form->edtDtvPackageCode, Qt::Key_Delete);
            TypeKeys(form->edtDtvPackageCode, QString::fromLatin1(c.typed));
            m_messages.requests.clear();
            form->actApply->trigger();
            for (const MessageRequest &r : m_messages.requests)
                said << r.text;
            keptOnItsPage = form->pcMain->currentWidget() == form->tsDetail && form->cdsServ->State() == dsEdit;
            shown = form->edtDtvPackageCode->text();
            if (form->cdsServ->State() != dsBrowse)
                form->actCancel->trigger();
            form->actClose->trigger();
        });
        QVariant out;
        executeServTypeGuide(0, 0, out);
        EXPECT_EQ(seen(QStringLiteral("select DTV_PACKAGE_CODE from ZOLT.SERV where SERV_ID = 10")).toLongLong(),
            c.stored ? QByteArray(c.typed).toLongLong() : 7);
        if (c.stored) {
            EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('\n')).toStdString();
            continue;
        }
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said.first().contains(QLatin1String(c.typed))) << said.first().toStdString();
        EXPECT_TRUE(said.first().contains(QStringLiteral("шести цифр"))) << said.first().toStdString();
        EXPECT_TRUE(keptOnItsPage);
        EXPECT_EQ(shown, QLatin1String(c.typed));
    }
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Hardening6, Hardening6ServGuidePackageCode,
    ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

TEST_P(ServGuide, ConsolesPickerHandsBackTheChosenServiceOrTheInitialKey)
{
    const TPicker pick = FindPicker(QStringLiteral("pickService"));
    ASSERT_TRUE(pick) << "registered by RegisterServiceGuides";
    struct Case
    {
        const char *label;
        bool ok;
        int want;
    };
    for (const Case &c : { Case { "Ok hands back the chosen service", true, 11 }, Case { "Cancel the initial key", false, 10 } }) {
        bool okEnabled = false;
        whenEditorOpens([&](TfrmServTypeGuide *form) {
            EXPECT_EQ(form->cdsServ->FieldByName(QStringLiteral("SERV_ID"))->AsInteger(), 10)
                << "opened on the key's package and service";
            okEnabled = form->actMrOk->isEnabled();
            form->cdsServ->Locate(QStringLiteral("SERV_ID"), 11);
            (c.ok ? form->actMrOk : form->actMrCancel)->trigger();
        });
        QVariant key = 10;
        EXPECT_EQ(pick(key), c.ok) << c.label;
        EXPECT_TRUE(okEnabled) << c.label;
        EXPECT_EQ(key.toInt(), c.want) << c.label;
    }
    // Browsing from the main menu: Ok stays disabled; the size the user left it at comes back next time. The window
    // never opens narrower than its texts need, which here is the whole width of the test screen: the user makes
    // it higher.
    bool okEnabled = true;
    QSize left;
    whenEditorOpens([&](TfrmServTypeGuide *form) {
        form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1);
        EXPECT_EQ(form->cdsServ->RecordCount(), 2);
        okEnabled = form->actMrOk->isEnabled();
        left = form->size() + QSize(0, 55);
        form->resize(left);
        form->actClose->trigger();
    });
    QVariant out;
    executeServTypeGuide(0, 0, out);
    EXPECT_FALSE(okEnabled);
    QSize reopened;
    whenEditorOpens([&](TfrmServTypeGuide *form) {
        reopened = form->size();
        form->actClose->trigger();
    });
    executeServTypeGuide(0, 0, out);
    EXPECT_EQ(reopened, left);
    EXPECT_EQ(out.toInt(), 0);
}

TEST_P(ServGuide, CasConsoleChoosesAPackageThroughTheEditorInPickMode)
{
    TdmSMS sms;
    TfrmCASConsole console;
    SendMessage(&console, AMRunQuery);
    console.show();
    console.cbCommand->setCurrentIndex(3); // a command that names a package
    TMemTable *record = sms.mdCASCFG();
    ASSERT_TRUE(record->Active());
    if (record->State() == dsBrowse)
        record->Edit();
    record->FieldByName(QStringLiteral("SERV_ID"))->SetValue(10);
    int shownMode = -1;
    whenEditorOpens([&](TfrmServTypeGuide *form) {
        shownMode = form->actMrOk->isEnabled() ? 1 : 0;
        EXPECT_EQ(form->cdsServ->FieldByName(QStringLiteral("SERV_ID"))->AsInteger(), 10);
        form->cdsServ->Locate(QStringLiteral("SERV_ID"), 11);
        form->actMrOk->trigger();
    });
    ASSERT_TRUE(console.btnPackage->isEnabled());
    QTest::mouseClick(console.btnPackage, Qt::LeftButton);
    EXPECT_EQ(shownMode, 1) << "the console's caller opens the editor to pick";
    EXPECT_EQ(record->FieldByName(QStringLiteral("SERV_ID"))->AsInteger(), 11);
    console.close();
}

// A price changed after the customers were charged reaches their debts: the fee of a connection dated in the open
// month, and in prepayment mode the open month's fee. The customer list works off the queue when it is refreshed;
// the editor does so itself once it stored a tariff.
TEST_P(ServGuide, AChangedPriceReachesTheDebtsItCharges)
{
    const QDate march(2021, 3, 1);
    TADOConnection *db = m_dmr->dbConnection();
    db->Execute(QStringLiteral("update ZOLT.MAIN_CFG set DEBTMODE = 1"));
    db->Execute(QStringLiteral("insert into ZOLT.TARIF (TARIF_ID, SERV_ID, DATE_FROM, DATE_TO, TARIF_SUM) values "
                               "(2, 11, :P_FROM, :P_TO, 50)"),
        { { QStringLiteral("P_FROM"), day(2020, 1, 1) }, { QStringLiteral("P_TO"), day(4712, 12, 31) } });
    // Customer 1: the fee (5) from 10 March, connected by the connection service at 50, a mistyped price.
    for (const char *sql : { "insert into ZOLT.CUSTOMER (CUSTOMER_ID, ACCOUNT_NO, SURNAME, CUST_STATE, HOUSE_ID, "
                             "START_DEBT_SUM) values (1, '1', 'Ким', 1, 7, 0)",
             "insert into ZOLT.SUBSCR_SERV (SUBSCR_SERV_ID, CUSTOMER_ID, SERV_ID, STATE_SGN) values (1, 1, 10, 1)" })
        db->Execute(QString::fromUtf8(sql));
    db->Execute(QStringLiteral("insert into ZOLT.SUBSCR_HIST (SUBSCR_HIST_ID, CUSTOMER_ID, SUBSCR_SERV_ID, SERV_ID, "
                               "DATE_FROM, DATE_TO, ACT_SERV_ID) values (1, 1, 1, 10, :P_FROM, :P_TO, 11)"),
        { { QStringLiteral("P_FROM"), day(2021, 3, 10) }, { QStringLiteral("P_TO"), day(4712, 12, 31) } });
    m_dmr->RecalcAllCustomers(march, 1);
    const auto debt = [this] {
        return seen(QStringLiteral("select DEBT_SUM from ZOLT.CUSTOMER where CUSTOMER_ID = 1")).toDouble();
    };
    ASSERT_DOUBLE_EQ(debt(), 55);

    int added = 0;
    QString error;
    const struct
    {
        const char *change;
        std::function<bool()> store;
        double debt;
    } changes[] = {
        { "the connection's price corrected",
            [&] {
                return StoreCorrectedTarif(m_dmr.get(), 11, 2, { day(2020, 1, 1), day(4712, 12, 31), 50 },
                    { day(2020, 1, 1), day(4712, 12, 31), 5 }, error);
            },
            10 },
        { "a new fee from the open month's first day",
            [&] { return AddServiceTarif(m_dmr.get(), ServId, 1, march, 7.5, added, error); }, 12.5 },
        { "that fee deleted", [&] { return DeleteLastTarif(m_dmr.get(), ServId, added, error); }, 10 },
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.change);
        ASSERT_TRUE(c.store()) << error.toStdString();
        m_dmr->CheckInvalidCustDebt(1, march);
        EXPECT_DOUBLE_EQ(debt(), c.debt);
    }

    // Corrected in the editor, the fee is in the debt when the editor is left.
    EXPECT_EQ(correctTarif(1, "TARIF_SUM", 6), dsBrowse);
    EXPECT_DOUBLE_EQ(debt(), 11);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(ServGuide, ServGuide, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

class ConcurrencyServGuide : public ServGuide
{
protected:
    // The service's tariffs as "DATE_FROM|DATE_TO|TARIF_SUM", without their keys, one a line.
    std::string periods(int servId = ServId) const
    {
        QStringList out;
        for (const QString &t : tarifs(servId))
            out << t.section(QLatin1Char('|'), 1);
        return out.join(QLatin1Char('\n')).toStdString();
    }
};

// A service begun in the editor shows the next key; another workplace stores a service under that key before this
// one is stored. Both are kept, this one under a key of its own with its name and its tariff of 0.
TEST_P(ConcurrencyServGuide, ANewServiceBegunWhileAnotherWorkplaceStoresOneUnderItsKeyIsStoredUnderAKeyOfItsOwn)
{
    QVariant shown;
    whenEditorOpens([&](TfrmServTypeGuide *form) {
        ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
        form->actNewService->trigger();
        ASSERT_EQ(form->cdsServ->State(), dsInsert);
        shown = form->cdsServ->FieldByName(QStringLiteral("SERV_ID"))->Value();
        form->cdsServ->FieldByName(QStringLiteral("SERV_DESCR"))->SetValue(QStringLiteral("Пакет HD"));
        m_other->dbConnection()->Execute(
            QStringLiteral("insert into ZOLT.SERV (SERV_ID, SERV_DESCR, SERVTYPE_ID, CHILDSERV_ID, SERV_PACKAGE_ID) "
                           "values (:P_K, 'Чужой', 0, -1, 1)"),
            ParamsOf({ { QStringLiteral("P_K"), shown } }));
        m_other->CommitWork();
        form->actApply->trigger();
        EXPECT_EQ(form->pcMain->currentWidget(), form->tsList);
        form->actClose->trigger();
    });
    QVariant out;
    executeServTypeGuide(0, 0, out);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.lastText().toStdString();
    EXPECT_EQ(seen(QStringLiteral("select SERV_DESCR from ZOLT.SERV where SERV_ID = %1").arg(shown.toInt())).toString(),
        QStringLiteral("Чужой"));
    EXPECT_TRUE(tarifs(shown.toInt()).isEmpty()) << "the other workplace's service is left as it stored it";
    const QVariant mine = seen(QStringLiteral("select SERV_ID from ZOLT.SERV where SERV_DESCR = 'Пакет HD'"));
    ASSERT_FALSE(mine.isNull()) << "the service typed is stored";
    EXPECT_NE(mine.toInt(), shown.toInt());
    EXPECT_EQ(periods(mine.toInt()),
        m_dmr->InitDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString() + "|31.12.4712|0");
}

// A new tariff is typed in the editor while another workplace adds a tariff to the same service. No day is left
// with two tariffs, which would both be charged: the tariff typed follows the one stored meanwhile, or is refused
// when it would not start after it, and the row stays to be corrected.
TEST_P(ConcurrencyServGuide, ATariffTypedWhileAnotherWorkplaceAddsOneLeavesEveryDayOneTariff)
{
    struct Case
    {
        const char *label;
        QDate typed;
        bool stored;
        const char *after;
    };
    const Case cases[] = {
        { "a later start follows the tariff stored meanwhile", QDate(2021, 7, 1), true,
            "01.01.2020|31.05.2021|5\n01.06.2021|30.06.2021|6\n01.07.2021|31.12.4712|7.5" },
        { "an earlier start is refused", QDate(2021, 5, 1), false, "01.01.2020|31.05.2021|5\n01.06.2021|31.12.4712|6" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_dmr->dbConnection()->Execute(QStringLiteral("delete from ZOLT.TARIF where TARIF_ID <> 1"));
        m_dmr->dbConnection()->Execute(
            QStringLiteral("update ZOLT.TARIF set DATE_TO = :P_TO"), { { QStringLiteral("P_TO"), day(4712, 12, 31) } });
        m_dmr->CommitWork();
        m_dm->SetWorkDate(c.typed);
        whenEditorOpens([&](TfrmServTypeGuide *form) {
            ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
            ASSERT_TRUE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), ServId));
            form->actNewTarif->trigger();
            ASSERT_EQ(form->cdsTarif->State(), dsInsert);
            form->cdsTarif->FieldByName(QStringLiteral("TARIF_SUM"))->SetValue(7.5);
            int id = 0;
            QString error;
            ASSERT_TRUE(AddServiceTarif(
                m_other.get(), ServId, LastTarifId(m_other.get(), ServId), QDate(2021, 6, 1), 6, id, error))
                << error.toStdString();
            guard([&] { form->cdsTarif->Post(); });
            EXPECT_EQ(form->cdsTarif->State(), c.stored ? dsBrowse : dsInsert);
            if (form->cdsTarif->State() == dsInsert)
                form->cdsTarif->Cancel();
            form->actClose->trigger();
        });
        QVariant out;
        executeServTypeGuide(0, 0, out);
        EXPECT_EQ(periods(), c.after);
        if (c.stored)
            EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
        else
            EXPECT_TRUE(m_errors.value(0).contains(
                QStringLiteral("Не верная дата: 01.05.2021 (последний тариф услуги начинается 01.06.2021)")))
                << m_errors.join(QLatin1Char('\n')).toStdString();
        m_errors.clear();
    }
}

// A tariff is corrected in the editor while another workplace adds a tariff to the same service: the correction is
// checked against the service's tariffs as they stand when it is stored, and the addition waits for it and follows
// it, so that no day is left with two tariffs, which would both be charged.
TEST_P(ConcurrencyServGuide, ATariffCorrectedWhileAnotherWorkplaceAddsOneLeavesEveryDayOneTariff)
{
    int second = 0;
    QString error;
    ASSERT_TRUE(AddServiceTarif(m_dmr.get(), ServId, 1, QDate(2021, 3, 1), 7.5, second, error)) << error.toStdString();
    m_dmr->dbConnection()->Execute(QStringLiteral("update ZOLT.TARIF set DATE_TO = :P_TO where TARIF_ID = :P_ID"),
        { { QStringLiteral("P_TO"), day(2022, 12, 31) }, { QStringLiteral("P_ID"), second } });
    m_dmr->CommitWork();
    SecondSession workplace(m_data);
    ASSERT_TRUE(workplace.logonError().isEmpty()) << workplace.logonError().toStdString();
    QString otherError;
    // The last tariff, ended, is opened to the open end again; the other workplace adds one after it once the
    // correction found no tariff in its way.
    const TDataSetState after = correctTarif(second, "DATE_TO", day(4712, 12, 31), [&] {
        addTarifOnHold(workplace, QStringLiteral("select DATE_FROM, DATE_TO from ZOLT.TARIF"), second,
            QDate(2023, 1, 1), 9, otherError);
    });
    EXPECT_EQ(after, dsBrowse);
    ASSERT_TRUE(workplace.finished());
    EXPECT_TRUE(workplace.error().isEmpty()) << workplace.error().toStdString();
    EXPECT_TRUE(otherError.isEmpty()) << otherError.toStdString();
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(periods(), "01.01.2020|28.02.2021|5\n01.03.2021|31.12.2022|7.5\n01.01.2023|31.12.4712|9");
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
}

// Another workplace corrects the sum of the tariff being corrected here: the correction here is refused, not stored
// over the other workplace's sum with the one it was shown.
TEST_P(ConcurrencyServGuide, ATariffAnotherWorkplaceCorrectedMeanwhileIsNotStoredOver)
{
    m_dmr->CommitWork();
    const TDataSetState stateAfter = correctTarif(1, "DATE_TO", day(2022, 12, 31), [this] {
        m_other->dbConnection()->Execute(QStringLiteral("update ZOLT.TARIF set TARIF_SUM = 6 where TARIF_ID = 1"));
        m_other->CommitWork();
    });
    EXPECT_EQ(periods(), "01.01.2020|31.12.4712|6");
    EXPECT_EQ(
        m_errors.join(QLatin1Char('\n')).toStdString(), "Тариф не записан: тариф изменен на другом рабочем месте");
    EXPECT_EQ(stateAfter, dsEdit) << "the correction stays on the screen to be cancelled";
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
}

// A service without tariffs is deleted while another workplace adds a tariff to it (the question open): the deletion
// is refused as it would have been with the tariff there before, and the tariff keeps its service.
TEST_P(ConcurrencyServGuide, AServiceGivenATariffWhileItsDeletionIsAskedIsKept)
{
    constexpr int Unpriced = 11; // the fixture's service without tariffs
    m_dmr->CommitWork();
    m_messages.requests.clear();
    whenEditorOpens([&](TfrmServTypeGuide *form) {
        ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
        ASSERT_TRUE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), Unpriced));
        holdAfter(*m_dmr->dbConnection(), QStringLiteral("select count(*) as Q_Rec from ZOLT.TARIF"), [&] {
            int id = 0;
            QString error;
            ASSERT_TRUE(AddServiceTarif(m_other.get(), Unpriced, QVariant(), QDate(2021, 3, 1), 4, id, error))
                << error.toStdString();
        });
        m_messages.answer(mrYes);
        form->actDelServ->trigger();
        EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
        form->actClose->trigger();
    });
    QVariant out;
    executeServTypeGuide(0, 0, out);
    stopAnswers();
    ASSERT_EQ(m_messages.requests.size(), 2) << m_messages.lastText().toStdString();
    EXPECT_EQ(m_messages.requests[0].type, mtConfirmation);
    EXPECT_EQ(m_messages.requests[1].type, mtWarning);
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Данный пакет услуг удалить нельзя, т.к. он содержит тарифы"));
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.SERV where SERV_ID = %1").arg(Unpriced)).toInt(), 1);
    EXPECT_EQ(periods(Unpriced), "01.03.2021|31.12.4712|4");
}

// Another workplace deletes a service without tariffs while this one's editor still shows it: a tariff added to it
// here is refused, not left naming a service that is gone.
TEST_P(ConcurrencyServGuide, ATariffForAServiceAnotherWorkplaceDeletedIsRefused)
{
    constexpr int Unpriced = 11; // the fixture's service without tariffs
    m_dmr->CommitWork();
    QString error;
    ASSERT_TRUE(DeleteServiceWithoutTarifs(m_other.get(), Unpriced, error)) << error.toStdString();
    int id = 0;
    EXPECT_FALSE(AddServiceTarif(m_dmr.get(), Unpriced, QVariant(), QDate(2021, 3, 1), 4, id, error));
    EXPECT_EQ(error.toStdString(), "Тариф не записан: услуга удалена на другом рабочем месте");
    EXPECT_EQ(periods(Unpriced), "");
    EXPECT_FALSE(m_dmr->dbConnection()->InTransaction());
}

INSTANTIATE_TEST_SUITE_P(
    Concurrency, ConcurrencyServGuide, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace

// An amount typed with a comma into the tariff grid's "Сумма" lost its comma: "12,5" was stored as 125.
class HardeningServGuideNumbers : public ServGuide
{
};

TEST_P(HardeningServGuideNumbers, ATarifSumTypedWithACommaIsStoredWithItsFraction)
{
    m_dm->SetWorkDate(QDate(2021, 3, 1));
    QString shown;
    whenEditorOpens([&](TfrmServTypeGuide *form) {
        ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
        ASSERT_TRUE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), ServId));
        form->activateWindow();
        QApplication::setActiveWindow(form);
        form->actNewTarif->trigger();
        TKyv_DBGridEh *grid = form->findChild<TKyv_DBGridEh *>(QStringLiteral("dbgTarif"));
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([grid] { return grid->hasFocus(); })) << "the new tariff's sum waits for typing";
        ASSERT_EQ(grid->Columns()[grid->SelectedIndex()]->Title().Caption(), QStringLiteral("Сумма"));
        // The first digit opens the cell's editor, the rest goes into it.
        QTest::keyClick(grid, Qt::Key_1);
        ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->isVisible());
        QTest::keyClicks(grid->InplaceEditor(), QStringLiteral("2,5"));
        shown = grid->InplaceEditor()->text();
        QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
        form->cdsTarif->Post();
        form->actClose->trigger();
    });
    QVariant out;
    executeServTypeGuide(0, 0, out);
    EXPECT_EQ(shown, QStringLiteral("12.5"));
    EXPECT_EQ(tarifs(), QStringList({ "1|01.01.2020|28.02.2021|5", "2|01.03.2021|31.12.4712|12.5" }));
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(HardeningServGuideNumbers, HardeningServGuideNumbers,
    ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

// A tariff corrected in the editor ("Корректировка тарифа") could be given dates that overlap another tariff of its
// service, so that every day of both was charged twice, or dates that end before they start or are no dates at all.
class HardeningServGuideTarifDates : public ServGuide
{
};

TEST_P(HardeningServGuideTarifDates, ACorrectedTarifKeepsItsServicesDaysOneTariffEach)
{
    int second = 0;
    QString error;
    ASSERT_TRUE(AddServiceTarif(m_dmr.get(), ServId, 1, QDate(2021, 3, 1), 7.5, second, error)) << error.toStdString();
    const QString secondRow = QString::number(second) + QStringLiteral("|01.03.2021|31.12.4712|7.5");
    const QStringList start { QStringLiteral("1|01.01.2020|28.02.2021|5"), secondRow };
    struct Case
    {
        const char *label;
        int tarif; // 1 the first tariff, 2 the second
        const char *field;
        QVariant value;
        const char *refusal; // null: stored
        QStringList after;
    };
    const Case cases[] = {
        { "the first tariff ending past the second's start", 1, "DATE_TO", day(2021, 3, 1),
            "Не верная дата: тариф с 01.01.2020 по 01.03.2021 пересекается с тарифом с 01.03.2021 по 31.12.4712",
            start },
        { "the second tariff starting before the first one's end", 2, "DATE_FROM", day(2021, 2, 1),
            "Не верная дата: тариф с 01.02.2021 по 31.12.4712 пересекается с тарифом с 01.01.2020 по 28.02.2021",
            start },
        { "a tariff ending before it starts", 2, "DATE_TO", day(2021, 2, 28),
            "Не верная дата: тариф заканчивается 28.02.2021, раньше, чем начинается (01.03.2021)", start },
        { "a start cleared", 1, "DATE_FROM", QVariant(), "Не введена дата начала тарифа", start },
        { "an end cleared", 2, "DATE_TO", QVariant(), "Не введена дата окончания тарифа", start },
        // A fee below nothing would credit every customer of the service each month as if he had paid; one past
        // what the money columns keep the server refuses once written, and the embedded database keeps.
        { "a sum cleared", 2, "TARIF_SUM", QVariant(), "Не введена сумма тарифа", start },
        { "a sum below nothing", 2, "TARIF_SUM", -8, "Сумма тарифа не может быть отрицательной", start },
        { "a sum past the database", 2, "TARIF_SUM", 1e15, "Сумма тарифа больше, чем помещается в базе: 1E15", start },
        { "a sum corrected", 2, "TARIF_SUM", 8, nullptr,
            { start[0], QString::number(second) + QStringLiteral("|01.03.2021|31.12.4712|8") } },
        { "the last tariff ended, the days after it without one", 2, "DATE_TO", day(2022, 12, 31), nullptr,
            { start[0], QString::number(second) + QStringLiteral("|01.03.2021|31.12.2022|8") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A refused correction stays on the screen to be put right or cancelled.
        const TDataSetState stateAfter = correctTarif(c.tarif == 1 ? 1 : second, c.field, c.value);
        if (c.refusal) {
            EXPECT_EQ(m_errors, QStringList { QString::fromUtf8(c.refusal) });
            EXPECT_EQ(stateAfter, dsEdit);
        } else {
            EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(stateAfter, dsBrowse);
        }
        m_errors.clear();
        EXPECT_EQ(tarifs(), c.after);
    }
}

INSTANTIATE_TEST_SUITE_P(HardeningServGuideTarifDates, HardeningServGuideTarifDates,
    ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

// The editor stores a service being edited when it closes: one without its name, or a DTV package with CAS off, was
// stored so, the checks of "Готово" passed by.
class HardeningServGuideClose : public ServGuide
{
};

TEST_P(HardeningServGuideClose, AServiceLeftWithoutItsNameIsNotStoredWhenTheEditorCloses)
{
    const int before = seen(QStringLiteral("select count(*) from ZOLT.SERV")).toInt();
    whenEditorOpens([&](TfrmServTypeGuide *form) {
        ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
        form->actNewService->trigger();
        ASSERT_EQ(form->cdsServ->State(), dsInsert);
        form->cdsServ->FieldByName(QStringLiteral("SERV_DESCR"))->SetValue(QStringLiteral("   "));
        form->actClose->trigger();
    });
    QVariant out;
    executeServTypeGuide(0, 0, out);
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не введено наименование пакета услуг"));
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.SERV")).toInt(), before);

    // A name corrected to blanks in an existing service leaves it named as it was.
    whenEditorOpens([&](TfrmServTypeGuide *form) {
        ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
        ASSERT_TRUE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), ServId));
        form->actEditService->trigger();
        ASSERT_EQ(form->cdsServ->State(), dsEdit);
        form->cdsServ->FieldByName(QStringLiteral("SERV_DESCR"))->SetValue(QString());
        form->actClose->trigger();
    });
    executeServTypeGuide(0, 0, out);
    EXPECT_EQ(seen(QStringLiteral("select SERV_DESCR from ZOLT.SERV where SERV_ID = 10")).toString(),
        QStringLiteral("Абонплата"));
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
}

// The code ("Код *") names the service in the customers' short status codes, which the customer-state guide
// describes: one cleared to blanks was stored, and the customers connected by it got no status code.
TEST_P(HardeningServGuideClose, AServiceWithoutItsCodeIsRefusedAndKeptAsTyped)
{
    bool keptOnPage = false;
    whenEditorOpens([&](TfrmServTypeGuide *form) {
        ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
        ASSERT_TRUE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), ServId));
        form->actEditService->trigger();
        ASSERT_EQ(form->cdsServ->State(), dsEdit);
        form->cdsServ->FieldByName(QStringLiteral("SERV_CODE"))->SetValue(QStringLiteral("  "));
        form->cdsServ->FieldByName(QStringLiteral("SERV_DESCR"))->SetValue(QStringLiteral("Абонплата ТВ"));
        m_messages.requests.clear();
        form->actApply->trigger();
        keptOnPage = form->pcMain->currentWidget() == form->tsDetail && form->cdsServ->State() == dsEdit;
        form->cdsServ->Cancel();
        form->actClose->trigger();
    });
    QVariant out;
    executeServTypeGuide(0, 0, out);
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не введен код услуги"));
    EXPECT_TRUE(keptOnPage);
    EXPECT_EQ(
        seen(QStringLiteral("select SERV_CODE from ZOLT.SERV where SERV_ID = 10")).toString(), QStringLiteral("АП"));
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(HardeningServGuideClose, HardeningServGuideClose,
    ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
