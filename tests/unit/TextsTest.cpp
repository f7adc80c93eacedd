#include <gtest/gtest.h>

#include <set>
#include <string>

#include "planning/ExposureSteps.h"
#include "rtl/Places.h"
#include "rtl/SafeText.h"
#include "texts/BenchTexts.h"
#include "texts/Catalogue.h"
#include "texts/RunTexts.h"

namespace veltrane {
namespace {

using texts::Language;

// Sets the language for one test and puts English back, whatever the test does.
struct InLanguage {
    explicit InLanguage(Language l) { texts::UseLanguage(l); }
    ~InLanguage() { texts::UseLanguage(Language::English); }
};

bool ValidUtf8(std::string_view s) {
    for (std::size_t k = 0; k < s.size();) {
        const auto c = static_cast<unsigned char>(s[k]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || k + n > s.size()) return false;
        for (std::size_t j = 1; j < n; ++j)
            if ((static_cast<unsigned char>(s[k + j]) >> 6) != 2) return false;
        k += n;
    }
    return true;
}

bool HasHan(std::string_view s) {
    // U+3000..U+9FFF and the full-width forms are three-byte UTF-8 sequences led by E3..E9, EF.
    for (const char c : s)
        if (const auto b = static_cast<unsigned char>(c); (b >= 0xE3 && b <= 0xE9) || b == 0xEF) return true;
    return false;
}

// Every text in both languages: present, valid UTF-8, the same arguments in each, the Chinese
// one written in Chinese (except the few that are only a quoting or a file name), no two
// entries the same in a language unless they are the same word.
TEST(Texts, EveryTextHasBothLanguages) {
    std::set<std::string> chineseAsEnglish = {"\"{0}\""};
    for (const texts::Entry& e : texts::Catalogue()) {
        SCOPED_TRACE(e.english);
        ASSERT_NE(e.english, nullptr);
        ASSERT_NE(e.chinese, nullptr);
        EXPECT_FALSE(std::string_view(e.english).empty());
        EXPECT_FALSE(std::string_view(e.chinese).empty());
        EXPECT_TRUE(ValidUtf8(e.english));
        EXPECT_TRUE(ValidUtf8(e.chinese));
        EXPECT_EQ(rtl::PlacesOf(e.english), rtl::PlacesOf(e.chinese));
        EXPECT_NE(std::string(e.english), std::string(e.chinese));
        EXPECT_FALSE(HasHan(e.english));
        EXPECT_TRUE(HasHan(e.chinese)) << e.chinese;
    }
    EXPECT_EQ(texts::Catalogue().size(), static_cast<std::size_t>(texts::Txt::Count_));
}

// Windows' language ids: any Chinese one gives Chinese, the rest English.
TEST(Texts, LanguageFollowsTheDisplayLanguage) {
    const struct { std::uint16_t id; Language l; } cases[] = {
        {0x0404, Language::Chinese}, {0x0804, Language::Chinese}, {0x0C04, Language::Chinese}, {0x7C04, Language::Chinese},
        {0x0409, Language::English}, {0x0411, Language::English}, {0x0407, Language::English}, {0x0000, Language::English},
    };
    for (const auto& c : cases) EXPECT_EQ(texts::LanguageOfId(c.id), c.l) << std::hex << c.id;
}

// Arguments land where each language puts them; a missing one leaves its place empty, an
// unknown brace stays.
TEST(Texts, ArgumentsGoWhereTheTextPutsThem) {
    EXPECT_EQ(texts::SayIn(Language::English, texts::Txt::SweepStopped, {"3", "8"}), "Sweep stopped at step 3 of 8");
    EXPECT_EQ(texts::SayIn(Language::Chinese, texts::Txt::SweepStopped, {"3", "8"}), "拍攝停在第 3/8 步");
    EXPECT_EQ(texts::SayIn(Language::English, texts::Txt::NoCaptureCame, {"11.5", "capture click"}),
              "no capture came within 11.5 s of the capture click");
    EXPECT_EQ(texts::SayIn(Language::Chinese, texts::Txt::NoCaptureCame, {"11.5", "拍照點擊"}), "拍照點擊後 11.5 秒內沒有新影像");
    EXPECT_EQ(texts::SayIn(Language::English, texts::Txt::SweepStopped, {"3"}), "Sweep stopped at step 3 of ");
    EXPECT_EQ(texts::SayIn(Language::English, texts::Txt::NotSaved, {"{1} {x"}), "Not saved: {1} {x");
}

// A fault's status line says the place once and quotes a window's title one way, in each language.
TEST(Texts, FaultSaysThePlaceOnce) {
    RunFault over{.kind = FaultKind::WindowOver, .at = {3, 8}, .point = PointKind::Write, .where = {500, 300}, .title = "Cover"};
    RunFault gone{.kind = FaultKind::PanelGone, .at = {3, 8}};
    EXPECT_EQ(texts::FaultText(over),
              "Sweep ended at step 3 of 8: \"Cover\" lies over the Write point (500, 300); nothing more was written or clicked");
    EXPECT_EQ(texts::FaultText(gone),
              "Sweep ended at step 3 of 8: \"IIC Control Panel\" has closed; nothing more was written or clicked");
    EXPECT_EQ(texts::NoPanelText(), "No \"IIC Control Panel\" window: nothing was written or clicked");
    {
        InLanguage chinese(Language::Chinese);
        EXPECT_EQ(texts::FaultText(over), "拍攝結束於第 3/8 步：「Cover」蓋住Write 座標 (500, 300)；之後不再寫入或點擊");
        EXPECT_EQ(texts::FaultText(gone), "拍攝結束於第 3/8 步：「IIC Control Panel」已關閉；之後不再寫入或點擊");
        EXPECT_EQ(texts::FaultWhatText(gone, Language::English), "\"IIC Control Panel\" has closed");
        EXPECT_EQ(texts::ProgressText({3, 8, 1000, 65000}), "第 3/8 步 \u00B7 E.L 1000 \u00B7 約剩 1:05");
    }
    for (const FaultKind k : {FaultKind::PanelGone, FaultKind::PanelFieldsChanged, FaultKind::PanelNotAnswering,
                              FaultKind::RegisterFieldHolds, FaultKind::ValueFieldHolds, FaultKind::NoWindowUnder,
                              FaultKind::UntitledWindowOver, FaultKind::WindowOver, FaultKind::CaptureSetAside,
                              FaultKind::CaptureNotSetAside, FaultKind::CaptureNotRenamed}) {
        RunFault f = over;
        f.kind = k;
        for (const Language l : {Language::English, Language::Chinese}) {
            InLanguage in(l);
            const std::string text = texts::FaultText(f);
            const std::string place = l == Language::English ? "step 3 of 8" : "3/8";
            EXPECT_EQ(text.find(place), text.rfind(place)) << text;
            EXPECT_NE(text.find(place), std::string::npos) << text;
        }
    }
}

// A request the exposure steps refuse: the windows' English is the command line's text, and
// each kind has its Chinese.
TEST(Texts, PlanRangeInBothLanguages) {
    const struct { std::int32_t maxEl, count; } cases[] = {{0, 5}, {-7, 1}, {1000, -3}, {2147483000, 2}, {2000000000, 1999999999}};
    for (const auto& c : cases) {
        try {
            (void)ExposureSteps(c.maxEl, c.count);
            ADD_FAILURE() << c.maxEl << " in " << c.count << " made steps";
        } catch (const rtl::EPlanRangeError& e) {
            EXPECT_EQ(texts::PlanRangeText(e), e.what());
            InLanguage chinese(Language::Chinese);
            EXPECT_NE(texts::PlanRangeText(e), e.what());
            EXPECT_TRUE(HasHan(texts::PlanRangeText(e))) << texts::PlanRangeText(e);
        }
    }
}

// A fact the dialogs refuse names its field in both languages, with the typed text quoted; the
// English says why in the words the command line uses for the same fact, so the two never part.
TEST(Texts, ARefusedBenchFactNamesItsField) {
    const struct {
        BenchFact fact;
        std::string text;
        BenchProblem problem;
    } cases[] = {
        {BenchFact::Irradiance, "abc", BenchProblem::NotANumber},   {BenchFact::Irradiance, "0", BenchProblem::NotPositive},
        {BenchFact::Wavelength, "1500", BenchProblem::WavelengthOutside}, {BenchFact::PixelPitch, "-3", BenchProblem::NotPositive},
        {BenchFact::LineTime, "2e6", BenchProblem::LineTimeOverSecond},   {BenchFact::LineTime, "nan", BenchProblem::NotANumber},
        {BenchFact::Temperature, "-300", BenchProblem::BelowAbsoluteZero}, {BenchFact::DeviceModel, std::string(201, 'x'), BenchProblem::TooLong},
        {BenchFact::Operator, "Lin\tWu", BenchProblem::ControlCharacter},
    };
    std::set<BenchProblem> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        ASSERT_EQ(CheckBenchFact(c.fact, c.text), c.problem);
        seen.insert(c.problem);
        const std::string caption = texts::Say(texts::BenchCaption(c.fact));
        EXPECT_EQ(texts::BenchRefusedText(c.fact, c.text, c.problem),
                  caption + ": \"" + rtl::QuotedField(c.text) + "\" " + English(c.problem));
        InLanguage chinese(Language::Chinese);
        const std::string said = texts::BenchRefusedText(c.fact, c.text, c.problem);
        EXPECT_TRUE(said.starts_with(texts::Say(texts::BenchCaption(c.fact)) + "\xEF\xBC\x9A\xE3\x80\x8C" + rtl::QuotedField(c.text)))
            << said;
        EXPECT_TRUE(HasHan(said.substr(said.rfind("\xE3\x80\x8D")))) << said;
    }
    EXPECT_EQ(seen.size(), 7u) << "every way a fact is refused";
    EXPECT_EQ(texts::BenchRefusedText(BenchFact::Wavelength, "550", BenchProblem::None), "");
    // Each fact its own caption.
    std::set<texts::Txt> captions;
    for (const BenchFactKey& k : BenchFactKeys()) captions.insert(texts::BenchCaption(k.fact));
    EXPECT_EQ(captions.size(), kBenchFactCount);
}

}  // namespace
}  // namespace veltrane
