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
    case RunEndKind::Running: break;
    }
    return "running";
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
           "  \"end\": " + end + "\n"
           "}\n";
}

}  // namespace veltrane
