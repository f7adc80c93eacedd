#include "texts/BenchTexts.h"

#include "rtl/SafeText.h"

namespace veltrane::texts {

Txt BenchCaption(BenchFact fact) {
    switch (fact) {
    case BenchFact::Irradiance: return Txt::BenchIrradiance;
    case BenchFact::Wavelength: return Txt::BenchWavelength;
    case BenchFact::PixelPitch: return Txt::BenchPixelPitch;
    case BenchFact::LineTime: return Txt::BenchLineTime;
    case BenchFact::Temperature: return Txt::BenchTemperature;
    case BenchFact::DeviceModel: return Txt::BenchDeviceModel;
    case BenchFact::DeviceSerial: return Txt::BenchDeviceSerial;
    case BenchFact::Operator: return Txt::BenchOperator;
    }
    return Txt::BenchGroup;
}

std::string BenchRefusedText(BenchFact fact, std::string_view text, BenchProblem problem) {
    Txt why = Txt::BenchNotANumber;
    switch (problem) {
    case BenchProblem::None: return {};
    case BenchProblem::NotANumber: why = Txt::BenchNotANumber; break;
    case BenchProblem::NotPositive: why = Txt::BenchNotPositive; break;
    case BenchProblem::WavelengthOutside: why = Txt::BenchWavelengthOutside; break;
    case BenchProblem::LineTimeOverSecond: why = Txt::BenchLineTimeOverSecond; break;
    case BenchProblem::BelowAbsoluteZero: why = Txt::BenchBelowAbsoluteZero; break;
    case BenchProblem::TooLong: why = Txt::BenchTooLong; break;
    case BenchProblem::ControlCharacter: why = Txt::BenchControlCharacter; break;
    }
    // Quoted short, control characters shown: a pasted page or a stray tab stays readable.
    return Say(why, {Say(BenchCaption(fact)), Say(Txt::QuotedText, {rtl::QuotedField(text)})});
}

}  // namespace veltrane::texts
