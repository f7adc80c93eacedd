#pragma once
// The report's words in one language, as the caller gives them: the report's own words by
// `ReportWord` (with "{0}", "{1}", ... for their arguments), the analysis' labels, reasons, notes
// and warnings. The report knows only its English (the one English of its words); the operator's
// other language is filled in by whoever has the catalogue (texts/ReportTexts), so the report
// never depends on the operator's texts. Keys, units, numbers and names from files stay as they
// are in every language.
#include <initializer_list>
#include <string>

#include "report/NonUniformityWords.h"
#include "report/PeopleFigures.h"
#include "results/AnalysisWarning.h"

namespace veltrane {

enum class ReportWord : int {
    // The page.
    TitleOne,
    TitleSeveral,
    RowsOne,
    RowsMany,
    StepsOne,
    StepsMany,
    PairsOne,
    PairsMany,
    SingleShots,
    ListSeparator,
    Footer,
    FooterSeveral,
    // The data sheet.
    DataSheet,
    Device,
    DeviceModel,
    DeviceSerial,
    Date,
    Temperature,
    Operator,
    Wavelength,
    Irradiance,
    NotGiven,
    Headline,
    Symbol,
    Figure,
    Value,
    Key,
    NotMeasured,
    Needs,
    FactIrradiance,
    FactWavelength,
    FactPixelPitch,
    FactLineTime,
    QuantumEfficiency,
    SystemGain,
    TemporalDarkNoise,
    SaturationElectrons,
    SaturationPhotons,
    SensitivityThreshold,
    DynamicRange,
    MaximumSnr,
    Dsnu,
    Prnu,
    DarkCurrent,
    LinearityError,
    SheetSnrTitle,
    PhotonsAxis,
    SnrAxis,
    MeanAxis,
    VarianceAxis,
    IdealSensor,
    SheetSnrNeedsFacts,
    SheetChartsCaption,
    // The sections.
    Charts,
    FigureCaption,
    Figures,
    NotesHead,
    Warnings,
    NoWarnings,
    PhotonSection,
    ColourChannels,
    ChannelsFit,
    Channel,
    DarkLevel,
    Response,
    Blue,
    Green,
    Red,
    Rows,
    FirstRows,
    Run,
    Record,
    RecordUnreadable,
    RecordUnreadableOf,
    NoRecord,
    NoRecordOf,
    // The charts.
    MeanTitle,
    ExposureLineAxis,
    MeanCaption,
    MeanCaptionSeveral,
    LinearityTitle,
    DeviationAxis,
    LinearityCaption,
    PtcTitle,
    PtcCaption,
    SnrTitle,
    SignalAxis,
    SnrCaption,
    StabilityTitle,
    StabilityAxis,
    StabilityCaption,
    ChannelsTitle,
    ChannelMeanAxis,
    ChannelsCaption,
    EveryNth,
    // The bench's facts in the photon section.
    PixelPitch,
    LineTime,
    // Steps of a fit, as the colour channels' line says them.
    FitStepsOne,
    FitStepsMany,
    Count_
};

// The English of a word, with its "{n}" places: the only English of the report's own words.
const char* EnglishWord(ReportWord word);

class ReportLanguage {
public:
    virtual ~ReportLanguage() = default;
    // The page's `lang`.
    virtual const char* HtmlLang() const;
    // A word's pattern in the language.
    virtual std::string Pattern(ReportWord word) const;
    // A figure's label by its key (a sweep's figure or one in photons); `english` where the
    // language has none.
    virtual std::string Label(const std::string& key, const std::string& english) const;
    // The figures' table with its labels, reasons, notes and warnings in the language.
    virtual FigureTable Table(FigureTable table) const;
    // A figure's reason: the phrase `why` in the language, else `english` as it stands.
    virtual std::string Reason(const std::string& english, AnalysisPhrase why) const;
    virtual std::string Warning(const AnalysisWarning& warning) const;
    // The words of the non-uniformity section (the frame stacks' figures and charts).
    virtual const NonUniformityWords& NonUniformity() const;

    // The word with its places filled in order.
    std::string Say(ReportWord word, std::initializer_list<std::string> args = {}) const;
};

// The report in English: every word as EnglishWord gives it, the analysis' words as it says them.
const ReportLanguage& EnglishReport();

}  // namespace veltrane
