#include "desktop/ResultsFileWriter.h"

#include <windows.h>

#include "winui/Strings.h"
#include "winui/SystemError.h"
#include "texts/Catalogue.h"

namespace veltrane {

namespace {

// Makes each missing folder of the path, from the top.
void MakeFolders(const std::wstring& folder) {
    for (std::size_t at = folder.find(L'\\', 3); ; at = folder.find(L'\\', at + 1)) {
        ::CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
        if (at == std::wstring::npos) break;
    }
}

}  // namespace

bool ResultsFileWriter::Create(const std::string& stamp, const std::string& folder) {
    file_.reset();
    path_.clear();
    problem_.clear();
    MakeFolders(winui::Widen(folder));
    for (int n = 1; n <= 100; ++n) {
        const std::string path = folder + "\\sweep-" + stamp + (n == 1 ? "" : "-" + std::to_string(n)) + ".csv";
        winui::UniqueFile file(::CreateFileW(winui::Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
            problem_ = texts::Say(texts::Txt::CannotCreate, {path, winui::SystemReason(code)});
            return false;
        }
        file_ = std::move(file);
        path_ = path;
        return Append(ResultsHeader() + std::string(kResultsLineEnd));
    }
    problem_ = texts::Say(texts::Txt::ResultsNamesInUse, {stamp});
    return false;
}

bool ResultsFileWriter::Append(const std::string& text) {
    if (!file_) return false;
    DWORD written = 0;
    if (!::WriteFile(file_.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size() || !::FlushFileBuffers(file_.get())) {
        problem_ = texts::Say(texts::Txt::CannotWrite, {path_, winui::SystemReason(::GetLastError())});
        file_.reset();
        return false;
    }
    return true;
}

void ResultsFileWriter::RowAdded(const SweepRecord& record, std::size_t index) {
    Append(FormatResultRow(record.Rows()[index]) + std::string(kResultsLineEnd));
}

}  // namespace veltrane
