#pragma once
// The sweep charts as a standalone SVG document (UTF-8) that a browser shows.
#include <string>

#include "analysis/ChartModel.h"

namespace veltrane {

std::string SvgChart(const ChartModel& chart);

}  // namespace veltrane
