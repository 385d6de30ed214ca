/*
 * Runs an HTTP/1.1 server on a QThread of its own that answers each request target from a
 * mutex-guarded route table and records every request it parses. The constructor starts the thread
 * and blocks on a semaphore until the listener has a port, so authority() and base() are usable as
 * soon as construction returns. Each accepted socket gets a Connection on the server thread, which
 * buffers bytes until the blank line that ends the head, asks reply_for for an answer and writes
 * it once. In TLS mode the certificate and key come from one openssl run shared by every server in
 * the process.
 */
#include "test_server.h"

#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace testing_support {

namespace {

// Owns the temporary directory that holds the generated PEM pair, so the files exist as long as
// this object does.
struct CertificateFiles {
    QTemporaryDir dir;
    QString cert;
    QString key;
};

// The static pointer is set by a lambda that runs on the first call, and the language guarantees
// that initialisation happens once even when threads race. The object is heap-allocated and never
// deleted, so its QTemporaryDir is not removed at exit and the paths stay valid for servers that
// stop late.
const CertificateFiles &certificate_files() {
    static CertificateFiles *files = [] {
        auto *made = new CertificateFiles;
        made->cert = made->dir.filePath(QStringLiteral("cert.pem"));
        made->key = made->dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), made->key, QStringLiteral("-out"), made->cert,
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // A failed or hung openssl run is reported as a test failure, but the object is still
        // cached and returned.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            ADD_FAILURE() << "openssl failed: " << openssl.readAllStandardError().toStdString();
        return made;
    }();
    return *files;
}

// One accepted connection: gathers the request head, then answers once and closes.
class Connection : public QObject {
public:
    // Takes ownership of the socket by reparenting it and deletes itself when the peer
    // disconnects; the direct read() call handles bytes that arrived before readyRead was
    // connected.
    Connection(QTcpSocket *socket, TestServer *server)
        : m_socket(socket)
        , m_server(server) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::read);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        read();
    }

private:
    // Accumulates bytes until the head's blank line appears, then answers exactly once; m_answered
    // turns any later readyRead, including one for a request body, into a no-op. For the head "GET
    // /a?b HTTP/1.1\r\nHost: x\r\n", method is GET, target is /a?b and headers maps host to x.
    void read() {
        if (m_answered)
            return;
        m_buffer += m_socket->readAll();
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        m_answered = true;
        // Splitting on '\n' leaves '\r' on each line, which trimmed() below removes; lines with no
        // colon, or with a colon in first position, are dropped.
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        ServedRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // reply_for both records the request and looks up its route under the server's mutex; a
        // target with no route gets a 404 whose body is "not found".
        const auto reply = m_server->reply_for(request);
        CannedReply answer = reply ? *reply : CannedReply{404, QByteArrayLiteral("not found")};
        // The timer is owned by this object, so it is cancelled if the connection is deleted
        // first; the reply is captured by value because read() returns long before it fires.
        if (answer.delay_ms > 0)
            QTimer::singleShot(answer.delay_ms, this, [this, answer] { respond(answer); });
        else
            respond(answer);
    }

    // Content-Length always matches the body actually written: with filler_size 3 the body is
    // "xxx" and the length is 3, while filler_size -1 sends body as given.
    void respond(const CannedReply &reply) {
        const QByteArray body =
            reply.filler_size >= 0 ? QByteArray(reply.filler_size, 'x') : reply.body;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Canned\r\n";
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        head += "Connection: close\r\n";
        for (const auto &[name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
        m_socket->write(head);
        m_socket->write(body);
        m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    TestServer *m_server;
    QByteArray m_buffer;
    bool m_answered = false;
};

} // namespace

// The listener is created inside run(), so it and every Connection it spawns belong to this thread
// and are served by this thread's event loop.
class TestServer::Thread : public QThread {
public:
    Thread(TestServer *owner, Mode mode)
        : m_owner(owner)
        , m_mode(mode) {}
    // Released only after port is set, which lets the constructing thread read port without a data
    // race.
    QSemaphore ready;
    quint16 port = 0;

protected:
    void run() override {
        std::unique_ptr<QTcpServer> server;
        if (m_mode == Mode::Tls) {
            auto tls = std::make_unique<QSslServer>();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            QFile cert(certificate_files().cert);
            QFile key(certificate_files().key);
            cert.open(QIODevice::ReadOnly);
            key.open(QIODevice::ReadOnly);
            config.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
            config.setPrivateKey(QSslKey(&key, QSsl::Ec, QSsl::Pem));
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->setSslConfiguration(config);
            server = std::move(tls);
        } else {
            server = std::make_unique<QTcpServer>();
        }
        // Drains the whole queue on each signal, because one signal may stand for several waiting
        // connections.
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [&] {
            while (QTcpSocket *socket = server->nextPendingConnection())
                new Connection(socket, m_owner);
        });
        // Listening without a port number lets the system choose a free one, which serverPort()
        // then reports.
        server->listen(QHostAddress::LocalHost);
        port = server->serverPort();
        ready.release();
        // Runs the event loop until the destructor calls quit(); the listener is destroyed on this
        // thread when run() returns.
        exec();
    }

private:
    TestServer *m_owner;
    Mode m_mode;
};

// Forces the certificate to exist before the thread starts, so the openssl run happens on the
// caller's thread and before the port is reported ready.
TestServer::TestServer(Mode mode)
    : m_mode(mode) {
    if (mode == Mode::Tls)
        certificate_files();
    m_thread = std::make_unique<Thread>(this, mode);
    m_thread->start();
    // Blocks until run() has a listening port.
    m_thread->ready.acquire();
    m_port = m_thread->port;
}

// Stops the event loop and joins the thread before the route table and mutex are destroyed, since
// connections call reply_for on this object.
TestServer::~TestServer() {
    m_thread->quit();
    m_thread->wait();
}

QString TestServer::authority() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString TestServer::base() const {
    return (m_mode == Mode::Tls ? QStringLiteral("https://") : QStringLiteral("http://")) +
           authority();
}

void TestServer::set(const QByteArray &target, CannedReply reply) {
    QMutexLocker lock(&m_mutex);
    m_routes.insert(target, std::move(reply));
}

void TestServer::clear_routes() {
    QMutexLocker lock(&m_mutex);
    m_routes.clear();
}

void TestServer::clear_requests() {
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

QList<ServedRequest> TestServer::requests() const {
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

// Targets in arrival order, taken from a snapshot copied under the mutex.
QList<QByteArray> TestServer::targets() const {
    QList<QByteArray> result;
    for (const ServedRequest &request : requests())
        result << request.target;
    return result;
}

// Every parsed request is recorded, matched or not, so requests() lists the 404s too. Lookup is by
// exact target, query included: /a?x=1 does not match a route set for /a.
std::optional<CannedReply> TestServer::reply_for(const ServedRequest &request) {
    QMutexLocker lock(&m_mutex);
    m_requests << request;
    const auto it = m_routes.constFind(request.target);
    if (it == m_routes.constEnd())
        return std::nullopt;
    return *it;
}

QString TestServer::certificate_path() {
    return certificate_files().cert;
}

// Binds a free loopback port and releases it at once, returning a number that now has no listener.
quint16 TestServer::closed_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace testing_support
