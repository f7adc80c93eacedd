/*
 * Supplies the report's texts in Chinese through the interface the report gets its words from.
 * ReportIn picks the language object; the Chinese one answers from constant tables here or passes
 * the request to the analysis texts with Chinese chosen. The report's words are found by position
 * and the photon labels by key, so the first table depends on its order and the second does not.
 * Nothing here changes once built, so one Chinese object serves each call.
 */
#include "texts/ReportTexts.h"

#include <iterator>

#include "texts/AnalysisTexts.h"

namespace veltrane::texts {

namespace {

// In ReportWord order (report/ReportWords.cpp holds the English).
constexpr const char* kChinese[] = {
    "掃描報告",
    "掃描比較",
    "{0} 列",
    "{0} 列",
    "{0} 個已拍攝步",
    "{0} 個已拍攝步",
    "{0} 組連拍對",
    "{0} 組連拍對",
    "單張拍攝",
    "、",
    "由 Veltrane 依結果檔製作；各數值的定義見 docs/ANALYSIS.md。",
    "由 Veltrane 依各結果檔製作；各數值的定義見 docs/ANALYSIS.md。",
    // The data sheet.
    "規格表",
    "裝置",
    "型號",
    "序號",
    "日期",
    "感測器溫度",
    "操作員",
    "波長 \u03BB",
    "感測器處的輻照度 E",
    "未提供",
    "依 EMVA 1288 的數值",
    "符號",
    "項目",
    "值",
    "鍵",
    "本次掃描未量測",
    "需要{0}",
    "輻照度",
    "波長",
    "像素間距",
    "行時間",
    "量子效率",
    "系統增益",
    "時間暗雜訊",
    "飽和容量",
    "飽和容量（光子）",
    "絕對靈敏度閾值",
    "動態範圍",
    "最大訊雜比",
    "暗訊號不均勻性",
    "光響應不均勻性",
    "暗電流",
    "線性誤差",
    "SNR 對光子數",
    "每像素光子數 \u03BCp",
    "SNR",
    "平均值（DN）",
    "時間變異數（DN\u00B2）",
    "理想感測器",
    "SNR 對光子數的圖需要{0}。",
    "光子轉移及其直線；SNR 對每像素光子數，兩軸皆為對數，附光子轉移直線的預測與理想感測器（SNR = \u221A\u03BCp，灰線）。",
    // The sections.
    "圖表",
    "圖 {0}。",
    "全部數值",
    "數值附註（「-」：無值；「<」、「>」：只是界限）：",
    "警告",
    "分析沒有發出警告。",
    "測試台資料與以光子計的數值",
    "色彩通道",
    "各通道步平均值在線性擬合範圍的 {0} 上的最小平方擬合。",
    "通道",
    "暗電平",
    "響應",
    "藍",
    "綠",
    "紅",
    "資料列",
    "前 {0} 列（共 {1} 列）；結果檔保有全部。",
    "拍攝",
    "紀錄",
    "無法讀取本次拍攝的紀錄 {0}（{1}）。",
    "{0}：無法讀取本次拍攝的紀錄 {1}（{2}）。",
    "結果檔旁沒有拍攝紀錄（{0}）。",
    "{0}：結果檔旁沒有拍攝紀錄（{1}）。",
    // The charts.
    "平均值對曝光行",
    "曝光行",
    "平均值對曝光行：線性擬合（直線）及其擬合範圍（陰影、實心點）。",
    "平均值對曝光行，各掃描附其線性擬合；實心點在擬合範圍內。",
    "各步的線性偏差",
    "與擬合的偏差（%）",
    "線性擬合範圍內各步與擬合的偏差，以響應的百分比表示：線性誤差為其分布寬度的一半。",
    "光子轉移",
    "各連拍對的時間變異數對其平均值，附光子轉移直線及其範圍（陰影、實心點）；斜率即系統增益 K。",
    "SNR 對訊號",
    "高於暗電平的訊號（DN）",
    "各連拍對的訊雜比對其高於暗電平的訊號，兩軸皆為對數；曲線為光子轉移直線的預測。",
    "穩定性：第 2 張對第 1 張",
    "第 2 張 \u2212 第 1 張的平均值（DN）",
    "各步兩張的平均值之差：兩張之間光源或感測器的漂移顯示在此，而不在時間變異數中。",
    "色彩通道",
    "通道平均值（DN）",
    "各色彩通道的平均值對曝光行，各附其在線性擬合範圍內各步上的直線（實心點）。",
    " 每 {0} 步畫出一步；資料列保有全部。",
    "像素間距",
    "行時間",
    "{0} 步",
    "{0} 步",
};
// An entry added to or missing from only one of the two lists stops the build here, but two
// swapped entries do not: the count still agrees and each shows the other's text. Neighbours that
// read the same, such as the two "{0} 列", each fill a place of their own; dropping one as a
// duplicate would shift the words after it.
static_assert(std::size(kChinese) == static_cast<std::size_t>(ReportWord::Count_));

// A key with its Chinese label. The key must be spelled exactly as it reads once a channel part
// has been cut out, because the search compares whole keys.
struct PhotonChinese {
    const char* key;
    const char* chinese;
};
// By the keys of analysis/PhotonFigures; a channel's key is its figure's with "_blue" (…) inside.
constexpr PhotonChinese kPhotonLabels[] = {
    {"photons_per_line", "每曝光行的光子數 \u03BCp"},
    {"responsivity_dn_per_photon", "響應度 R"},
    {"quantum_efficiency_percent", "量子效率 \u03B7"},
    {"saturation_capacity_photons", "飽和容量（光子）\u03BCp.sat"},
    {"snr1_signal_photons", "絕對靈敏度閾值 \u03BCp.min"},
    {"dark_current_e_per_s", "暗電流"},
    {"saturation_exposure_time_ms", "飽和時的曝光時間"},
};

// The non-uniformity section in Chinese; the figures' labels as the Results window says them.
constexpr NonUniformityWords kChineseNonUniformity{
    .heading = "不均勻性",
    .intro = "取自 {0} 張暗幀與 {1} 張亮幀（{2} \u00D7 {3} 像素）：每組的平均影像，其空間變異數減去時間雜訊的部分，"
             "再分為列、行與像素成分（EMVA 1288 Release 4.0 Linear；docs/ANALYSIS.md 定義每個數值）。",
    .figure = "數值",
    .allChannels = "全部通道",
    .value = "值",
    .key = "鍵",
    .channels = {"藍", "綠", "紅"},
    .darkFrames = "暗幀數",
    .litFrames = "亮幀數",
    .width = "寬度",
    .height = "高度",
    .darkMean = "暗平均值",
    .litMean = "亮平均值",
    .temporalDark = "暗時間雜訊",
    .temporalLit = "亮時間雜訊",
    .dsnu = "暗訊號不均勻性 DSNU",
    .dsnuRow = "DSNU，列成分",
    .dsnuCol = "DSNU，行成分",
    .dsnuPixel = "DSNU，像素成分",
    .prnu = "光響應不均勻性 PRNU",
    .prnuRow = "PRNU，列成分",
    .prnuCol = "PRNU，行成分",
    .prnuPixel = "PRNU，像素成分",
    .defectsDark = "暗處的缺陷像素",
    .defectsLit = "亮處的缺陷像素",
    .pixelsUnit = "像素",
    .upperLimitNote = "「<」：只是上限；根號下的變異數減去時間雜訊的部分後小於零。",
    .dark = "暗",
    .lit = "亮",
    .rowProfileDark = "列剖面，暗",
    .rowProfileLit = "列剖面，亮",
    .columnProfileDark = "行剖面，暗",
    .columnProfileLit = "行剖面，亮",
    .rowAxis = "列（由上起）",
    .columnAxis = "行（由左起）",
    .meanAxis = "平均值 (DN)",
    .rowProfileCaption = "{0}平均影像每一列的平均值（全部色彩位元組）：列的圖樣在此顯現。",
    .columnProfileCaption = "{0}平均影像每一行的平均值（全部色彩位元組）：行的圖樣在此顯現。",
    .profileCut = "線數多於圖寬時，每一段顯示其最低與最高值。",
    .horizontal = "水平頻譜圖",
    .vertical = "垂直頻譜圖",
    .frequencyAxis = "頻率（每像素週期數）",
    .spectrumAxis = "振幅 (DN)",
    .horizontalCaption = "兩張平均影像沿列的頻譜圖，已減去時間雜訊：每 n 行重複的圖樣會在每像素 1/n 週期處突起。",
    .verticalCaption = "兩張平均影像沿行的頻譜圖，已減去時間雜訊：每 n 列重複的圖樣會在每像素 1/n 週期處突起。",
    .darkHistogram = "缺陷直方圖，暗",
    .litHistogram = "缺陷直方圖，亮",
    .darkDeviationAxis = "平均值減去其 5\u00D75 周圍的平均值 (DN)",
    .litDeviationAxis = "響應減去其 5\u00D75 周圍的響應 (DN)",
    .countAxis = "像素",
    .darkHistogramCaption = "暗平均影像中各像素偏離其周圍多遠的像素數，每格 {0} DN，數量取對數：熱像素形成右側的尾端。",
    .litHistogramCaption = "各像素的響應（亮平均值減去暗平均值）偏離其周圍多遠的像素數，每格 {0} DN，數量取對數："
                           "死像素與弱像素形成左側的尾端。",
    .defectHeading = "缺陷像素",
    .noDefect = "沒有缺陷像素。",
    .defectColumns = {"x", "y", "組", "平均值 (DN)", "偏差 (DN)"},
    .defectFirst = "{1} 個缺陷像素中的前 {0} 個（x 為由左起的行，y 為由上起的列，皆從 0 起算）。",
    .defectAll = "{0} 個缺陷像素（x 為由左起的行，y 為由上起的列，皆從 0 起算）。",
    .defectFile = "完整清單在 {0}。",
};

class ChineseReport final : public ReportLanguage {
public:
    const char* HtmlLang() const override { return "zh-TW"; }
    std::string Pattern(ReportWord word) const override { return ChineseReportWord(word); }
    std::string Label(const std::string& key, const std::string& english) const override {
        // An empty label means the key is unknown to that source, so the next one is asked; a key
        // neither knows keeps the English label instead of showing a blank.
        if (std::string label = FigureLabel(key, Language::Chinese); !label.empty()) return label;
        if (std::string label = ChinesePhotonLabel(key); !label.empty()) return label;
        return english;
    }
    FigureTable Table(FigureTable table) const override { return InLanguage(std::move(table), Language::Chinese); }
    std::string Reason(const std::string& english, AnalysisPhrase why) const override {
        // The phrase, not the English wording, selects the translation; a reason without a phrase
        // has nothing to look up and stays English.
        return why == AnalysisPhrase::None ? english : AnalysisText(why, Language::Chinese);
    }
    std::string Warning(const AnalysisWarning& warning) const override { return WarningText(warning, Language::Chinese); }
    const NonUniformityWords& NonUniformity() const override { return kChineseNonUniformity; }
};

}  // namespace

// The word's number is the index and is not checked, so Count_, one past the last entry, must not
// be passed. The text comes back with its "{0}" places still unfilled.
const char* ChineseReportWord(ReportWord word) { return kChinese[static_cast<std::size_t>(word)]; }

// Cuts the channel out of the key, looks up what is left and puts the channel's name after the
// label. "quantum_efficiency_blue_percent" has "_blue" at 18; without it the key is
// "quantum_efficiency_percent", and the result is "量子效率 η，藍".
std::string ChinesePhotonLabel(const std::string& key) {
    static constexpr std::pair<const char*, const char*> kChannels[] = {{"_blue", "，藍"}, {"_green", "，綠"}, {"_red", "，紅"}};
    std::string base = key, channel;
    for (const auto& [part, chinese] : kChannels)
        if (const auto at = key.find(part); at != std::string::npos) {
            // The part is cut from wherever it stands, since a unit may follow it. The first
            // channel that matches ends the search, so a key is taken to name one at most.
            base = key.substr(0, at) + key.substr(at + std::char_traits<char>::length(part));
            channel = chinese;
            break;
        }
    for (const PhotonChinese& l : kPhotonLabels)
        if (base == l.key) return l.chinese + channel;
    return {};
}

const ReportLanguage& ReportIn(Language language) {
    // Made on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const ChineseReport chinese;
    return language == Language::Chinese ? static_cast<const ReportLanguage&>(chinese) : EnglishReport();
}

}  // namespace veltrane::texts
