#pragma once

// HTTP clients of the cabinet's tests that come from a loopback address of their own (every address of 127/8
// reaches a server on 127.0.0.1), as clients on different machines do. Include where cpp-httplib is linked.
#include <QHostAddress>
#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <httplib.h>

#include <string>

namespace tarvik::test {

// A loopback port nothing listens on now.
inline int FreeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The client's connections leave from `source` (an IPv4 loopback address such as "127.0.0.2").
inline void SendFrom(httplib::Client &client, const std::string &source)
{
    client.set_socket_options([source](socket_t sock) {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.c_str(), &address.sin_addr);
        ::bind(sock, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    });
}

// A client that waits as long as a loaded machine may take to connect and to answer: the tests time nothing, and
// the library's own limits of a few seconds would count a slow answer as none.
inline void Patient(httplib::Client &client)
{
    client.set_connection_timeout(60);
    client.set_read_timeout(120);
    client.set_write_timeout(60);
}

} // namespace tarvik::test
