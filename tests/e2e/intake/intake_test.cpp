// The image intake on the Win32 file services, in the test prefix's capture folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "../../unit/BmpFixture.h"
#include "capture/BmpReader.h"
#include "capture/ImageIntake.h"
#include "capture/win/DesktopImageIntake.h"
#include "capture/win/Win32CaptureFolder.h"
#include "rtl/Errors.h"

using namespace veltrane;

namespace {

const std::string kFolder = kCaptureFolder;
const std::string kName = "20240101120000_RG-R.bmp";
const std::string kPath = kFolder + kName;

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    ASSERT_EQ(written, bytes.size());
}

// Removes what earlier runs may have left: every file in the folder.
void EmptyFolder() {
    CreateDirectoryA("C:\\SYNC 48Mhz", nullptr);
    CreateDirectoryA(kFolder.c_str(), nullptr);
    WIN32_FIND_DATAA d;
    HANDLE f = FindFirstFileA((kFolder + "*").c_str(), &d);
    if (f == INVALID_HANDLE_VALUE) return;
    do {
        if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((kFolder + d.cFileName).c_str());
    } while (FindNextFileA(f, &d));
    FindClose(f);
}

class RecordingView final : public IntakeView {
public:
    std::vector<std::string> calls;
    void ShowPicture(const Bitmap24& p) override {
        calls.push_back("show " + std::to_string(p.width) + "x" + std::to_string(p.height));
    }
    void SetMeanText(const std::string& text) override { calls.push_back("mean " + text); }
    std::string DecimalSeparator() override { return ","; }
};

class Intake : public testing::Test {
protected:
    void SetUp() override { EmptyFolder(); }
    void TearDown() override { EmptyFolder(); }

    RecordingView view;
    std::unique_ptr<ImageIntakePort> intake = MakeDesktopImageIntake(view);
    const std::vector<std::uint8_t> blackWhite = test::Bmp24(2, 1, {{0, 0, 0}, {255, 255, 255}});
};

}  // namespace

TEST_F(Intake, TakesShowsRenamesAndMeasures) {
    Write(kPath, blackWhite);
    intake->RunImageIntake();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"show 2x1", "mean 127,5"}));
    EXPECT_FALSE(Exists(kPath));
    EXPECT_TRUE(Exists(kPath + ".bak"));
    // Taken files are never taken again.
    view.calls.clear();
    intake->RunImageIntake();
    EXPECT_TRUE(view.calls.empty());
}

// The platform's "?" also matches fewer characters; only fourteen count.
TEST_F(Intake, OnlyNamesOfFourteenCharactersCount) {
    for (const char* other : {"2024010112000_RG-R.bmp", "202401011200000_RG-R.bmp", "20240101120000_RG-R.bmp.bak",
                              "short_RG-R.bmp"})
        Write(kFolder + other, blackWhite);
    Win32CaptureFolder folder;
    EXPECT_EQ(folder.FindFirstCapture(kFolder + kCapturePattern), nullptr);
    intake->RunImageIntake();
    EXPECT_TRUE(view.calls.empty());

    Write(kFolder + "20240101120009_rg-r.BMP", blackWhite);
    const auto search = folder.FindFirstCapture(kFolder + kCapturePattern);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->Name(), "20240101120009_rg-r.BMP");
}

TEST_F(Intake, MissingFolderIsNoFailure) {
    const std::string away = "C:\\SYNC 48Mhz\\CaptureImage.away";
    ASSERT_TRUE(MoveFileA(kFolder.substr(0, kFolder.size() - 1).c_str(), away.c_str()));
    EXPECT_NO_THROW(intake->RunImageIntake());
    EXPECT_TRUE(MoveFileA(away.c_str(), kFolder.substr(0, kFolder.size() - 1).c_str()));
    EXPECT_TRUE(view.calls.empty());
}

// A capture still held open for writing cannot be opened; it keeps its name.
TEST_F(Intake, FileHeldOpenForWritingFailsWithItsPath) {
    Write(kPath, blackWhite);
    for (DWORD writerShare : {DWORD{0}, DWORD{FILE_SHARE_READ}}) {
        SCOPED_TRACE(writerShare);
        HANDLE writer = CreateFileA(kPath.c_str(), GENERIC_WRITE, writerShare, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        try {
            intake->RunImageIntake();
            ADD_FAILURE() << "no failure";
        } catch (const rtl::EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file " + kPath);
        }
        CloseHandle(writer);
        EXPECT_TRUE(Exists(kPath));
        EXPECT_TRUE(view.calls.empty());
    }
    // Another reader does not stand in the way.
    HANDLE reader = CreateFileA(kPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    Win32CaptureFolder folder;
    EXPECT_EQ(folder.LoadCapture(kPath).width, 2);
    CloseHandle(reader);
}

TEST_F(Intake, NotABitmapKeepsItsName) {
    Write(kPath, {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_THROW(intake->RunImageIntake(), rtl::EInvalidGraphic);
    EXPECT_TRUE(Exists(kPath));
    EXPECT_THROW(intake->RunImageIntake(), rtl::EInvalidGraphic);  // still the first in line
}

TEST_F(Intake, TakenNamePresentRenameFailsQuietly) {
    Write(kPath, blackWhite);
    Write(kPath + ".bak", {1, 2, 3});
    intake->RunImageIntake();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"show 2x1", "mean 127,5"}));
    EXPECT_TRUE(Exists(kPath));
    Win32CaptureFolder folder;
    EXPECT_FALSE(folder.MoveNoReplace(kPath, kPath + ".bak"));
    HANDLE h = CreateFileA((kPath + ".bak").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(h, nullptr), 3u);  // not replaced
    CloseHandle(h);
}

TEST_F(Intake, ZeroLengthCaptureIsRenamedWithoutAMean) {
    Write(kPath, {});
    intake->RunImageIntake();
    EXPECT_EQ(view.calls, std::vector<std::string>{"show 0x0"});
    EXPECT_TRUE(Exists(kPath + ".bak"));
}

// Rows wider than the reader's buffer, read through ReadFile at offsets.
TEST_F(Intake, LargeCaptureReadsLikeThePortableReader) {
    std::vector<std::array<std::uint8_t, 3>> px;
    for (int i = 0; i < 3000 * 200; ++i)
        px.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i >> 16)});
    const auto bytes = test::Bmp24(3000, 200, px);
    Write(kPath, bytes);
    Win32CaptureFolder folder;
    const Bitmap24 viaHandle = folder.LoadCapture(kPath);
    const Bitmap24 inMemory = ReadBmp(std::span<const std::uint8_t>(bytes));
    EXPECT_EQ(viaHandle.width, 3000);
    EXPECT_EQ(viaHandle.pixels, inMemory.pixels);
}

TEST(DecimalSeparator, IsTheLocalesOrAFullStop) {
    const std::string sep = UserDecimalSeparator();
    EXPECT_FALSE(sep.empty());
    wchar_t buf[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8) > 1 && buf[0] < 0x80) {
        EXPECT_EQ(sep, std::string(1, static_cast<char>(buf[0])));
    }
}
