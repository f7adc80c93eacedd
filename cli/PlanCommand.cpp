#include <cstdio>
#include <string>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "planning/ExposureSteps.h"
#include "rtl/Errors.h"
#include "rtl/Text.h"

namespace veltrane::cli {

namespace {
constexpr const char* kPlanUsage = R"(usage: veltrane-cli plan MAX COUNT

Prints the exposure-line values that set-up gives for Max E.L MAX in COUNT equal parts,
one per line: decimal, four-digit hex, low-byte text, high-byte text, tab-separated.
Both numbers are read as the main window reads them (e.g. 1000, +7, $3E8, 0x3e8).
A rejected request prints the error box's text on stderr and exits 1.
)";
}

int PlanCommand(int argc, char** argv) {
    if (const auto status = HelpOrUsageError(argc, argv, "plan", kPlanUsage, {"MAX", "COUNT"})) return *status;
    try {
        const std::int32_t maxEl = rtl::StrToInt(argv[1]);
        const std::int32_t count = rtl::StrToInt(argv[2]);
        const ExposureSteps steps(maxEl, count);
        std::string out;
        steps.forEach([&](std::int32_t v) {
            out += std::to_string(v);
            out += '\t';
            out += StepHexText(v);
            out += '\t';
            out += LowByteText(v);
            out += '\t';
            out += HighByteText(v);
            out += '\n';
            if (out.size() > (1u << 16)) {
                std::fwrite(out.data(), 1, out.size(), stdout);
                out.clear();
            }
        });
        std::fwrite(out.data(), 1, out.size(), stdout);
    } catch (const rtl::Exception& e) {
        PrintError(rtl::ErrorBoxText(e.what()));
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace veltrane::cli
