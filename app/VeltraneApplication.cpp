#include "app/VeltraneApplication.h"

namespace veltrane {

VeltraneApplication::VeltraneApplication()
    : mainWindow_(sweep_, writes_),
      detailWindow_(mainWindow_.maxExposureEdit, mainWindow_.partsEdit) {
    mainWindow_.Attach(detailWindow_, helpWindow_);
    mainWindow_.UseSweepRecord(record_);
    mainWindow_.AttachResults(resultsWindow_, workbookWriter_);
    mainWindow_.AttachTiming(timingWindow_);
    mainWindow_.AttachCharacterise(characteriseWindow_);
    mainWindow_.AttachBench(benchWindow_);
}

}  // namespace veltrane
