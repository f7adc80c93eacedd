#pragma once
// The run's record (`sweep-<stamp>.json` beside the results file) as a report shows it: a small
// JSON reader that trusts nothing in the file, and the record flattened to key/value rows.
// Whatever keys the record has are shown; none is required.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/Errors.h"

namespace veltrane {

// A record far larger than any run writes is no record.
inline constexpr std::size_t kMaxRecordBytes = std::size_t{1} << 20;
inline constexpr int kMaxJsonDepth = 32;
inline constexpr std::size_t kMaxJsonValues = 20000;

class JsonError : public rtl::Exception {
public:
    using Exception::Exception;
};

struct JsonMember;

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::string text;  // a string's value (valid UTF-8), a number as written, "true"/"false"/"null"
    std::vector<JsonValue> items;                              // Array
    std::vector<JsonMember> members;                           // Object, in the file's order
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

// RFC 8259 JSON, with a UTF-8 byte-order mark allowed. Throws JsonError ("line N: …") for
// anything else, for more than kMaxRecordBytes, kMaxJsonDepth levels of nesting or
// kMaxJsonValues values. Invalid UTF-8 inside strings becomes U+FFFD.
JsonValue ParseJson(std::string_view text);

struct RecordEntry {
    std::string key;    // "timings.after_text_ms"; array members "windows[2].title"
    std::string value;  // scalars as written; an array of scalars joined with ", "
};

// At most this many rows, each value cut to kMaxRecordText characters: a record is read by a person.
inline constexpr std::size_t kMaxRecordEntries = 400;
inline constexpr std::size_t kMaxRecordText = 300;

std::vector<RecordEntry> RecordEntries(const JsonValue& record);

// The record's value for `key` (as in RecordEntries), or empty.
std::string RecordValue(const std::vector<RecordEntry>& entries, std::string_view key);

// The results file's record: the same folder and name with ".json" for ".csv".
std::string RecordPathFor(const std::string& resultsPath);
// The same rule on a path (wide on Windows).
std::filesystem::path RecordFileFor(const std::filesystem::path& resultsPath);
// The results file's report: the same folder and name with ".html" for ".csv".
std::string ReportPathFor(const std::string& resultsPath);

// The record beside a results file as found: absent, read, or there but unreadable and why
// (a link that leads nowhere, no regular file, too large, not JSON). Read once, never waiting
// on a FIFO.
struct RunRecordFile {
    bool present = false;
    std::vector<RecordEntry> entries;
    std::string problem;
};
RunRecordFile ReadRunRecord(const std::filesystem::path& resultsPath);

}  // namespace veltrane
