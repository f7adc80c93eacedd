#pragma once
// The geometry of the sweep charts, in pixels with y growing downwards: everything a painter
// needs (axes, ticks with their texts, points, fit lines, the marked fit range), so that the
// SVG writer and the Results window's GDI painter draw the same chart.
//
// Panel 1: mean against exposure line, the linearity fit line and its range. Panel 2 (with
// burst pairs only): temporal variance against mean, the photon-transfer line and its range.
#include <optional>
#include <string>
#include <vector>

#include "analysis/SweepAnalysis.h"

namespace veltrane {

struct ChartTick {
    double at = 0;      // pixel position along its axis
    double value = 0;   // data value
    std::string text;   // six significant digits
};

struct ChartPoint {
    double x = 0, y = 0;
    bool inRange = false;  // used by the panel's fit
};

struct ChartSegment {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A linear scale from data values [min, max] to pixels [from, to].
struct ChartScale {
    double min = 0, max = 1;
    double from = 0, to = 1;
    double Map(double v) const { return from + (v - min) / (max - min) * (to - from); }
};

// One more set of points with its own colours, and its lines and model curve: the report's
// charts and the overlays of several sweeps.
struct ChartSeries {
    std::string name;
    std::string pointColour = "#1f5fa8", lineColour = "#c0392b";  // CSS colours
    std::vector<ChartPoint> points;
    std::vector<ChartSegment> lines;  // clipped to the plot area
    std::vector<ChartPoint> curve;    // a polyline inside the plot area
};

struct ChartPanel {
    std::string title, xLabel, yLabel;
    double left = 0, top = 0, right = 0, bottom = 0;  // the plot area
    ChartScale x, y;
    std::vector<ChartTick> xTicks, yTicks;
    std::vector<ChartPoint> points;
    std::optional<ChartSegment> fitLine;      // clipped to the plot area
    std::optional<ChartSegment> rangeBand;    // x0..x1 across the plot area's height
    std::vector<ChartSeries> series;          // drawn after `points`
    std::vector<ChartSegment> guides;         // reference lines (zero, identity), dashed
    bool logX = false, logY = false;          // the axis shows log10 of the data; ticks hold log10 values
};

struct ChartModel {
    int width = 0, height = 0;
    std::vector<ChartPanel> panels;
};

// A chart of `width` pixels, each panel `panelHeight` high, stacked downwards.
ChartModel BuildChart(const SweepAnalysis& analysis, int width = 800, int panelHeight = 380);

// Round tick values (1, 2 or 5 times a power of ten) covering [lo, hi]; the scale's min and
// max become the outer ticks.
std::vector<double> NiceTicks(double lo, double hi, int target = 6);

// The part of y = a + b x for x in [xFrom, xTo] inside the panel's data window, as pixels;
// nothing when no part of it lies there or the line is not finite.
std::optional<ChartSegment> ClipLine(const ChartPanel& p, double a, double b, double xFrom, double xTo);

}  // namespace veltrane
