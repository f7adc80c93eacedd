#pragma once
// How a capture reaches the folder: written whole under a temporary name that does not match
// the capture pattern, then renamed to "yyyyMMddHHmmss_RG-R.bmp" without replacing anything.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "standins/common/Standin.h"

namespace veltrane::standins {

inline constexpr wchar_t kDefaultCaptureFolder[] = L"C:\\SYNC 48Mhz\\CaptureImage\\";
inline constexpr wchar_t kCaptureSuffix[] = L"_RG-R.bmp";
inline constexpr wchar_t kTakenSuffix[] = L".bak";

// A 24-bit bottom-up BMP of a frame given top row first, three bytes (blue, green, red) a pixel.
std::vector<std::uint8_t> EncodeBmp24(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& frame);

// "yyyyMMddHHmmss" of a local time.
std::wstring StampOf(const SYSTEMTIME& t);

// Saves the bytes as a new capture in the folder (which ends with a backslash) and returns the
// bare file name. The name is the local time's stamp; when that name, or that name with ".bak",
// exists already, the stamp moves on one second at a time. Nothing is ever overwritten.
std::wstring SaveCapture(const std::wstring& folder, const std::vector<std::uint8_t>& bytes, const SYSTEMTIME& now,
                         std::uint32_t captureCount);

// Saves the bytes whole under one given name (temporary file, then renamed without replace).
// A file of that name already there is never overwritten: that raises EOSError.
std::wstring SaveCaptureAs(const std::wstring& folder, const std::vector<std::uint8_t>& bytes, const std::wstring& name,
                           std::uint32_t captureCount);

// Creates the capture file under its final name and keeps it open for writing, with no sharing,
// so that it can be filled slowly. The name is `fixedName` when given (never overwriting), else
// the free stamp as SaveCapture picks it.
struct OpenCapture {
    UniqueFile file;
    std::wstring name;
};
OpenCapture CreateCaptureFile(const std::wstring& folder, const SYSTEMTIME& now, const std::wstring& fixedName);

}  // namespace veltrane::standins
