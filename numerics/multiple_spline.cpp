// Multiple 1-D splines: a family of linear or cubic splines over levels of a second variable.
#include "numerics/multiple_spline.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "numerics/cubic_spline.h"
#include "numerics/interpolation_kernel.h"
#include "numerics/linear_spline.h"
#include "runtime/at_end.h"
#include "runtime/discontinuity.h"
#include "runtime/messages.h"

namespace {

using zyr::numerics::ApplyHeldInterval;
using zyr::numerics::LocateInterval;

// These index held, giving value, y-slope and x-slope evaluations each their own held level
// interval.
enum { kValue = 0, kDy = 1, kDx = 2 };

// One record per handle. members and levels are paired and sorted by ascending level. ny 0 marks a
// freed record, which CheckHandle rejects. top and bottom say what happens above and below the
// levels: 1 extrapolates linearly from the edge pair, 3 is periodic, and anything else holds the
// edge member. type 1 means cubic members and 0 linear. range is the level span used as the
// period.
struct MultiSpline {
    int ny = 0;
    std::vector<int> members;
    std::vector<double> levels;
    bool hasArrays = false;  // false: a released record, reusable by the next creation
    int top = 2;
    int bottom = 2;
    int type = 0;
    int held[3] = {-2, -2, -2};
    double range = 0.0;
};

// The table is created by the first creation and deleted by FreeMultiSplines at the end of the
// run. Handles are indexes into it.
std::vector<MultiSpline>* g_multi = nullptr;
int Count() { return g_multi ? static_cast<int>(g_multi->size()) : 0; }

// On failure, *bad receives the index of the first value that is NaN or infinite.
bool IsFinite(const double* v, int n, int* bad)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) {
            *bad = i;
            return false;
        }
    return true;
}

// Type 1 members are released as cubic splines, all others as linear ones. The handle is passed by
// address, as both free routines take a pointer.
void ReleaseMember(int type, int member)
{
    if (type == 1)
        freespl(&member);
    else
        freelsp(&member);
}

// Stops the run for an index never created and for a freed record (ny 0), so the evaluators only
// ever see a fully built record.
MultiSpline& CheckHandle(const int* handle, const char* routine)
{
    const int h = *handle;
    if (h < 0 || h >= Count()) {
        FPrintMessage(stderr, "\n\nCall to %s with invalid index %d\n", routine, h);
        FPrintMessage(stderr, "No multiple spline with this index has been created.\n");
        FPrintMessage(stderr, "Terminating program.\n\n");
        ExitSimulation(1);
    }
    MultiSpline& m = (*g_multi)[static_cast<size_t>(h)];
    if (m.ny == 0) {
        FPrintMessage(stderr, "\n\nCall to %s with invalid index %d\n", routine, h);
        FPrintMessage(stderr, "This multiple spline has been freed.\n");
        FPrintMessage(stderr, "Terminating program.\n\n");
        ExitSimulation(1);
    }
    return m;
}

// Member j at x: cubic members evaluate directly, linear members run their own held-interval
// protocol in x with the caller's switch.
double MemberValue(const MultiSpline& m, int j, double x, int sw)
{
    int member = m.members[static_cast<size_t>(j)];
    return m.type == 1 ? getspl(&member, &x) : getlspl_(&member, &x, &sw);
}

// The slope in x of member j at x. Linear members receive the caller's switch.
double MemberSlope(const MultiSpline& m, int j, double x, int sw)
{
    int member = m.members[static_cast<size_t>(j)];
    return m.type == 1 ? getspd(&member, &x) : getlspd_(&member, &x, &sw);
}

// Level interval of y with the held-interval protocol; yv is the (wrapped, possibly shifted)
// level coordinate to interpolate at.
int LevelInterval(MultiSpline& m, double y, int sw, int* held, double* yv)
{
    *yv = y;
    // On a periodic y axis, y is first wrapped into the level span before the interval is
    // searched.
    if (m.top == 3) *yv = WrapPeriodic(&y, m.levels.data(), &m.ny);
    const int found = LocateInterval(yv, m.levels.data(), &m.ny, *held);
    bool moved = false;
    // ApplyHeldInterval takes the found interval, the held one and the switch, and chooses the
    // interval used. It reports through moved whether that interval differs from the one found.
    const int k = ApplyHeldInterval(found, held, sw, &moved);
    if (moved && m.top == 3) {
        // Locked on a periodic y axis: continue across the seam of the period.
        const int last = m.ny - 2;
        // For example, with levels {0,180,360}, last is 1. A y of 10 is found in interval 0, but
        // if interval 1 is held, yv becomes 370 and is interpolated along [180,360].
        if (k == last && found == 0) *yv += m.range;
        if (k == 0 && found == last) *yv -= m.range;
    }
    return k;
}

// A result of -1 means below the lowest level and ny-1 or more means above the highest. For
// example, with levels {1,3} and member values 10 and 20 at x, yv=2 gives ((3-2)*10+(2-1)*20)/2 =
// 15. With bottom 1, yv=0 gives (3*10-1*20)/2 = 5.
template <typename Member>
double Interpolate(MultiSpline& m, double x, double y, int sw, int* held, Member member)
{
    double yv;
    const int k = LevelInterval(m, y, sw, held, &yv);
    const int ny = m.ny;
    int a, b;
    if (k <= -1) {
        if (m.bottom != 1) return member(m, 0, x, sw);
        a = 0;
        b = 1;
    } else if (k >= ny - 1) {
        if (m.top != 1) return member(m, ny - 1, x, sw);
        a = ny - 2;
        b = ny - 1;
    } else {
        a = k;
        b = k + 1;
    }
    const double ya = m.levels[static_cast<size_t>(a)], yb = m.levels[static_cast<size_t>(b)];
    return ((yb - yv) * member(m, a, x, sw) + (yv - ya) * member(m, b, x, sw)) / (yb - ya);
}

}  // namespace

namespace zyr::numerics {

// Hands out pointers into the record's own vectors, which stay valid until the record is freed or
// reused. A freed record gives count 0.
bool GetMultiSplineLevels(int handle, int* count, const double** levels, const int** members)
{
    if (handle < 0 || handle >= Count()) return false;
    const MultiSpline& m = (*g_multi)[static_cast<size_t>(handle)];
    *count = m.ny;
    *levels = m.levels.data();
    *members = m.members.data();
    return true;
}

}  // namespace zyr::numerics

extern "C" {

// x and z hold all members' points back to back: member j starts at the sum of the counts before
// it, so counts {3,4} put member 1 at offset 3. Every input is validated before any allocation,
// and each error prints a message and returns -1.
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
        if (!CheckMonotonic(x + offset, counts[j], &increasing, &off)) {
            FPrintMessage(stderr, "\n\nError in multiple splines: the x-values");
            FPrintMessage(stderr, " of the spline # %d are not", j + 1);
            FPrintMessage(stderr, " strictly monotonic (see items %d and %d which values are %g and %g).\n\n", off + 1,
                          off + 2, x[offset + off], x[offset + off + 1]);
            return -1;
        }
        offset += counts[j];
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
    // Cyclic in x: each member's first and last z must be equal. A NaN fails because the test is a
    // negated equality.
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
        for (int j = 1; j < ny; ++j) {
            if (levels[j] < levels[lowest]) lowest = j;
            if (levels[j] > levels[highest]) highest = j;
        }
        auto start = [&](int member) {
            long o = 0;
            for (int j = 0; j < member; ++j) o += counts[j];
            return o;
        };
        // Periodic in y: the lowest and highest level members need the same number of points and
        // equal z values point by point. Their x values are not compared.
        if (counts[lowest] != counts[highest]) {
            FPrintMessage(stderr, "\n\nError in multiple splines: ");
            FPrintMessage(stderr, "for cyclic linear splines the first and ");
            FPrintMessage(stderr, "last splines must have the same number of points.\n\n");
            return -1;
        }
        const long a = start(lowest), b = start(highest);
        for (int i = 0; i < counts[lowest]; ++i)
            if (!(z[a + i] == z[b + i])) {
                FPrintMessage(stderr, "\n\nError in multiple splines: ");
                FPrintMessage(stderr, "for cyclic linear splines the first and ");
                FPrintMessage(stderr, "last z-values must be the same.\n\n");
                return -1;
            }
    }
    // Takes the first record without arrays, otherwise appends one. Running out of memory stops
    // the run.
    int handle = -1;
    try {
        if (!g_multi) {
            g_multi = new std::vector<MultiSpline>();
            InstallAtEnd(FreeMultiSplines, 0);
        }
        for (int i = 0; i < Count(); ++i)
            if (!(*g_multi)[static_cast<size_t>(i)].hasArrays) {
                handle = i;
                break;
            }
        if (handle < 0) {
            g_multi->emplace_back();
            handle = Count() - 1;
        }
        MultiSpline& m = (*g_multi)[static_cast<size_t>(handle)];
        // The record is reset to defaults so that nothing from an earlier use of the slot
        // survives.
        m = MultiSpline();
        m.members.assign(static_cast<size_t>(ny), -1);
        m.levels.assign(static_cast<size_t>(ny), 0.0);
        m.hasArrays = true;
    } catch (const std::bad_alloc&) {
        FatalAllocError("CreateMultiSplineSpace");
    }
    MultiSpline& m = (*g_multi)[static_cast<size_t>(handle)];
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
            member = splinit_(const_cast<int*>(&counts[j]), const_cast<double*>(x + offset), const_cast<double*>(z + offset),
                              const_cast<int*>(lowerCondition), const_cast<double*>(lowerSlope),
                              const_cast<int*>(upperCondition), const_cast<double*>(upperSlope), const_cast<int*>(left),
                              const_cast<int*>(right));
        } else {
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
    // ny stays 0 until every member is built, so the evaluators reject the record until then.
    m.ny = ny;
    m.top = *top;
    m.bottom = *bottom;
    m.type = *type;
    for (int& h : m.held) h = -2;
    // Sorts the levels ascending and carries each member with its level, so callers may pass
    // levels in any order. For example, {5,1,3} becomes {1,3,5}.
    for (int i = 0; i < ny; ++i)
        for (int j = i + 1; j < ny; ++j)
            if (m.levels[static_cast<size_t>(j)] < m.levels[static_cast<size_t>(i)]) {
                std::swap(m.levels[static_cast<size_t>(i)], m.levels[static_cast<size_t>(j)]);
                std::swap(m.members[static_cast<size_t>(i)], m.members[static_cast<size_t>(j)]);
            }
    int increasing = 0, off = 0;
    // After sorting, a failure here can only mean equal levels. All ny members built so far are
    // then released.
    if (!CheckMonotonic(m.levels.data(), ny, &increasing, &off)) {
        FPrintMessage(stderr, "\n\nError in multiple splines: the y-values are not");
        FPrintMessage(stderr, " strictly monotonic (see items which values are %g).\n\n", m.levels[static_cast<size_t>(off)]);
        return fail(ny);
    }
    // The span from the lowest to the highest level, used as the period when top is 3.
    m.range = std::fabs(m.levels[static_cast<size_t>(ny - 1)] - m.levels[0]);
    return handle;
}

double getmspl_(const int* handle, const double* x, const double* y, const int* sw)
{
    MultiSpline& m = CheckHandle(handle, "getmspl_");
    return Interpolate(m, *x, *y, *sw, &m.held[kValue], MemberValue);
}

double getmspdx_(const int* handle, const double* x, const double* y, const int* sw)
{
    MultiSpline& m = CheckHandle(handle, "getmspdx_");
    return Interpolate(m, *x, *y, *sw, &m.held[kDx], MemberSlope);
}

// The y-slope is the difference quotient of the two bracketing members at x, constant within a
// level interval. Outside the levels it is 0 unless that side's indicator is 1, in which case the
// edge interval's quotient is used.
double getmspdy_(const int* handle, const double* x, const double* y, const int* sw)
{
    MultiSpline& m = CheckHandle(handle, "getmspdy_");
    double yv;
    const int k = LevelInterval(m, *y, *sw, &m.held[kDy], &yv);
    const int ny = m.ny;
    int a = k, b = k + 1;
    if (k <= -1) {
        if (m.bottom != 1) return 0.0;
        a = 0;
        b = 1;
    } else if (k >= ny - 1) {
        if (m.top != 1) return 0.0;
        a = ny - 2;
        b = ny - 1;
    }
    return (MemberValue(m, b, *x, *sw) - MemberValue(m, a, *x, *sw)) /
           (m.levels[static_cast<size_t>(b)] - m.levels[static_cast<size_t>(a)]);
}

// Returns 0 only for an index outside the table. A record already freed has ny 0, so freeing it
// again releases no members and returns 1. The record then becomes reusable.
int msplfree_(const int* handle)
{
    const int h = *handle;
    if (h < 0 || h >= Count()) {
        FPrintMessage(stderr, "\nCall to msplfree_ with invalid index %d\n", h);
        FPrintMessage(stderr, "No multiple spline with this index has been created.\n");
        return 0;
    }
    MultiSpline& m = (*g_multi)[static_cast<size_t>(h)];
    for (int j = 0; j < m.ny; ++j) ReleaseMember(m.type, m.members[static_cast<size_t>(j)]);
    m = MultiSpline();
    return 1;
}

// Deletes the table without releasing the member splines, and ignores its arguments. It is
// installed by the first creation through InstallAtEnd.
void FreeMultiSplines(int, int)
{
    delete g_multi;
    g_multi = nullptr;
}

}  // extern "C"
