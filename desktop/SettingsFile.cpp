#include "desktop/SettingsFile.h"

#include "rtl/WholeFile.h"

#include <windows.h>

#include "winui/Handles.h"
#include "winui/Strings.h"
#include "winui/SystemError.h"
#include "texts/Catalogue.h"

namespace veltrane {

namespace {

std::wstring SettingsFolder() {
    wchar_t appData[MAX_PATH] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::wstring(appData, n) + L"\\Veltrane";
}

std::string LastReason() { return winui::SystemReason(::GetLastError()); }

}  // namespace

std::wstring SettingsPath() {
    const std::wstring folder = SettingsFolder();
    return folder.empty() ? folder : folder + L"\\settings.ini";
}

TimingSettings LoadTimingSettings() {
    const std::wstring path = SettingsPath();
    if (path.empty()) return {};
    winui::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {};
    // Only as much as the parser reads.
    std::string text(kMaxSettingsBytes, '\0');
    DWORD read = 0;
    if (!::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) return {};
    text.resize(read);
    return ParseTimingSettings(text);
}

std::string SaveTimingSettings(const RunTimings& timings) {
    const std::wstring folder = SettingsFolder();
    if (folder.empty()) return texts::Say(texts::Txt::NoAppDataFolder);
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return texts::Say(texts::Txt::CannotMake, {winui::Narrow(folder), LastReason()});
    try {
        rtl::WriteWholeFile(SettingsPath(), TimingSettingsText(timings));
        return {};
    } catch (const rtl::FileError& e) {
        return e.what();
    }
}

}  // namespace veltrane
