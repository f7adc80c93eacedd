#pragma once
// The sweep charts as a standalone SVG document (UTF-8) that a browser shows.
#include <string>

#include "report/ChartModel.h"

namespace veltrane {

std::string SvgChart(const ChartModel& chart);

// The same chart as an <svg> element to put inside an HTML page: no XML declaration, the
// `cssClass` on the element, and its first panel's title as the element's accessible name.
std::string SvgElement(const ChartModel& chart, const std::string& cssClass);

}  // namespace veltrane
