#include "report/PeopleFigures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <system_error>

#include "analysis/DarkFrames.h"
#include "rtl/Places.h"

namespace veltrane {

namespace {

// Fixed notation from this exponent of ten on, as the machine figures (%g) switch.
constexpr int kExponentFrom = 6, kExponentBelow = -4;

// A finite nonzero value rounded to `significant` digits: its digits and the power of ten of
// the first one (after rounding: 9.996 to three digits is "100", exponent 1).
struct Digits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

Digits Scientific(double value, int significant) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::scientific, significant - 1);
    *res.ptr = '\0';  // for atoi
    Digits d;
    const char* p = buf;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.') d.digits += *p;
    if (p < res.ptr) d.exponent = std::atoi(p + 1);  // "e-14", "e+02"
    return d;
}

// The power of ten of the first digit of a finite nonzero value, as written shortest.
int ExponentOf(double value) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::scientific);
    *res.ptr = '\0';  // for atoi
    const char* e = std::find(buf, res.ptr, 'e');
    return e < res.ptr ? std::atoi(e + 1) : 0;
}

// The value rounded at the 10^place digit.
Digits RoundedAt(double value, int place) {
    if (value == 0) return Digits{false, "0", place};
    const int significant = ExponentOf(value) - place + 1;
    if (significant >= 1) return Scientific(value, std::min(significant, 40));
    // Fewer than one digit: 0, or one unit of that place when the value is at least half of it.
    const bool half = significant == 0 && std::abs(value) >= 5 * std::pow(10.0, place - 1);
    return Digits{value < 0 && half, half ? "1" : "0", place};
}

char DigitAt(const Digits& d, int power) {
    const int i = d.exponent - power;
    return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)] : '0';
}

bool AllZero(const Digits& d) { return d.digits.find_first_not_of('0') == std::string::npos; }

// Fixed notation down to the 10^place digit.
std::string Fixed(const Digits& d, int place) {
    std::string out = d.negative && !AllZero(d) ? "-" : "";
    const int hi = std::max(AllZero(d) ? 0 : d.exponent, 0), lo = std::min(place, 0);
    for (int p = hi; p >= lo; --p) {
        if (p == -1) out += '.';
        out += DigitAt(d, p);
    }
    return out;
}

std::string Superscript(int n) {
    static const char* const digits[] = {"\u2070", "\u00B9", "\u00B2", "\u00B3", "\u2074",
                                         "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
    std::string out = n < 0 ? "\u207B" : "";
    const std::string text = std::to_string(n < 0 ? -static_cast<long>(n) : n);
    for (char c : text) out += digits[c - '0'];
    return out;
}

// "3.384×10⁻¹⁴": the digits from the first down to the 10^place one.
std::string ExponentForm(const Digits& d, int place) {
    std::string out = d.negative ? "-" : "";
    out += DigitAt(d, d.exponent);
    if (d.exponent > place) out += '.';
    for (int p = d.exponent - 1; p >= place; --p) out += DigitAt(d, p);
    return out + "\u00D710" + Superscript(d.exponent);
}

// In FigureNote::Kind order.
constexpr const char* kNotes[] = {
    "{0}: {1}",
    "{0}: only an upper limit (<): {1}",
    "{0}: only a lower limit (>): {1}",
    "\u00B1 is one standard error of the figure.",
    "{0}: extrapolated: the sweep has no dark frame (exposure line 0), so they come from the intercepts of the fits "
    "at no exposure.",
};
static_assert(std::size(kNotes) == static_cast<std::size_t>(FigureNote::Kind::Extrapolated) + 1);

bool Plain(const Digits& d) { return AllZero(d) || (d.exponent >= kExponentBelow && d.exponent < kExponentFrom); }

std::string Written(const Digits& d, int place) { return Plain(d) ? Fixed(d, place) : ExponentForm(d, place); }

}  // namespace

MeasuredText FormatMeasured(double value, std::optional<double> uncertainty) {
    if (!std::isfinite(value)) return {};
    if (uncertainty && std::isfinite(*uncertainty) && *uncertainty > 0) {
        const Digits u = Scientific(*uncertainty, 2);
        const int place = u.exponent - 1;
        const Digits v = RoundedAt(value, place);
        // One notation for both, chosen by the larger of the two.
        const Digits& lead = !AllZero(v) && v.exponent > u.exponent ? v : u;
        if (Plain(lead)) return {Fixed(v, place), Fixed(u, place)};
        return {ExponentForm(v, std::min(place, v.exponent)), ExponentForm(u, place)};
    }
    if (value == 0) return {"0", {}};
    const Digits v = Scientific(value, 4);
    return {Written(v, v.exponent - 3), {}};
}

const char* EnglishNote(FigureNote::Kind kind) { return kNotes[static_cast<std::size_t>(kind)]; }

std::string FourSignificant(double value) { return FormatMeasured(value, std::nullopt).value; }

std::string PeopleFigure::Text() const {
    if (value == "-") return value;
    std::string out = upperLimit ? "< " + value : lowerLimit ? "> " + value : value;
    if (!uncertainty.empty()) out += " \u00B1 " + uncertainty;
    if (!unit.empty()) out += " " + unit;
    return out;
}

FigureTable PeopleFigures(const SweepAnalysis& a) {
    FigureTable t;
    // Figures with one reason are named together, in the order the reasons were first seen.
    struct Named {
        std::string reason;
        AnalysisPhrase why;
        std::string labels;
        std::vector<std::string> keys;
    };
    std::vector<Named> reasons, upper, lower;
    bool uncertain = false;      // some figure has a ± part
    std::string fromIntercepts;  // the labels of the dark figures shown
    std::vector<std::string> interceptKeys;
    for (const FigureSource& source : FigureList()) {
        const std::optional<Figure> f = source.get(a);
        if (!f) continue;
        PeopleFigure p{source.key, source.label, source.unit, "-", {}, f->upperLimit, f->reason, f->lowerLimit, f->why};
        const auto because = [&p](AnalysisPhrase why) {
            p.reason = English(why);
            p.why = why;
        };
        if (f->value && std::isfinite(*f->value)) {
            if (source.count) {
                char buf[64];
                const auto res = std::to_chars(buf, buf + sizeof buf, std::round(*f->value), std::chars_format::fixed, 0);
                p.value.assign(buf, res.ptr);
            } else {
                // A limit is no measurement with an error: only the limit is written.
                const bool limit = f->upperLimit || f->lowerLimit;
                MeasuredText m = FormatMeasured(*f->value, limit ? std::nullopt : f->uncertainty);
                p.value = std::move(m.value);
                p.uncertainty = std::move(m.uncertainty);
            }
        } else if (f->value) {
            because(AnalysisPhrase::NotFinite);
        }
        const auto note = [&](std::vector<Named>& into) {
            auto it = std::find_if(into.begin(), into.end(), [&](const Named& r) { return r.reason == p.reason; });
            if (it == into.end()) {
                into.push_back({p.reason, p.why, p.label, {p.key}});
            } else {
                it->labels += kLabelSeparator + p.label;
                it->keys.push_back(p.key);
            }
        };
        if (p.value == "-") {
            p.upperLimit = p.lowerLimit = false;
            if (p.reason.empty()) because(AnalysisPhrase::NoValue);
            note(reasons);
        } else if (p.upperLimit || p.lowerLimit) {
            if (p.reason.empty()) because(AnalysisPhrase::NoMoreCanBeSaid);
            note(p.upperLimit ? upper : lower);
        } else {
            p.reason.clear();
            p.why = AnalysisPhrase::None;
            uncertain = uncertain || !p.uncertainty.empty();
            if (source.key == std::string("dark_mean_dn") || source.key == std::string("dark_noise_dn") ||
                source.key == std::string("dsnu_dn")) {
                fromIntercepts += (fromIntercepts.empty() ? "" : kLabelSeparator) + p.label;
                interceptKeys.push_back(p.key);
            }
        }
        t.figures.push_back(std::move(p));
    }
    using Kind = FigureNote::Kind;
    const auto add = [&](Kind kind, const std::string& labels, std::vector<std::string> keys, AnalysisPhrase why,
                         std::string reason) {
        const std::string* words[] = {&labels, &reason};
        t.notes.push_back(rtl::FillPlaces(EnglishNote(kind), [&](std::size_t n) { return n < 2 ? *words[n] : std::string(); }));
        t.noteData.push_back({kind, std::move(keys), why, std::move(reason)});
    };
    for (const Named& n : reasons) add(Kind::NoValue, n.labels, n.keys, n.why, n.reason);
    for (const Named& n : upper) add(Kind::UpperLimit, n.labels, n.keys, n.why, n.reason);
    for (const Named& n : lower) add(Kind::LowerLimit, n.labels, n.keys, n.why, n.reason);
    if (uncertain) add(Kind::StandardError, {}, {}, AnalysisPhrase::None, {});
    // A dark frame is a step at exposure line 0, a dark pair there, or the dark pairs' lines; without
    // one the dark figures are the fits' values at no exposure.
    const bool dark = a.darkFits || DarkPairAtZeroUsed(a) || std::any_of(a.steps.begin(), a.steps.end(), [](const SweepStep& s) {
                          return s.exposureLine == 0;
                      });
    if (!dark && !fromIntercepts.empty()) add(Kind::Extrapolated, fromIntercepts, interceptKeys, AnalysisPhrase::None, {});
    t.warnings = a.warnings;
    return t;
}

std::string PlainSymbols(const std::string& text) {
    static const std::pair<const char*, const char*> kSuperscripts[] = {
        {"\u207B", "-"}, {"\u2070", "0"}, {"\u00B9", "1"}, {"\u00B2", "2"}, {"\u00B3", "3"}, {"\u2074", "4"},
        {"\u2075", "5"}, {"\u2076", "6"}, {"\u2077", "7"}, {"\u2078", "8"}, {"\u2079", "9"}};
    static const std::pair<const char*, const char*> kOthers[] = {
        {"\u201C", "\""}, {"\u201D", "\""}, {"\u2026", "..."}, {"\u2212", "-"}};
    const auto superscript = [&](std::size_t at) -> const char* {
        for (const auto& [from, to] : kSuperscripts)
            if (text.compare(at, std::char_traits<char>::length(from), from) == 0) return to;
        return nullptr;
    };
    const auto length = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) == 0xC2) ? 2u : 3u; };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 4, "\u00D710") == 0 && i + 4 < text.size() && superscript(i + 4)) {
            out += 'e';  // the exponent form
            for (i += 4; i < text.size() && superscript(i); i += length(i)) out += superscript(i);
            continue;
        }
        if (const char* plain = superscript(i)) {
            // A unit's charge stays "e-"; any other superscript is a power.
            if (!(plain[0] == '-' && !out.empty() && out.back() == 'e')) out += '^';
            for (; i < text.size() && superscript(i); i += length(i)) out += superscript(i);
            continue;
        }
        bool replaced = false;
        for (const auto& [from, to] : kOthers)
            if (text.compare(i, std::char_traits<char>::length(from), from) == 0) {
                out += to;
                i += std::char_traits<char>::length(from);
                replaced = true;
                break;
            }
        if (!replaced) out += text[i++];
    }
    return out;
}

}  // namespace veltrane
