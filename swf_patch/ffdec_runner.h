#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace AppCodeInstaller {

// One FFDec run: exit status and complete output, line breaks as "\n".
struct FfdecResult {
    int exit_code = -1;
    QString out;
    QString err;
};

// FFDec (or java for a .jar) could not be started at all. Deliberately not an InjectError:
// callers treat it as an unexpected failure, not as a patching problem to word for the user.
class ProcessStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fixed list of places an FFDec launcher is looked for, built on first use.
const QStringList &FFDEC_CANDIDATES();

// An FFDec launcher (or ffdec.jar): the explicit path, else PATH, else a candidate.
// Throws common::InjectError when none is found. Starts nothing.
QString find_ffdec(const std::optional<QString> &explicit_path = {});

// Runs FFDec once with `args` and waits; a non-zero exit is not a failure here.
// `ffdec.jar` runs as `java -jar ffdec.jar ...`. Throws ProcessStartError when the
// command cannot be started.
FfdecResult run_ffdec(const QString &ffdec_path, const QStringList &args);

// The pieces of the two calls above, open for the tests.

// The candidate list as the home folder, program folder and data root are right now.
QStringList _build_ffdec_candidates();
// find_ffdec over a given candidate list.
QString _find_ffdec(const std::optional<QString> &explicit_path, const QStringList &candidates);
// The command line (program first) that runs `ffdec_path` with `args`.
QStringList _ffdec_command(const QString &ffdec_path, const QStringList &args);
// The child's environment: `inherited`, plus LC_ALL=C.UTF-8 when its locale is not UTF-8,
// because Java decodes its arguments in that locale and garbles non-ASCII paths otherwise.
QProcessEnvironment _ffdec_environment(const QProcessEnvironment &inherited);
// The "[*] Ejecutando: ..." line for a command.
QString _command_line_text(const QStringList &command);

} // namespace AppCodeInstaller
