#pragma once
// The sweep chart of the Results window, painted with GDI from the same geometry as the SVG
// chart (analysis/ChartModel): mean against exposure line, and with burst pairs the photon
// transfer. Points show as soon as steps land; the fit lines and their ranges once a fit exists.
#include <optional>
#include <string>

#include "analysis/SweepAnalysis.h"
#include "winui/Control.h"
#include "winui/Handles.h"

namespace veltrane {

class ChartView final : public winui::Control {
public:
    ChartView(winui::Form& form, winui::DesignRect rect);

    // A full analysis: points, fits and ranges.
    void ShowAnalysis(const SweepAnalysis& analysis);
    // Steps without a fit yet (or where none can be formed): points only.
    void ShowSteps(std::vector<SweepStep> steps);
    // Nothing to draw: the text says why.
    void ShowNothing(std::string why);
    // Paints now, also while a run keeps the message loop from turning.
    void Redraw();

protected:
    bool DrawItem(const DRAWITEMSTRUCT& dis) override;
    void Layout() override;

private:
    void MakeFonts();

    std::optional<SweepAnalysis> analysis_;
    bool fitted_ = false;
    std::string why_;
    winui::UniqueFont text_, bold_, vertical_;
};

}  // namespace veltrane
