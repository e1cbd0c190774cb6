// Which columns a statement fills straight from a parameter: what the connection checks against the columns'
// widths before it runs a write. A column given an expression, a quoted text or a literal is the engine's matter.
#include "AdoStatements.h"

#include <gtest/gtest.h>

namespace {

QString read(const char *text)
{
    const WrittenColumns w = writtenColumns(splitParameters(QString::fromUtf8(text)));
    QStringList columns;
    for (const auto &[column, marker] : w.columns)
        columns << column + QLatin1Char('=') + QString::number(marker);
    return w.table + QLatin1Char(':') + columns.join(QLatin1Char(','));
}

TEST(LinksWrittenColumns, InsertsAndUpdatesNameTheirParametersColumns)
{
    const struct
    {
        const char *statement;
        const char *columns;
    } cases[] = {
        { "insert into ZOLT.TEAM (TEAM_ID, TEAM_NAME) values (:P_TEAM_ID, :P_TEAM_NAME)",
            "TEAM:TEAM_ID=0,TEAM_NAME=1" },
        { "INSERT INTO zolt.team(team_id,team_name) VALUES(?,?)", "TEAM:TEAM_ID=0,TEAM_NAME=1" },
        // Several rows: every row's parameters.
        { "insert into ZOLT.T (A, B) values (:A1, :B1), (:A2, :B2)", "T:A=0,B=1,A=2,B=3" },
        // Expressions, literals and quoted texts holding commas, brackets and markers are no parameter of a column.
        { "insert into ZOLT.T (A, B, C, D) values (coalesce(:X, 'a,b'), 'x'':y, (z', 1, :D)", "T:D=1" },
        { "insert into ZOLT.T (A, B) values (:A, :B::text)", "T:A=0" },
        { "update ZOLT.TEAM set TEAM_NAME = :P_TEAM_NAME where TEAM_ID = :P_TEAM_ID", "TEAM:TEAM_NAME=0" },
        { "update ZOLT.CUSTOMER C set C.NOTICE = :N, C.DEBT_SUM = C.DEBT_SUM + :D, PHONE_NO = :P where C.ID = :I",
            "CUSTOMER:NOTICE=0,PHONE_NO=2" },
        { "update ZOLT.T set A = (select max(X) from ZOLT.U where Y = :Y), B = :B", "T:B=1" },
        { "update ZOLT.T set A = :A -- the note, B = :B\n where K = 1", "T:A=0" },
        // Other statements write no column from a parameter.
        { "insert into ZOLT.T (A) select A from ZOLT.U where B = :B", ":" },
        { "delete from ZOLT.T where A = :A", ":" },
        { "select :A from ZOLT.T", ":" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.statement), QString::fromUtf8(c.columns)) << c.statement;
}

} // namespace
