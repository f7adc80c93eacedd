#include <gtest/gtest.h>

#include <string>

#include "results/RecordTable.h"

using veltrane::JsonError;
using veltrane::ParseJson;
using veltrane::RecordEntries;

namespace {

TEST(RecordTable, FlattensWhateverKeysThereAre) {
    const auto entries = RecordEntries(ParseJson(
        "\xEF\xBB\xBF{\"version\": \"1.4\", \"max_el\": 800, \"timings\": {\"after_text_ms\": 1000, \"fast\": false},\n"
        " \"parts\": [8, 1e2, null], \"windows\": [{\"title\": \"IIC Control Panel\", \"point\": [12, -3.5]}],"
        " \"note\": \"caf\\u00e9 \\ud83d\\ude00 \\\"q\\\"\", \"empty\": {}}"));
    const std::pair<std::string, std::string> expected[] = {
        {"version", "1.4"},
        {"max_el", "800"},
        {"timings.after_text_ms", "1000"},
        {"timings.fast", "false"},
        {"parts", "8, 1e2, null"},
        {"windows[1].title", "IIC Control Panel"},
        {"windows[1].point", "12, -3.5"},
        {"note", "caf\u00e9 \U0001F600 \"q\""},
        {"empty", ""},
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].key, expected[i].first);
        EXPECT_EQ(entries[i].value, expected[i].second);
    }
    EXPECT_EQ(veltrane::RecordValue(entries, "max_el"), "800");
    EXPECT_EQ(RecordEntries(ParseJson(" 42 ")).at(0).key, "record");
}

TEST(RecordTable, HostileRecordsFailWithTheLine) {
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "line 1: the record ends early"},
        {"{\"a\": 1,\n\"b\": }", "line 2: not a JSON value"},
        {"{\"a\" 1}", "line 1: expected ':'"},
        {"[1, 2", "line 1: expected ']'"},
        {"\"open", "line 1: a string that does not close"},
        {"\"a\nb\"", "line 1: a control character inside a string"},
        {std::string("\"a\0b\"", 5), "line 1: a control character inside a string"},
        {"\"\\x\"", "line 1: an unknown escape in a string"},
        {"\"\\u12zz\"", "line 1: a \\u escape with a character that is not hexadecimal"},
        {"\"\\u12", "line 1: a \\u escape ends early"},
        {"01", "line 1: text after the end of the record"},
        {"-", "line 1: not a JSON value"},
        {"1.", "line 1: a number without digits after '.'"},
        {"1e+", "line 1: a number without digits in its exponent"},
        {"{} {}", "line 1: text after the end of the record"},
        {"NaN", "line 1: not a JSON value"},
        {"tru", "line 1: not a JSON value"},
        {std::string(40, '[') + std::string(40, ']'), "line 1: nested too deeply"},
        {"{'a': 1}", "line 1: expected a key in quotes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseJson(c.text);
            ADD_FAILURE() << "no error";
        } catch (const JsonError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(RecordTable, BoundedInSizeValuesAndText) {
    EXPECT_THROW(ParseJson(std::string(veltrane::kMaxRecordBytes + 1, ' ')), JsonError);
    std::string many = "[";
    for (std::size_t i = 0; i < veltrane::kMaxJsonValues; ++i) many += "0,";
    many += "0]";
    EXPECT_THROW(ParseJson(many), JsonError);

    std::string wide = "{";
    for (int i = 0; i < 1000; ++i) wide += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
    wide += "\"long\": \"" + std::string(5000, 'x') + "\"}";
    const auto entries = RecordEntries(ParseJson(wide));
    EXPECT_EQ(entries.size(), veltrane::kMaxRecordEntries);
    const auto single = RecordEntries(ParseJson("{\"long\": \"" + std::string(5000, 'x') + "\"}"));
    EXPECT_EQ(single.at(0).value, std::string(veltrane::kMaxRecordText, 'x') + "\u2026");
}

TEST(RecordTable, InvalidUtf8BecomesReplacementCharacters) {
    const auto v = ParseJson("\"a\xFF\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xE2\x82 \\ud800 b\"");
    EXPECT_EQ(v.text, "a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD \uFFFD b");
}

TEST(RecordTable, BesideTheResultsFile) {
    EXPECT_EQ(veltrane::RecordPathFor("C:\\SYNC 48Mhz\\Results\\sweep-20261217-091000.csv"),
              "C:\\SYNC 48Mhz\\Results\\sweep-20261217-091000.json");
    EXPECT_EQ(veltrane::RecordPathFor("runs.d/sweep"), "runs.d/sweep.json");
    EXPECT_EQ(veltrane::ReportPathFor("C:\\SYNC 48Mhz\\Results\\sweep-20261217-091000.csv"),
              "C:\\SYNC 48Mhz\\Results\\sweep-20261217-091000.html");
}

}  // namespace
