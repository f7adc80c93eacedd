// The capture stand-in's physical sensor model, checked as a sweep analysis would use it: the
// pair statistics of two captures follow the photon-transfer relation, the frames are
// reproducible from the seed, and the info file states the true figures.
#include <gtest/gtest.h>

#include <cmath>

#include "Driver.h"

using namespace standins_test;
using namespace std::chrono_literals;

namespace {

// The pixel bytes of a 24-bit bottom-up BMP, rows without their padding.
std::vector<std::uint8_t> PixelBytes(const std::vector<std::uint8_t>& file) {
    std::vector<std::uint8_t> out;
    if (file.size() < 54) return out;
    const auto u32 = [&](std::size_t at) {
        return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (static_cast<std::uint32_t>(file[at + 3]) << 24);
    };
    const std::size_t w = u32(18), h = u32(22), offset = u32(10), stride = (w * 3 + 3) & ~std::size_t{3};
    if (file.size() < offset + stride * h) return out;
    for (std::size_t y = 0; y < h; ++y)
        out.insert(out.end(), file.begin() + offset + y * stride, file.begin() + offset + y * stride + w * 3);
    return out;
}

double Mean(const std::vector<std::uint8_t>& v) {
    double sum = 0;
    for (auto b : v) sum += b;
    return sum / static_cast<double>(v.size());
}

class Sensor : public testing::Test {
protected:
    // Starts the camera, takes `shots` captures and closes it again; gives their pixel bytes.
    std::vector<std::vector<std::uint8_t>> Shoot(const std::wstring& args, int shots) {
        const std::wstring dir = FreshWorkDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        const std::wstring folder = dir + L"captures\\", log = dir + L"cam.log";
        Started cam = StartWithInfo("capture-cam", L"--folder " + Quote(folder) + L" --log " + Quote(log) + L" " + args,
                                    dir + L"info.txt");
        info_ = cam.info;
        std::vector<std::vector<std::uint8_t>> frames;
        if (info_.empty()) return frames;
        for (int i = 0; i < shots; ++i) {
            ClickAt(220, 42);
            std::vector<std::string> lines;
            if (!WaitUntil([&] { return (lines = ReadLines(log)).size() > frames.size(); }, 30s)) {
                ADD_FAILURE() << "capture " << i + 1 << " not logged";
                break;
            }
            const auto f = SplitTabs(lines.back());
            frames.push_back(PixelBytes(ReadBytes(folder + Widen(f.at(2)))));
        }
        cam.process.CloseWindows();
        EXPECT_TRUE(cam.process.Exited(10s));
        return frames;
    }

    KeyValues info_;
};

struct TransferCase {
    int exposureLine;
    const char* path;  // which Poisson sampler the mean electrons fall to
};

class PhotonTransfer : public Sensor, public testing::WithParamInterface<TransferCase> {};

TEST_P(PhotonTransfer, PairVarianceIsKTimesSignalPlusDarkAndQuantisation) {
    constexpr double kK = 0.5, kDark = 10, kBlack = 40, kPerLine = 2.0 * 0.7;  // default photons and QE
    const int el = GetParam().exposureLine;
    const auto frames = Shoot(L"--model physical --k 0.5 --dark-noise 10 --black 40 --size 256x192 --seed 11 "
                              L"--exposure " + std::to_wstring(el), 2);
    ASSERT_EQ(frames.size(), 2u);
    const auto& a = frames[0];
    const auto& b = frames[1];
    ASSERT_EQ(a.size(), 256u * 192 * 3);
    ASSERT_EQ(b.size(), a.size());
    const double mu = (Mean(a) + Mean(b)) / 2;
    EXPECT_NEAR(mu, kBlack + kK * kPerLine * el, 0.005 * mu) << "the pattern adds nothing to the mean";
    double diffMean = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diffMean += double(a[i]) - b[i];
    diffMean /= static_cast<double>(a.size());
    double var = 0, spatial = 0;
    const double meanA = Mean(a);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - b[i] - diffMean;
        var += d * d;
        spatial += (a[i] - meanA) * (a[i] - meanA);
    }
    const double temporal = var / static_cast<double>(a.size() - 1) / 2;  // sigma_t^2 over bytes
    const double expected = kK * (mu - kBlack) + kK * kK * kDark * kDark + 1.0 / 12;
    EXPECT_NEAR(temporal / expected, 1.0, 0.03) << "sigma_t^2 " << temporal << " expected " << expected;
    // The fixed picture (default contrast 5 %) is in a single frame but not in the difference;
    // checked where its swing is large enough to stand out from the noise.
    spatial /= static_cast<double>(a.size() - 1);
    const double swing = kK * kPerLine * el * 0.05;
    if (swing * swing > 0.2 * temporal)
        EXPECT_GT(spatial, temporal + 0.5 * swing * swing) << "a single frame carries the pattern";
}

INSTANTIATE_TEST_SUITE_P(Paths, PhotonTransfer,
                         testing::Values(TransferCase{10, "exact inversion"}, TransferCase{40, "exact inversion"},
                                         TransferCase{150, "normal approximation"}));

TEST_F(Sensor, FramesAreReproducibleFromTheSeedAndEachCaptureIsItsOwn) {
    const std::wstring args = L"--seed 42 --exposure 300 --size 64x48";
    const auto first = Shoot(args, 2);
    const auto again = Shoot(args, 2);
    const auto other = Shoot(L"--seed 43 --exposure 300 --size 64x48", 1);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(again.size(), 2u);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(first[0], again[0]);
    EXPECT_EQ(first[1], again[1]);
    EXPECT_NE(first[0], first[1]) << "the two captures of a pair have independent noise";
    EXPECT_NE(first[0], other[0]);
    // Per colour byte: blue, green and red of one pixel are separate samples.
    std::size_t grey = 0;
    for (std::size_t i = 0; i < first[0].size(); i += 3)
        grey += first[0][i] == first[0][i + 1] && first[0][i + 1] == first[0][i + 2];
    EXPECT_LT(grey, first[0].size() / 3 / 2);
}

TEST_F(Sensor, TheInfoFileStatesTheTrueFigures) {
    const auto frames = Shoot(L"--k 0.25 --dark-noise 8 --full-well 5000 --black 10 --photons 3 --qe 0.5", 0);
    ASSERT_FALSE(info_.empty());
    EXPECT_EQ(info_["model"], "physical") << "any physical option chooses the model";
    EXPECT_EQ(info_["true_k_dn_per_e"], "0.25");
    EXPECT_EQ(info_["true_dark_noise_e"], "8");
    EXPECT_NEAR(std::stod(info_["true_dark_noise_dn"]), std::sqrt(0.25 * 0.25 * 64 + 1.0 / 12), 1e-9);
    EXPECT_EQ(info_["true_full_well_e"], "5000");
    EXPECT_EQ(info_["true_black_dn"], "10");
    EXPECT_EQ(info_["electrons_per_line"], "1.5");
    // 255 is met at (255 - 10) / 0.25 = 980 electrons, far below the full well.
    EXPECT_NEAR(std::stod(info_["true_saturation_line"]), 980 / 1.5, 1e-6);
    EXPECT_EQ(info_["saturation_by"], "adc");

    Shoot(L"--k 0.1 --full-well 1000 --black 10 --photons 2 --qe 0.5", 0);
    EXPECT_EQ(info_["saturation_by"], "full_well");
    EXPECT_NEAR(std::stod(info_["true_saturation_line"]), 1000.0, 1e-6);
}

TEST_F(Sensor, TheLinearModelStaysTheDefaultAndTheTwoDoNotMix) {
    Shoot(L"", 0);
    EXPECT_EQ(info_["model"], "linear");
    const std::wstring dir = FreshWorkDir("sensor-bad-options");
    for (const wchar_t* args : {L"--model physical --noise 1", L"--k 0.5 --gain 0.1", L"--model linear --seed 3",
                                L"--model quantum", L"--qe 1.5", L"--seed -1"}) {
        SCOPED_TRACE(Narrow(args));
        const std::wstring info = dir + L"info.txt";
        ::DeleteFileW(info.c_str());
        EXPECT_EQ(RunToEnd(StandinExe("capture-cam"), L"--info " + Quote(info) + L" " + args, 20s), 2u);
        EXPECT_TRUE(ReadKeyValues(info).count("error"));
    }
}

}  // namespace
