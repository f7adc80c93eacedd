#include <gtest/gtest.h>

#include <string>

#include "planning/WriteList.h"
#include "rtl/Errors.h"

using namespace veltrane;

// Three rows per step, their texts made from the step's line, and past either end the list-box
// getter's text.
TEST(WriteList, KeepsStepsAndReportsRowsPastItsEnd) {
    WriteList list;
    const std::int32_t first[] = {250};
    const std::int32_t second[] = {1000};
    list.Append(first);
    list.Append(second);
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Lines(), (std::vector<std::int32_t>{250, 1000}));
    const char* texts[][2] = {{"10", "FA"}, {"11", "00"}, {"20", "01"}, {"10", "E8"}, {"11", "03"}, {"20", "01"}};
    for (std::int32_t j = 0; j < 6; ++j) {
        EXPECT_EQ(list.At(j).RegisterText(), texts[j][0]) << j;
        EXPECT_EQ(list.At(j).ValueText(), texts[j][1]) << j;
        EXPECT_EQ(list.At(j).SetsOffCapture(), j % 3 == 2) << j;
        EXPECT_EQ(list.At(j).exposureLine, j < 3 ? 250 : 1000) << j;
    }
    struct Case {
        std::int32_t row;
        const char* message;
    };
    for (const Case& c : {Case{6, "List index out of bounds (6)"}, Case{-1, "List index out of bounds (-1)"},
                          Case{100000, "List index out of bounds (100000)"}}) {
        std::string what;
        try {
            (void)list.At(c.row);
        } catch (const rtl::EStringListError& e) {
            what = e.what();
        }
        EXPECT_EQ(what, c.message) << "row " << c.row;
    }
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.Append({});
    EXPECT_EQ(list.Count(), 0);
}

// A line outside 16 bits keeps the register-write program's texts as they always were.
TEST(WriteList, WideLinesKeepTheirTexts) {
    WriteList list;
    const std::int32_t lines[] = {70000, -1};
    list.Append(lines);
    EXPECT_EQ(list.At(0).ValueText(), "170");
    EXPECT_EQ(list.At(1).ValueText(), "110");
    EXPECT_EQ(list.At(3).ValueText(), "FFFFFF");
    EXPECT_EQ(list.At(4).ValueText(), "FFFFFF");
}
