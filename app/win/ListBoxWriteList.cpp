#include "app/win/ListBoxWriteList.h"

#include <string>
#include <vector>

#include "winui/Strings.h"

namespace veltrane {

void ListBoxWriteList::Append(std::span<const WriteRow> rows) {
    std::vector<std::wstring> regs;
    std::vector<std::wstring> vals;
    regs.reserve(rows.size());
    vals.reserve(rows.size());
    for (const WriteRow& r : rows) {
        regs.push_back(winui::Widen(r.reg));
        vals.push_back(winui::Widen(r.value));
    }
    values_.AddMany(vals);
    registers_.AddMany(regs);
}

void ListBoxWriteList::Clear() {
    registers_.Clear();
    values_.Clear();
}

}  // namespace veltrane
