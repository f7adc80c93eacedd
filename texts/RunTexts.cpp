/*
 * Turns the run's positions, faults and problems into sentences: a catalogue text is picked by the
 * kind of event, numbers are written out as text, and both go to the catalogue together. The order
 * of the arguments must match the places "{0}", "{1}" in that text. Most functions speak the
 * current language, but a fault can be described in a given one, so the helpers it uses take the
 * language too and its nested pieces match the sentence around them.
 */
#include "texts/RunTexts.h"

#include "texts/Catalogue.h"

namespace veltrane::texts {

namespace {

std::string N(std::int64_t n) { return std::to_string(n); }

// 11500 ms: "11.5"
std::string Seconds(std::uint32_t ms) {
    // The tenth is cut, not rounded, and whole seconds get no point: 11000 ms gives "11", 1290 ms
    // gives "1.2".
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000) {
        text += '.';
        text += std::to_string(ms % 1000 / 100);
    }
    return text;
}

std::string PointName(Language l, PointKind point) { return SayIn(l, point == PointKind::Write ? Txt::WritePoint : Txt::CapturePoint); }

// A problem that brings no reason of its own is reported as pixel data ending early.
std::string Reason(Language l, const std::string& reason) { return reason.empty() ? SayIn(l, Txt::PixelDataEndsEarly) : reason; }

std::string Title(Language l, const std::string& title) { return SayIn(l, Txt::QuotedTitle, {title}); }

}  // namespace

std::string QuotedTitle(const std::string& title) { return Say(Txt::QuotedTitle, {title}); }

std::string PanelTitle() { return QuotedTitle(kPanelName); }

std::string ProgressText(const RunPosition& at) {
    // Rounded up, so "0:00" appears only when no time is left: 64001 ms becomes 65 s and reads
    // "1:05". Minutes are not carried into hours, so 3600 s reads "60:00".
    const std::uint64_t seconds = (at.msLeft + 999) / 1000;
    const std::uint64_t s = seconds % 60;
    const std::string left = std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
    return Say(Txt::Progress, {N(at.step), N(at.steps), std::to_string(at.exposureLine), left});
}

std::string FinishedText(const StepPlace& done) { return Say(Txt::SweepFinished, {N(done.step), N(done.steps)}); }

std::string StoppedText(const StepPlace& at) { return Say(Txt::SweepStopped, {N(at.step), N(at.steps)}); }

std::string FaultWhatText(const RunFault& f, Language l) {
    const std::string x = N(f.where.x), y = N(f.where.y), panel = Title(l, kPanelName);
    switch (f.kind) {
    case FaultKind::PanelGone: return SayIn(l, Txt::PanelGone, {panel});
    case FaultKind::PanelFieldsChanged: return SayIn(l, Txt::PanelFieldsChanged, {panel});
    case FaultKind::PanelNotAnswering: return SayIn(l, Txt::PanelNotAnswering, {panel});
    case FaultKind::RegisterFieldHolds:
    case FaultKind::ValueFieldHolds:
        // Both kinds take the same arguments in the same order, the held text before the written
        // one; only the sentence differs.
        return SayIn(l, f.kind == FaultKind::RegisterFieldHolds ? Txt::RegisterFieldHolds : Txt::ValueFieldHolds,
                     {panel, SayIn(l, Txt::QuotedText, {f.held}), SayIn(l, Txt::QuotedText, {f.written})});
    case FaultKind::NoWindowUnder: return SayIn(l, Txt::NoWindowUnder, {PointName(l, f.point), x, y});
    case FaultKind::UntitledWindowOver: return SayIn(l, Txt::UntitledWindowOver, {PointName(l, f.point), x, y});
    case FaultKind::WindowOver: return SayIn(l, Txt::WindowOver, {Title(l, f.title), PointName(l, f.point), x, y});
    case FaultKind::CaptureSetAside: return SayIn(l, Txt::CaptureSetAside, {f.path, Reason(l, f.reason), f.newPath});
    case FaultKind::CaptureNotSetAside:
        return SayIn(l, Txt::CaptureNotSetAside, {f.path, Reason(l, f.reason), f.newPath, f.failed});
    case FaultKind::CaptureNotRenamed: return SayIn(l, Txt::CaptureNotRenamed, {f.path, f.newPath, f.failed});
    }
    // Reached only by a kind without a case above; having no default lets the compiler warn when a
    // new kind is not handled.
    return {};
}

std::string FaultWhatText(const RunFault& fault) { return FaultWhatText(fault, CurrentLanguage()); }

std::string FaultText(const RunFault& fault) {
    return Say(Txt::SweepFault, {N(fault.at.step), N(fault.at.steps), FaultWhatText(fault)});
}

std::string NoPanelText() { return Say(Txt::NoPanel, {PanelTitle()}); }

std::string ShotProblemText(const ShotProblem& p) {
    const std::string click = Say(p.click == ClickKind::First ? Txt::CaptureClick : Txt::SecondCaptureClick);
    switch (p.kind) {
    case ShotProblemKind::None: return {};
    case ShotProblemKind::NoCapture: return Say(Txt::NoCaptureCame, {Seconds(p.ms), click});
    case ShotProblemKind::StillWritten: return Say(Txt::CaptureStillWritten, {p.name, Seconds(p.ms), click});
    case ShotProblemKind::Unreadable: return Say(Txt::CaptureUnreadable, {p.name, Reason(CurrentLanguage(), p.reason)});
    }
    return {};
}

std::string StepNoteText(const StepPlace& at, const std::vector<ShotProblem>& problems) {
    std::string list;
    // The separator goes in only once the list has text, so it stands between problems: A and B
    // give "A; B".
    for (const ShotProblem& p : problems) list += (list.empty() ? "" : "; ") + ShotProblemText(p);
    return Say(Txt::StepNote, {N(at.step), N(at.steps), list});
}

std::string IgnoredTimingsText(const std::vector<std::string>& keys) {
    if (keys.empty()) return {};
    std::string list;
    for (const std::string& k : keys) list += (list.empty() ? "" : ", ") + k;
    return Say(keys.size() == 1 ? Txt::TimingIgnoredOne : Txt::TimingIgnoredMany, {list});
}

std::string WritePointOutsideText(ScreenPoint p) { return Say(Txt::WritePointOutside, {N(p.x), N(p.y), PanelTitle()}); }

std::string PlanRangeText(const rtl::EPlanRangeError& e) {
    using Kind = rtl::EPlanRangeError::Kind;
    switch (e.kind()) {
    case Kind::MaxNotPositive: return Say(Txt::PlanMaxNotPositive);
    case Kind::PartsNotPositive: return Say(Txt::PlanPartsNotPositive);
    case Kind::LeavesRange: return Say(Txt::PlanLeavesRange, {N(e.maxEl()), N(e.count())});
    // The count comes first here and maxEl second, the reverse of the case above, so the two texts
    // number their places differently.
    case Kind::TooManyParts: return Say(Txt::PlanTooManyParts, {N(e.count()), N(e.maxEl())});
    }
    // A kind without a case still tells the operator something: the exception's own text.
    return e.what();
}

}  // namespace veltrane::texts
