/*
 * Takes one waiting capture from the folder, shows it, renames it and displays its mean. Pixels
 * pass row by row through a sink that writes them into the canvas and measures them there, so the
 * picture is gone through once. The helpers for names decide what counts as a capture regardless
 * of letter case.
 */
#include "capture/ImageIntake.h"

#include <cstring>

#include "capture/ChannelMean.h"
#include "capture/ImageMeasures.h"
#include "rtl/Text.h"

namespace veltrane {

// Folds only A to Z and leaves other bytes alone, so the key does not depend on the locale and
// keeps the name's length.
std::string CaptureNameKey(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// The name must be exactly 14 + 9 = 23 characters; the first 14 may be anything, so
// "abcdefghijklmn_RG-R.BMP" passes. The length is tested first, as substr would throw on a name
// shorter than 14.
bool IsCaptureName(std::string_view name) {
    constexpr std::string_view kTail = "_rg-r.bmp";
    return name.size() == 14 + kTail.size() && CaptureNameKey(name.substr(14)) == kTail;
}

void MeasuringSink::Begin(std::int32_t width, std::int32_t height) {
    canvas_.Begin(width, height);
    measures_.Begin(width, height);
    width_ = width;
}

void MeasuringSink::RowDone(std::int32_t k) {
    // Measured from the canvas's own row, so it has to be filled before RowDone is called.
    measures_.AddRow(canvas_.Row(k), static_cast<std::size_t>(width_));
    canvas_.RowDone(k);
}

void MeasuringSink::EndedEarly() {
    endedEarly_ = true;
    canvas_.EndedEarly();
}

// Replays a picture already in memory as if it were being decoded. An empty one still gets Begin,
// so the sink is reset, but no rows.
void DecodeLoadedPicture(const Bitmap24& picture, BmpRowSink& sink) {
    sink.Begin(picture.width, picture.height);
    if (!picture.Empty()) {
        for (std::int32_t k = 0; k < picture.height; ++k) {
            std::memcpy(sink.Row(k), picture.Row(k), picture.Stride());
            sink.RowDone(k);
        }
    }
    if (!picture.complete) sink.EndedEarly();
}

void Bitmap24Canvas::Begin(std::int32_t width, std::int32_t height) {
    picture_ = Bitmap24{};
    if (width <= 0 || height <= 0) return;
    picture_.width = width;
    picture_.height = height;
    // Width and height must be set first, because Stride() works from the picture's own size.
    picture_.pixels.resize(picture_.Stride() * static_cast<std::size_t>(height));
}

void Bitmap24Canvas::Show() { view_.ShowPicture(picture_); }

void CaptureFileSystem::DecodeCapture(const std::string& path, BmpRowSink& sink) {
    DecodeLoadedPicture(LoadCapture(path), sink);
}

void ImageIntake::RunImageIntake() {
    auto search = files_.FindFirstCapture(std::string(kCaptureFolder) + kCapturePattern);
    // One capture per call; with none waiting nothing changes.
    if (!search) return;
    const std::string path = kCaptureFolder + search->Name();
    const std::string processed = path + kProcessedSuffix;

    // Decoded into a picture not yet shown, measured in the same pass: a load that fails
    // leaves the shown picture and the file as they were.
    std::unique_ptr<PictureCanvas> picture = view_.NewPicture();
    ImageMeasures measures;
    MeasuringSink sink(*picture, measures);
    files_.DecodeCapture(path, sink);
    picture->Show();
    // The measures live outside the picture, so the mean can still be read after this.
    picture.reset();
    // A failed rename leaves the file eligible; the picture is still measured.
    (void)files_.MoveNoReplace(path, processed);
    search.reset();

    if (measures.Empty()) return;  // no pixels: Label5 keeps its text
    view_.SetMeanText(rtl::FloatToText(measures.Mean(), view_.DecimalSeparator()));
}

}  // namespace veltrane
