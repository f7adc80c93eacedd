#pragma once
// Veltrane's own files beside a run: the per-user settings (%APPDATA%\Veltrane\settings.ini)
// and whole files replaced in one step.
#include <string>

#include "capture/RunTimings.h"

namespace veltrane {

// %APPDATA%\Veltrane\settings.ini; empty when the user has no application data folder.
std::wstring SettingsPath();

// The timings of settings.ini; defaults when the file is missing or cannot be read.
TimingSettings LoadTimingSettings();

// Writes the [timing] section, making the folder when missing: empty when done, else why not.
std::string SaveTimingSettings(const RunTimings& timings);

// Writes the text to a temporary file beside `path`, then puts it in the place of `path` in
// one step, so a reader finds either the old text or the new one: empty when done, else why not.
std::string ReplaceFileText(const std::wstring& path, const std::string& text);

}  // namespace veltrane
