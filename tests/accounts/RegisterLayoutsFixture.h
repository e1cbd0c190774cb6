/*
 * Writes a list of payments as a register in any of the layouts and then loads and stores it
 * through the register window's commands. The layout is either a DBF table or a text file.
 * `kLayouts` gives each layout's mode and kind, and `kRegister` is the usual list of payments. A
 * test calls `writeRegister` for the file, then `loadRegister`, which sets the import settings and
 * queues the file dialog's answer before triggering the load command. Last comes `storeAnswering`,
 * which queues the message-box answers before storing and returns only the boxes that storing
 * showed.
 */
#pragma once
// Registers generated in every layout from a list of payments, loaded and stored through the register window's own
// commands as the operator does: the table the register tests go over.
#include "RegistersWindowFixture.h"

#include <vector>

namespace registerlayouts {

// A payment a generated register holds.
struct Paid
{
    const char *account;
    double sum;
    QDate day;
};

// A layout a register is generated in from a list of payments.
struct Layout
{
    const char *name;
    int mode; // -1: ERIP
    // Picks a DBF table and the "Загрузить из DBF" command. Otherwise the layout is a text file
    // loaded "Загрузить из файла".
    bool table;
    bool numbered; // the file states its document's number
};

// The three tables use modes 63, 65 and 64, and each mode picks its field list in `tableFields`.
inline const Layout kLayouts[] = {
    { "mode 58", 58, false, false },
    { "mode 59", 59, false, false },
    { "mode 63", 63, false, false },
    { "table 63", 63, true, false },
    { "table 65", 65, true, false },
    { "the bank's table", 64, true, false },
    { "mode 0", 0, false, true },
    { "mode 57", 57, false, true },
    { "mode 62", 62, false, true },
    { "ERIP", -1, false, true },
};

// Three payments of 25.00 in the open month, January 2026.
inline const std::vector<Paid> kRegister = {
    { "101", 10, QDate(2026, 1, 12) },
    { "103", 5, QDate(2026, 1, 13) },
    { "201", 10, QDate(2026, 1, 14) },
};

class LayoutRegisters : public registerswindow::RegistersWindow
{
protected:
    // Always two decimals, so 10 gives "10.00" and 5 gives "5.00".
    static QString money(double sum) { return QString::number(sum, 'f', 2); }
    // An empty list gives 0, and `kRegister` gives 10 + 5 + 10 = 25.
    static double total(const std::vector<Paid> &paid)
    {
        double sum = 0;
        for (const Paid &p : paid)
            sum += p.sum;
        return sum;
    }

    // The register of the payments in the layout, written under a name of `copy` (0: the first, 1: a copy); a table's
    // rows after the payments' are `extra`.
    QString writeRegister(const Layout &l, const std::vector<Paid> &paid, int copy = 0,
        const std::vector<QStringList> &extra = {})
    {
        // A copy of 0 adds nothing to the name, and 2 adds " (2)", giving "reg63 (2).dbf" or "pay
        // (2).txt".
        const QString suffix = copy ? QStringLiteral(" (%1)").arg(copy) : QString();
        const QString sum = money(total(paid));
        if (l.table) {
            std::vector<DbfField> fields;
            std::vector<QStringList> rows;
            for (const Paid &p : paid) {
                const QString day = p.day.toString(QStringLiteral("yyyyMMdd")), account = QLatin1String(p.account);
                // Each row's columns follow the order of `tableFields` for that mode. Mode 63 is
                // IDEN, DATA, LS, SUMMA. Mode 65 is DATAO, N_NAB, SUMA and three blanks. Otherwise
                // it is LICH, FIO, ADRES, SUMMA, DATEOPL.
                rows.push_back(l.mode == 63 ? QStringList { "a", day, account, money(p.sum) }
                        : l.mode == 65      ? QStringList { day, account, money(p.sum), "", "", "" }
                                            : QStringList { account, "", "", money(p.sum), day });
            }
            // Extra rows come after the payments, taken exactly as given.
            rows.insert(rows.end(), extra.cbegin(), extra.cend());
            fields = l.mode == 63 ? tableFields(63) : l.mode == 65 ? tableFields(65) : tableFields(64);
            // For example, the bank's table is written as "reg64.dbf".
            const QString path = m_dir.filePath(QStringLiteral("reg%1%2.dbf").arg(l.mode).arg(suffix));
            writeDbf(path, CodePage::CP1251, fields, rows);
            return path;
        }
        QStringList lines;
        // Only the ERIP lines use this counter. It numbers them from 1 in the order of `paid`.
        int line = 0;
        for (const Paid &p : paid) {
            const QString a = QLatin1String(p.account), s = money(p.sum);
            switch (l.mode) {
            case 0:
                lines << QStringLiteral("%1;01.26;%2;0;%3").arg(a, s, p.day.toString(QStringLiteral("ddMM")));
                break;
            case 57:
                lines << QStringLiteral("x;y;%1;%2;a;b;%3").arg(a, s, p.day.toString(QStringLiteral("dd.MM.yyyy")));
                break;
            case 58:
                lines << QStringLiteral("%1;Абонент;%2;x;%3").arg(a, s, p.day.toString(QStringLiteral("dd.MM.yy")));
                break;
            case 59:
                lines << QStringLiteral("%1|%2|%3").arg(a, s, p.day.toString(QStringLiteral("dd.MM.yy")));
                break;
            case 62:
                lines << QStringLiteral("a;b;%1;%2;%3").arg(a, s, p.day.toString(QStringLiteral("dd.MM.yyyy")));
                break;
            case 63:
                lines << QStringLiteral("%1;x;%2;%3").arg(p.day.toString(QStringLiteral("dd.MM.yyyy")), a, s);
                break;
            default:
                // Reached by ERIP (mode -1). The fields are separated by '^', and the date carries
                // the time 120000.
                lines << QStringLiteral("%1^^%2^^^^%3^^^%4^^^^^^^^^^")
                             .arg(QString::number(++line), a, s, p.day.toString(QStringLiteral("yyyyMMdd120000")));
            }
        }
        // Both the ERIP and mode 0 headers state this count, which is 3 for `kRegister`.
        const QString count = QString::number(paid.size());
        // Adds each mode's header or total. Mode 0 and ERIP prepend a line with the count and sum.
        // Mode 57 puts three "#" lines first. Modes 58 and 59 append a total line, and mode 63
        // adds nothing. For `kRegister` the sum is "25.00".
        switch (l.mode) {
        case 0:
            lines.prepend(QStringLiteral("*;1;10/01/2026;%1;%2;0").arg(count, sum));
            break;
        case 57:
            lines = QStringList { "# 5;Номер реестра", QStringLiteral("# %1;Сумма реестра").arg(sum),
                        "# 15.01.2026 10:00;Дата формирования реестра" }
                + lines;
            break;
        case 58:
            lines << QStringLiteral(";ИТОГО;%1;;").arg(sum);
            break;
        case 59:
            lines << QStringLiteral("итого|%1|").arg(sum);
            break;
        case 62:
            // Two heading lines, then ten "--" lines, then the payments.
            lines = QStringList { " R-62", QLatin1Char(' ') + sum } + QStringList(10, QStringLiteral("--")) + lines;
            break;
        case 63:
            break;
        default:
            lines.prepend(QStringLiteral("1^SENDER1^H2^15.01.2026^%1^^^^^777^20260115103000^^%2^^^^^").arg(count, sum));
        }
        // Mode 63 is named "PAYMENT260115" and every other mode "pay". ERIP gets ".210" and the
        // rest ".txt", so an ERIP copy 1 is "pay (1).210".
        return writeFile((l.mode == 63 ? QStringLiteral("PAYMENT260115") : QStringLiteral("pay")) + suffix
                + (l.mode < 0 ? QStringLiteral(".210") : QStringLiteral(".txt")),
            lines);
    }

    static std::vector<DbfField> tableFields(int mode)
    {
        if (mode == 63)
            return { { "IDEN", 'C', 20, 0 }, { "DATA", 'D', 8, 0 }, { "LS", 'C', 10, 0 }, { "SUMMA", 'N', 12, 2 } };
        if (mode == 65)
            return { { "DATAO", 'D', 8, 0 }, { "N_NAB", 'C', 10, 0 }, { "SUMA", 'N', 12, 2 }, { "PIB", 'C', 25, 0 },
                { "ADRESSA", 'C', 50, 0 }, { "NKA", 'C', 6, 0 } };
        return { { "LICH", 'C', 13, 0 }, { "FIO", 'C', 50, 0 }, { "ADRES", 'C', 50, 0 }, { "SUMMA", 'N', 12, 2 },
            { "DATEOPL", 'D', 8, 0 } };
    }

    // Loads the register as the operator does: "Загрузить из DBF" for a table, "Загрузить из файла" otherwise.
    void loadRegister(const Layout &l, const QString &path)
    {
        // ERIP sets export mode 2 and every other layout 0. Its import mode of -1 is clamped to 0.
        AppSettings().exportMode = l.mode < 0 ? 2 : 0;
        AppSettings().importPaymentsMode = std::max(l.mode, 0);
        // The answer is queued before the trigger, because the command asks for the file as it
        // runs.
        m_dialogs.answerOpen(path);
        (l.table ? form()->actLoadFromDBF : form()->actLoadFromFile)->trigger();
    }

    // The boxes that storing shows, answered in turn with `answers`.
    QList<MessageRequest> storeAnswering(std::initializer_list<TModalResult> answers)
    {
        // Earlier boxes are dropped so that the list returned holds only those shown while
        // storing. The answers are queued before `store` and are used in turn.
        m_messages.requests.clear();
        for (const TModalResult a : answers)
            m_messages.answer(a);
        store();
        return m_messages.requests;
    }
};

} // namespace registerlayouts
