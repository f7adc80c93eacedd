#pragma once
// Sets the x87 precision control for a scope (24, 53 or 64 bits), as a DLL loaded into the
// process may do; restores the previous control word afterwards.
#include <cstdint>

namespace veltrane::test {

class ScopedX87Precision {
public:
    explicit ScopedX87Precision(int bits) {
#if defined(__x86_64__) || defined(__i386__)
        __asm__ volatile("fnstcw %0" : "=m"(saved_));
        std::uint16_t cw = static_cast<std::uint16_t>(saved_ & ~0x0300u);
        if (bits == 53) cw |= 0x0200;
        else if (bits == 64) cw |= 0x0300;
        __asm__ volatile("fldcw %0" : : "m"(cw));
#else
        (void)bits;
#endif
    }
    ~ScopedX87Precision() {
#if defined(__x86_64__) || defined(__i386__)
        __asm__ volatile("fldcw %0" : : "m"(saved_));
#endif
    }
    ScopedX87Precision(const ScopedX87Precision&) = delete;
    ScopedX87Precision& operator=(const ScopedX87Precision&) = delete;

    static std::uint16_t current() {
        std::uint16_t cw = 0;
#if defined(__x86_64__) || defined(__i386__)
        __asm__ volatile("fnstcw %0" : "=m"(cw));
#endif
        return cw;
    }

private:
    std::uint16_t saved_ = 0;
};

}  // namespace veltrane::test
