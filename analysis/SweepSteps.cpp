// Rows to steps: the rows of a results file gathered into exposure steps as they stream past,
// and the steps' order by exposure line.
#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "analysis/AnalysisParts.h"
#include "analysis/SweepAnalysis.h"
#include "results/ResultsFormatError.h"

namespace veltrane {

namespace {

// Where a phase's steps go among all: the range search, the dark pairs, then the sweep.
std::size_t PhaseRank(RowPhase phase) { return phase == RowPhase::Range ? 0 : phase == RowPhase::Dark ? 1 : 2; }

struct StepKey {
    std::size_t rank;
    std::int64_t step;
    auto operator<=>(const StepKey&) const = default;
};
StepKey KeyOf(const SweepStep& s) { return {PhaseRank(s.phase), s.step}; }

}  // namespace

SweepStepsBuilder::Entry& SweepStepsBuilder::Find(RowPhase phase, std::int64_t step) {
    const StepKey key{PhaseRank(phase), step};
    const auto keyOf = [](const Entry& e) { return StepKey{e.rank, e.step}; };
    const auto fresh = [&]() -> Entry& {
        entries_.emplace_back();
        entries_.back().step = step;
        entries_.back().rank = static_cast<std::uint8_t>(key.rank);
        return entries_.back();
    };
    if (ascending_) {
        if (!entries_.empty() && keyOf(entries_.back()) == key) return entries_.back();
        if (entries_.empty() || keyOf(entries_.back()) < key) return fresh();
        // An earlier step again: from here on, look steps up by an index.
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                         [&](const Entry& e, const StepKey& k) { return keyOf(e) < k; });
        if (it != entries_.end() && keyOf(*it) == key) return *it;
        ascending_ = false;
        index_[PhaseRank(RowPhase::Sweep)].reserve(entries_.size() * 2);
        for (std::size_t i = 0; i < entries_.size(); ++i) index_[entries_[i].rank].emplace(entries_[i].step, i);
    }
    const auto [it, added] = index_[key.rank].try_emplace(step, entries_.size());
    if (added) fresh();
    return entries_[it->second];
}

namespace {

// About a megabyte of steps.
constexpr std::size_t kStepsBetweenReturns = (std::size_t{1} << 20) / sizeof(SweepStep);

// What the heap holds free goes back to the system: freed small blocks otherwise stay with the
// process (glibc's heap; elsewhere nothing is asked).
void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// A line number as an entry keeps it.
std::uint32_t Kept(std::size_t line) { return static_cast<std::uint32_t>(std::min<std::size_t>(line, 0xFFFFFFFEu)); }

}  // namespace

void SweepStepsBuilder::Add(const ResultRow& row) {
    // A pair taken for dark that turned out lit is neither dark nor part of the sweep; the
    // stacks' frames are the non-uniformity's own (their figures are kept beside the file).
    if (row.phase == RowPhase::Rejected || row.phase == RowPhase::StackDark || row.phase == RowPhase::StackLit) return;
    Entry& e = Find(row.phase, row.step);
    // Only a failure spells the step out.
    const auto where = [&] {
        return (row.phase == RowPhase::Sweep ? std::string() : std::string(PhaseText(row.phase)) + " ") + "step " +
               std::to_string(row.step);
    };
    const std::uint32_t firstLine = e.FirstLine();
    if (firstLine == 0) {
        e.exposureLine = row.exposureLine;
    } else if (e.exposureLine != row.exposureLine) {
        throw ResultsFormatError(row.line, where() + " has exposure line " + std::to_string(row.exposureLine) + " here but " +
                                               std::to_string(e.exposureLine) + " on line " + std::to_string(firstLine));
    }
    const int shotIndex = row.shot == 2 ? 1 : 0;
    std::uint32_t& shotLine = e.shotLine[shotIndex];
    if (shotLine != 0)
        throw ResultsFormatError(row.line, where() + " has a second row for shot " + std::to_string(row.shot) +
                                               " (the first is on line " + std::to_string(shotLine) + ")");
    shotLine = std::max<std::uint32_t>(Kept(row.line), 1);
    if (e.firstShot == 0) e.firstShot = static_cast<std::uint8_t>(shotIndex + 1);
    if (row.width && row.height && *row.width > 0 && *row.height > 0 && e.samples == 0)
        e.samples = 3 * static_cast<std::uint64_t>(*row.width) * static_cast<std::uint64_t>(*row.height);
    if (!row.mean) {
        if (e.captured != kNone) captured_[e.captured].samples = e.samples;
        return;
    }
    if (e.captured == kNone) {
        e.captured = static_cast<std::uint32_t>(captured_.size());
        captured_.emplace_back();
        SweepStep& fresh = captured_.back();
        fresh.step = e.step;
        fresh.exposureLine = e.exposureLine;
        fresh.phase = row.phase;
    }
    SweepStep& s = captured_[e.captured];
    s.samples = e.samples;
    (row.shot == 2 ? s.secondShotMean : s.firstShotMean) = row.mean;
    // Sums until Take(): the same additions, in the same order, as summing apart.
    s.mean += *row.mean;
    ++e.means;
    if (row.meanBlue && row.meanGreen && row.meanRed) {
        if (!s.channelMeans) s.channelMeans = std::array<double, 3>{0, 0, 0};
        (*s.channelMeans)[0] += *row.meanBlue;
        (*s.channelMeans)[1] += *row.meanGreen;
        (*s.channelMeans)[2] += *row.meanRed;
        ++e.channelMeans;
    }
    const auto largest = [](rtl::OptionalDouble& into, const std::optional<double>& v) {
        if (v && (!into || *v > *into)) into = *v;
    };
    largest(s.zeroPercent, row.zeroPercent);
    largest(s.saturatedPercent, row.saturatedPercent);
    if (row.temporalVariance) {
        if (s.temporalVariance)
            throw ResultsFormatError(row.line, where() + " has a second temporal_variance (the first is on line " +
                                                   std::to_string(e.shotLine[e.varianceShot - 1]) + ")");
        s.temporalVariance = row.temporalVariance;
        e.varianceShot = static_cast<std::uint8_t>(shotIndex + 1);
        if (row.temporalVarianceBlue && row.temporalVarianceGreen && row.temporalVarianceRed)
            s.channelVariances = std::array<double, 3>{*row.temporalVarianceBlue, *row.temporalVarianceGreen,
                                                       *row.temporalVarianceRed};
        s.spatialVariance = row.spatialVariance;
        s.differenceNeighbourCorrelation = row.differenceNeighbourCorrelation;
    }
}

std::size_t SweepStepsBuilder::HeldBytes() const {
    std::size_t triples = 0;
    for (const SweepStep& s : captured_) triples += (s.channelMeans ? 1 : 0) + (s.channelVariances ? 1 : 0);
    std::size_t indexed = 0;
    for (const auto& index : index_) indexed += index.size();
    return entries_.size() * sizeof(Entry) + captured_.size() * sizeof(SweepStep) +
           triples * sizeof(rtl::OptionalTriple::Triple) +
           indexed * (sizeof(std::pair<const std::int64_t, std::size_t>) + 2 * sizeof(void*));
}

std::vector<SweepStep> SweepStepsBuilder::Take() {
    // The sums become averages while the entries still hold the counts.
    for (const Entry& e : entries_) {
        if (e.captured == kNone) continue;
        SweepStep& s = captured_[e.captured];
        s.mean /= e.means;
        if (s.channelMeans) {
            if (e.channelMeans == e.means)
                for (double& m : *s.channelMeans) m /= e.means;
            else
                s.channelMeans.reset();
        }
    }
    for (auto& index : index_) index = {};
    entries_ = {};
    if (!ascending_)
        std::sort(captured_.begin(), captured_.end(),
                  [](const SweepStep& x, const SweepStep& y) { return KeyOf(x) < KeyOf(y); });
    ascending_ = true;
    std::vector<SweepStep> steps;
    // Reserved memory is only touched as the steps move in, while the deque gives its blocks
    // back; the heap is asked to hand what they held back to the system as it goes, so the
    // steps are never held twice.
    steps.reserve(captured_.size());
    while (!captured_.empty()) {
        steps.push_back(std::move(captured_.front()));
        captured_.pop_front();
        if (steps.size() % kStepsBetweenReturns == 0) ReturnFreedMemory();
    }
    captured_ = {};
    return steps;
}

std::vector<SweepStep> SweepStepsOf(const std::vector<ResultRow>& rows) {
    SweepStepsBuilder builder;
    for (const auto& row : rows) builder.Add(row);
    return builder.Take();
}

std::optional<LineFit> FitPoints(const std::vector<std::array<double, 2>>& points) {
    std::vector<rtl::FitPoint> pts;
    pts.reserve(points.size());
    for (const auto& p : points) pts.push_back({p[0], p[1]});
    return rtl::FitLine(pts);
}

namespace parts {

std::vector<std::size_t> ByExposure(const std::vector<SweepStep>& steps) {
    std::vector<std::size_t> order(steps.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return steps[x].exposureLine < steps[y].exposureLine; });
    return order;
}

std::size_t LargestStep(const std::vector<SweepStep>& steps, const std::function<std::optional<double>(std::size_t)>& value) {
    std::size_t best = steps.size();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto v = value(i);
        if (!v) continue;
        if (best == steps.size() || *v > *value(best)) best = i;
    }
    return best;
}

std::pair<std::vector<std::size_t>, std::size_t> UsableOrder(const std::vector<SweepStep>& steps, std::size_t index,
                                                             const std::function<bool(const SweepStep&)>& usable) {
    std::vector<std::size_t> order;
    std::size_t at = 0;
    for (std::size_t i : ByExposure(steps)) {
        if (!usable(steps[i]) && i != index) continue;
        if (i == index) at = order.size();
        order.push_back(i);
    }
    return {order, at};
}

}  // namespace parts

}  // namespace veltrane
