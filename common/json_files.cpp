/*
 * Turns JSON values into bytes in one of three layouts, parses bytes back, and reads or writes
 * whole files through file_io. Manifest gets a one-space indent and the others two; only Store
 * keeps non-ASCII characters. Invalid UTF-8 inside strings is replaced rather than throwing. The
 * reading side never throws: any failure gives nothing or an empty object.
 */
#include "json_files.h"

#include "file_io.h"

namespace common {

QByteArray dump_json(const ordered_json &value, JsonLayout layout)
{
    const int indent = layout == JsonLayout::Manifest ? 1 : 2;
    const bool ascii = layout != JsonLayout::Store;
    const std::string text =
        value.dump(indent, ' ', ascii, ordered_json::error_handler_t::replace);
    return QByteArray::fromStdString(text);
}

void save_json_file(const QString &path, const ordered_json &value, JsonLayout layout)
{
    write_file_atomic(path, dump_json(value, layout));
}

// With exceptions turned off, a syntax error comes back as a discarded value instead of being
// thrown.
std::optional<ordered_json> parse_json(const QByteArray &text)
{
    ordered_json value = ordered_json::parse(text.constBegin(), text.constEnd(), nullptr,
                                             /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

ordered_json load_json_object(const QString &path)
{
    const auto bytes = read_file(path);
    if (!bytes)
        return ordered_json::object();
    auto value = parse_json(*bytes);
    if (!value || !value->is_object())
        return ordered_json::object();
    return std::move(*value);
}

} // namespace common
