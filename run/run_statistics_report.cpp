// The run-statistics summary printed at the end of a run, with the closing lines of the
// performance log and the per-state step-control report.
#include "core/messages.h"
#include "run/perf_log.h"
#include "run/run_statistics.h"

// Each figure comes from the record the statistics functions fill during the run. The
// performance-log lines for step control and discontinuities are written before ClosePerfFile
// closes that log, and the step-control report comes last.
extern "C" void PrintRunStatistics(ZYRSystem* system)
{
    if (!system || !system->statistics) return;
    const RunStatistics* r = system->statistics;
    FPrintMessage(stdout, "\n\n----------------------- Run statistics -----------------------\n");
    FPrintMessage(stdout, "\nNumber of function evaluations  %lld\n", static_cast<long long>(r->functionEvaluations));
    FPrintMessage(stdout, "Number of Jacobian evaluations  %lld\n\n", static_cast<long long>(r->jacobianEvaluations));
    long long adamsTotal = 0;
    // An Adams count of -1 at order 1 marks a run with no Adams integrator: the whole block, its
    // total line included, is skipped and adamsTotal stays 0.
    if (r->adamsSteps[0] != -1) {
        for (int i = 0; i < ZYR_ADAMS_ORDERS; ++i) {
            // Unused orders are left out: counts {0, 40, 3, 0, ...} print orders 2 and 3 only,
            // with a total of 43.
            if (r->adamsSteps[i] == 0) continue;
            FPrintMessage(stdout, "Number of Adams steps order %d  %lld\n", i + 1,
                          static_cast<long long>(r->adamsSteps[i]));
            adamsTotal += r->adamsSteps[i];
        }
        FPrintMessage(stdout, "Total number of Adams steps is %lld\n\n", adamsTotal);
    }
    long long bdfTotal = 0;
    for (int i = 0; i < ZYR_BDF_ORDERS; ++i) {
        if (r->bdfSteps[i] == 0) continue;
        FPrintMessage(stdout, "Number of BDF steps order %d   %lld\n", i + 1, static_cast<long long>(r->bdfSteps[i]));
        bdfTotal += r->bdfSteps[i];
    }
    FPrintMessage(stdout, "Total number of BDF steps is  %lld\n\n", bdfTotal);
    // The steps of the fixed-step schemes count with those of the variable-step integrator.
    FPrintMessage(stdout, "Total number of successful steps   %lld\n",
                  adamsTotal + bdfTotal + static_cast<long long>(r->fixedSteps));
    // The two bounds keep their start values (1e30 and -1e30) until the variable-step integrator
    // records a step, so a run with fixed steps only prints neither bound nor the step-control
    // report.
    bool steps = r->maximumStep != -1e30 || r->minimumStep != 1e30;
    if (steps) {
        FPrintMessage(stdout, "Maximum integration step used      %g\n", r->maximumStep);
        FPrintMessage(stdout, "Minimum integration step used      %g\n", r->minimumStep);
    }
    FPrintMessage(stdout, "Discontinuities processed          %lld\n", static_cast<long long>(r->discontinuities));
    WritePerfStepControl(system);
    WritePerfDiscon(system);
    ClosePerfFile(system);
    if (steps) PrintStepControlReport(system);
    FPrintMessage(stdout, "\n\n--------------------------------------------------------------\n");
}
