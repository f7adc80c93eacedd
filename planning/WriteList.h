#pragma once
// The write list: the register writes that set-up plans and the capture run carries out. It
// holds each exposure step's line as a number, with the step's three rows: the low byte to "10",
// the high byte to "11", then "01" to "20", which makes the sensor take the two together. The
// texts the register-write program takes are made where a row is written, shown or saved.
// Appended to by set-up, read by the capture run, emptied only by "Clear". The main window
// mirrors it into its two (hidden) list boxes.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace veltrane {

inline constexpr std::int32_t kRowsPerStep = 3;

// Which of its step's three rows a row is, in their order.
enum class StepRegister : std::int32_t { LowByte = 0, HighByte = 1, Latch = 2 };

// One row of the list: the step's exposure line and which of its registers the row writes.
struct PlannedWrite {
    std::int32_t exposureLine = 0;
    StepRegister reg = StepRegister::LowByte;

    // "10", "11" or "20".
    std::string RegisterText() const;
    // LowByteText, HighByteText of the line, or "01".
    std::string ValueText() const;
    // The last row of a step: after it the capture is set off.
    bool SetsOffCapture() const { return reg == StepRegister::Latch; }
};

class WriteList {
public:
    // Appends one step per exposure line, in order.
    void Append(std::span<const std::int32_t> lines) { lines_.insert(lines_.end(), lines.begin(), lines.end()); }
    void Clear() { lines_.clear(); }
    // Rows, three per step.
    std::int32_t Count() const { return static_cast<std::int32_t>(lines_.size() * kRowsPerStep); }
    // Throws EStringListError "List index out of bounds (row)" past the end, as a list-box
    // getter does.
    PlannedWrite At(std::int32_t row) const;
    // The exposure lines, one per step.
    const std::vector<std::int32_t>& Lines() const { return lines_; }

private:
    std::vector<std::int32_t> lines_;
};

}  // namespace veltrane
