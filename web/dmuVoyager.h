#pragma once

#include "AdoConnection.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The link to the outside "Voyager" database, whose table `suser` marks a subscriber's account disabled or
// not. It has a connection of its own through an ODBC data source, used on the interface thread only. The
// module registers the main window's connect command while it lives.
class TdmVoyager : public QObject
{
public:
    explicit TdmVoyager(QObject *parent = nullptr);
    ~TdmVoyager() override;

    TADOConnection *dbVoyager() const { return m_connection.get(); }

    // `dataSource` is a data-source name, or a whole ODBC connection string when it holds "=".
    void setVoyagerConnection(const QString &user, const QString &password, const QString &dataSource);

    // Whether the account exists; a non-numeric id, a bad schema name or a database error raises.
    bool voyagerUserExists(const QString &id);
    // 255 when the account does not exist or its flag cannot be read; otherwise 1 when disabled, 0 when not.
    // Errors of the existence check raise.
    quint8 getVoyagerUserDisabled(const QString &id);
    // True on success, an id without a row included. A failed update is rolled back and answers false.
    bool setVoyagerUserDisabled(const QString &id, bool disabled);
    // Why the last setVoyagerUserDisabled failed; empty after one that succeeded.
    QString lastUpdateError() const { return m_updateError; }

    // The main window's command.
    void actConnectToVoyager();

    // For a window: whether the account exists, and its flag as getVoyagerUserDisabled reads it; nothing when the
    // database cannot be reached, which is said with the reason in an error box and the log. An id that is no number
    // names no account.
    std::optional<bool> accountExists(const QString &id);
    std::optional<quint8> accountDisabled(const QString &id);

    // Whether the database can be asked now. When it cannot (the link was never made, or its connect failed),
    // says so with the reason in an error box and the log, and answers false.
    bool checkReachable();
    // Says in an error box and the log that the database could not be reached, with the engine's reason.
    static void reportUnreachable(const QString &reason);

private:
    // What `ask` answers, or nothing when the database cannot be reached, which is said.
    template <class Result>
    std::optional<Result> askReachable(const std::function<Result()> &ask);
    void installTrace();
    // The schema of the settings, when it is a plain name: letters, digits and "_".
    static QString checkedSchema();

    std::unique_ptr<TADOConnection> m_connection;
    quint64 m_executeStart = 0;
    // Why the last connect failed; empty after one that succeeded.
    QString m_connectError;
    QString m_updateError;
};

extern TdmVoyager *dmVoyager;
