#include "capture/BoundIntake.h"

#include <cstring>
#include <map>

#include "capture/SweepFailure.h"
#include "capture/SweepStopped.h"
#include "rtl/Text.h"

namespace veltrane {

namespace {

using namespace capture_timing;

// Keeps the rows as a picture: shot 1 of a burst, for shot 2 to be compared with.
class PictureRows final : public BmpRowSink {
public:
    explicit PictureRows(Bitmap24& picture) : picture_(picture) {}
    void Begin(std::int32_t width, std::int32_t height) override {
        picture_ = Bitmap24{};
        if (width <= 0 || height <= 0) return;
        picture_.width = width;
        picture_.height = height;
        picture_.pixels.resize(picture_.Stride() * static_cast<std::size_t>(height));
    }
    std::uint8_t* Row(std::int32_t k) override { return picture_.Row(k); }
    void RowDone(std::int32_t) override {}

private:
    Bitmap24& picture_;
};

// Room for one row of shot 2, each row compared with the same row of shot 1 when there is one
// of the same size.
class PairingRows final : public BmpRowSink {
public:
    explicit PairingRows(const Bitmap24* first) : first_(first) {}
    PairStatistics stats;
    bool Paired() const { return paired_ && stats.Count() > 0; }

    void Begin(std::int32_t width, std::int32_t height) override {
        row_.assign((static_cast<std::size_t>(width > 0 ? width : 0) * 3 + 3) & ~std::size_t{3}, 0);
        paired_ = first_ && !first_->Empty() && first_->width == width && first_->height == height;
    }
    std::uint8_t* Row(std::int32_t) override { return row_.data(); }
    void RowDone(std::int32_t k) override { RowInPlace(k, row_.data()); }
    // Shot 2 is only read: its rows may stay where the reader holds them.
    bool TakesRowsInPlace() const override { return true; }
    void RowInPlace(std::int32_t k, const std::uint8_t* bytes) override {
        if (paired_) stats.AddRow(first_->Row(k), bytes, static_cast<std::size_t>(first_->width));
    }

private:
    const Bitmap24* first_;
    bool paired_ = false;
    std::vector<std::uint8_t> row_;
};

ShotProblem NotArrived(const std::string& pending, std::uint32_t afterClick, ClickKind click) {
    return {pending.empty() ? ShotProblemKind::NoCapture : ShotProblemKind::StillWritten, pending, afterClick, click, ""};
}

}  // namespace

std::string CaptureNameKey(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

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
    measures_.AddRow(canvas_.Row(k), static_cast<std::size_t>(width_));
    canvas_.RowDone(k);
}

void MeasuringSink::RowInPlace(std::int32_t k, const std::uint8_t* bytes) {
    measures_.AddRow(bytes, static_cast<std::size_t>(width_));
    canvas_.RowInPlace(k, bytes);
}

void MeasuringSink::EndedEarly(std::uint64_t missingBytes) {
    endedEarly_ = true;
    canvas_.EndedEarly(missingBytes);
}

void DecodeLoadedPicture(const Bitmap24& picture, BmpRowSink& sink) {
    sink.Begin(picture.width, picture.height);
    if (!picture.Empty()) {
        for (std::int32_t k = 0; k < picture.height; ++k) {
            std::memcpy(sink.Row(k), picture.Row(k), picture.Stride());
            sink.RowDone(k);
        }
    }
    if (!picture.complete) sink.EndedEarly(picture.missingBytes);
}

void Bitmap24Canvas::Begin(std::int32_t width, std::int32_t height) {
    picture_ = Bitmap24{};
    if (width <= 0 || height <= 0) return;
    picture_.width = width;
    picture_.height = height;
    picture_.pixels.resize(picture_.Stride() * static_cast<std::size_t>(height));
}

void Bitmap24Canvas::Show() { view_.ShowPicture(picture_); }

void BoundIntake::BeforeCaptureClick() {
    known_.clear();
    for (const auto& name : folder_.ListCaptures()) known_.insert(CaptureNameKey(name));
}

bool BoundIntake::NewCaptureComplete() {
    for (const auto& name : folder_.ListCaptures())
        if (!known_.count(CaptureNameKey(name)) && folder_.Probe(kCaptureFolder + name).readiness == FileReadiness::Ready)
            return true;
    return false;
}

std::vector<std::string> BoundIntake::AwaitNew(std::size_t count, const StepPlace& at, std::string& pending) {
    std::map<std::string, std::uint64_t> sizes;  // size at the last look, per new name
    for (std::uint32_t waited = 0;; waited += kCapturePoll) {
        std::vector<std::string> ready;
        pending.clear();
        for (const auto& name : folder_.ListCaptures()) {
            if (known_.count(CaptureNameKey(name))) continue;
            const CaptureFileState state = folder_.Probe(kCaptureFolder + name);
            const auto seen = sizes.find(name);
            // A file still growing between two looks is not finished, even when it can be opened.
            const bool steady = seen == sizes.end() || seen->second == state.size;
            if (state.readiness == FileReadiness::Ready && steady) {
                if (ready.size() < count) ready.push_back(name);
            } else if (state.readiness != FileReadiness::Gone && pending.empty()) {
                pending = name;
            }
            sizes[name] = state.size;
        }
        if (ready.size() >= count || waited >= kCaptureGrace) return ready;
        if (!clock_.Wait(kCapturePoll)) throw SweepStopped(at.step, at.steps);
    }
}

void BoundIntake::SetAside(const std::string& path, const std::string& why, const StepPlace& at) {
    const std::string bad = path + kSetAsideSuffix;
    const std::string failed = folder_.RenameNoReplace(path, bad);
    throw SweepFailure({.kind = failed.empty() ? FaultKind::CaptureSetAside : FaultKind::CaptureNotSetAside,
                        .at = at,
                        .path = path,
                        .newPath = bad,
                        .reason = why,
                        .failed = failed});
}

ShotCapture BoundIntake::TakeSingle(const StepPlace& at) {
    std::string pending;
    const auto found = AwaitNew(1, at, pending);
    if (found.empty())
        return {"", std::nullopt, NotArrived(pending, afterClickMs_ + kCaptureGrace, ClickKind::First), std::nullopt};

    const std::string path = kCaptureFolder + found.front();
    const std::string processed = path + kProcessedSuffix;
    // Decoded into a picture not yet shown and measured in the same pass: a capture that cannot
    // be read leaves the shown picture as it was.
    std::unique_ptr<PictureCanvas> picture = view_.NewPicture();
    ImageMeasures measures;
    MeasuringSink sink(*picture, measures);
    try {
        folder_.DecodeCapture(path, sink);
    } catch (const rtl::Exception& e) {
        SetAside(path, e.what(), at);
    }
    // Read as far as it goes, a cut-short capture would give a plausible but wrong mean.
    if (sink.endedEarly()) SetAside(path, "", at);  // no reason: its pixel data ends early
    picture->Show();
    picture.reset();
    if (const std::string failed = folder_.RenameNoReplace(path, processed); !failed.empty())
        throw SweepFailure({.kind = FaultKind::CaptureNotRenamed, .at = at, .path = path, .newPath = processed, .failed = failed});
    if (!measures.Empty()) view_.SetMeanText(rtl::FloatToText(measures.Mean(), view_.DecimalSeparator()));
    return {processed, measures, {}, std::nullopt};
}

std::vector<ShotCapture> BoundIntake::TakeBurst(const StepPlace& at) {
    std::string pending;
    const auto found = AwaitNew(2, at, pending);
    std::vector<ShotCapture> shots;
    // Shot 1 is kept as a picture while it is measured; shot 2 is then measured and compared
    // with it row by row as it is read, whatever row order each file has. Each file is read once.
    Bitmap24 first;
    for (const auto& name : found) {
        ShotCapture shot{kCaptureFolder + name, std::nullopt, {}, std::nullopt};
        const bool second = !shots.empty();
        try {
            ImageMeasures measures;
            PictureRows keep(first);
            PairingRows pairing(second && shots.front().measures ? &first : nullptr);
            MeasuringSink sink(second ? static_cast<BmpRowSink&>(pairing) : keep, measures);
            folder_.DecodeCapture(shot.path, sink);
            if (!sink.endedEarly()) {
                shot.measures = measures;
                if (pairing.Paired()) shot.pair = pairing.stats;
            } else {
                shot.problem = {ShotProblemKind::Unreadable, name, 0, ClickKind::First, ""};
            }
        } catch (const rtl::Exception& e) {
            shot.problem = {ShotProblemKind::Unreadable, name, 0, ClickKind::First, e.what()};
        }
        shots.push_back(std::move(shot));
    }
    while (shots.size() < 2) {
        shots.push_back({"", std::nullopt, NotArrived(pending, afterClickMs_ + kCaptureGrace, ClickKind::Second),
                         std::nullopt});
        pending.clear();
    }
    return shots;
}

}  // namespace veltrane
