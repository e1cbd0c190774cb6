// The conditional-access server kept equal to the bills: a digital package is on a card exactly while an open period
// of its customer pays for it. Deleting such a period (the history's "Удалить запись" and "Удалить", its edit that
// ends the period, "Очистить всем историю подключений") blocks the package on the card first and keeps the rows when
// the server does not confirm; a card carrying a package stays with its customer, and the package keeps its CAS code
// and digital mark, while cards carry it; a digital package is connected only by "Подключить". After every path the
// packages the fake server holds are the digital periods open on cards. On both engines, through the windows.
#include "FakeCasServer.h"
#include "Kyv_DBNavigator.h"
#include "MainWindowScope.h"
#include "SubscrFixture.h"
#include "TestSupport.h"
#include "WindowMessages.h"
#include "frmuActSubscr.h"
#include "frmuCustomer.h"
#include "frmuDisactSubscr.h"
#include "frmuServTypeGuide.h"
#include "frmuSubscrHistory.h"
#include "uSubscrActions.h"

#include "MemTable.h"

#include <QAction>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTimer>

#include <set>
#include <string>

#include <gtest/gtest.h>

using tarvik::test::FakeCasServer;

namespace {

void setCasRecord(TDataSet *record, const char *field, const QVariant &v)
{
    record->FieldByName(QString::fromLatin1(field))->SetValue(v);
}

// How the server answers the request a path sends.
enum class CasReplyKind { Accepts, Refuses, Silent };

const char *casReplyName(CasReplyKind kind)
{
    return kind == CasReplyKind::Accepts ? "server accepts" : kind == CasReplyKind::Refuses ? "server refuses" : "server silent";
}

// Customers 1 and 2; card 100 ("1234567", provider code "A") is customer 1's; the digital package 11 "Цифра" has the
// CAS code 77.
class Hardening7bCas : public SubscrCasFixture
{
protected:
    void SetUp() override
    {
        SubscrCasFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The program's own handler shows what a command raised; the window's timers would test the CAS link.
        m_scope.main()->Timer1->stop();
        m_scope.main()->Timer2->stop();
        customer(1);
        customer(2);
        linkCard(1);
        m_dmr->CommitWork();
        connectCas();
    }

    // Starts from no subscriptions and a server holding nothing: only the requests from here on count.
    void startAfresh()
    {
        exec(QStringLiteral("delete from ZOLT.SUBSCR_HIST"));
        exec(QStringLiteral("delete from ZOLT.SUBSCR_SERV"));
        m_dmr->CommitWork();
        m_base = m_server.requests().size();
        m_unanswered.clear();
        m_messages.requests.clear();
    }

    // The next request the server gets is answered as `kind` says; one not accepted changes nothing there.
    void nextReply(CasReplyKind kind)
    {
        if (kind == CasReplyKind::Accepts)
            return;
        m_unanswered.insert(m_server.requests().size());
        if (kind == CasReplyKind::Refuses)
            m_server.reply(FakeCasServer::replyWith("E201"));
        else
            m_server.silence();
    }

    // "Подключить" of the digital package on customer 1's card, the server accepting.
    void connectDigital()
    {
        openOn(1);
        auto dialog = answer<TfrmActSubscr>([](TfrmActSubscr *d) {
            setCasRecord(d->mdTempDataSet, "ACT_SERV_ID", 22);
            setCasRecord(d->mdTempDataSet, "CONTRACT_TILL", QDateTime(QDate(2024, 12, 31), QTime(0, 0)));
            d->btnOk->click();
        });
        QDate date;
        ASSERT_TRUE(executeActivateSubscr(1, date)) << s(m_messages.lastText());
        ASSERT_TRUE(dialog.ran());
        m_dm->CommitWork();
    }

    // "Отключить" of the digital package on customer 1 on 20 March, the server accepting.
    void disconnectDigital()
    {
        openOn(1);
        ASSERT_TRUE(m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServ"))->Locate(QStringLiteral("SERV_ID"), 11));
        auto dialog = answer<TfrmDisactSubscr>([](TfrmDisactSubscr *d) {
            setCasRecord(d->mdTempDataSet, "DATE_FROM", QDate(2024, 3, 20));
            d->btnOk->click();
        });
        ASSERT_TRUE(DisconnectCustomerService());
    }

    // The packages the server holds, "card|package code", from the requests it accepted since startAfresh().
    std::set<std::string> onServer() const
    {
        std::set<std::string> held;
        const QList<QByteArray> sent = m_server.requests();
        for (qsizetype i = m_base; i < sent.size(); ++i) {
            if (m_unanswered.count(i))
                continue;
            const QByteArray &r = sent[i];
            const std::string key = (r.mid(16, 10) + '|' + r.mid(27, 6)).toStdString();
            if (r.mid(12, 4) == "0301")
                held.insert(key);
            else if (r.mid(12, 4) == "0302")
                held.erase(key);
        }
        return held;
    }

    // The digital periods open on cards as stored, "card|package code" as the requests carry them.
    std::set<std::string> billedOnCards() const
    {
        std::set<std::string> billed;
        QSqlQuery q = m_other->dbConnection()->OpenQuery(
            QStringLiteral("select SC.SMARTCARD_NO, SV.DTV_PACKAGE_CODE from ZOLT.SUBSCR_HIST SH "
                           "join ZOLT.SERV SV on SV.SERV_ID = SH.SERV_ID "
                           "join ZOLT.SMARTCARD SC on SC.SMARTCARD_ID = SH.SMARTCARD_ID "
                           "where SV.IS_DTV_PACKAGE = 1 and SH.DATE_TO >= '4712-12-31 00:00:00'"));
        while (q.next())
            billed.insert((q.value(0).toString().trimmed().rightJustified(10, QLatin1Char('0')) + QLatin1Char('|')
                + QString::number(q.value(1).toLongLong()).rightJustified(6, QLatin1Char('0')))
                    .toStdString());
        return billed;
    }

    void expectServerHoldsWhatIsBilled() const
    {
        EXPECT_EQ(onServer(), billedOnCards()) << "the server's packages are the digital periods open on cards";
    }

    // The requests since startAfresh(), their command codes.
    QStringList sentCodes() const
    {
        QStringList codes;
        for (const QByteArray &r : m_server.requests().mid(m_base))
            codes << QString::fromLatin1(r.mid(12, 4));
        return codes;
    }

    int count(const QString &sql) const { return m_other->dbConnection()->SelectValue(sql).toInt(); }
    int periodsOf(int cust) const
    {
        return count(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST where CUSTOMER_ID = %1").arg(cust));
    }

    // The texts of the error boxes shown since startAfresh().
    QStringList errors() const
    {
        QStringList texts;
        for (const MessageRequest &r : m_messages.requests)
            if (r.type == mtError)
                texts << r.text;
        return texts;
    }

    tarvik::test::MainWindowScope m_scope { QStringLiteral("ru") };
    qsizetype m_base = 0;
    std::set<qsizetype> m_unanswered;
};

// ---- Deleting or ending a period open on a card

struct RemovalPath
{
    const char *label;
    // Runs the path for customer 1's digital subscription; customer 2 has the TV package open.
    std::function<void()> run;
    // Whether the digital period is gone (or ended) once the server has confirmed.
    std::function<bool()> removed;
};

class Hardening7bCasRemoval : public Hardening7bCas
{
public:
    // The history window on customer 1's digital subscription, `act` run in it before "Готово".
    void inHistory(const std::function<void(TfrmSubscrHistory *)> &act)
    {
        openOn(1);
        TKyv_ClientDataSet *serv = m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServ"));
        auto window = answer<TfrmSubscrHistory>([&](TfrmSubscrHistory *w) {
            ASSERT_TRUE(serv->Locate(QStringLiteral("SERV_ID"), 11));
            act(w);
            TKyv_ClientDataSet *hist = m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServHist"));
            if (hist->State() == dsEdit || hist->State() == dsInsert)
                hist->Cancel();
            w->btnOk->click();
        });
        executeSubscrHistory();
        EXPECT_TRUE(window.ran());
    }
    int digitalPeriodsOpen() const
    {
        return count(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST where SERV_ID = 11 and "
                                    "DATE_TO >= '4712-12-31 00:00:00'"));
    }
};

TEST_P(Hardening7bCasRemoval, APeriodOpenOnACardGoesOnlyOnceTheServerHasBlockedItsPackage)
{
    const RemovalPath paths[] = {
        { "Правка Истории: Удалить запись",
            [this] {
                inHistory([this](TfrmSubscrHistory *w) {
                    m_messages.answer(mrYes);
                    w->btnDeleteHist->click();
                });
            },
            [this] { return periodsOf(1) == 0; } },
        { "Правка Истории: Удалить",
            [this] {
                inHistory([this](TfrmSubscrHistory *w) {
                    m_messages.answer(mrYes);
                    w->btnDeleteServ->click();
                });
            },
            [this] {
                return periodsOf(1) == 0
                    && count(QStringLiteral("select count(*) from ZOLT.SUBSCR_SERV where CUSTOMER_ID = 1")) == 0;
            } },
        { "Правка Истории: дата отключения",
            [this] {
                inHistory([this](TfrmSubscrHistory *w) {
                    TKyv_ClientDataSet *hist = m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServHist"));
                    hist->Edit();
                    hist->FieldByName(QStringLiteral("DATE_TO"))->SetValue(QDateTime(QDate(2024, 3, 20), QTime(0, 0)));
                    hist->FieldByName(QStringLiteral("DISACT_SERV_ID"))->SetValue(41);
                    w->navSubscrHist->Button(nbPost)->click();
                });
            },
            [this] { return digitalPeriodsOpen() == 0 && periodsOf(1) == 1; } },
        { "Очистить всем историю подключений",
            [this] {
                customers()->Close();
                customers()->Open();
                m_messages.answer(mrYes);
                m_messages.answer(mrYes);
                ClearListedHistory();
            },
            [this] { return periodsOf(1) == 0; } },
    };
    for (const RemovalPath &path : paths)
        for (const CasReplyKind reply : { CasReplyKind::Accepts, CasReplyKind::Refuses, CasReplyKind::Silent }) {
            SCOPED_TRACE(std::string(path.label) + ", " + casReplyName(reply));
            startAfresh();
            subscription(60, 2, 10, 20, QStringLiteral("2024-03-01"), {}, 1);
            m_dmr->CommitWork();
            connectDigital();
            if (HasFatalFailure())
                return;
            ASSERT_EQ(onServer(), billedOnCards());
            ASSERT_EQ(billedOnCards().size(), 1u);
            m_messages.requests.clear();
            nextReply(reply);
            path.run();

            EXPECT_EQ(sentCodes(), QStringList({ QStringLiteral("0301"), QStringLiteral("0302") }))
                << "the block goes before the rows";
            EXPECT_EQ(m_server.requests().constLast().toStdString(), "0015002100010302"
                                                                     "0001234567"
                                                                     "A"
                                                                     "000077");
            expectServerHoldsWhatIsBilled();
            if (reply == CasReplyKind::Accepts) {
                EXPECT_TRUE(path.removed());
                EXPECT_TRUE(errors().isEmpty()) << s(errors().join(QLatin1Char('\n')));
            } else {
                EXPECT_FALSE(path.removed()) << "a block not confirmed leaves the rows as they were";
                EXPECT_EQ(digitalPeriodsOpen(), 1);
                ASSERT_EQ(errors().size(), 1);
                const QString told = errors().first();
                EXPECT_TRUE(told.contains(QStringLiteral("смарткарте 1234567 не заблокирован: "))) << s(told);
                EXPECT_TRUE(told.contains(reply == CasReplyKind::Refuses ? QStringLiteral("E201")
                                                                         : QStringLiteral("не ответил"))) << s(told);
                EXPECT_TRUE(told.contains(QStringLiteral("не удален"))) << s(told);
                // "Отключить" still blocks the package, and the next case starts from a server holding nothing.
                disconnectDigital();
                EXPECT_EQ(digitalPeriodsOpen(), 0);
                expectServerHoldsWhatIsBilled();
            }
            // Customer 2, who has no card, loses his history to the list command whatever the server says.
            if (std::string(path.label) == "Очистить всем историю подключений")
                EXPECT_EQ(periodsOf(2), 0);
            else
                EXPECT_EQ(periodsOf(2), 1);
        }
}

// The server blocks the package but the database refuses the deletion: the package is authorised on the card
// again, as the period still bills it, and the user is told both.
TEST_P(Hardening7bCasRemoval, ADeletionTheDatabaseRefusesAfterTheBlockAuthorisesThePackageAgain)
{
    startAfresh();
    connectDigital();
    if (HasFatalFailure())
        return;
    // The database refuses to delete any period, as a rule of its own would.
    m_dmr->CommitWork();
    const bool sqlite = GetParam() == TestEngine::SQLite;
    const QString name = QStringLiteral("hardening7b_raw");
    {
        QSqlDatabase raw = sqlite ? QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name) : m_data.pg()->connect(name);
        if (sqlite)
            raw.setDatabaseName(m_data.sqliteFile());
        ASSERT_TRUE(raw.open()) << s(raw.lastError().text());
        QSqlQuery q(raw);
        const QStringList statements = sqlite
            ? QStringList { QStringLiteral("create trigger REFUSE_DELETE before delete on SUBSCR_HIST begin select "
                                           "raise(abort, 'refused'); end") }
            : QStringList { QStringLiteral("create function zolt.refuse_delete() returns trigger language plpgsql as "
                                           "$$ begin raise exception 'refused'; end $$"),
                  QStringLiteral("create trigger refuse_delete before delete on zolt.subscr_hist for each row execute "
                                 "procedure zolt.refuse_delete()") };
        for (const QString &sql : statements)
            ASSERT_TRUE(q.exec(sql)) << s(q.lastError().text());
    }
    QSqlDatabase::removeDatabase(name);
    m_dmr->CommitWork();
    m_messages.requests.clear();
    inHistory([this](TfrmSubscrHistory *w) {
        m_messages.answer(mrYes);
        w->btnDeleteServ->click();
    });
    EXPECT_EQ(sentCodes(), QStringList({ QStringLiteral("0301"), QStringLiteral("0302"), QStringLiteral("0301") }));
    EXPECT_EQ(periodsOf(1), 1);
    expectServerHoldsWhatIsBilled();
    ASSERT_FALSE(errors().isEmpty());
    EXPECT_TRUE(errors().constLast().contains(QStringLiteral("авторизованы снова"))) << s(errors().constLast());
}


// ---- The card and the package as the server knows them

class Hardening7bCasCard : public Hardening7bCas
{
protected:
    void TearDown() override
    {
        m_form.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Hardening7bCas::TearDown();
    }

    // The customer window on customer 1's page "Смарткарты".
    TfrmCustomer *smartCardsPage()
    {
        m_form = std::make_unique<TfrmCustomer>();
        m_form->setAttribute(Qt::WA_DeleteOnClose, false);
        SendMessage(m_form.get(), AMRunQuery, 1, 0);
        EXPECT_TRUE(customers()->Locate(QStringLiteral("CUSTOMER_ID"), 1));
        m_form->actPnlClientInfoStatus->trigger();
        m_form->pcAddInfo->setCurrentWidget(m_form->tsSmartCards);
        return m_form.get();
    }

    // The services editor on the digital package, its CAS code and digital mark set and "Готово" pressed.
    void editPackage(const QVariant &code, int dtv)
    {
        auto editor = answer<TfrmServTypeGuide>([&](TfrmServTypeGuide *form) {
            ASSERT_TRUE(form->odsServicePackage->Locate(QStringLiteral("SERV_PACKAGE_ID"), 1));
            ASSERT_TRUE(form->cdsServ->Locate(QStringLiteral("SERV_ID"), 11));
            form->actEditService->trigger();
            form->cdsServ->FieldByName(QStringLiteral("DTV_PACKAGE_CODE"))->SetValue(code);
            form->cdsServ->FieldByName(QStringLiteral("IS_DTV_PACKAGE"))->SetValue(dtv);
            form->actApply->trigger();
            if (form->cdsServ->State() != dsBrowse)
                form->actCancel->trigger();
            form->actClose->trigger();
        });
        QVariant out;
        executeServTypeGuide(0, 0, out);
        EXPECT_TRUE(editor.ran());
    }

    std::unique_ptr<TfrmCustomer> m_form;
};

// The card's page deletes the link only while the card carries no package its customer pays for: the refusal names
// the card and "Отключить", and the card cannot be given to another customer meanwhile. Once disconnected (the
// package blocked), the card comes off.
TEST_P(Hardening7bCasCard, ACardCarryingAPackageStaysWithItsCustomerUntilThePackageIsDisconnected)
{
    startAfresh();
    connectDigital();
    if (HasFatalFailure())
        return;
    TfrmCustomer *form = smartCardsPage();
    TDataSet *cards = m_cust->ClientDataSet(QStringLiteral("cdsCustSmartCards"));
    ASSERT_TRUE(cards->Active());
    ASSERT_EQ(cards->RecordCount(), 1);
    m_messages.requests.clear();
    m_messages.answer(mrOk);
    form->navSmartCards->Button(nbDelete)->click();
    ASSERT_EQ(errors().size(), 1);
    const QString told = errors().first();
    EXPECT_TRUE(told.contains(QStringLiteral("Смарткарту № 1234567 снять с клиента нельзя"))) << s(told);
    EXPECT_TRUE(told.contains(QStringLiteral("\"Отключить\""))) << s(told);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUSTOMER_SMARTCARDS where CUSTOMER_ID = 1 and "
                                   "SMARTCARD_ID = 100")),
        1);
    EXPECT_FALSE(m_dmr->SetCustMainSmartCard(2, 100, true)) << "the card is not free";
    m_dmr->CommitWork();
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUSTOMER_SMARTCARDS where CUSTOMER_ID = 2")), 0);
    EXPECT_EQ(sentCodes(), QStringList({ QStringLiteral("0301") })) << "a refusal sends nothing";
    expectServerHoldsWhatIsBilled();

    m_form.reset();
    disconnectDigital();
    if (HasFatalFailure())
        return;
    form = smartCardsPage();
    m_messages.requests.clear();
    m_messages.answer(mrOk);
    form->navSmartCards->Button(nbDelete)->click();
    EXPECT_TRUE(errors().isEmpty()) << s(errors().join(QLatin1Char('\n')));
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.CUSTOMER_SMARTCARDS where CUSTOMER_ID = 1")), 0);
    EXPECT_TRUE(m_dmr->SetCustMainSmartCard(2, 100, true));
    m_dmr->CommitWork();
    expectServerHoldsWhatIsBilled();
}

// The services editor keeps the package's CAS code and digital mark while a card carries it: the later disconnection
// then blocks the code the card carries. Once disconnected, the change is stored.
TEST_P(Hardening7bCasCard, APackagesCasCodeAndDigitalMarkStayWhileACardCarriesIt)
{
    const struct
    {
        const char *label;
        int code, dtv;
        const char *said;
    } cases[] = {
        { "CAS код 77 → 78", 78, 1, "CAS код пакета \"Цифра\" изменить нельзя" },
        { "DTV пакет снят", 77, 0, "Отметку \"DTV пакет\" у пакета \"Цифра\" снять нельзя" },
    };
    AppSettings().useCAS = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        exec(QStringLiteral("update ZOLT.SERV set DTV_PACKAGE_CODE = 77, IS_DTV_PACKAGE = 1, SERV_CODE = 'Ц' where SERV_ID = 11"));
        startAfresh();
        connectDigital();
        if (HasFatalFailure())
            return;
        m_messages.requests.clear();
        editPackage(c.code, c.dtv);
        ASSERT_EQ(errors().size(), 1);
        EXPECT_TRUE(errors().first().startsWith(QString::fromUtf8(c.said))) << s(errors().first());
        EXPECT_TRUE(errors().first().contains(QStringLiteral("1234567"))) << s(errors().first());
        EXPECT_TRUE(errors().first().contains(QStringLiteral("\"Отключить\""))) << s(errors().first());
        EXPECT_EQ(count(QStringLiteral("select DTV_PACKAGE_CODE from ZOLT.SERV where SERV_ID = 11")), 77);
        EXPECT_EQ(count(QStringLiteral("select IS_DTV_PACKAGE from ZOLT.SERV where SERV_ID = 11")), 1);
        expectServerHoldsWhatIsBilled();

        disconnectDigital();
        if (HasFatalFailure())
            return;
        EXPECT_EQ(m_server.requests().constLast().toStdString(), "0015002100010302"
                                                                 "0001234567"
                                                                 "A"
                                                                 "000077")
            << "the block names the code the card carries";
        expectServerHoldsWhatIsBilled();
        m_messages.requests.clear();
        editPackage(c.code, c.dtv);
        EXPECT_TRUE(errors().isEmpty()) << s(errors().join(QLatin1Char('\n')));
        EXPECT_EQ(count(QStringLiteral("select DTV_PACKAGE_CODE from ZOLT.SERV where SERV_ID = 11")), c.code);
        EXPECT_EQ(count(QStringLiteral("select IS_DTV_PACKAGE from ZOLT.SERV where SERV_ID = 11")), c.dtv);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hardening7b, Hardening7bCasCard, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

// ---- A digital package connected without a card

// "Подключить всех" and the history window's insert refuse the digital package, naming "Подключить": no period is
// stored and nothing is sent. The TV package is still connected to the whole list.
TEST_P(Hardening7bCasRemoval, ListCommandsAndTheHistorysInsertRefuseADigitalPackage)
{
    startAfresh();
    customers()->Close();
    customers()->Open();
    {
        auto picker = pickActivation(22, QDate(2024, 3, 1));
        ConnectListedCustomers();
        EXPECT_TRUE(picker.ran());
    }
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().first().startsWith(QStringLiteral("Пакет \"Цифра\" цифровой"))) << s(errors().first());
    EXPECT_TRUE(errors().first().contains(QStringLiteral("\"Подключить\""))) << s(errors().first());
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST")), 0);
    EXPECT_TRUE(m_server.requests().mid(m_base).isEmpty());

    {
        auto picker = pickActivation(20, QDate(2024, 3, 1));
        ConnectListedCustomers();
        EXPECT_TRUE(picker.ran());
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST where SERV_ID = 10")), 2);

    // A digital subscription disconnected: the history's insert would bill it again on no card.
    connectDigital();
    if (HasFatalFailure())
        return;
    disconnectDigital();
    if (HasFatalFailure())
        return;
    const qsizetype sent = m_server.requests().size();
    m_messages.requests.clear();
    inHistory([this](TfrmSubscrHistory *w) {
        w->navSubscrHist->Button(nbInsert)->click();
        TKyv_ClientDataSet *hist = m_cust->ClientDataSet(QStringLiteral("cdsCustSubscrServHist"));
        EXPECT_NE(hist->State(), dsInsert);
    });
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZOLT.SUBSCR_HIST where SERV_ID = 11")), 1);
    ASSERT_FALSE(errors().isEmpty());
    EXPECT_TRUE(errors().first().startsWith(QStringLiteral("Пакет \"Цифра\" цифровой"))) << s(errors().first());
    EXPECT_EQ(m_server.requests().size(), sent);
    expectServerHoldsWhatIsBilled();
}

INSTANTIATE_TEST_SUITE_P(
    Hardening7b, Hardening7bCasRemoval, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
