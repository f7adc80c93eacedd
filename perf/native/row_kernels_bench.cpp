// The row kernels alone, on a 48-MP picture held in memory (8000 x 6000 pixels, random bytes):
// the best of a few passes of each kernel at each level this processor runs, in ms of processor
// time and GB/s of picture bytes. Shows what the arithmetic costs against reading the file (perf/measure-bench).
// Usage: row_kernels_bench [WIDTH HEIGHT] [PASSES]
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "image/RowKernels.h"

using namespace veltrane;

namespace {

template <class F>
double BestMs(int passes, F&& pass) {
    double best = 1e30;
    for (int i = 0; i < passes; ++i) {
        // Processor time of this process: on a shared machine the wall clock counts the others.
        const std::clock_t t0 = std::clock();
        pass();
        const std::clock_t t1 = std::clock();
        best = std::min(best, 1000.0 * static_cast<double>(t1 - t0) / CLOCKS_PER_SEC);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t width = argc > 2 ? std::strtoul(argv[1], nullptr, 10) : 8000;
    const std::size_t height = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 6000;
    const int passes = argc > 3 ? std::atoi(argv[3]) : argc == 2 ? std::atoi(argv[1]) : 5;
    const std::size_t stride = (3 * width + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> a(stride * height), b(stride * height);
    std::mt19937_64 rng(1);
    for (auto* v : {&a, &b})
        for (std::size_t i = 0; i + 8 <= v->size(); i += 8) {
            const std::uint64_t r = rng();
            for (int k = 0; k < 8; ++k) (*v)[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
        }
    std::vector<std::uint32_t> sums(3 * width);
    const double megabytes = static_cast<double>(3 * width * height) / 1e6;
    std::printf("%zux%zu, %.1f MB a picture; best of %d passes\n", width, height, megabytes, passes);
    std::printf("%-9s %-22s %9s %9s\n", "level", "kernel", "ms", "GB/s");
    for (int k = 0; k <= static_cast<int>(BestKernelLevel()); ++k) {
        const KernelLevel level = UseKernelLevel(static_cast<KernelLevel>(k));
        std::uint64_t check = 0;
        const auto report = [&](const char* kernel, double ms, double pictures) {
            std::printf("%-9s %-22s %9.1f %9.2f\n", KernelLevelName(level), kernel, ms, pictures * megabytes / ms);
        };
        report("measure (1 picture)", BestMs(passes, [&] {
                   MeasureSums s;
                   for (std::size_t y = 0; y < height; ++y) AddMeasureRow(a.data() + y * stride, width, s);
                   check += s.channel[0] + s.saturated;
               }), 1);
        report("pair (2 pictures)", BestMs(passes, [&] {
                   PairRowSums s;
                   for (std::size_t y = 0; y < height; ++y) AddPairRow(a.data() + y * stride, b.data() + y * stride, width, s);
                   check += s.s1[0] + static_cast<std::uint64_t>(s.xy);
               }), 2);
        report("frame sums (1 picture)", BestMs(passes, [&] {
                   for (std::size_t y = 0; y < height; ++y) AddBytesToSums(a.data() + y * stride, 3 * width, sums.data());
               }), 1);
        // A stack's 16-bit sums of the whole picture (2 bytes a sample, 288 MB for 48 MP), as a
        // frame stack keeps them: the first frame written, the later ones added.
        std::vector<std::uint16_t> stack(3 * width * height);
        for (const bool first : {true, false}) {
            report(first ? "stack first (1 picture)" : "stack add (1 picture)", BestMs(passes, [&] {
                       StackRowSums s;
                       for (std::size_t y = 0; y < height; ++y)
                           AddStackRow(a.data() + y * stride, width, stack.data() + y * 3 * width, first, s);
                       check += s.squares[0] + s.saturated[1];
                   }), 1);
        }
        if (check == 42) std::printf(" ");  // keeps the passes from being optimised away
    }
    return 0;
}
