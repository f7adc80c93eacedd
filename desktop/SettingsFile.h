#pragma once
// The per-user settings (%APPDATA%\Veltrane\settings.ini).
#include <string>

#include "planning/RunTimings.h"
#include "results/BenchFacts.h"

namespace veltrane {

// %APPDATA%\Veltrane\settings.ini; empty when the user has no application data folder.
std::wstring SettingsPath();

// The timings of settings.ini; defaults when the file is missing or cannot be read.
TimingSettings LoadTimingSettings();

// Writes the [timing] section, making the folder when missing and keeping the file's other
// sections: empty when done, else why not.
std::string SaveTimingSettings(const RunTimings& timings);

// The bench's facts of settings.ini's [bench] section; none when the file is missing or cannot
// be read, and a fact that cannot be left out.
BenchFacts LoadBenchSettings();

// Writes the [bench] section as SaveTimingSettings writes [timing].
std::string SaveBenchSettings(const BenchFacts& facts);

}  // namespace veltrane
