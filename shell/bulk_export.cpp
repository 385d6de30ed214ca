/*
 * Replaces many shapes in a user-chosen SWF with SVG drawings from the page, using as few FFDec
 * runs as the command-line length allows. bulk_export_shapes_to_swf asks for the target, writes
 * each usable SVG into a temporary folder, and has _pack_runs split the id/SVG pairs into batches
 * whose command lines stay within a budget. Each run reads the previous run's output. Only after
 * every run succeeds is a one-time .bak made and the result copied over the target. Progress
 * reaches the page through a script callback after each run. make_file_opener and make_page_script
 * build the callbacks, holding the window and page through QPointer.
 */
#include "bulk_export.h"

#include "main_window.h"

#include "common/errors.h"
#include "common/file_io.h"
#include "swf_patch/ffdec_runner.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QWebEnginePage>

namespace AppLauncher {

namespace {

constexpr char NO_SHAPES[] = "No hay shapes seleccionadas para exportar.";
constexpr char DIALOG_FAILED[] = "No pude abrir el selector de archivos: %1";
constexpr char CANCELLED[] = "cancelled";
constexpr char NOT_A_FILE[] = "'%1' no es un archivo valido.";
constexpr char NO_VALID_SHAPES[] = "No hay shapes validas para exportar.";
constexpr char RUN_FAILED[] = "FFDec no pudo reemplazar la tanda %1/%2 (revisa la consola para el "
                              "detalle). El .swf original no fue tocado.";
constexpr char EXPORT_FAILED[] = "Fallo el export a SWF: %1";
constexpr char REPLACED[] = "%1/%2 shape(s) reemplazadas en \"%3\"";
constexpr char RUNS_NOTE[] = " (%1 tandas de FFDec)";
constexpr char SKIPPED_NOTE[] = " (%1 omitidas por datos incompletos)";
constexpr char SWF_FILTER[] = "Archivos SWF (*.swf)";
constexpr char ALL_FILTER[] = "Todos los archivos (*.*)";
constexpr char PROGRESS_SCRIPT[] =
    "window.updateBulkExportProgress && window.updateBulkExportProgress(%1, %2)";
constexpr char FINAL_NAME[] = "final_result.swf";
// "-replace" on the command line.
constexpr qsizetype REPLACE_ARG_CHARS = 8;
// Room for quoting and separators that the platform adds around the arguments.
constexpr qsizetype CMDLINE_SLACK = 40;

QString text(const char *message) {
    return QString::fromUtf8(message);
}

// Every failure is returned in this same shape, with success false.
QVariantMap failure(const QString &message) {
    return {{QStringLiteral("success"), false}, {QStringLiteral("message"), message}};
}

// The character id as FFDec takes it: a number in decimal, text as given; nothing when
// the record has none.
std::optional<QString> character_id_text(const QVariant &value) {
    // A missing or null id makes the caller skip the record.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // Numbers from the page arrive as doubles. Whole ones go through qint64 so they print as plain
    // integers, e.g. 42.0 gives "42"; fractional ones fall through to toString.
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (number == double(qint64(number)))
            return QString::number(qint64(number));
    }
    return value.toString();
}

void write_svg(const QString &path, const QString &svg) {
    QFile file(path);
    const QByteArray bytes = svg.toUtf8();
    // A short write counts as a failure, so a partly written SVG is never handed to FFDec.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw common::FileError(QStringLiteral("%1: %2").arg(path, file.errorString()));
}

} // namespace

// Greedy packing in input order. Each pair costs its id and path lengths plus 2, added to
// base_length, and a new run starts when the next pair would exceed budget. A lone pair over
// budget still gets a run of its own, because a run is only closed when it is non-empty. E.g. base
// 100, budget 130, pairs costing 20, 20, 40: 100+20=120 and 120+20=140>130, giving runs [20],
// [20], [40]. Empty input gives no runs.
std::vector<std::vector<ShapePair>> _pack_runs(const std::vector<ShapePair> &pairs,
                                               qsizetype base_length, qsizetype budget) {
    std::vector<std::vector<ShapePair>> runs;
    std::vector<ShapePair> current;
    qsizetype length = base_length;
    for (const ShapePair &pair : pairs) {
        const qsizetype pair_length = pair.character_id.size() + pair.svg_path.size() + 2;
        if (!current.empty() && length + pair_length > budget) {
            runs.push_back(std::move(current));
            current.clear();
            length = base_length;
        }
        current.push_back(pair);
        length += pair_length;
    }
    if (!current.empty())
        runs.push_back(std::move(current));
    return runs;
}

QVariantMap bulk_export_shapes_to_swf(const QVariantList &shapes,
                                      const std::optional<QString> &ffdec_path,
                                      const FileOpener &open_files, const PageScript &run_script,
                                      qsizetype budget) {
    if (shapes.isEmpty())
        return failure(text(NO_SHAPES));

    std::optional<QStringList> chosen;
    try {
        // A missing opener is turned into an error, so it reports like a dialog that failed to
        // open.
        if (!open_files)
            throw common::AppError(QStringLiteral("no hay ventana"));
        chosen = open_files({text(SWF_FILTER), text(ALL_FILTER)});
    } catch (const std::exception &e) {
        return failure(text(DIALOG_FAILED).arg(common::error_text(e)));
    }
    if (!chosen || chosen->isEmpty())
        return failure(text(CANCELLED));
    // Only the first chosen file is used.
    const QString target = chosen->first();
    if (!QFileInfo(target).isFile())
        return failure(text(NOT_A_FILE).arg(target));

    QString ffdec;
    try {
        ffdec = AppCodeInstaller::find_ffdec(ffdec_path);
    } catch (const common::InjectError &e) {
        return failure(e.message());
    }

    const qsizetype total = shapes.size();
    qsizetype skipped = 0;
    std::vector<ShapePair> pairs;
    qsizetype runs_made = 0;
    try {
        // The temporary folder and its contents are removed when it goes out of scope, including
        // on the early returns below, so SVGs and intermediate SWFs never outlive the call.
        QTemporaryDir temp;
        if (!temp.isValid())
            throw common::FileError(temp.errorString());
        for (qsizetype i = 0; i < shapes.size(); ++i) {
            const QVariantMap record = shapes[i].toMap();
            const auto id = character_id_text(record.value(QStringLiteral("characterId")));
            const QVariant svg = record.value(QStringLiteral("svg"));
            // Records without an id or with an empty svg are counted as skipped, not as failures.
            // Since i names the file, SVG file numbers can have gaps.
            if (!id || svg.isNull() || svg.toString().isEmpty()) {
                ++skipped;
                continue;
            }
            const QString path = temp.filePath(QStringLiteral("shape_%1.svg").arg(i));
            write_svg(path, svg.toString());
            pairs.push_back({*id, path});
        }
        if (pairs.empty())
            return failure(text(NO_VALID_SHAPES));

        const QString final_path = temp.filePath(QString::fromLatin1(FINAL_NAME));
        // The fixed part of each command line, counted once per run; _pack_runs adds the length of
        // each pair.
        const qsizetype base =
            ffdec.size() + REPLACE_ARG_CHARS + target.size() + final_path.size() + CMDLINE_SLACK;
        const auto runs = _pack_runs(pairs, base, budget);
        runs_made = qsizetype(runs.size());
        qsizetype done = 0;
        QString input = target;
        for (qsizetype k = 0; k < runs_made; ++k) {
            // Only the last run writes final_result.swf. Earlier runs write step_k.swf for the
            // next run to read, so the target itself is read only by the first run.
            const QString output = k + 1 == runs_made
                                       ? final_path
                                       : temp.filePath(QStringLiteral("step_%1.swf").arg(k));
            QStringList args{QStringLiteral("-replace"), input, output};
            for (const ShapePair &pair : runs[size_t(k)])
                args << pair.character_id << pair.svg_path;
            const auto result = AppCodeInstaller::run_ffdec(ffdec, args);
            // A zero exit with no output file is also a failure. Returning here leaves the target
            // untouched.
            if (result.exit_code != 0 || !QFileInfo::exists(output))
                return failure(text(RUN_FAILED).arg(k + 1).arg(runs_made));
            // done counts pairs sent, while total also counts skipped records, so the last
            // progress report can stay below total, e.g. 8 of 10.
            done += qsizetype(runs[size_t(k)].size());
            try {
                if (run_script)
                    run_script(text(PROGRESS_SCRIPT).arg(done).arg(total));
            } catch (...) {
                // Progress is a courtesy to the page; the export goes on without it.
            }
            input = output;
        }

        // The target changes only now, every run having succeeded: a backup once, then the
        // result through a temporary name beside the target, so a crash leaves either the
        // old file or the new one.
        const QString backup = target + QStringLiteral(".bak");
        if (!QFileInfo::exists(backup))
            common::copy_file_atomic(target, backup);
        common::copy_file_atomic(final_path, target);
    } catch (const std::exception &e) {
        return failure(text(EXPORT_FAILED).arg(common::error_text(e)));
    }

    QString message =
        text(REPLACED).arg(qsizetype(pairs.size())).arg(total).arg(QFileInfo(target).fileName());
    if (runs_made > 1)
        message += text(RUNS_NOTE).arg(runs_made);
    if (skipped > 0)
        message += text(SKIPPED_NOTE).arg(skipped);
    return {{QStringLiteral("success"), true},
            {QStringLiteral("message"), message},
            {QStringLiteral("path"), target}};
}

FileOpener make_file_opener(QWidget *window) {
    // The QPointer turns null if the window is destroyed before the opener runs.
    return [window = QPointer<QWidget>(window)](const QStringList &filters) {
        return _ask_file_dialog(window, [filters](QFileDialog &dialog) {
            // ExistingFile limits the choice to one file that already exists.
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setNameFilters(filters);
        });
    };
}

PageScript make_page_script(QWebEnginePage *page) {
    return [page = QPointer<QWebEnginePage>(page)](const QString &js) {
        if (!page)
            return;
        // Queued, so the script runs later from the page's event loop rather than inside the
        // export's call stack. The page is checked again then, because it may have been destroyed
        // in between.
        QMetaObject::invokeMethod(
            page.data(),
            [page, js] {
                if (page)
                    page->runJavaScript(js);
            },
            Qt::QueuedConnection);
    };
}

} // namespace AppLauncher
