// AppCodeInstaller: injects MultiColorSwap.pcode or TeamColorSwap.pcode into the menu file.
#include "swf_patch/injector.h"

#include "common/errors.h"
#include "common/log.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

// Exit codes: 0 is success, 1 is any failure of the injection itself, and 2 is a bad command line.
constexpr int EXIT_INJECT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Writes the UTF-8 bytes straight to stderr and flushes them, so the text comes out in full before
// main returns.
void print_err(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// Prints the full help table and then the error line, both to stderr, and gives the usage exit
// code for main to return.
int usage_error(const QCommandLineParser &parser, const QString &error) {
    print_err(parser.helpText());
    print_err(QStringLiteral("AppCodeInstaller: error: %1\n").arg(error));
    return EXIT_USAGE;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("AppCodeInstaller"));

    using namespace AppCodeInstaller;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Inyecta MultiColorSwap.pcode o TeamColorSwap.pcode en el SWF"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption ffdec_option(
        QStringLiteral("ffdec"),
        QStringLiteral("Ruta a ffdec.bat / ffdec.sh / ffdec-cli.exe / ffdec.jar"),
        QStringLiteral("FFDEC"));
    const QCommandLineOption swf_option(QStringLiteral("swf"),
                                        QStringLiteral("Ruta al SWF de entrada"),
                                        QStringLiteral("SWF"), SWF_PATH());
    const QCommandLineOption mode_option(
        QStringLiteral("mode"),
        QStringLiteral("\"multicolor\" (default) inyecta MultiColorSwap.pcode en CLASS_NAME; "
                       "\"team\" inyecta TeamColorSwap.pcode en TEAM_CLASS_NAME."),
        QStringLiteral("{multicolor,team}"), QStringLiteral("multicolor"));
    const QCommandLineOption pcode_option(
        QStringLiteral("pcode"),
        QStringLiteral("Ruta al archivo .pcode de reemplazo (sobreescribe el default del --mode "
                       "elegido)"),
        QStringLiteral("PCODE"));
    const QCommandLineOption class_option(
        QStringLiteral("class-name"),
        QStringLiteral("Clase objetivo (sobreescribe el default del --mode elegido)"),
        QStringLiteral("CLASS_NAME"));
    parser.addOptions({ffdec_option, swf_option, mode_option, pcode_option, class_option});

    // Unknown options and options missing their value end up here with the parser's own error
    // text.
    if (!parser.parse(QCoreApplication::arguments()))
        return usage_error(parser, parser.errorText());
    // Qt adds --help-all beside -h/--help; all of them print the same table here.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // Help goes to stdout with exit 0, unlike the usage errors, which go to stderr.
        std::fputs(parser.helpText().toUtf8().constData(), stdout);
        return 0;
    }
    // Every option takes a value, so any bare word left over is an error. For example, "a b" is
    // reported as "unrecognized arguments: a b".
    if (!parser.positionalArguments().isEmpty())
        return usage_error(parser, QStringLiteral("unrecognized arguments: %1")
                                       .arg(parser.positionalArguments().join(QLatin1Char(' '))));
    const QString mode = parser.value(mode_option);
    // Only the exact lowercase words are accepted. "Team" or "TEAM" is rejected with exit code 2.
    if (mode != QLatin1String("multicolor") && mode != QLatin1String("team"))
        return usage_error(parser, QStringLiteral("argument --mode: invalid choice: '%1' (choose "
                                                  "from 'multicolor', 'team')")
                                       .arg(mode));

    const bool team = mode == QLatin1String("team");
    // An empty --pcode counts as not given, so the default file for the chosen mode, under the
    // program folder, is used.
    QString pcode = parser.value(pcode_option);
    if (pcode.isEmpty())
        pcode = team ? TEAM_PCODE_FILE() : PCODE_FILE();

    InjectOptions options;
    // Set only when the option is present, so find_ffdec otherwise searches PATH and the candidate
    // folders. An explicit path that does not exist makes the injection fail instead of falling
    // back to the search.
    if (parser.isSet(ffdec_option))
        options.ffdec_path = parser.value(ffdec_option);
    options.swf_path = parser.value(swf_option); // empty: search for the game folder
    // An empty class name makes the injector use the default class of the chosen mode.
    options.class_name = parser.value(class_option);
    options.log = common::console_log;

    // An InjectError carries a message meant for the user and is logged with "[!]". Any other
    // exception, such as ProcessStartError, goes to stderr with the program name. Both give exit
    // code 1.
    try {
        if (team)
            inject_team_color_swap(pcode, options);
        else
            inject_multicolor_swap(pcode, options);
        return 0;
    } catch (const common::InjectError &e) {
        common::console_log(QStringLiteral("[!] ") + e.message());
        return EXIT_INJECT_FAILED;
    } catch (const std::exception &e) {
        print_err(QStringLiteral("AppCodeInstaller: %1\n").arg(common::error_text(e)));
        return EXIT_INJECT_FAILED;
    }
}
