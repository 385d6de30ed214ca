/*
 * Runs the built AppUpdater and AppRelinker executables as child processes inside a RefreshEnv and
 * checks that each outcome maps to its exit status and printed message: 0 on success, 1 when an
 * input file or the injected pattern is not found, and 2 when the game file lacks the class or its
 * fields. Each test calls provide_ffdec before any run, so the archive under the data root and an
 * `ffdec` launcher on PATH both exist. Output is read with stdout and stderr merged.
 */
#include "refresh_env.h"

#include "scheme_engine/definitions.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace refresh_testing;
using testing_support::read_all;
using testing_support::write_all;

namespace {

// The commands run from build/bin; their FFDec archive is the data root's, and the FFDec
// launcher the relinker uses is the double on PATH.
void provide_ffdec(RefreshEnv &env) {
    write_all(QDir(env.data_root()).filePath(QStringLiteral("prerequisites/ffdec/ffdec.jar")),
              "stand-in");
    // The link is named plainly `ffdec` inside fake_bin, which RefreshEnv puts first on PATH, so
    // the relinker's launcher lookup resolves to the FFDec double.
    QFile::link(ffdec_double::double_path(),
                QDir(env.fake_bin()).filePath(QStringLiteral("ffdec")));
}

} // namespace

TEST(AppUpdaterCommand, ExitStatusesFollowTheOutcome) {
    RefreshEnv env;
    provide_ffdec(env);
    const QString defs = env.write_definitions();
    QString output;

    // On success the definitions file must carry the class name of the default GameIds, "_-9Zz".
    // The output is streamed into the failure message so a non-zero status shows what the command
    // printed.
    EXPECT_EQ(run_command(QStringLiteral("AppUpdater"), {env.write_game_swf(), defs}, &output), 0)
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("] Listo.")));
    const auto parsed = AppPublic::parse_definitions(QString::fromUtf8(read_all(defs)));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->cls, QStringLiteral("_-9Zz"));
    // The team block is not the command's business.
    EXPECT_EQ(parsed->team_props.front().second, QStringLiteral("_-X18"));

    // Without the four imports no class qualifies. The command prints the message after a "] "
    // prefix and exits with 2, and it must not print the "ERROR:"-prefixed form of that message.
    ffdec_double::GameIds no_imports;
    no_imports.with_imports = false;
    EXPECT_EQ(
        run_command(QStringLiteral("AppUpdater"), {env.write_game_swf(no_imports), defs}, &output),
        2);
    EXPECT_TRUE(output.contains(
        QStringLiteral("] No se encontro ninguna clase con exactamente esos 4 imports.")));
    EXPECT_FALSE(output.contains(QStringLiteral("ERROR: No se encontro ninguna clase")));

    // Missing inputs give status 1. Each run below gets a fresh output string because run_command
    // overwrites it.
    EXPECT_EQ(run_command(QStringLiteral("AppUpdater"),
                          {env.path(QStringLiteral("none.swf")), defs}, &output),
              1);
    EXPECT_TRUE(output.contains(QStringLiteral("ERROR: No se encontro el SWF en '")));
    EXPECT_EQ(run_command(QStringLiteral("AppUpdater"),
                          {env.write_game_swf(), env.path(QStringLiteral("none"))}, &output),
              1);
    EXPECT_TRUE(output.contains(QStringLiteral("ERROR: No se encontro AppAllInOne en '")));
}

TEST(AppRelinkerCommand, ExitStatusesFollowTheOutcome) {
    RefreshEnv env;
    provide_ffdec(env);
    // Positional GameIds: class, vector and array names, an empty fourth member, 16, then two true
    // flags. These are the same new names the later checks expect in the menu.
    const ffdec_double::GameIds ids{QStringLiteral("_-Nw1"),
                                    QStringLiteral("_-Vv2"),
                                    QStringLiteral("_-Ar3"),
                                    {},
                                    16,
                                    true,
                                    true};
    const QString game = env.write_game_swf(ids);
    QString output;

    // One colour block (pushbyte 3) and no team blocks. The reported 4 identifiers are the header
    // class and vector plus one class and one array reference in the single block.
    const QString menu = env.write_menu_swf(injected_method({3}, {}));
    EXPECT_EQ(run_command(QStringLiteral("AppRelinker"), {game, menu, env.home()}, &output), 0)
        << output.toStdString();
    EXPECT_TRUE(
        output.contains(QStringLiteral("--- Reinyectando (4 identificador(es) actualizados) ---")));
    const auto swf = ffdec_double::FakeSwf::load(menu);
    ASSERT_TRUE(swf.has_value());
    ASSERT_EQ(swf->replaced.size(), 1u);
    EXPECT_TRUE(swf->replaced[0].text.contains(QStringLiteral("pushstring \"_-Nw1\"")));

    // write_menu_swf always writes to the same path, so this overwrites `menu` with a constructor
    // that has no injected method, and the relinker exits with 1.
    env.write_menu_swf(ffdec_double::default_constructor_pcode());
    EXPECT_EQ(run_command(QStringLiteral("AppRelinker"), {game, menu, env.home()}, &output), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("No se encontro el patron esperado.")));
    EXPECT_TRUE(output.contains(
        QStringLiteral("ERROR: No se encontro ningun metodo con el patron de RavoZov")));

    // Only the game and a menu path that does not exist are given, with no home folder.
    EXPECT_EQ(run_command(QStringLiteral("AppRelinker"),
                          {game, env.path(QStringLiteral("none.swf"))}, &output),
              1);
    EXPECT_TRUE(output.contains(
        QStringLiteral("ERROR: No se encontro UI_MainMenu.swf. Indica la ruta a mano.")));

    // A game file whose class lacks its fields stops discovery with status 2 before the menu is
    // touched.
    ffdec_double::GameIds no_fields = ids;
    no_fields.with_fields = false;
    EXPECT_EQ(
        run_command(QStringLiteral("AppRelinker"), {env.write_game_swf(no_fields), menu}, &output),
        2);
}
