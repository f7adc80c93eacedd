#pragma once
// The exposure line that the register-write stand-in publishes for the capture stand-in:
// a small named shared-memory section holding one 64-bit word, written and read atomically:
// the high half counts the publications, the low half is the exposure line.
#include <windows.h>

#include <cstdint>
#include <optional>

#include "standins/common/Standin.h"

namespace veltrane::standins {

inline constexpr wchar_t kExposureSectionName[] = L"Local\\VeltraneBenchExposure";
inline constexpr std::uint32_t kExposureMagic = 0x58454256;  // "VBEX"

struct ExposureRecord {
    std::uint32_t magic;
    std::uint32_t version;
    volatile LONG64 packed;  // (sequence << 32) | (uint32) exposure line
};

struct ExposureReading {
    std::uint32_t sequence = 0;      // 0: nothing published since the section was made
    std::int32_t exposureLine = 0;
};

inline void UnmapView(void* p) { ::UnmapViewOfFile(p); }

// Opens the section, making it when it does not exist yet. Both stand-ins keep it open for
// their whole life, so a publication survives the panel closing while the camera runs.
class ExposureChannel {
public:
    ExposureChannel();
    // Publishes a new exposure line; returns its sequence number (1 for the first).
    std::uint32_t Publish(std::int32_t exposureLine);
    ExposureReading Read() const;

    // Opens an existing section only (for tests); empty when no stand-in made it.
    static std::optional<ExposureReading> Peek();

private:
    UniqueHandle mapping_;
    winui::UniqueHandleOf<void*, &UnmapView> view_;
    ExposureRecord* record() const { return static_cast<ExposureRecord*>(view_.get()); }
};

}  // namespace veltrane::standins
