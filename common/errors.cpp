/*
 * Gives a failure's user text: an AppError's own message, otherwise what() decoded as UTF-8.
 */
#include "errors.h"

namespace common {

QString error_text(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

} // namespace common
