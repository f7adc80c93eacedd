#pragma once
// The results file of a sweep run: one CSV per run, one row per shot, UTF-8, comma-separated,
// '.' as the decimal point whatever the locale, lines ending in CR LF.
//
// A step whose capture never came has its step, exposure line, hex text and shot, and empty
// file and number fields. The pair figures (temporal_variance and the columns after zero_percent)
// are set only on the shot-2 row of a burst pair. The last column says which part of a run took
// the shot.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "planning/RowPhase.h"
#include "results/AnalysisWarning.h"

namespace veltrane {

class ImageMeasures;
class PairStatistics;

// "sweep", "range", "dark", "rejected", "stack_dark", "stack_lit": the phase column's texts.
const char* PhaseText(RowPhase phase);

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
    // After time (none in a file of the first form, which ends at time).
    std::optional<double> zeroPercent;  // pixels with any byte at 0
    std::optional<double> temporalVarianceBlue, temporalVarianceGreen, temporalVarianceRed;
    std::optional<double> spatialVariance;  // of the pair's average picture
    std::optional<double> differenceNeighbourCorrelation;
    RowPhase phase = RowPhase::Sweep;  // after all the others; a file without the column is all sweep

    std::size_t line = 0;  // where ParseResults found the row; not written
};

inline constexpr std::string_view kResultsLineEnd = "\r\n";

// The header line, without its line end.
std::string ResultsHeader();
// The header of the first form of the file (up to time), which the reader also accepts.
std::string FirstFormResultsHeader();

// The column names, as in the header.
std::vector<std::string> ResultsColumns();

// One row's fields as texts, unquoted, in the header's order (numbers as the file writes them).
// Throws as FormatResultRow does.
std::vector<std::string> ResultFields(const ResultRow& row);

// One row as a line, without its line end. A text field is quoted (quotes doubled) only when it
// holds a comma, quote, CR or LF. Throws ResultsValueError for a step below 1, a shot other
// than 1 or 2, or a number that is not finite.
std::string FormatResultRow(const ResultRow& row);

// Header and rows, each line ended with CR LF.
std::string FormatResults(const std::vector<ResultRow>& rows);

// The row of a shot that was measured: the hex text from the exposure line, the bare name of
// `path`, the size, and the measures when the picture has pixels.
ResultRow MeasuredRow(std::int64_t step, std::int32_t exposureLine, int shot, std::string_view path,
                      const ImageMeasures& measures, const std::string& time);
// Puts a burst pair's figures on its shot-2 row: the temporal variance, and with row figures
// the channels' temporal variances, the spatial variance and the neighbour correlation.
void PutPairFigures(ResultRow& row, const PairStatistics& pair);
// The row of a shot whose capture never came.
ResultRow MissingRow(std::int64_t step, std::int32_t exposureLine, int shot, const std::string& time);

// Reads a results file as written, or as a spreadsheet keeps it: a UTF-8 byte-order mark, CR LF,
// LF or CR line ends, fields in quotes (quotes doubled inside), empty lines or rows of bare
// commas at the end, the first form of the header (up to time) and the form before the phase
// column (up to difference_neighbour_correlation), whose rows are all sweep. Throws ResultsFormatError
// naming the line (and the column) for a missing or different header, a row with too few or too
// many fields or longer than kMaxResultsLine, a quote that does not close, a field that is not
// what its column holds or lies outside its column's range. A last row without its line end
// that does not read (a run that ended while writing it) is left out with a warning instead.
// The quoted field texts in messages are cut to a few dozen characters, control characters
// escaped.
class ResultsParser {
public:
    using RowHandler = std::function<void(ResultRow&&)>;
    explicit ResultsParser(RowHandler onRow) : onRow_(std::move(onRow)), unquoted_(kKeptFields + 1) {}

    // The next piece of the file: whole rows go to the handler as they complete.
    void Feed(std::string_view piece) { Take(piece, false); }
    // The end of the file.
    void Finish();
    const std::vector<AnalysisWarning>& Warnings() const { return warnings_; }

private:
    enum class Record { Done, NeedMore };
    void Take(std::string_view piece, bool last);
    Record NextRecord(std::string_view text, std::size_t& pos, bool last);
    void Handle(bool hadLineEnd, bool spansLines);
    void HandleHeader();
    void HandleRow();
    void BlankPending();

    RowHandler onRow_;
    std::vector<AnalysisWarning> warnings_;
    std::string carry_;          // the start of a record that the next piece completes
    bool started_ = false;       // the byte-order mark has been looked for
    bool haveHeader_ = false;
    std::size_t columns_ = 0;    // of the header read
    std::size_t line_ = 1;       // where the next record starts
    std::size_t recordLine_ = 0;
    std::size_t fieldCount_ = 0;
    std::vector<std::string_view> fields_;
    // The texts of quoted fields, one per field kept (fields_ points into them, so this never
    // grows); the last takes any field beyond those.
    static constexpr std::size_t kKeptFields = 22;
    std::vector<std::string> unquoted_;
    std::size_t blankLine_ = 0, blankFields_ = 0;  // a blank record waiting for what follows
    bool blankPending_ = false;
};

inline constexpr std::size_t kMaxResultsLine = std::size_t{64} << 10;

// The rows of a whole file, as ResultsParser reads them; its warnings into `warnings` when given.
std::vector<ResultRow> ParseResults(std::string_view text, std::vector<AnalysisWarning>* warnings = nullptr);

}  // namespace veltrane
