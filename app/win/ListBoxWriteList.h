#pragma once
// The write list shown in the main window's two list boxes: ListBox1 the register column,
// ListBox2 the value column.
#include "planning/WriteList.h"
#include "winui/ListBox.h"

namespace veltrane {

class ListBoxWriteList final : public WriteList {
public:
    ListBoxWriteList(winui::ListBox& registers, winui::ListBox& values) : registers_(registers), values_(values) {}

    void Append(std::span<const WriteRow> rows) override;
    void Clear() override;
    std::int32_t RegisterCount() const override { return registers_.Count(); }
    std::int32_t ValueCount() const override { return values_.Count(); }
    std::string RegisterAt(std::int32_t row) const override { return registers_.Item(row); }
    std::string ValueAt(std::int32_t row) const override { return values_.Item(row); }

private:
    winui::ListBox& registers_;
    winui::ListBox& values_;
};

}  // namespace veltrane
