#include "analysis/ResultsFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "analysis/DecimalText.h"
#include "analysis/ResultsFormatError.h"
#include "capture/ImageMeasures.h"
#include "planning/ExposureSteps.h"

namespace veltrane {

namespace {

constexpr std::array<std::string_view, 14> kColumns = {
    "step", "exposure_line", "exposure_line_hex", "shot", "file", "width", "height", "mean",
    "mean_blue", "mean_green", "mean_red", "saturated_percent", "temporal_variance", "time"};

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

// One record of the file: its fields and the line it starts on.
struct Record {
    std::size_t line = 0;
    std::vector<std::string> fields;

    bool Blank() const {
        for (const auto& f : fields)
            if (!f.empty()) return false;
        return true;
    }
};

// RFC 4180 records; CR LF, LF and a lone CR all end a line.
std::vector<Record> SplitRecords(std::string_view text) {
    std::vector<Record> records;
    std::size_t i = 0, line = 1;
    const std::size_t n = text.size();
    auto atLineEnd = [&] { return i < n && (text[i] == '\r' || text[i] == '\n'); };
    auto skipLineEnd = [&] {
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        ++i;
        ++line;
    };
    while (i < n) {
        Record rec;
        rec.line = line;
        for (;;) {
            std::string field;
            if (i < n && text[i] == '"') {
                ++i;
                for (;;) {
                    if (i >= n) throw ResultsFormatError(rec.line, "a quoted field does not end");
                    if (text[i] == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (atLineEnd()) {
                        const std::size_t start = i;
                        skipLineEnd();
                        field.append(text.substr(start, i - start));
                        continue;
                    }
                    field += text[i++];
                }
                if (i < n && text[i] != ',' && !atLineEnd())
                    throw ResultsFormatError(line, "text after the closing quote of a field");
            } else {
                const std::size_t start = i;
                while (i < n && text[i] != ',' && !atLineEnd()) ++i;
                field.assign(text.substr(start, i - start));
            }
            rec.fields.push_back(std::move(field));
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (atLineEnd()) skipLineEnd();
        records.push_back(std::move(rec));
    }
    return records;
}

[[noreturn]] void Bad(const Record& rec, std::size_t column, const std::string& what) {
    throw ResultsFormatError(rec.line, std::string(kColumns[column]) + " \"" + rec.fields[column] + "\" " + what);
}

template <class Int>
Int ParseInteger(const Record& rec, std::size_t column) {
    const std::string& s = rec.fields[column];
    Int v{};
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || res.ec != std::errc{} || res.ptr != s.data() + s.size()) Bad(rec, column, "is not a whole number");
    return v;
}

template <class Int>
std::optional<Int> OptionalInteger(const Record& rec, std::size_t column) {
    if (rec.fields[column].empty()) return std::nullopt;
    return ParseInteger<Int>(rec, column);
}

std::optional<double> OptionalNumber(const Record& rec, std::size_t column) {
    const std::string& s = rec.fields[column];
    if (s.empty()) return std::nullopt;
    // A leading '-' is the only sign from_chars takes; no locale is involved.
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (res.ec != std::errc{} || res.ptr != s.data() + s.size() || !std::isfinite(v)) Bad(rec, column, "is not a number");
    return v;
}

}  // namespace

std::string ResultsHeader() {
    std::string h;
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        if (c) h += ',';
        h += kColumns[c];
    }
    return h;
}

std::vector<std::string> ResultsColumns() { return {kColumns.begin(), kColumns.end()}; }

std::vector<std::string> ResultFields(const ResultRow& row) {
    if (row.step < 1) throw std::invalid_argument("results row with step below 1");
    if (row.shot != 1 && row.shot != 2) throw std::invalid_argument("results row with shot other than 1 or 2");
    return {std::to_string(row.step), std::to_string(row.exposureLine), row.exposureLineHex, std::to_string(row.shot),
            row.file, Integer(row.width), Integer(row.height), Number(row.mean), Number(row.meanBlue),
            Number(row.meanGreen), Number(row.meanRed), Number(row.saturatedPercent), Number(row.temporalVariance),
            row.time};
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
    const auto slash = path.find_last_of("\\/");
    row.file = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    row.width = measures.Width();
    row.height = measures.Height();
    if (!measures.Empty()) {
        row.mean = measures.Mean();
        row.meanBlue = measures.MeanBlue();
        row.meanGreen = measures.MeanGreen();
        row.meanRed = measures.MeanRed();
        row.saturatedPercent = measures.SaturatedPercent();
    }
    return row;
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

std::vector<ResultRow> ParseResults(std::string_view text) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    std::vector<Record> records = SplitRecords(text);
    // A spreadsheet may leave empty lines (or rows of bare commas) at the end.
    while (!records.empty() && records.back().Blank()) records.pop_back();

    if (records.empty()) throw ResultsFormatError(1, "no header; expected " + ResultsHeader());
    const Record& header = records.front();
    if (header.fields.size() != kColumns.size() || !std::equal(kColumns.begin(), kColumns.end(), header.fields.begin()))
        throw ResultsFormatError(header.line, "the header is not " + ResultsHeader());

    std::vector<ResultRow> rows;
    rows.reserve(records.size() - 1);
    for (std::size_t r = 1; r < records.size(); ++r) {
        const Record& rec = records[r];
        if (rec.fields.size() != kColumns.size())
            throw ResultsFormatError(rec.line, std::to_string(rec.fields.size()) + " fields where " +
                                                   std::to_string(kColumns.size()) + " belong");
        ResultRow row;
        row.line = rec.line;
        row.step = ParseInteger<std::int64_t>(rec, 0);
        if (row.step < 1) Bad(rec, 0, "is not a step number (they count from 1)");
        row.exposureLine = ParseInteger<std::int32_t>(rec, 1);
        row.exposureLineHex = rec.fields[2];
        row.shot = ParseInteger<int>(rec, 3);
        if (row.shot != 1 && row.shot != 2) Bad(rec, 3, "is not 1 or 2");
        row.file = rec.fields[4];
        row.width = OptionalInteger<std::int32_t>(rec, 5);
        row.height = OptionalInteger<std::int32_t>(rec, 6);
        row.mean = OptionalNumber(rec, 7);
        row.meanBlue = OptionalNumber(rec, 8);
        row.meanGreen = OptionalNumber(rec, 9);
        row.meanRed = OptionalNumber(rec, 10);
        row.saturatedPercent = OptionalNumber(rec, 11);
        row.temporalVariance = OptionalNumber(rec, 12);
        row.time = rec.fields[13];
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace veltrane
