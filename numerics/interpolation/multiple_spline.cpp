// Multiple 1-D splines: a family of linear or cubic splines over levels of a second variable.
#include "numerics/interpolation/multiple_spline.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "numerics/interpolation/cubic_spline.h"
#include "numerics/interpolation/interpolation_kernel.h"
#include "numerics/interpolation/linear_spline.h"
#include "numerics/interpolation/multiple_spline_levels.h"
#include "core/discontinuity.h"
#include "core/messages.h"

namespace {

namespace level_axis = zyr::numerics::level_axis;

// Slots of held[] for the value, y-derivative and x-derivative routines; each routine keeps its
// own held interval in y, so alternating calls do not move each other's interval.
enum { kValue = 0, kDy = 1, kDx = 2 };

// Members are 1-D splines of x (cubic or linear by type) at levels of y.
struct MultiSpline : level_axis::LevelAxis {
    // 1 makes cubic members, anything else linear members, in creation, evaluation and release
    // alike.
    int type = 0;
    // Held intervals start at -2, and creation sets them back to -2 once the members are built.
    int held[3] = {-2, -2, -2};
};

// The handle of a multiple spline is its index in this table; the table is created by the first
// AcquireHandle and deleted by FreeMultiSplines.
std::vector<MultiSpline>* g_multi = nullptr;

// Stops at the first non-finite value and stores its index in *bad; *bad is left unchanged when
// all n values are finite.
bool IsFinite(const double* v, int n, int* bad)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) {
            *bad = i;
            return false;
        }
    return true;
}

// member is a local copy, so the free routines can take its address.
void ReleaseMember(int type, int member)
{
    if (type == 1)
        freespl(&member);
    else
        freelsp(&member);
}

// Returns only for a live record; an index that was never created or a freed record ends the run
// inside level_axis::CheckHandle.
MultiSpline& CheckHandle(const int* handle, const char* routine)
{
    return level_axis::CheckHandle(g_multi, handle, routine, "multiple spline");
}

// Member j at x: cubic members evaluate directly, linear members run their own held-interval
// protocol in x with the caller's switch.
double MemberValue(const MultiSpline& m, int j, double x, int sw)
{
    // The member handle is copied because the spline routines take non-const pointers.
    int member = m.members[static_cast<size_t>(j)];
    return m.type == 1 ? getspl(&member, &x) : getlspl_(&member, &x, &sw);
}

double MemberSlope(const MultiSpline& m, int j, double x, int sw)
{
    int member = m.members[static_cast<size_t>(j)];
    return m.type == 1 ? getspd(&member, &x) : getlspd_(&member, &x, &sw);
}

}  // namespace

namespace zyr::numerics {

// Out-of-range handles give false with no message; a freed record gives true with count 0. The
// pointers lead into the record's own vectors, so they change when the record is freed or rebuilt.
bool GetMultiSplineLevels(int handle, int* count, const double** levels, const int** members)
{
    if (handle < 0 || handle >= level_axis::Count(g_multi)) return false;
    const MultiSpline& m = (*g_multi)[static_cast<size_t>(handle)];
    *count = m.n;
    *levels = m.levels.data();
    *members = m.members.data();
    return true;
}

}  // namespace zyr::numerics

extern "C" {

// x and z hold the points of all members back to back, counts[j] points for member j, and levels
// holds one y per member in the same order, not necessarily sorted.
int CreateMultiSplineSpace(const int* nyp, const int* counts, const double* x, const double* levels, const double* z,
                           const int* top, const int* bottom, const int* lowerCondition, const double* lowerSlope,
                           const int* upperCondition, const double* upperSlope, const int* left, const int* right,
                           const int* type)
{
    const int ny = *nyp;
    if (ny < 2) {
        FPrintMessage(stderr, "\n\nFor multiple splines there must be");
        FPrintMessage(stderr, " at least 2 splines!\n\n");
        return -1;
    }
    for (int j = 0; j < ny; ++j)
        if (counts[j] < 2) {
            FPrintMessage(stderr, "\n\nFor multiple splines, each spline must");
            FPrintMessage(stderr, " have at least 2 data points.\n");
            FPrintMessage(stderr, "This is not the case for the spline # %d\n\n", j + 1);
            return -1;
        }
    // offset is the index of member j's first point in x and z; for counts {3, 4} member 1 starts
    // at 3.
    long offset = 0;
    for (int j = 0; j < ny; ++j) {
        int bad = 0;
        if (!IsFinite(x + offset, counts[j], &bad)) {
            FPrintMessage(stderr, "\n\nError in multiple splines: the %dth x-value", bad + 1);
            FPrintMessage(stderr, " of the spline # %d is NaN of Inf.", j + 1);
            return -1;
        }
        if (!IsFinite(z + offset, counts[j], &bad)) {
            FPrintMessage(stderr, "\n\nError in multiple splines: the %dth z-value", bad + 1);
            FPrintMessage(stderr, " of the spline # %d is NaN of Inf.", j + 1);
            return -1;
        }
        offset += counts[j];
    }
    int bad = 0;
    if (!IsFinite(levels, ny, &bad)) {
        FPrintMessage(stderr, "\n\nError in multiple splines: the %dth y-value is NaN of Inf.", bad + 1);
        return -1;
    }
    offset = 0;
    for (int j = 0; j < ny; ++j) {
        int increasing = 0, off = 0;
        // On failure, off is the index of the first pair that breaks strict monotonicity, so items
        // off+1 and off+2 are reported.
        if (!CheckMonotonic(x + offset, counts[j], &increasing, &off)) {
            FPrintMessage(stderr, "\n\nError in multiple splines: the x-values");
            FPrintMessage(stderr, " of the spline # %d are not", j + 1);
            FPrintMessage(stderr, " strictly monotonic (see items %d and %d which values are %g and %g).\n\n", off + 1,
                          off + 2, x[offset + off], x[offset + off + 1]);
            return -1;
        }
        offset += counts[j];
    }
    // The indicators are range-checked here, before the cyclic tests below read them.
    if (!level_axis::CheckTypeAndIndicators(*type, *left, *right, *top, *bottom)) return -1;
    // With periodic x, each member must end on the value it starts with; z {1, 4, 1} passes and
    // {1, 4, 2} is refused.
    if (*left == 3) {
        offset = 0;
        for (int j = 0; j < ny; ++j) {
            if (!(z[offset] == z[offset + counts[j] - 1])) {
                FPrintMessage(stderr, "\n\nError in multiple splines: ");
                FPrintMessage(stderr, "for cyclic linear splines the first and ");
                FPrintMessage(stderr, "last z-values must be the same.\n");
                FPrintMessage(stderr, "This is not the case in the spline %d.\n\n", j + 1);
                return -1;
            }
            offset += counts[j];
        }
    }
    if (*top == 3 || *bottom == 3) {
        // The period joins the members of the lowest and the highest level, wherever they
        // stand in the order passed (the levels are sorted below).
        int lowest = 0, highest = 0;
        // For levels {5, 1, 9}, lowest is 1 and highest is 2.
        for (int j = 1; j < ny; ++j) {
            if (levels[j] < levels[lowest]) lowest = j;
            if (levels[j] > levels[highest]) highest = j;
        }
        // A member's first point is the sum of the counts before it; for counts {3, 4, 3}, member
        // 2 starts at 7.
        auto start = [&](int member) {
            long o = 0;
            for (int j = 0; j < member; ++j) o += counts[j];
            return o;
        };
        if (counts[lowest] != counts[highest]) {
            FPrintMessage(stderr, "\n\nError in multiple splines: ");
            FPrintMessage(stderr, "for cyclic linear splines the first and ");
            FPrintMessage(stderr, "last splines must have the same number of points.\n\n");
            return -1;
        }
        const long a = start(lowest), b = start(highest);
        // Only the z-values are compared point by point; the x-values of the two members may
        // differ.
        for (int i = 0; i < counts[lowest]; ++i)
            if (!(z[a + i] == z[b + i])) {
                FPrintMessage(stderr, "\n\nError in multiple splines: ");
                FPrintMessage(stderr, "for cyclic linear splines the first and ");
                FPrintMessage(stderr, "last z-values must be the same.\n\n");
                return -1;
            }
    }
    // Static, so every creation hands the same registration to InstallSharedAtEnd.
    static SharedAtEnd release{FreeMultiSplines, 0};
    const int handle = level_axis::AcquireHandle(g_multi, &release, "CreateMultiSplineSpace");
    MultiSpline& m = (*g_multi)[static_cast<size_t>(handle)];
    // The record starts empty, with every member handle at -1, so fail can release just the
    // members already built.
    level_axis::PrepareRecord(m, ny, "CreateMultiSplineSpace");
    // fail(built) releases members 0 to built-1 and resets the record, which clears hasArrays so
    // AcquireHandle can hand it out again.
    auto fail = [&](int built) {
        // A failed creation releases the members it made and leaves the record reusable.
        for (int j = 0; j < built; ++j) ReleaseMember(*type, m.members[static_cast<size_t>(j)]);
        m = MultiSpline();
        return -1;
    };
    offset = 0;
    for (int j = 0; j < ny; ++j) {
        // The cubic creation copies its arguments; it only lacks const in its signature.
        int member = -1;
        if (*type == 1) {
            member = splinit_(const_cast<int*>(&counts[j]), const_cast<double*>(x + offset),
                              const_cast<double*>(z + offset), const_cast<int*>(lowerCondition),
                              const_cast<double*>(lowerSlope), const_cast<int*>(upperCondition),
                              const_cast<double*>(upperSlope), const_cast<int*>(left), const_cast<int*>(right));
        } else {
            // The linear creation takes const pointers, so no casts are needed here.
            member = CreateLinearSplineSpace(&counts[j], x + offset, z + offset, left, right);
        }
        if (member < 0) {
            FPrintMessage(stderr, "\nError in multiple spline structure initialisation.\n");
            return fail(j);
        }
        m.members[static_cast<size_t>(j)] = member;
        m.levels[static_cast<size_t>(j)] = levels[j];
        offset += counts[j];
    }
    // n stays 0 until every member exists; CheckHandle treats a record with n == 0 as freed.
    m.n = ny;
    m.top = *top;
    m.bottom = *bottom;
    m.type = *type;
    for (int& h : m.held) h = -2;
    // Members are swapped along with their levels. After sorting, the strict monotonicity test can
    // fail only on equal levels, e.g. {1, 3, 3}.
    level_axis::SortLevels(m);
    int increasing = 0, off = 0;
    // The failure releases all ny members, whatever order the sort left them in.
    if (!CheckMonotonic(m.levels.data(), ny, &increasing, &off)) {
        FPrintMessage(stderr, "\n\nError in multiple splines: the y-values are not");
        FPrintMessage(stderr, " strictly monotonic (see items which values are %g).\n\n",
                      m.levels[static_cast<size_t>(off)]);
        return fail(ny);
    }
    // The distance between the end levels; LevelInterval uses it as the period when top is 3.
    m.range = std::fabs(m.levels[static_cast<size_t>(ny - 1)] - m.levels[0]);
    return handle;
}

double getmspl_(const int* handle, const double* x, const double* y, const int* sw)
{
    MultiSpline& m = CheckHandle(handle, "getmspl_");
    // The x switch goes to each linear member, and the same switch governs the held interval in y.
    return level_axis::InterpolateLevels(m, *y, *sw, &m.held[kValue],
                                         [&](int j) { return MemberValue(m, j, *x, *sw); });
}

double getmspdx_(const int* handle, const double* x, const double* y, const int* sw)
{
    MultiSpline& m = CheckHandle(handle, "getmspdx_");
    return level_axis::InterpolateLevels(m, *y, *sw, &m.held[kDx], [&](int j) { return MemberSlope(m, j, *x, *sw); });
}

double getmspdy_(const int* handle, const double* x, const double* y, const int* sw)
{
    MultiSpline& m = CheckHandle(handle, "getmspdy_");
    // The y-derivative is the slope between the member values of the two neighbouring levels, and
    // is zero outside the levels on a side that does not extrapolate.
    return level_axis::LevelDerivative(m, *y, *sw, &m.held[kDy], [&](int j) { return MemberValue(m, j, *x, *sw); });
}

int msplfree_(const int* handle)
{
    // Null only for an index that was never created. A freed record still has n == 0, so freeing
    // it again releases nothing and returns 1.
    MultiSpline* m = level_axis::RecordToFree(g_multi, handle, "msplfree_");
    if (!m) return 0;
    for (int j = 0; j < m->n; ++j) ReleaseMember(m->type, m->members[static_cast<size_t>(j)]);
    *m = MultiSpline();
    return 1;
}

// Both arguments are ignored. Handles made before this call no longer reach a record; the next
// creation builds a new table.
void FreeMultiSplines(int, int)
{
    delete g_multi;
    g_multi = nullptr;
}

}  // extern "C"
