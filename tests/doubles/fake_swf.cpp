/*
 * Reads and writes the JSON description that stands in for a SWF file, and builds ready-made
 * descriptions for tests. load checks the format tag and then fills FakeSwf's classes, shapes,
 * faults and replacement log, using defaults for keys that are missing or of the wrong JSON type.
 * save writes the same keys back through a QSaveFile, so a later load reads back what was saved.
 * find_class and body_pcode look up classes and bodies by either name form. menu_swf and
 * game_main_swf build sample files whose classes carry either generated method bodies or verbatim
 * ActionScript.
 */
#include "fake_swf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace ffdec_double {

namespace {

using json = nlohmann::ordered_json;

// Value of the "format" key; load rejects any document with a different tag, so an unrelated JSON
// file is treated as not a fake SWF.
const char FORMAT_TAG[] = "ffdec-double-swf";

// Converts a QString to UTF-8 std::string for storage in the JSON document.
std::string s(const QString &text) {
    return text.toStdString();
}

// Reads a string member; a missing key or a value of another JSON type yields the fallback, which
// is an empty QString unless one is given.
QString q(const json &value, const char *key, const QString &fallback = {}) {
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                : fallback;
}

// Reads an integer member and falls back when it is absent or not an integer; a floating value
// such as 5.0 counts as absent because is_number_integer rejects it.
int i(const json &value, const char *key, int fallback = 0) {
    const auto it = value.find(key);
    return it != value.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

// True only when the key holds the boolean true; a missing key, false, or a non-boolean such as 1
// all give false.
bool b(const json &value, const char *key) {
    const auto it = value.find(key);
    return it != value.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

// Joins package and name with a dot, e.g. package "ui.menu" and name "MenuScreen" give
// "ui.menu.MenuScreen"; the top-level package gives the bare name.
QString ClassDef::qualified_name() const {
    return package.isEmpty() ? name : package + QLatin1Char('.') + name;
}

std::optional<FakeSwf> FakeSwf::load(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Parsing with exceptions turned off returns a discarded value on malformed input instead of
    // throwing, so a broken file gives nullopt just like a missing one.
    const json doc = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || q(doc, "format") != QLatin1String(FORMAT_TAG))
        return std::nullopt;

    FakeSwf swf;
    // A missing "classes" key gives an empty array, so a file holding only the tag loads as a SWF
    // with no classes.
    for (const json &c : doc.value("classes", json::array())) {
        ClassDef cls;
        cls.name = q(c, "name");
        cls.package = q(c, "package");
        // Passing the struct's own default as the fallback keeps "MovieClip" when the key is
        // absent.
        cls.extends = q(c, "extends", cls.extends);
        // as_text stays unset unless the key exists, which keeps the generated ActionScript; a
        // present but non-string value sets it to an empty string.
        if (c.contains("as_text"))
            cls.as_text = q(c, "as_text");
        cls.selectclass_misses = b(c, "selectclass_misses");
        // The brace list fills Method in its declaration order: name, constructor, body_index,
        // method_index, pcode.
        for (const json &m : c.value("methods", json::array()))
            cls.methods.push_back({q(m, "name"), b(m, "constructor"), i(m, "body_index"),
                                   i(m, "method_index"), q(m, "pcode")});
        swf.classes.push_back(std::move(cls));
    }
    const json shapes = doc.value("shapes", json::object());
    // Keys are character ids written as decimal strings, since JSON object keys are strings;
    // entries whose value is not a string are skipped.
    for (const auto &[id, svg] : shapes.items())
        if (svg.is_string())
            swf.shapes[std::stoi(id)] = QString::fromStdString(svg.get<std::string>());
    const json faults = doc.value("faults", json::object());
    // Each crash_on entry names a command, such as "export" or "replace", on which crash_if aborts
    // the double.
    for (const json &what : faults.value("crash_on", json::array()))
        swf.faults.crash_on << QString::fromStdString(what.get<std::string>());
    swf.faults.replace_no_output = b(faults, "replace_no_output");
    swf.faults.export_quiet = b(faults, "export_quiet");
    swf.faults.export_exit = i(faults, "export_exit");
    // A missing body_index defaults to -1, the value a Replacement uses for a shape.
    for (const json &r : doc.value("replaced", json::array()))
        swf.replaced.push_back(
            {q(r, "target"), i(r, "body_index", -1), q(r, "file"), q(r, "text")});
    return swf;
}

bool FakeSwf::save(const QString &path) const {
    json doc = json::object();
    doc["format"] = FORMAT_TAG;
    json classes_json = json::array();
    for (const ClassDef &cls : classes) {
        // extends is always written, even at its default, so a saved file never depends on load's
        // fallback.
        json c = {{"name", s(cls.name)}, {"package", s(cls.package)}, {"extends", s(cls.extends)}};
        // Optional members are written only when set, so load finds them absent and keeps their
        // defaults.
        if (cls.as_text)
            c["as_text"] = s(*cls.as_text);
        if (cls.selectclass_misses)
            c["selectclass_misses"] = true;
        json methods = json::array();
        for (const Method &m : cls.methods)
            methods.push_back({{"name", s(m.name)},
                               {"constructor", m.constructor},
                               {"body_index", m.body_index},
                               {"method_index", m.method_index},
                               {"pcode", s(m.pcode)}});
        c["methods"] = methods;
        classes_json.push_back(c);
    }
    doc["classes"] = classes_json;
    json shapes_json = json::object();
    for (const auto &[id, svg] : shapes)
        shapes_json[std::to_string(id)] = s(svg);
    doc["shapes"] = shapes_json;
    json crash = json::array();
    for (const QString &what : faults.crash_on)
        crash.push_back(s(what));
    // All four fault members are written every time, so a saved file always states its fault
    // settings.
    doc["faults"] = {{"crash_on", crash},
                     {"replace_no_output", faults.replace_no_output},
                     {"export_quiet", faults.export_quiet},
                     {"export_exit", faults.export_exit}};
    json replaced_json = json::array();
    for (const Replacement &r : replaced)
        replaced_json.push_back({{"target", s(r.target)},
                                 {"body_index", r.body_index},
                                 {"file", s(r.file)},
                                 {"text", s(r.text)}});
    doc["replaced"] = replaced_json;

    // Creates the target folder first, because QSaveFile writes its temporary file beside the
    // target and cannot open it in a folder that does not exist.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // dump(1) indents by one space per level; ordered_json keeps insertion order, so the keys
    // appear as format, classes, shapes, faults, replaced.
    file.write(QByteArray::fromStdString(doc.dump(1)));
    // commit renames the temporary file over the target, so a reader of path sees either the old
    // content or the complete new one, and a failed write leaves the old file in place.
    return file.commit();
}

// Matches either the bare class name or the dotted qualified name and returns the first match in
// vector order, e.g. "MenuScreen" and "ui.menu.MenuScreen" find the same class; the pointer is
// valid only until classes is resized.
ClassDef *FakeSwf::find_class(const QString &name) {
    for (ClassDef &cls : classes)
        if (cls.name == name || cls.qualified_name() == name)
            return &cls;
    return nullptr;
}

const ClassDef *FakeSwf::find_class(const QString &name) const {
    // Reuses the non-const lookup; nothing is modified because the result goes back out as a
    // pointer to const.
    return const_cast<FakeSwf *>(this)->find_class(name);
}

// Accepts either name form and returns the P-code of the first method with that body index.
std::optional<QString> FakeSwf::body_pcode(const QString &class_name, int body_index) const {
    if (const ClassDef *cls = find_class(class_name))
        for (const Method &m : cls->methods)
            if (m.body_index == body_index)
                return m.pcode;
    return std::nullopt;
}

// Has the method, body and code blocks with their "end ;" markers that pcode_outline indents and
// pcode_error checks; every instruction in it is in the double's known set.
QString default_constructor_pcode() {
    return QStringLiteral("method\n"
                          "name null\n"
                          "returns null\n"
                          "body\n"
                          "maxstack 1\n"
                          "localcount 1\n"
                          "initscopedepth 10\n"
                          "maxscopedepth 11\n"
                          "code\n"
                          "getlocal0\n"
                          "pushscope\n"
                          "getlocal0\n"
                          "constructsuper 0\n"
                          "returnvoid\n"
                          "end ; code\n"
                          "end ; body\n"
                          "end ; method\n");
}

// The constructor, frame1 and the packaged class's constructor take consecutive body and method
// indices, so the defaults 5 and 4 give bodies 5, 6, 7 and methods 4, 5, 6.
FakeSwf menu_swf(int body_index, int method_index) {
    FakeSwf swf;
    ClassDef button;
    button.name = QStringLiteral("a_BattlePassSplashArtButton");
    button.methods.push_back(
        {button.name, true, body_index, method_index, default_constructor_pcode()});
    button.methods.push_back({QStringLiteral("frame1"), false, body_index + 1, method_index + 1,
                              default_constructor_pcode()});
    swf.classes.push_back(button);

    ClassDef other;
    other.name = QStringLiteral("MenuScreen");
    other.package = QStringLiteral("ui.menu");
    other.methods.push_back(
        {other.name, true, body_index + 2, method_index + 2, default_constructor_pcode()});
    swf.classes.push_back(other);
    return swf;
}

// Expands the FFDEC_DOUBLE_PATH macro, which must be defined when this file is compiled.
QString double_path() {
    return QStringLiteral(FFDEC_DOUBLE_PATH);
}

} // namespace ffdec_double

namespace ffdec_double {

// Builds sixteen pairs, colour by colour (Red 1 to 4, then Blue, Yellow, Purple); the property
// uses the colour's first letter, e.g. Blue3 gives "TeamBlue3" and "_-tB3".
std::vector<std::pair<QString, QString>> default_team_props() {
    std::vector<std::pair<QString, QString>> team;
    for (const char *colour : {"Red", "Blue", "Yellow", "Purple"})
        for (int n = 1; n <= 4; ++n)
            team.emplace_back(QStringLiteral("Team%1%2").arg(QLatin1String(colour)).arg(n),
                              QStringLiteral("_-t%1%2").arg(QLatin1Char(colour[0])).arg(n));
    return team;
}

// Builds the class as lines joined by "\n"; m wraps a name in section signs the way the exported
// text shows names that are not plain identifiers.
QString colour_scheme_class_as(const GameIds &ids) {
    const auto m = [](const QString &name) {
        return QStringLiteral("§") + name + QStringLiteral("§");
    };
    // An empty team list falls back to the sixteen default pairs.
    const auto team = ids.team.empty() ? default_team_props() : ids.team;
    QStringList l;
    l << QStringLiteral("package") << QStringLiteral("{");
    // with_imports chooses between all four map imports and StringMap alone, which decides whether
    // this class imports exactly those four.
    if (ids.with_imports)
        l << QStringLiteral("   import haxe.IMap;")
          << QStringLiteral("   import haxe.ds.EnumValueMap;")
          << QStringLiteral("   import haxe.ds.IntMap;")
          << QStringLiteral("   import haxe.ds.StringMap;");
    else
        l << QStringLiteral("   import haxe.ds.StringMap;");
    l << QStringLiteral("   ") << QStringLiteral("   public class %1").arg(m(ids.cls))
      << QStringLiteral("   {") << QStringLiteral("      ");
    // with_fields controls the Vector and the Array field together; clearing it removes both.
    if (ids.with_fields)
        l << QStringLiteral("      public static var %1:Vector.<%2>;")
                 .arg(m(ids.vector), m(ids.cls));
    l << QStringLiteral("      public static var §_-V0c§:IMap;");
    // Every team property is declared whatever team_slots is; only the assignment lines below are
    // limited by it.
    for (const auto &[slot, prop] : team)
        l << QStringLiteral("      public static var %1:%2;").arg(m(prop), m(ids.cls));
    l << QStringLiteral("      public static var COLOR_COUNT:int = 35;")
      << QStringLiteral("      public var §_-s5T§:String;");
    if (ids.with_fields)
        l << QStringLiteral("      public var %1:Array;").arg(m(ids.array));
    l << QStringLiteral("      ")
      << QStringLiteral("      public static function §_-p7§(param1:String) : void")
      << QStringLiteral("      {")
      << QStringLiteral("         var _loc2_:StringMap = new StringMap();")
      << QStringLiteral("         var _loc7_:%1 = new %1(0,\"NO_COLOR_SCHEME\",null,[]);")
             .arg(m(ids.cls));
    // Writes assignment lines for at most team_slots pairs and never past the end of the list,
    // e.g. team_slots 12 with 16 pairs leaves the last four slots without a line.
    for (int k = 0; k < ids.team_slots && k < int(team.size()); ++k) {
        const QString &slot = team[size_t(k)].first;
        // %3 occurs three times and arg fills every occurrence with the slot name, so the slot
        // string appears in the test, the getReserved call and the h lookup.
        l << QStringLiteral("         %1.%2 = \"%3\" in StringMap.reserved ? "
                            "_loc2_.getReserved(\"%3\") : _loc2_.h[\"%3\"];")
                 .arg(m(ids.cls), m(team[size_t(k)].second), slot);
    }
    // The final empty string makes the joined text end with a line break.
    l << QStringLiteral("      }") << QStringLiteral("   }") << QStringLiteral("}") << QString();
    return l.join(QLatin1Char('\n'));
}

// Puts the colour-scheme class first, then two classes that each share only part of its shape: one
// imports StringMap alone, the other imports the four maps plus a fifth and has a Vector field
// named NO_COLOR_SCHEME.
FakeSwf game_main_swf(const GameIds &ids) {
    FakeSwf swf;
    ClassDef scheme;
    scheme.name = ids.cls;
    scheme.as_text = colour_scheme_class_as(ids);
    swf.classes.push_back(scheme);

    ClassDef registry; // imports only one of the four maps
    registry.name = QStringLiteral("_-Pp4");
    registry.as_text =
        QStringLiteral("package\n{\n   import haxe.ds.StringMap;\n   \n   public class "
                       "§_-Pp4§\n   {\n      public var §_-aQ§:Array;\n   }\n}\n");
    swf.classes.push_back(registry);

    ClassDef map; // the four maps and a fifth import
    map.name = QStringLiteral("BalancedTree");
    map.package = QStringLiteral("haxe.ds");
    map.as_text =
        QStringLiteral("package haxe.ds\n{\n   import haxe.IMap;\n   import haxe.ds.EnumValueMap;\n"
                       "   import haxe.ds.IntMap;\n   import haxe.ds.StringMap;\n"
                       "   import haxe.ds.TreeNode;\n   \n   public class BalancedTree\n   {\n"
                       "      public static var NO_COLOR_SCHEME:Vector.<int>;\n"
                       "      public var root:Array;\n   }\n}\n");
    swf.classes.push_back(map);
    return swf;
}

} // namespace ffdec_double
