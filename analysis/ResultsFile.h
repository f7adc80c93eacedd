#pragma once
// The results file of a sweep run: one CSV per run, one row per shot, UTF-8, comma-separated,
// '.' as the decimal point whatever the locale, lines ending in CR LF.
//
// A step whose capture never came has its step, exposure line, hex text and shot, and empty
// file and number fields. temporal_variance is set only on the shot-2 row of a burst pair.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

class ImageMeasures;

struct ResultRow {
    std::int64_t step = 1;        // counts from 1
    std::int32_t exposureLine = 0;
    std::string exposureLineHex;  // StepHexText of exposureLine
    int shot = 1;                 // 1, or 2 for the second shot of a burst pair
    std::string file;             // bare file name; empty: no capture
    std::optional<std::int32_t> width, height;
    // Four decimals each, as ChannelMeanOf rounds them.
    std::optional<double> mean, meanBlue, meanGreen, meanRed, saturatedPercent;
    std::optional<double> temporalVariance;
    std::string time;  // local time, ISO 8601 to the second, e.g. 2026-12-17T09:12:05

    std::size_t line = 0;  // where ParseResults found the row; not written
};

inline constexpr std::string_view kResultsLineEnd = "\r\n";

// The header line, without its line end.
std::string ResultsHeader();

// The column names, as in the header.
std::vector<std::string> ResultsColumns();

// One row's fields as texts, unquoted, in the header's order (numbers as the file writes them).
// Throws as FormatResultRow does.
std::vector<std::string> ResultFields(const ResultRow& row);

// One row as a line, without its line end. A text field is quoted (quotes doubled) only when it
// holds a comma, quote, CR or LF. Throws std::invalid_argument for a step below 1, a shot other
// than 1 or 2, or a number that is not finite.
std::string FormatResultRow(const ResultRow& row);

// Header and rows, each line ended with CR LF.
std::string FormatResults(const std::vector<ResultRow>& rows);

// The row of a shot that was measured: the hex text from the exposure line, the bare name of
// `path`, the size, and the measures when the picture has pixels.
ResultRow MeasuredRow(std::int64_t step, std::int32_t exposureLine, int shot, std::string_view path,
                      const ImageMeasures& measures, const std::string& time);
// The row of a shot whose capture never came.
ResultRow MissingRow(std::int64_t step, std::int32_t exposureLine, int shot, const std::string& time);

// Reads a results file as written, or as a spreadsheet keeps it: a UTF-8 byte-order mark, CR LF
// or LF line ends, fields in quotes (quotes doubled inside) and empty lines at the end are all
// accepted. Throws ResultsFormatError naming the line for a missing or different header, a row
// with too few or too many fields, a quote that does not close, or a field that is not what
// its column holds.
std::vector<ResultRow> ParseResults(std::string_view text);

}  // namespace veltrane
