#include "report/SvgChart.h"

#include <charconv>

namespace veltrane {

namespace {

// Pixel coordinates with two decimals, '.' whatever the locale.
std::string Px(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr);
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Line(double x0, double y0, double x1, double y1, const char* style) {
    return "<line x1=\"" + Px(x0) + "\" y1=\"" + Px(y0) + "\" x2=\"" + Px(x1) + "\" y2=\"" + Px(y1) + "\" " + style + "/>\n";
}

std::string Text(double x, double y, const std::string& text, const char* style) {
    return "<text x=\"" + Px(x) + "\" y=\"" + Px(y) + "\" " + style + ">" + Escaped(text) + "</text>\n";
}

void Panel(std::string& out, const ChartPanel& p) {
    if (p.rangeBand)
        out += "<rect x=\"" + Px(p.rangeBand->x0) + "\" y=\"" + Px(p.top) + "\" width=\"" +
               Px(p.rangeBand->x1 - p.rangeBand->x0) + "\" height=\"" + Px(p.bottom - p.top) +
               "\" fill=\"#dbe9f6\"/>\n";
    for (const auto& t : p.xTicks) {
        out += Line(t.at, p.top, t.at, p.bottom, "stroke=\"#e4e4e4\"");
        out += Text(t.at, p.bottom + 18, t.text, "class=\"tick x\" text-anchor=\"middle\"");
    }
    for (const auto& t : p.yTicks) {
        out += Line(p.left, t.at, p.right, t.at, "stroke=\"#e4e4e4\"");
        out += Text(p.left - 6, t.at + 4, t.text, "class=\"tick y\" text-anchor=\"end\"");
    }
    out += "<rect x=\"" + Px(p.left) + "\" y=\"" + Px(p.top) + "\" width=\"" + Px(p.right - p.left) + "\" height=\"" +
           Px(p.bottom - p.top) + "\" class=\"frame\" fill=\"none\" stroke=\"#333\"/>\n";
    for (const auto& g : p.guides) out += Line(g.x0, g.y0, g.x1, g.y1, "stroke=\"#777\" stroke-dasharray=\"4 3\"");
    if (p.fitLine) out += Line(p.fitLine->x0, p.fitLine->y0, p.fitLine->x1, p.fitLine->y1, "stroke=\"#c0392b\" stroke-width=\"1.5\"");
    for (const auto& pt : p.points)
        out += "<circle cx=\"" + Px(pt.x) + "\" cy=\"" + Px(pt.y) + "\" r=\"3.5\" " +
               (pt.inRange ? "fill=\"#1f5fa8\"" : "fill=\"white\" stroke=\"#1f5fa8\"") + "/>\n";
    for (const auto& s : p.series) {
        const std::string colour = Escaped(s.pointColour), line = Escaped(s.lineColour);
        const std::string lineStyle = "class=\"fit\" stroke=\"" + line + "\" stroke-width=\"1.5\"";
        for (const auto& l : s.lines) out += Line(l.x0, l.y0, l.x1, l.y1, lineStyle.c_str());
        if (s.curve.size() >= 2) {
            out += "<polyline class=\"fit\" fill=\"none\" stroke=\"" + line + "\" stroke-width=\"1.5\" points=\"";
            for (std::size_t i = 0; i < s.curve.size(); ++i) out += (i ? " " : "") + Px(s.curve[i].x) + " " + Px(s.curve[i].y);
            out += "\"/>\n";
        }
        for (const auto& pt : s.points)
            out += "<circle class=\"point\" cx=\"" + Px(pt.x) + "\" cy=\"" + Px(pt.y) + "\" r=\"3.5\" " +
                   (pt.inRange ? "fill=\"" + colour + "\"" : "fill=\"white\" stroke=\"" + colour + "\"") + "/>\n";
    }
    out += Text((p.left + p.right) / 2, p.top - 14, p.title, "class=\"title\" text-anchor=\"middle\" font-weight=\"bold\"");
    out += Text((p.left + p.right) / 2, p.bottom + 40, p.xLabel, "class=\"axis-label x\" text-anchor=\"middle\"");
    const double cy = (p.top + p.bottom) / 2;
    out += "<text class=\"axis-label y\" x=\"0\" y=\"0\" text-anchor=\"middle\" transform=\"translate(" + Px(p.left - 58) + " " + Px(cy) +
           ") rotate(-90)\">" + Escaped(p.yLabel) + "</text>\n";
}

// `attributes` go on the <svg> element; the font is the page's when the chart sits in one.
std::string Svg(const ChartModel& chart, const std::string& attributes) {
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(chart.width) +
                      "\" height=\"" + std::to_string(chart.height) + "\" viewBox=\"0 0 " + std::to_string(chart.width) +
                      " " + std::to_string(chart.height) + "\"" + attributes + ">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    for (const auto& p : chart.panels) Panel(out, p);
    out += "</svg>\n";
    return out;
}

}  // namespace

std::string SvgChart(const ChartModel& chart) { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + Svg(chart, " font-family=\"sans-serif\" font-size=\"12\""); }

std::string SvgElement(const ChartModel& chart, const std::string& cssClass) {
    const std::string name = chart.panels.empty() ? std::string("chart") : chart.panels.front().title;
    return Svg(chart, " class=\"" + Escaped(cssClass) + "\" role=\"img\" aria-label=\"" + Escaped(name) + "\"");
}

}  // namespace veltrane
