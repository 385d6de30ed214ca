/*
 * Brings an already injected menu SWF in line with new game identifiers. Each entry point first
 * runs the discovery from AppUpdater. update_color_values also rewrites the definitions file, then
 * exports the menu's class as P-code and finds the injected method by its
 * hasDefinition/getDefinition strings. relink_identifiers swaps the old names for new ones with
 * fixed patterns, and the edited method is injected back. Team-colour blocks are paired by
 * position with the slots recorded in the installed team store, so that store's order is part of
 * the contract. The separate-build refresh instead rewrites definitions, copies a clean menu and
 * reinjects the stored colours. relink_mainmenu lets errors propagate; the others report them as
 * OpResult.
 */
#include "relink.h"

#include "definitions_rewrite.h"
#include "messages.h"
#include "toolchain.h"
#include "update_log.h"

#include "common/errors.h"
#include "common/file_io.h"
#include "common/json_files.h"
#include "common/paths.h"
#include "scheme_engine/definitions.h"
#include "scheme_engine/operations.h"
#include "scheme_engine/scheme_tables.h"
#include "scheme_engine/stores.h"
#include "swf_patch/app_config.h"
#include "swf_patch/ffdec_runner.h"
#include "swf_patch/injector.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace AppRelinker {

using common::OpResult;

namespace {

// Unicode-aware \s and \b for the patterns in this file.
const QRegularExpression::PatternOptions kPy = QRegularExpression::UseUnicodePropertiesOption;

// An empty string counts as unset, so a blank path or name from the caller falls back to the
// default.
QString nonempty_or(const std::optional<QString> &value, const QString &fallback) {
    return value && !value->isEmpty() ? *value : fallback;
}

// Replaces group 2 of the first match (or of every match) by `replacement`, keeping the
// text around it. Returns the number of replacements.
int substitute(QString &text, const QRegularExpression &pattern, const QString &replacement,
               bool all) {
    // Spans are gathered first and replaced from the last backwards, so earlier offsets stay valid
    // when the replacement has a different length. Example: group 2 at offsets 10 and 50, length
    // 3, replaced by a 5-character name; editing 50 first leaves 10 untouched. Each pattern passed
    // must have a group 2.
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        spans.emplace_back(m.capturedStart(2), m.capturedLength(2));
        if (!all)
            break;
    }
    for (auto span = spans.rbegin(); span != spans.rend(); ++span)
        text.replace(span->first, span->second, replacement);
    return int(spans.size());
}

// After this, lines end in '\n' only, which the relink patterns need since they spell each line
// break as \n.
QString read_pcode(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw common::InjectError(
            QStringLiteral("No se pudo leer %1: %2").arg(path, file.errorString()));
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The debug copy is a help for the user, so a failed write costs nothing but its log line.
bool write_debug_copy(const QString &text) {
    QString native = text;
#ifdef Q_OS_WIN
    // On Windows the copy gets CRLF line ends; elsewhere it keeps the '\n' that read_pcode
    // produced.
    native.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
#endif
    try {
        common::write_file_atomic(debug_pcode_path(), native.toUtf8());
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// The method file always gets CRLF line ends, on every platform, under a fixed name inside folder;
// the returned path is what the injector reads.
QString write_relinked_method(const QString &folder, const QString &block) {
    QString crlf = block;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QString path = QDir(folder).filePath(QString::fromLatin1(RELINKED_METHOD_FILE));
    common::write_file_atomic(path, crlf.toUtf8());
    return path;
}

// Replaces the old identifiers of the injected method by the found ones and injects the
// edited method again; the last step of both relinks. Returns the count and the patched file.
struct Reinjected {
    int count = 0;
    QString patched;
};
Reinjected relink_and_reinject(const QString &block, const AppUpdater::DiscoveryResult &found,
                               const QStringList &installed_slots, const QString &work_folder,
                               const QString &ffdec, const QString &menu, const QString &class_name,
                               const common::LogFn &out) {
    const RelinkResult relinked = relink_identifiers(block, found.cls, found.vector, found.array,
                                                     found.team, installed_slots, out);
    // Callers pass their temporary folder as work_folder, so the relinked method file goes away
    // with it.
    const QString method_file = write_relinked_method(work_folder, relinked.text);
    out(QStringLiteral("\n--- Reinyectando (%1 identificador(es) actualizados) ---")
            .arg(relinked.count));
    // The injector gets the same exporter path, menu file and class the P-code came from, and logs
    // through out.
    AppCodeInstaller::InjectOptions inject;
    inject.ffdec_path = ffdec;
    inject.swf_path = menu;
    inject.class_name = class_name;
    inject.log = out;
    return {relinked.count, AppCodeInstaller::inject_multicolor_swap(method_file, inject)};
}

// Both summary lines go through the given callback, the team map formatted by format_team_map.
void log_new_identifiers(const common::LogFn &log, const AppUpdater::DiscoveryResult &found) {
    log(AppUpdater::messages::new_identifiers(found.cls, found.vector, found.array));
    log(AppUpdater::messages::new_team_identifiers(AppUpdater::format_team_map(found.team)));
}

// Asks the engine to read its definitions file again when the scope ends, so every later
// P-code of the run names what the file now holds, whatever happened after the rewrite.
struct ReloadDefinitions {
    ~ReloadDefinitions() { AppPublic::reload_definitions(); }
};

} // namespace

// Kept beside the program, not in the temporary folder, so the copy outlives the run and the user
// can inspect it.
QString debug_pcode_path() {
    return QDir(common::program_dir()).filePath(QString::fromLatin1(DEBUG_PCODE_FILE));
}

// Used when the separate build has no menu path and the automatic lookup finds none.
QString gamebanana_menu_not_found() {
    return QStringLiteral("No pude encontrar UI_MainMenu.swf automaticamente para crear el build "
                          "de GameBanana. Indica la ruta a mano.");
}

// Exports only class_name as P-code into out_dir and returns its text with '\n' line ends. Files
// whose name starts with 'class_name.' win over files whose base name equals class_name; within
// the winning group, the first in name order is read. Example: for class X, 'X.pcode' beats 'X'.
// No match throws InjectError.
QString export_class_pcode(const QString &ffdec_path, const QString &swf_path,
                           const QString &class_name, const QString &out_dir) {
    // The exit status says nothing useful here: the files written are what counts.
    AppCodeInstaller::run_ffdec(
        ffdec_path,
        {QStringLiteral("-format"), QStringLiteral("script:pcode"), QStringLiteral("-selectclass"),
         class_name, QStringLiteral("-export"), QStringLiteral("script"), out_dir, swf_path});
    QStringList by_prefix, by_base;
    // Subfolders are searched as well, so a nested export is still found.
    QDirIterator it(out_dir, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.fileName().startsWith(class_name + QLatin1Char('.')))
            by_prefix << info.filePath();
        else if (info.completeBaseName() == class_name ||
                 (info.suffix().isEmpty() && info.fileName() == class_name))
            by_base << info.filePath();
    }
    by_prefix.sort();
    by_base.sort();
    const QStringList &candidates = by_prefix.isEmpty() ? by_base : by_prefix;
    if (candidates.isEmpty())
        throw common::InjectError(
            QStringLiteral("FFDec no genero ningun archivo exportado para la clase %1 (revisa que "
                           "-format script:pcode sea soportado por tu version de FFDec).")
                .arg(class_name));
    return read_pcode(candidates.first());
}

// Each candidate runs lazily, across lines, from a 'method' word to the nearest following 'end',
// ';' and 'method' in that order. The first candidate holding both the "hasDefinition" and
// "getDefinition" string literals is taken as the injected method; if none does, InjectError is
// thrown.
QString find_injected_method_block(const QString &class_pcode_text) {
    static const QRegularExpression block(QStringLiteral("method\\b.*?end\\s*;\\s*method"),
                                          kPy | QRegularExpression::DotMatchesEverythingOption);
    auto it = block.globalMatch(class_pcode_text);
    while (it.hasNext()) {
        const QString text = it.next().captured(0);
        if (text.contains(QLatin1String("\"hasDefinition\"")) &&
            text.contains(QLatin1String("\"getDefinition\"")))
            return text;
    }
    throw common::InjectError(
        QStringLiteral("No se encontro ningun metodo con el patron de RavoZov dentro de la clase "
                       "(%1). O el swf no tiene nada inyectado todavia, o el juego cambio la "
                       "estructura del constructor.")
            .arg(QString::fromLatin1(AppCodeInstaller::CLASS_NAME)));
}

// Returns the installed slots in TEAM_SLOT_ORDER order, whatever order the JSON keys have, and an
// empty list when the store file is absent. Only the presence of a key counts, not its value.
QStringList _load_team_slot_order(const QString &base_dir) {
    const QString store = QDir(base_dir).filePath(QString::fromLatin1(AppPublic::TEAM_STORE_FILE));
    if (!QFileInfo(store).isFile())
        return {};
    const common::ordered_json installed = common::load_json_object(store);
    QStringList installed_slots;
    for (const QString &slot : AppPublic::TEAM_SLOT_ORDER()) {
        if (installed.contains(slot.toStdString()))
            installed_slots << slot;
    }
    return installed_slots;
}

// Edits a copy of method_block in a fixed order: the first header pushstring (required) and the
// first header vector read, then every normal-colour class coerce and every Array initproperty,
// then the team blocks. Each replacement adds to the returned total; a missing optional pattern
// just adds nothing.
RelinkResult relink_identifiers(const QString &method_block, const QString &new_cls,
                                const QString &new_vec, const QString &new_arr,
                                const AppUpdater::TeamMap &new_team,
                                const QStringList &team_slot_order, const common::LogFn &log) {
    const common::LogFn out = common::log_or_console(log);
    static const QRegularExpression header_class(QStringLiteral("(pushstring\\s+\")([^\"]*)(\")"),
                                                 kPy);
    static const QRegularExpression header_vector(
        QStringLiteral("(getlocal 5\\s*\\n\\s*getproperty "
                       "QName\\(PackageNamespace\\(\"\",\"4\"\\),\")([^\"]*)(\"\\)\\s*\\n\\s*"
                       "setlocal 7)"),
        kPy);
    static const QRegularExpression block_class(
        QStringLiteral("(getproperty MultinameL\\(\\[PackageNamespace\\(\"\",\"3\"\\)\\]\\)\\s*"
                       "\\n\\s*coerce QName\\(PackageNamespace\\(\"\",\"4\"\\),\")([^\"]*)(\"\\)"
                       "\\s*\\n\\s*setlocal 13)"),
        kPy);
    static const QRegularExpression block_array(
        QStringLiteral("(coerce QName\\(PackageNamespace\\(\"\",\"4\"\\),\"Array\"\\)\\s*\\n\\s*"
                       "initproperty QName\\(PackageNamespace\\(\"\",\"4\"\\),\")([^\"]*)(\"\\))"),
        kPy);
    static const QRegularExpression team_block(
        QStringLiteral("getlocal 5\\s*\\n\\s*getproperty "
                       "QName\\(PackageNamespace\\(\"\",\"4\"\\),\"(?<prop>[^\"]*)\"\\)\\s*\\n\\s*"
                       "coerce QName\\(PackageNamespace\\(\"\",\"4\"\\),\"(?<cls>[^\"]*)\"\\)\\s*"
                       "\\n\\s*setlocal 13"),
        kPy);

    QString text = method_block;
    int count = 0;

    // Without this pushstring the block is not the expected method, so nothing else is tried.
    const int n1 = substitute(text, header_class, new_cls, false);
    if (n1 == 0)
        throw common::InjectError(QStringLiteral(
            "No se encontro el 'pushstring' de ColorSwapClass en el header (patron inesperado)."));
    out(QStringLiteral("  - ColorSwapClass (header pushstring): %1 reemplazo").arg(n1));
    count += n1;

    if (const int n = substitute(text, header_vector, new_vec, false)) {
        out(QStringLiteral("  - ColorSwapVector (header getproperty): %1 reemplazo").arg(n));
        count += n;
    }
    if (const int n = substitute(text, block_class, new_cls, true)) {
        out(QStringLiteral("  - ColorSwapClass (por bloque de color normal): %1 reemplazo(s)")
                .arg(n));
        count += n;
    }
    if (const int n = substitute(text, block_array, new_arr, true)) {
        out(QStringLiteral("  - ColorSwapArray (por bloque de color): %1 reemplazo(s)").arg(n));
        count += n;
    }

    // Team blocks are matched after the substitutions above, so their offsets refer to the current
    // text. Their QName getproperty differs from block_class's MultinameL one, so the earlier
    // edits do not touch them.
    std::vector<QRegularExpressionMatch> blocks;
    auto it = team_block.globalMatch(text);
    while (it.hasNext())
        blocks.push_back(it.next());
    const int k = int(blocks.size());
    if (k > 0) {
        // Blocks pair with installed_slots by position only, so any disagreement with the store
        // could write a colour into the wrong slot: refuse instead.
        if (team_slot_order.isEmpty())
            throw common::InjectError(
                QStringLiteral(
                    "El metodo tiene %1 bloque(s) de team color instalado(s) en el swf, pero no "
                    "encontre installed_team_schemes.json (o esta vacio) para saber a que slot "
                    "corresponde cada uno. Sin eso no puedo relinkearlos de forma segura -- "
                    "podria terminar escribiendole el color equivocado a un slot. Revisa que "
                    "base_dir apunte a la carpeta correcta (la misma que usa el launcher, con "
                    "installed_team_schemes.json adentro).")
                    .arg(k));
        if (k != team_slot_order.size())
            throw common::InjectError(
                QStringLiteral(
                    "El metodo tiene %1 bloque(s) de team color en el swf, pero "
                    "installed_team_schemes.json dice que deberian ser %2 (%3). No relinkeo nada "
                    "de team colors para no arriesgarme a mezclar los slots; revisa que "
                    "ambos "
                    "esten sincronizados (o corre 'Resetear todos los colores' y volve a "
                    "instalarlos).")
                    .arg(k)
                    .arg(team_slot_order.size())
                    .arg(team_slot_order.join(QStringLiteral(", "))));
        // Goes from the last block to the first, so each edit leaves the offsets of earlier blocks
        // valid. Block i takes the slot at position i of team_slot_order. E.g. with installed
        // slots TeamRed1 and TeamBlue2 and two blocks, block #1 gets TeamRed1's new property and
        // block #2 gets TeamBlue2's. Each block's class name becomes new_cls.
        for (int i = k - 1; i >= 0; --i) {
            const QString &slot = team_slot_order.at(i);
            const auto found = std::find_if(new_team.begin(), new_team.end(),
                                            [&](const auto &entry) { return entry.first == slot; });
            // A throw here discards only the local copy, even if later blocks were already edited;
            // method_block itself is untouched.
            if (found == new_team.end())
                throw common::InjectError(
                    QStringLiteral("Hay un bloque de team color instalado (\"%1\") pero no tengo "
                                   "un identificador nuevo para el (revisa que find_team_values() "
                                   "haya devuelto ese slot).")
                        .arg(slot));
            const auto &m = blocks[size_t(i)];
            const QString old_prop = m.captured(QStringLiteral("prop"));
            // The class comes after the property in the block: replace it first so the
            // property's position stays valid.
            text.replace(m.capturedStart(QStringLiteral("cls")),
                         m.capturedLength(QStringLiteral("cls")), new_cls);
            text.replace(m.capturedStart(QStringLiteral("prop")),
                         m.capturedLength(QStringLiteral("prop")), found->second);
            out(QStringLiteral("  - team color \"%1\" (bloque #%2): \"%3\" -> \"%4\"")
                    .arg(slot)
                    .arg(i + 1)
                    .arg(old_prop, found->second));
        }
        // Each team block counts once, though it gets two replacements.
        count += k;
    }
    return {text, count};
}

// Four steps, each turning its failure into an OpResult with its own message. Defaults are the
// game SWF from _default_swf_path, AppAllInOne beside the program, the class from CLASS_NAME, and
// the program folder as base_dir. Once step 2 has run, AppAllInOne may already be rewritten, and
// later messages say so.
OpResult update_color_values(const UpdateColorValuesOptions &options) {
    using namespace AppUpdater;
    const common::LogFn out = common::log_or_console(options.log);
    const QString program = common::program_dir();
    const QString bh_swf = nonempty_or(options.brawlhalla_air_swf_path, _default_swf_path());
    const QString allinone =
        options.allinone_path.value_or(QDir(program).filePath(QStringLiteral("AppAllInOne")));
    const QString class_name =
        nonempty_or(options.class_name, QString::fromLatin1(AppCodeInstaller::CLASS_NAME));
    const QString base_dir = options.base_dir.value_or(program);

    out(QStringLiteral("--- Paso 1/4: identificadores nuevos (BrawlhallaAir.swf actualizado) ---"));
    DiscoveryResult found;
    try {
        found = find_new_identifiers(bh_swf);
    } catch (const common::Stop &stop) {
        log(messages::stop_recorded(stop.status()));
        return OpResult::brief(false, messages::discovery_stopped(LOGFILE()));
    } catch (const std::exception &e) {
        log_exc(QStringLiteral("Fallo el paso 1 (identificadores nuevos)"));
        return OpResult::brief(
            false, QStringLiteral("Fallo el paso 1 (identificadores nuevos): %1. Log: %2")
                       .arg(common::error_text(e), LOGFILE()));
    }
    log_new_identifiers(out, found);

    out(QStringLiteral("\n--- Paso 2/4: actualizando AppAllInOne ---"));
    // Created before the rewrite, so the engine rereads definitions on every return from here on,
    // including when one of the two writes throws.
    const ReloadDefinitions reload;
    try {
        write_identifiers_to_allinone(found.cls, found.vector, found.array, allinone, out);
        write_team_identifiers_to_allinone(found.team, allinone, out);
    } catch (const std::exception &e) {
        // The log tag tells an UpdateError apart from other failures; the user message has the
        // same shape either way.
        log_exc(dynamic_cast<const common::UpdateError *>(&e)
                    ? QStringLiteral("Paso 2 (UpdateError)")
                    : QStringLiteral("Paso 2"));
        return OpResult::brief(false, QStringLiteral("Fallo actualizando AppAllInOne: %1. Log: %2")
                                          .arg(common::error_text(e), LOGFILE()));
    }

    QString ffdec;
    try {
        // Only an InjectError from the lookup is turned into a result here.
        ffdec = AppCodeInstaller::find_ffdec(options.ffdec_path);
    } catch (const common::InjectError &e) {
        return OpResult::brief(
            false, QStringLiteral("AppAllInOne se actualizó, pero no pude relinkear el swf: %1")
                       .arg(e.message()));
    }

    std::optional<QString> menu = options.mainmenu_swf_path;
    // An empty given path counts as none and triggers the automatic lookup; a path that does not
    // exist on disk fails too.
    if (!menu || menu->isEmpty())
        menu = AppConfig::find_brawlhalla_swf();
    if (!menu || !QFileInfo::exists(*menu))
        return OpResult::brief(false, QStringLiteral("AppAllInOne se actualizó, pero no encontré "
                                                     "UI_MainMenu.swf para relinkearlo. Indica la "
                                                     "ruta a mano."));
    const QString menu_name = QFileInfo(*menu).fileName();

    out(QStringLiteral("\n--- Paso 3/4: exportando el pcode ya inyectado desde %1 ---")
            .arg(menu_name));
    // Read before the export so the order is logged up front; an empty list is only refused later
    // if the method holds team blocks.
    const QStringList installed_slots = _load_team_slot_order(base_dir);
    if (!installed_slots.isEmpty())
        out(QStringLiteral("Team colors instalados (orden): %1")
                .arg(installed_slots.join(QStringLiteral(", "))));

    const QString debug_path = debug_pcode_path();
    try {
        // The exported files and the relinked method file live in this folder, which is removed
        // when the try block ends, on success or failure.
        QTemporaryDir temp;
        if (!temp.isValid())
            throw common::FileError(temp.errorString());
        const QString pcode =
            export_class_pcode(ffdec, *menu, class_name, temp.filePath(QStringLiteral("export")));
        // The debug copy is written before the method search, so it is there to inspect when the
        // search fails.
        if (write_debug_copy(pcode))
            out(QStringLiteral("(debug) pcode exportado de la clase guardado en: %1")
                    .arg(debug_path));

        QString block;
        // A missing method gets its own message naming the debug copy, which holds the exported
        // P-code.
        try {
            block = find_injected_method_block(pcode);
        } catch (const common::InjectError &) {
            return OpResult::brief(
                false,
                QStringLiteral("AppAllInOne se actualizó, pero UI_MainMenu.swf no tiene nada "
                               "inyectado todavía (nada que relinkear), o el patrón cambió. "
                               "Revisa %1.")
                    .arg(debug_path));
        }

        out(QStringLiteral(
            "\n--- Paso 4/4: reemplazando identificadores viejos por los nuevos ---"));
        // Discovery's class name goes both into the header and into every team block.
        const Reinjected relinked = relink_and_reinject(block, found, installed_slots, temp.path(),
                                                        ffdec, *menu, class_name, out);
        return OpResult::brief(
            true, QStringLiteral("Listo: AppAllInOne y %1 quedaron al día con los identificadores "
                                 "nuevos (%2 actualizados en el swf). Los colores ya instalados no "
                                 "se tocaron.")
                      .arg(menu_name)
                      .arg(relinked.count));
    } catch (const std::exception &e) {
        return OpResult::brief(
            false, QStringLiteral("AppAllInOne se actualizó, pero falló el relink del swf: %1")
                       .arg(common::error_text(e)));
    }
}

// Same discovery, export and relink as update_color_values, but the definitions file is left alone
// and nothing is caught: errors from any step reach the caller. Returns the patched file's path as
// the injector reports it.
QString relink_mainmenu(const std::optional<QString> &brawlhalla_air_swf_path,
                        const std::optional<QString> &mainmenu_swf_path,
                        const std::optional<QString> &ffdec_path,
                        const std::optional<QString> &class_name_opt,
                        const std::optional<QString> &base_dir_opt) {
    using namespace AppUpdater;
    const common::LogFn out = log_line;
    const QString bh_swf = brawlhalla_air_swf_path.value_or(_default_swf_path());
    const QString class_name =
        nonempty_or(class_name_opt, QString::fromLatin1(AppCodeInstaller::CLASS_NAME));
    const QString base_dir = nonempty_or(base_dir_opt, common::program_dir());

    out(QStringLiteral("--- Paso 1/3: identificadores nuevos (BrawlhallaAir.swf actualizado) ---"));
    const DiscoveryResult found = find_new_identifiers(bh_swf);
    log_new_identifiers(out, found);
    const QStringList installed_slots = _load_team_slot_order(base_dir);
    if (!installed_slots.isEmpty())
        out(QStringLiteral("Team colors instalados (orden): %1")
                .arg(installed_slots.join(QStringLiteral(", "))));

    const QString ffdec = AppCodeInstaller::find_ffdec(ffdec_path);
    std::optional<QString> menu = mainmenu_swf_path;
    if (!menu || menu->isEmpty())
        menu = AppConfig::find_brawlhalla_swf();
    if (!menu || !QFileInfo::exists(*menu))
        fail(QStringLiteral("No se encontro UI_MainMenu.swf. Indica la ruta a mano."), 1);
    const QString menu_name = QFileInfo(*menu).fileName();

    out(QStringLiteral("\n--- Paso 2/3: exportando el pcode ya inyectado desde %1 ---")
            .arg(menu_name));
    // Held until the function returns, so the exported files and the method file stay available
    // through the reinjection.
    QTemporaryDir temp;
    if (!temp.isValid())
        throw common::InjectError(temp.errorString());
    const QString pcode =
        export_class_pcode(ffdec, *menu, class_name, temp.filePath(QStringLiteral("export")));
    const QString debug_path = debug_pcode_path();
    if (write_debug_copy(pcode))
        out(QStringLiteral("(debug) pcode exportado de la clase guardado en: %1").arg(debug_path));
    QString block;
    try {
        block = find_injected_method_block(pcode);
    } catch (const common::InjectError &) {
        out(QStringLiteral(
                "\nNo se encontro el patron esperado. Revisa/comparti el contenido de %1 "
                "para ajustar la deteccion.")
                .arg(debug_path));
        throw;
    }
    out(QStringLiteral("Metodo inyectado encontrado (bloque aislado por fingerprint)."));

    out(QStringLiteral("\n--- Paso 3/3: reemplazando identificadores viejos por los nuevos ---"));
    const QString patched = relink_and_reinject(block, found, installed_slots, temp.path(), ffdec,
                                                *menu, class_name, out)
                                .patched;
    out(QStringLiteral("\nListo. %1 actualizado en: %2").arg(menu_name, patched));
    out(QStringLiteral("Los colores ya instalados no se tocaron, solo los identificadores."));
    return patched;
}

// Refreshes the separate build. It writes the new identifiers into the definitions file, by
// default the engine's own, then rebuilds build_swf from the game's menu and reinjects the stored
// colours into it. A failure in the first step is held in failure rather than returned at once, so
// reload_definitions still runs.
OpResult update_color_values_gamebanana(const GameBananaRefreshOptions &options) {
    using namespace AppUpdater;
    // Each line on the console, then into the update log (which echoes it as well).
    const common::LogFn out = [](const QString &line) {
        common::console_log(line);
        log(line);
    };

    out(QStringLiteral("--- GameBanana: identificadores nuevos (BrawlhallaAir.swf) ---"));
    std::optional<OpResult> failure;
    try {
        const QString bh_swf = nonempty_or(options.brawlhalla_air_swf_path, _default_swf_path());
        const DiscoveryResult found = find_new_identifiers(bh_swf);
        log_new_identifiers(out, found);
        const QString allinone = options.allinone_path.value_or(AppPublic::definitions_path());
        write_identifiers_to_allinone(found.cls, found.vector, found.array, allinone, out);
        write_team_identifiers_to_allinone(found.team, allinone, out);
    } catch (const common::Stop &stop) {
        log(messages::stop_recorded(stop.status()));
        failure = OpResult::brief(false, messages::discovery_stopped(LOGFILE()));
    } catch (const std::exception &e) {
        log_exc(QStringLiteral("Fallo actualizando identificadores"));
        failure =
            OpResult::brief(false, QStringLiteral("Fallo actualizando identificadores: %1. Log: %2")
                                       .arg(common::error_text(e), LOGFILE()));
    }
    // Both profiles share the definitions file: the engine names what it now holds.
    AppPublic::reload_definitions();
    if (failure)
        return *failure;

    out(QStringLiteral("--- GameBanana: regenerando el swf aislado desde el juego real ---"));
    try {
        // The old build and its backup are both removed first, so a failed copy leaves no stale
        // build behind.
        common::remove_file_if_exists(options.build_swf);
        common::remove_file_if_exists(options.build_swf + QStringLiteral(".bak"));
        std::optional<QString> menu = options.swf_path;
        if (!menu || menu->isEmpty())
            menu = AppConfig::find_brawlhalla_swf();
        // Only a lookup that finds nothing is reported here.
        if (!menu)
            throw common::FileError(gamebanana_menu_not_found());
        // The game's backup is its menu file before any injection: start clean from it.
        const QString backup = *menu + QStringLiteral(".bak");
        // With no backup beside the menu, the current menu file is copied as it is.
        common::copy_file_atomic(QFileInfo::exists(backup) ? backup : *menu, options.build_swf);
    } catch (const std::exception &e) {
        return OpResult::brief(false, QStringLiteral("Identificadores actualizados, pero no pude "
                                                     "regenerar el swf de GameBanana: %1")
                                          .arg(common::error_text(e)));
    }

    out(QStringLiteral("--- GameBanana: reinyectando los colores ya guardados ---"));
    OpResult result;
    try {
        // The stored colours are read from build_dir and injected into build_swf, logging through
        // the same console-and-log callback.
        result = AppPublic::reinject_installed(options.build_dir, out, options.ffdec_path,
                                               options.build_swf);
    } catch (const std::exception &e) {
        return OpResult::brief(false, QStringLiteral("Identificadores actualizados y swf de "
                                                     "GameBanana regenerado, pero fallo la "
                                                     "reinyeccion de los colores guardados: %1")
                                          .arg(common::error_text(e)));
    }
    // Only a successful result gets the prefix; a failed one is returned with its own message.
    if (result.success)
        result.message = QStringLiteral("Identificadores actualizados y build de GameBanana "
                                        "regenerado desde cero. ") +
                         result.message;
    return result;
}

} // namespace AppRelinker
