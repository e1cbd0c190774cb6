// A register document and the fingerprint of its file are stored together or not at all, through the register
// window on both engines; and a document stored before fingerprints were kept, corrected since in "Платежные
// документы" (a payment and its header alike), is still asked about when its file comes again, in the layouts that
// state their numbers as in those that do not.
#include "RegisterLayoutsFixture.h"

#include "frmuPayDoc.h"
#include "uPayDocData.h"

using namespace registerswindow;
using namespace registerlayouts;

namespace {

class Hardening7bRegisterPrint : public LayoutRegisters
{
protected:
    // Has the engine refuse to write any register fingerprint, as the schema owner.
    void refusePrints()
    {
        if (GetParam() == TestEngine::SQLite) {
            executeAsOwner(QStringLiteral("create trigger ZOLT.REFUSE_PRINT before update of REGISTER_PRINT on PAY_DOC "
                                          "when NEW.REGISTER_PRINT is not null begin select raise(ABORT, 'refused "
                                          "print'); end"));
        } else {
            ExecuteAsOwner(m_data,
                { QStringLiteral("create function zolt.refuse_print() returns trigger language plpgsql as $$ begin "
                                 "if NEW.register_print is not null then raise exception 'refused print'; end if; "
                                 "return NEW; end $$"),
                    QStringLiteral("create trigger refuse_print before insert or update on zolt.pay_doc "
                                   "for each row execute function zolt.refuse_print()") });
        }
    }
    void allowPrints()
    {
        executeAsOwner(GetParam() == TestEngine::SQLite
                ? QStringLiteral("drop trigger ZOLT.REFUSE_PRINT")
                : QStringLiteral("drop trigger refuse_print on zolt.pay_doc"));
    }
};

} // namespace

// The fingerprint is written in the document's own transaction: a store failing before its commit, at the
// fingerprint or at a payment, leaves neither the document nor its payments nor their queue rows, and the window
// says the document was not stored; once nothing refuses, every document stored keeps its fingerprint.
TEST_P(Hardening7bRegisterPrint, ADocumentIsStoredWithItsFingerprintOrNotAtAll)
{
    const Layout &layout = kLayouts[1]; // mode 59
    const struct
    {
        const char *name;
        std::function<void()> refuse, allow;
    } failures[] = {
        { "the fingerprint refused", [this] { refusePrints(); }, [this] { allowPrints(); } },
        { "a payment refused", [this] { refusePaymentsOf(5); },
            [this] {
                executeAsOwner(GetParam() == TestEngine::SQLite
                        ? QStringLiteral("drop trigger ZOLT.REFUSE_PAYMENT")
                        : QStringLiteral("drop trigger refuse_payment on zolt.payment"));
            } },
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        forget();
        f.refuse();
        loadRegister(layout, writeRegister(layout, kRegister));
        const QList<MessageRequest> told = storeAnswering({});
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.last().type, mtWarning) << told.last().text.toStdString();
        EXPECT_TRUE(told.last().text.contains(QStringLiteral("Не сохранен документ"))) << told.last().text.toStdString();
        EXPECT_EQ(count("PAY_DOC"), 0);
        EXPECT_EQ(count("PAYMENT"), 0);
        EXPECT_EQ(count("INVALIDCUSTDEBT"), 0);

        f.allow();
        const QList<MessageRequest> stored = storeAnswering({});
        ASSERT_EQ(stored.size(), 1) << stored.value(0).text.toStdString();
        EXPECT_EQ(stored[0].type, mtInformation) << stored[0].text.toStdString();
        EXPECT_EQ(count("PAY_DOC"), 1);
        EXPECT_EQ(count("PAYMENT"), 3);
        EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.PAY_DOC where REGISTER_PRINT is null or "
                                      "length(REGISTER_PRINT) <> 64"))
                      .toInt(),
            0);
    }
}

// A document stored before fingerprints were kept, then corrected in "Платежные документы" so that it agrees with
// itself again (a payment mended and the header's sum, a payment deleted and the sum, a payment mended and the
// header's date or number): loading its file again asks, naming the stored document ("Нет" the default), in every
// layout; the numbered ones among them by its payments, as the others are, now that its header no longer agrees.
TEST_P(Hardening7bRegisterPrint, AnOldDocumentCorrectedInItsHeaderAndAPaymentIsAskedInEveryLayout)
{
    const auto januaryBack = documentsOfJanuary();
    for (const Layout &l : kLayouts) {
        SCOPED_TRACE(l.name);
        for (const SelfAgreeingCorrection &c : selfAgreeingCorrections()) {
            SCOPED_TRACE(c.name);
            forget();
            loadRegister(l, writeRegister(l, kRegister));
            ASSERT_EQ(storeAnswering({}).size(), 1) << m_messages.lastText().toStdString();
            ASSERT_EQ(count("PAYMENT"), 3) << m_messages.lastText().toStdString();
            // As stored before fingerprints were kept.
            m_dmr->dbConnection()->Execute(QStringLiteral("update ZOLT.PAY_DOC set REGISTER_PRINT = null"));

            correctFirstPayment(c.paymentField, c.paymentValue);
            ASSERT_FALSE(HasFatalFailure());
            correctTheStoredDocument(QLatin1String(c.headerField), c.headerValue);
            const QString storedAs = QStringLiteral("документ № %1 от ")
                                         .arg(seen(QStringLiteral("select PAY_DOC_NO from ZOLT.PAY_DOC")).toString());

            loadRegister(l, writeRegister(l, kRegister, 1));
            const int paid = count("PAYMENT");
            const QList<MessageRequest> asked = storeAnswering({ mrNo });
            ASSERT_EQ(asked.size(), 1) << asked.value(1).text.toStdString();
            EXPECT_EQ(asked[0].buttons, mbYesNo) << asked[0].text.toStdString();
            EXPECT_EQ(asked[0].defaultButton, mbNo);
            EXPECT_TRUE(asked[0].text.startsWith(QStringLiteral("В базе уже есть"))) << asked[0].text.toStdString();
            EXPECT_TRUE(asked[0].text.contains(storedAs)) << asked[0].text.toStdString();
            EXPECT_EQ(count("PAYMENT"), paid) << "nothing stored on \"Нет\"";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, Hardening7bRegisterPrint, testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);
