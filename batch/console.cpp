/*
 * Thin console layer: lines go through the common log, prompts are written raw to stdout and
 * flushed so they show before input is read, and read_line drops a trailing CR so Windows line
 * ends give the same text.
 */
#include "console.h"

#include "common/log.h"
#include "scheme_engine/operations.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace AppBatch {

void out(const QString &line) {
    common::console_log(line);
}

void out_prompt(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void _dbg(const QString &line) {
    AppPublic::_dbg(line);
}

std::optional<QString> read_line() {
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace AppBatch
