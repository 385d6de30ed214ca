#pragma once

// The "SWF" files the FFDec double reads and writes: a small JSON description of classes,
// their method bodies and shapes, so a test can build a menu file in a few lines and read
// back exactly which body the double replaced with which text. README.md tells how the
// double maps to the real tool.

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace ffdec_double {

struct Method {
    QString name;             // ActionScript name; the constructor bears the class name
    bool constructor = false; // exported as "public function <Class>()"
    int body_index = 0;       // what -replace takes and the comment shows as "method body index"
    int method_index = 0;     // shown as "method index"; differs from body_index like FFDec's
    QString pcode;            // the body in P-code ("method ... end ; method")
};

struct ClassDef {
    QString name;
    QString package; // dotted; empty for the top-level package
    QString extends = QStringLiteral("MovieClip");
    std::vector<Method> methods;
    // Exported verbatim instead of the generated ActionScript (line breaks become CR LF).
    std::optional<QString> as_text;
    // The class is left out of a -selectclass export, as FFDec sometimes does, and only a
    // full export writes it.
    bool selectclass_misses = false;

    QString qualified_name() const;
};

// Misbehaviour on demand, for the failure paths of callers.
struct Faults {
    QStringList crash_on;           // "export", "replace": the double aborts
    bool replace_no_output = false; // -replace exits 0 and writes nothing
    bool export_quiet = false;      // exports print nothing at all
    int export_exit = 0;            // exit status of every export
};

// One replacement the double made: a method body or a shape.
struct Replacement {
    QString target;      // class name, or the character id of a shape
    int body_index = -1; // -1 for a shape
    QString file;        // the file given on the command line
    QString text;        // its text as the double read it
};

struct FakeSwf {
    std::vector<ClassDef> classes;
    std::map<int, QString> shapes; // character id -> SVG text
    Faults faults;
    std::vector<Replacement> replaced;

    // Nothing when the file is missing or not a fake SWF.
    static std::optional<FakeSwf> load(const QString &path);
    bool save(const QString &path) const;

    ClassDef *find_class(const QString &name);
    const ClassDef *find_class(const QString &name) const;
    // The P-code of a body of a class; nothing when there is no such body.
    std::optional<QString> body_pcode(const QString &class_name, int body_index) const;
};

// A small P-code body that does nothing but call the base constructor.
QString default_constructor_pcode();

// A menu file like the game's: the class a_BattlePassSplashArtButton with its constructor
// at `body_index`, one more method and one class in a package.
FakeSwf menu_swf(int body_index = 5, int method_index = 4);

// Where the built double is.
QString double_path();

} // namespace ffdec_double

namespace ffdec_double {

// The names the game's colour-scheme class uses, for a stand-in of its main file
// BrawlhallaAir.swf whose full export has the shape the identifier discovery reads.
struct GameIds {
    QString cls = QStringLiteral("_-9Zz");
    QString vector = QStringLiteral("_-hR");
    QString array = QStringLiteral("_-Wq");
    // Team slot -> static property, in the game's slot order; default_team_props() when empty.
    std::vector<std::pair<QString, QString>> team;
    int team_slots = 16;      // fewer: the last slots have no line in the class
    bool with_fields = true;  // false: the class lacks its Vector and Array fields
    bool with_imports = true; // false: no class imports exactly the four haxe maps
};

// TeamRed1 -> "_-tR1", ... TeamPurple4 -> "_-tP4".
std::vector<std::pair<QString, QString>> default_team_props();

// The ActionScript of the colour-scheme class, "\n" line breaks (the export writes CR LF).
QString colour_scheme_class_as(const GameIds &ids);

// A main file: the colour-scheme class plus a few classes of other shapes.
FakeSwf game_main_swf(const GameIds &ids = {});

} // namespace ffdec_double
