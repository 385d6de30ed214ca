/*
 * The launcher's fixed user-facing strings, grouped as the window title, fatal start-up reports,
 * bridge results and isolated-build results. Each is an inline constexpr char array, so every
 * translation unit that includes the header shares one definition. The strings are UTF-8 and
 * several hold accented letters, so they need decoding as UTF-8 when made into a QString. Entries
 * with %1 or %2 carry QString::arg placeholders that must be filled before display.
 */
#pragma once

// The launcher's and the bridge's own words, shown to the user exactly as written here.
namespace AppLauncher::msg {

// Caption of the single main window; the two start-up error titles below share its prefix.
inline constexpr char WINDOW_TITLE[] = "Tesk Modification — Brawlhalla Colour Scheme Editor";

// Fatal start-up reports.
inline constexpr char TITLE_START_ERROR[] = "Tesk Modification — Error al iniciar";
inline constexpr char TITLE_ERROR[] = "Tesk Modification — Error";
// Shown when the web engine or its graphics backend cannot be loaded; it names the two Linux
// variants of the program.
inline constexpr char TOOLKIT_FAILED[] =
    "No se pudo cargar el componente de ventana (Qt WebEngine) o su motor grafico.\n"
    "En Linux instala la variante basada en Qt (recomendada en KDE/Bazzite), o la variante "
    "basada en GTK, que necesita WebKit2GTK del sistema.";
inline constexpr char ENGINE_FAILED[] =
    "No se encontró AppAllInOne ni AppPublic (o falló al cargarlos).";
inline constexpr char MAIN_FAILED[] = "El programa encontró un error y tuvo que cerrarse.";
inline constexpr char NOT_PACKAGED[] =
    "Ni AppAllInOne ni AppPublic estan dentro del programa empaquetado: el paso de "
    "empaquetado debe incluirlos.";
// One %1 placeholder, for the path where a report was saved.
inline constexpr char SAVED_IN[] = "(Guardado en: %1)";
inline constexpr char PRESS_ENTER[] = "Presiona Enter para cerrar...";
inline constexpr char FILE_NOT_FOUND[] = "No se encontró el archivo: %1";
inline constexpr char LOG_INIT_FAILED[] = "[log] no pude inicializar update.log: %1";
// Two placeholders, filled in order: %1 for whether the run is packaged, %2 for the log path.
inline constexpr char START_LINE[] = "=== AppLauncher iniciado (frozen=%1) log=%2 ===";

// Bridge results.
inline constexpr char TEAM_UNAVAILABLE[] = "Team colors no está disponible en esta build.";
inline constexpr char DEV_MODE_NOT_NEEDED[] = "Esta build ya tiene todos los colores disponibles.";
inline constexpr char NO_FOLDER_GIVEN[] = "No indicaste ninguna carpeta.";
// The chosen path goes into %1 inside the quotes, so an empty path shows as ''.
inline constexpr char NOT_A_FOLDER[] = "'%1' no es una carpeta valida.";
inline constexpr char NO_MENU_FILE_IN_FOLDER[] =
    "No encontre UI_MainMenu.swf dentro de '%1'. Elegi la carpeta donde esta instalado "
    "Brawlhalla (la que tiene BrawlhallaAir.exe adentro).";
inline constexpr char FOLDER_SAVED[] = "Carpeta de Brawlhalla guardada.";
inline constexpr char FOLDER_DIALOG_FAILED[] = "No pude abrir el selector de carpetas: %1";
// Unlike its neighbours, this one is a lower-case English word with no accents or placeholders.
inline constexpr char CANCELLED[] = "cancelled";

// GameBanana build.
inline constexpr char GAMEBANANA_NO_MENU_FILE[] =
    "No pude encontrar UI_MainMenu.swf automaticamente para crear el build de GameBanana. "
    "Indica la ruta a mano.";
inline constexpr char GAMEBANANA_RESET_DONE[] =
    "Build de GameBanana reseteado. La proxima vez que instales un color se crea de nuevo, "
    "limpio.";
inline constexpr char GAMEBANANA_RESET_FAILED[] = "Fallo el reseteo del build de GameBanana: %1";

} // namespace AppLauncher::msg
