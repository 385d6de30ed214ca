#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

class QWebEnginePage;
class QWidget;

// Replacing many vector shapes of any SWF file at once: the page gives one SVG text per
// shape, FFDec swaps them in, in as few runs as the command-line length allows.
namespace AppLauncher {

// Shows a file-open dialog with these type filters and waits: the chosen files, or
// nothing when the user closed it. Throws common::AppError when no dialog can be opened.
using FileOpener = std::function<std::optional<QStringList>(const QStringList &filters)>;

// Runs a script in the page; may throw, the caller ignores it.
using PageScript = std::function<void(const QString &js)>;

#ifdef Q_OS_WIN
inline constexpr qsizetype MAX_CMDLINE_CHARS = 7500;
#else
inline constexpr qsizetype MAX_CMDLINE_CHARS = 100000;
#endif

// A shape to replace: its character id as text and the SVG file written for it.
struct ShapePair {
    QString character_id;
    QString svg_path;
};

// Packs the pairs in order into runs whose command line stays within `budget`, starting
// each run at `base_length`. A pair longer than the budget goes alone in a run of its own.
std::vector<std::vector<ShapePair>> _pack_runs(const std::vector<ShapePair> &pairs,
                                               qsizetype base_length, qsizetype budget);

// The bridge operation: {success, message} and, on success, path (the SWF file changed).
QVariantMap bulk_export_shapes_to_swf(const QVariantList &shapes,
                                      const std::optional<QString> &ffdec_path,
                                      const FileOpener &open_files, const PageScript &run_script,
                                      qsizetype budget = MAX_CMDLINE_CHARS);

// A file-open dialog shown on `window`'s thread, waited for from a bridge thread.
FileOpener make_file_opener(QWidget *window);

// Hands scripts to `page` on its own thread; does nothing once the page is gone.
PageScript make_page_script(QWebEnginePage *page);

} // namespace AppLauncher
