#pragma once
// Every text Veltrane adds to the original program's own, in the operator's language: English,
// or Traditional Chinese when the user's display language is Chinese. The original program's
// texts (the start-up box, the 設定 menu's 拍攝次數, the captions, the help lines, the error
// texts of rtl/) are not here: they read the same in both languages. Nor are the analysis' words
// (its reasons, warnings, figure labels and notes): their English is the analysis' own, and
// their Chinese is keyed by the same phrase and label (texts/AnalysisTexts).
// A text's arguments go where "{0}", "{1}", ... stand (rtl/Places.h), so each language keeps its
// own order.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace veltrane::texts {

enum class Language { English, Chinese };

// The language of a Windows language id (GetUserDefaultUILanguage): Chinese for any Chinese.
Language LanguageOfId(std::uint16_t langId);

// The language every Say() uses; English until the desktop sets it at start.
void UseLanguage(Language language);
Language CurrentLanguage();

enum class Txt : int {
    // The main window's menu and set-up.
    MenuWorkbook,
    MenuTiming,
    MenuResults,
    WritePointOutside,
    // How a window's title is quoted, and a typed text.
    QuotedTitle,
    QuotedText,
    // The status line.
    Progress,
    SweepFinished,
    SweepStopped,
    SweepFault,
    NoPanel,
    StepNote,
    NotSavingResults,
    RecordNotSaved,
    ShotsDiffer,
    // What ended a run (said after the place).
    PanelGone,
    PanelFieldsChanged,
    PanelNotAnswering,
    RegisterFieldHolds,
    ValueFieldHolds,
    WritePoint,
    CapturePoint,
    NoWindowUnder,
    UntitledWindowOver,
    WindowOver,
    CaptureSetAside,
    CaptureNotSetAside,
    CaptureNotRenamed,
    // A capture that did not come or cannot be read.
    CaptureClick,
    SecondCaptureClick,
    NoCaptureCame,
    CaptureStillWritten,
    CaptureUnreadable,
    PixelDataEndsEarly,
    // The timings and the settings file.
    TimingIgnoredOne,
    TimingIgnoredMany,
    TimingTitle,
    TimingAfterText,
    TimingAfterWriteClick,
    TimingBeforeCapture,
    TimingBetweenBurstClicks,
    TimingAfterCapture,
    TimingNotWhole,
    Ok,
    ResetToDefaults,
    Cancel,
    NotSaved,
    NoAppDataFolder,
    CannotMake,
    CannotCreate,
    CannotWrite,
    ResultsNamesInUse,
    SpreadsheetNoObject,
    // The Results window.
    ResultsTitle,
    SaveReport,
    CopyRows,
    OpenFolder,
    FigureColumn,
    ValueColumn,
    SavingStopped,
    ResultsFile,
    NoRunYet,
    NotSavedYet,
    WarningNote,
    NoAnalysis,
    NoStepsYet,
    NoPictureYet,
    WebPageFilter,
    AllFilesFilter,
    SaveReportTitle,
    CannotSaveReport,
    CannotAskWhere,
    NoReport,
    ReportOverRunFile,
    CannotOpenFolder,
    ThisRun,
    ChartMeanTitle,
    ChartExposureLine,
    ChartMeanDn,
    ChartPtcTitle,
    ChartTemporalVariance,
    SpatialHeading,
    SpatialChannel,
    // A request the exposure steps cannot make.
    PlanMaxNotPositive,
    PlanPartsNotPositive,
    PlanLeavesRange,
    PlanTooManyParts,
    // The characterisation: its menu item, dialog, boxes and ends.
    MenuCharacterise,
    CharacteriseTitle,
    CharacterisePoints,
    CharacteriseLargestLine,
    CharacteriseDarkFrames,
    CharacteriseStart,
    CharacteriseNotWhole,
    CharacteriseNoSetup,
    BoxCapOn,
    BoxCapOnAgain,
    BoxCapOff,
    CharacteriseFinished,
    CharacteriseCancelled,
    CharacteriseNoRange,
    CharacteriseNotSaturated,
    CharacteriseNoDark,
    CharacteriseReport,
    CharacteriseNoReport,
    // The bench's facts: the menu item, the dialog and its group, the fields, why a fact is refused.
    MenuBench,
    BenchTitle,
    BenchGroup,
    BenchIrradiance,
    BenchWavelength,
    BenchPixelPitch,
    BenchLineTime,
    BenchTemperature,
    BenchDeviceModel,
    BenchDeviceSerial,
    BenchOperator,
    BenchNotANumber,
    BenchNotPositive,
    BenchWavelengthOutside,
    BenchLineTimeOverSecond,
    BenchBelowAbsoluteZero,
    BenchTooLong,
    BenchControlCharacter,
    BenchNotSaved,
    CharacteriseStackFrames,
    Count_
};

struct Entry {
    Txt id;
    const char* english;
    const char* chinese;
};

// The whole catalogue, in Txt order (for its tests).
std::span<const Entry> Catalogue();

// The text in the current language (or the one given), its "{n}" filled from args in order.
std::string Say(Txt id, std::initializer_list<std::string_view> args = {});
std::string SayIn(Language language, Txt id, std::initializer_list<std::string_view> args = {});

}  // namespace veltrane::texts
