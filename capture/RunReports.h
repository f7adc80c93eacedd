#pragma once
// What a run reports, as data: why it ended, and why a shot has no picture. The desktop words
// them in the operator's language (texts/RunTexts.h).
#include <cstdint>
#include <string>

#include "capture/StepPlace.h"
#include "sweep/SweepState.h"

namespace veltrane {

enum class FaultKind {
    PanelGone,           // the register-write window has closed
    PanelFieldsChanged,  // it no longer has the fields found at the start
    PanelNotAnswering,   // it stopped answering
    RegisterFieldHolds,  // a field holds another text than the one written: held, written
    ValueFieldHolds,
    NoWindowUnder,       // nothing lies under the point about to be clicked: point, where
    UntitledWindowOver,  // a window with no title lies over it: point, where
    WindowOver,          // the window `title` lies over it: point, where, title
    CaptureSetAside,     // a capture cannot be read (reason) and was renamed: path, newPath
    CaptureNotSetAside,  // ... and could not be renamed: path, newPath, failed
    CaptureNotRenamed,   // a capture read could not be renamed: path, newPath, failed
};

enum class PointKind { Write, Capture };

struct RunFault {
    FaultKind kind = FaultKind::PanelGone;
    StepPlace at{};
    PointKind point = PointKind::Write;
    ScreenPoint where{};
    std::string title{};                // the covering window's title
    std::string held{}, written{};      // the field's text and the text written into it
    std::string path{}, newPath{};      // the capture and the name it was (to be) given
    std::string reason{};               // the reader's failure text; empty: its pixel data ends early
    std::string failed{};               // the system's reason a rename failed
};

enum class ShotProblemKind {
    None,
    NoCapture,     // none came within `ms` of the click
    StillWritten,  // `name` was still being written `ms` after the click
    Unreadable,    // `name` cannot be read (reason; empty: its pixel data ends early)
};

enum class ClickKind { First, Second };

struct ShotProblem {
    ShotProblemKind kind = ShotProblemKind::None;
    std::string name{};
    std::uint32_t ms = 0;
    ClickKind click = ClickKind::First;
    std::string reason{};
    friend bool operator==(const ShotProblem&, const ShotProblem&) = default;
};

}  // namespace veltrane
