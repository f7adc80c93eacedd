#pragma once
// Number texts of the measurement outputs (results file, measure, pair, analyze): '.' as the
// decimal point whatever the locale, and never a "-0.0000" for a value that rounds to zero.
#include <cstdint>
#include <string>

namespace veltrane {

// The value with exactly four decimals. The conversion is the exact decimal expansion of the
// double rounded once (std::to_chars, no locale, no printf), so a value that is already the
// double nearest to n / 10 000 (as ChannelMeanOf gives) prints as n / 10 000 exactly.
// A value that is not finite throws ResultsValueError.
std::string FourDecimals(double value);

// n / 10 000 with exactly four decimals, formed in integers.
std::string FourDecimalsOf(std::int64_t tenThousandths);

// The value with six significant digits, trailing zeros dropped (exponent form only beyond
// 10^6 or below 10^-4, as %g). A value that is not finite throws ResultsValueError.
std::string SixDigits(double value);

}  // namespace veltrane
