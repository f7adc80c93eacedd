#include "standins/common/ExposureChannel.h"

namespace veltrane::standins {

namespace {

ExposureReading Unpack(LONG64 packed) {
    const auto bits = static_cast<std::uint64_t>(packed);
    return {static_cast<std::uint32_t>(bits >> 32), static_cast<std::int32_t>(static_cast<std::uint32_t>(bits))};
}

LONG64 LoadPacked(const ExposureRecord* r) {
    // A compare-exchange that never matches a real value reads the word atomically.
    return ::InterlockedCompareExchange64(const_cast<LONG64*>(&r->packed), 0, 0);
}

}  // namespace

ExposureChannel::ExposureChannel() {
    mapping_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ExposureRecord),
                                        kExposureSectionName));
    if (!mapping_) ThrowLastError("CreateFileMapping exposure section");
    view_.reset(::MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ExposureRecord)));
    if (!view_) ThrowLastError("MapViewOfFile exposure section");
    // A fresh section is all zeros; whoever comes first stamps it.
    ::InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(&record()->magic), static_cast<LONG>(kExposureMagic), 0);
    record()->version = 1;
}

std::uint32_t ExposureChannel::Publish(std::int32_t exposureLine) {
    for (;;) {
        const LONG64 old = LoadPacked(record());
        const std::uint32_t sequence = Unpack(old).sequence + 1;
        const auto next = static_cast<LONG64>((static_cast<std::uint64_t>(sequence) << 32) |
                                              static_cast<std::uint32_t>(exposureLine));
        if (::InterlockedCompareExchange64(&record()->packed, next, old) == old) return sequence;
    }
}

ExposureReading ExposureChannel::Read() const { return Unpack(LoadPacked(record())); }

std::optional<ExposureReading> ExposureChannel::Peek() {
    UniqueHandle mapping(::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, kExposureSectionName));
    if (!mapping) return std::nullopt;
    winui::UniqueHandleOf<void*, &UnmapView> view(
        ::MapViewOfFile(mapping.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(ExposureRecord)));
    if (!view) return std::nullopt;
    return Unpack(LoadPacked(static_cast<const ExposureRecord*>(view.get())));
}

}  // namespace veltrane::standins
