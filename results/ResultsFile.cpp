#include "results/ResultsFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "results/ResultsValueError.h"
#include "rtl/SafeText.h"
#include "rtl/Text.h"
#include "results/DecimalText.h"
#include "results/ResultsFormatError.h"
#include "image/ImageMeasures.h"
#include "image/PairStatistics.h"
#include "planning/ExposureSteps.h"

namespace veltrane {

namespace {

// kColumnCount must stay below ResultsParser::kKeptFields.
enum Column : std::size_t {
    kStep, kLine, kHex, kShot, kFile, kWidth, kHeight, kMean, kBlue, kGreen, kRed, kSaturated, kVariance, kTime,
    kZero, kVarianceBlue, kVarianceGreen, kVarianceRed, kSpatial, kCorrelation, kPhase, kColumnCount
};

constexpr std::array<std::string_view, kColumnCount> kColumns = {
    "step", "exposure_line", "exposure_line_hex", "shot", "file", "width", "height", "mean",
    "mean_blue", "mean_green", "mean_red", "saturated_percent", "temporal_variance", "time",
    "zero_percent", "temporal_variance_blue", "temporal_variance_green", "temporal_variance_red",
    "spatial_variance", "difference_neighbour_correlation", "phase"};
// The first form of the file ended at time, the second at the neighbour correlation.
constexpr std::size_t kFirstFormColumns = kTime + 1;
constexpr std::size_t kSecondFormColumns = kCorrelation + 1;

constexpr std::array<std::pair<RowPhase, std::string_view>, 6> kPhases = {
    {{RowPhase::Sweep, "sweep"}, {RowPhase::Range, "range"}, {RowPhase::Dark, "dark"}, {RowPhase::Rejected, "rejected"},
     {RowPhase::StackDark, "stack_dark"}, {RowPhase::StackLit, "stack_lit"}}};

std::string HeaderOf(std::size_t columns) {
    std::string h;
    for (std::size_t c = 0; c < columns; ++c) {
        if (c) h += ',';
        h += kColumns[c];
    }
    return h;
}

std::string Quoted(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string Number(const std::optional<double>& v) { return v ? FourDecimals(*v) : std::string(); }
std::string Integer(const std::optional<std::int32_t>& v) { return v ? std::to_string(*v) : std::string(); }

struct Range {
    double low, high;
    const char* text;
};
constexpr Range kByteRange{0, 255, "0 to 255"};
constexpr Range kPercentRange{0, 100, "0 to 100"};
// A variance of bytes is at most 255^2 (half of that for the temporal one).
constexpr Range kVarianceRange{0, 65025, "0 to 65025"};
constexpr Range kCorrelationRange{-1, 1, "-1 to 1"};

}  // namespace

const char* PhaseText(RowPhase phase) {
    for (const auto& [p, text] : kPhases)
        if (p == phase) return text.data();
    throw ResultsValueError("results row with an unknown phase");
}

std::string ResultsHeader() { return HeaderOf(kColumnCount); }
std::string FirstFormResultsHeader() { return HeaderOf(kFirstFormColumns); }

std::vector<std::string> ResultsColumns() { return {kColumns.begin(), kColumns.end()}; }

std::vector<std::string> ResultFields(const ResultRow& row) {
    if (row.step < 1) throw ResultsValueError("results row with step below 1");
    if (row.shot != 1 && row.shot != 2) throw ResultsValueError("results row with shot other than 1 or 2");
    return {std::to_string(row.step), std::to_string(row.exposureLine), row.exposureLineHex, std::to_string(row.shot),
            row.file, Integer(row.width), Integer(row.height), Number(row.mean), Number(row.meanBlue),
            Number(row.meanGreen), Number(row.meanRed), Number(row.saturatedPercent), Number(row.temporalVariance),
            row.time, Number(row.zeroPercent), Number(row.temporalVarianceBlue), Number(row.temporalVarianceGreen),
            Number(row.temporalVarianceRed), Number(row.spatialVariance), Number(row.differenceNeighbourCorrelation),
            PhaseText(row.phase)};
}

std::string FormatResultRow(const ResultRow& row) {
    const std::vector<std::string> fields = ResultFields(row);
    std::string line;
    for (std::size_t c = 0; c < fields.size(); ++c) {
        if (c) line += ',';
        line += Quoted(fields[c]);
    }
    return line;
}

std::string FormatResults(const std::vector<ResultRow>& rows) {
    std::string text = ResultsHeader();
    text += kResultsLineEnd;
    for (const auto& row : rows) {
        text += FormatResultRow(row);
        text += kResultsLineEnd;
    }
    return text;
}

ResultRow MeasuredRow(std::int64_t step, std::int32_t exposureLine, int shot, std::string_view path,
                      const ImageMeasures& measures, const std::string& time) {
    ResultRow row = MissingRow(step, exposureLine, shot, time);
    row.file = std::string(rtl::BareFileName(path));
    row.width = measures.Width();
    row.height = measures.Height();
    if (!measures.Empty()) {
        row.mean = measures.Mean();
        row.meanBlue = measures.MeanBlue();
        row.meanGreen = measures.MeanGreen();
        row.meanRed = measures.MeanRed();
        row.saturatedPercent = measures.SaturatedPercent();
        row.zeroPercent = measures.ZeroPercent();
    }
    return row;
}

void PutPairFigures(ResultRow& row, const PairStatistics& pair) {
    if (pair.Count() == 0) return;
    row.temporalVariance = pair.TemporalVariance();
    if (!pair.HasRowFigures()) return;
    row.temporalVarianceBlue = pair.ChannelTemporalVariance(0);
    row.temporalVarianceGreen = pair.ChannelTemporalVariance(1);
    row.temporalVarianceRed = pair.ChannelTemporalVariance(2);
    row.spatialVariance = pair.SpatialVariance();
    row.differenceNeighbourCorrelation = pair.DifferenceNeighbourCorrelation();
}

ResultRow MissingRow(std::int64_t step, std::int32_t exposureLine, int shot, const std::string& time) {
    ResultRow row;
    row.step = step;
    row.exposureLine = exposureLine;
    row.exposureLineHex = StepHexText(exposureLine);
    row.shot = shot;
    row.time = time;
    return row;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

bool LineEnd(char c) { return c == '\r' || c == '\n'; }

// One record's fields, for the checks of a row.
class RowFields {
public:
    RowFields(std::size_t line, const std::vector<std::string_view>& fields) : line_(line), fields_(fields) {}

    [[noreturn]] void Bad(std::size_t column, const std::string& what) const {
        throw ResultsFormatError(line_, std::string(kColumns[column]) + " \"" + rtl::QuotedField(fields_[column]) + "\" " + what);
    }

    template <class Int>
    Int Integer(std::size_t column) const {
        const std::string_view s = fields_[column];
        Int v{};
        const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
        if (s.empty() || res.ec != std::errc{} || res.ptr != s.data() + s.size()) Bad(column, "is not a whole number");
        return v;
    }

    template <class Int>
    std::optional<Int> OptionalInteger(std::size_t column) const {
        if (fields_[column].empty()) return std::nullopt;
        return Integer<Int>(column);
    }

    std::optional<double> OptionalNumber(std::size_t column, const Range& range) const {
        if (column >= fields_.size()) return std::nullopt;  // a file of the first form
        const std::string_view s = fields_[column];
        if (s.empty()) return std::nullopt;
        // A leading '-' is the only sign from_chars takes; no locale is involved.
        double v = 0;
        const auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
        if (res.ec == std::errc::result_out_of_range && res.ptr == s.data() + s.size() &&
            (s.find("e-") != std::string_view::npos || s.find("E-") != std::string_view::npos))
            Bad(column, "is too small to be read as a number");
        if (res.ec == std::errc::result_out_of_range) Bad(column, std::string("is out of range (") + range.text + ")");
        if (res.ec != std::errc{} || res.ptr != s.data() + s.size() || !std::isfinite(v)) Bad(column, "is not a number");
        if (!(v >= range.low && v <= range.high)) Bad(column, std::string("is out of range (") + range.text + ")");
        return v;
    }

    std::string_view Text(std::size_t column) const { return fields_[column]; }

private:
    std::size_t line_;
    const std::vector<std::string_view>& fields_;
};

}  // namespace

void ResultsParser::Take(std::string_view piece, bool last) {
    if (!started_) {
        constexpr std::string_view kBom = "\xEF\xBB\xBF";
        // The mark may arrive split over pieces: wait for three bytes.
        if (carry_.size() + piece.size() < kBom.size() && !last) {
            carry_.append(piece);
            return;
        }
        started_ = true;
        if (carry_.empty()) {
            if (piece.starts_with(kBom)) piece.remove_prefix(kBom.size());
        } else {
            carry_.append(piece);
            piece = {};
            if (std::string_view(carry_).starts_with(kBom)) carry_.erase(0, kBom.size());
        }
    }
    // Records are read straight from the piece; only a record that the piece cuts is carried.
    std::string_view text = piece;
    if (!carry_.empty()) {
        carry_.append(piece);
        text = carry_;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t from = pos;
        if (NextRecord(text, pos, last) == Record::NeedMore) {
            pos = from;
            break;
        }
    }
    if (text.data() == carry_.data()) {
        carry_.erase(0, pos);
    } else {
        carry_.assign(text.substr(pos));
    }
}

void ResultsParser::Finish() {
    Take({}, true);
    if (!haveHeader_) throw ResultsFormatError(1, "no header; expected " + ResultsHeader());
    blankPending_ = false;  // blank lines or bare commas at the end are no rows
}

// Reads one record starting at `pos`; on NeedMore nothing is taken (the record goes on in the
// next piece). A record that is cut short at the end of the file is handed on as it is.
ResultsParser::Record ResultsParser::NextRecord(std::string_view text, std::size_t& pos, bool last) {
    const std::size_t n = text.size();
    std::size_t i = pos, lines = 0;
    fields_.clear();
    fieldCount_ = 0;
    const auto needMore = [&] {
        if (n - pos > kMaxResultsLine)
            throw ResultsFormatError(line_, "a row longer than " + std::to_string(kMaxResultsLine >> 10) + " KiB");
        return Record::NeedMore;
    };
    bool unclosed = false;
    for (;;) {
        std::string_view field;
        if (i < n && text[i] == '"') {
            std::string& out = unquoted_[std::min(fieldCount_, kKeptFields)];
            out.clear();
            ++i;
            for (;;) {
                if (i >= n) {
                    if (!last) return needMore();
                    unclosed = true;
                    break;
                }
                const char c = text[i];
                if (c == '"') {
                    if (i + 1 >= n && !last) return needMore();
                    if (i + 1 < n && text[i + 1] == '"') {
                        out += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (LineEnd(c)) {
                    if (c == '\r' && i + 1 >= n && !last) return needMore();
                    const std::size_t start = i;
                    i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
                    out.append(text.substr(start, i - start));
                    ++lines;
                    continue;
                }
                out += c;
                ++i;
            }
            field = out;
            if (!unclosed && i < n && text[i] != ',' && !LineEnd(text[i])) {
                recordLine_ = line_ + lines;
                throw ResultsFormatError(recordLine_, "text after the closing quote of a field");
            }
        } else {
            const std::size_t start = i;
            while (i < n && text[i] != ',' && !LineEnd(text[i])) ++i;
            if (i >= n && !last) return needMore();
            field = text.substr(start, i - start);
        }
        // Fields beyond any header's are only counted.
        if (fieldCount_ < kKeptFields) fields_.push_back(field);
        ++fieldCount_;
        if (unclosed) break;
        if (i < n && text[i] == ',') {
            ++i;
            continue;
        }
        break;
    }
    if (i - pos > kMaxResultsLine)
        throw ResultsFormatError(line_, "a row longer than " + std::to_string(kMaxResultsLine >> 10) + " KiB");
    bool hadLineEnd = false;
    if (i < n) {
        if (text[i] == '\r' && i + 1 >= n && !last) return needMore();
        i += (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
        hadLineEnd = true;
    }
    recordLine_ = line_;
    line_ += lines + (hadLineEnd ? 1 : 0);
    pos = i;
    if (unclosed) {
        // A quote opened on the last line of a file that ends without a line end: a cut row.
        if (!haveHeader_ || lines > 0) throw ResultsFormatError(recordLine_, "a quoted field does not end");
        Handle(false, false);
        return Record::Done;
    }
    Handle(hadLineEnd, lines > 0);
    return Record::Done;
}

void ResultsParser::Handle(bool hadLineEnd, bool spansLines) {
    if (!haveHeader_) return HandleHeader();
    bool blank = true;
    for (std::string_view f : fields_) blank = blank && f.empty();
    if (blank) {
        // A blank record is no row at the end of the file, and an error before a row.
        if (!blankPending_) {
            blankPending_ = true;
            blankLine_ = recordLine_;
            blankFields_ = fieldCount_;
        }
        return;
    }
    if (blankPending_) BlankPending();
    if (hadLineEnd || spansLines) return HandleRow();
    // The last row, without its line end: a run that ended while writing it leaves it cut short.
    try {
        HandleRow();
    } catch (const ResultsFormatError& e) {
        warnings_.push_back({"cut_last_row", "line " + std::to_string(recordLine_) +
                                                 ": the last row ends without a line end and does not read (" +
                                                 e.reason() + "); it is left out"});
    }
}

void ResultsParser::BlankPending() {
    if (blankFields_ != columns_)
        throw ResultsFormatError(blankLine_, std::to_string(blankFields_) + " fields where " + std::to_string(columns_) +
                                                 " belong");
    throw ResultsFormatError(blankLine_, "step \"\" is not a whole number");
}

void ResultsParser::HandleHeader() {
    const auto is = [&](std::size_t columns) {
        if (fieldCount_ != columns) return false;
        for (std::size_t c = 0; c < columns; ++c)
            if (fields_[c] != kColumns[c]) return false;
        return true;
    };
    bool blank = true;
    for (std::string_view f : fields_) blank = blank && f.empty();
    if (blank)
        throw ResultsFormatError(recordLine_, "no header; expected " + ResultsHeader());
    if (!is(kColumnCount) && !is(kSecondFormColumns) && !is(kFirstFormColumns))
        throw ResultsFormatError(recordLine_, "the header is not " + ResultsHeader());
    columns_ = fieldCount_;
    haveHeader_ = true;
}

void ResultsParser::HandleRow() {
    if (fieldCount_ != columns_)
        throw ResultsFormatError(recordLine_, std::to_string(fieldCount_) + " fields where " + std::to_string(columns_) +
                                                  " belong");
    const RowFields f(recordLine_, fields_);
    ResultRow row;
    row.line = recordLine_;
    row.step = f.Integer<std::int64_t>(kStep);
    if (row.step < 1) f.Bad(kStep, "is not a step number (they count from 1)");
    row.exposureLine = f.Integer<std::int32_t>(kLine);
    row.exposureLineHex = f.Text(kHex);
    row.shot = f.Integer<int>(kShot);
    if (row.shot != 1 && row.shot != 2) f.Bad(kShot, "is not 1 or 2");
    row.file = f.Text(kFile);
    row.width = f.OptionalInteger<std::int32_t>(kWidth);
    if (row.width && *row.width < 0) f.Bad(kWidth, "is negative");
    row.height = f.OptionalInteger<std::int32_t>(kHeight);
    if (row.height && *row.height < 0) f.Bad(kHeight, "is negative");
    row.mean = f.OptionalNumber(kMean, kByteRange);
    row.meanBlue = f.OptionalNumber(kBlue, kByteRange);
    row.meanGreen = f.OptionalNumber(kGreen, kByteRange);
    row.meanRed = f.OptionalNumber(kRed, kByteRange);
    row.saturatedPercent = f.OptionalNumber(kSaturated, kPercentRange);
    row.temporalVariance = f.OptionalNumber(kVariance, kVarianceRange);
    row.time = f.Text(kTime);
    row.zeroPercent = f.OptionalNumber(kZero, kPercentRange);
    row.temporalVarianceBlue = f.OptionalNumber(kVarianceBlue, kVarianceRange);
    row.temporalVarianceGreen = f.OptionalNumber(kVarianceGreen, kVarianceRange);
    row.temporalVarianceRed = f.OptionalNumber(kVarianceRed, kVarianceRange);
    row.spatialVariance = f.OptionalNumber(kSpatial, kVarianceRange);
    row.differenceNeighbourCorrelation = f.OptionalNumber(kCorrelation, kCorrelationRange);
    if (kPhase < fields_.size()) {
        const auto known = std::find_if(kPhases.begin(), kPhases.end(), [&](const auto& p) { return p.second == f.Text(kPhase); });
        if (known == kPhases.end()) f.Bad(kPhase, "is not sweep, range, dark, rejected, stack_dark or stack_lit");
        row.phase = known->first;
    }
    // The pair figures come from the pair's pictures: a row without a picture has none.
    if (!row.mean)
        for (std::size_t c : {std::size_t{kVariance}, std::size_t{kVarianceBlue}, std::size_t{kVarianceGreen},
                              std::size_t{kVarianceRed}, std::size_t{kSpatial}, std::size_t{kCorrelation}})
            if (c < fields_.size() && !fields_[c].empty()) f.Bad(c, "is on a row without a mean");
    onRow_(std::move(row));
}

std::vector<ResultRow> ParseResults(std::string_view text, std::vector<AnalysisWarning>* warnings) {
    std::vector<ResultRow> rows;
    ResultsParser parser([&](ResultRow&& row) { rows.push_back(std::move(row)); });
    parser.Feed(text);
    parser.Finish();
    if (warnings) *warnings = parser.Warnings();
    return rows;
}

}  // namespace veltrane
