#pragma once
// A standard list box holding its rows as texts (readable by any client through LB_GETTEXT).
#include <cstdint>
#include <span>
#include <string>

#include "winui/Control.h"

namespace veltrane::winui {

class ListBox final : public Control {
public:
    ListBox(Form& form, Control* parent, DesignRect rect, FontKind font);

    std::int32_t Count() const;
    void Add(const std::string& text);
    // Appends many rows at once: storage reserved, drawing off while adding, one repaint after.
    void AddMany(std::span<const std::wstring> rows);
    void Clear();
    // A fixed row height at 96 DPI, kept when the DPI changes.
    void SetItemHeight(int designPixels);

protected:
    void Layout() override;

private:
    int itemHeight_ = 0;
};

}  // namespace veltrane::winui
