#pragma once

#include <QString>

#include <optional>

namespace AppBatch {

// The program's words are kept as UTF-8 literals in messages.h.
inline QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// One line on standard output.
void out(const QString &line = {});
// Text on standard output without a line break (prompts), flushed at once.
void out_prompt(const QString &text);
// Progress and skip lines: shown only when the program runs with RAVOZOV_VERBOSE=1.
void _dbg(const QString &line = {});
// One line from standard input without its line break; nothing at end of input.
std::optional<QString> read_line();

} // namespace AppBatch
