#include "capture/win/Win32CaptureFolder.h"

#include <algorithm>
#include <utility>

#include "rtl/Errors.h"
#include "winui/Handles.h"
#include "winui/Strings.h"

namespace veltrane {

namespace {

class FindSearch final : public CaptureSearch {
public:
    FindSearch(winui::UniqueFind find, std::string name) : find_(std::move(find)), name_(std::move(name)) {}
    const std::string& Name() const override { return name_; }

private:
    winui::UniqueFind find_;
    std::string name_;
};

// An ANSI path as our (UTF-8) message text.
std::string AnsiToUtf8(const std::string& ansi) {
    if (ansi.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), n);
    return winui::Narrow(wide);
}

}  // namespace

std::unique_ptr<CaptureSearch> Win32CaptureFolder::FindFirstCapture(const std::string& searchText) {
    WIN32_FIND_DATAA data{};
    winui::UniqueFind find(::FindFirstFileA(searchText.c_str(), &data));
    if (!find) return nullptr;
    while (!IsCaptureName(data.cFileName)) {
        if (!::FindNextFileA(find.get(), &data)) return nullptr;
    }
    std::string name = data.cFileName;
    return std::make_unique<FindSearch>(std::move(find), std::move(name));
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

bool Win32CaptureFolder::MoveNoReplace(const std::string& from, const std::string& to) {
    return ::MoveFileA(from.c_str(), to.c_str()) != FALSE;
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
