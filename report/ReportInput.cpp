#include "report/ReportInput.h"

#include <utility>

namespace veltrane {

ReportSweep ReportInput(std::string file, std::vector<ResultRow> rows, std::vector<AnalysisWarning> readWarnings,
                        RunRecordFile record, SpatialBeside spatial) {
    StreamedRows all;
    all.steps = SweepStepsOf(rows);
    all.rowCount = rows.size();
    all.rows = std::move(rows);
    return StreamedReportInput(std::move(file), std::move(all), std::move(readWarnings), std::move(record), std::move(spatial));
}

ReportSweep StreamedReportInput(std::string file, StreamedRows rows, std::vector<AnalysisWarning> readWarnings,
                                RunRecordFile record, SpatialBeside spatial) {
    ReportSweep s;
    s.file = std::move(file);
    s.rows = std::move(rows.rows);
    s.rowCount = rows.rowCount;
    s.otherPhases = rows.otherPhases;
    s.analysis = AnalyzeSteps(std::move(rows.steps));
    // A cut last row belongs in the report as the analysis' warnings do, and is said first.
    readWarnings.insert(readWarnings.end(), s.analysis.warnings.begin(), s.analysis.warnings.end());
    s.analysis.warnings = std::move(readWarnings);
    if (std::optional<AnalysisWarning> w = SpatialWarning(spatial)) s.analysis.warnings.push_back(std::move(*w));
    s.spatial = std::move(spatial.result);
    s.hasRecord = record.present;
    s.record = std::move(record.entries);
    s.recordProblem = std::move(record.problem);
    // The record's good facts; a bad one names itself where the caller reads the record.
    s.bench = BenchFactsFromRecord(s.record).facts;
    return s;
}

RunRecordFile HeldRecord(const std::optional<RunRecord>& record) {
    RunRecordFile out;
    if (!record) return out;
    out.present = true;
    out.entries = RunRecordEntries(*record);
    return out;
}

}  // namespace veltrane
