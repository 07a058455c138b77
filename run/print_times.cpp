#include "run/print_times.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/messages.h"
#include "core/number_text.h"
#include "run/sim_options.h"

namespace zyr::runtime {

std::string PrintIntervalProblem(double start, double finalTime, double interval)
{
    // A run without end: the grid from the start alone.
    const bool endless = !(std::fabs(finalTime) < kEndlessFinalTime);
    return endless ? PrintCountProblem(start, start, interval) : PrintCountProblem(start, finalTime, interval);
}

std::string PrintCountProblem(double start, double finalTime, double interval)
{
    if (std::isnan(interval)) return "The print interval is not a number.";
    if (!(interval > 0) || std::isinf(interval)) return {};
    if (finalTime > start) {
        const double span = finalTime - start;
        if (span / interval > kMaxPrintTimes) {
            // The numbers with the digits that tell them apart (an interval of 0.09999999 beside
            // the least of 0.1). A whole count: the print times of the grid after the start, and at
            // least one more than allowed (the stop time's own when the grid has just the limit).
            const double count = std::max(std::floor(span / interval), kMaxPrintTimes + 1.0);
            return "The print interval " + ShortestNumberText(interval) + " s gives " + CountNumberText(count) +
                   " print times from " + ShortestNumberText(start) +
                   " s to " + ShortestNumberText(finalTime) + " s; more than 1e8 are refused: the interval must be "
                   "at least " + ShortestNumberText(span / kMaxPrintTimes) + " s.";
        }
    }
    // The largest time of the run, where the grid is coarsest in doubles.
    const double last = !(std::fabs(finalTime) > std::fabs(start)) ? start : finalTime;
    const double later = std::fabs(last) + interval;
    if (!(later > std::fabs(last))) {
        return "The print interval " + ShortestNumberText(interval) + " s is too small to tell print times apart at " +
               ShortestNumberText(last) + " s.";
    }
    return {};
}

double NextGridPrintTime(double start, double interval, double t, double slack)
{
    const double after = t + slack;
    double n = std::floor((after - start) / interval) + 1.0;
    if (!(n >= 1.0)) n = 1.0;
    // The quotient rounds: one grid time either way is checked, no more.
    if (n > 1.0 && start + (n - 1.0) * interval > after) n -= 1.0;
    if (!(start + n * interval > after)) n += 1.0;
    const double next = start + n * interval;
    if (next > after) return next;
    return std::nextafter(after, std::numeric_limits<double>::infinity());
}

double TimeRoundingSlack(double a, double b, double step)
{
    const double spacing = 4.0 * std::numeric_limits<double>::epsilon() * (std::fabs(a) + std::fabs(b));
    return std::fmin(spacing, 1e-3 * step);
}

double NextFixedStepRecordTime(double start, double interval, double t, double finalTime)
{
    if (!(interval > 0)) return t;
    // (Within 1e-10 of the interval, or of the run where that is shorter, t is at the final time.)
    const double endSlack =
        std::fmax(1e-10 * std::fmin(interval, finalTime - start), TimeRoundingSlack(start, finalTime, interval));
    const bool finalAhead = finalTime - t > endSlack;
    // The final time caps the next print time only while it lies ahead of t. Deliberately not
    // once it is reached (a host that steps past it): capped there, the next print time would
    // stay at or before t, and every fixed step would write a record. From there on the print
    // times lie on the grid from the final time, as the variable-step road's do (the same grid
    // as the start's where the final time lies on it).
    const double origin = finalAhead ? start : finalTime;
    const double slack = std::fmax(1e-10 * interval, TimeRoundingSlack(origin, t, interval));
    const double next = NextGridPrintTime(origin, interval, t, slack);
    return finalAhead ? std::min(finalTime, next) : next;
}

}  // namespace zyr::runtime

extern "C" {

void CheckPrintInterval(ZYRSystem* system)
{
    if (!system || !system->options) return;
    const SImOptions* o = system->options;
    const std::string problem = zyr::runtime::PrintIntervalProblem(o->startTime, o->finalTime, o->printInterval);
    if (problem.empty()) return;
    FatalError(problem.c_str());
    ExitSimulation(1);
}

}  // extern "C"
