#include "results/RunRecord.h"

#include <cstdio>

namespace veltrane {

namespace {

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += esc;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string Window(const std::optional<FoundWindow>& w, ScreenPoint fallback) {
    const ScreenPoint p = w ? w->point : fallback;
    return std::string("{\"found\": ") + (w ? "true" : "false") + ", \"title\": " + (w ? Json(w->title) : "null") +
           ", \"point\": {\"x\": " + std::to_string(p.x) + ", \"y\": " + std::to_string(p.y) + "}}";
}

const char* ShotModeName(ShotMode mode) {
    switch (mode) {
    case ShotMode::SingleShot: return "single";
    case ShotMode::BurstOfTwo: return "burst";
    case ShotMode::NotChosen: break;
    }
    return "none";
}

const char* EndName(RunEndKind end) {
    switch (end) {
    case RunEndKind::Finished: return "finished";
    case RunEndKind::Stopped: return "stopped";
    case RunEndKind::Fault: return "fault";
    case RunEndKind::NoPanel: return "no panel";
    case RunEndKind::Cancelled: return "cancelled";
    case RunEndKind::Running: break;
    }
    return "running";
}

std::string Lines(const std::vector<std::int32_t>& lines) {
    std::string out = "[";
    for (std::size_t k = 0; k < lines.size(); ++k) out += (k ? ", " : "") + std::to_string(lines[k]);
    return out + "]";
}

const char* RangeName(RangeFinder::Outcome o) {
    switch (o) {
    case RangeFinder::Outcome::Bracketed: return "bracketed";
    case RangeFinder::Outcome::NotSaturated: return "not saturated";
    case RangeFinder::Outcome::Undetermined: return "undetermined";
    case RangeFinder::Outcome::Searching: break;
    }
    return "searching";
}

const char* BoxName(CharacteriseBox box) {
    switch (box) {
    case CharacteriseBox::CapOn: return "cap on";
    case CharacteriseBox::CapOnAgain: return "cap on again";
    case CharacteriseBox::CapOff: return "cap off";
    }
    return "";
}

const char* PhaseName(CharacterisePhase phase) {
    switch (phase) {
    case CharacterisePhase::Range: return "range";
    case CharacterisePhase::Dark: return "dark";
    case CharacterisePhase::Sweep: return "sweep";
    case CharacterisePhase::DarkStack: return "dark stack";
    case CharacterisePhase::LitStack: return "lit stack";
    case CharacterisePhase::Done: break;
    }
    return "done";
}

const char* CharacteriseEndName(CharacteriseEnd end) {
    switch (end) {
    case CharacteriseEnd::Finished: return "finished";
    case CharacteriseEnd::Cancelled: return "cancelled";
    case CharacteriseEnd::NoRange: return "no range";
    case CharacteriseEnd::Stopped: return "stopped";
    case CharacteriseEnd::Fault: return "fault";
    case CharacteriseEnd::Running: break;
    }
    return "running";
}

std::string Plan(const CharacterisePlan& p) {
    std::string boxes = "[";
    for (std::size_t k = 0; k < p.boxes.size(); ++k)
        boxes += std::string(k ? ", " : "") + "{\"box\": " + Json(BoxName(p.boxes[k].box)) + ", \"ok\": " + (p.boxes[k].ok ? "true" : "false") + "}";
    boxes += "]";
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    return "{\n"
           "    \"points\": " + std::to_string(p.options.points) + ",\n"
           "    \"largest_line\": " + std::to_string(p.options.maxLine) + ",\n"
           "    \"dark_frames\": " + flag(p.options.darkFrames) + ",\n"
           "    \"dark_every_point\": " + flag(p.options.darkEveryPoint) + ",\n"
           "    \"range\": {\"found\": " + Json(RangeName(p.range)) + ", \"shots\": " + std::to_string(p.rangeShots) +
           ", \"onset\": " + std::to_string(p.onset) + ", \"below\": " + std::to_string(p.onsetBelow) +
           ", \"above\": " + std::to_string(p.onsetAbove) + "},\n"
           "    \"sweep_lines\": " + Lines(p.sweepLines) + ",\n"
           "    \"dark_lines\": " + Lines(p.darkLines) + ",\n"
           "    \"boxes\": " + boxes + ",\n"
           "    \"lit_attempts\": " + std::to_string(p.litAttempts) + ",\n"
           "    \"dark_skipped\": " + flag(p.darkSkipped) + ",\n"
           "    \"dark_pairs\": " + std::to_string(p.darkPairsKept) + ",\n"
           "    \"sweep_pairs\": " + std::to_string(p.sweepPairsDone) + ",\n"
           "    \"phase\": " + Json(PhaseName(p.phase)) + ",\n"
           "    \"end\": " + Json(CharacteriseEndName(p.end)) + ",\n"
           "    \"stack_frames\": " + std::to_string(p.options.stackFrames) + ",\n"
           "    \"stack_line\": " + std::to_string(p.stackLine) + ",\n"
           "    \"dark_stack_frames\": " + std::to_string(p.darkStackFrames) + ",\n"
           "    \"lit_stack_frames\": " + std::to_string(p.litStackFrames) + ",\n"
           "    \"dark_stack_lit\": " + flag(p.darkStackLit) + ",\n"
           "    \"spatial\": " + Json(p.spatial) + "\n"
           "  }";
}

std::string Bench(const BenchFacts& facts) {
    std::string out = "{";
    for (const BenchFactKey& k : BenchFactKeys()) {
        const std::string text = BenchFactText(facts, k.fact);
        out += std::string(out.size() > 1 ? "," : "") + "\n    " + Json(k.key) + ": " +
               (text.empty() ? std::string("null") : k.number ? text : Json(text));
    }
    return out + "\n  }";
}

}  // namespace

std::string RunRecordJson(const RunRecord& r) {
    std::string timings;
    for (const TimingKey& k : TimingKeys())
        timings += std::string(timings.empty() ? "" : ", ") + Json(k.name) + ": " + std::to_string(r.timings.*(k.field));
    std::string end = "{\"how\": " + Json(EndName(r.end));
    if (r.end == RunEndKind::Stopped || r.end == RunEndKind::Fault) end += ", \"step\": " + std::to_string(r.endStep);
    if (r.end == RunEndKind::Fault) end += ", \"message\": " + Json(r.message);
    end += "}";
    return "{\n"
           "  \"program\": \"Veltrane\",\n"
           "  \"version\": " + Json(r.version) + ",\n"
           "  \"started\": " + Json(r.started) + ",\n"
           "  \"ended\": " + (r.ended.empty() ? std::string("null") : Json(r.ended)) + ",\n"
           "  \"max_el\": " + std::to_string(r.maxExposure) + ",\n"
           "  \"parts\": " + std::to_string(r.parts) + ",\n"
           "  \"shot_mode\": " + Json(ShotModeName(r.shotMode)) + ",\n"
           "  \"timings\": {" + timings + "},\n"
           "  \"panel_window\": " + Window(r.panel, {}) + ",\n"
           "  \"capture_window\": " + Window(r.capture, {}) + ",\n"
           "  \"workbook\": " + (r.workbook ? "true" : "false") + ",\n"
           "  \"steps_planned\": " + std::to_string(r.stepsPlanned) + ",\n"
           "  \"steps_done\": " + std::to_string(r.stepsDone) + ",\n"
           "  \"end\": " + end + (r.characterise ? ",\n  \"characterise\": " + Plan(*r.characterise) : std::string()) +
           (r.bench.Empty() ? std::string() : ",\n  \"bench\": " + Bench(r.bench)) + "\n"
           "}\n";
}

std::vector<RecordEntry> RunRecordEntries(const RunRecord& record) { return RecordEntries(ParseJson(RunRecordJson(record))); }

}  // namespace veltrane
