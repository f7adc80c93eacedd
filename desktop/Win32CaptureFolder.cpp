#include "desktop/Win32CaptureFolder.h"

#include <algorithm>
#include <utility>

#include "rtl/Errors.h"
#include "winui/Handles.h"
#include "winui/Strings.h"
#include "winui/SystemError.h"

namespace veltrane {

namespace {

// An ANSI path as our (UTF-8) message text.
std::string AnsiToUtf8(const std::string& ansi) {
    if (ansi.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), n);
    return winui::Narrow(wide);
}

}  // namespace

std::vector<std::string> Win32CaptureFolder::ListCaptures() {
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

CaptureFileState Win32CaptureFolder::Probe(const std::string& path) {
    // Opened as the intake will open it: a writer still holding the file makes this fail.
    winui::UniqueFile file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    WIN32_FILE_ATTRIBUTE_DATA info{};
    const bool exists = ::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info) != FALSE;
    if (!exists) return {};
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return {file ? FileReadiness::Ready : FileReadiness::Busy, size};
}

Bitmap24 Win32CaptureFolder::LoadCapture(const std::string& path) {
    winui::UniqueFile file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) throw rtl::EFOpenError(AnsiToUtf8(path));
    Win32FileSource source(file.get());
    return ReadBmp(source);
}

void Win32CaptureFolder::DecodeCapture(const std::string& path, BmpRowSink& sink) {
    winui::UniqueFile file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) throw rtl::EFOpenError(AnsiToUtf8(path));
    Win32FileSource source(file.get());
    DecodeBmp(source, sink);
}

std::string Win32CaptureFolder::RenameNoReplace(const std::string& from, const std::string& to) {
    if (::MoveFileExA(from.c_str(), to.c_str(), 0)) return {};
    return winui::SystemReason(::GetLastError());
}

std::uint64_t Win32FileSource::Size() {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_, &size) || size.QuadPart < 0) throw rtl::EReadError();
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t Win32FileSource::ReadAt(std::uint64_t offset, void* dst, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
        OVERLAPPED at{};
        const std::uint64_t pos = offset + done;
        at.Offset = static_cast<DWORD>(pos);
        at.OffsetHigh = static_cast<DWORD>(pos >> 32);
        DWORD got = 0;
        if (!::ReadFile(file_, static_cast<char*>(dst) + done, chunk, &got, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            throw rtl::EReadError();
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace veltrane
