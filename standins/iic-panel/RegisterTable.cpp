#include "standins/iic-panel/RegisterTable.h"

namespace veltrane::standins {

std::optional<std::uint8_t> RegisterTable::ParseHexByte(std::string_view text) {
    if (text.empty() || text.size() > 2) return std::nullopt;
    unsigned v = 0;
    for (char c : text) {
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else return std::nullopt;
        v = v * 16 + d;
    }
    return static_cast<std::uint8_t>(v);
}

WriteOutcome RegisterTable::Write(std::string_view reg, std::string_view value) {
    const auto r = ParseHexByte(reg);
    if (!r) return {WriteOutcome::Kind::BadRegister, std::nullopt};
    const auto v = ParseHexByte(value);
    if (!v) return {WriteOutcome::Kind::BadValue, std::nullopt};
    regs_[*r] = *v;
    WriteOutcome out;
    if (*r == kLatchRegister && *v == kLatchValue) out.latchedExposureLine = ExposureLine();
    return out;
}

}  // namespace veltrane::standins
