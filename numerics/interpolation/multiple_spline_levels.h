// The level axis shared by the multiple splines and the multiple 3-D splines: member objects
// one dimension lower (their handles) at sorted levels of the last variable, interpolated
// linearly between neighbouring levels under the held-interval protocol; the handle tables
// that hold both kinds of record; and the checks of their creation arguments.
#pragma once

#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "numerics/interpolation/interpolation_kernel.h"
#include "numerics/interpolation/periodic_axis.h"
#include "core/at_end.h"
#include "core/messages.h"

namespace zyr::numerics::level_axis {

// The part of a record common to both kinds; a kind derives from it with its own held
// intervals (and member type).
struct LevelAxis {
    int n = 0;  // levels; 0 in a record that is freed or not built
    std::vector<double> levels;
    std::vector<int> members;  // handle of the member at each level
    bool hasArrays = false;    // false: a released record, reusable by the next creation
    int top = 2;
    int bottom = 2;
    double range = 0.0;  // distance of the end levels: the period of a periodic axis
};

template <class Record>
int Count(const std::vector<Record>* table)
{
    return table ? static_cast<int>(table->size()) : 0;
}

// The record of a handle for an evaluation: an index that was never created or a freed record
// stops the run.
template <class Record>
Record& CheckHandle(std::vector<Record>* table, const int* handle, const char* routine, const char* kind)
{
    const int h = *handle;
    if (h < 0 || h >= Count(table)) {
        FPrintMessage(stderr, "\n\nCall to %s with invalid index %d\n", routine, h);
        FPrintMessage(stderr, "No %s with this index has been created.\n", kind);
        FPrintMessage(stderr, "Terminating program.\n\n");
        ExitSimulation(1);
    }
    Record& m = (*table)[static_cast<size_t>(h)];
    if (m.n == 0) {
        FPrintMessage(stderr, "\n\nCall to %s with invalid index %d\n", routine, h);
        FPrintMessage(stderr, "This %s has been freed.\n", kind);
        FPrintMessage(stderr, "Terminating program.\n\n");
        ExitSimulation(1);
    }
    return m;
}

// The record of a handle to free, or null (with a message) for an index never created.
template <class Record>
Record* RecordToFree(std::vector<Record>* table, const int* handle, const char* routine)
{
    const int h = *handle;
    if (h < 0 || h >= Count(table)) {
        FPrintMessage(stderr, "\nCall to %s with invalid index %d\n", routine, h);
        FPrintMessage(stderr, "No multiple spline with this index has been created.\n");
        return nullptr;
    }
    return &(*table)[static_cast<size_t>(h)];
}

// The handle of a new record: the first released one, or one appended to the table (which is
// created on first use and deleted by the release when the last system that made a record ends:
// deleted with the first system's end, it would lose the records of another instance).
template <class Record>
int AcquireHandle(std::vector<Record>*& table, SharedAtEnd* release, const char* site)
{
    int handle = -1;
    try {
        if (!table) table = new std::vector<Record>();
        InstallSharedAtEnd(release);
        for (int i = 0; i < Count(table); ++i)
            if (!(*table)[static_cast<size_t>(i)].hasArrays) {
                handle = i;
                break;
            }
        if (handle < 0) {
            table->emplace_back();
            handle = Count(table) - 1;
        }
    } catch (const std::bad_alloc&) {
        FatalAllocError(site);
    }
    return handle;
}

// A fresh record with room for n levels, its members not yet made (-1).
template <class Record>
void PrepareRecord(Record& m, int n, const char* site)
{
    try {
        m = Record();
        m.members.assign(static_cast<size_t>(n), -1);
        m.levels.assign(static_cast<size_t>(n), 0.0);
        m.hasArrays = true;
    } catch (const std::bad_alloc&) {
        FatalAllocError(site);
    }
}

// The spline type and the four out-of-range indicators of a creation; false (with the message)
// when one is outside its range.
inline bool CheckTypeAndIndicators(int type, int left, int right, int top, int bottom)
{
    if (type != 0 && type != 1) {
        FPrintMessage(stderr, "\n\nFor multiple splines, the spline type");
        FPrintMessage(stderr, " indicator must be 0 or 1.\n\n");
        return false;
    }
    const struct {
        int value;
        const char* text;
    } indicators[] = {
        {left, "\n\nFor multiple splines the left-hand data out of range"},
        {right, "\n\nFor multiple splines the right-hand data out of range"},
        {top, "\n\nFor multiple splines the top data out of range"},
        {bottom, "\n\nFor multiple splines the bottom data out of range"},
    };
    for (const auto& ind : indicators)
        if (ind.value < 1 || ind.value > 3) {
            FPrintMessage(stderr, "%s", ind.text);
            FPrintMessage(stderr, " indicator must be 1, 2 or 3.\n\n");
            return false;
        }
    return true;
}

// Sorts the levels into increasing order, their members with them.
inline void SortLevels(LevelAxis& m)
{
    for (int i = 0; i < m.n; ++i)
        for (int j = i + 1; j < m.n; ++j)
            if (m.levels[static_cast<size_t>(j)] < m.levels[static_cast<size_t>(i)]) {
                std::swap(m.levels[static_cast<size_t>(i)], m.levels[static_cast<size_t>(j)]);
                std::swap(m.members[static_cast<size_t>(i)], m.members[static_cast<size_t>(j)]);
            }
}

// Level interval of v with the held-interval protocol; *vv is the (wrapped, possibly shifted)
// level coordinate to interpolate at.
inline int LevelInterval(LevelAxis& m, double v, int sw, int* held, double* vv)
{
    *vv = v;
    if (m.top == 3) *vv = WrapPeriodic(&v, m.levels.data(), &m.n);
    const int found = LocateInterval(vv, m.levels.data(), &m.n, *held);
    bool moved = false;
    const int k = ApplyHeldInterval(found, held, sw, &moved);
    if (moved && m.top == 3) {
        // Locked on a periodic axis: continue across the seam of the period.
        *vv += PeriodEndCrossing(m.levels.data(), m.n, k, found, *vv) * m.range;
    }
    return k;
}

// The neighbouring levels a < b of interval k. Outside the levels with a side that does not
// extrapolate linearly, returns false with *a the end level.
inline bool LevelPair(const LevelAxis& m, int k, int* a, int* b)
{
    *a = k;
    *b = k + 1;
    if (k <= -1) {
        *a = 0;
        *b = 1;
        return m.bottom == 1;
    }
    if (k >= m.n - 1) {
        if (m.top != 1) {
            *a = m.n - 1;
            return false;
        }
        *a = m.n - 2;
        *b = m.n - 1;
    }
    return true;
}

// Linear interpolation in the level variable v of member(i), the member values at level i
// (the end member's value outside the levels where the side does not extrapolate).
template <class Member>
double InterpolateLevels(LevelAxis& m, double v, int sw, int* held, Member member)
{
    double vv;
    int a, b;
    if (!LevelPair(m, LevelInterval(m, v, sw, held, &vv), &a, &b)) return member(a);
    const double va = m.levels[static_cast<size_t>(a)], vb = m.levels[static_cast<size_t>(b)];
    const double fa = member(a);
    const double fb = member(b);
    return ((vb - vv) * fa + (vv - va) * fb) / (vb - va);
}

// The derivative in the level variable v of the same interpolation (zero outside the levels
// where the side does not extrapolate).
template <class Member>
double LevelDerivative(LevelAxis& m, double v, int sw, int* held, Member member)
{
    double vv;
    int a, b;
    if (!LevelPair(m, LevelInterval(m, v, sw, held, &vv), &a, &b)) return 0.0;
    const double fa = member(a);
    const double fb = member(b);
    return (fb - fa) / (m.levels[static_cast<size_t>(b)] - m.levels[static_cast<size_t>(a)]);
}

}  // namespace zyr::numerics::level_axis
