#pragma once
// Reading back the CSV that veltrane and the spreadsheet stand-in write, keeping for each field
// whether it was quoted (the stand-in quotes texts and leaves numbers bare).
#include <string>
#include <vector>

namespace bench {

struct CsvField {
    std::string text;
    bool quoted = false;
};
using CsvRecord = std::vector<CsvField>;

// RFC 4180 records; CR LF or LF ends a line. False (with `problem` set) for a quote that does
// not close or text after a closing quote.
bool SplitCsv(const std::string& text, std::vector<CsvRecord>* records, std::string* problem);

// The whole file, or false when it cannot be opened.
bool ReadWholeFile(const std::wstring& path, std::string* text);

}  // namespace bench
