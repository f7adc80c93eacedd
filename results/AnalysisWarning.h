#pragma once
// Where the data cannot carry a figure as it stands, or a row had to be left out.
#include <string>

namespace veltrane {

// `key` names the check (machine-readable, e.g. "dark_clipping"), `text` says it for a person.
struct AnalysisWarning {
    std::string key;
    std::string text;
};

}  // namespace veltrane
