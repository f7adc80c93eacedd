#pragma once
// A whole "Characterise…" run driven as an operator with a lens cap does it: each box answered by
// ticking or unticking the capture stand-in's "Lens cap" box as it asks, then OK; the time of
// each phase as the operator sees it (from ENTER on the dialog to the first box, between the
// boxes, from the last box to the run's end), the time the boxes stood open kept apart.
#include <windows.h>

#include <functional>
#include <string>

#include "Rig.h"
#include "Session.h"

namespace bench {

enum class CharPhase { Range, Dark, Sweep };

struct CharTimes {
    double range = 0;   // ENTER on the dialog to the first box (the spreadsheet's start included)
    double dark = 0;    // the first box answered to the last box up, the boxes between excluded
    double sweep = 0;   // the last box answered to the run's end (report and Results window included)
    double boxes = 0;   // the boxes standing open (the operator's part)
    double total = 0;   // ENTER to the run's end
    int boxesAnswered = 0;
};

// The capture stand-in's physical sensor for a characterisation: BurstFigures' model with a dark
// current of 0.5 e-/line (0.125 DN/line), so that the lit mean meets 255 at line 559 and the dark
// mean rises 84 DN over the dense sweep's 1.2 x 559 lines.
std::wstring CharacteriseCameraOptions(const std::wstring& size);

// Every wait 100 ms: the bench waits the characterisation's benchmark and the demo use.
extern const char* const kFastWaits;

class Characterisation {
public:
    Characterisation(Rig& rig, Session& session) : rig_(rig), s_(session) {}

    // Ctrl+K, the points typed when given (else the dialog's defaults), ENTER; then every box
    // answered until the run ends (bounded by timeoutMs). `progress` runs between polls with the
    // phase the run is in. False when it did not start, a box was not understood or the run did
    // not end in time; a message box of veltrane left up at the end is the caller's to read.
    bool Run(const wchar_t* points, DWORD timeoutMs, const std::function<void(CharPhase)>& progress = {});

    const CharTimes& Times() const { return times_; }

private:
    bool SetLensCap(bool on);
    // The cap put on (capOn) or taken off, then OK.
    bool Answer(HWND box, bool capOn);

    Rig& rig_;
    Session& s_;
    CharPhase phase_ = CharPhase::Range;
    CharTimes times_;
};

}  // namespace bench
