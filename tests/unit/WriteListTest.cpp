#include <gtest/gtest.h>

#include <string>

#include "planning/WriteList.h"
#include "rtl/Errors.h"

using namespace veltrane;

// Rows read back in order, and past either end the list-box getter's text.
TEST(WriteList, KeepsRowsAndReportsRowsPastItsEnd) {
    WriteList list;
    const WriteRow rows[] = {{"10", "FA"}, {"11", "00"}, {"20", "01"}};
    list.Append(rows);
    list.Append(std::span<const WriteRow>(rows, 1));
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.At(3).reg, "10");
    EXPECT_EQ(list.At(1).value, "00");
    EXPECT_EQ(list.At(3).value, "FA");
    struct Case {
        std::int32_t row;
        const char* message;
    };
    for (const Case& c : {Case{4, "List index out of bounds (4)"}, Case{-1, "List index out of bounds (-1)"},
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
