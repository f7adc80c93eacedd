#pragma once
// What the analysis cannot form: a sweep whose linearity cannot be formed from its results (too
// few usable steps), a true figure that is missing.
#include <string>

#include "results/AnalysisWarning.h"
#include "rtl/Errors.h"

namespace veltrane {

class AnalysisError : public rtl::Exception {
public:
    using Exception::Exception;
    // Said in English, and kept as data for the operator's language.
    explicit AnalysisError(AnalysisPhrase phrase) : Exception(English(phrase)), phrase_(phrase) {}

    // None when the text is no phrase of the analysis (a true figure's).
    AnalysisPhrase Phrase() const { return phrase_; }

private:
    AnalysisPhrase phrase_ = AnalysisPhrase::None;
};

}  // namespace veltrane
