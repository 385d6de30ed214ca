#pragma once

#include "qt_printers.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace testing_support {

// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QString &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_old;
};

// A private HOME and data root (XDG_DATA_HOME) for one test, and the program folder
// pointed at the build's bin folder where the delivered resources sit.
class TempHome {
public:
    TempHome();
    ~TempHome();

    QString home() const { return m_dir.path(); }
    QString data_root() const; // <home>/.local/share/RavoZovification
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    ScopedEnv m_home;
    ScopedEnv m_xdg;
};

QByteArray read_all(const QString &path);
void write_all(const QString &path, const QByteArray &bytes);

} // namespace testing_support
