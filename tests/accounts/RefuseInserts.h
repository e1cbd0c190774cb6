#pragma once

// A statement that fails part-way: the schema owner makes the engine refuse every row inserted into one table,
// so that a command writing several tables is stopped after its first rows went in.
#include "DataFixture.h"

#include <gtest/gtest.h>

// Runs statements in turn as the schema owner, on a connection of its own.
inline void ExecuteAsOwner(const DataFixture &data, const QStringList &statements)
{
    auto owner = data.makeDmr();
    owner->DbLogON(
        QString::fromLatin1(TDMR::SchemaOwner), QString::fromLatin1(TDMR::SchemaOwnerPassword), QStringLiteral("TEST"));
    ASSERT_TRUE(owner->Get_DatabaseConnectStatus());
    for (const QString &statement : statements)
        owner->dbConnection()->Execute(statement);
    owner->DbLogOut();
}

inline void RefuseInserts(const DataFixture &data, const char *table, const char *reason)
{
    const QString name = QString::fromLatin1(table);
    const QString why = QString::fromUtf8(reason);
    if (data.engine() == TestEngine::SQLite) {
        ExecuteAsOwner(data,
            { QStringLiteral("create trigger ZOLT.REFUSE_%1 before insert on %1 begin select raise(ABORT, '%2'); end")
                    .arg(name, why) });
    } else {
        ExecuteAsOwner(data,
            { QStringLiteral("create function zolt.refuse_%1() returns trigger language plpgsql as $$ begin "
                             "raise exception '%2'; end $$")
                    .arg(name, why),
                QStringLiteral("create trigger refuse_%1 before insert on zolt.%1 "
                               "for each row execute function zolt.refuse_%1()")
                    .arg(name) });
    }
}
