#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace common {

// What an engine operation hands back to the page. Reset, the developer-mode unlock and
// "Update Color Values" report only `success` and `message` (`short_form`).
struct OpResult {
    bool success = false;
    QString message;
    std::optional<QString> output_path;
    bool injected = false;
    bool short_form = false;

    static OpResult ok(QString message, std::optional<QString> output_path = {},
                       bool injected = false);
    static OpResult failed(QString message);
    static OpResult brief(bool success, QString message);

    // The record as the page sees it: `output_path` null when unset.
    QVariantMap to_variant() const;
};

} // namespace common
