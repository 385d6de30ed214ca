/*
 * Implements the shared test helpers. ScopedEnv swaps one environment variable and later restores
 * its old value, or removes it if it was unset. TempHome combines a temporary directory with two
 * ScopedEnv members to redirect HOME and XDG_DATA_HOME, points the program folder at the build's
 * bin folder, and resets settings at both ends of a test. read_all and write_all report I/O
 * problems as non-fatal test failures.
 */
#include "test_env.h"

#include "common/paths.h"
#include "common/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace testing_support {

ScopedEnv::ScopedEnv(const char *name, const QString &value)
    : m_name(name)
{
    // This records whether the variable existed at all, so a variable that was set to an empty
    // value is put back as empty rather than removed.
    if (qEnvironmentVariableIsSet(name))
        m_old = qgetenv(name);
    qputenv(name, value.toUtf8());
}

ScopedEnv::~ScopedEnv()
{
    if (m_old)
        qputenv(m_name.constData(), *m_old);
    else
        qunsetenv(m_name.constData());
}

// The header declares m_dir before m_home and m_xdg, so the directory exists before its path goes
// into the environment, and it is removed only after both variables are restored.
TempHome::TempHome()
    : m_home("HOME", m_dir.path())
    , m_xdg("XDG_DATA_HOME", m_dir.filePath(".local/share"))
{
    common::set_program_dir(QStringLiteral(RZ_BIN_DIR));
    // This runs after HOME and XDG_DATA_HOME already point into the temporary directory, because
    // member initialisers run before the constructor body.
    common::reset_settings();
}

TempHome::~TempHome()
{
    common::reset_settings();
}

QString TempHome::data_root() const
{
    return m_dir.filePath(QStringLiteral(".local/share/RavoZovification"));
}

QByteArray read_all(const QString &path)
{
    QFile file(path);
    // A failed open marks the test failed but lets it continue; readAll on an unopened file
    // returns an empty array.
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read " << path.toStdString();
    return file.readAll();
}

void write_all(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are created first, so callers can pass deep paths such as
    // game/UI_MainMenu.swf directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write is reported just like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

} // namespace testing_support
