#pragma once

#include "scheme_engine/scheme_tables.h"

#include "qt_printers.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <ostream>

namespace batch_testing {

inline const QString CLS = QStringLiteral("_-31J");
inline const QString VEC = QStringLiteral("_-gQ");
inline const QString ARR = QStringLiteral("_-Qv");

// A private pipeline folder (import/, export/, img/, pushbyte_map.json) for one test; the
// engine's batch folders point at it while the object lives.
class PipelineDir {
public:
    PipelineDir();
    ~PipelineDir();
    QString path(const QString &relative = {}) const;
    void write(const QString &relative, const QByteArray &bytes) const;
    QByteArray read(const QString &relative) const;
    bool exists(const QString &relative) const;

private:
    QTemporaryDir m_dir;
};

QByteArray fixture(const QString &name);

// A batch scheme file with one scheme and the given swap elements (raw XML).
QByteArray scheme_file(const QString &name, const QString &swaps);

// A colour table whose entry i (at the 30 swap indices) is `base + i`.
AppPublic::ColorTable sample_colors(quint32 base);

} // namespace batch_testing
