#pragma once

#include <QString>

#include <stdexcept>

namespace common {

// Base of the program's failure types: one message, written for the user, that callers
// show unchanged.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Raised by the injector and the relinker.
class InjectError : public AppError {
public:
    using AppError::AppError;
};

// Raised by the identifier rewrite.
class UpdateError : public AppError {
public:
    using AppError::AppError;
};

// Raised by the content sync.
class SyncError : public AppError {
public:
    using AppError::AppError;
};

// A file that could not be read, written, copied or removed.
class FileError : public AppError {
public:
    using AppError::AppError;
};

// Ends a command early with an exit status. Deliberately not a std::exception: handlers
// for ordinary failures (catch std::exception) must not swallow it, only handlers that
// name it.
class Stop {
public:
    explicit Stop(int status, QString message = {})
        : m_status(status)
        , m_message(std::move(message))
    {}
    int status() const { return m_status; }
    const QString &message() const { return m_message; }

private:
    int m_status;
    QString m_message;
};

// The text of any failure caught as std::exception, for "{error}" in messages.
QString error_text(const std::exception &e);

} // namespace common
