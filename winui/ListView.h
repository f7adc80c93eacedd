#pragma once
// A standard report list (SysListView32, report view): columns with headers, rows of texts.
// Screen readers and other processes read it through the usual list-view messages.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "winui/Control.h"

namespace veltrane::winui {

class ListView final : public Control {
public:
    struct Column {
        std::wstring title;
        int designWidth = 80;  // at 96 DPI
        bool alignRight = false;
    };

    ListView(Form& form, Control* parent, DesignRect rect, FontKind font);

    void SetColumns(std::vector<Column> columns);
    std::int32_t Count() const;
    // Appends a row; missing cells stay empty, extra ones are dropped.
    void AddRow(std::span<const std::wstring> cells);
    void Clear();
    std::wstring Cell(std::int32_t row, int column) const;
    // Brings the row into view.
    void Reveal(std::int32_t row);

protected:
    void Layout() override;

private:
    std::vector<Column> columns_;
};

}  // namespace veltrane::winui
