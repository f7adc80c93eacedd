#pragma once
// A burst sweep whose captures come from the capture stand-in's physical sensor model, and the
// sensor figures recovered from its results file. The model's settings and the sweep are chosen
// together: eight steps of 100 lines, the expected mean meeting 255 at line 789 (between steps 7
// and 8, far enough from step 7 that its brightest pixels barely clip), four steps in the photon
// transfer range and six in the linear range. Dark noise of 4 DN (16 e- at 0.25 DN/e-) against
// at most 70 DN² of shot noise keeps the extrapolated dark variance well determined.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class BurstFigures {
public:
    static constexpr const wchar_t* kMaxEl = L"800";
    static constexpr const wchar_t* kCount = L"8";
    static constexpr const wchar_t* kSize = L"128x96";
    static constexpr int kSaturationStepLine = 700;  // the step with the largest temporal variance

    // The capture stand-in's options for the model (frame size apart).
    static std::wstring CameraOptions(const std::wstring& size = kSize);

    // The results files now in the results folder (bare names).
    static std::vector<std::wstring> ResultsFiles();
    // The one results file in `after` that is not in `before` (full path), or "" when there is
    // not exactly one.
    static std::wstring NewResultsFile(const std::vector<std::wstring>& before, const std::vector<std::wstring>& after);

    // `veltrane-cli compare CSV INFO`: exit code, its table in `out`.
    static DWORD Compare(const std::wstring& csv, const std::wstring& info, std::string* out);
    // `veltrane-cli analyze CSV [--svg SVG]`: exit code, its name<TAB>value lines in `out`.
    static DWORD Analyze(const std::wstring& csv, const std::wstring& svg, std::string* out);
    // `veltrane-cli report CSV -o HTML`: exit code, what it printed in `out`.
    static DWORD Report(const std::wstring& csv, const std::wstring& html, std::string* out);
    // name<TAB>value... lines as name -> the rest's first field.
    static std::map<std::string, std::string> Fields(const std::string& text);
};

}  // namespace bench
