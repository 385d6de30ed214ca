#pragma once

#include "common/log.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// Finding the game's current obfuscated names in a decompiled BrawlhallaAir.swf.
namespace AppUpdater {

const QStringList &REQUIRED_IMPORTS();
const QStringList &TEAM_COLOR_NAMES();

// Team slot -> property name, in the order of TEAM_COLOR_NAMES.
using TeamMap = std::vector<std::pair<QString, QString>>;

struct ColorValues {
    QString cls, vector, array;
};

struct DiscoveryResult {
    QString cls, vector, array;
    TeamMap team;
};

struct Field {
    QString name, type;
    bool is_static = false;
};

// A name without its § markers.
QString strip_marker(const QString &name);
// The body of the class whose head starts exactly at `start`, or nothing.
std::optional<QString> extract_class_body(const QString &text, qsizetype start);
std::vector<std::pair<QString, QString>> find_all_classes(const QString &text);
std::vector<Field> extract_fields(const QString &class_body);

// Decompiles every script of the SWF into `export_dir`; stops with 1 on failure.
void export_scripts(const QString &swf_path, const QString &export_dir);

// The exported source file that imports exactly REQUIRED_IMPORTS, or nothing.
std::optional<QString> find_target_as_file(const QString &export_dir,
                                           const common::LogFn &log = {});

std::optional<ColorValues> find_values(const QString &dump_text, const common::LogFn &log = {});
std::optional<TeamMap> find_team_values(const QString &dump_text, const common::LogFn &log = {});

// The whole discovery; stops with 1 (toolchain or input) or 2 (the game changed shape).
DiscoveryResult find_new_identifiers(const QString &brawlhalla_air_swf_path);

// A file's text as UTF-8 with the bytes that do not decode dropped.
QString read_text_dropping_invalid(const QString &path);

// "{'TeamRed1': '_-X18', ...}" as the refresh logs it.
QString format_team_map(const TeamMap &team);

} // namespace AppUpdater
