// libFuzzer harness for the run record's JSON reader: any bytes either parse or fail with a
// JsonError naming the line; what parses flattens to at most the capped number of rows, each
// key and value valid UTF-8 and no longer than the cap allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "results/RecordTable.h"

namespace {

bool ValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0 || s.size() - i < n) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        const auto d = n > 1 ? static_cast<unsigned char>(s[i + 1]) : 0;
        if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90))
            return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    veltrane::JsonValue v;
    try {
        v = veltrane::ParseJson(text);
    } catch (const veltrane::JsonError& e) {
        if (std::string_view(e.what()).substr(0, 5) != "line " && size <= veltrane::kMaxRecordBytes) std::abort();
        return 0;
    }
    const auto entries = veltrane::RecordEntries(v);
    if (entries.size() > veltrane::kMaxRecordEntries) std::abort();
    for (const auto& e : entries) {
        // The cap plus the ellipsis (three bytes), whole characters only.
        if (e.value.size() > veltrane::kMaxRecordText + 3 || e.key.size() > veltrane::kMaxRecordText + 3) std::abort();
        if (!ValidUtf8(e.key) || !ValidUtf8(e.value)) std::abort();
    }
    return 0;
}
