#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <stdexcept>
#include <utility>

// A small blocking HTTP(S) GET on top of Qt Network. Each call runs its own
// QNetworkAccessManager and event loop on the calling thread, so it can be used from any
// worker thread. It enforces what every download of the program needs: a time-out for
// connecting and for each read, a cap on the body read, a rule every address (redirects
// included) must pass, and failures told apart (status, unreachable, time-out).
namespace net {

enum class Failure {
    Unreachable, // no answer at all: name, refused connection, TLS, time-out while connecting
    Status,      // the server answered with an HTTP error status (400 and above)
    Timeout,     // connected, then a read took longer than the time-out
    Refused,     // the URL rule turned the address (or a redirect) away
    Other,       // anything else: a broken transfer, an invalid URL, ...
};

class HttpError : public std::runtime_error {
public:
    HttpError(Failure kind, const QString &message, int status = 0, QString url = {})
        : std::runtime_error(message.toStdString())
        , m_kind(kind)
        , m_message(message)
        , m_status(status)
        , m_url(std::move(url)) {}
    Failure kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    int status() const { return m_status; } // Status only
    const QString &url() const { return m_url; }

private:
    Failure m_kind;
    QString m_message;
    int m_status;
    QString m_url;
};

// Size of the blocks handed to a sink; the reply's own buffer is kept to the same size so
// a large body never piles up in memory.
inline constexpr qint64 READ_BLOCK = 65536;

struct Request {
    QString url; // percent-encoded already; sent as given
    QList<std::pair<QByteArray, QByteArray>> headers;
    int timeout_seconds = 30;
    // Reads at most this many body bytes, then drops the connection; -1 reads all.
    // Callers that must refuse an oversized body ask for their limit + 1.
    qint64 max_bytes = -1;
    // Asked for the first address and every redirect; a non-empty answer refuses it and
    // becomes the failure's message.
    std::function<QString(const QUrl &)> check_url;
    // When set, the body goes here in blocks of at most READ_BLOCK bytes instead of into
    // Response::body. An exception thrown here stops the transfer and reaches the caller.
    std::function<void(const QByteArray &)> sink;
};

struct Response {
    int status = 0;
    QByteArray body;     // empty when a sink took the body
    qint64 received = 0; // body bytes read
    bool capped = false; // reading stopped at max_bytes
    QString final_url;   // after redirects
};

// Performs one GET. Throws HttpError; a sink's own exceptions pass through unchanged.
Response get(const Request &request);

// The text between the second and third "/" of a URL: "host" or "host:port".
QString url_authority(const QString &url);

} // namespace net
