#include "results/BenchFacts.h"

#include <charconv>
#include <cmath>

#include "rtl/SafeText.h"

namespace veltrane {

namespace {

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// A decimal number as people and JSON write it; no locale, no hexadecimal, no "inf" or "nan".
std::optional<double> Number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+')) return std::nullopt;
    double v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<double> BenchFacts::*NumberField(BenchFact fact) {
    switch (fact) {
    case BenchFact::Irradiance: return &BenchFacts::irradianceWPerM2;
    case BenchFact::Wavelength: return &BenchFacts::wavelengthNm;
    case BenchFact::PixelPitch: return &BenchFacts::pixelPitchUm;
    case BenchFact::LineTime: return &BenchFacts::lineTimeUs;
    case BenchFact::Temperature: return &BenchFacts::temperatureC;
    default: return nullptr;
    }
}

std::string BenchFacts::*TextField(BenchFact fact) {
    switch (fact) {
    case BenchFact::DeviceModel: return &BenchFacts::deviceModel;
    case BenchFact::DeviceSerial: return &BenchFacts::deviceSerial;
    case BenchFact::Operator: return &BenchFacts::operatorName;
    default: return nullptr;
    }
}

BenchProblem CheckNumber(BenchFact fact, double v) {
    switch (fact) {
    case BenchFact::Temperature: return v < -273.15 ? BenchProblem::BelowAbsoluteZero : BenchProblem::None;
    case BenchFact::Wavelength:
        return v < kMinWavelengthNm || v > kMaxWavelengthNm ? BenchProblem::WavelengthOutside : BenchProblem::None;
    case BenchFact::LineTime:
        if (!(v > 0)) return BenchProblem::NotPositive;
        return v > kMaxLineTimeUs ? BenchProblem::LineTimeOverSecond : BenchProblem::None;
    default: return v > 0 ? BenchProblem::None : BenchProblem::NotPositive;
    }
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The section a line opens ("[Bench]" gives "bench"), or nothing for another line.
std::optional<std::string> SectionOf(std::string_view line) {
    line = Trimmed(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const std::size_t close = line.find(']');
    return Lower(Trimmed(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
}

constexpr std::size_t kMaxSettingsRead = 64 * 1024;

}  // namespace

bool BenchFacts::Empty() const {
    return !irradianceWPerM2 && !wavelengthNm && !pixelPitchUm && !lineTimeUs && !temperatureC && deviceModel.empty() &&
           deviceSerial.empty() && operatorName.empty();
}

const std::array<BenchFactKey, kBenchFactCount>& BenchFactKeys() {
    static const std::array<BenchFactKey, kBenchFactCount> keys = {{
        {BenchFact::Irradiance, "irradiance_w_per_m2", true},
        {BenchFact::Wavelength, "wavelength_nm", true},
        {BenchFact::PixelPitch, "pixel_pitch_um", true},
        {BenchFact::LineTime, "line_time_us", true},
        {BenchFact::Temperature, "temperature_c", true},
        {BenchFact::DeviceModel, "device_model", false},
        {BenchFact::DeviceSerial, "device_serial", false},
        {BenchFact::Operator, "operator", false},
    }};
    return keys;
}

const char* BenchFactKeyOf(BenchFact fact) {
    for (const BenchFactKey& k : BenchFactKeys())
        if (k.fact == fact) return k.key;
    return "";
}

std::string English(BenchProblem problem) {
    switch (problem) {
    case BenchProblem::NotANumber: return "is not a number";
    case BenchProblem::NotPositive: return "is not above zero";
    case BenchProblem::WavelengthOutside: return "is outside 200 to 1200 nm";
    case BenchProblem::LineTimeOverSecond: return "is more than a second (1000000 \xC2\xB5s)";
    case BenchProblem::BelowAbsoluteZero: return "is below absolute zero";
    case BenchProblem::TooLong: return "is longer than 200 bytes";
    case BenchProblem::ControlCharacter: return "holds a control character";
    case BenchProblem::None: break;
    }
    return "";
}

BenchProblem CheckBenchFact(BenchFact fact, std::string_view text) {
    text = Trimmed(text);
    if (text.empty()) return BenchProblem::None;
    if (NumberField(fact)) {
        const std::optional<double> v = Number(text);
        return v ? CheckNumber(fact, *v) : BenchProblem::NotANumber;
    }
    if (text.size() > kMaxBenchText) return BenchProblem::TooLong;
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return BenchProblem::ControlCharacter;
    return BenchProblem::None;
}

void SetBenchFact(BenchFacts& facts, BenchFact fact, std::string_view text, std::string_view name) {
    text = Trimmed(text);
    if (const BenchProblem problem = CheckBenchFact(fact, text); problem != BenchProblem::None) {
        // The text as the operator wrote it, quoted the one way a message quotes a field.
        throw BenchFactError(std::string(name) + ": '" + rtl::QuotedField(text) + "' " + English(problem), problem);
    }
    if (const auto field = NumberField(fact)) {
        facts.*field = text.empty() ? std::nullopt : Number(text);
    } else if (const auto textField = TextField(fact)) {
        facts.*textField = std::string(text);
    }
}

std::string BenchFactText(const BenchFacts& facts, BenchFact fact) {
    if (const auto field = NumberField(fact)) {
        if (!(facts.*field)) return {};
        char buffer[32];
        const auto res = std::to_chars(buffer, buffer + sizeof buffer, *(facts.*field));
        return std::string(buffer, res.ptr);
    }
    if (const auto textField = TextField(fact)) return facts.*textField;
    return {};
}

std::string BenchSettingsText(const BenchFacts& facts) {
    std::string text = "[bench]\r\n";
    for (const BenchFactKey& k : BenchFactKeys()) text += std::string(k.key) + "=" + BenchFactText(facts, k.fact) + "\r\n";
    return text;
}

BenchFacts ParseBenchSettings(std::string_view text) {
    BenchFacts out;
    if (text.size() > kMaxSettingsRead) text = text.substr(0, kMaxSettingsRead);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    bool inBench = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (const auto section = SectionOf(line)) {
            inBench = *section == "bench";
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inBench || eq == std::string_view::npos) continue;
        const std::string name = Lower(Trimmed(line.substr(0, eq)));
        for (const BenchFactKey& k : BenchFactKeys())
            if (name == k.key) {
                try {
                    SetBenchFact(out, k.fact, line.substr(eq + 1), k.key);
                } catch (const BenchFactError&) {
                    SetBenchFact(out, k.fact, "", k.key);  // a later bad value wins over an earlier good one
                }
            }
    }
    return out;
}

std::string WithSettingsSection(std::string_view text, std::string_view name, std::string_view section) {
    const std::string wanted = Lower(name);
    std::string out;
    // A byte order mark (as Notepad saves) stays first and hides no section heading behind it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        out = text.substr(0, 3);
        text.remove_prefix(3);
    }
    const std::size_t lead = out.size();
    bool skipping = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        if (const auto opened = SectionOf(line)) skipping = *opened == wanted;
        if (!skipping) out += line;
    }
    if (out.size() > lead && out.back() != '\n') out += "\r\n";
    return out + std::string(section);
}

RecordBench BenchFactsFromRecord(const std::vector<RecordEntry>& entries) {
    RecordBench out;
    for (const RecordEntry& e : entries)
        if (e.key == "bench" || e.key.rfind("bench.", 0) == 0) out.present = true;
    if (!out.present) return out;
    for (const BenchFactKey& k : BenchFactKeys()) {
        const std::string key = std::string("bench.") + k.key;
        std::string value;
        bool found = false;
        for (const RecordEntry& e : entries)
            if (e.key == key) {
                value = e.value;
                found = true;
                break;
            }
        // JSON's null is a fact not given; the reader keeps it as its word.
        if (!found || value == "null") continue;
        try {
            SetBenchFact(out.facts, k.fact, value, key);
        } catch (const BenchFactError& e) {
            out.problems.push_back({k.fact, e.what()});
        }
    }
    return out;
}

}  // namespace veltrane
