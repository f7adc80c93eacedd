#include "cli/CommandLine.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "cli/Commands.h"

namespace veltrane::cli {

std::optional<int> HelpOrUsageError(int argc, char** argv, const char* usage, bool wellFormed) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return kExitOk;
    }
    if (!wellFormed) {
        std::fputs(usage, stderr);
        return kExitUsage;
    }
    return std::nullopt;
}

int ForEachFile(int argc, char** argv, const std::function<void(const std::string& path)>& perFile) {
    bool failed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        try {
            perFile(path);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
            failed = true;
        }
    }
    if (std::fflush(stdout) != 0) return kExitFailed;
    return failed ? kExitFailed : kExitOk;
}

}  // namespace veltrane::cli
