#include "capture/ImageIntake.h"

#include "capture/ChannelMean.h"
#include "rtl/Text.h"

namespace veltrane {

bool IsCaptureName(std::string_view name) {
    constexpr std::string_view kTail = "_RG-R.bmp";
    if (name.size() != 14 + kTail.size()) return false;
    const std::string_view tail = name.substr(14);
    for (std::size_t i = 0; i < kTail.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(tail[i]) != lower(kTail[i])) return false;
    }
    return true;
}

void ImageIntake::RunImageIntake() {
    auto search = files_.FindFirstCapture(std::string(kCaptureFolder) + kCapturePattern);
    if (!search) return;
    const std::string path = kCaptureFolder + search->Name();
    const std::string processed = path + kProcessedSuffix;

    Bitmap24 picture = files_.LoadCapture(path);
    view_.ShowPicture(picture);
    // A failed rename leaves the file eligible; the picture is still measured.
    (void)files_.MoveNoReplace(path, processed);
    search.reset();

    if (picture.Empty()) return;  // no pixels: Label5 keeps its text
    view_.SetMeanText(rtl::FloatToText(ChannelMean(picture), view_.DecimalSeparator()));
}

}  // namespace veltrane
