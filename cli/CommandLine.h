#pragma once
// What the sub-commands share about their command line: the usage text on request or on bad
// arguments, and the file-by-file loop of the commands that read pictures.
#include <functional>
#include <optional>
#include <string>

namespace veltrane::cli {

// `--help` or `-h` alone prints the usage on stdout (status 0); arguments the command cannot
// take (`wellFormed` false) print it on stderr (status 2). Otherwise no status: go on.
std::optional<int> HelpOrUsageError(int argc, char** argv, const char* usage, bool wellFormed);

// Runs `perFile` on each of argv[1..]: a file that fails prints its path and the message on
// stderr and the others go on. Out of memory ends the command (no later file would fare
// better). Status 1 when any file failed or stdout could not be written, else 0.
int ForEachFile(int argc, char** argv, const std::function<void(const std::string& path)>& perFile);

}  // namespace veltrane::cli
