#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "planning/SetupCommand.h"
#include "rtl/Errors.h"

using namespace veltrane;

namespace {

class FakePorts final : public SetupPorts {
public:
    std::string maxText, partsText;
    ScreenPoint cursor{812, 455};
    std::string writePointText = "";
    std::vector<std::string> messages;
    std::vector<std::string> calls;

    std::vector<int> endStatuses;

    std::string MaxExposureText() override { calls.push_back("MaxExposure"); return maxText; }
    std::string PartsText() override { calls.push_back("Parts"); return partsText; }
    ScreenPoint CursorPos() override { calls.push_back("GetCursorPos"); return cursor; }
    WindowHandle WindowAt(ScreenPoint p) override { return p == cursor ? 0x77 : 0; }
    void ShowWritePoint(const std::string& t) override { writePointText = t; }
    void ShowPlainMessage(const std::string& t) override { messages.push_back(t); }
    void EndProgram(int status) override { endStatuses.push_back(status); }
};

std::vector<std::string> Registers(const WriteList& l) {
    std::vector<std::string> out;
    for (std::int32_t j = 0; j < l.Count(); ++j) out.push_back(l.At(j).RegisterText());
    return out;
}
std::vector<std::string> Values(const WriteList& l) {
    std::vector<std::string> out;
    for (std::int32_t j = 0; j < l.Count(); ++j) out.push_back(l.At(j).ValueText());
    return out;
}

std::vector<std::string> Repeat(std::vector<std::string> unit, int times) {
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

}  // namespace

TEST(SetupCommand, FillsWriteListAndRecordsPoint) {
    struct Row { const char *a, *n; std::vector<std::string> values; } rows[] = {
        {"1000", "4", {"FA", "00", "01", "F4", "01", "01", "EE", "02", "01", "E8", "03", "01"}},
        {"100", "3", {"21", "00", "01", "43", "00", "01", "64", "00", "01"}},
        {"1000", "6", {"A7", "00", "01", "4D", "01", "01", "F4", "01", "01", "9B", "02", "01", "41", "03", "01"}},
        {"70000", "1", {"170", "110", "01"}},
        {" 1000", "$4", {"FA", "00", "01", "F4", "01", "01", "EE", "02", "01", "E8", "03", "01"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.a) + " / " + r.n);
        SweepState sweep;
        WriteList list;
        FakePorts ports;
        ports.maxText = r.a;
        ports.partsText = r.n;
        RunSetupCommand(sweep, list, ports);
        EXPECT_EQ(Values(list), r.values);
        EXPECT_EQ(Registers(list), Repeat({"10", "11", "20"}, static_cast<int>(r.values.size() / 3)));
        EXPECT_EQ(sweep.writePoint, (ScreenPoint{812, 455}));
        EXPECT_EQ(sweep.writeTarget, 0x77u);
        EXPECT_TRUE(sweep.writePointSet);  // what "Characterise…" asks for
        EXPECT_EQ(ports.writePointText, "X:812,Y:455");
        EXPECT_TRUE(ports.messages.empty());
    }
}

TEST(SetupCommand, CountIsStoredEvenWhenFewerStepsArise) {
    SweepState sweep;
    WriteList list;
    FakePorts ports;
    ports.maxText = "1000";
    ports.partsText = "6";
    RunSetupCommand(sweep, list, ports);
    EXPECT_EQ(sweep.divisionCount, 6);
    EXPECT_EQ(list.Count(), 15);
}

TEST(SetupCommand, SecondSetUpAppendsAndTakesNewPoint) {
    SweepState sweep;
    WriteList list;
    FakePorts ports;
    ports.maxText = "1000";
    ports.partsText = "4";
    RunSetupCommand(sweep, list, ports);
    ports.partsText = "2";
    ports.cursor = {-20, 7};
    RunSetupCommand(sweep, list, ports);
    EXPECT_EQ(list.Count(), 12 + 6);
    EXPECT_EQ(list.At(12).ValueText(), "F4");  // 500
    EXPECT_EQ(list.At(15).ValueText(), "E8");  // 1000
    EXPECT_EQ(sweep.divisionCount, 2);
    EXPECT_EQ(ports.writePointText, "X:-20,Y:7");
}

TEST(SetupCommand, EmptyInputShowsMessageAndEndsWithOne) {
    struct Row { const char *a, *n; bool edit2Read; } rows[] = {
        {"", "", false}, {"", "abc", false}, {"1000", "", true},
    };
    for (const auto& r : rows) {
        SweepState sweep;
        sweep.divisionCount = 9;
        WriteList list;
        FakePorts ports;
        ports.maxText = r.a;
        ports.partsText = r.n;
        RunSetupCommand(sweep, list, ports);
        EXPECT_EQ(ports.endStatuses, std::vector<int>{1});
        EXPECT_EQ(ports.messages, std::vector<std::string>{kEmptyInputMessage});
        EXPECT_EQ(std::count(ports.calls.begin(), ports.calls.end(), "Parts") > 0, r.edit2Read);
        EXPECT_EQ(sweep.divisionCount, 9);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(ports.writePointText, "");
    }
}

// The failure table: what the error says and what state each failure leaves behind.
TEST(SetupCommand, FailuresAndTheStateTheyLeave) {
    struct Row {
        const char *a, *n;
        const char* message;   // nullptr: no error
        std::int32_t count;    // DivisionCount afterwards (starts at 9)
        bool pointTaken;
    } rows[] = {
        {"abc", "4", "'abc' is not a valid integer value", 9, false},
        {"   ", "4", "'   ' is not a valid integer value", 9, false},
        {"1000 ", "4", "'1000 ' is not a valid integer value", 9, false},
        {"1000", "x", "'x' is not a valid integer value", 9, false},
        {"1000", "0", "Division by zero", 0, true},
        {"-2147483648", "-1", "Integer overflow", -1, true},
        {"-10", "3", nullptr, 3, true},
        {"-9", "-3", nullptr, -3, true},
        {"0", "5", "Max E.L must be greater than 0", 5, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.a) + " / " + r.n);
        SweepState sweep;
        sweep.divisionCount = 9;
        sweep.writePoint = {1, 2};
        WriteList list;
        FakePorts ports;
        ports.maxText = r.a;
        ports.partsText = r.n;
        ports.writePointText = "X:1,Y:2";
        if (r.message) {
            try {
                RunSetupCommand(sweep, list, ports);
                ADD_FAILURE() << "no error";
            } catch (const rtl::Exception& e) {
                EXPECT_STREQ(e.what(), r.message);
            }
        } else {
            RunSetupCommand(sweep, list, ports);
        }
        EXPECT_EQ(sweep.divisionCount, r.count);
        EXPECT_EQ(sweep.writePoint, (r.pointTaken ? ScreenPoint{812, 455} : ScreenPoint{1, 2}));
        EXPECT_EQ(ports.writePointText, r.pointTaken ? "X:812,Y:455" : "X:1,Y:2");
        EXPECT_EQ(list.Count(), 0);
        EXPECT_TRUE(ports.messages.empty());
    }
}
