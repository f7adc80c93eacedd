#pragma once
// The report in the operator's language (report/ReportWords.h): the Chinese of the report's own
// words beside the report's one English, and the analysis' labels, reasons, notes and warnings
// worded as the Results window words them (texts/AnalysisTexts).
#include <string>

#include "report/ReportWords.h"
#include "texts/Catalogue.h"

namespace veltrane::texts {

const ReportLanguage& ReportIn(Language language);

// A report word's Chinese, with the English's places.
const char* ChineseReportWord(ReportWord word);
// The Chinese label of a figure in photons, by its key (per channel too); empty for another key.
std::string ChinesePhotonLabel(const std::string& key);

}  // namespace veltrane::texts
