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

// A failure whose text never varies. Tag gives the text and makes each kind a type of its own,
// so that each can be caught by itself.
template <class Tag>
class FixedTextError : public Exception {
public:
    FixedTextError() : Exception(Tag::kText) {}
};

struct DivByZeroText {
    static constexpr const char* kText = "Division by zero";
};
struct IntOverflowText {
    static constexpr const char* kText = "Integer overflow";
};
struct InvalidGraphicText {
    static constexpr const char* kText = "Bitmap image is not valid";
};
struct ReadErrorText {
    static constexpr const char* kText = "Stream read error";
};

using EDivByZero = FixedTextError<DivByZeroText>;
using EIntOverflow = FixedTextError<IntOverflowText>;
using EInvalidGraphic = FixedTextError<InvalidGraphicText>;
using EReadError = FixedTextError<ReadErrorText>;

class EStringListError : public Exception {
public:
    explicit EStringListError(std::int64_t index)
        : Exception("List index out of bounds (" + std::to_string(index) + ")") {}
};

class EFOpenError : public Exception {
public:
    explicit EFOpenError(const std::string& path) : Exception("Cannot open file " + path) {}
};

// An exposure-line request that the stepping rules cannot turn into a finite, valid sweep. It
// carries what was wrong and the two inputs, for the windows to word in the operator's language;
// its text is the command line's.
class EPlanRangeError : public Exception {
public:
    enum class Kind {
        MaxNotPositive,    // Max E.L must be greater than 0
        PartsNotPositive,  // the number of equal parts must be greater than 0
        LeavesRange,       // the last step leaves the 32-bit range
        TooManyParts,      // the exposure line stops advancing
    };
    EPlanRangeError(Kind kind, std::int32_t maxEl, std::int32_t count, const std::string& message)
        : Exception(message), kind_(kind), maxEl_(maxEl), count_(count) {}
    Kind kind() const { return kind_; }
    std::int32_t maxEl() const { return maxEl_; }
    std::int32_t count() const { return count_; }

private:
    Kind kind_;
    std::int32_t maxEl_, count_;
};

// A platform failure: the system's text and the code it gave. Tag makes each kind a type of its own.
template <class Code, class Tag>
class CodedError : public Exception {
public:
    CodedError(const std::string& message, Code code) : Exception(message), code_(code) {}
    Code code() const { return code_; }

private:
    Code code_;
};

struct OleSysTag {};
struct OSTag {};

// A failed automation call: its HRESULT.
using EOleSysError = CodedError<std::int32_t, OleSysTag>;
// Any other platform call that failed: its Win32 error code.
using EOSError = CodedError<std::uint32_t, OSTag>;

}  // namespace veltrane::rtl
