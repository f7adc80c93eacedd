#pragma once
// The intake of a sweep run: each capture is bound to the click that made it. Only a file that
// appeared after the step's capture click is taken; files present before are left as they are.
// A capture that is late or still being written is waited for, up to kCaptureGrace beyond the
// run's fixed wait; one that never comes is reported, and the run goes on. A capture that
// cannot be read is set aside as <name>.bad and a rename that fails ends the run: a file is
// never taken twice, never overwritten and never deleted.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "capture/Bitmap.h"
#include "capture/CaptureRun.h"
#include "capture/ImageIntake.h"

namespace veltrane {

enum class FileReadiness {
    Gone,   // no longer there
    Busy,   // another program holds it open for writing
    Ready,  // can be opened for reading while others may only read
};

struct CaptureFileState {
    FileReadiness readiness = FileReadiness::Gone;
    std::uint64_t size = 0;
};

// The capture folder as the bound intake uses it.
class CaptureFolder {
public:
    virtual ~CaptureFolder() = default;
    // The bare names in kCaptureFolder that pass IsCaptureName, in ascending case-insensitive
    // order (the order the capture program's time stamps give); empty when the folder is missing.
    virtual std::vector<std::string> ListCaptures() = 0;
    virtual CaptureFileState Probe(const std::string& path) = 0;
    // As CaptureFileSystem::LoadCapture and DecodeCapture.
    virtual Bitmap24 LoadCapture(const std::string& path) = 0;
    virtual void DecodeCapture(const std::string& path, BmpRowSink& sink) { DecodeLoadedPicture(LoadCapture(path), sink); }
    // Renames without ever replacing an existing file: empty when done, else the system's reason.
    virtual std::string RenameNoReplace(const std::string& from, const std::string& to) = 0;
};

inline constexpr const char* kSetAsideSuffix = ".bad";

class BoundIntake final : public StepIntakePort {
public:
    BoundIntake(CaptureFolder& folder, IntakeView& view, Clock& clock) : folder_(folder), view_(view), clock_(clock) {}
    void BeforeCaptureClick() override;
    ShotCapture TakeSingle(const StepPlace& at) override;
    std::vector<ShotCapture> TakeBurst(const StepPlace& at) override;

private:
    // Up to `count` new captures that can be read, waiting for them within the grace time;
    // `pending` names a new one that was still being written when the time ran out.
    std::vector<std::string> AwaitNew(std::size_t count, const StepPlace& at, std::string& pending);
    [[noreturn]] void SetAside(const std::string& path, const std::string& why, const StepPlace& at);

    CaptureFolder& folder_;
    IntakeView& view_;
    Clock& clock_;
    std::set<std::string> known_;  // lower-case names present before the click
};

}  // namespace veltrane
