// What the operator reads of a payment register: a value that cannot be read names its line, the value and what
// it should be, in the interface language, and the file is not said to be unopenable; an ERIP file in another
// code page is refused naming it; dates are shown in the settings' format; no box mixes two languages.
#include "GridTexts.h"
#include "RegisterFixture.h"

#include "FormatSettings.h"
#include "KyvIniFile.h"
#include "Kyv_Translator.h"
#include "Kyv_Dbf.h"
#include "ModalAnswer.h"
#include "uRegisterImport.h"
#include "uRegisterTexts.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace registers;

namespace {

QString dictionary(const char *language)
{
    return QStringLiteral(TARVIK_SOURCE_DIR "/resources/dictionaries/tarvik_%1.ini").arg(QLatin1String(language));
}

// The register texts of one shipped dictionary while it lives, read as the window reads them; Russian again
// after.
class RegisterTextsScope
{
public:
    explicit RegisterTextsScope(const char *language)
    {
        m_translator.SetDictionaryFileName(dictionary(language));
        m_translator.SetStringsSection(QStringLiteral("frmExternalPayments"));
        m_translator.LoadStrings();
        LoadRegisterTexts([this](const QString &key) { return m_translator.GetString(key); });
    }
    ~RegisterTextsScope() { LoadRegisterTexts({}); }

private:
    TKyv_Translator m_translator;
};

TEST(OperatorRegisterMessages, AValueThatCannotBeReadNamesItsLineTheValueAndWhatItShouldBe)
{
    FormatSettingsScope format;
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    const QString erip = QStringLiteral("1^S^H^D^1^^^^^7^20260115103000^^1^^^^^");
    struct Case
    {
        const char *name;
        TRegisterKind kind;
        int mode;
        QStringList lines;
        QString message;
    };
    const Case cases[] = {
        { "a sum with a letter O", TRegisterKind::Text, 59, { "101|10|15.01.26", "103|2O.00|15.01.26", "-" },
            QStringLiteral("Строка 2: \"2O.00\" - не сумма (ожидается число).") },
        { "mode 0: a comma where the settings want a point", TRegisterKind::Text, 0,
            { "*;1;01/02/2015;2;1;0", "1;01.15;1,5;0;0101" },
            QStringLiteral("Строка 2: \"1,5\" - не сумма (ожидается число).") },
        { "mode 0: the second part of a sum", TRegisterKind::Text, 0, { "*;1;01/02/2015;2;1;x", "1;01.15;1;0;0101" },
            QStringLiteral("Строка 1: \"x\" - не сумма (ожидается число).") },
        { "mode 0: the header's whole number", TRegisterKind::Text, 0, { "*;1;01/02/2015;two;1;0", "1;01.15;1;0;0101" },
            QStringLiteral("Строка 1: \"two\" - не целое число.") },
        { "mode 57: the register's sum", TRegisterKind::Text, 57, { "# 1;Номер реестра", "# много;Сумма реестра", "x" },
            QStringLiteral("Строка 2: \"много\" - не сумма (ожидается число).") },
        { "mode 62: the register's sum", TRegisterKind::Text, 62, { " N", " много" },
            QStringLiteral("Строка 2: \"много\" - не сумма (ожидается число).") },
        { "mode 63: a payment's sum", TRegisterKind::Text, 63, { "15.01.2026;x;601;12-00" },
            QStringLiteral("Строка 1: \"12-00\" - не сумма (ожидается число).") },
        { "ERIP: the header's count of payments", TRegisterKind::Erip, 0,
            { "1^S^H^D^три^^^^^7^20260115103000^^1^^^^^" },
            QStringLiteral("Строка 1: \"три\" - не количество платежей (ожидается целое число).") },
        { "ERIP: the header's sum", TRegisterKind::Erip, 0, { "1^S^H^D^1^^^^^7^20260115103000^^1.0.0^^^^^" },
            QStringLiteral("Строка 1: \"1.0.0\" - не сумма (ожидается число).") },
        { "ERIP: the register's time stamp", TRegisterKind::Erip, 0, { "1^S^H^D^1^^^^^7^2026011510300^^1^^^^^" },
            QStringLiteral("Строка 1: \"2026011510300\" - не отметка времени (ожидается ГГГГММДДччммсс).") },
        { "ERIP: a payment's number", TRegisterKind::Erip, 0, { erip, "1a^^101^^^^1^^^20260114120000^" },
            QStringLiteral("Строка 2: \"1a\" - не целое число.") },
        { "ERIP: a payment's time stamp", TRegisterKind::Erip, 0, { erip, "1^^101^^^^1^^^20260199120000^" },
            QStringLiteral("Строка 2: \"20260199120000\" - не отметка времени (ожидается ГГГГММДДччммсс).") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TPaymentRegister reg;
        try {
            if (c.kind == TRegisterKind::Erip)
                ReadEripRegister(c.lines, QStringLiteral("r.210"), 1, reg);
            else
                ReadTextRegister(c.mode, c.lines, QStringLiteral("PAYMENT260115.txt"), 1, Today, reg);
            ADD_FAILURE() << "the reading went through";
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(OperatorRegisterMessages, AValueOfATableNamesItsRecordAndField)
{
    QTemporaryDir dir;
    const DbfCase c = dbfCases()[0];
    struct Case
    {
        QStringList row;
        QString message;
    };
    const Case cases[] = {
        { { "a", "20261301", "101", "1" },
            QStringLiteral("Запись 2, поле DATA: \"20261301\" - не дата (ожидается ГГГГММДД).") },
        { { "a", "20260114", "101", "1-2" },
            QStringLiteral("Запись 2, поле SUMMA: \"1-2\" - не сумма (ожидается число).") },
    };
    for (const Case &bad : cases) {
        SCOPED_TRACE(bad.message.toStdString());
        const QString path = dir.filePath(c.file);
        writeDbf(path, CodePage::CP866, c.fields, { c.rows[0], bad.row });
        TPaymentRegister reg;
        try {
            ReadDbfRegister(c.mode, TKyv_Dbf(path), Today, reg);
            ADD_FAILURE() << "the reading went through";
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(), bad.message);
        }
        EXPECT_EQ(reg.payments.size(), 1) << "the record before stays";
    }
}

// The register window's boxes speak the interface language: a table that is no table, is damaged or lacks a field
// is refused in it too, not in Russian under an English first line.
TEST(OperatorRegisterMessages, ATableRefusedForItsStructureIsNamedInTheInterfaceLanguage)
{
    QTemporaryDir dir;
    const DbfCase c = dbfCases()[0];
    const QString path = dir.filePath(c.file);
    const auto refusal = [&](const std::function<void()> &spoil) {
        writeDbf(path, CodePage::CP866, c.fields, c.rows);
        if (spoil)
            spoil();
        try {
            TPaymentRegister reg;
            ReadDbfRegister(c.mode, TKyv_Dbf(path), Today, reg);
        } catch (const Exception &e) {
            return e.message();
        }
        return QStringLiteral("read");
    };
    const auto countingNine = [&] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(4);
        f.write("\x09\0\0\0", 4);
    };
    const auto truncated = [&] {
        QFile f(path);
        ASSERT_TRUE(f.resize(20));
    };
    const auto withoutSum = [&] {
        std::vector<DbfField> fields = c.fields;
        fields.pop_back();
        writeDbf(path, CodePage::CP866, fields, c.rows);
    };
    RegisterTextsScope english("en");
    EXPECT_EQ(refusal(truncated), QStringLiteral("The file \"%1\" is not a dBase table").arg(path));
    EXPECT_EQ(refusal(withoutSum), QStringLiteral("The table \"%1\" has no field SUMMA").arg(path));
    EXPECT_EQ(refusal(countingNine),
        QStringLiteral("The table \"%1\" is damaged: its header counts 9 records, the file holds 4").arg(path));
}

TEST(OperatorRegisterMessages, TheShippedDictionariesTranslateEveryRegisterText)
{
    TKyvIniFile ru(dictionary("ru")), en(dictionary("en"));
    ASSERT_TRUE(ru.Load());
    ASSERT_TRUE(en.Load());
    const QStringList ruLines = ru.SectionLines(QStringLiteral("frmExternalPayments"));
    const QStringList enLines = en.SectionLines(QStringLiteral("frmExternalPayments"));
    ASSERT_FALSE(ruLines.isEmpty());
    ASSERT_EQ(ruLines.size(), enLines.size());
    for (int i = 0; i < ruLines.size(); ++i) {
        const QByteArray key = TKyvIniFile::KeyOf(ruLines[i]).toLatin1();
        SCOPED_TRACE(key.constData());
        const QString russian = RegisterText(key.constData());
        EXPECT_NE(russian, QString::fromLatin1(key)) << "a text of the register import";
        EXPECT_EQ(russian, TKyvIniFile::ValueOf(ruLines[i]).replace(QStringLiteral("\\r"), QStringLiteral("\r")))
            << "the Russian dictionary says what the program says";
        RegisterTextsScope english("en");
        EXPECT_EQ(RegisterText(key.constData()),
            TKyvIniFile::ValueOf(enLines[i]).replace(QStringLiteral("\\r"), QStringLiteral("\r")));
        EXPECT_NE(RegisterText(key.constData()), russian);
    }
}

TEST(OperatorRegisterCodePage, AnEripFileInAnotherCodePageIsRefusedNamingItAndCp1251IsNever)
{
    const QString sender = QStringLiteral("ОАО «Беларусбанк», філіял № 5 ў Мінску");
    const QString header = QStringLiteral("1^%1^H^15.01.2026^1^^^^^7^20260115103000^^1^^^^^");
    const QString line = QStringLiteral("1^^101^^^^1^^^20260114120000^");
    const auto file = [&](const QString &name) {
        return header.arg(name) + QStringLiteral("\r\n") + line + QStringLiteral("\r\n");
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString page; // empty: CP1251
    };
    const Case cases[] = {
        { "CP1251: Russian and Belarusian letters, quotes and the number sign", QStringToCP1251(file(sender)), {} },
        { "CP1251: capitals only", QStringToCP1251(file(QStringLiteral("ООО ЖИЛКОМСЕРВИС"))), {} },
        { "CP1251: small letters only", QStringToCP1251(file(QStringLiteral("расчетный центр"))), {} },
        { "CP1251: only a number sign and quotes", QStringToCP1251(file(QStringLiteral("«№ 5»"))), {} },
        { "CP1251: typographic quotes and dashes", QStringToCP1251(file(QStringLiteral("“дела” — «нет» – ‘да’"))), {} },
        { "ASCII", file(QStringLiteral("BANK")).toLatin1(), {} },
        { "UTF-8", file(sender).toUtf8(), QStringLiteral("UTF-8") },
        { "UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + file(QStringLiteral("BANK")).toLatin1(),
            QStringLiteral("UTF-8") },
        { "CP866", QStringToCP866(file(sender)), QStringLiteral("CP866") },
        { "CP866: capitals only", QStringToCP866(file(QStringLiteral("ООО ЖИЛКОМСЕРВИС"))), QStringLiteral("CP866") },
        { "CP866: under a line of box drawing", QStringToCP866(file(QStringLiteral("═════ расчетный центр"))),
            QStringLiteral("CP866") },
        { "UTF-16 with its mark",
            QByteArray("\xFF\xFE")
                + QByteArray(reinterpret_cast<const char *>(file(sender).utf16()), file(sender).size() * 2),
            QStringLiteral("UTF-16") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ForeignCodePage(c.bytes), c.page);
        TPaymentRegister reg;
        try {
            ReadRegisterBytes(TRegisterKind::Erip, 0, c.bytes, QStringLiteral("r.210"), reg);
            EXPECT_TRUE(c.page.isEmpty()) << "read";
            EXPECT_EQ(reg.payments.size(), 1);
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(),
                QStringLiteral("Файл \"r.210\" записан не в кодировке Windows-1251, а, по-видимому, в %1: отправитель "
                               "и тексты реестра были бы искажены.\rПерекодируйте файл в Windows-1251 и загрузите его "
                               "снова.")
                    .arg(c.page));
        }
    }
    TPaymentRegister reg;
    ReadRegisterBytes(TRegisterKind::Erip, 0, cases[0].bytes, QStringLiteral("r.210"), reg);
    EXPECT_EQ(reg.eripSender, sender) << "the notice quotes the sender as sent";
}

class OperatorRegisterWindow : public ExternalPaymentsWindow
{
protected:
    TfrmExternalPayments *load(const QString &name, const QStringList &lines)
    {
        TfrmExternalPayments *form = m_scope.main()->findChild<TfrmExternalPayments *>();
        if (!form)
            form = open();
        if (form) {
            m_dialogs.answerOpen(writeFile(name, lines));
            form->actLoadFromFile->trigger();
        }
        return form;
    }

    void TearDown() override
    {
        LoadRegisterTexts({});
        ExternalPaymentsWindow::TearDown();
    }

    // The interface in English from the dictionaries the program ships beside itself, for the windows opened
    // from now on; the register texts are Russian again after the test.
    void inEnglish()
    {
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        ASSERT_TRUE(QFile::copy(dictionary("en"), m_english.filePath(program + QStringLiteral("_en.ini"))));
        AppSettings().UILanguage = QStringLiteral("en");
        m_scope.main()->SetFolders(TProgramFolders::from(m_english.path()));
    }

    QTemporaryDir m_english;
};

TEST_P(OperatorRegisterWindow, AnUnreadableValueIsShownInTheInterfaceLanguageNotAsAFileThatWouldNotOpen)
{
    const QStringList bad { "101|10|15.01.26", "103|2O.00|15.01.26", "-" };
    TfrmExternalPayments *form = load(QStringLiteral("bad59.txt"), bad);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(m_messages.requests.size(), 1);
    EXPECT_EQ(m_messages.requests[0].type, mtError);
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("Файл \"bad59.txt\" не загружен:\rСтрока 2: \"2O.00\" - не сумма (ожидается число)."));

    // A file that is not there is one that cannot be opened, and says so.
    m_dialogs.answerOpen(m_dir.filePath(QStringLiteral("none.txt")));
    form->actLoadFromFile->trigger();
    EXPECT_EQ(m_messages.lastText(), QStringLiteral("Не удается открыть файл \"none.txt\".\rТакого файла нет."));
    form->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    inEnglish();
    form = load(QStringLiteral("bad59.txt"), bad);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral(
            "The file \"bad59.txt\" was not loaded:\rLine 2: \"2O.00\" - not a sum (a number is expected)."));
    form->actAddPayments->trigger();
    EXPECT_EQ(m_messages.lastText(),
        QStringLiteral("The file \"bad59.txt\" was loaded with an error; no payments were added. Correct the file "
                       "and load it again."));
    EXPECT_EQ(count("PAYMENT"), 0);
}

TEST_P(OperatorRegisterWindow, AnEripFileInUtf8IsRefusedNamingItsCodePageAndNothingIsStored)
{
    AppSettings().exportMode = 2;
    TfrmExternalPayments *form = open();
    ASSERT_NE(form, nullptr);
    const QString path = m_dir.filePath(QStringLiteral("utf8.210"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(textBytes(textCases().back().lines).replace("SENDER1", QStringLiteral("Банк").toUtf8()));
    f.close();
    m_dialogs.answerOpen(path);
    form->actLoadFromFile->trigger();
    EXPECT_TRUE(m_messages.lastText().contains(QStringLiteral("по-видимому, в UTF-8")))
        << m_messages.lastText().toStdString();
    form->actAddPayments->trigger();
    EXPECT_EQ(count("PAYMENT"), 0);
    EXPECT_EQ(count("PAY_DOC"), 0);
}

TEST_P(OperatorRegisterWindow, DatesAreShownInTheSettingsFormatWhateverTheFileWrites)
{
    FormatSettingsScope format;
    FormatSettings().ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    AppSettings().exportMode = 2;
    TfrmExternalPayments *form = load(QStringLiteral("r.210"), textCases().back().lines);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->cdsPayDoc->FieldByName(QStringLiteral("PayDocDateStr"))->AsString(), QStringLiteral("15/01/2026"))
        << "the list keeps the date as read";
    EXPECT_EQ(ShownGridRows(form->dbgPayDoc), QStringList({ "777|15.01.2026|60.50" }));
    EXPECT_EQ(ShownGridRows(form->dbgPayment).value(0), QStringLiteral("1|Абонент13 А.Б.|14.01.2026|20.50"));

    // A file that writes its dates with dots reads the same, in another format of the settings too.
    FormatSettings().ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    AppSettings().exportMode = 0;
    AppSettings().importPaymentsMode = 57;
    load(QStringLiteral("r57.txt"), textCases()[1].lines);
    EXPECT_EQ(ShownGridRows(form->dbgPayDoc), QStringList({ "123|2026-01-15|150.25" }));
    EXPECT_EQ(ShownGridRows(form->dbgPayment).value(1), QStringLiteral("2|Абонент4 А.Б.|2026-01-16|50.00"));
}

// In English the boxes speak English, their buttons and the notice of what was stored included; the window, which
// stays Russian, lists its accounts it cannot match in Russian.
TEST_P(OperatorRegisterWindow, InEnglishEveryBoxSpeaksEnglishButtonsIncludedAndTheWindowsListStaysRussian)
{
    inEnglish();
    const QStringList file { "401|10,00|15.01.26", "999|5,00|16.01.26", "итог|15|" };
    TfrmExternalPayments *form = load(QStringLiteral("r59.txt"), file);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->memErrors->toPlainText(), QStringLiteral("Ошибка: Не найден клиент с Л/C:999"));

    form->actAddPayments->trigger();
    ASSERT_FALSE(m_messages.requests.isEmpty());
    const QString stored = m_messages.lastText();
    const QString today = Services::clock()->today().toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("Processed on ") + today
        + QStringLiteral(", file r59.txt (import)\r")))
        << stored.toStdString();
    EXPECT_FALSE(stored.contains(QRegularExpression(QStringLiteral("\\p{Cyrillic}")))) << stored.toStdString();
    EXPECT_EQ(count("PAYMENT"), 1);
    EXPECT_EQ(seen(QStringLiteral("select NOTICE from ZOLT.PAY_DOC")).toString(),
        QStringLiteral("Обработан ") + today + QStringLiteral(" Файл r59.txt (импорт)"))
        << "the stored notice, which the check for a file stored before keys on, stays as it was";

    // The real box asking whether to store the file again: English words on English buttons.
    MessageService *fake = Services::setMessages(nullptr);
    QString text;
    QStringList buttons;
    tarvik::test::ModalAnswer box([] { return tarvik::test::activeModal<QMessageBox>() != nullptr; },
        [&] {
            auto *b = tarvik::test::activeModal<QMessageBox>();
            text = b->text();
            for (QAbstractButton *button : b->buttons())
                buttons << button->text();
            b->button(QMessageBox::No) ? b->button(QMessageBox::No)->click() : b->reject();
        });
    form->actAddPayments->trigger();
    Services::setMessages(fake);
    ASSERT_TRUE(box.ran());
    EXPECT_EQ(text, QStringLiteral("The payments of the file \"r59.txt\" are in the database already. Add them again?"));
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList { QStringLiteral("&No"), QStringLiteral("&Yes") }));
    EXPECT_EQ(count("PAYMENT"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Operator, OperatorRegisterWindow, ::testing::Values(TestEngine::SQLite, TestEngine::PostgreSQL), engineName);

} // namespace
