#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "results/ResultsValueError.h"
#include "results/ResultsFile.h"
#include "results/ResultsFormatError.h"
#include "image/ImageMeasures.h"

using veltrane::FormatResultRow;
using veltrane::FormatResults;
using veltrane::ParseResults;
using veltrane::ResultRow;
using veltrane::ResultsFormatError;
using veltrane::ResultsHeader;
using namespace std::string_literals;

namespace {

const std::string kFirstFormHeader =
    "step,exposure_line,exposure_line_hex,shot,file,width,height,mean,mean_blue,mean_green,mean_red,"
    "saturated_percent,temporal_variance,time";
const std::string kSecondFormHeader = kFirstFormHeader +
    ",zero_percent,temporal_variance_blue,temporal_variance_green,temporal_variance_red,spatial_variance,"
    "difference_neighbour_correlation";
const std::string kHeader = kSecondFormHeader + ",phase";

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
    a.zeroPercent = 1.5;
    ResultRow b = a;
    b.shot = 2;
    b.file = "odd, \"name\".bmp";
    b.temporalVariance = 3.2361;
    b.temporalVarianceBlue = 3.1;
    b.temporalVarianceGreen = 3.2;
    b.temporalVarianceRed = 3.4;
    b.spatialVariance = 12.25;
    b.differenceNeighbourCorrelation = -0.0123;
    b.phase = veltrane::RowPhase::Dark;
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
        EXPECT_EQ(got[i].zeroPercent, want[i].zeroPercent);
        EXPECT_EQ(got[i].temporalVarianceBlue, want[i].temporalVarianceBlue);
        EXPECT_EQ(got[i].temporalVarianceGreen, want[i].temporalVarianceGreen);
        EXPECT_EQ(got[i].temporalVarianceRed, want[i].temporalVarianceRed);
        EXPECT_EQ(got[i].spatialVariance, want[i].spatialVariance);
        EXPECT_EQ(got[i].differenceNeighbourCorrelation, want[i].differenceNeighbourCorrelation);
        EXPECT_EQ(got[i].phase, want[i].phase);
    }
}

}  // namespace

TEST(ResultsFile, WritesHeaderAndRows) {
    const auto rows = SampleRows();
    EXPECT_EQ(ResultsHeader(), kHeader);
    EXPECT_EQ(FormatResultRow(rows[0]),
              "1,1000,03E8,1,12345678901234_RG-R.bmp,8000,6000,127.5000,0.0312,58.2187,255.0000,0.0000,,"
              "2026-12-17T09:12:05,1.5000,,,,,,sweep");
    // Quoted only because the name holds a comma and quotes; the variance only on shot 2.
    EXPECT_EQ(FormatResultRow(rows[1]),
              "1,1000,03E8,2,\"odd, \"\"name\"\".bmp\",8000,6000,127.5000,0.0312,58.2187,255.0000,0.0000,3.2361,"
              "2026-12-17T09:12:05,1.5000,3.1000,3.2000,3.4000,12.2500,-0.0123,dark");
    EXPECT_EQ(FormatResultRow(rows[2]), "2,-1,FFFFFFFF,1,,,,,,,,,,2026-12-17T09:12:11,,,,,,,sweep");
    EXPECT_EQ(FormatResults(rows).substr(0, kHeader.size() + 2), kHeader + "\r\n");
}

TEST(ResultsFile, NeverWritesANegativeZero) {
    ResultRow r = SampleRows()[1];
    r.mean = -0.0;
    r.temporalVariance = -0.00001;
    const std::string line = FormatResultRow(r);
    EXPECT_EQ(line.find("-0.0000"), std::string::npos) << line;
}

TEST(ResultsFile, RefusesRowsItCannotWriteTruly) {
    ResultRow r = SampleRows()[0];
    r.shot = 3;
    EXPECT_THROW(FormatResultRow(r), veltrane::ResultsValueError);
    r = SampleRows()[0];
    r.step = 0;
    EXPECT_THROW(FormatResultRow(r), veltrane::ResultsValueError);
    r = SampleRows()[0];
    r.mean = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(FormatResultRow(r), veltrane::ResultsValueError);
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
              "3,1000,03E8,2,12345678901234_RG-R.bmp,2,1,127.5000,127.5000,127.5000,127.5000,50.0000,,2026-12-17T09:12:05,"
              "50.0000,,,,,,sweep");
    EXPECT_EQ(FormatResultRow(veltrane::MissingRow(4, 2000, 1, "2026-12-17T09:12:09")),
              "4,2000,07D0,1,,,,,,,,,,2026-12-17T09:12:09,,,,,,,sweep");
    veltrane::ImageMeasures empty;
    empty.Begin(0, 0);
    EXPECT_EQ(FormatResultRow(veltrane::MeasuredRow(5, 1, 1, "x/e.bmp", empty, "t")), "5,1,0001,1,e.bmp,0,0,,,,,,,t,,,,,,,sweep");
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
    // The last is a file of the first form, which ends at time: all sweep.
    auto firstForm = rows;
    for (ResultRow& r : firstForm) {
        r.phase = veltrane::RowPhase::Sweep;
        r.zeroPercent = r.temporalVarianceBlue = r.temporalVarianceGreen = r.temporalVarianceRed = std::nullopt;
        r.spatialVariance = r.differenceNeighbourCorrelation = std::nullopt;
    }
    for (std::size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSameRows(ParseResults(variants[i]), i + 1 == variants.size() ? firstForm : rows);
    }
}

// A line break inside a quoted field belongs to the field, and later line numbers count it.
TEST(ResultsFile, LineBreakInsideQuotes) {
    const std::string text = kFirstFormHeader + "\r\n1,10,000A,1,\"two\r\nlines.bmp\",1,1,1,1,1,1,0,,t\r\n2,20,0014,1,,,,x,,,,,,t\r\n";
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

// The phase column comes last; files written before it read as all sweep, and a phase the file
// cannot hold is an error naming the line.
TEST(ResultsFile, PhaseColumn) {
    using veltrane::RowPhase;
    const std::string row = "1,1000,03E8,2,b.bmp,2,1,127.5000,127.5000,127.5000,127.5000,0.0000,3.0000,t,0.0000,,,,,";
    const struct {
        const char* name;
        std::string text;
        std::optional<RowPhase> phase;  // nothing: an error
        const char* message;
    } cases[] = {
        {"first form", kFirstFormHeader + "\n" + row.substr(0, row.find(",t,") + 2) + "\n", RowPhase::Sweep, ""},
        {"before the phase column", kSecondFormHeader + "\n" + row + "\n", RowPhase::Sweep, ""},
        {"sweep", kHeader + "\n" + row + ",sweep\n", RowPhase::Sweep, ""},
        {"range", kHeader + "\n" + row + ",range\n", RowPhase::Range, ""},
        {"dark", kHeader + "\n" + row + ",dark\n", RowPhase::Dark, ""},
        {"rejected, quoted", kHeader + "\n" + row + ",\"rejected\"\n", RowPhase::Rejected, ""},
        {"dark stack", kHeader + "\n" + row + ",stack_dark\n", RowPhase::StackDark, ""},
        {"lit stack", kHeader + "\n" + row + ",stack_lit\n", RowPhase::StackLit, ""},
        {"empty", kHeader + "\n" + row + ",\n", std::nullopt,
         "line 2: phase \"\" is not sweep, range, dark, rejected, stack_dark or stack_lit"},
        {"a stack without its side", kHeader + "\n" + row + ",stack\n", std::nullopt, "line 2: phase \"stack\" is not"},
        {"other case", kHeader + "\n" + row + ",Dark\n", std::nullopt, "line 2: phase \"Dark\" is not"},
        {"padded", kHeader + "\n" + row + ",dark \n", std::nullopt, "line 2: phase \"dark \" is not"},
        {"missing on a later row", kHeader + "\n" + row + ",dark\n" + row + "\n", std::nullopt,
         "line 3: 20 fields where 21 belong"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const auto rows = ParseResults(c.text);
            ASSERT_TRUE(c.phase) << "no error";
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].phase, *c.phase);
        } catch (const ResultsFormatError& e) {
            EXPECT_FALSE(c.phase) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
    for (RowPhase p : {RowPhase::Sweep, RowPhase::Range, RowPhase::Dark, RowPhase::Rejected}) {
        ResultRow r = SampleRows()[1];
        r.phase = p;
        EXPECT_EQ(ParseResults(FormatResults({r}))[0].phase, p);
    }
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
        {"header without its last column", kFirstFormHeader.substr(0, kFirstFormHeader.rfind(',')) + "\n" + row, 1, "line 1: the header is not"},
        {"header in other case", "STEP" + kFirstFormHeader.substr(4) + "\n", 1, "line 1: the header is not"},
        {"data without a header", row + "\n" + row, 1, "line 1: the header is not"},
        {"short row", kFirstFormHeader + "\n" + row + "\n1,1000,03E8,1\n", 3, "line 3: 4 fields where 14 belong"},
        {"too many fields", kFirstFormHeader + "\n" + row + ",extra\n", 2, "line 2: 15 fields where 14 belong"},
        {"blank line inside", kFirstFormHeader + "\n\n" + row + "\n", 2, "line 2: 1 fields where 14 belong"},
        {"comma as decimal point", kFirstFormHeader + "\r\n" + "1,1000,03E8,1,a.bmp,2,1,\"127,5\",1,1,1,0,,t\r\n", 2,
         "line 2: mean \"127,5\" is not a number"},
        {"not a number", kFirstFormHeader + "\n1,1000,03E8,1,a.bmp,2,1,1,1,1,1,0,nan,t\n", 2,
         "line 2: temporal_variance \"nan\" is not a number"},
        {"infinity", kFirstFormHeader + "\n1,1000,03E8,1,a.bmp,2,1,inf,1,1,1,0,,t\n", 2, "line 2: mean \"inf\" is not a number"},
        {"number with a unit", kFirstFormHeader + "\n1,1000,03E8,1,a.bmp,2,1,12.5DN,1,1,1,0,,t\n", 2, "line 2: mean \"12.5DN\""},
        {"width with decimals", kFirstFormHeader + "\n1,1000,03E8,1,a.bmp,2.5,1,1,1,1,1,0,,t\n", 2, "line 2: width \"2.5\" is not a whole number"},
        {"exposure line beyond 32 bits", kFirstFormHeader + "\n1,2147483648,80000000,1,,,,,,,,,,t\n", 2, "line 2: exposure_line"},
        {"missing step", kFirstFormHeader + "\n,1000,03E8,1,,,,,,,,,,t\n", 2, "line 2: step \"\" is not a whole number"},
        {"step 0", kFirstFormHeader + "\n0,1000,03E8,1,,,,,,,,,,t\n", 2, "line 2: step \"0\" is not a step number"},
        {"shot 3", kFirstFormHeader + "\n1,1000,03E8,3,,,,,,,,,,t\n", 2, "line 2: shot \"3\" is not 1 or 2"},
        {"quote that never closes", kFirstFormHeader + "\n" + row + "\n1,1000,03E8,1,\"a.bmp,2,1\n", 3, "line 3: a quoted field does not end"},
        {"text after a closing quote", kFirstFormHeader + "\n1,1000,03E8,1,\"a\"b,2,1,1,1,1,1,0,,t\n", 2, "line 2: text after the closing quote"},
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

// Read in pieces of any size, the file gives the same rows as read whole: a record cut between
// two pieces is carried into the next.
TEST(ResultsFile, PiecesGiveTheSameRows) {
    const std::string text = "\xEF\xBB\xBF" + FormatResults(SampleRows());
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}}) {
        SCOPED_TRACE(size);
        std::vector<ResultRow> rows;
        veltrane::ResultsParser parser([&](ResultRow&& r) { rows.push_back(std::move(r)); });
        for (std::size_t at = 0; at < text.size(); at += size) parser.Feed(std::string_view(text).substr(at, size));
        parser.Finish();
        ExpectSameRows(rows, SampleRows());
        EXPECT_EQ(rows[2].line, 4u);
    }
}

// A run that ended while writing its last row leaves it without a line end: the rows before it
// are read and the cut row is left out with a warning; anywhere else such a row is an error.
TEST(ResultsFile, CutLastRowIsLeftOutWithAWarning) {
    const std::string whole = FormatResults(SampleRows());
    const std::string lastRow = FormatResultRow(SampleRows()[2]);
    for (std::size_t cut : {std::size_t{1}, std::size_t{6}, lastRow.size() - 12}) {
        SCOPED_TRACE(cut);
        std::vector<veltrane::AnalysisWarning> warnings;
        const auto rows = ParseResults(whole.substr(0, whole.size() - 2 - cut), &warnings);
        EXPECT_EQ(rows.size(), 2u);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].key, "cut_last_row");
        EXPECT_EQ(warnings[0].text.rfind("line 4: the last row ends without a line end", 0), 0u) << warnings[0].text;
    }
    // Cut inside a quoted file name.
    const std::string quoted = whole.substr(0, whole.find("odd,") + 2);
    std::vector<veltrane::AnalysisWarning> warnings;
    EXPECT_EQ(ParseResults(quoted, &warnings).size(), 1u);
    EXPECT_EQ(warnings.size(), 1u);
    // The same short row with its line end is an error.
    EXPECT_THROW(ParseResults(whole.substr(0, whole.size() - 2 - 6) + "\r\n"), ResultsFormatError);
}

// Values no capture can give, and rows that contradict what a row is: each an error naming the
// line and the column.
TEST(ResultsFile, OutOfRangeValuesNameLineAndColumn) {
    const std::string head = kSecondFormHeader + "\r\n";
    const std::string ok = "1,10,000A,2,a.bmp,2,1,1,1,1,1,0,0.5,t,0,0.5,0.5,0.5,1,0";
    const struct {
        const char* name;
        std::string row;
        const char* message;
    } cases[] = {
        {"negative width", "1,10,000A,1,a.bmp,-2,1,1,1,1,1,0,,t,,,,,,", "line 2: width \"-2\" is negative"},
        {"negative height", "1,10,000A,1,a.bmp,2,-1,1,1,1,1,0,,t,,,,,,", "line 2: height \"-1\" is negative"},
        {"negative temporal variance", "1,10,000A,2,a.bmp,2,1,1,1,1,1,0,-0.5,t,,,,,,",
         "line 2: temporal_variance \"-0.5\" is out of range (0 to 65025)"},
        {"mean beyond a byte", "1,10,000A,1,a.bmp,2,1,1e308,1,1,1,0,,t,,,,,,", "line 2: mean \"1e308\" is out of range (0 to 255)"},
        {"mean beyond a double", "1,10,000A,1,a.bmp,2,1,1e400,1,1,1,0,,t,,,,,,", "line 2: mean \"1e400\" is out of range (0 to 255)"},
        {"share above 100", "1,10,000A,1,a.bmp,2,1,1,1,1,1,100.5,,t,,,,,,", "line 2: saturated_percent \"100.5\" is out of range"},
        {"zero share below 0", "1,10,000A,1,a.bmp,2,1,1,1,1,1,0,,t,-1,,,,,", "line 2: zero_percent \"-1\" is out of range"},
        {"correlation above 1", "1,10,000A,2,a.bmp,2,1,1,1,1,1,0,0.5,t,0,0.5,0.5,0.5,1,1.5",
         "line 2: difference_neighbour_correlation \"1.5\" is out of range (-1 to 1)"},
        {"variance without a mean", "1,10,000A,2,a.bmp,2,1,,,,,,0.5,t,,,,,,",
         "line 2: temporal_variance \"0.5\" is on a row without a mean"},
        {"channel variance without a mean", "1,10,000A,2,a.bmp,2,1,,,,,,,t,,0.5,,,,",
         "line 2: temporal_variance_blue \"0.5\" is on a row without a mean"},
    };
    EXPECT_EQ(ParseResults(head + ok + "\r\n").size(), 1u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseResults(head + c.row + "\r\n");
            ADD_FAILURE() << "no error";
        } catch (const ResultsFormatError& e) {
            EXPECT_EQ(e.line(), 2u);
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

// A message quotes a bad field cut short, with control characters (a NUL, a terminal escape)
// escaped, and a row too long for any results file is refused by its length.
TEST(ResultsFile, MessagesQuoteFieldsSafely) {
    const std::string head = kFirstFormHeader + "\n";
    try {
        ParseResults(head + "1,10,000A,1,a.bmp,2,1," + std::string(10000, '9') + ",1,1,1,0,,t\n");
        ADD_FAILURE() << "no error";
    } catch (const ResultsFormatError& e) {
        EXPECT_LT(std::string(e.what()).size(), 100u) << e.what();
        EXPECT_NE(std::string(e.what()).find("9999...\""), std::string::npos) << e.what();
    }
    try {
        ParseResults(head + "1,10,000A,1,a.bmp,2,1,\"1\x1b[2J\0x\",1,1,1,0,,t\n"s);
        ADD_FAILURE() << "no error";
    } catch (const ResultsFormatError& e) {
        EXPECT_STREQ(e.what(), "line 2: mean \"1\\x1B[2J\\x00x\" is not a number");
    }
    try {
        ParseResults(head + "1,10,000A,1,\"" + std::string(10 << 20, 'a') + "\",2,1,1,1,1,1,0,,t\n");
        ADD_FAILURE() << "no error";
    } catch (const ResultsFormatError& e) {
        EXPECT_STREQ(e.what(), "line 2: a row longer than 64 KiB");
    }
}
