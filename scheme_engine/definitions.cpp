/*
 * Holds the four identifier definitions the engine writes into its P-code, starting from built-in
 * defaults and replaced by parsing a definitions file. parse_definitions splits the text into
 * lines, takes the three quoted assignments with assignment_value and the team map with
 * team_block, and accepts the file only when all four are found. load_definitions and
 * reload_definitions swap the held set under g_mutex. The getters copy it out under the same lock,
 * so a reader never sees a half-replaced set.
 */
#include "scheme_engine/definitions.h"

#include "common/file_io.h"

#include <QMutex>
#include <QRegularExpression>

#include <algorithm>

namespace AppPublic {

namespace {

// Values used until a file is loaded; a failed load or reload leaves these, or the last loaded
// set, in place.
Definitions default_definitions() {
    return {
        QStringLiteral("_-31J"),
        QStringLiteral("_-gQ"),
        QStringLiteral("_-Qv"),
        {
            {"TeamRed1", "_-X18"},
            {"TeamRed2", "_-n2I"},
            {"TeamRed3", "_-O1Z"},
            {"TeamRed4", "_-219"},
            {"TeamBlue1", "_-b6K"},
            {"TeamBlue2", "_-x5p"},
            {"TeamBlue3", "_-x2Z"},
            {"TeamBlue4", "_-p4h"},
            {"TeamYellow1", "_-S1Z"},
            {"TeamYellow2", "_-a6H"},
            {"TeamYellow3", "_-Kg"},
            {"TeamYellow4", "_-U1P"},
            {"TeamPurple1", "_-CN"},
            {"TeamPurple2", "_-T2b"},
            {"TeamPurple3", "_-ng"},
            {"TeamPurple4", "_-865"},
        },
    };
}

// Operations run on worker threads while the bridge may reload after a refresh.
QMutex g_mutex;
Definitions g_held = default_definitions();
// Set only by load_definitions; reload_definitions reads it back to know which file to read again.
QString g_path;

// Takes the first line that starts with the name followed by "=" and a double-quoted value. For
// example, DEFAULT_VECTOR = "abc" gives abc, while DEFAULT_VECTOR2 = "x" or an indented line does
// not match. Text after the closing quote is ignored.
std::optional<QString> assignment_value(const QStringList &lines, const QString &name) {
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(name) +
                                     QStringLiteral(R"re(\s*=\s*"([^"]*)")re"));
    for (const QString &line : lines) {
        const auto match = pattern.match(line);
        if (match.hasMatch())
            return match.captured(1);
    }
    return std::nullopt;
}

std::optional<TeamProps> team_block(const QString &text) {
    static const QRegularExpression opening(QStringLiteral(R"(DEFAULT_TEAM_PROPS\s*=\s*\{)"));
    // Only a "}" at the very start of a line ends the block, so braces inside a line do not cut it
    // short.
    static const QRegularExpression closing(QStringLiteral(R"(\n\})"));
    static const QRegularExpression pair(QStringLiteral(R"re("([^"]*)"\s*:\s*"([^"]*)")re"));

    const auto open = opening.match(text);
    if (!open.hasMatch())
        return std::nullopt;
    // The block ends at the first later line that starts with "}".
    const auto close = closing.match(text, open.capturedEnd());
    if (!close.hasMatch())
        return std::nullopt;
    const QString body = text.mid(open.capturedEnd(), close.capturedStart() - open.capturedEnd());

    TeamProps props;
    // Every "slot": "property" pair in the body counts, whatever separates the pairs. A repeated
    // slot keeps its first position and its last value: "A":"p", "A":"q" gives one entry A->q. An
    // empty block gives an empty map, which parse_definitions still accepts.
    auto it = pair.globalMatch(body);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString slot = m.captured(1);
        const QString property = m.captured(2);
        auto existing = std::find_if(props.begin(), props.end(),
                                     [&](const auto &entry) { return entry.first == slot; });
        if (existing != props.end())
            existing->second = property;
        else
            props.emplace_back(slot, property);
    }
    return props;
}

std::optional<Definitions> read_definitions_file(const QString &path) {
    const auto bytes = common::read_file(path);
    if (!bytes)
        return std::nullopt;
    return parse_definitions(QString::fromUtf8(*bytes));
}

} // namespace

std::optional<Definitions> parse_definitions(const QString &text) {
    QString normalized = text;
    // CRLF is replaced first and a lone CR after it, so files with either break split into the
    // same lines as "\n" files.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normalized.split(QLatin1Char('\n'));

    const auto cls = assignment_value(lines, QStringLiteral("DEFAULT_CLASS"));
    const auto vector = assignment_value(lines, QStringLiteral("DEFAULT_VECTOR"));
    const auto array = assignment_value(lines, QStringLiteral("DEFAULT_ARRAY"));
    auto props = team_block(normalized);
    if (!cls || !vector || !array || !props)
        return std::nullopt;
    return Definitions{*cls, *vector, *array, std::move(*props)};
}

bool load_definitions(const QString &path) {
    auto read = read_definitions_file(path);
    if (!read)
        return false;
    QMutexLocker lock(&g_mutex);
    // Reading and parsing happen before the lock is taken, so a slow read does not hold up the
    // getters.
    g_held = std::move(*read);
    g_path = path;
    return true;
}

bool reload_definitions() {
    const QString path = definitions_path();
    if (path.isEmpty())
        return false;
    auto read = read_definitions_file(path);
    if (!read)
        return false;
    QMutexLocker lock(&g_mutex);
    g_held = std::move(*read);
    return true;
}

QString definitions_path() {
    QMutexLocker lock(&g_mutex);
    return g_path;
}

Identifiers get_identifiers() {
    QMutexLocker lock(&g_mutex);
    return {g_held.cls, g_held.vector, g_held.array};
}

TeamProps get_team_identifiers() {
    QMutexLocker lock(&g_mutex);
    return g_held.team_props;
}

std::optional<QString> team_property(const QString &slot) {
    QMutexLocker lock(&g_mutex);
    for (const auto &[name, property] : g_held.team_props) {
        if (name == slot)
            return property;
    }
    return std::nullopt;
}

} // namespace AppPublic
