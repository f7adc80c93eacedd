#include <gtest/gtest.h>

#include <string>

#include "results/RecordTable.h"
#include "results/RunRecord.h"

using namespace veltrane;

TEST(RunRecord, StartVersionHasNoEnd) {
    RunRecord r;
    r.version = "1.0.0";
    r.started = "2026-12-17T09:12:05";
    r.maxExposure = 1000;
    r.parts = 8;
    r.shotMode = ShotMode::BurstOfTwo;
    r.stepsPlanned = 8;
    EXPECT_EQ(RunRecordJson(r),
              "{\n"
              "  \"program\": \"Veltrane\",\n"
              "  \"version\": \"1.0.0\",\n"
              "  \"started\": \"2026-12-17T09:12:05\",\n"
              "  \"ended\": null,\n"
              "  \"max_el\": 1000,\n"
              "  \"parts\": 8,\n"
              "  \"shot_mode\": \"burst\",\n"
              "  \"timings\": {\"after_text_ms\": 1000, \"after_write_click_ms\": 1500, \"before_capture_ms\": 5000, "
              "\"between_burst_clicks_ms\": 3000, \"after_capture_ms\": 1500},\n"
              "  \"panel_window\": {\"found\": false, \"title\": null, \"point\": {\"x\": 0, \"y\": 0}},\n"
              "  \"capture_window\": {\"found\": false, \"title\": null, \"point\": {\"x\": 0, \"y\": 0}},\n"
              "  \"workbook\": false,\n"
              "  \"steps_planned\": 8,\n"
              "  \"steps_done\": 0,\n"
              "  \"end\": {\"how\": \"running\"}\n"
              "}\n");
}

// Titles and messages are any text: quotes, backslashes and control characters are escaped,
// UTF-8 passes as it is.
TEST(RunRecord, TextsAreEscaped) {
    RunRecord r;
    r.panel = FoundWindow{"IIC \"Control\" Panel\\1\x01", {500, 300}};
    r.capture = FoundWindow{"取像", {220, 42}};
    r.end = RunEndKind::Fault;
    r.endStep = 3;
    r.message = "line\r\nnext";
    const std::string json = RunRecordJson(r);
    EXPECT_NE(json.find("\"panel_window\": {\"found\": true, \"title\": \"IIC \\\"Control\\\" Panel\\\\1\\u0001\", "
                        "\"point\": {\"x\": 500, \"y\": 300}}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"title\": \"取像\""), std::string::npos);
    EXPECT_NE(json.find("\"end\": {\"how\": \"fault\", \"step\": 3, \"message\": \"line\\r\\nnext\"}"), std::string::npos);
    r.end = RunEndKind::Stopped;
    EXPECT_NE(RunRecordJson(r).find("\"end\": {\"how\": \"stopped\", \"step\": 3}"), std::string::npos);
    r.end = RunEndKind::NoPanel;
    EXPECT_NE(RunRecordJson(r).find("\"end\": {\"how\": \"no panel\"}"), std::string::npos);
}

// A characterisation's plan comes after the end, and reads back through the record reader.
TEST(RunRecord, CharacterisationPlanAfterTheEnd) {
    RunRecord r;
    r.end = RunEndKind::Finished;
    CharacterisePlan p;
    p.options.points = 4;
    p.range = RangeFinder::Outcome::Bracketed;
    p.rangeShots = 17;
    p.onset = 3300;
    p.onsetBelow = 3200;
    p.onsetAbove = 3400;
    p.sweepLines = {990, 1980, 2970, 3960};
    p.darkLines = {3960, 1980, 990};
    p.boxes = {{CharacteriseBox::CapOn, true}, {CharacteriseBox::CapOnAgain, true}, {CharacteriseBox::CapOff, false}};
    p.litAttempts = 1;
    p.darkPairsKept = 3;
    p.phase = CharacterisePhase::Done;
    p.end = CharacteriseEnd::Cancelled;
    p.stackLine = 1980;
    p.darkStackFrames = 16;
    p.litStackFrames = 4;
    p.spatial = "no figures: the run ended with 16 dark and 4 lit frames of 16 each";
    r.characterise = p;
    const std::string json = RunRecordJson(r);
    EXPECT_LT(json.find("\"end\": {\"how\": \"finished\"}"), json.find("\"characterise\""));
    const auto entries = RecordEntries(ParseJson(json));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"characterise.points", "4"},
        {"characterise.largest_line", "65535"},
        {"characterise.dark_frames", "true"},
        {"characterise.range.found", "bracketed"},
        {"characterise.range.shots", "17"},
        {"characterise.range.onset", "3300"},
        {"characterise.sweep_lines", "990, 1980, 2970, 3960"},
        {"characterise.dark_lines", "3960, 1980, 990"},
        {"characterise.boxes[2].box", "cap on again"},
        {"characterise.boxes[3].ok", "false"},
        {"characterise.lit_attempts", "1"},
        {"characterise.dark_skipped", "false"},
        {"characterise.dark_pairs", "3"},
        {"characterise.end", "cancelled"},
        {"characterise.stack_frames", "16"},
        {"characterise.stack_line", "1980"},
        {"characterise.dark_stack_frames", "16"},
        {"characterise.lit_stack_frames", "4"},
        {"characterise.dark_stack_lit", "false"},
        {"characterise.spatial", "no figures: the run ended with 16 dark and 4 lit frames of 16 each"},
    };
    // The stacks' keys come after all the plan's earlier ones.
    EXPECT_LT(json.find("\"end\": \"cancelled\""), json.find("\"stack_frames\""));
    for (const auto& [key, value] : expected) EXPECT_EQ(RecordValue(entries, key), value) << key;
    EXPECT_EQ(RunRecordJson(RunRecord{}).find("characterise"), std::string::npos);
}
