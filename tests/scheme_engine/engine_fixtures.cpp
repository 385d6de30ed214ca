/*
 * Builds colour-scheme XML for the engine tests and prepares each test's private environment.
 * scheme_xml writes one element per swap key, with the colour zero-padded to six lowercase hex
 * digits, so 0x00FF00 becomes "#00ff00". full_scheme_xml fills every key from its index. SetUp
 * loads the definitions, creates the data root, locks developer mode and points the mount root
 * into the temporary home; TearDown clears the mount root and reloads the definitions.
 */
#include "engine_fixtures.h"

#include "common/paths.h"
#include "scheme_engine/engine.h"
#include "swf_patch/app_config.h"

#include "fake_swf.h"

#include <QDir>
#include <QFile>

namespace engine_testing {

QString scheme_xml(const std::map<QString, quint32> &colours, const QString &root) {
    QString xml = QStringLiteral("<%1 ColorSchemeName=\"Test\">\n").arg(root);
    for (const auto &[key, colour] : colours)
        xml += QStringLiteral("  <%1>#%2</%1>\n").arg(key).arg(colour, 6, 16, QLatin1Char('0'));
    return xml + QStringLiteral("</%1>\n").arg(root);
}

QString full_scheme_xml(const std::function<quint32(int)> &colour_of) {
    std::map<QString, quint32> colours;
    for (const auto &[key, index] : AppPublic::SWAP_KEY_TO_INDEX())
        colours[key] = colour_of(index);
    return scheme_xml(colours);
}

void EngineTest::SetUp() {
    ASSERT_TRUE(AppPublic::load_definitions(QStringLiteral(RZ_SOURCE_DIR "/resources/AppPublic")));
    QDir().mkpath(base());
    AppPublic::lock_dev_mode();
    AppConfig::_set_mount_root(m_home.path(QStringLiteral("mounts")));
}

void EngineTest::put_ffdec_on_path() const {
    // PATH holds only the private folder that m_path set, so the whole value is one directory to
    // create and link the double into.
    const QString dir = qEnvironmentVariable("PATH");
    QDir().mkpath(dir);
    ASSERT_TRUE(QFile::link(ffdec_double::double_path(), dir + QStringLiteral("/ffdec")));
}

void EngineTest::TearDown() {
    AppConfig::_set_mount_root({});
    AppPublic::load_definitions(QStringLiteral(RZ_SOURCE_DIR "/resources/AppPublic"));
}

} // namespace engine_testing
