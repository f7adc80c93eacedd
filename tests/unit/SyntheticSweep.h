#pragma once
// Results rows of a simulated sweep for the tests of what reads them: a sensor with a linear
// response, a photon-transfer line and a hard clip, noiseless so every figure is known.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "results/ResultsFile.h"

namespace testing_sweep {

struct Sensor {
    double black = 16;         // DN at exposure line 0
    double response = 0.3;     // DN per exposure line
    double gain = 0.25;        // DN/e-
    double darkVariance = 16;  // DN^2
    double clip = 255;
    int steps = 10;
    int lineStep = 100;
    bool pairs = true;
    double shotDrift = 0.05;   // shot 2 reads this much above shot 1, in DN
};

inline double Round4(double v) { return std::round(v * 1e4) / 1e4; }

inline std::vector<veltrane::ResultRow> Rows(const Sensor& s = {}) {
    std::vector<veltrane::ResultRow> rows;
    for (int k = 1; k <= s.steps; ++k) {
        const int el = s.lineStep * k;
        const double ideal = s.black + s.response * el;
        const double mean = std::min(ideal, s.clip);
        const double variance = ideal < s.clip ? s.darkVariance + s.gain * (mean - s.black) : 0.5;
        for (int shot = 1; shot <= (s.pairs ? 2 : 1); ++shot) {
            const double m = std::min(mean + (shot == 2 ? s.shotDrift : 0.0), s.clip);
            veltrane::ResultRow r = veltrane::MissingRow(k, el, shot, "2026-12-17T09:" + std::to_string(10 + k) + ":0" + std::to_string(shot));
            r.file = "20261217" + std::to_string(100000 + k * 10 + shot) + "_RG-R.bmp";
            r.width = 64;
            r.height = 48;
            r.mean = Round4(m);
            r.meanBlue = Round4(m * 0.9);
            r.meanGreen = Round4(std::min(m * 1.1, s.clip));
            r.meanRed = Round4(m);
            r.saturatedPercent = ideal >= s.clip ? 100.0 : 0.0;
            if (shot == 2) r.temporalVariance = Round4(variance);
            r.line = rows.size() + 2;
            rows.push_back(r);
        }
    }
    return rows;
}

}  // namespace testing_sweep
