/*
 * Finds an FFDec launcher and runs it as a child process. find_ffdec tries an explicit path, then
 * PATH, then a candidate list fixed per system and built once, and on Windows also folders at the
 * drive roots. run_ffdec turns that path into a command line and logs it. It resolves java or bash
 * on PATH, starts the child with a UTF-8 locale where needed, waits with no time limit, and
 * returns the decoded output with the exit code.
 */
#include "swf_patch/ffdec_runner.h"

#include "swf_patch/messages.h"

#include "common/errors.h"
#include "common/log.h"
#include "common/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace AppCodeInstaller {

namespace {

// cleanPath removes doubled slashes and resolves "..", so "a/b" joined with "../c" gives "a/c".
QString join(const QString &base, const QString &relative) {
    return QDir::cleanPath(base + QLatin1Char('/') + relative);
}

// One found path in the system's own notation, as the user would type it.
QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

std::optional<QString> search_path(const QString &name) {
#ifdef Q_OS_WIN
    // The Windows command interpreter looks in the current folder before PATH.
    QStringList exts = qEnvironmentVariable("PATHEXT").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QStringList names{name};
    // Only a bare name gets the PATHEXT extensions, lowercased. For example, "ffdec" with PATHEXT
    // ".EXE;.BAT" tries ffdec, ffdec.exe and ffdec.bat in the current folder.
    if (QFileInfo(name).suffix().isEmpty())
        for (const QString &ext : exts)
            names << name + ext.toLower();
    for (const QString &candidate : names) {
        const QFileInfo here(QDir::current().filePath(candidate));
        if (here.isFile())
            return native(here.absoluteFilePath());
    }
#endif
    // Searches the PATH folders. On Windows this is reached only when nothing matched in the
    // current folder.
    const QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        return std::nullopt;
    return native(found);
}

#ifdef Q_OS_WIN
// FFDec unpacked by hand at a drive root, in a folder whose name starts with "ffdec".
std::optional<QString> scan_drive_roots() {
    // Drives are tried A to Z, and letters with no drive are skipped. The first launcher found
    // wins.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const QString root = QStringLiteral("%1:/").arg(QLatin1Char(letter));
        QDir dir(root);
        if (!dir.exists())
            continue;
        const QFileInfoList entries = dir.entryInfoList(
            QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const QFileInfo &entry : entries) {
            if (!entry.fileName().toLower().startsWith(QLatin1String("ffdec")))
                continue;
            // Within one folder, ffdec.bat is preferred over ffdec.exe.
            for (const char *launcher : {"ffdec.bat", "ffdec.exe"}) {
                const QString path = join(entry.absoluteFilePath(), QLatin1String(launcher));
                if (QFileInfo::exists(path))
                    return native(path);
            }
        }
    }
    return std::nullopt;
}
#endif

// Qt reads child output as bytes; FFDec writes in the locale's encoding, which Qt 6 takes
// as UTF-8 on Unix and the ANSI code page on Windows.
QString decode(const QByteArray &bytes) {
    QString text = QString::fromLocal8Bit(bytes);
    // CRLF is replaced before lone CR, so "a\r\nb\rc" becomes "a\nb\nc" without doubled breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool locale_is_utf8(const QProcessEnvironment &env) {
    QString value;
    // Takes the first non-empty variable in POSIX precedence order. "en_US.UTF-8" gives true,
    // while "C", or all three unset, gives false.
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        value = env.value(QLatin1String(name));
        if (!value.isEmpty())
            break;
    }
    value = value.toLower();
    return value.contains(QLatin1String("utf-8")) || value.contains(QLatin1String("utf8"));
}

} // namespace

QStringList _build_ffdec_candidates() {
    const QString script_dir = common::program_dir();
#ifdef Q_OS_WIN
    // Fixed install folders come first, then folders next to the program. The first one that
    // exists is used.
    return {
        QStringLiteral("C:\\Program Files (x86)\\FFDec\\ffdec.bat"),
        QStringLiteral("C:\\Program Files\\FFDec\\ffdec.bat"),
        QStringLiteral("C:\\FFDec\\ffdec.bat"),
        native(join(script_dir, QStringLiteral("ffdec/ffdec.bat"))),
        native(join(script_dir, QStringLiteral("tools/ffdec/ffdec.bat"))),
    };
#else
    const QString home = common::home_dir();
    // Order matters because _find_ffdec returns the first existing entry. Copies beside the
    // program come before the data root, the home folder and the system folders.
    return {
        join(script_dir, QStringLiteral("ffdec/ffdec.sh")),
        join(script_dir, QStringLiteral("tools/ffdec/ffdec.sh")),
        join(script_dir, QStringLiteral("prerequisites/ffdec/ffdec.sh")),
        join(common::get_data_dir(), QStringLiteral("prerequisites/ffdec/ffdec.sh")),
        join(home, QStringLiteral("ffdec/ffdec.sh")),
        join(home, QStringLiteral(".local/share/ffdec/ffdec.sh")),
        QStringLiteral("/opt/ffdec/ffdec.sh"),
        QStringLiteral("/usr/share/ffdec/ffdec.sh"),
        QStringLiteral("/usr/local/bin/ffdec"),
        QStringLiteral("/usr/bin/ffdec"),
    };
#endif
}

const QStringList &FFDEC_CANDIDATES() {
    // Built on the first call and kept for the rest of the run, so later changes to the home
    // folder or data root are not seen here.
    static const QStringList candidates = _build_ffdec_candidates();
    return candidates;
}

QString _find_ffdec(const std::optional<QString> &explicit_path, const QStringList &candidates) {
    // An empty explicit path counts as not given. A non-empty one that does not exist throws, with
    // no fallback to the search.
    if (explicit_path && !explicit_path->isEmpty()) {
        if (QFileInfo::exists(*explicit_path))
            return *explicit_path;
        throw common::InjectError(msg::ffdec_explicit_missing(*explicit_path));
    }
    // The names are tried in this order on PATH, each in full before the next, so a ffdec.bat
    // anywhere on PATH beats a ffdec-cli.exe.
    for (const char *name : {"ffdec.bat", "ffdec-cli.exe", "ffdec", "ffdec.sh"})
        if (auto found = search_path(QLatin1String(name)))
            return *found;
    for (const QString &candidate : candidates)
        if (QFileInfo::exists(candidate))
            return candidate;
#ifdef Q_OS_WIN
    if (auto found = scan_drive_roots())
        return *found;
#endif
    throw common::InjectError(msg::FFDEC_NOT_FOUND);
}

QString find_ffdec(const std::optional<QString> &explicit_path) {
    return _find_ffdec(explicit_path, FFDEC_CANDIDATES());
}

QStringList _ffdec_command(const QString &ffdec_path, const QStringList &args) {
    // The suffix test ignores case. For example, "F.JAR" gives [java, -jar, F.JAR, args...], and
    // on Unix a non-executable "/x/ffdec.sh" gives [bash, /x/ffdec.sh, args...].
    const QString lower = ffdec_path.toLower();
    QStringList command;
    if (lower.endsWith(QLatin1String(".jar"))) {
        command << QStringLiteral("java") << QStringLiteral("-jar") << ffdec_path;
    } else {
#ifndef Q_OS_WIN
        if (lower.endsWith(QLatin1String(".sh")) && !QFileInfo(ffdec_path).isExecutable())
            command << QStringLiteral("bash");
#endif
        command << ffdec_path;
    }
    return command + args;
}

QProcessEnvironment _ffdec_environment(const QProcessEnvironment &inherited) {
    QProcessEnvironment env = inherited;
#ifndef Q_OS_WIN
    // Adds LC_ALL only when the inherited locale is not UTF-8, and only outside Windows. The
    // inherited variables are otherwise left as they are.
    if (!locale_is_utf8(inherited))
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
#endif
    return env;
}

QString _command_line_text(const QStringList &command) {
    QStringList shown;
    // Quotes are added only around words that contain a space, and only for the log line. A word
    // that already contains quotes is shown as it is.
    for (const QString &word : command)
        shown << (word.contains(QLatin1Char(' ')) ? QLatin1Char('"') + word + QLatin1Char('"')
                                                  : word);
    return QStringLiteral("[*] Ejecutando: ") + shown.join(QLatin1Char(' '));
}

FfdecResult run_ffdec(const QString &ffdec_path, const QStringList &args) {
    QStringList command = _ffdec_command(ffdec_path, args);
    common::console_log(_command_line_text(command));

    // takeFirst leaves only the arguments in `command`, ready for setArguments.
    QString program = command.takeFirst();
    if (program == QLatin1String("java") || program == QLatin1String("bash")) {
        // Looked up on PATH as the system would; QProcess alone also tries the current folder.
        const QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty())
            throw ProcessStartError(
                QStringLiteral("%1: command not found").arg(program).toStdString());
        program = found;
    }

    QProcess process;
    process.setProgram(program);
    process.setArguments(command);
    process.setProcessEnvironment(_ffdec_environment(QProcessEnvironment::systemEnvironment()));
    // The child reads this program's own stdin, so any question FFDec asks can be answered at the
    // console.
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start();
    // -1 means no time limit, both for starting and for finishing.
    if (!process.waitForStarted(-1))
        throw ProcessStartError(
            QStringLiteral("%1: %2").arg(program, process.errorString()).toStdString());
    process.waitForFinished(-1);

    FfdecResult result;
    // Both pipes are read only after the child has exited. QProcess keeps the output in memory
    // until then.
    result.out = decode(process.readAllStandardOutput());
    result.err = decode(process.readAllStandardError());
    // A crash has no exit status of its own; report it as a failure all the same.
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;

    // The output is logged once the run is over, not while it runs. Blank output is skipped.
    if (const QString out = result.out.trimmed(); !out.isEmpty())
        common::console_log(out);
    if (const QString err = result.err.trimmed(); !err.isEmpty())
        common::console_log(err);
    return result;
}

} // namespace AppCodeInstaller
