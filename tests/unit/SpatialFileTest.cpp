// The frame stacks' figures file and defect list beside a results file: written, read back the
// same, found by the results file's name, and refused with the file named when they are not
// what the run wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "analysis/SpatialFile.h"
#include "rtl/WholeFile.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

// A small result with every part filled: a 4 x 3 picture, an upper limit, two defects.
SpatialResult Small(bool channelsDiffer) {
    SpatialResult r;
    r.framesDark = 16;
    r.framesLit = 15;
    r.width = 4;
    r.height = 3;
    r.all = {12.5, 130.25, 1.5, 3.75, {1.25}, {0.5}, {0.75}, {0, true}, {1.125}, {0.25}, {0.5}, {0.875}};
    r.channelsDiffer = channelsDiffer;
    r.channels = {r.all, r.all, r.all};
    if (channelsDiffer) r.channels[0].dsnuDn = {3.5};
    r.rowProfileDark = {12, 12.5, 13};
    r.rowProfileLit = {130, 130.5, 131};
    r.columnProfileDark = {12.25, 12.5, 12.75, 13};
    r.columnProfileLit = {130, 130.25, 130.5, 130.75};
    r.horizontal = {{0, 1, 2}, {0.25, 0.5, 0.75}, {0.5, 0.125, 0.25}};
    r.vertical = {{0, 1.5, 2.5}, {0.5, 0.25, 0.5}};
    r.defectsDark = 1;
    r.defectsLit = 1;
    r.defects = {{2, 1, false, 60.5, 47.25}, {3, 0, true, 12, -118.5}};
    r.darkHistogram = {{-10, 0, 6}, {0, 10, 5}, {40, 50, 1}};
    r.litHistogram = {{-120, -110, 1}, {-10, 10, 11}};
    return r;
}

std::string Names(const std::vector<SpatialLine>& lines) {
    std::string out;
    for (const SpatialLine& l : lines) out += l.name + "=" + l.value + " ";
    return out;
}

// A folder of its own, removed afterwards.
class Folder {
public:
    Folder() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("veltrane-spatial-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directory(path_);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

// Written and read back, a result gives the same file again, byte for byte, with and without
// the channels' own figures; the figures' lines are `spatial`'s, with dsnu_e only given a gain.
TEST(SpatialFile, ReadsBackWhatItWrote) {
    for (const bool channels : {false, true}) {
        SCOPED_TRACE(channels ? "channels differ" : "grey");
        const SpatialResult r = Small(channels);
        const std::string text = SpatialFileText(r);
        const SpatialResult back = ParseSpatialFile(text, "x-spatial.tsv");
        EXPECT_EQ(SpatialFileText(back), text);
        EXPECT_EQ(Names(SpatialFigureLines(back)), Names(SpatialFigureLines(r)));
        EXPECT_EQ(back.channelsDiffer, channels);
        EXPECT_TRUE(back.defects.empty());  // the list is the other file's
        EXPECT_EQ(back.all.dsnuPixelDn.upperLimit, true);
        EXPECT_EQ(back.darkHistogram.size(), 3u);
        EXPECT_EQ(back.litHistogram[1].pixels, 11u);
    }
    const std::vector<SpatialLine> lines = SpatialFigureLines(Small(false));
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines.front().name, "frames_dark");
    EXPECT_EQ(lines[8].name, "dsnu_dn");
    EXPECT_EQ(lines[11].value, "<0");
    EXPECT_EQ(lines.back().name, "defects_lit");
    const std::vector<SpatialLine> withGain = SpatialFigureLines(Small(true), 0.5);
    ASSERT_EQ(withGain.size(), 18u + 1 + 3 * 13);
    EXPECT_EQ(withGain[18].name, "dsnu_e");
    EXPECT_EQ(withGain[18].value, "2.5");
    EXPECT_EQ(withGain[19].name, "dark_mean_blue_dn");
    EXPECT_EQ(withGain[31].name, "dsnu_blue_e");
    EXPECT_EQ(withGain[31].value, "7");
    EXPECT_EQ(DefectsCsvText(Small(false)), "x,y,stack,mean_dn,deviation_dn\n2,1,dark,60.5,47.25\n3,0,lit,12,-118.5\n");
}

// Everything the run did not write is refused with the file and line named.
TEST(SpatialFile, RefusesWhatTheRunDidNotWrite) {
    const std::string good = SpatialFileText(Small(false));
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        const std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"empty", "", "f.tsv: ends before its figures do"},
        {"cut in the figures", good.substr(0, good.find("dsnu_dn")), "f.tsv: ends before its figures do"},
        {"cut in the profiles", good.substr(0, good.find("row\t2")), "f.tsv: ends before its profiles do"},
        {"a profile short", replaced("row\t2\t13\t131\n", ""), "f.tsv: line 21: the row profile has 2 rows of 3"},
        {"no profiles at all", good.substr(0, good.find("row\t0")), "f.tsv: ends before its profiles do"},
        {"another first key", replaced("frames_dark", "frames"), "f.tsv: line 1: 'frames_dark' expected here"},
        {"one frame", replaced("frames_dark\t16", "frames_dark\t1"), "line 1: '1' is not a whole number from 2 to 257"},
        {"too many frames", replaced("frames_lit\t15", "frames_lit\t258"), "line 2: '258' is not a whole number from 2 to 257"},
        {"a sign", replaced("width\t4", "width\t+4"), "line 3: '+4' is not a whole number"},
        {"not a number", replaced("dsnu_dn\t1.25", "dsnu_dn\tnan"), "line 9: 'nan' is not a number"},
        {"too large", replaced("dsnu_dn\t1.25", "dsnu_dn\t1e999"), "line 9: '1e999' is not a number"},
        {"a negative root", replaced("dsnu_dn\t1.25", "dsnu_dn\t-1"), "line 9: '-1' is not a number from 0"},
        {"a limit on a mean", replaced("dark_mean_dn\t12.5", "dark_mean_dn\t<12.5"), "line 5: '<12.5' is not a number"},
        {"more defects than pixels", replaced("defects_dark\t1", "defects_dark\t13"), "line 17: '13' is not a whole number from 0 to 12"},
        {"a field more", replaced("height\t3", "height\t3\t3"), "line 4: 3 fields where 2 belong"},
        {"rows out of order", replaced("row\t1\t", "row\t2\t"), "line 20: profile line 1 expected here"},
        {"a profile beyond the byte", replaced("row\t0\t12\t", "row\t0\t256\t"), "line 19: '256' is not a number from 0 to 255"},
        {"an unknown line", replaced("horizontal\t0\t", "diagonal\t0\t"), "line 26: 'diagonal' is no line of this file here"},
        {"a section out of its place", good + "row\t0\t1\t1\n", "'row' is no line of this file here"},
        {"a frequency beyond 0.5", replaced("horizontal\t0.5\t", "horizontal\t0.75\t"), "line 28: '0.75' is not a number from 0 to 0.5"},
        {"frequencies that fall", replaced("horizontal\t0.25\t", "horizontal\t0\t"), "line 27: the frequencies do not rise"},
        {"an empty bin", replaced("dark_histogram\t0\t10\t", "dark_histogram\t10\t10\t"), "a bin that ends where it starts or before"},
        {"more pixels in a bin than the picture has", replaced("\t11\n", "\t13\n"), "'13' is not a whole number from 0 to 12"},
        {"a line of control bytes", replaced("height\t3", "height\t\x01\x02"), "line 4: '?" "?' is not a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)ParseSpatialFile(c.text, "f.tsv");
            ADD_FAILURE() << "read";
        } catch (const SpatialFileError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("f.tsv: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
    // A CR before each line's end, as an editor on Windows leaves it, reads the same.
    std::string crlf;
    for (const char ch : good) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(SpatialFileText(ParseSpatialFile(crlf, "f.tsv")), good);
}

TEST(SpatialFile, DefectListIsCheckedAndReadOnlyAsFarAsAsked) {
    const std::string good = DefectsCsvText(Small(false));
    const std::vector<DefectPixel> all = ParseDefectsFile(good, "d.csv", 4, 3);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].x, 3);
    EXPECT_TRUE(all[1].lit);
    EXPECT_EQ(all[1].deviationDn, -118.5);
    EXPECT_EQ(ParseDefectsFile(good, "d.csv", 4, 3, 1).size(), 1u);
    // Past the rows asked for, nothing more is looked at.
    EXPECT_EQ(ParseDefectsFile(good + "junk\n", "d.csv", 4, 3, 2).size(), 2u);
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"empty", "", "d.csv: line 1: not the header"},
        {"another header", "x,y,kind,mean_dn,deviation_dn\n", "d.csv: line 1: not the header"},
        {"x beyond the picture", good + "4,0,dark,1,1\n", "d.csv: line 4: '4' is not a whole number from 0 to 3"},
        {"y beyond the picture", good + "0,3,dark,1,1\n", "d.csv: line 4: '3' is not a whole number from 0 to 2"},
        {"another stack", good + "0,0,hot,1,1\n", "d.csv: line 4: the stack is neither dark nor lit"},
        {"a field short", good + "0,0,dark,1\n", "d.csv: line 4: 4 fields where 5 belong"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)ParseDefectsFile(c.text, "d.csv", 4, 3);
            ADD_FAILURE() << "read";
        } catch (const SpatialFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The files are found by the results file's own name, wherever its folder went; none there is
// no problem; a bad figures file is a warning naming it with nothing read; a missing or bad list
// leaves the figures and says so.
TEST(SpatialFile, FoundBesideTheResultsFileWhereverItWent) {
    EXPECT_EQ(SpatialFileFor("C:/r/sweep-20261218-080000.csv").filename().string(), "sweep-20261218-080000-spatial.tsv");
    EXPECT_EQ(DefectsFileFor("runs.d/sweep").filename().string(), "sweep-defects.csv");
    EXPECT_EQ(SpatialFileFor("runs.d/sweep.csv").parent_path().string(), "runs.d");

    Folder folder;
    const fs::path first = folder.Path() / "a";
    fs::create_directory(first);
    const fs::path results = first / "sweep-1.csv";
    EXPECT_FALSE(ReadSpatialBeside(results).result);
    EXPECT_TRUE(ReadSpatialBeside(results).problem.empty());
    EXPECT_FALSE(SpatialWarning(ReadSpatialBeside(results)));

    const SpatialResult r = Small(true);
    WriteSpatialBeside(results, r);
    EXPECT_TRUE(fs::exists(first / "sweep-1-spatial.tsv"));
    EXPECT_TRUE(fs::exists(first / "sweep-1-defects.csv"));
    const fs::path moved = folder.Path() / "b";
    fs::rename(first, moved);
    const SpatialBeside found = ReadSpatialBeside(moved / "sweep-1.csv");
    ASSERT_TRUE(found.result);
    EXPECT_TRUE(found.problem.empty());
    EXPECT_EQ(SpatialFileText(*found.result), SpatialFileText(r));
    ASSERT_EQ(found.result->defects.size(), 2u);
    EXPECT_EQ(found.result->defects[0].meanDn, 60.5);

    rtl::WriteWholeFile(moved / "sweep-1-defects.csv", "x,y\n");
    const SpatialBeside badList = ReadSpatialBeside(moved / "sweep-1.csv");
    ASSERT_TRUE(badList.result);
    EXPECT_TRUE(badList.result->defects.empty());
    const auto listWarning = SpatialWarning(badList);
    ASSERT_TRUE(listWarning);
    EXPECT_EQ(listWarning->key, "spatial_file");
    EXPECT_NE(listWarning->text.find("the frame stacks' defect list is left out: "), std::string::npos) << listWarning->text;
    EXPECT_NE(listWarning->text.find("sweep-1-defects.csv: line 1"), std::string::npos) << listWarning->text;

    fs::remove(moved / "sweep-1-defects.csv");
    const SpatialBeside noList = ReadSpatialBeside(moved / "sweep-1.csv");
    EXPECT_TRUE(noList.result);
    EXPECT_NE(noList.problem.find("sweep-1-defects.csv"), std::string::npos) << noList.problem;

    rtl::WriteWholeFile(moved / "sweep-1-spatial.tsv", "frames_dark\t2\n");
    const SpatialBeside bad = ReadSpatialBeside(moved / "sweep-1.csv");
    EXPECT_FALSE(bad.result);
    const auto warning = SpatialWarning(bad);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->text, "the frame stacks' figures are left out: " + rtl::PathText(moved / "sweep-1-spatial.tsv") +
                                 ": ends before its figures do");
    // A folder in the file's place is said, not read.
    fs::remove(moved / "sweep-1-spatial.tsv");
    fs::create_directory(moved / "sweep-1-spatial.tsv");
    EXPECT_FALSE(ReadSpatialBeside(moved / "sweep-1.csv").problem.empty());
}

}  // namespace veltrane
