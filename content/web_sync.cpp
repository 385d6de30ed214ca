#include "web_sync.h"

#include "content/content_sync.h"
#include "common/http_client.h"
#include "content/page_host.h"

#include "common/errors.h"
#include "common/file_io.h"
#include "common/paths.h"
#include "common/settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace AppWebSync {

using common::ordered_json;

namespace {

// An expected failure of a check; its text is the record's message.
class WebError : public std::runtime_error {
public:
    explicit WebError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

QMutex g_sync_mutex; // checks share the work and staged folders

const QString BANNER_TEMPLATE = QStringLiteral(R"JS((function () {
  if (document.getElementById('tesk-update-banner')) return;
  var box = document.createElement('div');
  box.id = 'tesk-update-banner';
  box.setAttribute('style', 'position:fixed;right:16px;bottom:16px;z-index:99999;max-width:360px;' +
    'padding:12px 14px;border-radius:10px;background:#1f2937;color:#fff;' +
    'font:13px/1.4 system-ui,sans-serif;box-shadow:0 6px 24px rgba(0,0,0,.35);' +
    'display:flex;gap:10px;align-items:flex-start');
  var text = document.createElement('div');
  text.style.flex = '1';
  text.textContent = __MSG__;
  var close = document.createElement('button');
  close.textContent = '\u00d7';
  close.setAttribute('style', 'background:none;border:0;color:#fff;font-size:18px;cursor:pointer;line-height:1');
  close.addEventListener('click', function () { box.remove(); });
  box.appendChild(text);
  box.appendChild(close);
  document.body.appendChild(box);
})();)JS");

QString web_base_env() {
    return qEnvironmentVariable("TESK_WEB_BASE");
}

// A test server may speak plain HTTP; the real location never does.
QString url_rule(const QString &url) {
    if (url.startsWith(QLatin1String("https://")) || !web_base_env().isEmpty())
        return {};
    return QStringLiteral("solo se permiten URLs https");
}

net::Request base_request(const QString &url) {
    net::Request request;
    request.url = url;
    request.headers.append({QByteArrayLiteral("User-Agent"), QByteArray(USER_AGENT)});
    request.timeout_seconds = TIMEOUT;
    request.check_url = [](const QUrl &target) {
        return url_rule(target.toString(QUrl::FullyEncoded));
    };
    return request;
}

// How a manifest value reads as text: empty for the "falsy" values (null, false, 0, "",
// empty list or object).
QString text_form(const ordered_json &value) {
    if (value.is_null() || value == false || value == 0 || value == "" ||
        (value.is_structured() && value.empty()))
        return {};
    if (value.is_string())
        return common::from_std(value.get<std::string>());
    if (value.is_boolean())
        return QStringLiteral("True");
    return common::from_std(value.dump());
}

QString first_code_points(const QString &text, int count) {
    const QList<uint> points = text.toUcs4();
    if (points.size() <= count)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), count);
}

ordered_json ok_record(const char *status, const QString &version) {
    return ordered_json{{"ok", true}, {"status", status}, {"version", common::to_std(version)}};
}

ordered_json failed_record(const char *status, const QString &message) {
    return ordered_json{{"ok", false},
                        {"status", status},
                        {"message", common::to_std(message)},
                        {"version", common::to_std(current_version())}};
}

ordered_json fetch_json(const QString &url) {
    net::Request request = base_request(url);
    request.max_bytes = MANIFEST_MAX_BYTES + 1;
    const net::Response response = net::get(request);
    if (response.received > MANIFEST_MAX_BYTES)
        throw WebError(QStringLiteral("manifest demasiado grande"));
    ordered_json value;
    try {
        value = ordered_json::parse(response.body.constBegin(), response.body.constEnd());
    } catch (const nlohmann::json::exception &e) {
        throw WebError(QString::fromUtf8(e.what()));
    }
    if (!value.is_object())
        throw WebError(QStringLiteral("manifest invalido"));
    return value;
}

void download(const QString &url, const QString &target) {
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw common::FileError(
            QStringLiteral("No se pudo escribir %1: %2").arg(target, file.errorString()));
    net::Request request = base_request(url);
    request.max_bytes = MAX_BYTES + 1;
    qint64 total = 0;
    request.sink = [&](const QByteArray &block) {
        total += block.size();
        if (total > MAX_BYTES)
            throw WebError(QStringLiteral("archivo demasiado grande"));
        if (file.write(block) != block.size())
            throw common::FileError(
                QStringLiteral("No se pudo escribir %1: %2").arg(target, file.errorString()));
    };
    net::get(request);
    if (!file.flush())
        throw common::FileError(
            QStringLiteral("No se pudo escribir %1: %2").arg(target, file.errorString()));
}

std::array<QString, 4> parse_manifest(const ordered_json &manifest) {
    static const QRegularExpression sha_re(QStringLiteral("^[0-9a-f]{64}$"));
    const auto files = manifest.find("files");
    if (files == manifest.end() || !files->is_object())
        throw WebError(QStringLiteral("el manifest no trae 'files'"));
    std::array<QString, 4> hashes;
    for (size_t i = 0; i < WEB_FILES.size(); ++i) {
        const std::string key = common::to_std(WEB_FILES[i]);
        const QString hash = files->contains(key) ? text_form(files->at(key)).toLower() : QString();
        if (!sha_re.match(hash).hasMatch())
            throw WebError(
                QStringLiteral("el manifest no tiene un sha256 valido para %1").arg(WEB_FILES[i]));
        hashes[i] = hash;
    }
    return hashes;
}

ordered_json hashes_object(const std::array<QString, 4> &hashes) {
    ordered_json files = ordered_json::object();
    for (size_t i = 0; i < WEB_FILES.size(); ++i)
        files[common::to_std(WEB_FILES[i])] = common::to_std(hashes[i]);
    return files;
}

void remove_dir(const QString &dir) {
    QDir folder(dir);
    if (folder.exists() && !folder.removeRecursively())
        throw common::FileError(QStringLiteral("No se pudo borrar %1").arg(dir));
}

ordered_json run_check(const common::LogFn &log) {
    const QString manifest_url = BASE_URL() + QLatin1Char('/') + QString::fromLatin1(MANIFEST_NAME);
    const ordered_json manifest = fetch_json(manifest_url);
    const std::array<QString, 4> wanted = parse_manifest(manifest);
    const QString version = first_code_points(
        manifest.contains("version") ? text_form(manifest["version"]) : QString(), 40);

    const QString in_use = _engine_set() ? _engine_dir() : common::program_dir();
    std::array<std::optional<QString>, 4> current;
    bool all_equal = true;
    for (size_t i = 0; i < WEB_FILES.size(); ++i) {
        const QString path = QDir(in_use).filePath(WEB_FILES[i]);
        if (QFileInfo(path).isFile())
            current[i] = _sha_file(path);
        all_equal = all_equal && current[i] == wanted[i];
    }
    if (all_equal) {
        remove_dir(_staged_dir()); // obsolete: what it would bring is already in use
        return ok_record("up-to-date", current_version());
    }

    const QString stamp = _bundled_stamp();
    if (const auto staged = _verified(_staged_dir())) {
        if ((*staged)["files"] == hashes_object(wanted) &&
            staged->value("bundled", ordered_json()) == common::to_std(stamp))
            return ok_record("staged", version);
    }

    const QString work = _work_dir();
    remove_dir(work);
    if (!QDir().mkpath(work))
        throw common::FileError(QStringLiteral("No se pudo crear la carpeta %1").arg(work));
    for (size_t i = 0; i < WEB_FILES.size(); ++i) {
        const QString &name = WEB_FILES[i];
        const QString target = QDir(work).filePath(name);
        if (current[i] == wanted[i]) {
            common::copy_file_atomic(QDir(in_use).filePath(name), target);
            continue;
        }
        log(QStringLiteral("[web-sync] descargando %1").arg(name));
        download(BASE_URL() + QLatin1Char('/') + name, target);
        if (_sha_file(target) != wanted[i])
            throw WebError(QStringLiteral("%1: el sha256 no coincide con el manifest").arg(name));
    }
    const ordered_json record{{"version", common::to_std(version)},
                              {"files", hashes_object(wanted)},
                              {"bundled", common::to_std(stamp)}};
    common::save_json_file(QDir(work).filePath(QString::fromLatin1(VERSION_FILE)), record,
                           common::JsonLayout::Config);
    remove_dir(_staged_dir());
    common::rename_replace(work, _staged_dir());
    log(QStringLiteral("[web-sync] version %1 lista; se aplica al reabrir").arg(version));
    return ok_record("staged", version);
}

} // namespace

QString BASE_URL() {
    QString base = web_base_env();
    if (base.isEmpty())
        base = QStringLiteral("https://%1/%2/%3/main")
                   .arg(common::setting_value(common::setting::RAW_HOST), AppSync::OWNER(),
                        AppSync::REPO());
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString _engine_dir() {
    return QDir(common::_data_root()).filePath(QStringLiteral("engine"));
}

QString _staged_dir() {
    return QDir(common::_data_root()).filePath(QStringLiteral("updates/web"));
}

QString _work_dir() {
    return QDir(common::_data_root()).filePath(QStringLiteral("updates/web.part"));
}

std::optional<QString> _sha_file(const QString &path) {
    auto bytes = common::read_file(path);
    if (!bytes)
        return std::nullopt;
    bytes->replace("\r\n", "\n");
    return QString::fromLatin1(
        QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex());
}

QString _bundled_stamp() {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &name : WEB_FILES) {
        const auto sha = _sha_file(QDir(common::program_dir()).filePath(name));
        hash.addData(sha ? sha->toLatin1() : QByteArrayLiteral("-"));
    }
    return QString::fromLatin1(hash.result().toHex().left(16));
}

std::optional<ordered_json> _valid_set(const QString &dir) {
    const auto bytes = common::read_file(QDir(dir).filePath(QString::fromLatin1(VERSION_FILE)));
    if (!bytes)
        return std::nullopt;
    auto record = common::parse_json(*bytes);
    if (!record || !record->is_object())
        return std::nullopt;
    const auto files = record->find("files");
    if (files == record->end() || !files->is_object())
        return std::nullopt;
    for (const QString &name : WEB_FILES) {
        if (!files->contains(common::to_std(name)) || !QFileInfo(QDir(dir).filePath(name)).isFile())
            return std::nullopt;
    }
    return record;
}

std::optional<ordered_json> _verified(const QString &dir) {
    auto record = _valid_set(dir);
    if (!record)
        return std::nullopt;
    for (const QString &name : WEB_FILES) {
        const auto sha = _sha_file(QDir(dir).filePath(name));
        if (!sha || (*record)["files"][common::to_std(name)] != common::to_std(*sha))
            return std::nullopt;
    }
    return record;
}

std::optional<ordered_json> _engine_set() {
    auto record = _valid_set(_engine_dir());
    if (!record || record->value("bundled", ordered_json()) != common::to_std(_bundled_stamp()))
        return std::nullopt;
    return record;
}

bool enabled() {
    return qEnvironmentVariable("TESK_NO_WEB_SYNC") != QLatin1String("1");
}

QString current_version() {
    const auto record = _engine_set();
    if (!record)
        return QStringLiteral("bundled");
    const QString version =
        record->contains("version") ? text_form((*record)["version"]) : QString();
    return version.isEmpty() ? QStringLiteral("synced") : version;
}

std::optional<QString> web_path(const QString &relative_path) {
    QString name = relative_path;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (std::find(WEB_FILES.begin(), WEB_FILES.end(), name) == WEB_FILES.end() || !_engine_set())
        return std::nullopt;
    return QDir(_engine_dir()).filePath(name);
}

void seed() {
    try {
        const QString staged = _staged_dir();
        const auto record = _verified(staged);
        if (!record)
            return; // left for a later check to replace
        if (record->value("bundled", ordered_json()) != common::to_std(_bundled_stamp())) {
            remove_dir(staged); // made for another build of the program
            return;
        }
        const QString engine = _engine_dir();
        QDir().mkpath(engine);
        const QString version_file = QDir(engine).filePath(QString::fromLatin1(VERSION_FILE));
        // Without a version record no set is in force, so an interrupted copy falls back
        // to the delivered files instead of mixing old and new ones.
        common::remove_file_if_exists(version_file);
        for (const QString &name : WEB_FILES)
            common::copy_file_atomic(QDir(staged).filePath(name), QDir(engine).filePath(name));
        common::copy_file_atomic(QDir(staged).filePath(QString::fromLatin1(VERSION_FILE)),
                                 version_file);
        remove_dir(staged);
    } catch (...) {
    }
}

ordered_json sync(const common::LogFn &log) {
    QMutexLocker lock(&g_sync_mutex);
    if (!enabled())
        return ok_record("disabled", current_version());
    const common::LogFn out = common::log_or_console(log);
    const auto cleanup = qScopeGuard([] { QDir(_work_dir()).removeRecursively(); });
    try {
        return run_check(out);
    } catch (const net::HttpError &e) {
        switch (e.kind()) {
        case net::Failure::Status:
            return failed_record(
                "error", QStringLiteral("HTTP %1 al consultar %2").arg(e.status()).arg(e.url()));
        case net::Failure::Unreachable:
            return failed_record("offline", e.message());
        default:
            return failed_record("error", e.message());
        }
    } catch (const WebError &e) {
        return failed_record("error", e.message());
    } catch (const common::AppError &e) {
        return failed_record("error", e.message());
    } catch (const std::exception &e) {
        return failed_record("error", QString::fromUtf8(e.what()));
    } catch (...) {
        return failed_record("error", QStringLiteral("fallo desconocido"));
    }
}

QVariantMap get_app_version() {
    return QVariantMap{{QStringLiteral("web_version"), current_version()},
                       {QStringLiteral("updater_enabled"), enabled()}};
}

QVariantMap check_for_updates() {
    return json_to_variant(sync(common::console_log)).toMap();
}

QString _banner_script(const QString &message) {
    // A JSON string literal with everything outside ASCII escaped is a valid script
    // string literal too; the page sets it as plain text, never as markup.
    const std::string literal = ordered_json(common::to_std(message)).dump(-1, ' ', true);
    QString script = BANNER_TEMPLATE;
    return script.replace(QStringLiteral("__MSG__"), QString::fromStdString(literal));
}

void _notify_update(PageHost &page, const ordered_json &record) {
    if (record.value("status", std::string()) != "staged")
        return;
    const QString version = record.contains("version") && record["version"].is_string()
                                ? common::from_std(record["version"].get<std::string>())
                                : QString();
    const QString message =
        QStringLiteral("Update %1 downloaded. Close and reopen the app to apply it.").arg(version);
    page.wait_page_loaded(30); // show it even when the page never reported loading
    try {
        page.run_script(_banner_script(message));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "[!] update banner: %s\n", e.what());
    }
}

void _background_update(PageHost &page) {
    try {
        const ordered_json record = sync(common::console_log);
        std::fprintf(stdout, "[web-update] %s\n", record.dump().c_str());
        std::fflush(stdout);
        _notify_update(page, record);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "[!] web update: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "[!] web update: unknown failure\n");
    }
}

void _background_tasks(PageHost &page) {
    try {
        // Detached: a check still downloading must never hold the program open at exit.
        std::thread([&page] { _background_update(page); }).detach();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "[!] web update: %s\n", e.what());
    }
    AppSync::_background_sync(page);
}

QVariant json_to_variant(const ordered_json &value) {
    switch (value.type()) {
    case ordered_json::value_t::object: {
        QVariantMap map;
        for (const auto &[key, member] : value.items())
            map.insert(common::from_std(key), json_to_variant(member));
        return map;
    }
    case ordered_json::value_t::array: {
        QVariantList list;
        for (const auto &item : value)
            list.append(json_to_variant(item));
        return list;
    }
    case ordered_json::value_t::string:
        return common::from_std(value.get<std::string>());
    case ordered_json::value_t::boolean:
        return value.get<bool>();
    case ordered_json::value_t::number_integer:
        return QVariant::fromValue(value.get<qint64>());
    case ordered_json::value_t::number_unsigned:
        return QVariant::fromValue(value.get<quint64>());
    case ordered_json::value_t::number_float:
        return value.get<double>();
    default:
        return QVariant();
    }
}

} // namespace AppWebSync
