#pragma once

#include <QString>

namespace AppBatch {

// Converts one colour sheet (x.svg) into a batch scheme file x.xml beside it, replacing
// any file of that name, and returns the path written. Throws common::AppError with the
// reason when the sheet is not one this program understands.
QString parse_svg(const QString &path);

// Converts every *.svg directly in the folder; a sheet that fails is reported (verbose)
// and skipped. Never throws.
void convert_all_svgs(const QString &import_dir);

// The names of the plain files directly in a folder, in the folder's own order.
QStringList _plain_file_names(const QString &dir);

} // namespace AppBatch
