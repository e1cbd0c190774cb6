// A register table ("Загрузить из DBF") is stored as it states or refused, through the register window's own commands
// on both engines: a header that miscounts its records, end marks, tables of no record or only deleted ones, dates of
// zeros, a table that cannot be opened or whose fields are not the layout's, and a text file in another code page.
#include "RegistersWindowFixture.h"

using namespace registerswindow;

namespace {

TEST_P(RegistersWindow, ATableIsStoredAsATableWhateverFormatTheExportsAreIn)
{
    AppSettings().exportMode = 2;
    AppSettings().importPaymentsMode = 64;
    const DbfCase table = dbfCases()[2];
    // Another customer's payment of the same sum on another day: a payment agreeing with a stored one in two of
    // customer, day and sum would be that one corrected.
    const struct
    {
        const char *account, *day;
    } tables[] = { { "301", "20260112" }, { "401", "20260113" } };
    for (const auto &t : tables) {
        const char *account = t.account;
        SCOPED_TRACE(account);
        const QString path = m_dir.filePath(QStringLiteral("bank%1.dbf").arg(QLatin1String(account)));
        writeDbf(path, CodePage::CP1251, table.fields, { { account, "Смирнов", "", "40.10", t.day } });
        m_dialogs.answerOpen(path);
        form()->actLoadFromDBF->trigger();
        m_messages.requests.clear();
        m_messages.answer(mrNo);
        store();
        ASSERT_EQ(m_messages.requests.size(), 1) << m_messages.requests[0].text.toStdString();
        EXPECT_EQ(m_messages.requests[0].type, mtInformation) << m_messages.requests[0].text.toStdString();
    }
    EXPECT_EQ(stored(), QStringLiteral("40.1: 301 40.1 | 40.1: 401 40.1")) << "another table of the same sum";
    EXPECT_EQ(seen(QStringLiteral("select count(*) from ZOLT.PAY_DOC where NOTICE like '% (импорт)'")).toInt(), 2);
}

TEST_P(RegistersWindow, ATableWhoseHeaderCountsOtherRecordsThanItHoldsIsRefusedNamingBoth)
{
    AppSettings().importPaymentsMode = 64;
    const DbfCase table = dbfCases()[2];
    const QString path = m_dir.filePath(table.file);
    struct Count
    {
        quint32 header;
        QString held;
    };
    for (const Count &c : { Count { 1, QStringLiteral("2") }, Count { 3, QStringLiteral("2") } }) {
        SCOPED_TRACE(c.header);
        writeDbf(path, CodePage::CP1251, table.fields, table.rows);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(4);
        const char records[4] = { char(c.header), 0, 0, 0 };
        f.write(records, 4);
        f.close();
        m_messages.requests.clear();
        m_dialogs.answerOpen(path);
        form()->actLoadFromDBF->trigger();
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        EXPECT_TRUE(m_messages.requests[0].text.endsWith(
            QStringLiteral("Таблица \"%1\" повреждена: в заголовке записей %2, в файле %3")
                .arg(path)
                .arg(c.header)
                .arg(c.held)))
            << m_messages.requests[0].text.toStdString();
        store();
        EXPECT_EQ(count("PAYMENT"), 0);
        EXPECT_EQ(count("PAY_DOC"), 0);
    }
}

// A table ends at its last record, closed by an end mark or not, or by several a program that added to it left.
TEST_P(RegistersWindow, ATableEndsAtItsLastRecordWhateverEndMarksFollowIt)
{
    AppSettings().importPaymentsMode = 64;
    const std::vector<DbfField> layout = dbfCases()[2].fields;
    const QString path = m_dir.filePath(QStringLiteral("bank.dbf"));
    struct Table
    {
        const char *name;
        std::vector<QStringList> rows;
        int marks; // end marks after the last record
        QString stored;
    };
    const std::vector<QStringList> rows { { "000301", "Смирнов", "Лесная 14", "40.10", "20260112" },
        { "302", "Ёлкин", "", "5", "20260113" } };
    const Table tables[] = {
        { "one end mark", rows, 1, QStringLiteral("45.1: 301 40.1, 302 5") },
        { "no end mark", rows, 0, QStringLiteral("45.1: 301 40.1, 302 5") },
        { "two end marks", rows, 2, QStringLiteral("45.1: 301 40.1, 302 5") },
        { "three end marks", rows, 3, QStringLiteral("45.1: 301 40.1, 302 5") },
    };
    for (const Table &t : tables) {
        SCOPED_TRACE(t.name);
        forget();
        writeDbf(path, CodePage::CP1251, layout, t.rows);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            while (bytes.endsWith('\x1A'))
                bytes.chop(1);
            bytes += QByteArray(t.marks, '\x1A');
            f.resize(0);
            f.seek(0);
            f.write(bytes);
        }
        m_messages.requests.clear();
        m_dialogs.answerOpen(path);
        form()->actLoadFromDBF->trigger();
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.requests.value(0).text.toStdString();
        ASSERT_EQ(form()->cdsPayDoc->RecordCount(), 1);
        m_messages.requests.clear();
        store();
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtInformation) << m_messages.requests[0].text.toStdString();
        EXPECT_EQ(stored(), t.stored);
    }
}

// A table of no record (a download that failed, a table the bank emptied) is refused at loading in every layout,
// whatever end marks close it, as a text file of no line is, rather than shown as a document of nothing.
TEST_P(RegistersWindow, ATableOfNoRecordIsRefusedAsEmpty)
{
    const QString path = m_dir.filePath(QStringLiteral("bank.dbf"));
    for (const DbfCase &layout : dbfCases())
        for (const int marks : { 0, 1, 2 }) {
            SCOPED_TRACE(QStringLiteral("%1, %2 end marks").arg(QLatin1String(layout.name)).arg(marks).toStdString());
            AppSettings().importPaymentsMode = layout.mode;
            writeDbf(path, CodePage::CP1251, layout.fields, {});
            {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                QByteArray bytes = f.readAll();
                while (bytes.endsWith('\x1A'))
                    bytes.chop(1);
                f.resize(0);
                f.write(bytes + QByteArray(marks, '\x1A'));
            }
            expectTableRefused(path, QStringLiteral("Таблица \"%1\" пуста: в ней нет ни одной записи.").arg(path));
        }
}

// The post's layouts read the rows that carry a date: a row whose date field holds zeros, the empty date some
// programs write, is skipped as a blank one is, not taken for a date that refuses the whole table. Where every row is
// a payment, it refuses the table as a blank date does.
TEST_P(RegistersWindow, ADateOfZerosIsNoDate)
{
    struct Table
    {
        const char *name;
        int mode;
        std::vector<DbfField> fields;
        std::vector<QStringList> rows;
        QString outcome; // stored, or the end of the refusal
    };
    const std::vector<DbfCase> layouts = dbfCases();
    const Table tables[] = {
        { "mode 63", 63, layouts[0].fields, { { "a", "20260114", "101", "12.50" }, { "b", "00000000", "102", "99" } },
            QStringLiteral("12.5: 101 12.5") },
        { "mode 65", 65, layouts[1].fields,
            { { "00000000", "202", "5", "", "", "" }, { "20260110", "201", "30", "Иваненко", "ул. Лесная", "1" } },
            QStringLiteral("30: 201 30") },
        { "every row a payment", 64, layouts[2].fields,
            { { "301", "Смирнов", "", "40.10", "20260112" }, { "302", "Ёлкин", "", "5", "00000000" } },
            QStringLiteral("Запись 2, поле DATEOPL: \"00000000\" - не дата (ожидается ГГГГММДД).") },
    };
    const QString path = m_dir.filePath(QStringLiteral("post.dbf"));
    for (const Table &t : tables) {
        SCOPED_TRACE(t.name);
        forget();
        AppSettings().importPaymentsMode = t.mode;
        writeDbf(path, CodePage::CP866, t.fields, t.rows);
        m_messages.requests.clear();
        m_dialogs.answerOpen(path);
        form()->actLoadFromDBF->trigger();
        const QList<MessageRequest> loading = m_messages.requests;
        m_messages.requests.clear();
        store();
        if (t.mode == 64) {
            ASSERT_EQ(loading.size(), 1);
            EXPECT_TRUE(loading[0].text.endsWith(t.outcome)) << loading[0].text.toStdString();
            EXPECT_EQ(stored(), QString());
        } else {
            EXPECT_TRUE(loading.isEmpty()) << loading.value(0).text.toStdString();
            ASSERT_EQ(m_messages.requests.size(), 1);
            EXPECT_EQ(m_messages.requests[0].type, mtInformation) << m_messages.requests[0].text.toStdString();
            EXPECT_EQ(stored(), t.outcome);
        }
    }
}

// A table whose every record is deleted (a program marks its records and never packs the table) is refused as empty
// in every layout, as a table of no record is, rather than shown and stored as a document of nothing.
TEST_P(RegistersWindow, ATableWhoseEveryRecordIsDeletedIsRefusedAsEmpty)
{
    for (const DbfCase &layout : dbfCases()) {
        SCOPED_TRACE(layout.name);
        AppSettings().importPaymentsMode = layout.mode;
        const QString path = m_dir.filePath(layout.file);
        std::set<int> every;
        for (int r = 0; r < int(layout.rows.size()); ++r)
            every.insert(r);
        writeDbf(path, CodePage::CP1251, layout.fields, layout.rows, every);
        expectTableRefused(path, QStringLiteral("Таблица \"%1\" пуста: все ее записи удалены.").arg(path));
    }
}

// A table gone between the choice and its reading is told as a text file is, in the interface language, not in the
// system's words.
TEST_P(RegistersWindow, ATableThatCannotBeOpenedIsToldInTheInterfaceLanguage)
{
    AppSettings().importPaymentsMode = 64;
    const QString path = m_dir.filePath(QStringLiteral("gone.dbf"));
    expectTableRefused(path, QStringLiteral("Не удается открыть файл \"%1\": Такого файла нет.").arg(path));
}

// A table is read from the file chosen, whatever its name ends in: one chosen as "pay.001" was read from the "pay.dbf"
// beside it, another register whose payments were stored under the chosen file's name, and one named "PAY2.Dbf" was
// refused as no table.
TEST_P(RegistersWindow, ATableIsReadFromTheFileChosenWhateverItsExtension)
{
    AppSettings().importPaymentsMode = 64;
    const std::vector<DbfField> layout = dbfCases()[2].fields;
    const auto table = [&](const QString &name, const std::vector<QStringList> &rows) {
        const QString made = m_dir.filePath(QStringLiteral("made.dbf"));
        writeDbf(made, CodePage::CP1251, layout, rows);
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::rename(made, path));
        return path;
    };
    // The decoy has as many records as the table chosen, so that its header's count agrees.
    table(QStringLiteral("pay.dbf"), { { "301", "Смирнов", "", "40.10", "20260112" } });
    const struct
    {
        QString name;
        QStringList row;
        QString stored;
    } chosen[] = {
        { QStringLiteral("pay.001"), { "302", "", "", "5", "20260113" }, QStringLiteral("5: 302 5") },
        { QStringLiteral("PAY2.Dbf"), { "401", "", "", "7.50", "20260113" }, QStringLiteral("7.5: 401 7.5") },
    };
    for (const auto &c : chosen) {
        SCOPED_TRACE(c.name.toStdString());
        forget();
        const QString path = table(c.name, { c.row });
        m_messages.requests.clear();
        m_dialogs.answerOpen(path);
        form()->actLoadFromDBF->trigger();
        EXPECT_TRUE(m_messages.requests.isEmpty()) << m_messages.requests.value(0).text.toStdString();
        m_messages.requests.clear();
        store();
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtInformation) << m_messages.requests[0].text.toStdString();
        EXPECT_EQ(stored(), c.stored);
    }
}

// A table whose fields do not hold what the layout reads from them, or whose header reads its records otherwise than
// its fields lie, is refused naming the field or both lengths: a memo field holds the number of its block, a date
// field a day, and a record stretched over two rows hides the second.
TEST_P(RegistersWindow, ATableWhoseFieldsOrRecordsAreNotTheLayoutsIsRefusedNamingThem)
{
    AppSettings().importPaymentsMode = 64;
    const std::vector<DbfField> layout = dbfCases()[2].fields;
    struct Table
    {
        const char *name;
        std::vector<DbfField> fields;
        std::vector<QStringList> rows;
        int stretch; // records read as one, the header's count made to agree
        QString refusal;
    };
    const QString path = m_dir.filePath(QStringLiteral("bank.dbf"));
    const QString fieldType = QStringLiteral("В таблице \"%1\" поле %2 типа %3, а должно быть типа %4.").arg(path);
    const Table tables[] = {
        { "a memo field for the sum", { { "LICH", 'C', 13, 0 }, { "SUMMA", 'M', 10, 0 }, { "DATEOPL", 'D', 8, 0 } },
            { { "301", "         1", "20260112" } }, 1, fieldType.arg("SUMMA", "M", "N, F, C") },
        { "a memo field for the account", { { "LICH", 'M', 10, 0 }, { "SUMMA", 'N', 10, 2 }, { "DATEOPL", 'D', 8, 0 } },
            { { "       101", "5", "20260112" } }, 1, fieldType.arg("LICH", "M", "C, N") },
        { "a date field for the sum", { { "LICH", 'C', 13, 0 }, { "SUMMA", 'D', 8, 0 }, { "DATEOPL", 'D', 8, 0 } },
            { { "301", "20260112", "20260112" } }, 1, fieldType.arg("SUMMA", "D", "N, F, C") },
        { "two records read as one", layout,
            { { "301", "Смирнов", "", "40.10", "20260112" }, { "302", "Ёлкин", "", "5", "20260113" } }, 2,
            QStringLiteral("Таблица \"%1\" повреждена: длина записи в заголовке 268, а поля занимают 134").arg(path) },
        { "a row without a date where every row is a payment", layout,
            { { "301", "Смирнов", "", "40.10", "20260112" }, { "302", "Ёлкин", "", "5", "" } }, 1,
            QStringLiteral("Запись 2, поле DATEOPL: \"\" - не дата (ожидается ГГГГММДД).") },
        { "a row without a sum", layout,
            { { "301", "Смирнов", "", "40.10", "20260112" }, { "302", "Ёлкин", "", "", "20260113" } }, 1,
            QStringLiteral("Запись 2, поле SUMMA: \"\" - не сумма (ожидается число).") },
    };
    for (const Table &t : tables) {
        SCOPED_TRACE(t.name);
        writeDbf(path, CodePage::CP1251, t.fields, t.rows);
        if (t.stretch > 1) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray header = f.read(12);
            const int length = (uchar(header[10]) | uchar(header[11]) << 8) * t.stretch;
            header[4] = char(int(t.rows.size()) / t.stretch);
            header[10] = char(length & 0xFF);
            header[11] = char(length >> 8);
            f.seek(0);
            f.write(header);
        }
        m_messages.requests.clear();
        m_dialogs.answerOpen(path);
        form()->actLoadFromDBF->trigger();
        ASSERT_EQ(m_messages.requests.size(), 1);
        EXPECT_EQ(m_messages.requests[0].type, mtError);
        EXPECT_TRUE(m_messages.requests[0].text.endsWith(t.refusal)) << m_messages.requests[0].text.toStdString();
        m_messages.answer(mrYes);
        store();
        EXPECT_EQ(stored(), QString());
    }
}

} // namespace
