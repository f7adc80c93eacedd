#pragma once
// The capture folder as the bound intake sees it, through the Win32 file services: the names
// in it, whether a file is still held open for writing, loading, and renaming that never
// replaces a file and says why it failed.
#include "capture/BoundIntake.h"
#include "capture/win/Win32CaptureFolder.h"

namespace veltrane {

class Win32CaptureWatch final : public CaptureFolder {
public:
    std::vector<std::string> ListCaptures() override;
    CaptureFileState Probe(const std::string& path) override;
    Bitmap24 LoadCapture(const std::string& path) override { return folder_.LoadCapture(path); }
    void DecodeCapture(const std::string& path, BmpRowSink& sink) override { folder_.DecodeCapture(path, sink); }
    std::string RenameNoReplace(const std::string& from, const std::string& to) override;

private:
    Win32CaptureFolder folder_;
};

}  // namespace veltrane
