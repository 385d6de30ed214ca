/*
 * Shared helpers for the batch tests. A PipelineDir points the engine's batch paths at a temporary
 * folder for its lifetime and reads and writes files relative to it. The other helpers build
 * inputs whose values can be recognised in the output: fixture files, one-scheme XML documents and
 * colour tables offset by a base.
 */
#include "batch_test_support.h"

#include "scheme_engine/operations.h"
#include "test_env.h"

#include <QDir>
#include <QFileInfo>

namespace batch_testing {

PipelineDir::PipelineDir() {
    AppPublic::configure_paths(m_dir.path());
}

PipelineDir::~PipelineDir() = default;

QString PipelineDir::path(const QString &relative) const {
    // An empty relative path means the folder itself, as used by the default argument.
    return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
}

void PipelineDir::write(const QString &relative, const QByteArray &bytes) const {
    // Parent folders are created first, so a test can write "export/x.pcode" without making
    // export/ itself.
    QDir().mkpath(QFileInfo(path(relative)).absolutePath());
    testing_support::write_all(path(relative), bytes);
}

QByteArray PipelineDir::read(const QString &relative) const {
    return testing_support::read_all(path(relative));
}

bool PipelineDir::exists(const QString &relative) const {
    return QFileInfo::exists(path(relative));
}

QByteArray fixture(const QString &name) {
    return testing_support::read_all(QStringLiteral(BATCH_FIXTURES "/") + name);
}

QByteArray scheme_file(const QString &name, const QString &swaps) {
    return QStringLiteral(
               "<ColorSchemeTypes><ColorSchemeType ColorSchemeName=\"%1\">%2</ColorSchemeType>"
               "</ColorSchemeTypes>")
        .arg(name, swaps)
        .toUtf8();
}

AppPublic::ColorTable sample_colors(quint32 base) {
    // Entries outside the swap indices stay 0; for example, base 0x200 gives 0x207 at swap index
    // 7.
    AppPublic::ColorTable colors(size_t(AppPublic::COLOR_COUNT), 0);
    for (const auto &[key, index] : AppPublic::SWAP_KEY_TO_INDEX())
        colors[size_t(index)] = base + quint32(index);
    return colors;
}

} // namespace batch_testing
