#pragma once
// The Results window: the rows of the current or last run in a report list, where they are
// being saved (or why they are not), the chart of mean against exposure line (and the photon
// transfer with burst pairs) and the figures of the sweep analysis, all updated as each step
// lands. The figures read as a person writes them (label, value with its uncertainty and unit),
// with the reasons of missing figures and the analysis' warnings under them. Ctrl+C copies the
// rows as tab-separated text; "Open folder" shows the results folder; "Save report…" writes the
// run's HTML data sheet.
#include <optional>
#include <string>

#include "analysis/Spatial.h"
#include "results/SweepRecord.h"
#include "app/ChartView.h"
#include "winui/BitmapButton.h"
#include "winui/Form.h"
#include "winui/Label.h"
#include "winui/ListView.h"
#include "winui/TextBlock.h"

namespace veltrane {

class ResultsWindow final : public winui::Form, public SweepRecord::Listener {
public:
    // Built hidden; listens to `record` for its lifetime.
    explicit ResultsWindow(SweepRecord& record);
    ~ResultsWindow() override;

    winui::Label whereLabel;
    winui::BitmapButton reportButton;
    winui::BitmapButton copyButton;
    winui::BitmapButton folderButton;
    winui::ListView rowList;
    ChartView chart;
    winui::ListView figureList;
    winui::TextBlock notes;  // figures without value and why, then the warnings

    // The rows with their header, tab-separated, lines ending in CR LF: what Ctrl+C copies.
    std::wstring RowsAsText() const;
    void CopyRows();
    void OpenFolder();
    // Asks where (the results file's name with ".html" beside it, by default), then saves.
    void AskAndSaveReport();
    // The report of the rows so far, with the run's record as the run holds it (never read back
    // from its file); written through a temporary file, never over the results file or its record.
    void SaveReport(const std::wstring& path);

    // The frame stacks' figures of the run shown (after the sweep's figures) and put in its
    // report; nothing to show none. Kept until the next run starts.
    void ShowSpatial(std::optional<SpatialResult> spatial);

    void RunStarted(const SweepRecord&) override;
    void RowAdded(const SweepRecord&, std::size_t index) override;
    void RunEnded(const SweepRecord&) override;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void Arrange();
    void ShowWhere();
    // Chart and figures from all rows so far.
    void Analyse();
    void AddRowToList(const ResultRow& row);
    // The stacks' figures after the others, and their note; `shown` makes a text fit the font.
    template <class Shown>
    void AddSpatialFigures(const Shown& shown, std::string& notes);
    void PaintNow();

    SweepRecord& record_;
    std::optional<SpatialResult> spatial_;
};

}  // namespace veltrane
