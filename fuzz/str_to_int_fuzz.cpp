// libFuzzer harness for the text-to-integer conversion: every text either converts to the value
// that a second, independent reading of the accepted forms gives, or fails with the conversion's
// own message quoting the whole text. The texts of any 32-bit value convert back to it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/Errors.h"
#include "rtl/Text.h"

namespace {

// Leading blanks; then "0x", "0X", "$", "x" or "X" and 1 to 8 significant hex digits (as an
// unsigned 32-bit pattern), or an optional sign and decimal digits within the signed range.
// Leading zeros never count against the length.
std::optional<std::int32_t> Expected(std::string_view t) {
    t.remove_prefix(std::min(t.find_first_not_of(' '), t.size()));
    std::string_view digits;
    bool hex = true;
    if (t.starts_with("0x") || t.starts_with("0X")) digits = t.substr(2);
    else if (!t.empty() && (t[0] == '$' || t[0] == 'x' || t[0] == 'X')) digits = t.substr(1);
    else hex = false;
    bool negative = false;
    if (!hex) {
        if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
            negative = t[0] == '-';
            t.remove_prefix(1);
        }
        digits = t;
    }
    if (digits.empty()) return std::nullopt;
    const std::string_view allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.find_first_not_of(allowed) != std::string_view::npos) return std::nullopt;
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (digits.size() > (hex ? 8u : 10u)) return std::nullopt;
    const std::uint64_t v = std::stoull(std::string(digits), nullptr, hex ? 16 : 10);
    if (hex) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    if (v > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v));
}

std::optional<std::int32_t> Converted(const std::string& text) {
    try {
        return veltrane::rtl::StrToInt(text);
    } catch (const veltrane::rtl::EConvertError& e) {
        // what() ends at a NUL in the text, as any C string would.
        const std::string message = "'" + text + "' is not a valid integer value";
        if (std::strcmp(e.what(), message.c_str()) != 0) std::abort();
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (Converted(text) != Expected(text)) std::abort();

    if (size >= 4) {
        std::int32_t v;
        std::memcpy(&v, data, 4);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(v));
        const std::string forms[] = {std::to_string(v), "  " + std::to_string(v), std::string("$") + hex,
                                     std::string("0x000") + hex};
        for (const auto& f : forms)
            if (Converted(f) != v) std::abort();
        if (v >= 0 && Converted("+" + std::to_string(v)) != v) std::abort();
    }
    return 0;
}
