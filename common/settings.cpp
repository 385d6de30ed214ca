/*
 * Resolves each setting in layers: a run-time override, else a text value in settings.json in the
 * program folder, else a built-in default, else empty text. The file is read lazily on the first
 * lookup that reaches it and is cached until reset_settings. A missing or broken file reads as an
 * empty object, so the defaults apply. One mutex guards the cache and the overrides, so lookups
 * can be made from worker threads.
 */
#include "settings.h"

#include "json_files.h"
#include "paths.h"

#include <QDir>
#include <QMutex>

#include <map>
#include <optional>

namespace common {

namespace {

const std::map<std::string, QString> &defaults()
{
    static const std::map<std::string, QString> values = {
        {setting::REPO_OWNER, QStringLiteral("RavoZovification")},
        {setting::REPO_NAME, QStringLiteral("ravozovification-content")},
        {setting::API_HOST, QStringLiteral("api.github.com")},
        {setting::RAW_HOST, QStringLiteral("raw.githubusercontent.com")},
        {setting::JAVA_API_BASE, QStringLiteral("https://api.adoptium.net")},
        {setting::FFDEC_RELEASE_BASE,
         QStringLiteral("https://github.com/jindrapetrik/jpexs-decompiler/releases/download")},
        {setting::FFDEC_RELEASE_API,
         QStringLiteral("https://api.github.com/repos/jindrapetrik/jpexs-decompiler/releases/"
                        "tags/version25.0.0")},
        {setting::FFDEC_ZIP_SHA256, QString()},
        {setting::DEV_MODE_PASSCODE_SHA256,
         QStringLiteral("945c7ff73600b564cdd351ee0c9ded3c291d7ce3b32ab1031727c2ac60b8d59b")},
        {setting::EXTRA_CA_CERTIFICATES, QString()},
    };
    return values;
}

QMutex g_mutex;
std::optional<ordered_json> g_file; // settings.json, read once
std::map<std::string, QString> g_overrides;

} // namespace

QString setting_value(const char *key)
{
    QMutexLocker lock(&g_mutex);
    if (auto it = g_overrides.find(key); it != g_overrides.end())
        return it->second;
    // program_dir is read only here, so a set_program_dir after the first lookup has no effect on
    // the file until reset_settings.
    if (!g_file)
        g_file = load_json_object(QDir(program_dir()).filePath(QStringLiteral("settings.json")));
    // A value under the key that is not a string is ignored, and the default is used instead.
    if (auto it = g_file->find(key); it != g_file->end() && it->is_string())
        return from_std(it->get<std::string>());
    const auto &table = defaults();
    auto it = table.find(key);
    return it == table.end() ? QString() : it->second;
}

void override_setting(const char *key, const QString &value)
{
    QMutexLocker lock(&g_mutex);
    // An empty value erases the override, so later lookups fall through to the file or the default
    // instead of returning empty text.
    if (value.isEmpty())
        g_overrides.erase(key);
    else
        g_overrides[key] = value;
}

void reset_settings()
{
    QMutexLocker lock(&g_mutex);
    g_file.reset();
    g_overrides.clear();
}

} // namespace common
