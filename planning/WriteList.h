#pragma once
// The write list: a register column and a value column, row k of one belonging to row k of
// the other. Appended to by set-up, read by the capture run, emptied only by "Clear".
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
    virtual ~WriteList() = default;
    // Appends the rows at the end, in order; both columns grow together.
    virtual void Append(std::span<const WriteRow> rows) = 0;
    virtual void Clear() = 0;
    virtual std::int32_t RegisterCount() const = 0;
    virtual std::int32_t ValueCount() const = 0;
    // Row getters: throw EStringListError "List index out of bounds (row)" past the end.
    virtual std::string RegisterAt(std::int32_t row) const = 0;
    virtual std::string ValueAt(std::int32_t row) const = 0;
};

// The list held in memory (tests and the command-line tool).
class MemoryWriteList final : public WriteList {
public:
    void Append(std::span<const WriteRow> rows) override { rows_.insert(rows_.end(), rows.begin(), rows.end()); }
    void Clear() override { rows_.clear(); }
    std::int32_t RegisterCount() const override { return static_cast<std::int32_t>(rows_.size()); }
    std::int32_t ValueCount() const override { return static_cast<std::int32_t>(rows_.size()); }
    std::string RegisterAt(std::int32_t row) const override { return at(row).reg; }
    std::string ValueAt(std::int32_t row) const override { return at(row).value; }
    const std::vector<WriteRow>& rows() const { return rows_; }

private:
    const WriteRow& at(std::int32_t row) const;
    std::vector<WriteRow> rows_;
};

// The three rows of one exposure-line value: low byte to "10", high byte to "11", "01" to "20".
void AppendStepRows(std::vector<WriteRow>& rows, std::int32_t value);

}  // namespace veltrane
