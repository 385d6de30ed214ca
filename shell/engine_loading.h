#pragma once

#include <QString>
#include <QStringList>

namespace AppLauncher {

// The delivered files whose bytes make up the build fingerprint, in digest order.
const QStringList &FINGERPRINT_FILES();
// The engine definitions files, the full engine first.
const QStringList &DEFINITIONS_FILES();

// SHA-256 (lower-case hex) of the fingerprint files of the program folder, concatenated;
// a missing or unreadable file contributes nothing.
QString compute_build_fingerprint();

// Packaged run: when the program folder's fingerprint differs from the one recorded in
// the data root, discards what an earlier build left there (`engine`, `webview_data`,
// `updates`) and records the new fingerprint. Never fails.
void _reset_stale_cache_if_new_build();

// Loads the engine's identifier definitions (packaged run: a persisted copy in
// `<data root>/engine`, copied from the package when missing or damaged; unpacked run:
// straight from the program folder) and returns the path of the file in use. Throws
// common::AppError with the details when nothing can be loaded.
QString _load_allinone_module();

} // namespace AppLauncher
