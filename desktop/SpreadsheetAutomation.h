#pragma once
// Starts the spreadsheet application registered as "Excel.Application" by late-bound
// automation: visible, with a new workbook, its first worksheet taken. Nothing is written
// into it and it is never closed: the run only lets go of its references.
#include <memory>

#include "capture/CaptureRun.h"

namespace veltrane {

inline constexpr const wchar_t* kSpreadsheetProgId = L"Excel.Application";

class SpreadsheetAutomation final : public SpreadsheetPort {
public:
    std::unique_ptr<SpreadsheetSession> StartSpreadsheet() override;
};

}  // namespace veltrane
