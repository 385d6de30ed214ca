// A contract double of FFDec's command line (JPEXS Free Flash Decompiler 25/26), for the
// tests: same arguments, exit statuses, printed lines and output files and folders as the
// real tool for the commands the program uses, on "SWF" files of its own (fake_swf.h).
// README.md beside this file lists what maps to what and where the double simplifies.

#include "fake_swf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>
#include <cstdlib>

using namespace ffdec_double;

namespace {

// Line break used in exported script files.
const char *const CRLF = "\r\n";

// Writes one line and flushes at once, so a caller reading the pipe gets every line printed before
// a later std::abort in crash_if.
void out(const QString &line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Same as out, for stderr, flushed at once for the same reason.
void err(const QString &line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}

// Settings from options given before the command; QMap keeps config keys sorted, which fixes the
// order of the "Config ... set to" lines.
struct Options {
    QMap<QString, QString> config;
    QStringList select;
    QString format; // "script:pcode" or "script:as"
};

// Turning CR LF into LF first keeps existing CR LF from becoming CR CR LF, e.g. "a\r\nb\nc"
// becomes "a\r\nb\r\nc".
QString crlf(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.replace(QLatin1String("\n"), QLatin1String(CRLF));
}

// FFDec writes a name that is not a plain identifier between section signs, in the text and
// in the file name.
QString shown_name(const QString &name) {
    // Plain means a letter, underscore or dollar followed by letters, digits, underscores or
    // dollars; "_-9Zz" has a hyphen, so it comes out as §_-9Zz§.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
    return plain.match(name).hasMatch() ? name : QStringLiteral("§") + name + QStringLiteral("§");
}

// Each package part becomes a nested folder under scripts, e.g. package ui.menu gives
// <out>/scripts/ui/menu; a top-level class goes directly into scripts.
QString class_folder(const QString &out_dir, const ClassDef &cls) {
    QString folder = QDir(out_dir).filePath(QStringLiteral("scripts"));
    if (!cls.package.isEmpty())
        for (const QString &part : cls.package.split(QLatin1Char('.')))
            folder = QDir(folder).filePath(shown_name(part));
    return folder;
}

// P-code as FFDec prints it back: its own indentation by keyword, no comments, no blank lines.
QStringList pcode_outline(const QString &pcode, int indent) {
    // An "end ;" line closes a level before it is printed, while method, body and code open one
    // after, so each end line lines up with its opener; with indent 9, body sits at 12 spaces,
    // code at 15 and its instructions at 18.
    QStringList lines;
    int depth = 0;
    for (QString line : pcode.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        // Blank lines and lines starting with ';' are dropped, so they never appear in the printed
        // body.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1String("end ;")))
            --depth;
        // Depth is clamped at zero, so extra end lines never give negative padding.
        lines << QString(indent + 3 * std::max(depth, 0), QLatin1Char(' ')) + line;
        if (line == QLatin1String("method") || line == QLatin1String("body") ||
            line == QLatin1String("code"))
            ++depth;
    }
    return lines;
}

// A verbatim class text wins and only has its line breaks turned into CR LF; otherwise the class
// is generated, and show_body_ids adds the index comment from which callers read a body index.
QString as_text(const ClassDef &cls, bool show_body_ids) {
    if (cls.as_text)
        return crlf(*cls.as_text);
    QStringList l;
    l << (cls.package.isEmpty() ? QStringLiteral("package")
                                : QStringLiteral("package ") + cls.package);
    l << QStringLiteral("{") << QStringLiteral("   import flash.display.MovieClip;")
      << QStringLiteral("   ");
    l << QStringLiteral("   public class %1 extends %2").arg(shown_name(cls.name), cls.extends);
    l << QStringLiteral("   {");
    for (const Method &m : cls.methods) {
        l << QStringLiteral("      ");
        l << (m.constructor
                  ? QStringLiteral("      public function %1()").arg(shown_name(cls.name))
                  : QStringLiteral("      public function %1() : void").arg(shown_name(m.name)));
        l << QStringLiteral("      {");
        if (show_body_ids)
            l << QStringLiteral("         // method body index: %1 method index: %2")
                     .arg(m.body_index)
                     .arg(m.method_index);
        if (m.constructor)
            l << QStringLiteral("         super();");
        l << QStringLiteral("      }");
    }
    // FFDec ends a script with an empty line.
    l << QStringLiteral("   }") << QStringLiteral("}") << QString() << QString();
    // The two trailing empty strings make the text end with CR LF CR LF, that is, with one empty
    // line.
    return l.join(QLatin1String(CRLF));
}

// Unlike as_text, ignores a verbatim text and always lists every method with its P-code, indented
// inside the method braces; the text ends with a single CR LF.
QString pcode_text(const ClassDef &cls) {
    QStringList l;
    l << (cls.package.isEmpty() ? QStringLiteral("package")
                                : QStringLiteral("package ") + cls.package);
    l << QStringLiteral("{");
    l << QStringLiteral("   public class %1 extends %2").arg(shown_name(cls.name), cls.extends);
    l << QStringLiteral("   {");
    for (const Method &m : cls.methods) {
        l << QStringLiteral("      ");
        l << (m.constructor
                  ? QStringLiteral("      public function %1()").arg(shown_name(cls.name))
                  : QStringLiteral("      public function %1() : void").arg(shown_name(m.name)));
        l << QStringLiteral("      {");
        l << pcode_outline(m.pcode, 9);
        l << QStringLiteral("      }");
    }
    l << QStringLiteral("   }") << QStringLiteral("}") << QString();
    return l.join(QLatin1String(CRLF));
}

// Creates missing folders and overwrites any existing file; returns false only when the file
// cannot be opened.
bool write_text(const QString &path, const QString &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.toUtf8());
    return true;
}

// With no -selectclass every class is chosen; otherwise a class flagged selectclass_misses never
// is. A pattern ending in * matches by prefix of the qualified name, e.g. "ui.*" chooses
// ui.menu.MenuScreen, and any other pattern must equal it, so the bare name of a packaged class
// does not match.
bool selected(const Options &options, const ClassDef &cls) {
    if (options.select.isEmpty())
        return true;
    if (cls.selectclass_misses)
        return false;
    for (const QString &pattern : options.select) {
        if (pattern.endsWith(QLatin1Char('*'))) {
            if (cls.qualified_name().startsWith(pattern.chopped(1)))
                return true;
        } else if (cls.qualified_name() == pattern) {
            return true;
        }
    }
    return false;
}

// Aborts the process with no normal exit status when the fault list names this command.
void crash_if(const FakeSwf &swf, const char *what) {
    if (swf.faults.crash_on.contains(QLatin1String(what)))
        std::abort();
}

// The config lines print before the file is checked, so a failed load still reports them, and
// export_quiet silences all stdout. Returns 1 when the file cannot be read or a script cannot be
// written, otherwise the export_exit fault, 0 by default.
int do_export(const Options &options, const QString &types, const QString &out_dir,
              const QString &swf_path) {
    const auto swf = FakeSwf::load(swf_path);
    if (swf)
        crash_if(*swf, "export");
    // A file that failed to load cannot be quiet, so its config lines are always printed.
    const bool quiet = swf && swf->faults.export_quiet;
    if (!quiet)
        for (auto it = options.config.cbegin(); it != options.config.cend(); ++it)
            out(QStringLiteral("Config %1 set to %2").arg(it.key(), it.value()));
    if (!swf) {
        err(QStringLiteral("Error: cannot read SWF file %1").arg(swf_path));
        return 1;
    }
    if (!quiet)
        out(QStringLiteral("JPEXS Free Flash Decompiler v.25.0.0\n"
                           "------------------------------------\n"
                           "Exporting scripts..."));
    const bool pcode = options.format == QLatin1String("script:pcode");
    const bool show_ids =
        options.config.value(QStringLiteral("showMethodBodyId")) == QLatin1String("true");
    // Scripts are written only when the comma-separated types list contains script; any other
    // types print the start and finish lines and write nothing.
    if (types.split(QLatin1Char(',')).contains(QLatin1String("script"))) {
        // Choosing every class first gives the total for the n/total progress lines.
        std::vector<const ClassDef *> chosen;
        for (const ClassDef &cls : swf->classes)
            if (selected(options, cls))
                chosen.push_back(&cls);
        int n = 0;
        for (const ClassDef *cls : chosen) {
            // The file name uses the same section-sign form as the text, e.g.
            // <out>/scripts/§_-9Zz§.as for a top-level class.
            const QString base = QDir(class_folder(out_dir, *cls)).filePath(shown_name(cls->name));
            // Any format other than script:pcode, including none at all, writes ActionScript.
            const bool ok = pcode
                                ? write_text(base + QStringLiteral(".pcode"), pcode_text(*cls))
                                : write_text(base + QStringLiteral(".as"), as_text(*cls, show_ids));
            if (!ok) {
                err(QStringLiteral("Cannot write %1").arg(base));
                return 1;
            }
            if (!quiet)
                out(QStringLiteral("Exported script %1/%2 %3, 00:00.001")
                        .arg(++n)
                        .arg(chosen.size())
                        .arg(cls->qualified_name()));
        }
    }
    if (!quiet)
        out(QStringLiteral("Export finished. Total export time: 00:00.001\nOK"));
    // Reached only with a loaded file; the status comes from the fault settings, so a test can
    // make a complete export report failure.
    return swf->faults.export_exit;
}

// What FFDec's P-code parser accepts as instruction names (the AVM2 set, abridged to what
// menu files and the program's method bodies use).
const QSet<QString> &instructions() {
    // Built once on first use; a body containing any instruction not listed here is rejected by
    // pcode_error.
    static const QSet<QString> known = [] {
        QSet<QString> set;
        for (const char *name : {"add",
                                 "add_i",
                                 "astype",
                                 "astypelate",
                                 "bitand",
                                 "bitnot",
                                 "bitor",
                                 "bitxor",
                                 "call",
                                 "callmethod",
                                 "callproperty",
                                 "callproplex",
                                 "callpropvoid",
                                 "callstatic",
                                 "callsuper",
                                 "callsupervoid",
                                 "checkfilter",
                                 "coerce",
                                 "coerce_a",
                                 "coerce_s",
                                 "construct",
                                 "constructprop",
                                 "constructsuper",
                                 "convert_b",
                                 "convert_d",
                                 "convert_i",
                                 "convert_o",
                                 "convert_s",
                                 "convert_u",
                                 "debug",
                                 "debugfile",
                                 "debugline",
                                 "declocal",
                                 "declocal_i",
                                 "decrement",
                                 "decrement_i",
                                 "deleteproperty",
                                 "divide",
                                 "dup",
                                 "equals",
                                 "findproperty",
                                 "findpropstrict",
                                 "getdescendants",
                                 "getglobalscope",
                                 "getlex",
                                 "getlocal",
                                 "getlocal0",
                                 "getlocal1",
                                 "getlocal2",
                                 "getlocal3",
                                 "getproperty",
                                 "getscopeobject",
                                 "getslot",
                                 "getsuper",
                                 "greaterequals",
                                 "greaterthan",
                                 "hasnext",
                                 "hasnext2",
                                 "ifeq",
                                 "iffalse",
                                 "ifge",
                                 "ifgt",
                                 "ifle",
                                 "iflt",
                                 "ifne",
                                 "ifnge",
                                 "ifngt",
                                 "ifnle",
                                 "ifnlt",
                                 "ifstricteq",
                                 "ifstrictne",
                                 "iftrue",
                                 "in",
                                 "inclocal",
                                 "inclocal_i",
                                 "increment",
                                 "increment_i",
                                 "initproperty",
                                 "instanceof",
                                 "istype",
                                 "istypelate",
                                 "jump",
                                 "kill",
                                 "label",
                                 "lessequals",
                                 "lessthan",
                                 "lookupswitch",
                                 "lshift",
                                 "modulo",
                                 "multiply",
                                 "multiply_i",
                                 "negate",
                                 "negate_i",
                                 "newactivation",
                                 "newarray",
                                 "newcatch",
                                 "newclass",
                                 "newfunction",
                                 "newobject",
                                 "nextname",
                                 "nextvalue",
                                 "nop",
                                 "not",
                                 "pop",
                                 "popscope",
                                 "pushbyte",
                                 "pushdouble",
                                 "pushfalse",
                                 "pushint",
                                 "pushnamespace",
                                 "pushnan",
                                 "pushnull",
                                 "pushscope",
                                 "pushshort",
                                 "pushstring",
                                 "pushtrue",
                                 "pushuint",
                                 "pushundefined",
                                 "pushwith",
                                 "returnvalue",
                                 "returnvoid",
                                 "rshift",
                                 "setlocal",
                                 "setlocal0",
                                 "setlocal1",
                                 "setlocal2",
                                 "setlocal3",
                                 "setproperty",
                                 "setslot",
                                 "setsuper",
                                 "strictequals",
                                 "subtract",
                                 "subtract_i",
                                 "swap",
                                 "throw",
                                 "typeof",
                                 "urshift"})
            set.insert(QLatin1String(name));
        return set;
    }();
    return known;
}

// The first unknown instruction, as FFDec reports it; nothing when the text parses.
std::optional<QString> pcode_error(const QString &text) {
    // Only lines between "code" and "end ; code" are checked, and a line like "label1:" is a jump
    // target, not an instruction; the instruction name is the text before the first space.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*:$"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool in_code = false;
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line == QLatin1String("code")) {
            in_code = true;
            continue;
        }
        if (line.startsWith(QLatin1String("end ; code"))) {
            in_code = false;
            continue;
        }
        if (!in_code || label.match(line).hasMatch())
            continue;
        const QString name = line.section(QLatin1Char(' '), 0, 0);
        if (!instructions().contains(name))
            return QStringLiteral("Invalid instruction name:%1 on line %2").arg(name).arg(n + 1);
    }
    return std::nullopt;
}

// Returns an empty string for a file that cannot be opened, which pcode_error accepts, so
// do_replace then stores an empty body; a leading byte order mark is stripped.
QString read_text(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Arguments are the input file, the output file, then either pairs of shape id and SVG file or a
// class name, P-code file and body index. Exits 2 when the input is not a fake SWF, 1 on any other
// error, 0 on success; each replacement is logged in replaced, and the whole file, log included,
// is saved to the output.
int do_replace(const QStringList &args) {
    // The header line prints before any check, so it appears even for bad parameters.
    out(QStringLiteral("Replace AS3 PCode"));
    // Below four arguments there is neither a shape pair nor a script triple; exactly four can
    // still fail in the script branch, which needs three after the file names.
    if (args.size() < 4) {
        err(QStringLiteral("Bad -replace parameters"));
        return 1;
    }
    auto swf = FakeSwf::load(args[0]);
    if (!swf) {
        err(QStringLiteral("Error: cannot read SWF file %1").arg(args[0]));
        return 2;
    }
    crash_if(*swf, "replace");
    const QString out_path = args[1];
    const QStringList rest = args.mid(2);

    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    // A first argument made only of digits selects the shape form, so a class whose name is all
    // digits would be taken as a shape id.
    if (number.match(rest[0]).hasMatch()) {
        // Shapes: pairs of character id and SVG file.
        if (rest.size() % 2 != 0) {
            err(QStringLiteral("Bad -replace parameters"));
            return 1;
        }
        // Pairs are handled in order and an error stops at once; nothing is saved until the loop
        // ends, so earlier pairs reach no file.
        for (int k = 0; k < rest.size(); k += 2) {
            const int id = rest[k].toInt();
            if (!swf->shapes.count(id)) {
                err(QStringLiteral("CharacterId does not exist"));
                return 1;
            }
            if (!QFileInfo::exists(rest[k + 1])) {
                err(QStringLiteral("File does not exist: %1").arg(rest[k + 1]));
                return 1;
            }
            swf->shapes[id] = read_text(rest[k + 1]);
            swf->replaced.push_back({rest[k], -1, rest[k + 1], swf->shapes[id]});
        }
    } else {
        if (rest.size() != 3) {
            err(QStringLiteral("Bad -replace parameters"));
            return 1;
        }
        // find_class accepts the bare or the qualified class name.
        ClassDef *cls = swf->find_class(rest[0]);
        if (!cls) {
            err(QStringLiteral("%1 is not a valid script name").arg(rest[0]));
            return 1;
        }
        bool ok = false;
        // A non-numeric index leaves ok false, so no method matches and the out-of-range error
        // repeats the text as given; when several methods share the index the last one is taken.
        const int index = rest[2].toInt(&ok);
        Method *method = nullptr;
        for (Method &m : cls->methods)
            if (ok && m.body_index == index)
                method = &m;
        if (!method) {
            err(QStringLiteral("Method body index %1 out of range").arg(rest[2]));
            return 1;
        }
        // Like FFDec, a P-code file that does not exist leaves the method empty.
        const QString text = read_text(rest[1]);
        if (const auto error = pcode_error(text)) {
            err(*error);
            return 1;
        }
        method->pcode = text;
        swf->replaced.push_back({cls->name, index, rest[1], text});
    }
    // With this fault the process reports success but the output file is neither created nor
    // changed.
    if (swf->faults.replace_no_output)
        return 0;
    if (!swf->save(out_path)) {
        err(QStringLiteral("Cannot write %1").arg(out_path));
        return 1;
    }
    return 0;
}

} // namespace

// Options before the command are collected in any order; the first -export with three following
// arguments, or any -replace, runs at once and its status is returned, so later arguments are
// ignored. An unknown option, or one lacking its value, ends with status 1.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    Options options;
    for (int k = 0; k < args.size(); ++k) {
        const QString &arg = args[k];
        const bool has_value = k + 1 < args.size();
        if (arg == QLatin1String("-config") && has_value) {
            // Each comma-separated key=value sets one entry with everything after the first = as
            // its value, e.g. showMethodBodyId=true; a repeated key keeps the last value.
            for (const QString &pair : args[++k].split(QLatin1Char(','), Qt::SkipEmptyParts))
                options.config[pair.section(QLatin1Char('='), 0, 0)] =
                    pair.section(QLatin1Char('='), 1);
        } else if (arg == QLatin1String("-selectclass") && has_value) {
            // A later -selectclass replaces the earlier list instead of adding to it.
            options.select = args[++k].split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (arg == QLatin1String("-format") && has_value) {
            options.format = args[++k];
        } else if ((arg == QLatin1String("-onerror") || arg == QLatin1String("-exportTimeout") ||
                    arg == QLatin1String("-exportFileTimeout")) &&
                   has_value) {
            ++k; // accepted; the double never times out and has no errors to ignore
        } else if (arg == QLatin1String("-export") && k + 3 < args.size()) {
            return do_export(options, args[k + 1], args[k + 2], args[k + 3]);
        } else if (arg == QLatin1String("-replace")) {
            // -replace takes all the remaining arguments, however many.
            return do_replace(args.mid(k + 1));
        } else {
            err(QStringLiteral("Unknown or incomplete parameter: %1").arg(arg));
            return 1;
        }
    }
    // Reached when only options were given, or no arguments at all.
    err(QStringLiteral("No command given"));
    return 1;
}
