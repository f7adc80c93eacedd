#include "desktop/SettingsFile.h"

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
    return ReplaceFileText(SettingsPath(), TimingSettingsText(timings));
}

std::string ReplaceFileText(const std::wstring& path, const std::string& text) {
    const std::wstring temporary = path + L".tmp";
    {
        winui::UniqueFile file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return texts::Say(texts::Txt::CannotCreate, {winui::Narrow(temporary), LastReason()});
        DWORD written = 0;
        if (!::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written != text.size() || !::FlushFileBuffers(file.get())) {
            const std::string why = LastReason();
            file.reset();
            ::DeleteFileW(temporary.c_str());
            return texts::Say(texts::Txt::CannotWrite, {winui::Narrow(temporary), why});
        }
    }
    if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::string why = LastReason();
        ::DeleteFileW(temporary.c_str());
        return texts::Say(texts::Txt::CannotReplace, {winui::Narrow(path), why});
    }
    return {};
}

}  // namespace veltrane
