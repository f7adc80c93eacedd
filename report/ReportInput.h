#pragma once
// One sweep of a report, put together the one way for the Results window and the command line:
// its rows, their analysis and its run's record.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "analysis/SpatialFile.h"
#include "analysis/SweepAnalysis.h"
#include "report/ReportCharts.h"
#include "results/AnalysisWarning.h"
#include "results/RecordTable.h"
#include "results/ResultsFile.h"
#include "results/RunRecord.h"

namespace veltrane {

// The rows analysed (the analysis' failure escapes, for the caller to word), the warnings of
// reading the rows put before the analysis' own, the run's record as found, the frame stacks'
// figures beside the results file as found (a problem with them is the last warning). The label
// is set later, by LabelSweeps over all the report's sweeps.
ReportSweep ReportInput(std::string file, std::vector<ResultRow> rows, std::vector<AnalysisWarning> readWarnings,
                        RunRecordFile record, SpatialBeside spatial = {});

// A large file's rows as they were read: all of them gathered into `steps` as they streamed past,
// only the first of them held in `rows` (the report lists no more), so the memory follows the
// steps, not the file.
struct StreamedRows {
    std::vector<ResultRow> rows;   // the first of the file's rows
    std::vector<SweepStep> steps;  // all of them, gathered
    std::size_t rowCount = 0;      // all the file's rows
    bool otherPhases = false;      // a row past those held is of a phase other than sweep
};
// The same from rows read that way: the analysis of the steps, the rows held for the listing.
ReportSweep StreamedReportInput(std::string file, StreamedRows rows, std::vector<AnalysisWarning> readWarnings,
                                RunRecordFile record, SpatialBeside spatial = {});

// A record a run holds, as ReportInput takes it: present when there is one.
RunRecordFile HeldRecord(const std::optional<RunRecord>& record);

}  // namespace veltrane
