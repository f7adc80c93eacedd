// The spatial figures from generated stacks: a sensor with known row, column and pixel
// patterns, hot, dead and weak pixels, a periodic column pattern; the stacks' bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/Fft.h"
#include "analysis/Spatial.h"
#include "image/FrameStack.h"
#include "SeededNoise.h"

namespace veltrane {
namespace {

// A sensor's fixed patterns: what every frame of it shares.
struct SensorTruth {
    int width = 64, height = 48;
    double offset = 10;                                  // DN
    double rowSigma = 0, columnSigma = 0, pixelSigma = 0;  // dark patterns, DN
    double prnu = 0;                                     // pixel part of the response, relative
    int columnPeriod = 0;                                // a square column pattern of this period
    double columnAmplitude = 0;                          // its half height, DN
    double blueExtraSigma = 0;                           // a pixel pattern in blue only
    std::uint64_t seed = 1;
};

struct Spot {
    int x, y;
    double darkDn;    // added in the dark and in the light
    double response;  // the pixel's response against its neighbours'
};

struct Sensor {
    int width, height;
    std::vector<double> offset, response, blueOffset;
};

Sensor MakeSensor(const SensorTruth& s, const std::vector<Spot>& spots = {}) {
    testing_noise::Noise noise(s.seed);
    Sensor out{s.width, s.height, {}, {}, {}};
    std::vector<double> rows(static_cast<std::size_t>(s.height)), columns(static_cast<std::size_t>(s.width));
    for (double& r : rows) r = s.rowSigma * noise.Normal();
    for (std::size_t x = 0; x < columns.size(); ++x) {
        columns[x] = s.columnSigma * noise.Normal();
        if (s.columnPeriod > 0) columns[x] += (static_cast<int>(x) % s.columnPeriod) < s.columnPeriod / 2 ? s.columnAmplitude : -s.columnAmplitude;
    }
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            out.offset.push_back(s.offset + rows[static_cast<std::size_t>(y)] + columns[static_cast<std::size_t>(x)] + s.pixelSigma * noise.Normal());
            out.response.push_back(1 + s.prnu * noise.Normal());
            out.blueOffset.push_back(s.blueExtraSigma * noise.Normal());
        }
    for (const Spot& p : spots) {
        const std::size_t i = static_cast<std::size_t>(p.y * s.width + p.x);
        out.offset[i] += p.darkDn;
        out.response[i] = p.response;
    }
    return out;
}

std::uint8_t Byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// L frames at `signal` DN above the offset, with normal temporal noise.
FrameStack Stack(const Sensor& sensor, double signal, double temporal, int frames, std::uint64_t seed) {
    testing_noise::Noise noise(seed);
    FrameStack stack;
    for (int f = 0; f < frames; ++f) {
        Bitmap24 picture;
        picture.width = sensor.width;
        picture.height = sensor.height;
        picture.pixels.assign(picture.Stride() * static_cast<std::size_t>(sensor.height), 0);
        for (int y = 0; y < sensor.height; ++y)
            for (int x = 0; x < sensor.width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * sensor.width + x);
                const double v = sensor.offset[i] + signal * sensor.response[i] + temporal * noise.Normal();
                std::uint8_t* px = picture.Row(y) + 3 * x;
                px[0] = Byte(v + sensor.blueOffset[i]);
                px[1] = px[2] = Byte(v);
            }
        stack.AddPicture(picture, "frame" + std::to_string(f) + ".bmp");
    }
    return stack;
}

double Within(const SpatialValue& v) { return v.value; }

// Each part of the non-uniformity is recovered on its own, whatever the others and the
// temporal noise (which the correction takes off).
TEST(Spatial, RecoversRowColumnAndPixelParts) {
    struct Case {
        double row, column, pixel;
    };
    for (const Case c : {Case{2, 0, 0}, Case{0, 3, 0}, Case{0, 0, 1.5}, Case{1.5, 2, 2.5}}) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column << " pixel " << c.pixel);
        SensorTruth truth{.width = 256, .height = 192, .offset = 30, .rowSigma = c.row, .columnSigma = c.column, .pixelSigma = c.pixel, .prnu = 0.01};
        const Sensor sensor = MakeSensor(truth);
        const FrameStack dark = Stack(sensor, 0, 2, 16, 11), lit = Stack(sensor, 100, 3, 16, 12);
        const SpatialResult r = AnalyseStacks(dark, lit);
        // The patterns drawn are themselves a sample: their own spread is the truth.
        const auto near = [](double got, double want) {
            if (want == 0) {
                EXPECT_LT(got, 0.3);
            } else {
                EXPECT_NEAR(got, want, 0.1 * want);
            }
        };
        near(Within(r.all.dsnuRowDn), c.row);
        near(Within(r.all.dsnuColDn), c.column);
        near(Within(r.all.dsnuPixelDn), c.pixel);
        near(Within(r.all.dsnuDn), std::sqrt(c.row * c.row + c.column * c.column + c.pixel * c.pixel));
        near(r.all.prnuPercent.value, 1.0);
        near(r.all.prnuPixelPercent.value, 1.0);
        EXPECT_NEAR(r.all.temporalDarkDn, std::sqrt(4 + 1.0 / 12), 0.1);
        EXPECT_NEAR(r.all.darkMeanDn, 30, 1);
        EXPECT_FALSE(r.channelsDiffer);
    }
}

// The exact integer sums give what the definitions give computed directly in doubles, on a small
// stack of odd sides with every part present: a slip in the algebra (a row count for a column
// count, a missing L) shows here, where the statistical tests above would blur it.
TEST(Spatial, ExactSumsMatchTheDefinitionsComputedDirectly) {
    constexpr int kW = 7, kH = 5, kFrames = 3;
    testing_noise::Noise noise(17);
    FrameStack dark, lit;
    std::vector<double> frames[2];  // every sample of every frame, green channel
    for (int k = 0; k < 2; ++k)
        for (int f = 0; f < kFrames; ++f) {
            Bitmap24 p;
            p.width = kW;
            p.height = kH;
            p.pixels.assign(p.Stride() * kH, 0);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const std::uint8_t v = Byte((k ? 120 : 20) + 3 * y + 2 * (x % 3) + 4 * noise.Uniform() + (x * y % 5));
                    std::fill_n(p.Row(y) + 3 * x, 3, v);
                    frames[k].push_back(v);
                }
            (k ? lit : dark).AddPicture(p, "f.bmp");
        }
    struct Direct {
        double mean, temporal, total, rows, columns, pixels;
    };
    const auto direct = [&](const std::vector<double>& v) {
        const auto at = [&](int f, int y, int x) { return v[static_cast<std::size_t>((f * kH + y) * kW + x)]; };
        double image[kH][kW], rowMean[kH] = {}, columnMean[kW] = {}, mean = 0, temporal = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                double m = 0, q = 0;
                for (int f = 0; f < kFrames; ++f) m += at(f, y, x) / kFrames;
                for (int f = 0; f < kFrames; ++f) q += (at(f, y, x) - m) * (at(f, y, x) - m) / (kFrames - 1);
                image[y][x] = m;
                temporal += q / (kW * kH);
                rowMean[y] += m / kW;
                columnMean[x] += m / kH;
                mean += m / (kW * kH);
            }
        Direct d{mean, temporal, 0, 0, 0, 0};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                d.total += (image[y][x] - mean) * (image[y][x] - mean) / (kW * kH - 1);
                const double r = image[y][x] - rowMean[y] - columnMean[x] + mean;
                d.pixels += r * r / ((kW - 1) * (kH - 1));
            }
        for (double r : rowMean) d.rows += (r - mean) * (r - mean) / (kH - 1);
        for (double c : columnMean) d.columns += (c - mean) * (c - mean) / (kW - 1);
        // Less the temporal noise left in a mean of L frames.
        return Direct{mean, temporal, d.total - temporal / kFrames, d.rows - d.pixels / kW, d.columns - d.pixels / kH,
                      d.pixels - temporal / kFrames};
    };
    const Direct d = direct(frames[0]), l = direct(frames[1]);
    const SpatialResult r = AnalyseStacks(dark, lit);
    const auto root = [](double v) { return v < 0 ? 0.0 : std::sqrt(v); };
    EXPECT_NEAR(r.all.darkMeanDn, d.mean, 1e-9);
    EXPECT_NEAR(r.all.litMeanDn, l.mean, 1e-9);
    EXPECT_NEAR(r.all.temporalDarkDn, std::sqrt(d.temporal), 1e-9);
    EXPECT_NEAR(r.all.dsnuDn.value, root(d.total), 1e-9);
    EXPECT_NEAR(r.all.dsnuRowDn.value, root(d.rows), 1e-9);
    EXPECT_NEAR(r.all.dsnuColDn.value, root(d.columns), 1e-9);
    EXPECT_NEAR(r.all.dsnuPixelDn.value, root(d.pixels), 1e-9);
    const double percent = 100 / (l.mean - d.mean);
    EXPECT_NEAR(r.all.prnuPercent.value, root(l.total - d.total) * percent, 1e-9);
    EXPECT_NEAR(r.all.prnuRowPercent.value, root(l.rows - d.rows) * percent, 1e-9);
    EXPECT_NEAR(r.all.prnuColPercent.value, root(l.columns - d.columns) * percent, 1e-9);
    EXPECT_NEAR(r.all.prnuPixelPercent.value, root(l.pixels - d.pixels) * percent, 1e-9);
    EXPECT_GT(d.rows, 0.5);  // the case has every part, so none of the checks is of a clamped 0
    EXPECT_GT(d.columns, 0.2);
    EXPECT_GT(d.pixels, 0.2);
}

// A mean image flatter than its frames' noise allows: the corrected variance is below zero, so
// the figure is 0 as an upper limit, never the root of a negative number.
TEST(Spatial, VarianceBelowTheTemporalShareIsAnUpperLimitOfZero) {
    FrameStack dark, lit;
    for (int f = 0; f < 2; ++f) {
        for (FrameStack* s : {&dark, &lit}) {
            Bitmap24 p;
            p.width = 8;
            p.height = 8;
            p.pixels.assign(p.Stride() * 8, 0);
            const int base = s == &dark ? 10 : 100;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)  // a checkerboard that swaps between the frames
                    std::fill_n(p.Row(y) + 3 * x, 3, static_cast<std::uint8_t>(base + 2 * ((x + y + f) % 2)));
            s->AddPicture(p, "f.bmp");
        }
    }
    const SpatialResult r = AnalyseStacks(dark, lit);
    for (const SpatialValue& v : {r.all.dsnuDn, r.all.dsnuPixelDn}) {
        EXPECT_TRUE(v.upperLimit);
        EXPECT_EQ(v.value, 0);
    }
    EXPECT_NEAR(r.all.temporalDarkDn, std::sqrt(2.0), 1e-12);  // frames 0 and 2 about 1: variance 2
    EXPECT_EQ(r.all.darkMeanDn, 11);
}

// A column pattern every 8 columns is a peak at 1/8 cycle per pixel of the horizontal
// spectrogram and nothing in the vertical one.
TEST(Spatial, SpectrogramShowsAPeriodicColumnPattern) {
    SensorTruth truth{.width = 128, .height = 96, .offset = 20, .pixelSigma = 1, .columnPeriod = 8, .columnAmplitude = 3};
    const Sensor sensor = MakeSensor(truth);
    const SpatialResult r = AnalyseStacks(Stack(sensor, 0, 1, 8, 3), Stack(sensor, 80, 2, 8, 4));
    ASSERT_EQ(r.horizontal.size(), 65u);
    EXPECT_EQ(r.horizontal.front().cyclesPerPixel, 0);
    EXPECT_EQ(r.horizontal.back().cyclesPerPixel, 0.5);
    const auto peak = [](const std::vector<SpectrumPoint>& s, double SpectrumPoint::*dn) {
        return std::max_element(s.begin() + 1, s.end(), [&](const SpectrumPoint& a, const SpectrumPoint& b) { return a.*dn < b.*dn; });
    };
    EXPECT_EQ(peak(r.horizontal, &SpectrumPoint::darkDn)->cyclesPerPixel, 0.125);
    EXPECT_EQ(peak(r.horizontal, &SpectrumPoint::litDn)->cyclesPerPixel, 0.125);
    // A square wave of half height 3: its fundamental holds 8/pi^2 of its power (9 DN^2), which
    // the bins at +1/8 and -1/8 share; a bin's power is P times its share of the mean square.
    EXPECT_NEAR(peak(r.horizontal, &SpectrumPoint::darkDn)->darkDn, std::sqrt(9 * 8 / (std::numbers::pi * std::numbers::pi) / 2 * 128), 0.1 * 24);
    for (std::size_t k = 1; k < r.vertical.size(); ++k) EXPECT_LT(r.vertical[k].darkDn, 3.0) << k;
}

// The one transform the spectrograms rest on, against the direct sum.
TEST(Fft, MatchesTheDirectTransform) {
    testing_noise::Noise noise(5);
    for (std::size_t n : {1u, 2u, 4u, 8u, 64u, 512u}) {
        std::vector<std::complex<double>> x(n);
        for (auto& v : x) v = {noise.Normal(), noise.Normal()};
        std::vector<std::complex<double>> fast = x;
        Fft(n).Forward(fast.data());
        for (std::size_t k = 0; k < n; ++k) {
            std::complex<double> direct = 0;
            for (std::size_t j = 0; j < n; ++j)
                direct += x[j] * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(j * k % n) / static_cast<double>(n));
            EXPECT_NEAR(std::abs(fast[k] - direct), 0, 1e-9 * static_cast<double>(n)) << n << " " << k;
        }
    }
    EXPECT_THROW(Fft(12), std::invalid_argument);
    EXPECT_THROW(Fft(0), std::invalid_argument);
}

// Defect pixels: each kind found in the stack where it shows, exactly where it is, and a
// clean sensor flags none.
TEST(Spatial, DefectPixelsAreFoundInTheirStackOnly) {
    struct Case {
        const char* what;
        Spot spot;
        bool dark, lit;
    };
    const Case cases[] = {
        {"hot", {17, 9, 60, 1}, true, false},
        {"40 DN above its surroundings", {3, 40, 40, 1}, true, false},
        {"dead", {63, 0, 0, 0}, false, true},
        {"weak, 70 %", {30, 20, 0, 0.7}, false, true},
        {"bright in the light, 130 %", {0, 47, 0, 1.3}, false, true},
        {"15 DN: below the limit", {10, 10, 15, 1}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SensorTruth truth{.width = 64, .height = 48, .offset = 12, .pixelSigma = 1, .prnu = 0.01};
        const Sensor sensor = MakeSensor(truth, {c.spot});
        const SpatialResult r = AnalyseStacks(Stack(sensor, 0, 1.5, 16, 7), Stack(sensor, 110, 3, 16, 8));
        EXPECT_EQ(r.defectsDark, c.dark ? 1u : 0u);
        EXPECT_EQ(r.defectsLit, c.lit ? 1u : 0u);
        ASSERT_EQ(r.defects.size(), r.defectsDark + r.defectsLit);
        for (const DefectPixel& d : r.defects) {
            EXPECT_EQ(d.x, c.spot.x);
            EXPECT_EQ(d.y, c.spot.y);
            EXPECT_EQ(d.lit, c.lit);
        }
    }
}

TEST(Spatial, CleanSensorFlagsNoDefect) {
    // DSNU 1 DN, PRNU 1 %, 320 x 240, 16 frames: nothing stands out.
    SensorTruth truth{.width = 320, .height = 240, .offset = 15, .pixelSigma = 1, .prnu = 0.01, .seed = 9};
    const Sensor sensor = MakeSensor(truth);
    const SpatialResult r = AnalyseStacks(Stack(sensor, 0, 2, 16, 21), Stack(sensor, 120, 4, 16, 22));
    EXPECT_EQ(r.defectsDark, 0u);
    EXPECT_EQ(r.defectsLit, 0u);
    EXPECT_NEAR(r.all.dsnuDn.value, 1, 0.1);
    EXPECT_NEAR(r.all.prnuPercent.value, 1, 0.1);
}

// The defect histograms against a direct count: each pixel's deviation from its clipped 5 x 5
// surroundings taken from the frames' samples in exact integers, binned by floor division. Odd
// sides, channels that differ, a hot and a dead pixel, so edges, corners and both tails count.
TEST(Spatial, DefectHistogramsMatchADirectCount) {
    constexpr int kW = 9, kH = 7, kDark = 3, kLit = 4;
    testing_noise::Noise noise(31);
    FrameStack stacks[2];
    std::vector<std::int64_t> sums[2];  // per pixel, over frames and channels
    for (int k = 0; k < 2; ++k) {
        sums[k].assign(kW * kH, 0);
        for (int f = 0; f < (k ? kLit : kDark); ++f) {
            Bitmap24 p;
            p.width = kW;
            p.height = kH;
            p.pixels.assign(p.Stride() * kH, 0);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const bool hot = x == 4 && y == 3, dead = x == 0 && y == 6;
                    const double level = (k ? 110 + 2 * x : 12 + y) + (hot ? 90 : 0) - (dead && k ? 100 : 0);
                    for (int c = 0; c < 3; ++c) {
                        const std::uint8_t v = Byte(level + 5 * noise.Uniform() + c);
                        p.Row(y)[3 * x + c] = v;
                        sums[k][static_cast<std::size_t>(y * kW + x)] += v;
                    }
                }
            stacks[k].AddPicture(p, "f.bmp");
        }
    }
    const auto floorDiv = [](std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
    // Bins by their lower edge in quarters of a DN: value (units of 1 / unit DN) per pixel.
    const auto count = [&](const std::vector<std::int64_t>& value, std::int64_t unit) {
        std::map<std::int64_t, std::uint64_t> bins;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                std::int64_t around = 0, n = 0;
                for (int v = std::max(0, y - 2); v <= std::min(kH - 1, y + 2); ++v)
                    for (int u = std::max(0, x - 2); u <= std::min(kW - 1, x + 2); ++u)
                        if (u != x || v != y) around += value[static_cast<std::size_t>(v * kW + u)], ++n;
                const std::int64_t self = value[static_cast<std::size_t>(y * kW + x)];
                ++bins[floorDiv(4 * (self * n - around), n * unit)];
            }
        return bins;
    };
    std::vector<std::int64_t> response(kW * kH);
    for (std::size_t i = 0; i < response.size(); ++i) response[i] = sums[1][i] * kDark - sums[0][i] * kLit;
    const auto darkWant = count(sums[0], 3 * kDark), litWant = count(response, 3 * kDark * kLit);

    const SpatialResult r = AnalyseStacks(stacks[0], stacks[1]);
    ASSERT_TRUE(r.channelsDiffer);
    const auto got = [](const std::vector<HistogramBin>& bins) {
        std::map<std::int64_t, std::uint64_t> out;
        std::uint64_t total = 0;
        for (const HistogramBin& b : bins) {
            EXPECT_EQ(b.toDn - b.fromDn, kHistogramBinDn);
            EXPECT_GT(b.pixels, 0u);
            EXPECT_TRUE(out.emplace(static_cast<std::int64_t>(b.fromDn * 4), b.pixels).second) << b.fromDn;
            EXPECT_EQ(static_cast<double>(static_cast<std::int64_t>(b.fromDn * 4)), b.fromDn * 4);
            total += b.pixels;
        }
        EXPECT_EQ(total, static_cast<std::uint64_t>(kW * kH));
        EXPECT_TRUE(std::is_sorted(bins.begin(), bins.end(), [](const HistogramBin& a, const HistogramBin& b) { return a.fromDn < b.fromDn; }));
        return out;
    };
    EXPECT_EQ(got(r.darkHistogram), darkWant);
    EXPECT_EQ(got(r.litHistogram), litWant);
    // The hot pixel is the dark histogram's far bin (about 85 DN above), the dead one the lit's low tail.
    EXPECT_GT(r.darkHistogram.back().fromDn, 60);
    EXPECT_LT(r.litHistogram.front().fromDn, -60);
}

TEST(Spatial, ChannelsThatDifferGetTheirOwnFigures) {
    SensorTruth truth{.width = 96, .height = 64, .offset = 20, .pixelSigma = 1, .prnu = 0.01, .blueExtraSigma = 3};
    const Sensor sensor = MakeSensor(truth);
    const SpatialResult r = AnalyseStacks(Stack(sensor, 0, 1, 8, 1), Stack(sensor, 90, 2, 8, 2));
    ASSERT_TRUE(r.channelsDiffer);
    EXPECT_NEAR(r.channels[0].dsnuPixelDn.value, std::sqrt(10.0), 0.1 * std::sqrt(10.0));
    EXPECT_NEAR(r.channels[1].dsnuPixelDn.value, 1, 0.1);
    EXPECT_EQ(r.channels[1].dsnuDn.value, r.channels[2].dsnuDn.value);
    // All channels together: the mean of their variances.
    EXPECT_NEAR(r.all.dsnuDn.value * r.all.dsnuDn.value,
                (std::pow(r.channels[0].dsnuDn.value, 2) + 2 * std::pow(r.channels[1].dsnuDn.value, 2)) / 3, 1e-9);
}

TEST(Spatial, StacksThatCannotCarryTheFiguresAreRefused) {
    const Sensor small = MakeSensor({.width = 16, .height = 12});
    const Sensor other = MakeSensor({.width = 12, .height = 16});
    const Sensor line = MakeSensor({.width = 16, .height = 1});
    struct Case {
        const char* what;
        FrameStack dark, lit;
        const char* message;
    };
    const Case cases[] = {
        {"one dark frame", Stack(small, 0, 1, 1, 1), Stack(small, 50, 1, 2, 2), "the dark stack has 1 frame; the non-uniformity needs at least 2"},
        {"no lit frame", Stack(small, 0, 1, 2, 1), FrameStack(), "the lit stack has 0 frames"},
        {"sizes differ", Stack(small, 0, 1, 2, 1), Stack(other, 50, 1, 2, 2), "the dark frames are 16x12 and the lit ones 12x16"},
        {"one row", Stack(line, 0, 1, 2, 1), Stack(line, 50, 1, 2, 2), "need at least 2x2 pixels"},
        {"lit no brighter", Stack(small, 40, 1, 2, 1), Stack(small, 0, 1, 2, 2), "are no brighter than the dark ones"},
        {"lit saturated", Stack(small, 0, 1, 2, 1), Stack(small, 250, 6, 3, 2), ".bmp: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            AnalyseStacks(c.dark, c.lit);
            ADD_FAILURE() << "no failure";
        } catch (const AnalysisError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(Spatial, SaturationNamesTheWorstFrame) {
    const Sensor sensor = MakeSensor({.width = 20, .height = 10});
    FrameStack lit = Stack(sensor, 100, 1, 2, 3);
    Bitmap24 p;
    p.width = 20;
    p.height = 10;
    p.pixels.assign(p.Stride() * 10, 120);
    p.Row(3)[3 * 7 + 1] = 255;  // 1 of 200 green samples: 0.5 %, allowed
    lit.AddPicture(p, "half.bmp");
    p.Row(4)[3 * 2 + 1] = 255;
    p.Row(5)[3 * 2 + 1] = 255;  // 3 of 200: 1.5 %
    lit.AddPicture(p, "over.bmp");
    try {
        AnalyseStacks(Stack(sensor, 0, 1, 2, 1), lit);
        ADD_FAILURE() << "no failure";
    } catch (const AnalysisError& e) {
        EXPECT_EQ(std::string(e.what()), "over.bmp: 3 of its 200 pixels are at 255 in green, more than 1 %; the lit frames must stay below saturation");
    }
}

}  // namespace
}  // namespace veltrane
