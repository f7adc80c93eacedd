// The bench's facts: what each field takes and refuses, and their way through the run record.
#include <gtest/gtest.h>

#include <string>

#include "results/BenchFacts.h"
#include "results/RecordTable.h"
#include "results/RunRecord.h"

using namespace veltrane;

TEST(BenchFacts, EachFactTakesWhatCanBeAndRefusesTheRest) {
    const struct {
        BenchFact fact;
        std::string text;
        BenchProblem problem;
    } cases[] = {
        {BenchFact::Irradiance, "0.25", BenchProblem::None},
        {BenchFact::Irradiance, " 1e-3 ", BenchProblem::None},
        {BenchFact::Irradiance, "", BenchProblem::None},  // no fact
        {BenchFact::Irradiance, "0", BenchProblem::NotPositive},
        {BenchFact::Irradiance, "-0.5", BenchProblem::NotPositive},
        {BenchFact::Irradiance, "abc", BenchProblem::NotANumber},
        {BenchFact::Irradiance, "nan", BenchProblem::NotANumber},
        {BenchFact::Irradiance, "inf", BenchProblem::NotANumber},
        {BenchFact::Irradiance, "1e999", BenchProblem::NotANumber},
        {BenchFact::Irradiance, "0x10", BenchProblem::NotANumber},
        {BenchFact::Irradiance, "0,25", BenchProblem::NotANumber},  // a comma is no decimal point here
        {BenchFact::Irradiance, "1.5 W", BenchProblem::NotANumber},
        {BenchFact::Wavelength, "200", BenchProblem::None},
        {BenchFact::Wavelength, "1200", BenchProblem::None},
        {BenchFact::Wavelength, "199.9", BenchProblem::WavelengthOutside},
        {BenchFact::Wavelength, "1500", BenchProblem::WavelengthOutside},
        {BenchFact::Wavelength, "-550", BenchProblem::WavelengthOutside},
        {BenchFact::PixelPitch, "2.2", BenchProblem::None},
        {BenchFact::PixelPitch, "0", BenchProblem::NotPositive},
        {BenchFact::LineTime, "1000000", BenchProblem::None},
        {BenchFact::LineTime, "1000000.5", BenchProblem::LineTimeOverSecond},
        {BenchFact::LineTime, "0", BenchProblem::NotPositive},
        {BenchFact::LineTime, "-3", BenchProblem::NotPositive},
        {BenchFact::Temperature, "-40", BenchProblem::None},
        {BenchFact::Temperature, "0", BenchProblem::None},
        {BenchFact::Temperature, "-300", BenchProblem::BelowAbsoluteZero},
        {BenchFact::Temperature, "warm", BenchProblem::NotANumber},
        {BenchFact::DeviceModel, "VX-48 \xE6\xB8\xAC\xE8\xA9\xA6", BenchProblem::None},
        {BenchFact::DeviceSerial, std::string(201, 'x'), BenchProblem::TooLong},
        {BenchFact::Operator, "a\tb", BenchProblem::ControlCharacter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(BenchFactKeyOf(c.fact)) + " '" + c.text + "'");
        EXPECT_EQ(CheckBenchFact(c.fact, c.text), c.problem);
        BenchFacts facts;
        if (c.problem == BenchProblem::None) {
            EXPECT_NO_THROW(SetBenchFact(facts, c.fact, c.text, "field"));
        } else {
            try {
                SetBenchFact(facts, c.fact, c.text, "--field");
                ADD_FAILURE() << "taken";
            } catch (const BenchFactError& e) {
                EXPECT_EQ(e.Problem(), c.problem);
                EXPECT_EQ(std::string(e.what()).rfind("--field: '", 0), 0u) << e.what();
                EXPECT_NE(std::string(e.what()).find(English(c.problem)), std::string::npos) << e.what();
            }
            EXPECT_TRUE(facts.Empty());  // a refused text leaves no fact behind
        }
    }
}

// A refused text is quoted in the message short and on one line: cut between characters, never
// inside one, and a control character written out rather than passed to the terminal.
TEST(BenchFacts, ARefusedTextIsQuotedShortAndWhole) {
    std::string model;
    for (int i = 0; i < 70; ++i) model += "\xE6\xB8\xAC";  // 210 bytes, 3 to a character
    const struct {
        BenchFact fact;
        std::string text, message;
    } cases[] = {
        {BenchFact::DeviceModel, model,
         "x: '" + model.substr(0, 39) + "...' is longer than 200 bytes"},  // 40 bytes would split the 14th
        {BenchFact::Operator, "a\x1B[2Jb", "x: 'a\\x1B[2Jb' holds a control character"},
    };
    for (const auto& c : cases) {
        BenchFacts facts;
        try {
            SetBenchFact(facts, c.fact, c.text, "x");
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const BenchFactError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(BenchFacts, RecordedAfterEverythingElseAndReadBack) {
    RunRecord r;
    EXPECT_EQ(RunRecordJson(r).find("bench"), std::string::npos);  // no facts: the record as it was

    SetBenchFact(r.bench, BenchFact::Irradiance, "0.0125", "");
    SetBenchFact(r.bench, BenchFact::Wavelength, "532", "");
    SetBenchFact(r.bench, BenchFact::LineTime, "14.8", "");
    SetBenchFact(r.bench, BenchFact::DeviceModel, "VX \"48\"", "");
    SetBenchFact(r.bench, BenchFact::Operator, "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E", "");
    r.characterise = CharacterisePlan{};
    const std::string json = RunRecordJson(r);
    EXPECT_GT(json.find("\"bench\""), json.find("\"characterise\""));
    EXPECT_NE(json.find("\"pixel_pitch_um\": null"), std::string::npos);

    const auto entries = RecordEntries(ParseJson(json));
    const RecordBench read = BenchFactsFromRecord(entries);
    EXPECT_TRUE(read.present);
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(read.facts.irradianceWPerM2, 0.0125);
    EXPECT_EQ(read.facts.wavelengthNm, 532.0);
    EXPECT_EQ(read.facts.lineTimeUs, 14.8);
    EXPECT_FALSE(read.facts.pixelPitchUm);
    EXPECT_FALSE(read.facts.temperatureC);
    EXPECT_EQ(read.facts.deviceModel, "VX \"48\"");
    EXPECT_EQ(read.facts.operatorName, "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E");
    EXPECT_EQ(RecordValue(entries, "bench.line_time_us"), "14.8");
}

TEST(BenchFacts, BadFactsOfARecordAreNamedAndTheOthersKept) {
    const RecordBench read = BenchFactsFromRecord(RecordEntries(ParseJson(
        R"({"version": "1", "bench": {"irradiance_w_per_m2": 0, "wavelength_nm": 1500, "pixel_pitch_um": "2.2",
            "line_time_us": true, "temperature_c": null, "device_model": "A\u0001B", "operator": "Lin"}})")));
    EXPECT_TRUE(read.present);
    EXPECT_EQ(read.facts.pixelPitchUm, 2.2);  // a number written as text is still the number
    EXPECT_EQ(read.facts.operatorName, "Lin");
    EXPECT_FALSE(read.facts.irradianceWPerM2);
    EXPECT_FALSE(read.facts.wavelengthNm);
    EXPECT_FALSE(read.facts.lineTimeUs);
    EXPECT_FALSE(read.facts.temperatureC);
    EXPECT_TRUE(read.facts.deviceModel.empty());
    std::string all;
    for (const auto& p : read.problems) all += p.text + "\n";
    EXPECT_EQ(all,
              "bench.irradiance_w_per_m2: '0' is not above zero\n"
              "bench.wavelength_nm: '1500' is outside 200 to 1200 nm\n"
              "bench.line_time_us: 'true' is not a number\n"
              "bench.device_model: 'A\\x01B' holds a control character\n");

    EXPECT_FALSE(BenchFactsFromRecord(RecordEntries(ParseJson(R"({"version": "1"})"))).present);
}

TEST(BenchFacts, KeptInTheSettingsBesideTheTimings) {
    BenchFacts facts;
    SetBenchFact(facts, BenchFact::Wavelength, "550", "");
    SetBenchFact(facts, BenchFact::LineTime, "14.8", "");
    SetBenchFact(facts, BenchFact::DeviceSerial, "SN 0042", "");
    const std::string bench = BenchSettingsText(facts);
    const std::string timing = "[timing]\r\nafter_text_ms=900\r\n";

    // Written into a file that holds the timings, read back; the timings stay as they were.
    const std::string file = WithSettingsSection("\xEF\xBB\xBF; mine\r\n" + timing, "bench", bench);
    EXPECT_EQ(file, "\xEF\xBB\xBF; mine\r\n" + timing + bench);
    const BenchFacts read = ParseBenchSettings(file);
    EXPECT_EQ(read.wavelengthNm, 550.0);
    EXPECT_EQ(read.lineTimeUs, 14.8);
    EXPECT_EQ(read.deviceSerial, "SN 0042");
    EXPECT_FALSE(read.irradianceWPerM2);

    // Written again: the old section gives way, wherever it stood and however it was spelt.
    BenchFacts other;
    SetBenchFact(other, BenchFact::Operator, "Lin", "");
    const std::string again = WithSettingsSection("[Bench]\nwavelength_nm=600\n" + timing + "[x]\ny=1", "bench",
                                                  BenchSettingsText(other));
    EXPECT_EQ(again, timing + "[x]\ny=1\r\n" + BenchSettingsText(other));
    EXPECT_FALSE(ParseBenchSettings(again).wavelengthNm);
    EXPECT_EQ(ParseBenchSettings(again).operatorName, "Lin");

    // A file saved with a byte order mark right before its first heading: that section is still
    // the one replaced, the mark stays first, and saving twice gives the same file.
    const std::string timingAgain = "[timing]\r\nafter_text_ms=100\r\n";
    const std::string marked = WithSettingsSection("\xEF\xBB\xBF" + timing + bench, "timing", timingAgain);
    EXPECT_EQ(marked, "\xEF\xBB\xBF" + bench + timingAgain);
    EXPECT_EQ(WithSettingsSection(marked, "timing", timingAgain), marked);
    EXPECT_EQ(WithSettingsSection("\xEF\xBB\xBF", "bench", bench), "\xEF\xBB\xBF" + bench);
    EXPECT_EQ(WithSettingsSection("", "bench", bench), bench);

    // What cannot be is not offered again; other sections' keys are not the bench's.
    const BenchFacts bad = ParseBenchSettings("[timing]\nwavelength_nm=550\n[BENCH]\nWavelength_nm = 550\n"
                                              "wavelength_nm=5000\nline_time_us=abc\npixel_pitch_um=2.2\n");
    EXPECT_FALSE(bad.wavelengthNm);
    EXPECT_FALSE(bad.lineTimeUs);
    EXPECT_EQ(bad.pixelPitchUm, 2.2);
}
