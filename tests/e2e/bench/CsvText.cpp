/*
 * Turns CSV text into records in one forward scan, after reading the file as raw bytes so that
 * line ends arrive as they were written. One index moves through the text: the inner loop gathers
 * the fields of a record up to a line end, the outer loop stores the record and steps over that
 * end. Malformed quoting stops the scan with a message that counts records from 1.
 */
#include "CsvText.h"

#include <fstream>
#include <iterator>

namespace bench {

bool SplitCsv(const std::string& text, std::vector<CsvRecord>* records, std::string* problem) {
    records->clear();
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto lineEnd = [&] { return i < n && (text[i] == '\n' || (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')); };
    while (i < n) {
        CsvRecord rec;
        for (;;) {
            CsvField field;
            if (i < n && text[i] == '"') {
                field.quoted = true;
                for (++i;; ++i) {
                    if (i >= n) {
                        *problem = "a quoted field does not end (record " + std::to_string(records->size() + 1) + ")";
                        return false;
                    }
                    // Commas and line breaks inside quotes are plain text here, and a doubled
                    // quote stands for one: "a""b" gives a"b.
                    if (text[i] != '"') {
                        field.text += text[i];
                    } else if (i + 1 < n && text[i + 1] == '"') {
                        field.text += '"';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                }
                if (i < n && text[i] != ',' && !lineEnd()) {
                    *problem = "text after a closing quote (record " + std::to_string(records->size() + 1) + ")";
                    return false;
                }
            } else {
                while (i < n && text[i] != ',' && !lineEnd()) field.text += text[i++];
            }
            rec.push_back(std::move(field));
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        // A final line end adds no further record, but a blank line gives a record with one empty
        // field.
        if (i < n) i += text[i] == '\r' ? 2 : 1;
        records->push_back(std::move(rec));
    }
    return true;
}

bool ReadWholeFile(const std::wstring& path, std::string* text) {
    std::ifstream in(path.c_str(), std::ios::binary);  // mingw's libstdc++ takes wide paths
    if (!in) return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace bench
