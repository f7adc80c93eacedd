// libFuzzer harness for the report page: any bytes in any field a page shows (file names,
// labels, the record's keys and values and its problem, warnings, the rows' file, hex and time
// texts) give a page that is valid UTF-8 without a code point HTML5 reads as an error, whose
// tags are only the page's own and nest, and whose size stays bounded by what it shows.
// With VELTRANE_FUZZ_PAGES=DIR set, each page is also written to DIR for an HTML5 parser
// (tools/check-html5) to read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/SweepAnalysis.h"
#include "report/SweepReport.h"

namespace {

using veltrane::ReportSweep;
using veltrane::ResultRow;

// A good eight-step burst sweep for the fields to sit in.
const std::vector<ResultRow>& GoodRows() {
    static const std::vector<ResultRow> rows = [] {
        std::vector<ResultRow> out;
        for (int k = 1; k <= 8; ++k)
            for (int shot = 1; shot <= 2; ++shot) {
                ResultRow r;
                r.step = k;
                r.exposureLine = 100 * k;
                r.exposureLineHex = "0000";
                r.shot = shot;
                r.file = "x.bmp";
                r.width = 64;
                r.height = 48;
                const double m = k < 8 ? 10 + 20 * k : 160;
                r.mean = r.meanBlue = r.meanGreen = r.meanRed = m;
                r.saturatedPercent = k < 8 ? 0 : 50;
                if (shot == 2) r.temporalVariance = 2 + m / 4;
                r.time = "2026-12-17T09:12:05";
                out.push_back(r);
            }
        return out;
    }();
    return rows;
}

const veltrane::SweepAnalysis& GoodAnalysis() {
    static const veltrane::SweepAnalysis a = veltrane::AnalyzeSweep(GoodRows());
    return a;
}

bool Fail(const char* why) {
    std::fprintf(stderr, "page check: %s\n", why);
    std::abort();
}

// Valid UTF-8 with no control other than tab, line feed and carriage return, no C1 control,
// no noncharacter.
void CheckCharacters(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0 || s.size() - i < n) Fail("not UTF-8");
        char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) Fail("not UTF-8");
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            Fail("not UTF-8");
        if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || (cp >= 0x7F && cp < 0xA0)) Fail("a control character");
        if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) Fail("a noncharacter");
        i += n;
    }
}

// Every "<" opens one of the page's own tags, and they nest. Inside <style> and <title> no
// "<" but their own end.
void CheckTags(std::string_view s) {
    static const std::vector<std::string_view> kVoid = {"meta", "wbr", "br", "!DOCTYPE"};
    static const std::vector<std::string_view> kOwn = {
        "html", "head", "meta", "title", "style", "body", "header", "h1", "h2", "h3", "p", "section", "table", "thead",
        "tbody", "tr", "th", "td", "ul", "li", "b", "figure", "figcaption", "svg", "rect", "line", "text", "circle",
        "polyline", "div", "footer", "wbr", "bdi", "sub", "span", "!DOCTYPE"};
    std::vector<std::string> open;
    for (std::size_t at = s.find('<'); at != std::string_view::npos; at = s.find('<', at + 1)) {
        const std::size_t end = s.find('>', at);
        if (end == std::string_view::npos) Fail("a tag without its end");
        std::string_view tag = s.substr(at + 1, end - at - 1);
        const bool closing = !tag.empty() && tag[0] == '/';
        if (closing) tag.remove_prefix(1);
        const bool selfClosed = !tag.empty() && tag.back() == '/';
        const std::string_view name = tag.substr(0, tag.find_first_of(" \n/"));
        bool own = false;
        for (auto k : kOwn) own = own || k == name;
        if (!own) Fail("a tag not of the page");
        if (tag.find('<') != std::string_view::npos) Fail("a '<' inside a tag");
        if (closing) {
            if (open.empty() || open.back() != name) Fail("tags do not nest");
            open.pop_back();
        } else if (!selfClosed) {
            bool isVoid = false;
            for (auto k : kVoid) isVoid = isVoid || k == name;
            if (!isVoid) open.emplace_back(name);
            if (name == "style" || name == "title") {
                const std::string close = "</" + std::string(name) + ">";
                const std::size_t closeAt = s.find(close, end);
                if (closeAt == std::string_view::npos || s.substr(end, closeAt - end).find('<') != std::string_view::npos)
                    Fail("markup inside raw text");
                at = closeAt - 1;
            }
        }
    }
    if (!open.empty()) Fail("an element left open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses one sweep or two; the rest are fields apart by 0x1E.
    const bool two = data[0] & 1;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0x1E) {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field += static_cast<char>(data[i]);
        }
    }
    fields.push_back(std::move(field));
    std::size_t next = 0;
    const auto take = [&]() -> std::string { return next < fields.size() ? fields[next++] : std::string(); };

    std::vector<ReportSweep> sweeps(two ? 2 : 1);
    std::size_t shown = 0;
    for (ReportSweep& s : sweeps) {
        s.file = take();
        s.label = take();
        s.rows = GoodRows();
        s.analysis = GoodAnalysis();
        s.rows[0].file = take();
        s.rows[1].time = take();
        s.rows[2].exposureLineHex = take();
        s.analysis.warnings.push_back({"fuzz", take()});
        s.hasRecord = true;
        s.recordProblem = take();
        if (s.recordProblem.empty())
            for (int k = 0; k < 3; ++k) s.record.push_back({take(), take()});
    }
    for (const auto& f : fields) shown += f.size();
    const std::string page = veltrane::SweepReportHtml(sweeps);
    CheckCharacters(page);
    CheckTags(page);
    // Markup of a fixed size around what is shown: a field's length never multiplies.
    if (page.size() > 200000 + 8 * shown) Fail("the page grows faster than its fields");

    if (const char* dir = std::getenv("VELTRANE_FUZZ_PAGES")) {
        static unsigned n = 0;
        const std::string path = std::string(dir) + "/page-" + std::to_string(n++) + ".html";
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(page.data(), 1, page.size(), f);
            std::fclose(f);
        }
    }
    return 0;
}
