/*
 * Performs one blocking HTTP GET by running a local Qt event loop until the reply finishes. The
 * request has an idle time-out, an optional size cap, a URL check on every redirect and an
 * optional streaming sink. Incoming data is drained in READ_BLOCK pieces into either the response
 * body or the sink. Callbacks only record outcomes in local flags; these become HttpError kinds
 * after the loop ends and the reply is deleted. HTTPS requests use Qt's default TLS configuration,
 * or the system store plus an extra CA file named in the settings.
 */
#include "http_client.h"

#include "common/settings.h"

#include <QEventLoop>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <exception>

namespace net {

namespace {

QSslConfiguration ssl_configuration() {
    const QString extra = common::setting_value(common::setting::EXTRA_CA_CERTIFICATES);
    // With no extra file set, Qt's default configuration is used unchanged and nothing is cached.
    if (extra.isEmpty())
        return QSslConfiguration::defaultConfiguration();
    // Reading the whole system store takes a while, so the combined list is kept for as
    // long as the extra file stays the same.
    static QMutex mutex;
    static QString cached_path;
    static QSslConfiguration cached;
    // The mutex guards the shared static pair against concurrent calls, and the list is rebuilt
    // only when the configured path changes.
    QMutexLocker lock(&mutex);
    if (cached_path != extra) {
        // Setting the list explicitly turns off on-demand loading of the system store, so
        // the system certificates go in first: the extra one adds trust, never replaces it.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
        certificates += QSslCertificate::fromPath(extra, QSsl::Pem);
        config.setCaCertificates(certificates);
        cached = config;
        cached_path = extra;
    }
    return cached;
}

} // namespace

QString url_authority(const QString &url) {
    const QStringList parts = url.split(QLatin1Char('/'));
    return parts.size() > 2 ? parts.at(2) : QString();
}

Response get(const Request &request) {
    const QUrl url = QUrl::fromEncoded(request.url.toUtf8(), QUrl::StrictMode);
    if (request.check_url) {
        // The caller's check sees the URL before validity is tested, so a refusal takes precedence
        // over an invalid URL.
        const QString refusal = request.check_url(url);
        if (!refusal.isEmpty())
            throw HttpError(Failure::Refused, refusal, 0, request.url);
    }
    if (!url.isValid())
        throw HttpError(Failure::Other, QStringLiteral("URL invalida: %1").arg(request.url), 0,
                        request.url);

    QNetworkAccessManager manager;
    // User-verified redirects make Qt wait for redirectAllowed, which gives the redirected handler
    // below a chance to check each target.
    manager.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkRequest net_request(url);
    net_request.setMaximumRedirectsAllowed(10);
    for (const auto &[name, value] : request.headers)
        net_request.setRawHeader(name, value);
    if (url.scheme() == QLatin1String("https"))
        net_request.setSslConfiguration(ssl_configuration());

    QNetworkReply *reply = manager.get(net_request);
    reply->setReadBufferSize(READ_BLOCK);

    Response response;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool connected = false;
    bool timed_out = false;
    bool stopped = false;
    QString refusal;
    std::exception_ptr sink_failure;

    // The timer measures silence, not total time: every sign of progress restarts it.
    const auto restart_timer = [&] { timer.start(request.timeout_seconds * 1000); };
    const auto stop = [&] {
        stopped = true;
        reply->abort();
    };
    const auto drain = [&] {
        while (!stopped && reply->bytesAvailable() > 0) {
            // With a cap, each read takes at most what is left. For max_bytes 100 with 90
            // received, want is 10; after that read, received reaches 100 and the transfer is
            // stopped as capped.
            qint64 want = READ_BLOCK;
            if (request.max_bytes >= 0)
                want = std::min(want, request.max_bytes - response.received);
            if (want <= 0) {
                response.capped = true;
                stop();
                return;
            }
            const QByteArray block = reply->read(want);
            if (block.isEmpty())
                return;
            response.received += block.size();
            if (request.sink) {
                try {
                    request.sink(block);
                } catch (...) {
                    // The exception is stored instead of being let through Qt's signal handling,
                    // and it is rethrown once the loop has ended and the reply is deleted.
                    sink_failure = std::current_exception();
                    stop();
                    return;
                }
            } else {
                response.body += block;
            }
            if (request.max_bytes >= 0 && response.received >= request.max_bytes) {
                response.capped = true;
                stop();
            }
        }
    };

    QObject::connect(reply, &QNetworkReply::requestSent, &loop, [&] {
        connected = true;
        restart_timer();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        connected = true;
        restart_timer();
    });
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl &target) {
        const QString why = request.check_url ? request.check_url(target) : QString();
        if (why.isEmpty()) {
            // A redirect starts a new connection, which gets its own connect time-out.
            connected = false;
            restart_timer();
            emit reply->redirectAllowed();
        } else {
            refusal = why;
            stop();
        }
    });
    QObject::connect(reply, &QIODevice::readyRead, &loop, [&] {
        restart_timer();
        drain();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timed_out = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    restart_timer();
    // The loop runs only while the reply is still in progress.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();
    // Data that came in with the end of the transfer may not have been drained by readyRead.
    if (!stopped && !timed_out && reply->error() == QNetworkReply::NoError)
        drain(); // what arrived together with the end of the transfer

    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.final_url = reply->url().toString(QUrl::FullyEncoded);
    const QString error_text = reply->errorString();
    const QNetworkReply::NetworkError error = reply->error();
    // Status, URL and error are copied out first, because the reply is deleted before any result
    // is reported.
    delete reply;

    // Checks run in a fixed order: sink failure, redirect refusal, time-out, HTTP status, then the
    // cap.
    if (sink_failure)
        std::rethrow_exception(sink_failure);
    if (!refusal.isEmpty())
        throw HttpError(Failure::Refused, refusal, 0, response.final_url);
    if (timed_out) {
        const QString what = QStringLiteral("sin respuesta en %1 s").arg(request.timeout_seconds);
        // A time-out before the request was sent or headers arrived counts as unreachable; a
        // time-out after that counts as Timeout.
        throw HttpError(connected ? Failure::Timeout : Failure::Unreachable, what, 0,
                        response.final_url);
    }
    if (response.status >= 400)
        throw HttpError(
            Failure::Status,
            QStringLiteral("HTTP %1 para %2").arg(response.status).arg(response.final_url),
            response.status, response.final_url);
    // Sink failures and refusals also set stopped, but both were handled above, so reaching this
    // point means the size cap.
    if (stopped)
        return response; // capped: the caller decides what an oversized body means
    if (error != QNetworkReply::NoError)
        throw HttpError(response.status == 0 ? Failure::Unreachable : Failure::Other, error_text, 0,
                        response.final_url);
    return response;
}

} // namespace net
