/*
 * Transforms a table in place: each axis is mapped through its own one-variable pre-expression,
 * then every table value through a post-expression of its point's axis values and the value. Axis
 * values lie back to back in one array, located by per-axis offsets; the table is walked with the
 * first axis varying fastest.
 */
#include "numerics/expressions/pre_post_expressions.h"

#include <vector>

#include "numerics/expressions/expression_handles.h"
#include "core/messages.h"

extern "C" {

int ApplyPrePostExpressions(int* n, int* sizes, double* axisValues, double* tableValues, char** preExpressions,
                            char* postExpression, char** names)
{
    const int axes = n ? *n : 0;
    // Start of each axis in the concatenated axisValues: sizes 3 and 4 give offsets 0 and 3.
    std::vector<int> offsets(static_cast<size_t>(axes > 0 ? axes : 0), 0);
    int offset = 0;
    for (int i = 0; i < axes; ++i) {
        offsets[static_cast<size_t>(i)] = offset;
        offset += sizes[i];
    }
    for (int i = 0; i < axes; ++i) {
        const char* pre = preExpressions ? preExpressions[i] : nullptr;
        int handle = expinit(pre, 1, &names[i]);
        if (handle < 0) {
            FPrintMessage(stderr, "Please check the input data:\n");
            FPrintMessage(stderr, "The pre-expression is '%s' for axis %d.\n", pre ? pre : "", i + 1);
            FPrintMessage(stderr, "It is associated with variable name '%s'", names[i] ? names[i] : "");
            continue;
        }
        double* axis = axisValues + offsets[static_cast<size_t>(i)];
        for (int j = 0; j < sizes[i]; ++j) {
            double x = axis[j];
            // The value is copied first, so the input is read before its slot is overwritten.
            expeval(&handle, &x, &axis[j]);
        }
        expfree(&handle);
    }
    // The variable order is the axis names, then names[axes] for the table value, matching the
    // layout of point.
    int handle = expinit(postExpression, axes + 1, names);
    if (handle < 0) {
        FPrintMessage(stderr, "Please check the post-expression string.\n");
        return 0;
    }
    // The product of the sizes: 1 for no axis at all, where the table is a single value.
    long long points = 1;
    for (int i = 0; i < axes; ++i) points *= sizes[i];
    // Any zero size makes points 0 and skips the walk.
    if (points > 0) {
        std::vector<int> at(static_cast<size_t>(axes), 0);
        std::vector<double> point(static_cast<size_t>(axes) + 1);
        for (long long p = 0; p < points; ++p) {
            for (int i = 0; i < axes; ++i)
                point[static_cast<size_t>(i)] =
                    axisValues[offsets[static_cast<size_t>(i)] + at[static_cast<size_t>(i)]];
            point[static_cast<size_t>(axes)] = tableValues[p];
            expeval(&handle, point.data(), &tableValues[p]);
            // Odometer step, first axis fastest: sizes 2 and 3 give (0,0), (1,0), (0,1), ..., so
            // at matches table index p.
            for (int i = 0; i < axes && ++at[static_cast<size_t>(i)] == sizes[i]; ++i) at[static_cast<size_t>(i)] = 0;
        }
    }
    expfree(&handle);
    return 1;
}

}  // extern "C"
