#include "analysis/SweepRecord.h"

#include <utility>

namespace veltrane {

void SweepRecord::StartRun(std::string resultsPath, std::string savingProblem) {
    rows_.clear();
    resultsPath_ = std::move(resultsPath);
    savingProblem_ = std::move(savingProblem);
    running_ = true;
    for (Listener* l : std::vector<Listener*>(listeners_)) l->RunStarted(*this);
}

void SweepRecord::Add(ResultRow row) {
    rows_.push_back(std::move(row));
    for (Listener* l : std::vector<Listener*>(listeners_)) l->RowAdded(*this, rows_.size() - 1);
}

void SweepRecord::EndRun() {
    running_ = false;
    for (Listener* l : std::vector<Listener*>(listeners_)) l->RunEnded(*this);
}

}  // namespace veltrane
