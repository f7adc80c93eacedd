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

// As much of settings.ini as the parsers read; empty when it is missing or cannot be read.
std::string SettingsText() {
    const std::wstring path = SettingsPath();
    if (path.empty()) return {};
    winui::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {};
    std::string text(kMaxSettingsBytes, '\0');
    DWORD read = 0;
    if (!::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) return {};
    text.resize(read);
    return text;
}

// Replaces one section of settings.ini and keeps the rest: each dialog owns its section only.
// A file that is there but cannot be read whole is left alone rather than cut short.
std::string SaveSection(std::string_view name, const std::string& section) {
    const std::wstring folder = SettingsFolder();
    if (folder.empty()) return texts::Say(texts::Txt::NoAppDataFolder);
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return texts::Say(texts::Txt::CannotMake, {winui::Narrow(folder), LastReason()});
    const std::wstring path = SettingsPath();
    try {
        std::string before;
        if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            before = rtl::ReadWholeFile(path, kMaxSettingsBytes, "larger than 64 KiB", rtl::FileKinds::RegularOnly);
        else if (const DWORD e = ::GetLastError(); e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND)
            return winui::Narrow(path) + ": " + winui::SystemReason(e);
        rtl::WriteWholeFile(path, WithSettingsSection(before, name, section));
        return {};
    } catch (const rtl::FileError& e) {
        return e.what();
    }
}

}  // namespace

std::wstring SettingsPath() {
    const std::wstring folder = SettingsFolder();
    return folder.empty() ? folder : folder + L"\\settings.ini";
}

TimingSettings LoadTimingSettings() { return ParseTimingSettings(SettingsText()); }

std::string SaveTimingSettings(const RunTimings& timings) { return SaveSection("timing", TimingSettingsText(timings)); }

BenchFacts LoadBenchSettings() { return ParseBenchSettings(SettingsText()); }

std::string SaveBenchSettings(const BenchFacts& facts) { return SaveSection("bench", BenchSettingsText(facts)); }

}  // namespace veltrane
