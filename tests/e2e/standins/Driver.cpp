#include "Driver.h"

#include <gtest/gtest.h>

#include <sstream>

namespace standins_test {

std::wstring HostPath(const std::string& path) {
    std::wstring out = Widen(path);
    for (auto& c : out)
        if (c == L'/') c = L'\\';
    return path.rfind('/', 0) == 0 ? L"Z:" + out : out;
}

std::wstring StandinExe(const char* name) { return HostPath(std::string(STANDINS_BIN_DIR) + "/" + name + ".exe"); }

std::wstring FreshWorkDir(const std::string& name) {
    const std::wstring dir = HostPath(std::string(STANDINS_WORK_DIR) + "/" + name + "-" +
                                      std::to_string(::GetTickCount64()) + "-" + std::to_string(::GetCurrentProcessId()));
    veltrane::standins::CreateFolders(dir);
    return dir + L"\\";
}

std::wstring Quote(const std::wstring& arg) {
    std::wstring out = L"\"" + arg;
    // Backslashes before the closing quote are doubled, or the quote would be taken as text.
    for (auto it = arg.rbegin(); it != arg.rend() && *it == L'\\'; ++it) out += L'\\';
    return out + L"\"";
}

std::vector<std::uint8_t> ReadBytes(const std::wstring& path) {
    // Shared with writers: the stand-ins keep their logs open.
    veltrane::standins::UniqueFile f(veltrane::standins::FileOrNull(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    std::vector<std::uint8_t> bytes;
    if (!f) return bytes;
    std::uint8_t buffer[65536];
    DWORD got = 0;
    while (::ReadFile(f.get(), buffer, sizeof buffer, &got, nullptr) && got) bytes.insert(bytes.end(), buffer, buffer + got);
    return bytes;
}

std::vector<std::string> ReadLines(const std::wstring& path) {
    const auto bytes = ReadBytes(path);
    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;  // a line still being written (no line break yet) is not a line
}

KeyValues ReadKeyValues(const std::wstring& path) {
    KeyValues values;
    for (const auto& line : ReadLines(path)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

std::vector<int> ParseInts(const std::string& commaList) {
    std::vector<int> out;
    std::string item;
    std::istringstream in(commaList);
    while (std::getline(in, item, ',')) out.push_back(std::stoi(item));
    return out;
}

bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

DWORD RunToEnd(const std::wstring& exe, const std::wstring& args, std::chrono::milliseconds timeout) {
    ChildProcess p(exe, args);
    if (!p.Exited(timeout)) return STILL_ACTIVE;
    return p.ExitCode();
}

Started StartWithInfo(const char* exeName, const std::wstring& args, const std::wstring& infoPath) {
    Started s{ChildProcess(StandinExe(exeName), args + L" --info " + Quote(infoPath)), {}};
    const bool ready = WaitUntil(
        [&] {
            s.info = ReadKeyValues(infoPath);
            return s.info.count("pid") || s.process.Exited(std::chrono::milliseconds(0));
        },
        std::chrono::seconds(20));
    if (!ready || !s.info.count("hwnd")) {
        ADD_FAILURE() << exeName << " did not come up: " << (s.info.count("error") ? s.info["error"] : "no info file");
        s.info.clear();
    }
    return s;
}

}  // namespace standins_test
