#pragma once
// The failures that reach the operator. Each carries the exact text the error box shows
// (before the box's full-stop rule). Handlers never catch these: they travel to the
// application's error box.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace veltrane::rtl {

// Base of every failure the application reports with its message text.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
    static EConvertError notAnInteger(const std::string& text) {
        return EConvertError("'" + text + "' is not a valid integer value");
    }
};

class EDivByZero : public Exception {
public:
    EDivByZero() : Exception("Division by zero") {}
};

class EIntOverflow : public Exception {
public:
    EIntOverflow() : Exception("Integer overflow") {}
};

class EStringListError : public Exception {
public:
    explicit EStringListError(std::int64_t index)
        : Exception("List index out of bounds (" + std::to_string(index) + ")") {}
};

class EFOpenError : public Exception {
public:
    explicit EFOpenError(const std::string& path) : Exception("Cannot open file " + path) {}
};

class EInvalidGraphic : public Exception {
public:
    EInvalidGraphic() : Exception("Bitmap image is not valid") {}
};

class EReadError : public Exception {
public:
    EReadError() : Exception("Stream read error") {}
};

// An exposure-line request that the stepping rules cannot turn into a finite, valid sweep.
class EPlanRangeError : public Exception {
public:
    using Exception::Exception;
};

// A failed automation call: the result code and the system's text for it.
class EOleSysError : public Exception {
public:
    EOleSysError(const std::string& message, std::int32_t code) : Exception(message), code_(code) {}
    std::int32_t code() const { return code_; }

private:
    std::int32_t code_;
};

// Any other platform call that failed, with the system's text.
class EOSError : public Exception {
public:
    EOSError(const std::string& message, std::uint32_t code) : Exception(message), code_(code) {}
    std::uint32_t code() const { return code_; }

private:
    std::uint32_t code_;
};

}  // namespace veltrane::rtl
