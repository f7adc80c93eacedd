#include "BurstFigures.h"

#include <algorithm>

#include "Rig.h"

namespace bench {

namespace {
const std::wstring kResults = L"C:\\SYNC 48Mhz\\Results";

std::wstring Cli() { return L"\"" + BesideDriver(L"veltrane-cli.exe") + L"\""; }
std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }
}  // namespace

std::wstring BurstFigures::CameraOptions(const std::wstring& size) {
    // ADC saturation at (255 - 16) / (0.25 x 1.73 x 0.7) = 789.4 lines, below the 2000 e- well.
    return L"--size " + size +
           L" --model physical --seed 7 --photons 1.73 --qe 0.7 --k 0.25 --dark-noise 16 --full-well 2000"
           L" --pattern 0.02 --black 16";
}

std::vector<std::wstring> BurstFigures::ResultsFiles() { return Rig::ResultsFiles(); }

std::wstring BurstFigures::NewResultsFile(const std::vector<std::wstring>& before, const std::vector<std::wstring>& after) {
    std::wstring found;
    int count = 0;
    for (const auto& name : after)
        if (std::find(before.begin(), before.end(), name) == before.end()) {
            found = name;
            ++count;
        }
    return count == 1 ? kResults + L"\\" + found : L"";
}

DWORD BurstFigures::Compare(const std::wstring& csv, const std::wstring& info, std::string* out) {
    return RunAndCapture(Cli() + L" compare " + Quoted(csv) + L" " + Quoted(info), out);
}

DWORD BurstFigures::Analyze(const std::wstring& csv, const std::wstring& svg, std::string* out) {
    std::wstring cmd = Cli() + L" analyze " + Quoted(csv);
    if (!svg.empty()) cmd += L" --svg " + Quoted(svg);
    return RunAndCapture(cmd, out);
}

DWORD BurstFigures::Report(const std::wstring& csv, const std::wstring& html, std::string* out) {
    return RunAndCapture(Cli() + L" report " + Quoted(csv) + L" -o " + Quoted(html), out);
}

std::map<std::string, std::string> BurstFigures::Fields(const std::string& text) {
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::size_t next = line.find('\t', tab + 1);
        out[line.substr(0, tab)] = line.substr(tab + 1, next == std::string::npos ? std::string::npos : next - tab - 1);
    }
    return out;
}

}  // namespace bench
