#pragma once
// The analysis' figure table worded for the operator (texts/Catalogue.h): the figures' labels by
// key, the reasons of figures without a value or only a limit, the notes under the table and the
// warnings. The analysis says them in English and as data; its English is the one English (the
// phrases' in results/AnalysisWarning.cpp, the labels in analysis/AnalysisFigures.cpp, the notes'
// in report/PeopleFigures.cpp), and here is only their Chinese, keyed by the same phrase, figure
// key and note.
#include <string>
#include <vector>

#include "analysis/AnalysisError.h"
#include "report/NonUniformitySection.h"
#include "report/PeopleFigures.h"
#include "results/AnalysisWarning.h"
#include "texts/Catalogue.h"

namespace veltrane::texts {

// A phrase's or a note's text in the language with its "{n}" places unfilled; empty for None.
std::string PhrasePattern(AnalysisPhrase phrase, Language language);
std::string NotePattern(FigureNote::Kind kind, Language language);
// The figure keys that have a Chinese label.
std::vector<std::string> LabelledKeys();

// The words in the language; a text as it stands (phrase None) as it stands.
std::string AnalysisText(const AnalysisWords& words, Language language);
// A figure's label in the language; empty for a key the catalogue does not know.
std::string FigureLabel(const std::string& key, Language language);
// A warning in the language; one the analysis gave no phrase keeps its text.
std::string WarningText(const AnalysisWarning& warning, Language language);
// Why there is no analysis: the analysis' own reason in the language, any other failure's text.
std::string NoAnalysisText(const std::exception& failure, Language language);

// The frame stacks' figures (report/NonUniformitySection, whose English they are): a figure's
// label, a channel's name and the note on upper limits in the language; the keys with Chinese.
std::string SpatialLabel(const SpatialFigureText& figure, Language language);
std::string SpatialChannelText(std::size_t channel, Language language);
std::string SpatialLimitNote(Language language);
std::vector<std::string> SpatialLabelledKeys();

// The table with its labels, reasons, notes and warnings in the language; in English it is the
// table as given.
FigureTable InLanguage(FigureTable table, Language language);

}  // namespace veltrane::texts
