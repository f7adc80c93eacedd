#include "results/DecimalText.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "results/ResultsValueError.h"

namespace veltrane {

namespace {

std::string ToChars(double value, std::chars_format format, int precision) {
    if (!std::isfinite(value)) throw ResultsValueError("number text of a value that is not finite");
    char buf[400];  // fixed notation of the largest double needs 309 digits
    const auto res = std::to_chars(buf, buf + sizeof buf, value, format, precision);
    if (res.ec != std::errc{}) throw ResultsValueError("number text does not fit");
    std::string text(buf, res.ptr);
    // A negative value that rounds to zero ("-0.0000", "-0") keeps no sign.
    if (!text.empty() && text[0] == '-' && text.find_first_of("123456789") == std::string::npos)
        text.erase(0, 1);
    return text;
}

}  // namespace

std::string FourDecimals(double value) { return ToChars(value, std::chars_format::fixed, 4); }

std::string FourDecimalsOf(std::int64_t tenThousandths) {
    const bool negative = tenThousandths < 0;
    // Magnitude in unsigned arithmetic: -INT64_MIN does not exist as int64.
    const std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(tenThousandths) : static_cast<std::uint64_t>(tenThousandths);
    std::string text;
    if (negative) text += '-';
    text += std::to_string(m / 10000);
    text += '.';
    const auto frac = static_cast<unsigned>(m % 10000);
    for (unsigned place = 1000; place != 0; place /= 10) text += static_cast<char>('0' + frac / place % 10);
    return text;
}

std::string SixDigits(double value) { return ToChars(value, std::chars_format::general, 6); }

}  // namespace veltrane
