#pragma once
// The write list: the register writes that set-up plans and the capture run carries out, three
// rows per exposure-line value. Appended to by set-up, read by the capture run, emptied only by
// "Clear". The main window mirrors it into its two (hidden) list boxes.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace veltrane {

struct WriteRow {
    std::string reg;
    std::string value;
};

class WriteList {
public:
    // Appends the rows at the end, in order.
    void Append(std::span<const WriteRow> rows) { rows_.insert(rows_.end(), rows.begin(), rows.end()); }
    void Clear() { rows_.clear(); }
    std::int32_t Count() const { return static_cast<std::int32_t>(rows_.size()); }
    // Throws EStringListError "List index out of bounds (row)" past the end, as a list-box
    // getter does.
    const WriteRow& At(std::int32_t row) const;
    const std::vector<WriteRow>& Rows() const { return rows_; }

private:
    std::vector<WriteRow> rows_;
};

// The three rows of one exposure-line value: low byte to "10", high byte to "11", "01" to "20".
void AppendStepRows(std::vector<WriteRow>& rows, std::int32_t value);

}  // namespace veltrane
