#pragma once
// Every word of the report's "Non-uniformity" section, in one place, so that the section is said
// in the report's language (ReportLanguage::NonUniformity). "{n}" marks where a number or name
// goes (rtl/Places.h). The English is the member initialisers.
#include <array>

namespace veltrane {

struct NonUniformityWords {
    const char* heading = "Non-uniformity";
    const char* intro = "From {0} dark and {1} lit frames of {2} \u00D7 {3} pixels: the mean image of each stack, its "
                        "spatial variance less the temporal noise's share, split into row, column and pixel parts "
                        "(EMVA 1288 Release 4.0 Linear; docs/ANALYSIS.md defines each figure).";
    const char* figure = "Figure";
    const char* allChannels = "All channels";
    const char* value = "Value";
    const char* key = "Key";
    std::array<const char*, 3> channels = {"Blue", "Green", "Red"};
    const char* darkFrames = "Dark frames";
    const char* litFrames = "Lit frames";
    const char* width = "Width";
    const char* height = "Height";
    const char* darkMean = "Dark mean";
    const char* litMean = "Lit mean";
    const char* temporalDark = "Temporal noise in the dark";
    const char* temporalLit = "Temporal noise in the light";
    const char* dsnu = "DSNU";
    const char* dsnuRow = "DSNU, row part";
    const char* dsnuCol = "DSNU, column part";
    const char* dsnuPixel = "DSNU, pixel part";
    const char* prnu = "PRNU";
    const char* prnuRow = "PRNU, row part";
    const char* prnuCol = "PRNU, column part";
    const char* prnuPixel = "PRNU, pixel part";
    const char* defectsDark = "Defect pixels in the dark";
    const char* defectsLit = "Defect pixels in the light";
    const char* pixelsUnit = "pixels";
    const char* upperLimitNote = "\u201C<\u201D: only an upper limit; the variance under the root, less the temporal "
                                 "noise's share, came out below zero.";
    const char* dark = "dark";
    const char* lit = "lit";
    const char* rowProfileDark = "Row profile, dark";
    const char* rowProfileLit = "Row profile, lit";
    const char* columnProfileDark = "Column profile, dark";
    const char* columnProfileLit = "Column profile, lit";
    const char* rowAxis = "row (from the top)";
    const char* columnAxis = "column (from the left)";
    const char* meanAxis = "mean (DN)";
    const char* rowProfileCaption = "Mean of each row of the {0} mean image (all colour bytes): a row pattern shows here.";
    const char* columnProfileCaption =
        "Mean of each column of the {0} mean image (all colour bytes): a column pattern shows here.";
    const char* profileCut = " Where the lines are more than the chart's width, each stretch shows its lowest and highest.";
    const char* horizontal = "Horizontal spectrogram";
    const char* vertical = "Vertical spectrogram";
    const char* frequencyAxis = "frequency (cycles per pixel)";
    const char* spectrumAxis = "amplitude (DN)";
    const char* horizontalCaption = "Spectrogram along the rows of both mean images, less the temporal noise: a pattern "
                                    "repeating every n columns stands out at 1/n cycles per pixel.";
    const char* verticalCaption = "Spectrogram down the columns of both mean images, less the temporal noise: a pattern "
                                  "repeating every n rows stands out at 1/n cycles per pixel.";
    const char* darkHistogram = "Defect histogram, dark";
    const char* litHistogram = "Defect histogram, lit";
    const char* darkDeviationAxis = "mean less its 5\u00D75 surroundings' (DN)";
    const char* litDeviationAxis = "response less its 5\u00D75 surroundings' (DN)";
    const char* countAxis = "pixels";
    const char* darkHistogramCaption = "How many pixels of the dark mean image stand how far from their surroundings, "
                                       "in bins of {0} DN, the count logarithmic: hot pixels form the tail to the right.";
    const char* litHistogramCaption = "How many pixels' response (lit mean less dark mean) stands how far from their "
                                      "surroundings', in bins of {0} DN, the count logarithmic: dead and weak pixels form "
                                      "the tail to the left.";
    const char* defectHeading = "Defect pixels";
    const char* noDefect = "No defect pixel.";
    const char* defectColumns[5] = {"x", "y", "Stack", "Mean (DN)", "Deviation (DN)"};
    const char* defectFirst = "The first {0} of {1} defect pixels (x the column from the left, y the row from the top, "
                              "both from 0).";
    const char* defectAll = "The {0} defect pixels (x the column from the left, y the row from the top, both from 0).";
    const char* defectFile = "The whole list is in {0}.";
};

}  // namespace veltrane
