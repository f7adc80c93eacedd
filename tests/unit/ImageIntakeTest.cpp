#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "BmpFixture.h"
#include "capture/BmpReader.h"
#include "capture/ImageIntake.h"
#include "rtl/Errors.h"

using namespace veltrane;
using test::Bmp24;

namespace {

const std::string kFolder = kCaptureFolder;

// A capture folder in memory. The search returns the matching names in ascending
// case-insensitive order, as the usual Windows file system does; every call goes into `log`.
class FakeFolder final : public CaptureFileSystem {
public:
    struct File {
        std::vector<std::uint8_t> bytes;
        bool lockedForWriting = false;
    };

    std::map<std::string, File> files;  // full path -> file
    bool folderExists = true;
    std::vector<std::string>& log;
    int openSearches = 0;

    explicit FakeFolder(std::vector<std::string>& l) : log(l) {}

    void Put(const std::string& name, std::vector<std::uint8_t> bytes) { files[kFolder + name] = {std::move(bytes)}; }
    bool Has(const std::string& name) const { return files.count(kFolder + name) != 0; }

    class Search final : public CaptureSearch {
    public:
        Search(FakeFolder& f, std::string name) : folder_(f), name_(std::move(name)) { ++folder_.openSearches; }
        ~Search() override {
            --folder_.openSearches;
            folder_.log.push_back("close");
        }
        const std::string& Name() const override { return name_; }

    private:
        FakeFolder& folder_;
        std::string name_;
    };

    std::unique_ptr<CaptureSearch> FindFirstCapture(const std::string& searchText) override {
        log.push_back("find " + searchText);
        if (!folderExists) return nullptr;
        std::vector<std::string> names;
        for (const auto& [path, file] : files) {
            const std::string name = path.substr(kFolder.size());
            if (IsCaptureName(name)) names.push_back(name);
        }
        if (names.empty()) return nullptr;
        auto lower = [](std::string s) {
            for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        std::sort(names.begin(), names.end(), [&](const auto& a, const auto& b) { return lower(a) < lower(b); });
        return std::make_unique<Search>(*this, names.front());
    }

    Bitmap24 LoadCapture(const std::string& path) override {
        log.push_back("load " + path);
        const auto it = files.find(path);
        if (it == files.end() || it->second.lockedForWriting) throw rtl::EFOpenError(path);
        return ReadBmp(std::span<const std::uint8_t>(it->second.bytes));
    }

    bool MoveNoReplace(const std::string& from, const std::string& to) override {
        log.push_back("move " + from + " -> " + to);
        if (files.count(to) || !files.count(from)) return false;
        files[to] = files[from];
        files.erase(from);
        return true;
    }
};

class FakeView final : public IntakeView {
public:
    std::vector<std::string>& log;
    std::string separator = ".";
    std::string meanText = "before";
    int shownWidth = -1, shownHeight = -1;

    explicit FakeView(std::vector<std::string>& l) : log(l) {}
    void ShowPicture(const Bitmap24& picture) override {
        shownWidth = picture.width;
        shownHeight = picture.height;
        log.push_back("show " + std::to_string(picture.width) + "x" + std::to_string(picture.height));
    }
    void SetMeanText(const std::string& text) override {
        meanText = text;
        log.push_back("mean " + text);
    }
    std::string DecimalSeparator() override { return separator; }
};

class ImageIntakeTest : public testing::Test {
protected:
    std::vector<std::string> log;
    FakeFolder folder{log};
    FakeView view{log};
    ImageIntake intake{folder, view};

    const std::string kName = "20240101120000_RG-R.bmp";
    const std::string kPath = kFolder + kName;
    const std::vector<std::uint8_t> kBlackWhite = Bmp24(2, 1, {{0, 0, 0}, {255, 255, 255}});
    const std::string kFind = std::string("find ") + kCaptureFolder + kCapturePattern;
};

}  // namespace

TEST(CaptureName, FourteenCharactersThenTheSuffixInAnyCase) {
    struct Row { const char* name; bool match; } rows[] = {
        {"20240101120000_RG-R.bmp", true},
        {"abcdefghijklmn_rg-r.BMP", true},
        {"              _RG-R.bmp", true},
        {"2024010112000_RG-R.bmp", false},    // thirteen
        {"202401011200000_RG-R.bmp", false},  // fifteen
        {"20240101120000_RG-R.bmp.bak", false},
        {"20240101120000_RG-G.bmp", false},
        {"20240101120000-RG-R.bmp", false},
        {"2024010~1.BMP", false},  // a short name the platform's "?" may match
        {"", false},
    };
    for (const auto& r : rows) EXPECT_EQ(IsCaptureName(r.name), r.match) << '"' << r.name << '"';
}

TEST_F(ImageIntakeTest, TakesShowsRenamesAndMeasuresInOrder) {
    folder.Put(kName, kBlackWhite);
    intake.RunImageIntake();
    const std::vector<std::string> want = {
        kFind, "load " + kPath, "show 2x1", "move " + kPath + " -> " + kPath + ".bak", "close", "mean 127.5",
    };
    EXPECT_EQ(log, want);
    EXPECT_FALSE(folder.Has(kName));
    EXPECT_TRUE(folder.Has(kName + ".bak"));
    EXPECT_EQ(folder.openSearches, 0);
}

TEST_F(ImageIntakeTest, NothingToTake) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool folderExists;
    } cases[] = {
        {"missing folder", {}, false},
        {"empty folder", {}, true},
        {"thirteen and fifteen characters", {"2024010112000_RG-R.bmp", "202401011200000_RG-R.bmp"}, true},
        {"only taken files", {"20240101120000_RG-R.bmp.bak"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        folder.files.clear();
        folder.folderExists = c.folderExists;
        for (const auto& f : c.files) folder.Put(f, kBlackWhite);
        intake.RunImageIntake();
        EXPECT_EQ(log, std::vector<std::string>{kFind});
        EXPECT_EQ(view.meanText, "before");
        for (const auto& f : c.files) EXPECT_TRUE(folder.Has(f));
    }
}

// A file that fails to load is neither shown nor renamed, and the search is ended all the same.
TEST_F(ImageIntakeTest, LoadFailuresKeepTheName) {
    auto notBm = kBlackWhite;
    notBm[0] = 'P';
    auto badPlanes = kBlackWhite;
    badPlanes[26] = 2;
    const std::vector<std::uint8_t> cutInHeader(kBlackWhite.begin(), kBlackWhite.begin() + 20);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool locked;
        std::string message;
    } cases[] = {
        {"held open for writing", kBlackWhite, true, "Cannot open file " + kPath},
        {"not BM", notBm, false, "Bitmap image is not valid"},
        {"two planes", badPlanes, false, "Bitmap image is not valid"},
        {"ends inside its header", cutInHeader, false, "Stream read error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        folder.files.clear();
        folder.Put(kName, c.bytes);
        folder.files[kPath].lockedForWriting = c.locked;
        try {
            intake.RunImageIntake();
            ADD_FAILURE() << "no failure";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(log, (std::vector<std::string>{kFind, "load " + kPath, "close"}));
        EXPECT_TRUE(folder.Has(kName));
        EXPECT_EQ(view.shownWidth, -1);
        EXPECT_EQ(view.meanText, "before");
        EXPECT_EQ(folder.openSearches, 0);
    }
    // Still eligible: the next intake stops at the same file.
    log.clear();
    EXPECT_THROW(intake.RunImageIntake(), rtl::EReadError);
    EXPECT_EQ(log[1], "load " + kPath);
}

TEST_F(ImageIntakeTest, FailedRenameStillShowsAndMeasures) {
    folder.Put(kName, kBlackWhite);
    folder.Put(kName + ".bak", {});
    intake.RunImageIntake();
    EXPECT_EQ(view.meanText, "127.5");
    EXPECT_EQ(view.shownWidth, 2);
    EXPECT_TRUE(folder.Has(kName));
    // The same file is taken again next time.
    log.clear();
    view.meanText = "before";
    intake.RunImageIntake();
    EXPECT_EQ(log[1], "load " + kPath);
    EXPECT_EQ(view.meanText, "127.5");
}

TEST_F(ImageIntakeTest, ZeroLengthCaptureIsRenamedWithoutAMean) {
    folder.Put(kName, {});
    intake.RunImageIntake();
    const std::vector<std::string> want = {
        kFind, "load " + kPath, "show 0x0", "move " + kPath + " -> " + kPath + ".bak", "close",
    };
    EXPECT_EQ(log, want);
    EXPECT_EQ(view.meanText, "before");
    EXPECT_TRUE(folder.Has(kName + ".bak"));
}

TEST_F(ImageIntakeTest, CommaSeparator) {
    view.separator = ",";
    folder.Put(kName, kBlackWhite);
    intake.RunImageIntake();
    EXPECT_EQ(view.meanText, "127,5");
}

// Each intake takes one file, the first in the search's order, and measures only that picture.
TEST_F(ImageIntakeTest, SuccessiveIntakesTakeOneFileEach) {
    folder.Put("20240101120001_RG-R.bmp", Bmp24(1, 1, {{1, 2, 2}}));
    folder.Put("20240101120000_rg-r.BMP", Bmp24(3, 2, std::vector<std::array<std::uint8_t, 3>>(6, {255, 255, 255})));
    intake.RunImageIntake();
    EXPECT_EQ(view.meanText, "255");
    EXPECT_EQ(view.shownWidth, 3);
    EXPECT_TRUE(folder.Has("20240101120000_rg-r.BMP.bak"));
    intake.RunImageIntake();
    EXPECT_EQ(view.meanText, "1.6667");
    EXPECT_EQ(view.shownWidth, 1);
    log.clear();
    intake.RunImageIntake();
    EXPECT_EQ(log, std::vector<std::string>{kFind});
}
