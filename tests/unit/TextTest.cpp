#include <gtest/gtest.h>

#include "rtl/Errors.h"
#include "rtl/Text.h"

using namespace veltrane::rtl;

TEST(StrToInt, AcceptedTexts) {
    struct Row { const char* text; std::int32_t value; } rows[] = {
        {"0", 0},       {"1000", 1000},   {" 1000", 1000},   {"   7", 7},
        {"+7", 7},      {"-7", -7},       {"-0", 0},         {"010", 10},
        {"$3E8", 1000}, {"0x3e8", 1000},  {"0X3E8", 1000},   {"x3e8", 1000}, {"X3E8", 1000},
        {"$FFFFFFFF", -1}, {"$80000000", -2147483647 - 1}, {"$0000000010", 16},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"  $10", 16},
    };
    for (const auto& r : rows) EXPECT_EQ(StrToInt(r.text), r.value) << '"' << r.text << '"';
}

TEST(StrToInt, RejectedTextsCarryTheWholeText) {
    const char* rejected[] = {
        "", "   ", "1000 ", "1e3", "10.5", "2147483648", "-2147483649", "+", "-", "$", "0x",
        "-$10", "+$10", "$100000000", "\t5", "5\t", "abc", "12a", "１２", "$G", "0x-1", "--1",
    };
    for (const char* text : rejected) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted \"" << text << '"';
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + text + "' is not a valid integer value");
        }
    }
}

TEST(ErrorBoxText, FullStopRule) {
    struct Row { const char *in, *out; } rows[] = {
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"Division by zero", "Division by zero."},
        {"List index out of bounds (15)", "List index out of bounds (15)"},
        {"Done.", "Done."}, {"Oops!", "Oops!"}, {"", ""}, {"ends in -", "ends in -"},
        {"ends in /", "ends in /."}, {"請先設定拍攝次數", "請先設定拍攝次數."}, {"9", "9."},
    };
    for (const auto& r : rows) EXPECT_EQ(ErrorBoxText(r.in), r.out) << r.in;
}

TEST(ApplicationTitle, FromExecutablePath) {
    // The first character stays as it is; the rest turns to lower case.
    EXPECT_EQ(ApplicationTitle("C:\\bench\\Veltrane.exe"), "Veltrane");
    EXPECT_EQ(ApplicationTitle("C:\\bench\\VELTRANE.EXE"), "Veltrane");
    EXPECT_EQ(ApplicationTitle("C:\\bench\\veltrane.exe"), "veltrane");
    EXPECT_EQ(ApplicationTitle("/x/My.Tool.v2.exe"), "My");
    EXPECT_EQ(ApplicationTitle("C:Bench2.exe"), "Bench2");
}

TEST(FloatToText, FifteenDigitsAndSeparator) {
    EXPECT_EQ(FloatToText(0.0), "0");
    EXPECT_EQ(FloatToText(127.5), "127.5");
    EXPECT_EQ(FloatToText(255.0), "255");
    EXPECT_EQ(FloatToText(0.0001), "0.0001");
    EXPECT_EQ(FloatToText(127.1234), "127.1234");
    EXPECT_EQ(FloatToText(127.5, ","), "127,5");
    EXPECT_EQ(FloatToText(1.0 / 3.0), "0.333333333333333");
}

TEST(BareFileName, EitherSlashEndsTheFolder) {
    EXPECT_EQ(BareFileName("C:\\SYNC 48Mhz\\CaptureImage\\a_RG-R.bmp"), "a_RG-R.bmp");
    EXPECT_EQ(BareFileName("C:/x/b.bmp"), "b.bmp");
    EXPECT_EQ(BareFileName("c.bmp"), "c.bmp");
    EXPECT_EQ(BareFileName("C:\\x\\"), "");
}
