#pragma once
// The capture folder through the Win32 file services: FindFirstFileA / FindNextFileA /
// FindClose, CreateFileA with "others may only read", MoveFileA. Names are in the ANSI code
// page, as the capture program writes them.
#include <windows.h>

#include "capture/BmpReader.h"
#include "capture/ImageIntake.h"

namespace veltrane {

class Win32CaptureFolder final : public CaptureFileSystem {
public:
    // The first entry whose name passes IsCaptureName: FindFirstFileA's "?" also matches
    // shorter names and 8.3 short names, so the search goes on past those.
    std::unique_ptr<CaptureSearch> FindFirstCapture(const std::string& searchText) override;
    // A file another program holds open for writing cannot be opened: EFOpenError.
    Bitmap24 LoadCapture(const std::string& path) override;
    // Reads the file in pieces of BmpLimits::readBuffer straight into the sink: under Wine one
    // large read into fresh memory costs far more than many small ones.
    void DecodeCapture(const std::string& path, BmpRowSink& sink) override;
    bool MoveNoReplace(const std::string& from, const std::string& to) override;
};

// An open file read by position (ReadFile with an offset), for the BMP reader.
class Win32FileSource final : public BmpSource {
public:
    explicit Win32FileSource(HANDLE file) : file_(file) {}
    std::uint64_t Size() override;
    std::size_t ReadAt(std::uint64_t offset, void* dst, std::size_t n) override;

private:
    HANDLE file_;
};

}  // namespace veltrane
