#pragma once
// The per-row arithmetic of the picture measures, the burst-pair sums and the frame stacks: small
// functions over a row of bytes, each with exact integer results. Every function exists in a
// plain form that any processor runs, an SSE2 form (the x86-64 baseline) and an AVX2 form; the
// widest the processor offers is chosen once, when first used, and all give the same results
// bit for bit. VELTRANE_KERNELS=portable or =sse2 in the environment caps the choice (to compare
// or to rule out a fault), as UseKernelLevel does in tests.
#include <cstddef>
#include <cstdint>

namespace veltrane {

enum class KernelLevel { Portable = 0, Sse2 = 1, Avx2 = 2 };

// The widest level this build and this processor can run.
KernelLevel BestKernelLevel();
// The level in use.
KernelLevel ActiveKernelLevel();
// Uses `level`, or the best one below it when this processor lacks it; returns the level taken.
KernelLevel UseKernelLevel(KernelLevel level);
const char* KernelLevelName(KernelLevel level);

// The measures of one picture row: the sum of each channel's bytes (blue, green, red), the
// pixels with any byte at 255 and those with any byte at 0. Added to, so a picture's rows can
// share one.
struct MeasureSums {
    std::uint64_t channel[3] = {0, 0, 0};
    std::uint64_t saturated = 0, zero = 0;
};
// Adds the `width` pixels (blue, green, red: 3 x width bytes) of one row.
void AddMeasureRow(const std::uint8_t* bgr, std::size_t width, MeasureSums& sums);

// The sums of one row of a burst pair, per channel (blue, green, red) with d = a - b and
// s = a + b over the row's bytes of shot 1 (a) and shot 2 (b), and the sum of the products of
// the differences of horizontally neighbouring bytes of one channel (d at x - 1 times d at x,
// all channels pooled).
struct PairRowSums {
    std::int64_t d1[3] = {0, 0, 0};
    std::uint64_t d2[3] = {0, 0, 0}, s1[3] = {0, 0, 0}, s2[3] = {0, 0, 0};
    std::int64_t xy = 0;
};
// Adds one row of `width` pixels of each shot; the neighbour products stay inside the row.
void AddPairRow(const std::uint8_t* a, const std::uint8_t* b, std::size_t width, PairRowSums& sums);

// For a frame stack: adds each of n bytes to its own 32-bit sum (sums[i] += bytes[i]). The
// caller keeps the sums from overflowing (at most 16843009 frames of 255).
void AddBytesToSums(const std::uint8_t* bytes, std::size_t n, std::uint32_t* sums);

// For a frame stack: each channel's (blue, green, red) sum of squared bytes and count of bytes
// at 255. Added to, so a frame's rows can share one.
struct StackRowSums {
    std::uint64_t squares[3] = {0, 0, 0};
    std::uint64_t saturated[3] = {0, 0, 0};
};
// Adds one row of `width` pixels (3 x width bytes) to a frame stack: each byte to its own 16-bit
// sum (sums[i] += bgr[i], modulo 2^16: the caller keeps the sums below that), and the row's
// squares and bytes at 255 to `row`. For the stack's first frame (`first`) the bytes are written
// as the sums instead, so fresh memory is only written, never read before.
void AddStackRow(const std::uint8_t* bgr, std::size_t width, std::uint16_t* sums, bool first, StackRowSums& row);

}  // namespace veltrane
