/*
 * Builds the three kinds of operation result and turns one into the map the page reads. ok and
 * failed give the full record. brief sets short_form, so to_variant stops after success and
 * message and leaves out output_path and injected.
 */
#include "op_result.h"

namespace common {

OpResult OpResult::ok(QString message, std::optional<QString> output_path, bool injected)
{
    return {true, std::move(message), std::move(output_path), injected, false};
}

OpResult OpResult::failed(QString message)
{
    return {false, std::move(message), std::nullopt, false, false};
}

OpResult OpResult::brief(bool success, QString message)
{
    return {success, std::move(message), std::nullopt, false, true};
}

QVariantMap OpResult::to_variant() const
{
    QVariantMap map;
    map.insert("success", success);
    map.insert("message", message);
    if (short_form)
        return map;
    map.insert("output_path", output_path ? QVariant(*output_path) : QVariant());
    map.insert("injected", injected);
    return map;
}

} // namespace common
