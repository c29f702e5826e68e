#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// The capture service's own errors; they carry no message.
enum class CaptureError { displayNotFound, windowNotFound };

// Why a capture failed: one of our own errors, or the platform's with its text.
class CaptureFailure {
public:
    CaptureFailure(CaptureError error) : error_(error) {}
    static CaptureFailure platform(QString message) { return CaptureFailure(std::move(message)); }

    std::optional<CaptureError> error() const { return error_; }
    // The text a log line shows for this failure.
    QString message() const {
        if (!error_)
            return message_;
        return QStringLiteral("The operation couldn't be completed. (CaptureError error %1.)")
            .arg(int(*error_));
    }
    bool operator==(const CaptureFailure& other) const = default;

private:
    explicit CaptureFailure(QString message) : message_(std::move(message)) {}
    std::optional<CaptureError> error_;
    QString message_;
};

// A value or the failure that prevented it.
template <typename T> class CaptureResult {
public:
    CaptureResult(T value) : v_(std::move(value)) {}
    CaptureResult(CaptureFailure failure) : v_(std::move(failure)) {}
    CaptureResult(CaptureError error) : v_(CaptureFailure(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const CaptureFailure& failure() const { return std::get<1>(v_); }

private:
    std::variant<T, CaptureFailure> v_;
};
