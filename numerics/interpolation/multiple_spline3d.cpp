// Multiple 3-D splines: a family of multiple splines over levels of a third variable.
#include <cmath>
#include <cstdio>
#include <vector>

#include "numerics/interpolation/interpolation_kernel.h"
#include "numerics/interpolation/multiple_spline.h"
#include "numerics/interpolation/multiple_spline_levels.h"
#include "core/messages.h"

namespace {

namespace level_axis = zyr::numerics::level_axis;

// Held intervals in z of getm3dspl_, getmspdz_, getm3dspdy_ and getm3dspdx_.
enum { kValue = 0, kDz = 1, kDy = 2, kDx = 3 };

// Members are multiple splines of x and y at levels of z.
struct MultiSpline3d : level_axis::LevelAxis {
    int held[4] = {-2, -2, -2, -2};
};

std::vector<MultiSpline3d>* g_multi3d = nullptr;

MultiSpline3d& CheckHandle(const int* handle, const char* routine, const char* kind)
{
    return level_axis::CheckHandle(g_multi3d, handle, routine, kind);
}

using LevelFunc = double (*)(const int*, const double*, const double*, const int*);

double Interpolate(MultiSpline3d& m, double x, double y, double z, int sw, int* held, LevelFunc level)
{
    return level_axis::InterpolateLevels(m, z, sw, held,
                                         [&](int i) { return level(&m.members[static_cast<size_t>(i)], &x, &y, &sw); });
}

void ReleaseLevels(MultiSpline3d& m, int built)
{
    for (int i = 0; i < built; ++i)
        if (m.members[static_cast<size_t>(i)] >= 0) msplfree_(&m.members[static_cast<size_t>(i)]);
}

// A periodic z axis joins the lowest and the highest z-level (wherever they stand in the order
// passed): they must have as many members, of as many points, with equal ordinates, as the first
// and last members of a periodic multiple spline must. The rule of no check would give a z axis
// of unequal ends a jump at the seam (w = x + 10 y + 100 z on z {0, 1}: 105.5 just below z = 1,
// 5.5 at it) where the same data as a 3D table is refused; we refuse it, with the same message.
bool PeriodicEndsMatch(int nz, const int* counts, const int* membersPerLevel, const double* zLevels, const double* w)
{
    int lowest = 0, highest = 0;
    for (int i = 1; i < nz; ++i) {
        if (zLevels[i] < zLevels[lowest]) lowest = i;
        if (zLevels[i] > zLevels[highest]) highest = i;
    }
    // The first member and the first point of each z-level.
    std::vector<long> firstMember(static_cast<size_t>(nz) + 1, 0), firstPoint(static_cast<size_t>(nz) + 1, 0);
    for (int i = 0; i < nz; ++i) {
        firstMember[i + 1] = firstMember[i] + membersPerLevel[i];
        firstPoint[i + 1] = firstPoint[i];
        for (long j = firstMember[i]; j < firstMember[i + 1]; ++j) firstPoint[i + 1] += counts[j];
    }
    auto refuse = [](const char* last) {
        FPrintMessage(stderr, "\n\nError in multiple splines: ");
        FPrintMessage(stderr, "for cyclic linear splines the first and ");
        FPrintMessage(stderr, "%s", last);
        return false;
    };
    const long a = firstMember[lowest], b = firstMember[highest];
    bool samePoints = membersPerLevel[lowest] == membersPerLevel[highest];
    for (long j = 0; samePoints && j < membersPerLevel[lowest]; ++j) samePoints = counts[a + j] == counts[b + j];
    if (!samePoints) return refuse("last splines must have the same number of points.\n\n");
    const long pa = firstPoint[lowest], pb = firstPoint[highest];
    for (long k = 0; k < firstPoint[lowest + 1] - pa; ++k)
        if (!(w[pa + k] == w[pb + k])) return refuse("last z-values must be the same.\n\n");
    return true;
}

}  // namespace

extern "C" {

int CreateMultiSpline3dSpace(const int* nzp, const int* /*unused*/, const int* counts, const int* membersPerLevel,
                             const double* x, const double* yLevels, const double* zLevels, const double* w,
                             const int* top, const int* bottom, const int* lowerCondition, const double* lowerSlope,
                             const int* upperCondition, const double* upperSlope, const int* left, const int* right,
                             const int* type)
{
    return zyr::numerics::CreateMultiSpline3dOfAxes(nzp, counts, membersPerLevel, x, yLevels, zLevels, w, top, bottom,
                                                    top, bottom, lowerCondition, lowerSlope, upperCondition,
                                                    upperSlope, left, right, type);
}

}  // extern "C"

int zyr::numerics::CreateMultiSpline3dOfAxes(const int* nzp, const int* counts, const int* membersPerLevel,
                                             const double* x, const double* yLevels, const double* zLevels,
                                             const double* w, const int* top, const int* bottom, const int* zTop,
                                             const int* zBottom, const int* lowerCondition, const double* lowerSlope,
                                             const int* upperCondition, const double* upperSlope, const int* left,
                                             const int* right, const int* type)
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
    if (!level_axis::CheckTypeAndIndicators(*type, *left, *right, *top, *bottom)) return -1;
    if (!level_axis::CheckTypeAndIndicators(*type, *left, *right, *zTop, *zBottom)) return -1;
    if ((*zTop == 3 || *zBottom == 3) && !PeriodicEndsMatch(nz, counts, membersPerLevel, zLevels, w)) return -1;

    // A table that cannot grow is reported under the name of the two-variable creation.
    static SharedAtEnd release{FreeMultiSplines3d, 0};
    const int handle = level_axis::AcquireHandle(g_multi3d, &release, "CreateMultiSplineSpace");
    MultiSpline3d& m = (*g_multi3d)[static_cast<size_t>(handle)];
    level_axis::PrepareRecord(m, nz, "CreateMultiSpline3dSpace");
    auto fail = [&](int built) {
        // A failed creation releases the levels it made and leaves the record reusable.
        ReleaseLevels(m, built);
        m = MultiSpline3d();
        return -1;
    };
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
        m.members[static_cast<size_t>(i)] = level;
        m.levels[static_cast<size_t>(i)] = zLevels[i];
        memberOffset += members;
        pointOffset += points;
    }
    int increasing = 0, off = 0;
    if (!CheckMonotonic(zLevels, nz, &increasing, &off)) {
        FPrintMessage(stderr, "\n\nError in multiple splines: the z-values are not");
        FPrintMessage(stderr, " strictly monotonic (see items %d and %d which values are %g and %g).\n\n", off + 1,
                      off + 2, zLevels[off], zLevels[off + 1]);
        return fail(nz);
    }
    m.n = nz;
    m.top = *zTop;
    m.bottom = *zBottom;
    for (int& h : m.held) h = -2;
    level_axis::SortLevels(m);
    m.range = std::fabs(m.levels[static_cast<size_t>(nz - 1)] - m.levels[0]);
    return handle;
}

extern "C" {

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

double getmspdz_(const int* handle, const double* x, const double* y, const double* z, const int* sw)
{
    MultiSpline3d& m = CheckHandle(handle, "getmspdz_", "multiple spline");
    return level_axis::LevelDerivative(m, *z, *sw, &m.held[kDz],
                                       [&](int i) { return getmspl_(&m.members[static_cast<size_t>(i)], x, y, sw); });
}

int m3dsplfree_(const int* handle)
{
    MultiSpline3d* m = level_axis::RecordToFree(g_multi3d, handle, "m3dsplfree_");
    if (!m) return 0;
    ReleaseLevels(*m, m->n);
    *m = MultiSpline3d();
    return 1;
}

void FreeMultiSplines3d(int, int)
{
    delete g_multi3d;
    g_multi3d = nullptr;
}

}  // extern "C"
