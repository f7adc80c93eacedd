#include "standins/capture-cam/CaptureFiles.h"

#include <cstdio>

#include "standins/common/Standin.h"

namespace veltrane::standins {

namespace {

std::wstring WriteTemporary(const std::wstring& folder, const std::vector<std::uint8_t>& bytes,
                            std::uint32_t captureCount) {
    CreateFolders(folder);
    const std::wstring temp = folder + L"capture-cam-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(captureCount) + L".tmp";
    UniqueFile f(FileOrNull(
        ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!f) ThrowLastError("create " + Narrow(temp));
    DWORD written = 0;
    if (!::WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        const DWORD code = ::GetLastError();
        f.reset();
        ::DeleteFileW(temp.c_str());
        ThrowWin32("write " + Narrow(temp), code);
    }
    return temp;
}

bool IsExistsError(DWORD code) { return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS; }

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

SYSTEMTIME OneSecondLater(const SYSTEMTIME& t) {
    FILETIME ft;
    if (!::SystemTimeToFileTime(&t, &ft)) ThrowLastError("SystemTimeToFileTime");
    ULARGE_INTEGER v{};
    v.LowPart = ft.dwLowDateTime;
    v.HighPart = ft.dwHighDateTime;
    v.QuadPart += 10'000'000ull;
    ft.dwLowDateTime = v.LowPart;
    ft.dwHighDateTime = v.HighPart;
    SYSTEMTIME next;
    if (!::FileTimeToSystemTime(&ft, &next)) ThrowLastError("FileTimeToSystemTime");
    return next;
}

// How far a name may move past the clock before we give up (an hour of captures in a second).
constexpr int kMaxNameTries = 3600;

}  // namespace

std::vector<std::uint8_t> EncodeBmp24(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& frame) {
    const std::uint32_t w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    const std::uint32_t stride = (w * 3 + 3) & ~3u;
    const std::uint32_t imageSize = stride * h;
    const std::uint32_t offset = 14 + 40;
    std::vector<std::uint8_t> out;
    out.reserve(offset + imageSize);
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + imageSize);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);        // BITMAPINFOHEADER
    Put32(out, w);
    Put32(out, h);         // positive: bottom-up rows
    Put16(out, 1);         // planes
    Put16(out, 24);        // bits per pixel
    Put32(out, 0);         // BI_RGB
    Put32(out, imageSize);
    Put32(out, 2835);      // 72 dpi
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (std::uint32_t row = h; row-- > 0;) {
        const std::uint8_t* src = &frame[static_cast<std::size_t>(row) * w * 3];
        out.insert(out.end(), src, src + static_cast<std::size_t>(w) * 3);
        out.insert(out.end(), stride - w * 3, 0);
    }
    return out;
}

std::wstring StampOf(const SYSTEMTIME& t) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%04u%02u%02u%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return text;
}

std::wstring SaveCapture(const std::wstring& folder, const std::vector<std::uint8_t>& bytes, const SYSTEMTIME& now,
                         std::uint32_t captureCount) {
    const std::wstring temp = WriteTemporary(folder, bytes, captureCount);
    SYSTEMTIME stamp = now;
    stamp.wMilliseconds = 0;
    for (int i = 0; i < kMaxNameTries; ++i, stamp = OneSecondLater(stamp)) {
        const std::wstring name = StampOf(stamp) + kCaptureSuffix;
        const std::wstring path = folder + name;
        if (Exists(path) || Exists(path + kTakenSuffix)) continue;
        // No replace: if the name appeared since the check, the move fails and we go on.
        if (::MoveFileExW(temp.c_str(), path.c_str(), 0)) return name;
        const DWORD code = ::GetLastError();
        if (!IsExistsError(code)) {
            ::DeleteFileW(temp.c_str());
            ThrowWin32("rename to " + Narrow(path), code);
        }
    }
    ::DeleteFileW(temp.c_str());
    ThrowWin32("no free capture name near " + Narrow(StampOf(now)), ERROR_FILE_EXISTS);
}

std::wstring SaveCaptureAs(const std::wstring& folder, const std::vector<std::uint8_t>& bytes, const std::wstring& name,
                           std::uint32_t captureCount) {
    const std::wstring path = folder + name;
    // Checked first too, so a name still present costs no temporary file.
    if (Exists(path)) ThrowWin32(Narrow(name) + " exists, not overwritten", ERROR_FILE_EXISTS);
    const std::wstring temp = WriteTemporary(folder, bytes, captureCount);
    if (::MoveFileExW(temp.c_str(), path.c_str(), 0)) return name;
    const DWORD code = ::GetLastError();
    ::DeleteFileW(temp.c_str());
    if (IsExistsError(code)) ThrowWin32(Narrow(name) + " exists, not overwritten", code);
    ThrowWin32("rename to " + Narrow(path), code);
}

OpenCapture CreateCaptureFile(const std::wstring& folder, const SYSTEMTIME& now, const std::wstring& fixedName) {
    CreateFolders(folder);
    // CREATE_NEW never replaces a file; no sharing, so a reader meets a sharing violation
    // until the file is complete.
    const auto create = [&](const std::wstring& name) {
        return UniqueFile(FileOrNull(::CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr)));
    };
    if (!fixedName.empty()) {
        UniqueFile f = create(fixedName);
        if (!f) {
            const DWORD code = ::GetLastError();
            if (IsExistsError(code)) ThrowWin32(Narrow(fixedName) + " exists, not overwritten", code);
            ThrowWin32("create " + Narrow(folder + fixedName), code);
        }
        return {std::move(f), fixedName};
    }
    SYSTEMTIME stamp = now;
    stamp.wMilliseconds = 0;
    for (int i = 0; i < kMaxNameTries; ++i, stamp = OneSecondLater(stamp)) {
        const std::wstring name = StampOf(stamp) + kCaptureSuffix;
        if (Exists(folder + name + kTakenSuffix)) continue;
        if (UniqueFile f = create(name)) return {std::move(f), name};
        const DWORD code = ::GetLastError();
        if (!IsExistsError(code)) ThrowWin32("create " + Narrow(folder + name), code);
    }
    ThrowWin32("no free capture name near " + Narrow(StampOf(now)), ERROR_FILE_EXISTS);
}

}  // namespace veltrane::standins
