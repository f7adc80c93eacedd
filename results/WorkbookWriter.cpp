#include "results/WorkbookWriter.h"

#include <limits>
#include <optional>
#include <string>

#include "results/ResultsValueError.h"

namespace veltrane {

namespace {

SheetCell Whole(std::int64_t v) {
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(v);
    return static_cast<double>(v);
}
SheetCell Whole(const std::optional<std::int32_t>& v) { return v ? SheetCell(*v) : SheetCell(); }
SheetCell Number(const std::optional<double>& v) { return v ? SheetCell(*v) : SheetCell(); }
SheetCell Text(const std::string& s) { return s.empty() ? SheetCell() : SheetCell(s); }

}  // namespace

SheetRow WorkbookHeaderCells() {
    SheetRow cells;
    const std::string header = ResultsHeader();
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = header.find(',', from);
        cells.emplace_back(header.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return cells;
}

SheetRow WorkbookRowCells(const ResultRow& row) {
    return {Whole(row.step),         Whole(row.exposureLine),   Text(row.exposureLineHex), Whole(row.shot),
            Text(row.file),          Whole(row.width),          Whole(row.height),         Number(row.mean),
            Number(row.meanBlue),    Number(row.meanGreen),     Number(row.meanRed),       Number(row.saturatedPercent),
            Number(row.temporalVariance), Text(row.time),          Number(row.zeroPercent),
            Number(row.temporalVarianceBlue), Number(row.temporalVarianceGreen), Number(row.temporalVarianceRed),
            Number(row.spatialVariance), Number(row.differenceNeighbourCorrelation), Text(PhaseText(row.phase))};
}

WorkbookWriter::WorkbookWriter(SweepRecord& record) : record_(record) { record_.AddListener(*this); }

WorkbookWriter::~WorkbookWriter() { record_.RemoveListener(*this); }

WorkbookWriter::Attachment::Attachment(WorkbookWriter& writer, SpreadsheetSession& session) : writer_(writer) {
    writer_.session_ = &session;
    try {
        session.PutRow(1, WorkbookHeaderCells());
        const auto& rows = writer_.record_.Rows();
        for (std::size_t i = 0; i < rows.size(); ++i) writer_.Put(i, rows[i]);
    } catch (...) {
        writer_.session_ = nullptr;
        throw;
    }
}

WorkbookWriter::Attachment::~Attachment() { writer_.session_ = nullptr; }

void WorkbookWriter::RowAdded(const SweepRecord& record, std::size_t index) {
    if (session_) Put(index, record.Rows()[index]);
}

void WorkbookWriter::RunEnded(const SweepRecord&) { session_ = nullptr; }

void WorkbookWriter::Put(std::size_t index, const ResultRow& row) {
    // Row 1 is the header. A sheet has 1,048,576 rows, far fewer than this.
    if (index > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - 2))
        throw ResultsValueError("more rows than a worksheet can hold");
    session_->PutRow(static_cast<std::int32_t>(index) + 2, WorkbookRowCells(row));
}

}  // namespace veltrane
