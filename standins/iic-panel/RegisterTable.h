#pragma once
// The panel's 256 registers. Register and value travel as hexadecimal texts; the exposure line
// is latched when register 20 receives 01, as the sensor does on its group-hold write.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace veltrane::standins {

inline constexpr std::uint8_t kExposureLowRegister = 0x10;
inline constexpr std::uint8_t kExposureHighRegister = 0x11;
inline constexpr std::uint8_t kLatchRegister = 0x20;
inline constexpr std::uint8_t kLatchValue = 0x01;

struct WriteOutcome {
    enum class Kind { Stored, BadRegister, BadValue } kind = Kind::Stored;
    std::optional<std::int32_t> latchedExposureLine;  // set when this write latched the exposure
};

class RegisterTable {
public:
    // One or two hexadecimal digits, either case, nothing else.
    static std::optional<std::uint8_t> ParseHexByte(std::string_view text);

    // A bad register or value text changes nothing.
    WriteOutcome Write(std::string_view reg, std::string_view value);
    std::uint8_t At(std::uint8_t reg) const { return regs_[reg]; }
    std::int32_t ExposureLine() const {
        return (static_cast<std::int32_t>(regs_[kExposureHighRegister]) << 8) | regs_[kExposureLowRegister];
    }

private:
    std::array<std::uint8_t, 256> regs_{};
};

}  // namespace veltrane::standins
