/*
 * Finds the game's current identifiers by exporting the SWF's scripts into a temporary folder,
 * picking the one exported source file whose import lines are exactly REQUIRED_IMPORTS, and
 * reading three names and sixteen team-slot properties out of its text. find_new_identifiers runs
 * the steps in a fixed order: toolchain checks, export_scripts, then find_target_as_file. That
 * step walks the tree with collect_as_files and screens each file with scan_imports. Next come
 * read_text_dropping_invalid, then find_values and find_team_values on the same text. find_values
 * builds on find_all_classes, extract_class_body and extract_fields, which are plain regex and
 * brace scanning over the text. When a step finds nothing, the run ends through fail with status 1
 * or 2.
 */
#include "discovery.h"

#include "messages.h"
#include "toolchain.h"
#include "update_log.h"

#include "common/errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>

namespace AppUpdater {

namespace {

// The § character that wraps names in the exported text; strip_marker removes it, and
// find_team_values' pattern spells the same character as \x{00a7}.
constexpr QChar kMarker(0x00A7);

// Makes \s and \b in the patterns below Unicode-aware, so non-ASCII blanks separate tokens and
// non-ASCII name characters count as word characters.
const QRegularExpression::PatternOptions kPy = QRegularExpression::UseUnicodePropertiesOption;

// An empty callback falls back to the update log's log_line, so callers may pass {} as the
// header's defaults do.
common::LogFn or_update_log(const common::LogFn &log) {
    return log ? log : common::LogFn(log_line);
}

// If the bytes hold a real U+FFFD anywhere, no replacement mark is removed at all, so that file's
// decode errors also stay as U+FFFD.
QString decode_dropping(const QByteArray &bytes) {
    QString text = QString::fromUtf8(bytes);
    // fromUtf8 marks each undecodable sequence with U+FFFD; drop those marks unless the
    // file really holds that character.
    if (text.contains(QChar::ReplacementCharacter) && !bytes.contains("\xEF\xBF\xBD"))
        text.remove(QChar::ReplacementCharacter);
    return text;
}

// ASCII blanks other than '\n', which the caller uses as the line separator; bytes from 0x80 up
// are left to the UTF-8 decoder.
bool is_blank_byte(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// What one source file's import lines say about it.
struct ImportScan {
    // True only when the file held each required import exactly once and no other import line.
    bool candidate = false;
    // Lines read so far; when the scan stops early, this counts only up to the rejecting line.
    qint64 lines = 0;
};

// Reads the file once, line by line, for its import lines only. It stops as soon as the
// file can no longer qualify (a fifth import, a foreign or repeated one); a file that still
// can is read to its end, since an import line further down would change the verdict.
std::optional<ImportScan> scan_imports(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;

    // A line's position in this list is its bit in seen_mask, so the list has to stay under 31
    // entries for the int mask.
    const QStringList &required = REQUIRED_IMPORTS();
    int seen_mask = 0;
    int imports = 0;
    bool rejected = false;
    ImportScan scan;

    // Handles one line without its newline. A line that starts with ASCII is tested for the
    // 'import ' prefix on raw bytes before any decoding, so non-import lines cost no UTF-8 work.
    // trimmed() then drops a trailing '\r' from CRLF files.
    const auto take_line = [&](const char *begin, const char *end) {
        ++scan.lines;
        const char *p = begin;
        while (p < end && is_blank_byte(*p))
            ++p;
        QString trimmed;
        if (p < end && static_cast<unsigned char>(*p) >= 0x80) {
            // Unicode blanks or undecodable bytes before the text: let the decoder decide.
            trimmed = decode_dropping(QByteArray(begin, end - begin)).trimmed();
            if (!trimmed.startsWith(QLatin1String("import ")))
                return;
        } else {
            if (end - p < 7 || std::memcmp(p, "import ", 7) != 0)
                return;
            trimmed = decode_dropping(QByteArray(p, end - p)).trimmed();
        }
        // Counted before the checks. With the four required imports, any fifth import line trips
        // imports > size, and a repeated one trips seen_mask even earlier. Example: the four lines
        // in any order give seen_mask 0b1111 and imports 4.
        ++imports;
        const qsizetype index = required.indexOf(trimmed);
        if (index < 0 || (seen_mask & (1 << index)) || imports > required.size()) {
            rejected = true;
            return;
        }
        seen_mask |= 1 << index;
    };

    // Reads 64 KiB at a time. buffer carries the unfinished last line of each chunk into the next
    // read, so a line split across two chunks is still seen whole.
    constexpr qint64 kChunk = 64 * 1024;
    QByteArray buffer;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    while (!rejected) {
        const qint64 got = file.read(chunk.data(), kChunk);
        // A read error discards the file instead of judging it on the lines seen so far.
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        buffer.append(chunk.constData(), got);
        const char *data = buffer.constData();
        const char *end = data + buffer.size();
        const char *line = data;
        while (!rejected) {
            const char *nl = static_cast<const char *>(std::memchr(line, '\n', size_t(end - line)));
            if (!nl)
                break;
            take_line(line, nl);
            line = nl + 1;
        }
        // Keeps only the bytes after the last newline seen.
        buffer.remove(0, line - data);
    }
    // An early stop leaves candidate false, and the rest of the file is not read.
    if (rejected)
        return scan;
    // A final line with no newline can still be an import line that decides the verdict.
    if (!buffer.isEmpty())
        take_line(buffer.constData(), buffer.constData() + buffer.size());
    // A file holding fewer than all required imports, e.g. three of four, is read fully but is not
    // a candidate.
    scan.candidate = !rejected && imports == required.size();
    return scan;
}

// Walks depth-first in name order, including hidden and system entries, and appends each file
// entry ending in '.as'. Symlinked folders are not entered, which also keeps a link loop from
// recursing without end.
void collect_as_files(const QString &dir, QStringList &out) {
    const QDir folder(dir);
    const QFileInfoList entries = folder.entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            collect_as_files(entry.filePath(), out);
        else if (entry.isFile() && entry.fileName().endsWith(QLatin1String(".as")))
            out << entry.filePath();
    }
}

// Used only for the count logged after the export.
qsizetype count_as_files(const QString &dir) {
    QStringList files;
    collect_as_files(dir, files);
    return files.size();
}

} // namespace

// The exact trimmed import lines a target file must hold, each once and nothing more. scan_imports
// compares whole lines, so the spacing inside a line must match too.
const QStringList &REQUIRED_IMPORTS() {
    static const QStringList imports = {
        QStringLiteral("import haxe.IMap;"),
        QStringLiteral("import haxe.ds.EnumValueMap;"),
        QStringLiteral("import haxe.ds.IntMap;"),
        QStringLiteral("import haxe.ds.StringMap;"),
    };
    return imports;
}

// Sixteen slots, four per colour. find_team_values follows this order, and so does
// format_team_map's output.
const QStringList &TEAM_COLOR_NAMES() {
    static const QStringList names = {
        QStringLiteral("TeamRed1"),    QStringLiteral("TeamRed2"),    QStringLiteral("TeamRed3"),
        QStringLiteral("TeamRed4"),    QStringLiteral("TeamBlue1"),   QStringLiteral("TeamBlue2"),
        QStringLiteral("TeamBlue3"),   QStringLiteral("TeamBlue4"),   QStringLiteral("TeamYellow1"),
        QStringLiteral("TeamYellow2"), QStringLiteral("TeamYellow3"), QStringLiteral("TeamYellow4"),
        QStringLiteral("TeamPurple1"), QStringLiteral("TeamPurple2"), QStringLiteral("TeamPurple3"),
        QStringLiteral("TeamPurple4"),
    };
    return names;
}

// Removes every § anywhere in the name, not only at the ends; e.g. '§_-a§' becomes '_-a'.
QString strip_marker(const QString &name) {
    QString out = name;
    out.remove(kMarker);
    return out;
}

// Unlike scan_imports, an unreadable file here throws FileError instead of returning nothing.
QString read_text_dropping_invalid(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw common::FileError(
            QStringLiteral("No se pudo leer %1: %2").arg(path, file.errorString()));
    return decode_dropping(file.readAll());
}

std::optional<QString> extract_class_body(const QString &text, qsizetype start) {
    static const QRegularExpression head(QStringLiteral("class\\s+(?<name>[^\\s{]+)"), kPy);
    const auto match = head.match(text, start, QRegularExpression::NormalMatch,
                                  QRegularExpression::AnchorAtOffsetMatchOption);
    if (!match.hasMatch())
        return std::nullopt;
    // The body starts at the first '{' after the name, wherever that is, so a head followed by no
    // brace at all gives nothing.
    const qsizetype open = text.indexOf(QLatin1Char('{'), match.capturedEnd());
    if (open < 0)
        return std::nullopt;
    // Counts braces from that '{' and returns what lies strictly between it and its matching '}'.
    // Example: 'class A { b{ } }' gives ' b{ } '; unbalanced text gives nothing.
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}')) {
            if (--depth == 0)
                return text.mid(open + 1, i - open - 1);
        }
    }
    return std::nullopt;
}

// Each pair is (name still with § markers, body). Heads are found by scanning the whole text
// rather than by skipping bodies. A class written inside another's braces therefore shows up both
// within the outer body and as its own pair. A head whose body never closes is left out.
std::vector<std::pair<QString, QString>> find_all_classes(const QString &text) {
    static const QRegularExpression any_head(QStringLiteral("\\bclass\\s+[^\\s{]+"), kPy);
    static const QRegularExpression head(QStringLiteral("class\\s+(?<name>[^\\s{]+)"), kPy);
    std::vector<std::pair<QString, QString>> classes;
    auto it = any_head.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (auto body = extract_class_body(text, m.capturedStart())) {
            // Same head pattern as extract_class_body, run again at the same offset to read the
            // name.
            const auto name = head.match(text, m.capturedStart(), QRegularExpression::NormalMatch,
                                         QRegularExpression::AnchorAtOffsetMatchOption);
            classes.emplace_back(name.captured(QStringLiteral("name")), *body);
        }
    }
    return classes;
}

// Matches 'public [static] var name : type' up to the first ';' or '='; the type is the shortest
// text before that, trimmed. Example: 'public static var §a§:Vector.<int> = null;' gives name
// '§a§', type 'Vector.<int>', is_static true. Non-public fields and const declarations do not
// match.
std::vector<Field> extract_fields(const QString &class_body) {
    static const QRegularExpression field(
        QStringLiteral("public\\s+(?<static>static\\s+)?var\\s+(?<name>[^\\s:]+)\\s*:\\s*"
                       "(?<type>[^;=]+?)\\s*[;=]"),
        kPy);
    std::vector<Field> fields;
    auto it = field.globalMatch(class_body);
    while (it.hasNext()) {
        const auto m = it.next();
        // An unmatched named group has start -1, which is how a missing 'static' shows up.
        fields.push_back({m.captured(QStringLiteral("name")),
                          m.captured(QStringLiteral("type")).trimmed(),
                          m.capturedStart(QStringLiteral("static")) >= 0});
    }
    return fields;
}

// Runs the exporter jar with the configured Java, or with 'java' from the search path, and waits
// with no time limit of its own. Its output is logged only on failure.
void export_scripts(const QString &swf_path, const QString &export_dir) {
    log(QStringLiteral("Decompilando '%1' (puede tardar 1-3 minutos en un archivo grande)...")
            .arg(swf_path));
    const auto java = JAVA_BIN();
    QProcess process;
    process.setProcessEnvironment(_clean_env());
    // FFDec bounds each script and the whole export itself; no limit of our own on top.
    process.start(java ? *java : QStringLiteral("java"),
                  {QStringLiteral("-jar"), FFDEC_JAR(), QStringLiteral("-onerror"),
                   QStringLiteral("ignore"), QStringLiteral("-exportFileTimeout"),
                   QStringLiteral("15"), QStringLiteral("-exportTimeout"), QStringLiteral("1100"),
                   QStringLiteral("-export"), QStringLiteral("script"), export_dir, swf_path});
    const bool started = process.waitForStarted(-1);
    if (started)
        process.waitForFinished(-1);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QString err = QString::fromUtf8(process.readAllStandardError());
    // When the process never starts, there is no output, so its error string is logged in place of
    // stderr.
    if (!started)
        err = process.errorString();
    // A crash or any nonzero exit counts as failure. The folder's content is not checked here, so
    // an empty export is left for find_target_as_file to report.
    if (!started || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        log(QStringLiteral("ERROR: la decompilacion fallo."));
        log(out);
        log(err);
        fail(QStringLiteral("revisa el log de arriba"), 1);
    }
    log(QStringLiteral("Decompilados %1 scripts.").arg(count_as_files(export_dir)));
}

// Screens each exported file and, when several qualify, keeps the smallest by byte size. The log
// shows the chosen file's name and its line count.
std::optional<QString> find_target_as_file(const QString &export_dir, const common::LogFn &log) {
    const common::LogFn out = or_update_log(log);
    QStringList files;
    collect_as_files(export_dir, files);

    struct Candidate {
        QString path;
        qint64 lines;
        qint64 size;
    };
    std::vector<Candidate> candidates;
    for (const QString &path : files) {
        const auto scan = scan_imports(path);
        if (scan && scan->candidate)
            candidates.push_back({path, scan->lines, QFileInfo(path).size()});
    }
    if (candidates.empty())
        return std::nullopt;
    if (candidates.size() > 1) {
        out(QStringLiteral("ATENCION: se encontraron %1 clases candidatas (antes solo habia 1). "
                           "Usando la mas pequena por defecto:")
                .arg(candidates.size()));
        for (const auto &c : candidates)
            out(QStringLiteral("   - %1 (%2 lineas)").arg(c.path).arg(c.lines));
        // Example: candidates of 9000 and 4000 bytes pick the 4000-byte one. Two of 4000 bytes
        // keep the first in the name-ordered walk, since the sort is stable.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate &a, const Candidate &b) { return a.size < b.size; });
    }
    const Candidate &chosen = candidates.front();
    out(QStringLiteral("Clase encontrada: %1 (%2 lineas)")
            .arg(QFileInfo(chosen.path).fileName())
            .arg(chosen.lines));
    return chosen.path;
}

// Takes the first class, in text order, whose body mentions NO_COLOR_SCHEME anywhere. From it, it
// takes the static field typed Vector.<...> and the instance field typed exactly Array. When
// several fields fit, the last one listed wins; the logged counts show such a case. All three
// names come back without § markers.
std::optional<ColorValues> find_values(const QString &dump_text, const common::LogFn &log) {
    const common::LogFn out = or_update_log(log);
    const auto classes = find_all_classes(dump_text);
    const auto target = std::find_if(classes.begin(), classes.end(), [](const auto &c) {
        return c.second.contains(QLatin1String("NO_COLOR_SCHEME"));
    });
    if (target == classes.end()) {
        out(QStringLiteral("find_values: ninguna clase contiene NO_COLOR_SCHEME"));
        return std::nullopt;
    }
    const auto fields = extract_fields(target->second);
    std::optional<QString> vector, array;
    int vectors = 0, arrays = 0;
    for (const Field &f : fields) {
        if (f.is_static && f.type.startsWith(QLatin1String("Vector.<"))) {
            vector = f.name;
            ++vectors;
        } else if (!f.is_static && f.type == QLatin1String("Array")) {
            array = f.name;
            ++arrays;
        }
    }
    out(QStringLiteral("find_values: %1 campos, %2 vectores static, %3 arrays")
            .arg(fields.size())
            .arg(vectors)
            .arg(arrays));
    if (!vector || !array) {
        const QString none = QStringLiteral("(ninguno)");
        out(QStringLiteral("find_values: faltan campos (vector=%1, array=%2)")
                .arg(vector.value_or(none), array.value_or(none)));
        return std::nullopt;
    }
    return ColorValues{strip_marker(target->first), strip_marker(*vector), strip_marker(*array)};
}

// For each slot, in TEAM_COLOR_NAMES order, looks for text shaped like §a§.§field§ = "slot" in
// StringMap.reserved and keeps field, whose group excludes the markers. The first slot with no
// match ends the search with nothing, so the result holds all sixteen or none.
std::optional<TeamMap> find_team_values(const QString &dump_text, const common::LogFn &log) {
    const common::LogFn out = or_update_log(log);
    TeamMap team;
    for (const QString &slot : TEAM_COLOR_NAMES()) {
        // The slot text is escaped before it enters the pattern, which is compiled anew for each
        // slot.
        const QRegularExpression pattern(
            QStringLiteral("\\x{00a7}[^\\x{00a7}]+\\x{00a7}\\.\\x{00a7}(?<field>[^\\x{00a7}]+)"
                           "\\x{00a7}\\s*=\\s*\"%1\"\\s+in\\s+StringMap\\.reserved")
                .arg(QRegularExpression::escape(slot)),
            kPy);
        // Only the first match in the text counts.
        const auto m = pattern.match(dump_text);
        if (!m.hasMatch()) {
            out(QStringLiteral("find_team_values: no encontre %1").arg(slot));
            return std::nullopt;
        }
        team.emplace_back(slot, m.captured(QStringLiteral("field")));
    }
    return team;
}

// Java, the exporter jar and the input file are checked before any work, so a missing tool stops
// the run before the slow export. The temporary folder and everything exported into it are removed
// when this returns or throws.
DiscoveryResult find_new_identifiers(const QString &brawlhalla_air_swf_path) {
    check_java();
    ensure_ffdec();
    log(diagnostic_line());
    if (!QFileInfo(brawlhalla_air_swf_path).isFile())
        fail(QStringLiteral("No se encontro BrawlhallaAir.swf en '%1'.")
                 .arg(brawlhalla_air_swf_path),
             1);

    QTemporaryDir temp;
    if (!temp.isValid())
        fail(QStringLiteral("no se pudo crear una carpeta temporal: %1").arg(temp.errorString()),
             1);
    const QString decompiled = temp.filePath(QStringLiteral("decompiled"));
    QDir().mkpath(decompiled);

    export_scripts(brawlhalla_air_swf_path, decompiled);
    // fail is relied on not to return: *target, values-> and *team are read right after their
    // checks.
    const auto target = find_target_as_file(decompiled);
    if (!target)
        fail(messages::no_candidate_class(), 2);
    // The target is read again in full, now decoded, since scan_imports kept only its verdict.
    const QString text = read_text_dropping_invalid(*target);
    const auto values = find_values(text);
    if (!values)
        fail(messages::no_color_scheme_class(*target), 2);
    const auto team = find_team_values(text);
    if (!team)
        fail(QStringLiteral("no se encontraron los 16 identificadores de team colors en %1 (el "
                            "juego pudo haber cambiado esa estructura).")
                 .arg(*target),
             2);
    return {values->cls, values->vector, values->array, *team};
}

// Writes the pairs in TeamMap order as {'slot': 'prop', ...}; an empty map gives '{}'.
QString format_team_map(const TeamMap &team) {
    QStringList entries;
    for (const auto &[slot, prop] : team)
        entries << QStringLiteral("'%1': '%2'").arg(slot, prop);
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace AppUpdater
