#pragma once
// The register window's fixture shared by the register tests: the window's commands on both engines, the cases of a
// register's store and what each comes to.
#include "RegisterFixture.h"

#include "GridTexts.h"
#include "Kyv_Dbf.h"
#include "ServiceFakes.h"
#include "WindowMessages.h"
#include "frmuMain.h"
#include "frmuPayDoc.h"
#include "uPayDocData.h"

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace registers;

namespace registerswindow {

// What a register's store comes to.
enum class Outcome {
    Stored, // stored as it states, nothing asked
    Asked, // listed, and storing asks with "Нет" the default (answered so: nothing stored)
    Refused, // the loading names the line, and nothing may be stored
};

struct Case
{
    const char *name;
    int mode; // -1: ERIP
    QString file;
    QByteArray bytes;
    Outcome outcome;
    // Stored: the stored documents (sum: account sum, ...); Asked: a line of the question; Refused: the error.
    QString expected;
};

inline QByteArray cp1251(const QString &text)
{
    return QStringToCP1251(text);
}

class RegistersWindow : public ExternalPaymentsWindow
{
protected:
    TfrmExternalPayments *form()
    {
        TfrmExternalPayments *form = m_scope.main()->findChild<TfrmExternalPayments *>();
        return form ? form : open();
    }
    void load(const QString &path)
    {
        m_dialogs.answerOpen(path);
        form()->actLoadFromFile->trigger();
    }
    void store() { form()->actAddPayments->trigger(); }

    // "document sum: account sum, ..." of every stored document in order, "|" between documents, sums as the
    // database gives them back.
    QString stored() const
    {
        QSqlQuery q = m_other->dbConnection()->OpenQuery(
            QStringLiteral("select D.PAY_DOC_ID, D.PAY_DOC_SUM, C.ACCOUNT_NO, P.PAY_SUM from ZOLT.PAY_DOC D "
                           "left join ZOLT.PAYMENT P on P.PAY_DOC_ID = D.PAY_DOC_ID "
                           "left join ZOLT.CUSTOMER C on C.CUSTOMER_ID = P.CUSTOMER_ID "
                           "order by D.PAY_DOC_ID, C.ACCOUNT_NO"));
        const auto number
            = [](const QVariant &v) { return QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest); };
        QStringList docs;
        qint64 doc = -1;
        QStringList payments;
        const auto flush = [&](const QVariant &sum) {
            docs.last() = number(sum) + QStringLiteral(": ") + payments.join(QStringLiteral(", "));
        };
        QVariant docSum;
        while (q.next()) {
            if (qint64(q.value(0).toDouble()) != doc) {
                if (doc != -1)
                    flush(docSum);
                doc = qint64(q.value(0).toDouble());
                docSum = q.value(1);
                docs << QString();
                payments.clear();
            }
            if (!q.value(2).isNull())
                payments << q.value(2).toString() + QLatin1Char(' ') + number(q.value(3));
        }
        if (doc != -1)
            flush(docSum);
        return docs.join(QStringLiteral(" | "));
    }
    // Takes away what a case stored, so that the next is not taken for the same register, and the balances with
    // it.
    void forget()
    {
        for (const char *table : { "PAYMENT", "PAY_DOC" })
            m_dmr->dbConnection()->Execute(QStringLiteral("delete from ZOLT.") + QLatin1String(table));
        recalculateAll();
    }

    void expectOutcome(const Case &c)
    {
        SCOPED_TRACE(c.name);
        forget();
        AppSettings().exportMode = c.mode < 0 ? 2 : 0;
        AppSettings().importPaymentsMode = std::max(c.mode, 0);
        m_messages.requests.clear();
        load(writeFile(c.file, c.bytes));
        const QList<MessageRequest> loading = m_messages.requests;
        m_messages.requests.clear();
        if (c.outcome == Outcome::Asked)
            m_messages.answer(mrNo);
        store();
        const QList<MessageRequest> storing = m_messages.requests;
        switch (c.outcome) {
        case Outcome::Stored:
            EXPECT_TRUE(loading.isEmpty()) << loading.value(0).text.toStdString();
            ASSERT_EQ(storing.size(), 1) << storing.value(0).text.toStdString();
            EXPECT_EQ(storing[0].type, mtInformation) << storing[0].text.toStdString();
            EXPECT_EQ(stored(), c.expected);
            break;
        case Outcome::Asked:
            EXPECT_TRUE(loading.isEmpty()) << loading.value(0).text.toStdString();
            EXPECT_TRUE(form()->memErrors->toPlainText().contains(c.expected))
                << form()->memErrors->toPlainText().toStdString();
            ASSERT_EQ(storing.size(), 1) << storing.value(1).text.toStdString();
            EXPECT_EQ(storing[0].buttons, mbYesNo);
            EXPECT_EQ(storing[0].defaultButton, mbNo);
            EXPECT_TRUE(storing[0].text.contains(c.expected)) << storing[0].text.toStdString();
            EXPECT_EQ(stored(), QString()) << "refused by default";
            break;
        case Outcome::Refused:
            ASSERT_EQ(loading.size(), 1);
            EXPECT_EQ(loading[0].type, mtError);
            EXPECT_TRUE(loading[0].text.endsWith(c.expected)) << loading[0].text.toStdString();
            // What was read before the line is shown, but nothing is stored; a file refused at its first document
            // leaves nothing loaded at all.
            ASSERT_EQ(storing.size(), 1);
            EXPECT_TRUE(storing[0].text.contains(QStringLiteral("загружен с ошибкой, платежи не добавлены"))
                || storing[0].text == QStringLiteral("Предварительно надо загрузить платежи из файла"))
                << storing[0].text.toStdString();
            EXPECT_EQ(stored(), QString());
            break;
        }
    }

    // Loads the table at `path` ("Загрузить из DBF") and expects it refused whole with `reason`: one error box, nothing
    // loaded, and nothing to store.
    void expectTableRefused(const QString &path, const QString &reason)
    {
        m_messages.requests.clear();
        m_dialogs.answerOpen(path);
        form()->actLoadFromDBF->trigger();
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        EXPECT_EQ(m_messages.requests[0].text, QStringLiteral("Файл \"%1\" не загружен:\r").arg(path) + reason);
        EXPECT_EQ(form()->cdsPayDoc->RecordCount(), 0);
        m_messages.requests.clear();
        store();
        EXPECT_EQ(m_messages.lastText(), QStringLiteral("Предварительно надо загрузить платежи из файла"));
        EXPECT_EQ(count("PAY_DOC"), 0);
    }

    // Corrects a field of the one stored document in the documents window, as the operator does ("Корректировка",
    // then "Сохранить заголовок"): nothing is to be told. The window is handed back open on its list.
    std::unique_ptr<TfrmPayDoc> correctTheStoredDocument(const QString &field, const QVariant &value)
    {
        auto window = std::make_unique<TfrmPayDoc>();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        SendMessage(window.get(), AMRunQuery);
        TDataSet *docs = window->Data()->cdsPayDoc();
        EXPECT_EQ(docs->RecordCount(), 1);
        m_messages.requests.clear();
        window->actEditDoc->trigger();
        if (docs->State() != dsEdit) {
            ADD_FAILURE() << "the document is not being corrected";
            return window;
        }
        docs->FieldByName(field)->SetValue(value);
        window->actSaveHeader->trigger();
        for (const MessageRequest &r : m_messages.requests)
            ADD_FAILURE() << r.text.toStdString();
        window->actDocList->trigger();
        window->actDocList->trigger();
        return window;
    }

    // Has "Платежные документы" list the stored payments of January 2026, as the operator finds them to correct one:
    // the window lists the payments of customers in a house, and shows January until the guard handed back is gone.
    [[nodiscard]] auto documentsOfJanuary()
    {
        for (const char *statement : { "insert into ZOLT.STREET (STREET_ID, STREET_NAME, STREET_TYPE_ID, LOCATION_ID) "
                                       "values (901, 'Ленина', 1, 0)",
                 "insert into ZOLT.HOUSE (HOUSE_ID, STREET_ID, HOUSE_NO, Q_PORCH) values (901, 901, '1', 1)",
                 "update ZOLT.CUSTOMER set HOUSE_ID = 901" })
            m_dmr->dbConnection()->Execute(QString::fromUtf8(statement));
        const QDate savedFrom = SelectionPeriodFrom, savedTo = SelectionPeriodTo;
        SelectionPeriodFrom = QDate(2026, 1, 1);
        SelectionPeriodTo = QDate(2026, 1, 31);
        return qScopeGuard([savedFrom, savedTo] {
            SelectionPeriodFrom = savedFrom;
            SelectionPeriodTo = savedTo;
        });
    }

    FakeClock m_clock { QDateTime(Today, QTime(10, 0)) };
};

} // namespace registerswindow
