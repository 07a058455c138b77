// Multiple 3-D splines: a family of multiple splines over levels of a third variable.
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "numerics/interpolation_kernel.h"
#include "numerics/multiple_spline.h"
#include "runtime/at_end.h"
#include "runtime/messages.h"

namespace {

using zyr::numerics::ApplyHeldInterval;
using zyr::numerics::LocateInterval;

// Held intervals in z of getm3dspl_, getmspdz_, getm3dspdy_ and getm3dspdx_.
enum { kValue = 0, kDz = 1, kDy = 2, kDx = 3 };

// One record per 3-D spline: a 2-D multiple spline handle for each z level, the levels themselves,
// and the end rules used outside them.
struct MultiSpline3d {
    int nz = 0;
    std::vector<double> levels;
    // handles[i] belongs to levels[i]. Both are sorted together so that the levels increase.
    std::vector<int> handles;
    // Marks the record as taken, so creation does not hand it out again. It is set before the
    // levels are built, while nz stays 0 until creation succeeds.
    bool hasArrays = false;
    // End rules from the caller's indicators (1 to 3). A value of 1 extrapolates linearly from the
    // two outer levels, and any other value holds the outer level's value. A top of 3 also wraps z
    // periodically.
    int top = 2;
    int bottom = 2;
    // The last interval used by each lookup routine, indexed by kValue..kDx. A value of -2 means
    // there is no previous interval.
    int held[4] = {-2, -2, -2, -2};
    // The period used for wrapping: |last level - first level|.
    double range = 0.0;
};

// Created on the first creation and deleted by FreeMultiSplines3d at the end of the run, so
// handles are valid only until then.
std::vector<MultiSpline3d>* g_multi3d = nullptr;
int Count() { return g_multi3d ? static_cast<int>(g_multi3d->size()) : 0; }

// Returns the record only for an index that was created and not freed. Otherwise it ends the
// simulation, since the value routines have no error return.
MultiSpline3d& CheckHandle(const int* handle, const char* routine, const char* kind)
{
    const int h = *handle;
    if (h < 0 || h >= Count()) {
        FPrintMessage(stderr, "\n\nCall to %s with invalid index %d\n", routine, h);
        FPrintMessage(stderr, "No %s with this index has been created.\n", kind);
        FPrintMessage(stderr, "Terminating program.\n\n");
        ExitSimulation(1);
    }
    MultiSpline3d& m = (*g_multi3d)[static_cast<size_t>(h)];
    // nz is 0 for a freed record and for one whose creation failed.
    if (m.nz == 0) {
        FPrintMessage(stderr, "\n\nCall to %s with invalid index %d\n", routine, h);
        FPrintMessage(stderr, "This %s has been freed.\n", kind);
        FPrintMessage(stderr, "Terminating program.\n\n");
        ExitSimulation(1);
    }
    return m;
}

// Finds the z interval k (-1 below the first level, nz - 1 above the last), keeping or replacing
// the held interval according to sw. The z to interpolate at is written to *zv.
int LevelInterval(MultiSpline3d& m, double z, int sw, int* held, double* zv)
{
    *zv = z;
    // Periodic levels: z is mapped into the levels' span before the search.
    if (m.top == 3) *zv = WrapPeriodic(&z, m.levels.data(), &m.nz);
    const int found = LocateInterval(zv, m.levels.data(), &m.nz, *held);
    bool moved = false;
    const int k = ApplyHeldInterval(found, held, sw, &moved);
    // When the interval kept is not the one found across the wrap, zv is shifted by one period
    // onto the kept interval's side. This keeps the linear blend continuous across the seam.
    if (moved && m.top == 3) {
        const int last = m.nz - 2;
        if (k == last && found == 0) *zv += m.range;
        if (k == 0 && found == last) *zv -= m.range;
    }
    return k;
}

using LevelFunc = double (*)(const int*, const double*, const double*, const int*);

// Linear interpolation in z between the two neighbouring levels' 2-D results, evaluated at (x, y)
// by level.
double Interpolate(MultiSpline3d& m, double x, double y, double z, int sw, int* held, LevelFunc level)
{
    double zv;
    const int k = LevelInterval(m, z, sw, held, &zv);
    const int nz = m.nz;
    auto f = [&](int i) { return level(&m.handles[static_cast<size_t>(i)], &x, &y, &sw); };
    int a = k, b = k + 1;
    // Below the first level, the first level's value is held unless bottom is 1, in which case the
    // first two levels are extrapolated.
    if (k <= -1) {
        if (m.bottom != 1) return f(0);
        a = 0;
        b = 1;
    } else if (k >= nz - 1) {
        if (m.top != 1) return f(nz - 1);
        a = nz - 2;
        b = nz - 1;
    }
    const double za = m.levels[static_cast<size_t>(a)], zb = m.levels[static_cast<size_t>(b)];
    // Example: levels 0 and 10 with values 2 and 4 at zv = 2.5 give (7.5*2 + 2.5*4)/10 = 2.5.
    return ((zb - zv) * f(a) + (zv - za) * f(b)) / (zb - za);
}

// Frees the first built levels' splines. Handles still at -1 were never created and are skipped.
void ReleaseLevels(MultiSpline3d& m, int built)
{
    for (int i = 0; i < built; ++i)
        if (m.handles[static_cast<size_t>(i)] >= 0) msplfree_(&m.handles[static_cast<size_t>(i)]);
}

}  // namespace

extern "C" {

// Builds one 2-D multiple spline per z level from flattened inputs, then sorts the levels. Returns
// the handle, or -1 after a message.
int CreateMultiSpline3dSpace(const int* nzp, const int* /*unused*/, const int* counts, const int* membersPerLevel,
                             const double* x, const double* yLevels, const double* zLevels, const double* w,
                             const int* top, const int* bottom, const int* lowerCondition, const double* lowerSlope,
                             const int* upperCondition, const double* upperSlope, const int* left, const int* right,
                             const int* type)
{
    const int nz = *nzp;
    if (nz < 2) {
        FPrintMessage(stderr, "\n\nFor multiple splines there must be");
        FPrintMessage(stderr, " at least 2 splines in the z-direction!\n\n");
        return -1;
    }
    for (int i = 0; i < nz; ++i)
        if (membersPerLevel[i] < 2) {
            FPrintMessage(stderr, "\n\nFor multiple splines, each z-direction must");
            FPrintMessage(stderr, " have at least 2 data points.\n");
            FPrintMessage(stderr, "This is not the case for the spline # %d\n\n", i + 1);
            return -1;
        }
    if (*type != 0 && *type != 1) {
        FPrintMessage(stderr, "\n\nFor multiple splines, the spline type");
        FPrintMessage(stderr, " indicator must be 0 or 1.\n\n");
        return -1;
    }
    const struct {
        int value;
        const char* text;
    } indicators[] = {
        {*left, "\n\nFor multiple splines the left-hand data out of range"},
        {*right, "\n\nFor multiple splines the right-hand data out of range"},
        {*top, "\n\nFor multiple splines the top data out of range"},
        {*bottom, "\n\nFor multiple splines the bottom data out of range"},
    };
    for (const auto& ind : indicators)
        if (ind.value < 1 || ind.value > 3) {
            FPrintMessage(stderr, "%s", ind.text);
            FPrintMessage(stderr, " indicator must be 1, 2 or 3.\n\n");
            return -1;
        }

    // Takes the first record that has no arrays, freed or never used, before growing the table.
    int handle = -1;
    try {
        if (!g_multi3d) {
            g_multi3d = new std::vector<MultiSpline3d>();
            InstallAtEnd(FreeMultiSplines3d, 0);
        }
        for (int i = 0; i < Count(); ++i)
            if (!(*g_multi3d)[static_cast<size_t>(i)].hasArrays) {
                handle = i;
                break;
            }
        if (handle < 0) {
            g_multi3d->emplace_back();
            handle = Count() - 1;
        }
    } catch (const std::bad_alloc&) {
        FatalAllocError("CreateMultiSplineSpace");
    }
    MultiSpline3d& m = (*g_multi3d)[static_cast<size_t>(handle)];
    try {
        // Resets everything, including held intervals, left over from an earlier use of the
        // record.
        m = MultiSpline3d();
        m.levels.assign(static_cast<size_t>(nz), 0.0);
        m.handles.assign(static_cast<size_t>(nz), -1);
        m.hasArrays = true;
    } catch (const std::bad_alloc&) {
        FatalAllocError("CreateMultiSpline3dSpace");
    }
    auto fail = [&](int built) {
        // A failed creation releases the levels it made and leaves the record reusable.
        ReleaseLevels(m, built);
        m = MultiSpline3d();
        return -1;
    };
    // counts and yLevels are consumed per member, while x and w are consumed per point. Example:
    // members {2, 3} and counts {4, 5, 3, 3, 3} start the second level at counts + 2 and x + 9.
    long memberOffset = 0, pointOffset = 0;
    for (int i = 0; i < nz; ++i) {
        const int members = membersPerLevel[i];
        long points = 0;
        for (int j = 0; j < members; ++j) points += counts[memberOffset + j];
        const int level = CreateMultiSplineSpace(&membersPerLevel[i], counts + memberOffset, x + pointOffset,
                                                 yLevels + memberOffset, w + pointOffset, top, bottom, lowerCondition,
                                                 lowerSlope, upperCondition, upperSlope, left, right, type);
        if (level < 0) {
            FPrintMessage(stderr, "\nError in multiple spline structure initialisation.\n");
            return fail(i);
        }
        m.handles[static_cast<size_t>(i)] = level;
        m.levels[static_cast<size_t>(i)] = zLevels[i];
        memberOffset += members;
        pointOffset += points;
    }
    int increasing = 0, off = 0;
    // Monotonicity is checked in the caller's order, so decreasing z levels are accepted as well
    // as increasing ones.
    if (!CheckMonotonic(zLevels, nz, &increasing, &off)) {
        FPrintMessage(stderr, "\n\nError in multiple splines: the z-values are not");
        FPrintMessage(stderr, " strictly monotonic (see items %d and %d which values are %g and %g).\n\n", off + 1,
                      off + 2, zLevels[off], zLevels[off + 1]);
        return fail(nz);
    }
    m.nz = nz;
    m.top = *top;
    m.bottom = *bottom;
    for (int& h : m.held) h = -2;
    // Sorts into increasing z, moving each level's handle with it, so that decreasing input is
    // reversed.
    for (int i = 0; i < nz; ++i)
        for (int j = i + 1; j < nz; ++j)
            if (m.levels[static_cast<size_t>(j)] < m.levels[static_cast<size_t>(i)]) {
                std::swap(m.levels[static_cast<size_t>(i)], m.levels[static_cast<size_t>(j)]);
                std::swap(m.handles[static_cast<size_t>(i)], m.handles[static_cast<size_t>(j)]);
            }
    m.range = std::fabs(m.levels[static_cast<size_t>(nz - 1)] - m.levels[0]);
    return handle;
}

double getm3dspl_(const int* handle, const double* x, const double* y, const double* z, const int* sw)
{
    MultiSpline3d& m = CheckHandle(handle, "getm3dspl_", "multiple 3d spline");
    return Interpolate(m, *x, *y, *z, *sw, &m.held[kValue], getmspl_);
}

double getm3dspdx_(const int* handle, const double* x, const double* y, const double* z, const int* sw)
{
    MultiSpline3d& m = CheckHandle(handle, "getm3dspdx_", "multiple 3d spline");
    return Interpolate(m, *x, *y, *z, *sw, &m.held[kDx], getmspdx_);
}

double getm3dspdy_(const int* handle, const double* x, const double* y, const double* z, const int* sw)
{
    MultiSpline3d& m = CheckHandle(handle, "getm3dspdy_", "multiple 3d spline");
    return Interpolate(m, *x, *y, *z, *sw, &m.held[kDy], getmspdy_);
}

// The z slope is the difference quotient between neighbouring levels. Example: values 2 and 4 at
// levels 0 and 10 give 0.2.
double getmspdz_(const int* handle, const double* x, const double* y, const double* z, const int* sw)
{
    MultiSpline3d& m = CheckHandle(handle, "getmspdz_", "multiple spline");
    double zv;
    const int k = LevelInterval(m, *z, *sw, &m.held[kDz], &zv);
    const int nz = m.nz;
    int a = k, b = k + 1;
    if (k <= -1) {
        // A held end value is constant in z, so its slope is 0.
        if (m.bottom != 1) return 0.0;
        a = 0;
        b = 1;
    } else if (k >= nz - 1) {
        if (m.top != 1) return 0.0;
        a = nz - 2;
        b = nz - 1;
    }
    const double fa = getmspl_(&m.handles[static_cast<size_t>(a)], x, y, sw);
    const double fb = getmspl_(&m.handles[static_cast<size_t>(b)], x, y, sw);
    return (fb - fa) / (m.levels[static_cast<size_t>(b)] - m.levels[static_cast<size_t>(a)]);
}

// Returns 0 only for an index never created. Freeing a freed record frees nothing, since nz is 0,
// and still returns 1.
int m3dsplfree_(const int* handle)
{
    const int h = *handle;
    if (h < 0 || h >= Count()) {
        FPrintMessage(stderr, "\nCall to m3dsplfree_ with invalid index %d\n", h);
        FPrintMessage(stderr, "No multiple spline with this index has been created.\n");
        return 0;
    }
    MultiSpline3d& m = (*g_multi3d)[static_cast<size_t>(h)];
    ReleaseLevels(m, m.nz);
    m = MultiSpline3d();
    return 1;
}

// Invalidates every handle; a later creation starts a new table.
void FreeMultiSplines3d(int, int)
{
    delete g_multi3d;
    g_multi3d = nullptr;
}

}  // extern "C"
