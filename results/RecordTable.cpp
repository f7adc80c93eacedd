#include "results/RecordTable.h"

#include "rtl/WholeFile.h"

#include <cstdint>

namespace veltrane {

namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    JsonValue Document() {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
        SkipSpace();
        JsonValue v = Value(0);
        SkipSpace();
        if (at_ != s_.size()) Fail("text after the end of the record");
        return v;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        std::size_t line = 1;
        for (std::size_t i = 0; i < at_ && i < s_.size(); ++i) line += s_[i] == '\n';
        throw JsonError("line " + std::to_string(line) + ": " + what);
    }

    bool AtEnd() const { return at_ >= s_.size(); }
    char Peek() const { return AtEnd() ? '\0' : s_[at_]; }

    void SkipSpace() {
        while (!AtEnd() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
    }

    void Expect(char c) {
        if (Peek() != c || AtEnd()) Fail(std::string("expected '") + c + "'");
        ++at_;
    }

    JsonValue Value(int depth) {
        if (depth >= kMaxJsonDepth) Fail("nested too deeply");
        if (++values_ > kMaxJsonValues) Fail("too many values");
        if (AtEnd()) Fail("the record ends early");
        JsonValue v;
        switch (Peek()) {
        case '{': {
            v.kind = JsonValue::Kind::Object;
            ++at_;
            SkipSpace();
            if (Peek() == '}' && !AtEnd()) {
                ++at_;
                return v;
            }
            for (;;) {
                SkipSpace();
                if (Peek() != '"' || AtEnd()) Fail("expected a key in quotes");
                std::string key = String();
                SkipSpace();
                Expect(':');
                SkipSpace();
                v.members.push_back(JsonMember{std::move(key), Value(depth + 1)});
                SkipSpace();
                if (Peek() == ',' && !AtEnd()) {
                    ++at_;
                    continue;
                }
                Expect('}');
                return v;
            }
        }
        case '[': {
            v.kind = JsonValue::Kind::Array;
            ++at_;
            SkipSpace();
            if (Peek() == ']' && !AtEnd()) {
                ++at_;
                return v;
            }
            for (;;) {
                SkipSpace();
                v.items.push_back(Value(depth + 1));
                SkipSpace();
                if (Peek() == ',' && !AtEnd()) {
                    ++at_;
                    continue;
                }
                Expect(']');
                return v;
            }
        }
        case '"':
            v.kind = JsonValue::Kind::String;
            v.text = String();
            return v;
        case 't': return Word("true", JsonValue::Kind::Bool);
        case 'f': return Word("false", JsonValue::Kind::Bool);
        case 'n': return Word("null", JsonValue::Kind::Null);
        default:
            v.kind = JsonValue::Kind::Number;
            v.text = Number();
            return v;
        }
    }

    JsonValue Word(std::string_view word, JsonValue::Kind kind) {
        if (s_.substr(at_, word.size()) != word) Fail("not a JSON value");
        at_ += word.size();
        JsonValue v;
        v.kind = kind;
        v.text = word;
        return v;
    }

    std::string Number() {
        const std::size_t start = at_;
        const auto digits = [&] {
            const std::size_t from = at_;
            while (!AtEnd() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
            return at_ - from;
        };
        if (Peek() == '-') ++at_;
        if (Peek() == '0' && !AtEnd()) {
            ++at_;
        } else if (digits() == 0) {
            Fail("not a JSON value");
        }
        if (Peek() == '.' && !AtEnd()) {
            ++at_;
            if (digits() == 0) Fail("a number without digits after '.'");
        }
        if ((Peek() == 'e' || Peek() == 'E') && !AtEnd()) {
            ++at_;
            if (Peek() == '+' || Peek() == '-') ++at_;
            if (digits() == 0) Fail("a number without digits in its exponent");
        }
        return std::string(s_.substr(start, at_ - start));
    }

    static void PutUtf8(std::string& out, std::uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    std::uint32_t Hex4() {
        if (s_.size() - at_ < 4) Fail("a \\u escape ends early");
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[at_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
            else Fail("a \\u escape with a character that is not hexadecimal");
        }
        return v;
    }

    // One UTF-8 sequence from the text, or U+FFFD for a byte that starts none.
    void CopyUtf8(std::string& out) {
        const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s_[i]); };
        const unsigned char lead = b(at_);
        const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
        bool good = length != 0 && s_.size() - at_ >= length;
        for (std::size_t i = 1; good && i < length; ++i) good = (b(at_ + i) & 0xC0) == 0x80;
        if (good && length == 3) {
            const unsigned char second = b(at_ + 1);
            good = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0);  // overlong, surrogate
        }
        if (good && length == 4) {
            const unsigned char second = b(at_ + 1);
            good = !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);  // overlong, beyond U+10FFFF
        }
        if (!good) {
            PutUtf8(out, 0xFFFD);
            ++at_;
            return;
        }
        out.append(s_.substr(at_, length));
        at_ += length;
    }

    std::string String() {
        ++at_;  // the opening quote
        std::string out;
        for (;;) {
            if (AtEnd()) Fail("a string that does not close");
            const char c = s_[at_];
            if (c == '"') {
                ++at_;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20) Fail("a control character inside a string");
            if (static_cast<unsigned char>(c) >= 0x80) {
                CopyUtf8(out);
                continue;
            }
            ++at_;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (AtEnd()) Fail("a string that does not close");
            const char e = s_[at_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t cp = Hex4();
                if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(at_, 2) == "\\u") {
                    const std::size_t back = at_;
                    at_ += 2;
                    const std::uint32_t low = Hex4();
                    if (low >= 0xDC00 && low < 0xE000)
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    else
                        at_ = back;  // not a pair: the high half alone is replaced below
                }
                PutUtf8(out, cp >= 0xD800 && cp < 0xE000 ? 0xFFFD : cp);
                break;
            }
            default: Fail("an unknown escape in a string");
            }
        }
    }

    std::string_view s_;
    std::size_t at_ = 0;
    std::size_t values_ = 0;
};

std::string Cut(std::string text) {
    if (text.size() <= kMaxRecordText) return text;
    std::size_t end = kMaxRecordText;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // whole characters only
    text.resize(end);
    return text + "\u2026";
}

bool Scalar(const JsonValue& v) { return v.kind != JsonValue::Kind::Array && v.kind != JsonValue::Kind::Object; }

void Flatten(const std::string& key, const JsonValue& v, std::vector<RecordEntry>& out) {
    if (out.size() >= kMaxRecordEntries) return;
    if (Scalar(v)) {
        out.push_back({Cut(key), Cut(v.text)});
        return;
    }
    if (v.kind == JsonValue::Kind::Array) {
        bool scalars = true;
        for (const auto& item : v.items) scalars = scalars && Scalar(item);
        if (scalars) {
            std::string joined;
            for (const auto& item : v.items) {
                if (!joined.empty()) joined += ", ";
                joined += item.text;
                if (joined.size() > kMaxRecordText) break;
            }
            out.push_back({Cut(key), Cut(joined)});
            return;
        }
        for (std::size_t i = 0; i < v.items.size(); ++i) Flatten(key + "[" + std::to_string(i + 1) + "]", v.items[i], out);
        return;
    }
    if (v.members.empty() && !key.empty()) out.push_back({Cut(key), ""});
    for (const auto& [name, member] : v.members) Flatten(key.empty() ? name : key + "." + name, member, out);
}

}  // namespace

JsonValue ParseJson(std::string_view text) {
    if (text.size() > kMaxRecordBytes) throw JsonError("larger than 1 MB: no run record");
    return Reader(text).Document();
}

std::vector<RecordEntry> RecordEntries(const JsonValue& record) {
    std::vector<RecordEntry> out;
    Flatten(record.kind == JsonValue::Kind::Object ? "" : "record", record, out);
    return out;
}

std::string RecordValue(const std::vector<RecordEntry>& entries, std::string_view key) {
    for (const auto& e : entries)
        if (e.key == key) return e.value;
    return {};
}

namespace {

// The path with its last extension (if its name has one) replaced by `extension`.
template <class Char>
std::basic_string<Char> WithExtension(const std::basic_string<Char>& path, const Char* extension) {
    const Char separators[] = {Char('/'), Char('\\'), Char(0)};
    const std::size_t slash = path.find_last_of(separators);
    const std::size_t dot = path.rfind(Char('.'));
    const bool hasExtension = dot != std::basic_string<Char>::npos && (slash == std::basic_string<Char>::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

}  // namespace

std::string RecordPathFor(const std::string& resultsPath) { return WithExtension(resultsPath, ".json"); }

std::string ReportPathFor(const std::string& resultsPath) { return WithExtension(resultsPath, ".html"); }

std::filesystem::path RecordFileFor(const std::filesystem::path& resultsPath) {
    const std::filesystem::path::string_type extension = std::filesystem::path(".json").native();
    return std::filesystem::path(WithExtension(resultsPath.native(), extension.c_str()));
}

RunRecordFile ReadRunRecord(const std::filesystem::path& resultsPath) {
    const std::filesystem::path path = RecordFileFor(resultsPath);
    RunRecordFile out;
    std::error_code ec;
    // A link is there even when it leads nowhere: that is said, not taken for no record.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return out;
    out.present = true;
    try {
        out.entries = RecordEntries(ParseJson(
            rtl::ReadWholeFile(path, kMaxRecordBytes, "larger than 1 MB: no run record", rtl::FileKinds::RegularOnly)));
    } catch (const rtl::FileError& e) {
        out.problem = e.reason();
    } catch (const JsonError& e) {
        out.problem = e.what();
    }
    return out;
}

}  // namespace veltrane
