#include "capture/win/Win32CaptureWatch.h"

#include <algorithm>

#include "winui/Handles.h"
#include "winui/SystemError.h"

namespace veltrane {

std::vector<std::string> Win32CaptureWatch::ListCaptures() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data{};
    winui::UniqueFind find(::FindFirstFileA((std::string(kCaptureFolder) + kCapturePattern).c_str(), &data));
    if (!find) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsCaptureName(data.cFileName)) names.push_back(data.cFileName);
    } while (::FindNextFileA(find.get(), &data));
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CaptureNameKey(a) < CaptureNameKey(b); });
    return names;
}

CaptureFileState Win32CaptureWatch::Probe(const std::string& path) {
    // Opened as the intake will open it: a writer still holding the file makes this fail.
    winui::UniqueFile file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    WIN32_FILE_ATTRIBUTE_DATA info{};
    const bool exists = ::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info) != FALSE;
    if (!exists) return {};
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return {file ? FileReadiness::Ready : FileReadiness::Busy, size};
}

std::string Win32CaptureWatch::RenameNoReplace(const std::string& from, const std::string& to) {
    if (::MoveFileExA(from.c_str(), to.c_str(), 0)) return {};
    const DWORD code = ::GetLastError();
    std::string text = winui::SystemMessage(code);
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text.empty() ? "system error " + std::to_string(code) : text;
}

}  // namespace veltrane
