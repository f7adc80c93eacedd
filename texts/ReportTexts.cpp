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
static_assert(std::size(kChinese) == static_cast<std::size_t>(ReportWord::Count_));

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

class ChineseReport final : public ReportLanguage {
public:
    const char* HtmlLang() const override { return "zh-TW"; }
    std::string Pattern(ReportWord word) const override { return ChineseReportWord(word); }
    std::string Label(const std::string& key, const std::string& english) const override {
        if (std::string label = FigureLabel(key, Language::Chinese); !label.empty()) return label;
        if (std::string label = ChinesePhotonLabel(key); !label.empty()) return label;
        return english;
    }
    FigureTable Table(FigureTable table) const override { return InLanguage(std::move(table), Language::Chinese); }
    std::string Reason(const std::string& english, AnalysisPhrase why) const override {
        return why == AnalysisPhrase::None ? english : AnalysisText(why, Language::Chinese);
    }
    std::string Warning(const AnalysisWarning& warning) const override { return WarningText(warning, Language::Chinese); }
};

}  // namespace

const char* ChineseReportWord(ReportWord word) { return kChinese[static_cast<std::size_t>(word)]; }

std::string ChinesePhotonLabel(const std::string& key) {
    static constexpr std::pair<const char*, const char*> kChannels[] = {{"_blue", "，藍"}, {"_green", "，綠"}, {"_red", "，紅"}};
    std::string base = key, channel;
    for (const auto& [part, chinese] : kChannels)
        if (const auto at = key.find(part); at != std::string::npos) {
            base = key.substr(0, at) + key.substr(at + std::char_traits<char>::length(part));
            channel = chinese;
            break;
        }
    for (const PhotonChinese& l : kPhotonLabels)
        if (base == l.key) return l.chinese + channel;
    return {};
}

const ReportLanguage& ReportIn(Language language) {
    static const ChineseReport chinese;
    return language == Language::Chinese ? static_cast<const ReportLanguage&>(chinese) : EnglishReport();
}

}  // namespace veltrane::texts
