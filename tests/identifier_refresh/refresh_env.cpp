/*
 * Implements RefreshEnv and the shared test helpers. The constructor puts a fakebin folder first
 * on PATH, clears JAVA_HOME, points the program folder into the temporary home, aims both FFDec
 * download settings at a closed local port, resets the update log and toolchain state, and then
 * writes the fake java and an ffdec.jar. The destructor restores the program folder to the build's
 * bin folder and resets the log and toolchain again. The remaining helpers write game, menu,
 * definitions and team-store files, build injected method text from the engine's pcode builders,
 * and run built commands.
 */
#include "refresh_env.h"

#include "identifier_refresh/toolchain.h"
#include "identifier_refresh/update_log.h"

#include "common/json_files.h"
#include "common/paths.h"
#include "common/settings.h"
#include "scheme_engine/pcode_writer.h"
#include "scheme_engine/scheme_tables.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace refresh_testing {

using testing_support::read_all;
using testing_support::write_all;

namespace {

// fake_bin comes first, so its java and ffdec are found before any installed ones.
QString path_with_fake_bin(const QString &fake_bin) {
    return fake_bin + QDir::listSeparator() + qEnvironmentVariable("PATH");
}

} // namespace

// m_home is declared before m_path in the class, so it is already constructed when this
// initializer calls m_home.path. JAVA_HOME is given an empty value.
RefreshEnv::RefreshEnv()
    : m_path("PATH", path_with_fake_bin(m_home.path(QStringLiteral("fakebin"))))
    , m_java_home("JAVA_HOME", QString()) {
    // Program paths resolve against the temporary home from here on.
    common::set_program_dir(program_dir());
    // Nothing in a test may reach a real host: an unset download location fails at once.
    common::override_setting(common::setting::FFDEC_RELEASE_BASE,
                             QStringLiteral("http://127.0.0.1:1"));
    // Port 1 on the loopback address, so any download attempt fails at once.
    common::override_setting(common::setting::FFDEC_RELEASE_API,
                             QStringLiteral("http://127.0.0.1:1/record"));
    // The update log and toolchain state are reset here so each test starts fresh; the destructor
    // resets them again.
    AppUpdater::_reset_logfile();
    AppUpdater::_reset_toolchain();

    const QString java = QDir(fake_bin()).filePath(QStringLiteral("java"));
    // When the first argument is `-jar`, the script drops it and the archive path, then execs the
    // FFDec double with the rest. For example, `java -jar ffdec.jar -export x` runs `<double>
    // -export x`.
    write_all(java, QStringLiteral("#!/bin/sh\n"
                                   "if [ \"$1\" = \"-jar\" ]; then shift 2; fi\n"
                                   "exec \"%1\" \"$@\"\n")
                        .arg(ffdec_double::double_path())
                        .toUtf8());
    // The script needs the execute bit to be runnable from PATH.
    QFile::setPermissions(java, QFile::permissions(java) | QFile::ExeOwner | QFile::ExeUser);
    // The fake java drops the archive path, so these bytes are never read; the file only has to
    // exist where the program looks for it.
    write_all(QDir(program_dir()).filePath(QStringLiteral("ffdec/ffdec.jar")), "stand-in");
}

RefreshEnv::~RefreshEnv() {
    common::set_program_dir(QStringLiteral(RZ_BIN_DIR));
    AppUpdater::_reset_logfile();
    AppUpdater::_reset_toolchain();
}

QString RefreshEnv::write_game_swf(const ffdec_double::GameIds &ids) {
    // Always the same path, so a later call replaces the earlier file.
    const QString swf = path(QStringLiteral("game/BrawlhallaAir.swf"));
    QDir().mkpath(QFileInfo(swf).absolutePath());
    EXPECT_TRUE(ffdec_double::game_main_swf(ids).save(swf));
    return swf;
}

QString RefreshEnv::write_menu_swf(const QString &constructor_pcode) {
    auto swf = ffdec_double::menu_swf();
    // Only the first method of the first class gets the given body.
    swf.classes[0].methods[0].pcode = constructor_pcode;
    const QString menu = path(QStringLiteral("game/UI_MainMenu.swf"));
    QDir().mkpath(QFileInfo(menu).absolutePath());
    EXPECT_TRUE(swf.save(menu));
    return menu;
}

QString RefreshEnv::write_definitions(const QString &name) {
    // Written into the program folder with the shipped text.
    const QString file = QDir(program_dir()).filePath(name);
    write_all(file, shipped_definitions());
    return file;
}

QString RefreshEnv::log_text() const {
    QFile file(AppUpdater::LOGFILE());
    // Empty when the log file does not exist or cannot be opened.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray shipped_definitions() {
    return read_all(QStringLiteral(RZ_SOURCE_DIR "/resources/AppPublic"));
}

QString injected_method(const QList<int> &pushbytes, const QStringList &team_slots,
                        const QString &cls, const QString &vec, const QString &arr) {
    // Every colour is 0x112233, so only identifiers differ between blocks. The header and footer
    // come from the same builders the engine uses.
    const AppPublic::ColorTable colors(AppPublic::COLOR_COUNT, 0x112233);
    QString text = AppPublic::build_header(cls, vec);
    for (int pushbyte : pushbytes)
        text += AppPublic::build_color_block(QStringLiteral("Scheme%1").arg(pushbyte), pushbyte,
                                             colors, cls, arr);
    // Each team block carries "_-old" plus the slot name as its property, which the relink tests
    // expect to be replaced.
    for (const QString &slot : team_slots)
        text += AppPublic::build_team_color_block(slot, QStringLiteral("_-old") + slot, colors, cls,
                                                  arr);
    return text + AppPublic::build_footer();
}

void write_team_store(const QString &base_dir, const QStringList &installed) {
    // Each installed slot maps to a fixed name and an empty colour list, in insertion order.
    common::ordered_json store = common::ordered_json::object();
    for (const QString &slot : installed)
        store[slot.toStdString()] = {{"name", "x"}, {"colors", common::ordered_json::array()}};
    common::save_json_file(QDir(base_dir).filePath(QStringLiteral("installed_team_schemes.json")),
                           store, common::JsonLayout::Store);
}

int run_command(const QString &name, const QStringList &args, QString *output) {
    QProcess process;
    // stdout and stderr are merged so `output` holds everything printed.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(RZ_BIN_DIR "/") + name, args);
    // Waits at most 120 seconds; a timeout fails the expectation but still returns a status.
    EXPECT_TRUE(process.waitForFinished(120000)) << name.toStdString();
    if (output)
        *output = QString::fromUtf8(process.readAll());
    // -1 marks a crash, so it cannot be confused with an exit code.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace refresh_testing
