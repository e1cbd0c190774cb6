#pragma once

#include "dmuWeb.h"
#include "uCabinetText.h"
#include "uSignInLimits.h"

#include <QDateTime>
#include <QVariant>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class THttpServer;
struct THttpReply;
struct THttpRequest;

// The account information statement: the account, its services and its documents in one statement, the token
// in :P_TOKEN and the moment it must not have expired by in :P_NOW.
QString AccountInfoStatement();

// The cabinet's HTTP server: requests are served on the threads of a fixed pool, where each thread opens
// its own database connection on first need, made from a copy of the main connection's settings taken when
// the server was made.
class TdmWeb::Server
{
public:
    explicit Server(const TADOConnection &mainConnection);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Listens on the address (every interface when empty) and the port; false when they cannot be taken.
    bool start(const QString &address, int port);
    bool running() const;

    // Told on a worker's thread of each database connection the worker opens, before its first statement: where a
    // tracer follows the statements of the cabinet's connections. Set before the server starts.
    static inline std::function<void(TADOConnection &)> OnConnectionOpened;

    // A customer keeps this many tokens; a sign-in beyond them lets the oldest go.
    static constexpr int MaxTokens = 10;
    // And this many device keys, the newest.
    static constexpr int MaxDevices = 10;
    // The digest under which a device key is stored: SHA-256, as 64 lower-case hexadecimal digits.
    static QString DeviceDigest(const QString &deviceKey);

    // A sign-in's token on its way to the database.
    struct NewToken
    {
        QVariant customerId;
        QString token;
        QDateTime expiry;
        // The digest of the password the sign-in was let in with.
        QString passwordDigest;
        // The digest of the device key the reply gives, and whether it is new (stored with the token).
        QString deviceDigest;
        bool newDevice = false;
        bool stored = false;
        // The customer's password was replaced, or the customer deleted, before the token could be stored: the
        // sign-in is refused and no token kept.
        bool refused = false;
        std::exception_ptr error;
    };

private:
    struct Reply
    {
        int status = 200;
        QString body;
        int retryAfter = 0; // seconds, for a refusal of too many requests
    };

    void serve(const THttpRequest &request, THttpReply &response);
    // The reply of a request, on the calling thread's own connection.
    Reply reply(const QString &path, const TRequestParams &params, const QByteArray &peer);
    enum class Use { Reading, SigningIn };
    TADOConnection &threadConnection(Use use);
    Reply signIn(const TRequestParams &params, const QByteArray &peer);
    // The counts of failures as the database keeps them, on the calling thread's sign-in connection.
    std::optional<TSignInLimits::Kept> loadCount(const QString &key);
    void saveCount(const QString &key, const TSignInLimits::Kept &kept);
    QString accountInfo(const TRequestParams &params);

    std::unique_ptr<TADOConnection> m_settings;
    std::unique_ptr<THttpServer> m_http;
    TSignInLimits m_limits;
    // Stores the token on the embedded database, whose writers take turns.
    void storeInTurn(TADOConnection &db, NewToken &mine);

    std::mutex m_tokenWrites;
    std::condition_variable m_tokensStored;
    std::vector<NewToken *> m_waitingTokens;
    bool m_writingTokens = false;
    int m_port = 0;
};
