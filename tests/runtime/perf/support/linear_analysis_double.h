/*
 * Call counts, run times and the switch read by the linear-analysis double.
 */
#pragma once

namespace zyr::test {

struct LinearAnalysisCalls {
    bool active = false;
    int inits = 0;
    int ends = 0;
    double startTime = 0;
    double finalTime = 0;
};

LinearAnalysisCalls& LinearAnalysisDouble();

}  // namespace zyr::test
