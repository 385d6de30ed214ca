#pragma once

#include "fake_swf.h"
#include "test_env.h"

#include <QString>
#include <QStringList>

namespace refresh_testing {

// A private home, data root and program folder; a fake `java` first on PATH that runs the
// FFDec double with what follows `-jar <archive>`, and an `ffdec.jar` where the program
// looks for it. The update log and the toolchain state start afresh.
class RefreshEnv {
public:
    RefreshEnv();
    ~RefreshEnv();

    QString home() const { return m_home.home(); }
    QString path(const QString &relative) const { return m_home.path(relative); }
    QString data_root() const { return m_home.data_root(); }
    QString program_dir() const { return path(QStringLiteral("program")); }
    QString fake_bin() const { return path(QStringLiteral("fakebin")); }

    // A stand-in of BrawlhallaAir.swf under <home>/game.
    QString write_game_swf(const ffdec_double::GameIds &ids = {});
    // A menu file under <home>/game whose constructor body is `constructor_pcode`.
    QString write_menu_swf(const QString &constructor_pcode);
    // A definitions file with the shipped identifiers.
    QString write_definitions(const QString &name = QStringLiteral("AppAllInOne"));

    QString log_text() const;

private:
    testing_support::TempHome m_home;
    testing_support::ScopedEnv m_path;
    testing_support::ScopedEnv m_java_home;
};

// The shipped definitions file's text.
QByteArray shipped_definitions();

// An injected method body as the engine writes it: header, one block per pushbyte, one per
// team slot (with the old property names of the shipped file), footer.
QString injected_method(const QList<int> &pushbytes, const QStringList &team_slots,
                        const QString &cls = QStringLiteral("_-31J"),
                        const QString &vec = QStringLiteral("_-gQ"),
                        const QString &arr = QStringLiteral("_-Qv"));

// Writes installed_team_schemes.json with these slots into `base_dir`.
void write_team_store(const QString &base_dir, const QStringList &installed);

// Runs a command of build/bin with `args` in this environment; returns its exit status.
int run_command(const QString &name, const QStringList &args, QString *output = nullptr);

} // namespace refresh_testing
