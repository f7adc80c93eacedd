#pragma once
// The bench's facts worded for the operator: each fact's field caption, and why a typed fact is
// refused, naming the field.
#include <string>
#include <string_view>

#include "results/BenchFacts.h"
#include "texts/Catalogue.h"

namespace veltrane::texts {

// "Wavelength (nm)": the caption of the fact's field, in the record's order of the facts.
Txt BenchCaption(BenchFact fact);

// "Wavelength (nm): "1500" is outside 200 to 1200 nm"; empty for BenchProblem::None.
std::string BenchRefusedText(BenchFact fact, std::string_view text, BenchProblem problem);

}  // namespace veltrane::texts
