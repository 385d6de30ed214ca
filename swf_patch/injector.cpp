/*
 * Patches the constructor of one class in the menu SWF with replacement p-code, using FFDec.
 * inject checks the inputs, finds FFDec and the SWF, and locks the file. It then reads the
 * constructor's body index, makes a backup only if none exists, has FFDec write a temporary SWF
 * and renames that over the original. The two public entry points differ only in the Variant they
 * pass: the default class, the temporary name and the log lines.
 */
#include "swf_patch/injector.h"

#include "swf_patch/app_config.h"
#include "swf_patch/ffdec_runner.h"
#include "swf_patch/messages.h"

#include "common/errors.h"
#include "common/file_io.h"
#include "common/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace AppCodeInstaller {

namespace {

// FFDec writes the method body comment within a few dozen characters of the signature;
// the window is generous but keeps a later method's comment from being taken.
constexpr int COMMENT_WINDOW = 400;
// At most this many similar class names appear in an error, and at most TAIL_LINES non-blank lines
// of FFDec output.
constexpr int SIMILAR_LIMIT = 10;
constexpr int TAIL_LINES = 6;

QStringList as_files_under(const QString &folder) {
    QStringList found;
    // Hidden is included so folders whose names start with a dot are searched too. The sort makes
    // the first match, among files of the same name in different packages, always the same.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".as")))
            found << path;
    }
    std::sort(found.begin(), found.end());
    return found;
}

QString class_of(const QString &as_path) {
    // Drops the ".as" suffix, so "pkg/Foo.as" gives "Foo". The package is ignored, so
    // find_class_file takes the first such file in sorted path order.
    return QFileInfo(as_path).fileName().chopped(3);
}

std::optional<QString> find_class_file(const QString &folder, const QString &class_name) {
    for (const QString &path : as_files_under(folder))
        if (class_of(path) == class_name)
            return path;
    return std::nullopt;
}

QString similar_part(const QStringList &as_files) {
    // std::set sorts the names and removes duplicates, so the names shown are the first
    // SIMILAR_LIMIT in alphabetical order.
    std::set<QString> names;
    for (const QString &path : as_files) {
        const QString name = class_of(path);
        const QString lower = name.toLower();
        if (lower.contains(QLatin1String("battlepass")) ||
            lower.contains(QLatin1String("splashart")))
            names.insert(name);
    }
    if (names.empty())
        return msg::NO_SIMILAR_CLASS;
    QStringList first;
    for (const QString &name : names) {
        if (first.size() == SIMILAR_LIMIT)
            break;
        first << name;
    }
    return msg::similar_classes(first.join(QStringLiteral(", ")));
}

QString output_part(const FfdecResult &full) {
    QStringList kept;
    const QString printed = full.out + QLatin1Char('\n') + full.err;
    for (const QString &line : printed.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            kept << line;
    if (kept.isEmpty())
        return msg::FFDEC_SILENT;
    return msg::ffdec_output(
        kept.mid(std::max<qsizetype>(0, kept.size() - TAIL_LINES)).join(QLatin1Char('\n')));
}

// The first `count` characters (code points, not UTF-16 units) of `text` from `from`.
QString char_window(const QString &text, qsizetype from, int count) {
    qsizetype end = from;
    for (int taken = 0; taken < count && end < text.size(); ++taken)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
    return text.mid(from, end - from);
}

QString make_subfolder(const QString &base, const QString &sub) {
    const QString path = QDir(base).filePath(sub);
    QDir().mkpath(path);
    return path;
}

// The values that differ between the two patches: the class used when none is given, the name
// ending of the temporary SWF, and two log texts.
struct Variant {
    QString default_class;
    QString tmp_suffix;
    QString replacing_line;
    QString done_prefix;
};

QString inject(const QString &pcode_path, const InjectOptions &options, const Variant &variant) {
    const common::LogFn log = common::log_or_console(options.log);

    // The p-code is checked first, so a missing file fails before any search for FFDec or the
    // game.
    if (!QFileInfo::exists(pcode_path))
        throw common::InjectError(msg::pcode_missing(pcode_path));

    const QString ffdec = find_ffdec(options.ffdec_path);

    QString swf;
    // An empty swf_path counts as not given and starts the automatic search for the game folder.
    if (options.swf_path && !options.swf_path->isEmpty()) {
        swf = *options.swf_path;
    } else {
        const auto found = AppConfig::find_brawlhalla_swf();
        if (!found)
            throw common::InjectError(msg::SWF_NOT_FOUND_AUTO);
        swf = *found;
    }
    if (!QFileInfo::exists(swf))
        throw common::InjectError(msg::swf_missing(swf));

    const QString class_name = options.class_name && !options.class_name->isEmpty()
                                   ? *options.class_name
                                   : variant.default_class;

    // Held until inject returns, so the index read, the backup and the rename of one file never
    // overlap between threads. The mutex is recursive, so the same thread may take it again.
    SwfLock lock(swf);

    log(QStringLiteral("[*] SWF objetivo:   %1").arg(swf));
    log(QStringLiteral("[*] pcode fuente:   %1").arg(pcode_path));
    log(QStringLiteral("[*] Clase objetivo: %1").arg(class_name));
    log(QStringLiteral("[*] Detectando method body index del constructor..."));
    const int index = get_method_body_index(ffdec, swf, class_name);
    log(QStringLiteral("[*] method body index encontrado: %1").arg(index));

    // An existing .bak is never overwritten, so later patches keep the first backup taken.
    if (options.make_backup) {
        const QString backup = swf + QStringLiteral(".bak");
        if (!QFileInfo::exists(backup)) {
            // Copied under a temporary name and renamed when complete: a half backup would
            // later be restored over the game's file as if it were whole.
            common::copy_file_atomic(swf, backup);
            log(QStringLiteral("[*] Backup creado: %1").arg(backup));
        } else {
            log(QStringLiteral("[*] Backup ya existía, no se sobrescribe: %1").arg(backup));
        }
    }

    const QFileInfo swf_info(swf);
    // The temporary file sits beside the SWF, so the rename stays on one file system. For example,
    // "UI_MainMenu.swf" with the team suffix gives "UI_MainMenu_tmp_team_patched.swf".
    const QString tmp_out =
        swf_info.dir().filePath(swf_info.completeBaseName() + variant.tmp_suffix);
    // A leftover from an earlier run is removed, so the existence check below means FFDec wrote
    // this run's output.
    common::remove_file_if_exists(tmp_out);

    log(variant.replacing_line);
    replace_method_body(ffdec, swf, tmp_out, class_name, pcode_path, index);
    if (!QFileInfo::exists(tmp_out))
        throw common::InjectError(msg::NO_OUTPUT);

    // One rename: the menu file is either the old one or the whole new one, never half.
    common::rename_replace(tmp_out, swf);

    log(variant.done_prefix + swf);
    return swf;
}

} // namespace

QString PCODE_DIR() {
    return QDir(common::program_dir()).filePath(QStringLiteral("export"));
}

QString PCODE_FILE() {
    return QDir(PCODE_DIR()).filePath(QStringLiteral("MultiColorSwap.pcode"));
}

QString TEAM_PCODE_FILE() {
    return QDir(PCODE_DIR()).filePath(QStringLiteral("TeamColorSwap.pcode"));
}

QString BRAWLHALLA_DIR() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Program Files (x86)\\Steam\\steamapps\\common\\Brawlhalla");
#else
    return QDir(common::home_dir())
        .filePath(QStringLiteral(".local/share/Steam/steamapps/common/Brawlhalla"));
#endif
}

QString SWF_PATH() {
#ifdef Q_OS_WIN
    return BRAWLHALLA_DIR() + QStringLiteral("\\UI_MainMenu.swf");
#else
    return QDir(BRAWLHALLA_DIR()).filePath(QStringLiteral("UI_MainMenu.swf"));
#endif
}

struct SwfLock::Entry {
    std::recursive_mutex mutex;
};

// Maps each file to one shared mutex, keyed by its canonical path so that different spellings of
// the same file share it. A missing file has no canonical path and uses its absolute path. Entries
// are kept for the rest of the run.
SwfLock::SwfLock(const QString &swf_path) {
    static std::mutex table_mutex;
    static std::map<QString, std::shared_ptr<Entry>> table;

    const QFileInfo info(swf_path);
    QString key = info.canonicalFilePath();
    if (key.isEmpty())
        key = info.absoluteFilePath();
    {
        std::lock_guard guard(table_mutex);
        auto &slot = table[key];
        if (!slot)
            slot = std::make_shared<Entry>();
        m_entry = slot;
    }
    // Locked after table_mutex is released, so a thread waiting on one file does not block lock
    // lookups for other files.
    m_entry->mutex.lock();
}

SwfLock::~SwfLock() {
    m_entry->mutex.unlock();
}

int get_method_body_index(const QString &ffdec_path, const QString &swf_path,
                          const QString &class_name) {
    // The folder and everything exported into it are removed when the function returns.
    QTemporaryDir temp;
    if (!temp.isValid())
        throw common::FileError(
            QStringLiteral("No se pudo crear una carpeta temporal: %1").arg(temp.errorString()));

    // showMethodBodyId makes FFDec write each method's body index as a comment. The first export
    // is limited to the one class.
    run_ffdec(ffdec_path, {QStringLiteral("-config"), QStringLiteral("showMethodBodyId=true"),
                           QStringLiteral("-selectclass"), class_name, QStringLiteral("-export"),
                           QStringLiteral("script"), temp.path(), swf_path});
    std::optional<QString> class_file = find_class_file(temp.path(), class_name);

    // When the single-class export has no such file, the whole SWF is exported while ignoring
    // errors. If the class is still missing, the error counts every .as file under both exports
    // and adds similar names and the tail of FFDec's output.
    if (!class_file) {
        common::console_log(msg::SELECTCLASS_RETRY);
        const QString full_dir = make_subfolder(temp.path(), QStringLiteral("full"));
        const FfdecResult full = run_ffdec(
            ffdec_path, {QStringLiteral("-config"), QStringLiteral("showMethodBodyId=true"),
                         QStringLiteral("-onerror"), QStringLiteral("ignore"),
                         QStringLiteral("-export"), QStringLiteral("script"), full_dir, swf_path});
        class_file = find_class_file(full_dir, class_name);
        if (!class_file) {
            const QStringList exported = as_files_under(temp.path());
            throw common::InjectError(msg::class_not_exported(class_name, swf_path,
                                                              int(exported.size()),
                                                              full.exit_code) +
                                      similar_part(exported) + output_part(full));
        }
    }

    // An unreadable file reads as empty text and ends in the missing-constructor error below.
    const QString text = QString::fromUtf8(common::read_file(*class_file).value_or(QByteArray()));
    const QString signature = QStringLiteral("public function ") + class_name + QLatin1Char('(');
    // The first occurrence is used. The "(" keeps a longer name with the same start from matching.
    const qsizetype at = text.indexOf(signature);
    if (at < 0)
        throw common::InjectError(msg::constructor_missing(signature));

    static const QRegularExpression comment(QStringLiteral("method body index:\\s*(\\d+)"));
    // Searched only within COMMENT_WINDOW characters from the start of the signature. For example,
    // "method body index: 42" gives 42. A number too large for int fails toInt and counts as
    // missing.
    const QRegularExpressionMatch match = comment.match(char_window(text, at, COMMENT_WINDOW));
    bool ok = false;
    const int index = match.hasMatch() ? match.captured(1).toInt(&ok) : -1;
    if (!ok)
        throw common::InjectError(msg::BODY_INDEX_MISSING);
    return index;
}

void replace_method_body(const QString &ffdec_path, const QString &swf_in, const QString &swf_out,
                         const QString &class_name, const QString &pcode_file,
                         int method_body_index) {
    const FfdecResult result =
        run_ffdec(ffdec_path, {QStringLiteral("-replace"), swf_in, swf_out, class_name, pcode_file,
                               QString::number(method_body_index)});
    // Only a non-zero exit counts as failure here. inject then separately requires that the output
    // file exists.
    if (result.exit_code != 0)
        throw common::InjectError(msg::REPLACE_FAILED);
}

QString inject_multicolor_swap(const QString &pcode_path, const InjectOptions &options) {
    // Built on the first call and shared by every later call.
    static const Variant variant{QString::fromLatin1(CLASS_NAME),
                                 QStringLiteral("_tmp_patched.swf"),
                                 QStringLiteral("[*] Reemplazando pcode del constructor..."),
                                 QStringLiteral("[OK] SWF parcheado guardado en: ")};
    return inject(pcode_path, options, variant);
}

QString inject_team_color_swap(const QString &pcode_path, const InjectOptions &options) {
    static const Variant variant{
        QString::fromLatin1(TEAM_CLASS_NAME), QStringLiteral("_tmp_team_patched.swf"),
        QStringLiteral("[*] Reemplazando pcode del constructor (team colors)..."),
        QStringLiteral("[OK] SWF parcheado (team colors) guardado en: ")};
    return inject(pcode_path, options, variant);
}

} // namespace AppCodeInstaller
