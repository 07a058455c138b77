// Pre- and post-expressions of table data: each axis of a table transformed through its own
// expression, then every table value through an expression of the axis values and the value.
#pragma once

extern "C" {

// Transforms a table in place: each axis through its pre-expression, then every table value
// through the post-expression of the axis values and the value. 1 on success, or 0 when the
// post-expression cannot be created (a bad pre-expression leaves its axis as it is).
int ApplyPrePostExpressions(int* n, int* sizes, double* axisValues, double* tableValues, char** preExpressions,
                            char* postExpression, char** names);

}  // extern "C"
