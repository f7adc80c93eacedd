// The AVX2 forms of the row kernels. Each function carries its own target, so this file builds
// with the baseline's flags and none of its code runs unless RowKernels found AVX2.
#include "image/RowKernelsLevels.h"

#if defined(VELTRANE_KERNELS_AVX2)

#include <immintrin.h>

#define VELTRANE_AVX2 __attribute__((target("avx2,popcnt")))

// The lanes are stored unaligned: mingw-w64's GCC does not align the stack to 32 bytes, so an
// aligned store to a local could fault there.

namespace veltrane::kernels {

namespace {

// A pixel's first bit in a block's 96-bit match mask (one bit a byte, 32 pixels), split into
// the low 64 bits and the high 32: bits 0, 3, ..., 63, then 66, 69, ..., 93.
constexpr std::uint64_t kFirstLow = 0x9249249249249249ull;
constexpr std::uint64_t kFirstHigh = 0x24924924ull;

// The pixels of a 96-byte block with any byte matching (one mask bit per byte, m0..m2 for the
// block's three vectors): each pixel's three bits or-ed into its first, and those counted.
VELTRANE_AVX2 inline std::uint64_t PixelsMatching(std::uint32_t m0, std::uint32_t m1, std::uint32_t m2) {
    const std::uint64_t low = m0 | (std::uint64_t{m1} << 32);
    const std::uint64_t high = m2;
    const std::uint64_t anyLow = low | (low >> 1) | (high << 63) | (low >> 2) | (high << 62);
    const std::uint64_t anyHigh = high | (high >> 1) | (high >> 2);
    return static_cast<std::uint64_t>(_mm_popcnt_u64(anyLow & kFirstLow) + _mm_popcnt_u64(anyHigh & kFirstHigh));
}

// Sixteen bytes widened to 16-bit lanes.
VELTRANE_AVX2 inline __m256i Widened(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

VELTRANE_AVX2 inline std::uint32_t Matches(__m256i v, __m256i value) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, value)));
}

}  // namespace

// 32 pixels (96 bytes, three vectors) at a time. The channel sums: the even and the odd bytes of
// each vector go to 16-bit lanes of their own sums (lane i of vector q's even sum always holds
// byte 2i of the vector, channel (2q + 2i) mod 3); every kFlush blocks, before a lane could pass
// 65535, each lane is added to its channel. The saturated and zero pixels: the byte matches as
// bit masks, each pixel's three bits or-ed and counted.
VELTRANE_AVX2 void MeasureAvx2(const std::uint8_t* bgr, std::size_t width, MeasureSums& r) {
    constexpr std::size_t kFlush = 128;  // 128 x 255 < 65536
    const std::size_t blocks = width / 32;
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi8(static_cast<char>(0xFF));
    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    std::uint64_t saturated = 0, nil = 0;
    for (std::size_t done = 0; done < blocks;) {
        const std::size_t end = done + (blocks - done < kFlush ? blocks - done : kFlush);
        __m256i sums[3][2];
        for (auto& q : sums) q[0] = q[1] = zero;
        for (; done < end; ++done) {
            const std::uint8_t* p = bgr + 96 * done;
            __m256i v[3];
            for (int q = 0; q < 3; ++q) {
                v[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * q));
                sums[q][0] = _mm256_add_epi16(sums[q][0], _mm256_and_si256(v[q], lowByte));
                sums[q][1] = _mm256_add_epi16(sums[q][1], _mm256_srli_epi16(v[q], 8));
            }
            saturated += PixelsMatching(Matches(v[0], full), Matches(v[1], full), Matches(v[2], full));
            nil += PixelsMatching(Matches(v[0], zero), Matches(v[1], zero), Matches(v[2], zero));
        }
        std::uint16_t lanes[16];
        for (int q = 0; q < 3; ++q)
            for (int odd = 0; odd < 2; ++odd) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), sums[q][odd]);
                for (int i = 0; i < 16; ++i) r.channel[(2 * q + 2 * i + odd) % 3] += lanes[i];
            }
    }
    r.saturated += saturated;
    r.zero += nil;
    MeasurePixels(bgr, 32 * blocks, width, r);
}

// 32 pixels (96 bytes) at a time, in six pieces of sixteen bytes widened to 16-bit lanes: lane i
// of piece k holds byte 16k + i, channel (k + i) mod 3, so pieces k and k + 3 share a lane
// pattern ("phase" k mod 3). Per phase: sums of d and s in 16-bit lanes, and of d^2 and s^2 in
// 32-bit lanes, the even and the odd lanes' squares apart (pmaddwd with the other lane zeroed),
// so each 32-bit lane stays with one channel. Every kFlush blocks, before a 16-bit lane could
// overflow (2 x 510 per block), each lane is added to its channel. The neighbour products: each
// piece against the same piece read three bytes on, so a block's pairs reach three bytes past
// its end; the blocks stop where that would leave the row.
VELTRANE_AVX2 void PairAvx2(const std::uint8_t* a, const std::uint8_t* b, std::size_t width, PairRowSums& r) {
    constexpr std::size_t kFlush = 64;
    const std::size_t blocks = width == 0 ? 0 : (width - 1) / 32;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i evenLanes = _mm256_set1_epi32(0xFFFF);
    for (std::size_t done = 0; done < blocks;) {
        const std::size_t end = done + (blocks - done < kFlush ? blocks - done : kFlush);
        __m256i sumD[3], sumS[3], d2[3][2], s2[3][2];
        for (int phase = 0; phase < 3; ++phase) sumD[phase] = sumS[phase] = d2[phase][0] = d2[phase][1] = s2[phase][0] = s2[phase][1] = zero;
        __m256i xy = zero;
        for (; done < end; ++done) {
            for (int k = 0; k < 6; ++k) {
                const std::size_t at = 96 * done + 16 * k;
                const int phase = k % 3;
                const __m256i va = Widened(a + at), vb = Widened(b + at);
                const __m256i d = _mm256_sub_epi16(va, vb), s = _mm256_add_epi16(va, vb);
                sumD[phase] = _mm256_add_epi16(sumD[phase], d);
                sumS[phase] = _mm256_add_epi16(sumS[phase], s);
                d2[phase][0] = _mm256_add_epi32(d2[phase][0], _mm256_madd_epi16(d, _mm256_and_si256(d, evenLanes)));
                d2[phase][1] = _mm256_add_epi32(d2[phase][1], _mm256_madd_epi16(d, _mm256_andnot_si256(evenLanes, d)));
                s2[phase][0] = _mm256_add_epi32(s2[phase][0], _mm256_madd_epi16(s, _mm256_and_si256(s, evenLanes)));
                s2[phase][1] = _mm256_add_epi32(s2[phase][1], _mm256_madd_epi16(s, _mm256_andnot_si256(evenLanes, s)));
                const __m256i next = _mm256_sub_epi16(Widened(a + at + 3), Widened(b + at + 3));
                xy = _mm256_add_epi32(xy, _mm256_madd_epi16(d, next));
            }
        }
        std::int16_t d16[16];
        std::uint16_t s16[16];
        std::uint32_t squares[8];
        for (int phase = 0; phase < 3; ++phase) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d16), sumD[phase]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(s16), sumS[phase]);
            for (int i = 0; i < 16; ++i) {
                r.d1[(phase + i) % 3] += d16[i];
                r.s1[(phase + i) % 3] += s16[i];
            }
            for (int odd = 0; odd < 2; ++odd) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(squares), d2[phase][odd]);
                for (int j = 0; j < 8; ++j) r.d2[(phase + 2 * j + odd) % 3] += squares[j];
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(squares), s2[phase][odd]);
                for (int j = 0; j < 8; ++j) r.s2[(phase + 2 * j + odd) % 3] += squares[j];
            }
        }
        std::int32_t products[8];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(products), xy);
        for (const std::int32_t p : products) r.xy += p;
    }
    // The blocks took the pairs up to pixel 32 x blocks as the right one.
    PairPixels(a, b, 32 * blocks, width, false, r);
}

VELTRANE_AVX2 void AddBytesAvx2(const std::uint8_t* bytes, std::size_t n, std::uint32_t* sums) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + i)));
        __m256i* at = reinterpret_cast<__m256i*>(sums + i);
        _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), v));
    }
    AddBytesPortable(bytes + i, n - i, sums + i);
}

// 32 pixels (96 bytes) at a time, in six pieces of sixteen bytes widened to 16-bit lanes: lane i
// of piece k holds byte 16k + i, channel (k + i) mod 3, so pieces k and k + 3 share a lane
// pattern ("phase" k mod 3), as in PairAvx2. Per phase: the counts of bytes at 255 in 16-bit
// lanes and the squares in 32-bit lanes, the even and the odd lanes' apart; emptied every kFlush
// blocks (a lane gains at most 2 counts and 2 x 65025 per block).
template <bool First>
VELTRANE_AVX2 void StackBlocksAvx2(const std::uint8_t* bgr, std::size_t blocks, std::uint16_t* sums, StackRowSums& r) {
    constexpr std::size_t kFlush = 8192;  // 2 x 8192 < 2^16, 2 x 65025 x 8192 < 2^32
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255), evenLanes = _mm256_set1_epi32(0xFFFF);
    for (std::size_t done = 0; done < blocks;) {
        const std::size_t end = done + (blocks - done < kFlush ? blocks - done : kFlush);
        __m256i squares[3][2], saturated[3];
        for (int phase = 0; phase < 3; ++phase) squares[phase][0] = squares[phase][1] = saturated[phase] = zero;
        for (; done < end; ++done) {
            for (int k = 0; k < 6; ++k) {
                const std::size_t at = 96 * done + 16 * k;
                const int phase = k % 3;
                const __m256i w = Widened(bgr + at);
                __m256i* s = reinterpret_cast<__m256i*>(sums + at);
                _mm256_storeu_si256(s, First ? w : _mm256_add_epi16(_mm256_loadu_si256(s), w));
                squares[phase][0] = _mm256_add_epi32(squares[phase][0], _mm256_madd_epi16(w, _mm256_and_si256(w, evenLanes)));
                squares[phase][1] = _mm256_add_epi32(squares[phase][1], _mm256_madd_epi16(w, _mm256_andnot_si256(evenLanes, w)));
                saturated[phase] = _mm256_sub_epi16(saturated[phase], _mm256_cmpeq_epi16(w, full));
            }
        }
        std::uint32_t lanes[8];
        std::uint16_t counts[16];
        for (int phase = 0; phase < 3; ++phase) {
            for (int odd = 0; odd < 2; ++odd) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), squares[phase][odd]);
                for (int j = 0; j < 8; ++j) r.squares[(phase + 2 * j + odd) % 3] += lanes[j];
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(counts), saturated[phase]);
            for (int j = 0; j < 16; ++j) r.saturated[(phase + j) % 3] += counts[j];
        }
    }
}

VELTRANE_AVX2 void StackAvx2(const std::uint8_t* bgr, std::size_t width, std::uint16_t* sums, bool first, StackRowSums& r) {
    const std::size_t blocks = width / 32;
    if (first)
        StackBlocksAvx2<true>(bgr, blocks, sums, r);
    else
        StackBlocksAvx2<false>(bgr, blocks, sums, r);
    StackPixels(bgr, 32 * blocks, width, sums, first, r);
}

}  // namespace veltrane::kernels

#endif
