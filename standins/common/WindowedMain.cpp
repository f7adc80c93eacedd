#include "standins/common/WindowedMain.h"

namespace veltrane::standins {

void ReadWindowedOptions(WindowedOptions& options, std::wstring& infoPath, const OwnOption& own) {
    OptionReader args(CommandLineArgs());
    while (args.Next()) {
        const std::wstring& name = args.Name();
        if (own(name, args)) continue;
        if (name == L"--log") {
            options.logPath = args.Value();
        } else if (name == L"--info") {
            options.infoPath = infoPath = args.Value();
        } else {
            args.Unknown();
        }
    }
}

}  // namespace veltrane::standins
