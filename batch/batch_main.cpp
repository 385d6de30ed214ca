/*
 * Runs the batch program's three steps in order: take the built-in identifiers, turn the SVG/XML
 * imports into per-scheme P-code files, then merge those into one file and print its path. A
 * std::exception from any step stops the steps after it and is reported only through _dbg.
 */
#include "batch_main.h"

#include "console.h"
#include "merged_build.h"
#include "messages.h"
#include "scheme_export.h"

#include "common/errors.h"
#include "scheme_engine/definitions.h"
#include "scheme_engine/operations.h"

namespace AppBatch {

namespace {

// Steps 1 to 3; throws whatever ends them.
void run_steps() {
    _dbg(text(msg::MAIN_TITLE));
    _dbg();
    _dbg(text(msg::STEP1_HEADING));
    const AppPublic::Identifiers ids = AppPublic::get_identifiers();
    _dbg(text(msg::STEP1_VALUES).arg(ids.cls, ids.vector, ids.array));

    _dbg();
    _dbg(text(msg::STEP2_HEADING));
    run_execute_pipeline(ids.cls, ids.vector, ids.array, AppPublic::engine_paths().import_dir);

    _dbg();
    _dbg(text(msg::STEP3_HEADING));
    const QString merged = run_build_multicolor(ids.cls, ids.vector, ids.array);

    out();
    out(text(msg::ALL_DONE_1));
    out(QStringLiteral("  ") + merged);
    out(text(msg::ALL_DONE_3));
}

} // namespace

int run_main() {
    try {
        run_steps();
    } catch (const std::exception &e) {
        _dbg();
        _dbg(text(msg::ERROR_HAPPENED));
        _dbg(QStringLiteral("  ") + common::error_text(e));
    }
    out();
    out_prompt(text(msg::PRESS_ENTER));
    // End of input counts the same as Enter; the answer itself is ignored.
    read_line();
    return 0;
}

} // namespace AppBatch
