#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace AppCodeInstaller {

// One FFDec run: exit status and complete output, line breaks as "\n".
struct FfdecResult {
    int exit_code = -1;
    QString out;
    QString err;
};

// The fixed list of places an FFDec launcher is looked for, built on first use.
const QStringList &FFDEC_CANDIDATES();

// An FFDec launcher (or ffdec.jar): the explicit path, else PATH, else a candidate.
// Throws common::InjectError when none is found. Starts nothing.
QString find_ffdec(const std::optional<QString> &explicit_path = {});

// Runs FFDec once with `args` and waits; a non-zero exit is not a failure here.
// `ffdec.jar` runs as `java -jar ffdec.jar ...`.
FfdecResult run_ffdec(const QString &ffdec_path, const QStringList &args);

} // namespace AppCodeInstaller
