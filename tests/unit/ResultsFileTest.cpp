#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/ResultsFile.h"
#include "analysis/ResultsFormatError.h"
#include "capture/ImageMeasures.h"

using veltrane::FormatResultRow;
using veltrane::FormatResults;
using veltrane::ParseResults;
using veltrane::ResultRow;
using veltrane::ResultsFormatError;
using veltrane::ResultsHeader;

namespace {

const std::string kHeader =
    "step,exposure_line,exposure_line_hex,shot,file,width,height,mean,mean_blue,mean_green,mean_red,"
    "saturated_percent,temporal_variance,time";

// A burst step with both shots, then a step whose second capture never came.
std::vector<ResultRow> SampleRows() {
    ResultRow a;
    a.step = 1;
    a.exposureLine = 1000;
    a.exposureLineHex = "03E8";
    a.shot = 1;
    a.file = "12345678901234_RG-R.bmp";
    a.width = 8000;
    a.height = 6000;
    a.mean = 127.5;
    a.meanBlue = 0.0312;
    a.meanGreen = 58.2187;
    a.meanRed = 255;
    a.saturatedPercent = 0;
    a.time = "2026-12-17T09:12:05";
    ResultRow b = a;
    b.shot = 2;
    b.file = "odd, \"name\".bmp";
    b.temporalVariance = 3.2361;
    ResultRow missing;
    missing.step = 2;
    missing.exposureLine = -1;
    missing.exposureLineHex = "FFFFFFFF";
    missing.shot = 1;
    missing.time = "2026-12-17T09:12:11";
    return {a, b, missing};
}

void ExpectSameRows(const std::vector<ResultRow>& got, const std::vector<ResultRow>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].step, want[i].step);
        EXPECT_EQ(got[i].exposureLine, want[i].exposureLine);
        EXPECT_EQ(got[i].exposureLineHex, want[i].exposureLineHex);
        EXPECT_EQ(got[i].shot, want[i].shot);
        EXPECT_EQ(got[i].file, want[i].file);
        EXPECT_EQ(got[i].width, want[i].width);
        EXPECT_EQ(got[i].height, want[i].height);
        EXPECT_EQ(got[i].mean, want[i].mean);
        EXPECT_EQ(got[i].meanBlue, want[i].meanBlue);
        EXPECT_EQ(got[i].meanGreen, want[i].meanGreen);
        EXPECT_EQ(got[i].meanRed, want[i].meanRed);
        EXPECT_EQ(got[i].saturatedPercent, want[i].saturatedPercent);
        EXPECT_EQ(got[i].temporalVariance, want[i].temporalVariance);
        EXPECT_EQ(got[i].time, want[i].time);
    }
}

}  // namespace

TEST(ResultsFile, WritesHeaderAndRows) {
    const auto rows = SampleRows();
    EXPECT_EQ(ResultsHeader(), kHeader);
    EXPECT_EQ(FormatResultRow(rows[0]),
              "1,1000,03E8,1,12345678901234_RG-R.bmp,8000,6000,127.5000,0.0312,58.2187,255.0000,0.0000,,"
              "2026-12-17T09:12:05");
    // Quoted only because the name holds a comma and quotes; the variance only on shot 2.
    EXPECT_EQ(FormatResultRow(rows[1]),
              "1,1000,03E8,2,\"odd, \"\"name\"\".bmp\",8000,6000,127.5000,0.0312,58.2187,255.0000,0.0000,3.2361,"
              "2026-12-17T09:12:05");
    EXPECT_EQ(FormatResultRow(rows[2]), "2,-1,FFFFFFFF,1,,,,,,,,,,2026-12-17T09:12:11");
    EXPECT_EQ(FormatResults(rows).substr(0, kHeader.size() + 2), kHeader + "\r\n");
}

TEST(ResultsFile, NeverWritesANegativeZero) {
    ResultRow r = SampleRows()[1];
    r.mean = -0.0;
    r.temporalVariance = -0.00001;
    const std::string line = FormatResultRow(r);
    EXPECT_EQ(line.find("-0"), std::string::npos) << line;
}

TEST(ResultsFile, RefusesRowsItCannotWriteTruly) {
    ResultRow r = SampleRows()[0];
    r.shot = 3;
    EXPECT_THROW(FormatResultRow(r), std::invalid_argument);
    r = SampleRows()[0];
    r.step = 0;
    EXPECT_THROW(FormatResultRow(r), std::invalid_argument);
    r = SampleRows()[0];
    r.mean = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(FormatResultRow(r), std::invalid_argument);
}

TEST(ResultsFile, ReadsBackWhatItWrites) {
    const auto rows = SampleRows();
    const auto parsed = ParseResults(FormatResults(rows));
    ExpectSameRows(parsed, rows);
    EXPECT_EQ(parsed[0].line, 2u);
    EXPECT_EQ(parsed[2].line, 4u);
}

TEST(ResultsFile, MeasuredAndMissingRows) {
    veltrane::ImageMeasures m;
    m.Begin(2, 1);
    const std::uint8_t row[6] = {0, 0, 0, 255, 255, 255};
    m.AddRow(row, 2);
    const ResultRow r = veltrane::MeasuredRow(3, 1000, 2, "C:\\SYNC 48Mhz\\CaptureImage\\12345678901234_RG-R.bmp", m,
                                              "2026-12-17T09:12:05");
    EXPECT_EQ(FormatResultRow(r),
              "3,1000,03E8,2,12345678901234_RG-R.bmp,2,1,127.5000,127.5000,127.5000,127.5000,50.0000,,2026-12-17T09:12:05");
    EXPECT_EQ(FormatResultRow(veltrane::MissingRow(4, 2000, 1, "2026-12-17T09:12:09")),
              "4,2000,07D0,1,,,,,,,,,,2026-12-17T09:12:09");
    veltrane::ImageMeasures empty;
    empty.Begin(0, 0);
    EXPECT_EQ(FormatResultRow(veltrane::MeasuredRow(5, 1, 1, "x/e.bmp", empty, "t")), "5,1,0001,1,e.bmp,0,0,,,,,,,t");
}

// As a spreadsheet saves it: byte-order mark, CR LF, every field quoted, numbers with fewer
// decimals, blank lines (or bare commas) at the end.
TEST(ResultsFile, ReadsTheFileAsPeopleKeepIt) {
    const auto rows = SampleRows();
    const std::vector<std::string> variants = {
        "\xEF\xBB\xBF" + FormatResults(rows),
        FormatResults(rows) + "\r\n\r\n",
        FormatResults(rows) + ",,,,,,,,,,,,,\r\n",
        kHeader + "\n" + FormatResultRow(rows[0]) + "\n" + FormatResultRow(rows[1]) + "\n" + FormatResultRow(rows[2]),
        "\xEF\xBB\xBF\"step\",\"exposure_line\",\"exposure_line_hex\",\"shot\",\"file\",\"width\",\"height\",\"mean\","
        "\"mean_blue\",\"mean_green\",\"mean_red\",\"saturated_percent\",\"temporal_variance\",\"time\"\r\n"
        "\"1\",\"1000\",\"03E8\",\"1\",\"12345678901234_RG-R.bmp\",\"8000\",\"6000\",\"127.5\",\"0.0312\",\"58.2187\","
        "\"255\",\"0\",\"\",\"2026-12-17T09:12:05\"\r\n"
        "1,1000,03E8,2,\"odd, \"\"name\"\".bmp\",8000,6000,127.50,.0312,58.21870,255,0,3.2361,2026-12-17T09:12:05\r\n"
        "2,-1,FFFFFFFF,1,,,,,,,,,,2026-12-17T09:12:11\r\n\r\n",
    };
    for (std::size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSameRows(ParseResults(variants[i]), rows);
    }
}

// A line break inside a quoted field belongs to the field, and later line numbers count it.
TEST(ResultsFile, LineBreakInsideQuotes) {
    const std::string text = kHeader + "\r\n1,10,000A,1,\"two\r\nlines.bmp\",1,1,1,1,1,1,0,,t\r\n2,20,0014,1,,,,x,,,,,,t\r\n";
    try {
        ParseResults(text);
        FAIL() << "no error";
    } catch (const ResultsFormatError& e) {
        EXPECT_EQ(e.line(), 4u);
        EXPECT_STREQ(e.what(), "line 4: mean \"x\" is not a number");
    }
    const auto rows = ParseResults(text.substr(0, text.find("2,20")));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].file, "two\r\nlines.bmp");
}

TEST(ResultsFile, BadInputNamesItsLine) {
    const std::string row = "1,1000,03E8,1,a.bmp,2,1,127.5000,127.5000,127.5000,127.5000,50.0000,,t";
    const struct {
        const char* name;
        std::string text;
        std::size_t line;
        const char* message;
    } cases[] = {
        {"empty file", "", 1, "line 1: no header; expected " },
        {"only a byte-order mark", "\xEF\xBB\xBF", 1, "line 1: no header"},
        {"header without its last column", kHeader.substr(0, kHeader.rfind(',')) + "\n" + row, 1, "line 1: the header is not"},
        {"header in other case", "STEP" + kHeader.substr(4) + "\n", 1, "line 1: the header is not"},
        {"data without a header", row + "\n" + row, 1, "line 1: the header is not"},
        {"short row", kHeader + "\n" + row + "\n1,1000,03E8,1\n", 3, "line 3: 4 fields where 14 belong"},
        {"too many fields", kHeader + "\n" + row + ",extra\n", 2, "line 2: 15 fields where 14 belong"},
        {"blank line inside", kHeader + "\n\n" + row + "\n", 2, "line 2: 1 fields where 14 belong"},
        {"comma as decimal point", kHeader + "\r\n" + "1,1000,03E8,1,a.bmp,2,1,\"127,5\",1,1,1,0,,t\r\n", 2,
         "line 2: mean \"127,5\" is not a number"},
        {"not a number", kHeader + "\n1,1000,03E8,1,a.bmp,2,1,1,1,1,1,0,nan,t\n", 2,
         "line 2: temporal_variance \"nan\" is not a number"},
        {"infinity", kHeader + "\n1,1000,03E8,1,a.bmp,2,1,inf,1,1,1,0,,t\n", 2, "line 2: mean \"inf\" is not a number"},
        {"number with a unit", kHeader + "\n1,1000,03E8,1,a.bmp,2,1,12.5DN,1,1,1,0,,t\n", 2, "line 2: mean \"12.5DN\""},
        {"width with decimals", kHeader + "\n1,1000,03E8,1,a.bmp,2.5,1,1,1,1,1,0,,t\n", 2, "line 2: width \"2.5\" is not a whole number"},
        {"exposure line beyond 32 bits", kHeader + "\n1,2147483648,80000000,1,,,,,,,,,,t\n", 2, "line 2: exposure_line"},
        {"missing step", kHeader + "\n,1000,03E8,1,,,,,,,,,,t\n", 2, "line 2: step \"\" is not a whole number"},
        {"step 0", kHeader + "\n0,1000,03E8,1,,,,,,,,,,t\n", 2, "line 2: step \"0\" is not a step number"},
        {"shot 3", kHeader + "\n1,1000,03E8,3,,,,,,,,,,t\n", 2, "line 2: shot \"3\" is not 1 or 2"},
        {"quote that never closes", kHeader + "\n" + row + "\n1,1000,03E8,1,\"a.bmp,2,1\n", 3, "line 3: a quoted field does not end"},
        {"text after a closing quote", kHeader + "\n1,1000,03E8,1,\"a\"b,2,1,1,1,1,1,0,,t\n", 2, "line 2: text after the closing quote"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseResults(c.text);
            ADD_FAILURE() << "no error";
        } catch (const ResultsFormatError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}
