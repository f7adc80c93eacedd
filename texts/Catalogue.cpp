#include "texts/Catalogue.h"

#include <atomic>

#include "rtl/Places.h"

namespace veltrane::texts {

namespace {

// English and Traditional Chinese side by side, in Txt order (checked below).
constexpr Entry kEntries[] = {
    {Txt::MenuWorkbook, "Write results to workbook", "將結果寫入活頁簿"},
    {Txt::MenuTiming, "Timing\u2026", "時間設定\u2026"},
    {Txt::MenuResults, "Results", "結果"},
    {Txt::WritePointOutside, "Write point ({0}, {1}) is not in {2}", "Write 座標 ({0}, {1}) 不在{2}內"},
    {Txt::QuotedTitle, "\"{0}\"", "「{0}」"},
    {Txt::QuotedText, "\"{0}\"", "「{0}」"},
    {Txt::Progress, "Step {0} of {1} \u00B7 E.L {2} \u00B7 about {3} left", "第 {0}/{1} 步 \u00B7 E.L {2} \u00B7 約剩 {3}"},
    {Txt::SweepFinished, "Sweep ended: {0} of {1} steps", "拍攝結束：完成 {0}/{1} 步"},
    {Txt::SweepStopped, "Sweep stopped at step {0} of {1}", "拍攝停在第 {0}/{1} 步"},
    {Txt::SweepFault, "Sweep ended at step {0} of {1}: {2}; nothing more was written or clicked",
     "拍攝結束於第 {0}/{1} 步：{2}；之後不再寫入或點擊"},
    {Txt::NoPanel, "No {0} window: nothing was written or clicked", "找不到{0}視窗：沒有寫入或點擊"},
    {Txt::StepNote, "Step {0} of {1}: {2}", "第 {0}/{1} 步：{2}"},
    {Txt::NotSavingResults, "Not saving results: {0}", "結果未儲存：{0}"},
    {Txt::RecordNotSaved, "Run record not saved: {0}", "執行紀錄未儲存：{0}"},
    {Txt::ShotsDiffer, "the two shots differ in size; no temporal variance", "兩張影像大小不同，沒有時間變異數"},
    {Txt::PanelGone, "{0} has closed", "{0}已關閉"},
    {Txt::PanelFieldsChanged, "{0} no longer has the register and value fields found at the start",
     "{0}已沒有開始時找到的暫存器與數值欄位"},
    {Txt::PanelNotAnswering, "{0} stopped answering", "{0}沒有回應"},
    {Txt::RegisterFieldHolds, "the register field of {0} holds {1}, not the {2} written", "{0}的暫存器欄位是{1}，不是寫入的{2}"},
    {Txt::ValueFieldHolds, "the value field of {0} holds {1}, not the {2} written", "{0}的數值欄位是{1}，不是寫入的{2}"},
    {Txt::WritePoint, "Write point", "Write 座標"},
    {Txt::CapturePoint, "capture point", "拍照座標"},
    {Txt::NoWindowUnder, "no window lies under the {0} ({1}, {2})", "{0} ({1}, {2}) 下沒有視窗"},
    {Txt::UntitledWindowOver, "a window with no title lies over the {0} ({1}, {2})", "一個無標題的視窗蓋住{0} ({1}, {2})"},
    {Txt::WindowOver, "{0} lies over the {1} ({2}, {3})", "{0}蓋住{1} ({2}, {3})"},
    {Txt::CaptureSetAside, "capture {0} cannot be read ({1}) and was set aside as {2}", "影像 {0} 無法讀取（{1}），已改名為 {2}"},
    {Txt::CaptureNotSetAside, "capture {0} cannot be read ({1}) and could not be set aside as {2}: {3}",
     "影像 {0} 無法讀取（{1}），也無法改名為 {2}：{3}"},
    {Txt::CaptureNotRenamed, "capture {0} could not be renamed to {1}: {2}", "影像 {0} 無法改名為 {1}：{2}"},
    {Txt::CaptureClick, "capture click", "拍照點擊"},
    {Txt::SecondCaptureClick, "second capture click", "第二次拍照點擊"},
    {Txt::NoCaptureCame, "no capture came within {0} s of the {1}", "{1}後 {0} 秒內沒有新影像"},
    {Txt::CaptureStillWritten, "capture {0} was still being written {1} s after the {2}; it is left in the folder",
     "{2}後 {1} 秒影像 {0} 仍在寫入，留在資料夾中"},
    {Txt::CaptureUnreadable, "capture {0} cannot be read ({1})", "影像 {0} 無法讀取（{1}）"},
    {Txt::PixelDataEndsEarly, "its pixel data ends early", "像素資料不完整"},
    {Txt::TimingIgnoredOne, "settings.ini: {0} was ignored (not a whole number 0 to 600000, or not a timing key); the default is used",
     "settings.ini：已略過 {0}（不是 0 到 600000 的整數，或不是時間設定項目），改用預設值"},
    {Txt::TimingIgnoredMany, "settings.ini: {0} were ignored (not a whole number 0 to 600000, or not a timing key); the defaults are used",
     "settings.ini：已略過 {0}（不是 0 到 600000 的整數，或不是時間設定項目），改用預設值"},
    {Txt::TimingTitle, "Timing", "時間設定"},
    {Txt::TimingAfterText, "After each text write (ms)", "每次寫入文字後 (ms)"},
    {Txt::TimingAfterWriteClick, "After each Write click (ms)", "每次按 Write 後 (ms)"},
    {Txt::TimingBeforeCapture, "Before the capture click (ms)", "拍照點擊前 (ms)"},
    {Txt::TimingBetweenBurstClicks, "Between the burst's two clicks (ms)", "連拍兩次點擊之間 (ms)"},
    {Txt::TimingAfterCapture, "After the capture click, at least (ms)", "拍照點擊後至少 (ms)"},
    {Txt::TimingNotWhole, "{0}: {1} is not a whole number from 0 to 600000", "{0}：{1}不是 0 到 600000 的整數"},
    {Txt::Ok, "OK", "確定"},
    {Txt::ResetToDefaults, "Reset to defaults", "還原預設值"},
    {Txt::Cancel, "Cancel", "取消"},
    {Txt::NotSaved, "Not saved: {0}", "未儲存：{0}"},
    {Txt::NoAppDataFolder, "there is no application data folder (APPDATA)", "沒有應用程式資料夾 (APPDATA)"},
    {Txt::CannotMake, "cannot make {0}: {1}", "無法建立資料夾 {0}：{1}"},
    {Txt::CannotCreate, "cannot create {0}: {1}", "無法建立 {0}：{1}"},
    {Txt::CannotWrite, "cannot write {0}: {1}", "無法寫入 {0}：{1}"},
    {Txt::ResultsNamesInUse, "every results file name for {0} is in use", "{0} 的結果檔名稱都已被使用"},
    {Txt::SpreadsheetNoObject, "The spreadsheet application gave no object for {0}", "試算表程式沒有提供{0}物件"},
    {Txt::ResultsTitle, "Results", "結果"},
    {Txt::SaveReport, "Save report\u2026", "儲存報告\u2026"},
    {Txt::CopyRows, "Copy rows", "複製資料列"},
    {Txt::OpenFolder, "Open folder", "開啟資料夾"},
    {Txt::FigureColumn, "Figure", "項目"},
    {Txt::ValueColumn, "Value", "數值"},
    {Txt::SavingStopped, "Saving stopped ({0}): {1}", "儲存中斷（{0}）：{1}"},
    {Txt::ResultsFile, "Results file: {0}", "結果檔：{0}"},
    {Txt::NoRunYet, "No run yet", "尚未拍攝"},
    {Txt::NotSavedYet, "Not saved", "未儲存"},
    {Txt::WarningNote, "Warning: {0}", "警告：{0}"},
    {Txt::NoAnalysis, "no analysis", "無法分析"},
    {Txt::NoStepsYet, "No steps yet", "尚無步驟"},
    {Txt::NoPictureYet, "No step has a picture yet", "尚無步驟有影像"},
    {Txt::WebPageFilter, "Web page (*.html)", "網頁 (*.html)"},
    {Txt::AllFilesFilter, "All files", "所有檔案"},
    {Txt::SaveReportTitle, "Save report", "儲存報告"},
    {Txt::CannotSaveReport, "Cannot save the report {0}: {1}", "無法儲存報告 {0}：{1}"},
    {Txt::CannotAskWhere, "Cannot ask where to save the report ({0})", "無法詢問報告的儲存位置（{0}）"},
    {Txt::NoReport, "No report: {0}", "無法產生報告：{0}"},
    {Txt::ReportOverRunFile, "The report is not saved over the run's own file {0}", "報告不會覆蓋本次拍攝的檔案 {0}"},
    {Txt::CannotOpenFolder, "Cannot open the folder {0}", "無法開啟資料夾 {0}"},
    {Txt::ThisRun, "this run", "本次拍攝"},
    {Txt::ChartMeanTitle, "Mean against exposure line", "平均值對曝光行"},
    {Txt::ChartExposureLine, "exposure line", "曝光行"},
    {Txt::ChartMeanDn, "mean (DN)", "平均值（DN）"},
    {Txt::ChartPtcTitle, "Photon transfer", "光子轉移"},
    {Txt::ChartTemporalVariance, "temporal variance (DN\u00B2)", "時間變異數（DN\u00B2）"},
    {Txt::SpatialHeading, "Non-uniformity from {0} dark and {1} lit frames", "不均勻性（{0} 張暗幀、{1} 張亮幀）"},
    {Txt::SpatialChannel, "{0}, {1}", "{0}，{1}"},
    {Txt::PlanMaxNotPositive, "Max E.L must be greater than 0", "Max E.L 必須大於 0"},
    {Txt::PlanPartsNotPositive, "The number of equal parts must be greater than 0", "等份數必須大於 0"},
    {Txt::PlanLeavesRange, "Max E.L {0} in {1} parts leaves the 32-bit exposure-line range", "Max E.L {0} 分 {1} 等份超出 32 位元的曝光線範圍"},
    {Txt::PlanTooManyParts, "{0} parts are too many for Max E.L {1}: the exposure line stops advancing",
     "Max E.L {1} 分 {0} 等份太多：曝光線不再增加"},
    {Txt::MenuCharacterise, "Characterise\u2026\tCtrl+K", "特性量測\u2026\tCtrl+K"},
    {Txt::CharacteriseTitle, "Characterise", "特性量測"},
    {Txt::CharacterisePoints, "Points in the sweep", "掃描點數"},
    {Txt::CharacteriseLargestLine, "Largest exposure line to try", "最大嘗試曝光線"},
    {Txt::CharacteriseDarkFrames, "Dark frames (cap on the lens)", "暗場影像（蓋上鏡頭蓋）"},
    {Txt::CharacteriseStart, "Start", "開始"},
    {Txt::CharacteriseNotWhole, "{0}: {1} is not a whole number from {2} to {3}", "{0}：{1}不是 {2} 到 {3} 的整數"},
    {Txt::CharacteriseNoSetup, "No set-up yet: press {0} first, with the pointer on the Write button",
     "尚未設定：請先將游標放在 Write 按鈕上，再按{0}"},
    {Txt::BoxCapOn, "Put the cap on the lens, then press OK.", "請蓋上鏡頭蓋，然後按確定。"},
    {Txt::BoxCapOnAgain, "The frames are lit. Put the cap on the lens, then press OK.", "影像有光。請蓋上鏡頭蓋，然後按確定。"},
    {Txt::BoxCapOff, "Take the cap off the lens, then press OK.", "請取下鏡頭蓋，然後按確定。"},
    {Txt::CharacteriseFinished, "Characterisation ended: {0} steps", "特性量測結束：共 {0} 步"},
    {Txt::CharacteriseCancelled, "Characterisation cancelled after {0} steps", "特性量測已取消：完成 {0} 步"},
    {Txt::CharacteriseNoRange, "Characterisation ended: no range shot gave a picture", "特性量測結束：找範圍的拍攝都沒有影像"},
    {Txt::CharacteriseNotSaturated, "not saturated up to exposure line {0}: characterised up to it",
     "曝光線 {0} 以內未飽和：量測到此為止"},
    {Txt::CharacteriseNoDark, "the frames were lit twice: no dark frames", "影像兩次有光：沒有暗場影像"},
    {Txt::CharacteriseReport, "report: {0}", "報告：{0}"},
    {Txt::CharacteriseNoReport, "no report: {0}", "沒有報告：{0}"},
    {Txt::MenuBench, "Bench\u2026", "測試台資料\u2026"},
    {Txt::BenchTitle, "Bench", "測試台資料"},
    {Txt::BenchGroup, "Bench", "測試台資料"},
    {Txt::BenchIrradiance, "Irradiance at the sensor (W/m\u00B2)", "感測器上的輻照度 (W/m\u00B2)"},
    {Txt::BenchWavelength, "Wavelength (nm)", "波長 (nm)"},
    {Txt::BenchPixelPitch, "Pixel pitch (\u00B5m)", "像素間距 (\u00B5m)"},
    {Txt::BenchLineTime, "Line time (\u00B5s)", "曝光線時間 (\u00B5s)"},
    {Txt::BenchTemperature, "Sensor temperature (\u00B0C)", "感測器溫度 (\u00B0C)"},
    {Txt::BenchDeviceModel, "Device model", "裝置型號"},
    {Txt::BenchDeviceSerial, "Device serial number", "裝置序號"},
    {Txt::BenchOperator, "Operator", "操作人員"},
    {Txt::BenchNotANumber, "{0}: {1} is not a number", "{0}：{1}不是數字"},
    {Txt::BenchNotPositive, "{0}: {1} is not above zero", "{0}：{1}不大於零"},
    {Txt::BenchWavelengthOutside, "{0}: {1} is outside 200 to 1200 nm", "{0}：{1}不在 200 到 1200 nm 之間"},
    {Txt::BenchLineTimeOverSecond, "{0}: {1} is more than a second (1000000 \u00B5s)", "{0}：{1}超過一秒 (1000000 \u00B5s)"},
    {Txt::BenchBelowAbsoluteZero, "{0}: {1} is below absolute zero", "{0}：{1}低於絕對零度"},
    {Txt::BenchTooLong, "{0}: {1} is longer than 200 bytes", "{0}：{1}超過 200 位元組"},
    {Txt::BenchControlCharacter, "{0}: {1} holds a control character", "{0}：{1}含有控制字元"},
    {Txt::BenchNotSaved, "The bench facts were not saved for the next run: {0}", "測試台資料未儲存供下次使用：{0}"},
    {Txt::CharacteriseStackFrames, "frames for non-uniformity", "非均勻性的影格數"},
};

constexpr bool InOrder() {
    int k = 0;
    for (const Entry& e : kEntries)
        if (static_cast<int>(e.id) != k++) return false;
    return k == static_cast<int>(Txt::Count_);
}
static_assert(InOrder(), "the catalogue has one entry per Txt, in Txt order");

std::atomic<Language> g_language{Language::English};

}  // namespace

Language LanguageOfId(std::uint16_t langId) {
    constexpr std::uint16_t kPrimaryChinese = 0x04;  // PRIMARYLANGID of every Chinese language id
    return (langId & 0x3FF) == kPrimaryChinese ? Language::Chinese : Language::English;
}

void UseLanguage(Language language) { g_language = language; }

Language CurrentLanguage() { return g_language; }

std::span<const Entry> Catalogue() { return kEntries; }

std::string SayIn(Language language, Txt id, std::initializer_list<std::string_view> args) {
    const Entry& entry = kEntries[static_cast<int>(id)];
    const std::string_view pattern = language == Language::Chinese ? entry.chinese : entry.english;
    return rtl::FillPlaces(pattern, [&](std::size_t n) { return n < args.size() ? args.begin()[n] : std::string_view(); });
}

std::string Say(Txt id, std::initializer_list<std::string_view> args) { return SayIn(CurrentLanguage(), id, args); }

}  // namespace veltrane::texts
