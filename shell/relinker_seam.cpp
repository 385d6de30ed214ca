/*
 * Both entry points ignore every argument, log nothing and report failure with the same
 * unavailable message.
 */
#include "relinker_seam.h"

#include "messages.h"

namespace AppLauncher {

common::OpResult update_color_values_normal(const std::optional<QString> &,
                                            const std::optional<QString> &, const QString &,
                                            const std::optional<QString> &, const QString &,
                                            const common::LogFn &) {
    return common::OpResult::brief(false, QString::fromUtf8(msg::UPDATE_COLOR_VALUES_UNAVAILABLE));
}

std::optional<common::OpResult> refresh_identifiers_for_gamebanana(const std::optional<QString> &,
                                                                   const QString &,
                                                                   const common::LogFn &) {
    // The returned optional is engaged, so a caller of this first half always receives a failure
    // to report and never the empty success case.
    return common::OpResult::brief(false, QString::fromUtf8(msg::UPDATE_COLOR_VALUES_UNAVAILABLE));
}

} // namespace AppLauncher
