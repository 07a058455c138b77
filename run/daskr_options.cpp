// The runtime's DASKR option defaults (see daskr_options.h).
#include "run/daskr_options.h"

#include <climits>
#include <string>

#include "core/messages.h"
#include "core/numeric_routines.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "solvers/daskr/daskr.h"

namespace {

// What InitDaskrOptions hands to InitDaskrWork.
struct KeptOptions {
    int maxl = 0;
    int kmp = 0;
    int nrmax = 5;
    int lenwp = 0;
    int leniwp = 0;
    double epli = 0.05;
};

KeptOptions g_kept;

int MaxOrder()
{
    ZYRSystem* s = GetCurrentSystem();
    return s && s->runFlags ? s->runFlags->maxDaeOrder : 5;
}

// The lengths grow as n squared: a size whose lengths an int cannot hold is refused, since the
// lengths would wrap to negative or short values.
[[noreturn]] void RefuseSize(int n)
{
    const std::string text = "The iterative DAE solver cannot work on " + std::to_string(n) +
                             " equations: its work arrays would be longer than the largest array length.";
    FatalError(text.c_str());
    ExitSimulation(1);  // a fatal-message hook may return
}

}  // namespace

extern "C" {

void InitDaskrOptions(int* ipar, double* rpar, int* info, double* rwork, int* iwork, int* lrw, int* liw, int n)
{
    // Beyond this size even the 64-bit products below overflow (n = INT_MAX gives about 1.4e19);
    // the lengths an int can hold end far below it.
    if (n > 46340) RefuseSize(n);
    const int m = MaxOrder();
    ipar[0] = n - 1;
    ipar[1] = n - 1;
    ipar[2] = n;
    ipar[3] = n;
    ipar[4] = 2;
    ipar[5] = n - 1;
    ipar[6] = 1;
    ipar[7] = 1;
    ipar[8] = 1;
    ipar[9] = 0;
    ipar[10] = 1;
    rpar[0] = 0.005;
    rpar[1] = 0.05;

    const long long nn = n;
    const long long lenwpWide = nn * (3 * nn + 2), leniwpWide = 5 * nn * nn + 7 * nn + 1;
    if (lenwpWide > INT_MAX || leniwpWide > INT_MAX) RefuseSize(n);
    const int lenwp = static_cast<int>(lenwpWide);
    const int leniwp = static_cast<int>(leniwpWide);
    iwork[26] = lenwp;
    iwork[27] = leniwp;
    g_kept.maxl = n;
    g_kept.kmp = n;
    g_kept.nrmax = 5;
    g_kept.lenwp = lenwp;
    g_kept.leniwp = leniwp;
    g_kept.epli = 0.05;

    for (int k = 0; k < 20; ++k) info[k] = 0;
    info[6] = 1;
    if (m != 5) info[8] = 1;
    info[11] = 1;
    info[12] = 1;
    info[14] = 1;
    info[15] = 1;
    info[17] = 1;

    rwork[1] = 1e30;
    rwork[2] = 0.001;

    // The Krylov method's lengths for MAXL = KMP = n (IWORK(24), IWORK(25)), the preconditioner's
    // work and the ID vector of INFO(16); the maximum order is m (DASKR's default 5 without
    // INFO(9), IWORK(3) = m with it); no root functions. The direct method's lengths would be too
    // short for the Krylov method chosen here, and DASKR would refuse the call.
    const zyr::solvers::daskr::KrylovWorkLengths lengths =
        zyr::solvers::daskr::KrylovLengths(n, m, 0, g_kept.maxl, g_kept.kmp, lenwp, leniwp, info);
    if (lengths.real > INT_MAX || lengths.integer > INT_MAX || lengths.krylov > INT_MAX) RefuseSize(n);
    *lrw = static_cast<int>(lengths.real);
    *liw = static_cast<int>(lengths.integer);
}

void InitDaskrWork(int* iwork, double* rwork, const int* info, const int* algflags, int n, int differential)
{
    for (int i = 0; i < n; ++i) iwork[40 + i] = (i < differential || !algflags || algflags[i] == 0) ? 1 : -1;
    iwork[2] = MaxOrder();
    rwork[1] = 1e30;
    iwork[23] = g_kept.maxl;
    iwork[24] = g_kept.kmp;
    iwork[25] = g_kept.nrmax;
    iwork[26] = g_kept.lenwp;
    iwork[27] = g_kept.leniwp;
    if (info[16] > 0) {
        iwork[31] = 10;
        iwork[32] = 6;
        iwork[33] = 5;
        iwork[34] = 0;
        double uround = unitroundoff();
        double expo = 2.0 / 3.0;
        rwork[13] = SafePow(&uround, &expo);
        rwork[14] = 0.01;
    }
    rwork[9] = g_kept.epli;
}

}  // extern "C"
