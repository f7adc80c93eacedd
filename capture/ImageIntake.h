#pragma once
// The image intake: after each single-shot capture, take the first capture file from the
// capture folder, show it, rename it to <name>.bak and show the mean of its colour bytes.
// The sequencing is portable; the folder, the file system and the window come in through the
// interfaces below (capture/win/ has the Win32 side).
#include <optional>
#include <string>

#include "capture/Bitmap.h"

namespace veltrane {

inline constexpr const char* kCaptureFolder = "C:\\SYNC 48Mhz\\CaptureImage\\";
inline constexpr const char* kCapturePattern = "??????????????_RG-R.bmp";
inline constexpr const char* kProcessedSuffix = ".bak";

// Where the picture and its mean are shown (Image1 and Label5 of the main window).
class IntakeView {
public:
    virtual ~IntakeView() = default;
    // Shows the picture; the image area takes its size when width and height are positive.
    virtual void ShowPicture(const Bitmap24& picture) = 0;
    virtual void SetMeanText(const std::string& text) = 0;
    // The user's decimal separator ("." where the locale gives none).
    virtual std::string DecimalSeparator() = 0;
};

}  // namespace veltrane
