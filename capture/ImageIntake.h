#pragma once
// The image intake: after each single-shot capture, take the first capture file from the
// capture folder, show it, rename it to <name>.bak and show the mean of its colour bytes.
// The sequencing is portable; the folder, the file system and the window come in through the
// interfaces below (capture/win/ has the Win32 side).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "capture/Bitmap.h"
#include "capture/ImageMeasures.h"
#include "capture/BmpReader.h"
#include "capture/CaptureRun.h"

namespace veltrane {

inline constexpr const char* kCaptureFolder = "C:\\SYNC 48Mhz\\CaptureImage\\";
inline constexpr const char* kCapturePattern = "??????????????_RG-R.bmp";
inline constexpr const char* kProcessedSuffix = ".bak";

// A picture being decoded, row by row, straight into what will be shown; nothing changes on
// screen until Show(). Dropped without Show() (a load that failed), it leaves no trace.
class PictureCanvas : public BmpRowSink {
public:
    // Shows the finished picture in place of the last one.
    virtual void Show() = 0;
};

class IntakeView;

// A canvas that gathers a Bitmap24 and hands it to IntakeView::ShowPicture.
class Bitmap24Canvas final : public PictureCanvas {
public:
    explicit Bitmap24Canvas(IntakeView& view) : view_(view) {}
    void Begin(std::int32_t width, std::int32_t height) override;
    std::uint8_t* Row(std::int32_t k) override { return picture_.Row(k); }
    void RowDone(std::int32_t) override {}
    void Show() override;

private:
    IntakeView& view_;
    Bitmap24 picture_;
};

// Where the picture and its mean are shown (Image1 and Label5 of the main window).
class IntakeView {
public:
    virtual ~IntakeView() = default;
    // Shows the picture; the image area takes its size when width and height are positive.
    virtual void ShowPicture(const Bitmap24& picture) = 0;
    // A new canvas to decode the next capture into. By default a Bitmap24 for ShowPicture; a
    // window that can take rows directly offers its own, so no second copy is made.
    virtual std::unique_ptr<PictureCanvas> NewPicture() { return std::make_unique<Bitmap24Canvas>(*this); }
    virtual void SetMeanText(const std::string& text) = 0;
    // The user's decimal separator ("." where the locale gives none).
    virtual std::string DecimalSeparator() = 0;
};

// A capture's name: exactly fourteen characters, then "_RG-R.bmp" in any letter case. The
// folder search's "?" also matches shorter names and 8.3 short names, so its results are
// checked against this.
bool IsCaptureName(std::string_view name);
// A capture's name as the file system compares names: ASCII letters in lower case.
std::string CaptureNameKey(std::string_view name);

// An open folder search; destroying it ends the search.
class CaptureSearch {
public:
    virtual ~CaptureSearch() = default;
    // The bare name of the first matching file.
    virtual const std::string& Name() const = 0;
};

// Hands each decoded row to the canvas and measures it in the same pass.
class MeasuringSink final : public BmpRowSink {
public:
    MeasuringSink(BmpRowSink& canvas, ImageMeasures& measures) : canvas_(canvas), measures_(measures) {}
    void Begin(std::int32_t width, std::int32_t height) override;
    std::uint8_t* Row(std::int32_t k) override { return canvas_.Row(k); }
    void RowDone(std::int32_t k) override;
    void EndedEarly() override;
    // The file's pixel data ended early: the missing bytes read as 0.
    bool endedEarly() const { return endedEarly_; }

private:
    BmpRowSink& canvas_;
    ImageMeasures& measures_;
    std::int32_t width_ = 0;
    bool endedEarly_ = false;
};

// Feeds a picture already loaded to a sink as the decoder would, its early end included.
void DecodeLoadedPicture(const Bitmap24& picture, BmpRowSink& sink);

// The file system as the intake uses it.
class CaptureFileSystem {
public:
    virtual ~CaptureFileSystem() = default;
    // Searches for `searchText` (folder and pattern); null when nothing matches or the folder
    // does not exist.
    virtual std::unique_ptr<CaptureSearch> FindFirstCapture(const std::string& searchText) = 0;
    // Opens the file for reading (others may only read it) and reads it; EFOpenError,
    // EInvalidGraphic or EReadError on failure.
    virtual Bitmap24 LoadCapture(const std::string& path) = 0;
    // The same, decoding into `sink` row by row. By default through LoadCapture; the Win32
    // folder reads the file in small pieces straight into the sink.
    virtual void DecodeCapture(const std::string& path, BmpRowSink& sink);
    // Renames without ever replacing an existing file; false when it did not happen.
    virtual bool MoveNoReplace(const std::string& from, const std::string& to) = 0;
};

// Takes the first capture, shows it, renames it to <name>.bak and shows its channel mean. A
// failure to load escapes before anything is shown or renamed, so the file stays eligible.
class ImageIntake final : public ImageIntakePort {
public:
    ImageIntake(CaptureFileSystem& files, IntakeView& view) : files_(files), view_(view) {}
    void RunImageIntake() override;

private:
    CaptureFileSystem& files_;
    IntakeView& view_;
};

}  // namespace veltrane
