#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <memory>
#include <utility>

// A real HTTP/1.1 server on 127.0.0.1 running in a thread of its own, plain or over TLS
// with a self-signed certificate made by openssl for the test run. It answers each
// request target (path and query, exactly as sent) from a table and records what it got.
namespace testing_support {

struct ServedRequest {
    QByteArray method;
    QByteArray target;                    // as sent, percent-encoding included
    QMap<QByteArray, QByteArray> headers; // names in lower case
};

struct CannedReply {
    int status = 200;
    QByteArray body;
    qint64 filler_size = -1; // when >= 0, the body is that many 'x' bytes instead
    QList<std::pair<QByteArray, QByteArray>> headers;
    int delay_ms = 0;
};

class TestServer {
public:
    enum class Mode { Plain, Tls };
    explicit TestServer(Mode mode);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    QString authority() const; // "127.0.0.1:<port>"
    QString base() const;      // "http(s)://127.0.0.1:<port>"

    void set(const QByteArray &target, CannedReply reply);
    void set(const QByteArray &target, const QByteArray &body) {
        set(target, CannedReply{200, body});
    }
    void clear_routes();
    void clear_requests();
    QList<ServedRequest> requests() const;
    QList<QByteArray> targets() const;

    // PEM file of the certificate the TLS servers use; trust it to reach them.
    static QString certificate_path();

    // A port on 127.0.0.1 where nothing listens.
    static quint16 closed_port();

    // Used by the server thread.
    std::optional<CannedReply> reply_for(const ServedRequest &request);

private:
    class Thread;
    std::unique_ptr<Thread> m_thread;
    mutable QMutex m_mutex;
    QMap<QByteArray, CannedReply> m_routes;
    QList<ServedRequest> m_requests;
    Mode m_mode;
    quint16 m_port = 0;
};

} // namespace testing_support
