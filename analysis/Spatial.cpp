#include "analysis/Spatial.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <future>
#include <string>

#include "analysis/Fft.h"
#include "results/DecimalText.h"

namespace veltrane {

namespace {

using Int128 = __int128;

constexpr const char* kChannel[3] = {"blue", "green", "red"};

// The exact sums of one channel of one stack, in units of the per-sample sums (L x DN).
struct PlaneSums {
    std::uint64_t total = 0;    // T: over all pixels
    std::uint64_t squares = 0;  // Q: of the per-pixel sums squared
    std::vector<std::uint64_t> rows, columns;
};

// The measured variances of one channel's mean image, and its temporal variance, in DN^2.
struct PlaneVariances {
    double mean = 0, temporal = 0, total = 0, rows = 0, columns = 0, pixels = 0;
};

struct StackSums {
    std::array<PlaneSums, 3> planes;
    bool grey = true;  // every pixel's three sums alike
};

StackSums SumStack(const FrameStack& stack) {
    const std::size_t w = static_cast<std::size_t>(stack.Width()), h = static_cast<std::size_t>(stack.Height());
    StackSums out;
    for (PlaneSums& p : out.planes) {
        p.rows.assign(h, 0);
        p.columns.assign(w, 0);
    }
    const std::uint16_t* s = stack.Sums().data();
    bool grey = true;
    for (std::size_t y = 0; y < h; ++y) {
        std::uint64_t row[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
        std::uint64_t* c0 = out.planes[0].columns.data();
        std::uint64_t* c1 = out.planes[1].columns.data();
        std::uint64_t* c2 = out.planes[2].columns.data();
        for (std::size_t x = 0; x < w; ++x, s += 3) {
            const std::uint64_t b = s[0], g = s[1], r = s[2];
            row[0] += b, row[1] += g, row[2] += r;
            squares[0] += b * b, squares[1] += g * g, squares[2] += r * r;
            c0[x] += b, c1[x] += g, c2[x] += r;
            grey = grey && b == g && g == r;
        }
        for (std::size_t c = 0; c < 3; ++c) {
            out.planes[c].rows[y] = row[c];
            out.planes[c].total += row[c];
            out.planes[c].squares += squares[c];
        }
    }
    out.grey = grey;
    return out;
}

double ToDouble(Int128 v) { return static_cast<double>(v); }

// The measured variances from the exact sums: total, of the row means, of the column means
// and of what is left after both (two-way split), and the mean temporal variance.
PlaneVariances Variances(const PlaneSums& p, std::uint64_t frameSquares, int frames, std::size_t m, std::size_t n) {
    const Int128 M = static_cast<Int128>(m), N = static_cast<Int128>(n), P = M * N, L = frames;
    const Int128 T = p.total, Q = p.squares;
    Int128 rowSquares = 0, columnSquares = 0;
    for (std::uint64_t r : p.rows) rowSquares += static_cast<Int128>(r) * r;
    for (std::uint64_t c : p.columns) columnSquares += static_cast<Int128>(c) * c;
    const double l2 = static_cast<double>(frames) * frames;
    PlaneVariances v;
    v.mean = ToDouble(T) / (static_cast<double>(frames) * ToDouble(P));
    v.total = ToDouble(P * Q - T * T) / (ToDouble(P) * ToDouble(P - 1) * l2);
    v.rows = ToDouble(M * rowSquares - T * T) / (ToDouble(N) * ToDouble(P) * l2 * ToDouble(M - 1));
    v.columns = ToDouble(N * columnSquares - T * T) / (ToDouble(M) * ToDouble(P) * l2 * ToDouble(N - 1));
    v.pixels = ToDouble(P * Q - M * rowSquares - N * columnSquares + T * T) / (ToDouble(P) * l2 * ToDouble((M - 1) * (N - 1)));
    v.temporal = ToDouble(L * static_cast<Int128>(frameSquares) - Q) / (ToDouble(L * (L - 1)) * ToDouble(P));
    return v;
}

// The variances of the mean image less the temporal noise's share in each (docs/ANALYSIS.md).
struct Corrected {
    double total = 0, rows = 0, columns = 0, pixels = 0;
};

Corrected Correct(const PlaneVariances& v, int frames, std::size_t m, std::size_t n) {
    const double l = frames;
    return {v.total - v.temporal / l, v.rows - v.pixels / static_cast<double>(n),
            v.columns - v.pixels / static_cast<double>(m), v.pixels - v.temporal / l};
}

SpatialValue Root(double variance, double scale) {
    if (variance < 0) return {0, true};
    return {std::sqrt(variance) * scale, false};
}

SpatialFigures Figures(const PlaneVariances& dark, const PlaneVariances& lit, int framesDark, int framesLit, std::size_t m,
                       std::size_t n) {
    const Corrected d = Correct(dark, framesDark, m, n), l = Correct(lit, framesLit, m, n);
    SpatialFigures f;
    f.darkMeanDn = dark.mean;
    f.litMeanDn = lit.mean;
    f.temporalDarkDn = std::sqrt(std::max(dark.temporal, 0.0));
    f.temporalLitDn = std::sqrt(std::max(lit.temporal, 0.0));
    f.dsnuDn = Root(d.total, 1);
    f.dsnuRowDn = Root(d.rows, 1);
    f.dsnuColDn = Root(d.columns, 1);
    f.dsnuPixelDn = Root(d.pixels, 1);
    const double percent = 100 / (lit.mean - dark.mean);
    f.prnuPercent = Root(l.total - d.total, percent);
    f.prnuRowPercent = Root(l.rows - d.rows, percent);
    f.prnuColPercent = Root(l.columns - d.columns, percent);
    f.prnuPixelPercent = Root(l.pixels - d.pixels, percent);
    return f;
}

PlaneVariances MeanOfChannels(const std::array<PlaneVariances, 3>& v) {
    PlaneVariances m;
    for (const PlaneVariances& c : v) {
        m.mean += c.mean / 3, m.temporal += c.temporal / 3, m.total += c.total / 3;
        m.rows += c.rows / 3, m.columns += c.columns / 3, m.pixels += c.pixels / 3;
    }
    return m;
}

std::vector<std::size_t> SegmentStarts(std::size_t length, std::size_t segment) {
    std::vector<std::size_t> starts;
    for (std::size_t s = 0; s + segment <= length; s += segment) starts.push_back(s);
    if (length % segment != 0) starts.push_back(length - segment);
    return starts;
}

// Adds the power of two real signals packed as z = a + i b, transformed: |A_k|^2 + |B_k|^2 =
// (|Z_k|^2 + |Z_{P-k}|^2) / 2, for k = 0 .. P/2.
void AddPairPower(const std::complex<double>* z, std::size_t p, double* power) {
    for (std::size_t k = 0; k <= p / 2; ++k) {
        const std::complex<double> a = z[k], b = z[(p - k) % p];
        power[k] += 0.5 * (a.real() * a.real() + a.imag() * a.imag() + b.real() * b.real() + b.imag() * b.imag());
    }
}

// Mean power spectrum (DN^2 per frequency, Parseval-scaled: its mean over all frequencies is
// the signals' mean square) of the rows (horizontal) or columns (vertical) of one channel's
// mean image less its mean, in segments of a power of two.
std::vector<double> PowerSpectrum(const FrameStack& stack, int channel, double mean, bool horizontal,
                                  std::size_t maxSegment) {
    const std::size_t w = static_cast<std::size_t>(stack.Width()), h = static_cast<std::size_t>(stack.Height());
    const std::size_t length = horizontal ? w : h, lines = horizontal ? h : w;
    const std::size_t p = PowerOfTwoBelow(std::min(length, std::max<std::size_t>(maxSegment, 1)));
    const Fft fft(p);
    const std::vector<std::size_t> starts = SegmentStarts(length, p);
    const std::uint16_t* sums = stack.Sums().data();
    const double scale = 1.0 / stack.Frames();
    std::vector<double> power(p / 2 + 1, 0.0);
    std::vector<std::complex<double>> z(p);
    const auto at = [&](std::size_t x, std::size_t y) {
        return sums[3 * (y * w + x) + static_cast<std::size_t>(channel)] * scale - mean;
    };
    if (horizontal) {
        for (std::size_t y = 0; y < h; y += 2) {
            const bool pair = y + 1 < h;
            for (std::size_t s : starts) {
                for (std::size_t i = 0; i < p; ++i) z[i] = {at(s + i, y), pair ? at(s + i, y + 1) : 0.0};
                fft.Forward(z.data());
                AddPairPower(z.data(), p, power.data());
            }
        }
    } else {
        // Columns in tiles of rows as they lie in memory: each tile is read along its rows and
        // then down its columns, within a block that stays in the cache.
        constexpr std::size_t kTile = 64;
        std::vector<double> tile(kTile * p);
        for (std::size_t x0 = 0; x0 < w; x0 += kTile) {
            const std::size_t cols = std::min(kTile, w - x0);
            for (std::size_t s : starts) {
                for (std::size_t i = 0; i < p; ++i)
                    for (std::size_t c = 0; c < cols; ++c) tile[i * kTile + c] = at(x0 + c, s + i);
                for (std::size_t c = 0; c < cols; c += 2) {
                    const bool pair = c + 1 < cols;
                    for (std::size_t i = 0; i < p; ++i)
                        z[i] = {tile[i * kTile + c], pair ? tile[i * kTile + c + 1] : 0.0};
                    fft.Forward(z.data());
                    AddPairPower(z.data(), p, power.data());
                }
            }
        }
    }
    const double count = static_cast<double>(lines) * static_cast<double>(starts.size()) * static_cast<double>(p);
    for (double& v : power) v /= count;
    return power;
}

// The spectrogram of both stacks in one direction: per frequency the root of the mean power
// less the temporal noise's (white, sigma^2 / L at every frequency), never below 0.
std::vector<SpectrumPoint> Spectrogram(const FrameStack& dark, const FrameStack& lit,
                                       const std::array<PlaneVariances, 3>& darkV, const std::array<PlaneVariances, 3>& litV,
                                       bool grey, bool horizontal, std::size_t maxSegment) {
    const int channels = grey ? 1 : 3;
    std::vector<double> darkPower, litPower;
    for (int c = 0; c < channels; ++c) {
        std::vector<double> d = PowerSpectrum(dark, c, darkV[static_cast<std::size_t>(c)].mean, horizontal, maxSegment);
        std::vector<double> l = PowerSpectrum(lit, c, litV[static_cast<std::size_t>(c)].mean, horizontal, maxSegment);
        const double dNoise = darkV[static_cast<std::size_t>(c)].temporal / dark.Frames();
        const double lNoise = litV[static_cast<std::size_t>(c)].temporal / lit.Frames();
        if (darkPower.empty()) darkPower.assign(d.size(), 0.0), litPower.assign(l.size(), 0.0);
        for (std::size_t k = 0; k < d.size(); ++k) {
            darkPower[k] += (d[k] - dNoise) / channels;
            litPower[k] += (l[k] - lNoise) / channels;
        }
    }
    const std::size_t p = 2 * (darkPower.size() - 1);
    std::vector<SpectrumPoint> out(darkPower.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        out[k].cyclesPerPixel = p == 0 ? 0 : static_cast<double>(k) / static_cast<double>(p);
        out[k].darkDn = std::sqrt(std::max(darkPower[k], 0.0));
        out[k].litDn = std::sqrt(std::max(litPower[k], 0.0));
    }
    return out;
}

// Visits every pixel with its value and the sum and count of its 5 x 5 surroundings (the
// window clipped at the edges, the pixel itself included in the sum). `fill(y, row)` gives
// row y's values; each row is asked for once.
template <class Fill, class Visit>
void BoxFilter(std::size_t m, std::size_t n, Fill fill, Visit visit) {
    constexpr std::size_t kRadius = 2, kRing = 2 * kRadius + 1;
    std::vector<std::int64_t> ring(kRing * n), columnSums(n, 0);
    std::size_t lo = 0, next = 0;  // rows lo .. next-1 are in columnSums
    for (std::size_t y = 0; y < m; ++y) {
        const std::size_t wantLo = y >= kRadius ? y - kRadius : 0, wantNext = std::min(m, y + kRadius + 1);
        for (; lo < wantLo; ++lo) {
            const std::int64_t* r = &ring[(lo % kRing) * n];
            for (std::size_t x = 0; x < n; ++x) columnSums[x] -= r[x];
        }
        for (; next < wantNext; ++next) {
            std::int64_t* r = &ring[(next % kRing) * n];
            fill(next, r);
            for (std::size_t x = 0; x < n; ++x) columnSums[x] += r[x];
        }
        const std::int64_t rows = static_cast<std::int64_t>(next - lo);
        const std::int64_t* centre = &ring[(y % kRing) * n];
        std::int64_t window = 0;
        for (std::size_t x = 0; x < std::min(n, kRadius + 1); ++x) window += columnSums[x];
        for (std::size_t x = 0; x < n; ++x) {
            const std::size_t left = x >= kRadius ? x - kRadius : 0, right = std::min(n - 1, x + kRadius);
            visit(x, y, centre[x], window, rows * static_cast<std::int64_t>(right - left + 1));
            if (x + kRadius + 1 < n) window += columnSums[x + kRadius + 1];
            if (x >= kRadius) window -= columnSums[x - kRadius];
        }
    }
}

// Counts of pixels per histogram bin, by the bin's index k (the bin [k, k + 1) x its width); the
// range holds every deviation 8-bit samples can give, so no pixel falls outside.
class BinCounts {
public:
    explicit BinCounts(std::int64_t halfRange) : low_(-halfRange), counts_(static_cast<std::size_t>(2 * halfRange), 0) {}

    // Adds the pixel whose deviation is num / den bins (0 < den < 2^31, |num| < 2^53). The exact
    // quotient is a whole number plus j / den (0 <= j < den); the product with the rounded
    // reciprocal is within about 1e-12 of it, so adding half of 1 / den keeps the whole number
    // and never reaches the next: the floor is exact, without a division per pixel.
    void Add(std::int64_t num, std::int64_t den) {
        if (den != den_) {
            den_ = den;
            inverse_ = 1.0 / static_cast<double>(den);
            half_ = 0.5 * inverse_;
        }
        const double q = static_cast<double>(num) * inverse_ + half_;
        std::int64_t k = static_cast<std::int64_t>(q);
        if (static_cast<double>(k) > q) --k;  // toward minus infinity
        const std::int64_t i = std::clamp<std::int64_t>(k - low_, 0, static_cast<std::int64_t>(counts_.size()) - 1);
        ++counts_[static_cast<std::size_t>(i)];
    }

    std::vector<HistogramBin> Bins() const {
        std::vector<HistogramBin> bins;
        for (std::size_t i = 0; i < counts_.size(); ++i) {
            if (counts_[i] == 0) continue;
            const double from = static_cast<double>(static_cast<std::int64_t>(i) + low_) * kHistogramBinDn;
            bins.push_back({from, from + kHistogramBinDn, counts_[i]});
        }
        return bins;
    }

private:
    std::int64_t low_;
    std::vector<std::uint64_t> counts_;
    std::int64_t den_ = 0;
    double inverse_ = 0, half_ = 0;
};

constexpr std::int64_t kBinsPerDn = 4;
static_assert(kHistogramBinDn * kBinsPerDn == 1.0);

void FindDefects(const FrameStack& dark, const FrameStack& lit, double signal, const SpatialOptions& options,
                 SpatialResult& out) {
    const std::size_t w = static_cast<std::size_t>(dark.Width()), h = static_cast<std::size_t>(dark.Height());
    const std::int64_t ld = dark.Frames(), ll = lit.Frames();
    const std::uint16_t* ds = dark.Sums().data();
    const std::uint16_t* ls = lit.Sums().data();
    const auto pixelSum = [](const std::uint16_t* s) { return static_cast<std::int64_t>(s[0]) + s[1] + s[2]; };
    const auto note = [&](std::size_t x, std::size_t y, bool isLit, double mean, double deviation) {
        (isLit ? out.defectsLit : out.defectsDark) += 1;
        if (out.defects.size() < options.maxListed)
            out.defects.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), isLit, mean, deviation});
    };
    // A mean of 8-bit samples stands at most 255 DN from its surroundings' mean, a response 510 DN.
    BinCounts darkBins(256 * kBinsPerDn), litBins(512 * kBinsPerDn);
    // The dark mean image, in units of 1 / (3 L_dark) DN.
    const double darkUnit = 3.0 * static_cast<double>(ld);
    BoxFilter(
        h, w, [&](std::size_t y, std::int64_t* row) {
            const std::uint16_t* s = ds + 3 * y * w;
            for (std::size_t x = 0; x < w; ++x) row[x] = pixelSum(s + 3 * x);
        },
        [&](std::size_t x, std::size_t y, std::int64_t v, std::int64_t box, std::int64_t count) {
            const double deviation = (static_cast<double>(v) - static_cast<double>(box - v) / static_cast<double>(count - 1)) / darkUnit;
            darkBins.Add(kBinsPerDn * (v * count - box), (count - 1) * 3 * ld);
            if (deviation > options.darkDefectDn) note(x, y, false, static_cast<double>(v) / darkUnit, deviation);
        });
    // The response (lit mean less dark mean), in units of 1 / (3 L_lit L_dark) DN.
    const double litUnit = 3.0 * static_cast<double>(ll) * static_cast<double>(ld);
    const double limit = options.litDefectShare * signal;
    BoxFilter(
        h, w, [&](std::size_t y, std::int64_t* row) {
            const std::uint16_t* d = ds + 3 * y * w;
            const std::uint16_t* l = ls + 3 * y * w;
            for (std::size_t x = 0; x < w; ++x) row[x] = pixelSum(l + 3 * x) * ld - pixelSum(d + 3 * x) * ll;
        },
        [&](std::size_t x, std::size_t y, std::int64_t v, std::int64_t box, std::int64_t count) {
            const double deviation = (static_cast<double>(v) - static_cast<double>(box - v) / static_cast<double>(count - 1)) / litUnit;
            litBins.Add(kBinsPerDn * (v * count - box), (count - 1) * 3 * ll * ld);
            if (std::abs(deviation) > limit)
                note(x, y, true, static_cast<double>(pixelSum(ls + 3 * (y * w + x))) / (3.0 * static_cast<double>(ll)), deviation);
        });
    out.darkHistogram = darkBins.Bins();
    out.litHistogram = litBins.Bins();
}

std::vector<double> Profile(const StackSums& s, bool rows, int frames, std::size_t across) {
    const std::size_t n = rows ? s.planes[0].rows.size() : s.planes[0].columns.size();
    std::vector<double> out(n);
    const double unit = 3.0 * frames * static_cast<double>(across);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t t = 0;
        for (const PlaneSums& p : s.planes) t += rows ? p.rows[i] : p.columns[i];
        out[i] = static_cast<double>(t) / unit;
    }
    return out;
}

void Check(const FrameStack& dark, const FrameStack& lit) {
    const auto enough = [](const FrameStack& s, const char* name) {
        if (s.Broken()) throw AnalysisError(std::string("the ") + name + " stack lost a frame half-way");
        if (s.Frames() < 2)
            throw AnalysisError(std::string("the ") + name + " stack has " + std::to_string(s.Frames()) +
                                " frame" + (s.Frames() == 1 ? "" : "s") + "; the non-uniformity needs at least 2");
    };
    enough(dark, "dark");
    enough(lit, "lit");
    if (dark.Width() != lit.Width() || dark.Height() != lit.Height())
        throw AnalysisError("the dark frames are " + std::to_string(dark.Width()) + "x" + std::to_string(dark.Height()) +
                            " and the lit ones " + std::to_string(lit.Width()) + "x" + std::to_string(lit.Height()) +
                            "; the stacks must be of one size");
    if (dark.Width() < 2 || dark.Height() < 2)
        throw AnalysisError("the frames are " + std::to_string(dark.Width()) + "x" + std::to_string(dark.Height()) +
                            "; the row and column parts need at least 2x2 pixels");
    const std::uint64_t pixels = static_cast<std::uint64_t>(lit.Width()) * static_cast<std::uint64_t>(lit.Height());
    for (int c = 0; c < 3; ++c) {
        if (lit.MostSaturated(c) * 100 > pixels)
            throw AnalysisError(lit.MostSaturatedName(c) + ": " + std::to_string(lit.MostSaturated(c)) + " of its " +
                                std::to_string(pixels) + " pixels are at 255 in " + kChannel[c] +
                                ", more than 1 %; the lit frames must stay below saturation");
    }
}

}  // namespace

SpatialResult AnalyseStacks(const FrameStack& dark, const FrameStack& lit, const SpatialOptions& options) {
    Check(dark, lit);
    const std::size_t m = static_cast<std::size_t>(dark.Height()), n = static_cast<std::size_t>(dark.Width());
    const StackSums darkSums = SumStack(dark), litSums = SumStack(lit);
    std::array<PlaneVariances, 3> darkV, litV;
    for (int c = 0; c < 3; ++c) {
        const std::size_t i = static_cast<std::size_t>(c);
        darkV[i] = Variances(darkSums.planes[i], dark.SumOfSquares(c), dark.Frames(), m, n);
        litV[i] = Variances(litSums.planes[i], lit.SumOfSquares(c), lit.Frames(), m, n);
    }
    const PlaneVariances darkAll = MeanOfChannels(darkV), litAll = MeanOfChannels(litV);
    if (!(litAll.mean > darkAll.mean))
        throw AnalysisError("the lit frames (mean " + SixDigits(litAll.mean) + " DN) are no brighter than the dark ones (" +
                            SixDigits(darkAll.mean) + " DN)");

    SpatialResult out;
    out.framesDark = dark.Frames();
    out.framesLit = lit.Frames();
    out.width = dark.Width();
    out.height = dark.Height();
    out.all = Figures(darkAll, litAll, dark.Frames(), lit.Frames(), m, n);
    for (std::size_t c = 0; c < 3; ++c) out.channels[c] = Figures(darkV[c], litV[c], dark.Frames(), lit.Frames(), m, n);
    const bool grey = darkSums.grey && litSums.grey && dark.SumOfSquares(0) == dark.SumOfSquares(1) &&
                      dark.SumOfSquares(1) == dark.SumOfSquares(2) && lit.SumOfSquares(0) == lit.SumOfSquares(1) &&
                      lit.SumOfSquares(1) == lit.SumOfSquares(2);
    out.channelsDiffer = !grey;
    // The vertical spectrogram on a thread of its own: it reads the stacks only, and takes about
    // as long as the horizontal one and the defects together.
    std::future<std::vector<SpectrumPoint>> vertical = std::async(std::launch::async, [&] {
        return Spectrogram(dark, lit, darkV, litV, grey, false, options.maxSegment);
    });
    out.horizontal = Spectrogram(dark, lit, darkV, litV, grey, true, options.maxSegment);
    out.rowProfileDark = Profile(darkSums, true, dark.Frames(), n);
    out.rowProfileLit = Profile(litSums, true, lit.Frames(), n);
    out.columnProfileDark = Profile(darkSums, false, dark.Frames(), m);
    out.columnProfileLit = Profile(litSums, false, lit.Frames(), m);
    FindDefects(dark, lit, litAll.mean - darkAll.mean, options, out);
    out.vertical = vertical.get();
    return out;
}

}  // namespace veltrane
