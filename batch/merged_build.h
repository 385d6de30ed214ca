#pragma once

#include "scheme_engine/scheme_tables.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace AppBatch {

// Scheme name -> pushbyte, in the order the names were first recorded.
class PushbyteMap {
public:
    using Entry = std::pair<QString, qint64>;

    const qint64 *find(const QString &name) const;
    // Sets the number of a name, in place when it is there, else at the end.
    void set(const QString &name, qint64 number);
    bool holds_number(qint64 number) const;
    const std::vector<Entry> &entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }

private:
    std::vector<Entry> m_entries;
};

// The per-scheme P-code file names in the folder (not the merged file), sorted without
// regard to case. Throws common::AppError when the folder or the files are missing.
QStringList find_pcode_files(const QString &folder);

// The scheme name of a per-scheme file name: the name without its last extension.
QString _scheme_name_of(const QString &file_name);

// The 35 colours of one per-scheme P-code file. Throws common::AppError.
AppPublic::ColorTable extract_colors(const QString &path);

// pushbyte_map.json of the pipeline folder; empty when missing or unreadable (verbose).
PushbyteMap load_pushbyte_map();
// Writes the map whole; a failure is reported (verbose) and otherwise ignored.
void save_pushbyte_map(const PushbyteMap &map);

void print_old_color_options();

// Asks on the console for one number per name, in order, and saves the answers in the
// map file. Throws common::AppError when no number is free for a new name or the input
// ends.
PushbyteMap ask_pushbyte_numbers(const QStringList &names);

// Step 3: merges the per-scheme files into MultiColorSwap.pcode (CR LF) with the numbers
// chosen; returns its absolute path.
QString run_build_multicolor(const QString &class_name, const QString &cst_vector,
                             const QString &u32_array);

} // namespace AppBatch
