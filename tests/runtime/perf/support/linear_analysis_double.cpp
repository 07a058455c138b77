// Test double of the automatic linear analysis for the performance-log tests: records the
// calls the log makes and lets a test switch the analysis on. The definitions are weak, so
// that the linear analysis itself takes their place once it is linked into these tests; the
// expectations on the recorded calls then have to move to the real analysis.
#include "tests/runtime/perf/support/linear_analysis_double.h"

namespace zyr::test {

LinearAnalysisCalls& LinearAnalysisDouble()
{
    static LinearAnalysisCalls calls;
    return calls;
}

}  // namespace zyr::test

extern "C" {

__attribute__((weak)) void ALA_Init(double startTime, double finalTime)
{
    auto& d = zyr::test::LinearAnalysisDouble();
    ++d.inits;
    d.startTime = startTime;
    d.finalTime = finalTime;
}

__attribute__((weak)) int ALA_IsActive(void) { return zyr::test::LinearAnalysisDouble().active ? 1 : 0; }

__attribute__((weak)) void ALA_End(void) { ++zyr::test::LinearAnalysisDouble().ends; }

}  // extern "C"
