// The stiff problems of the Test Set for IVP Solvers used by the LSODA tests and benchmark, with
// the published reference solutions at their end times.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace zyr::test {

// One problem of the set: n states starting at y0, integrated from 0 to tend and compared with
// reference at tend. The tests give a relative problem an absolute tolerance of 1e-16 and a mixed
// one an absolute tolerance equal to its relative one.
struct StiffProblem {
    std::string name;
    int n;
    std::vector<double> y0;
    double tend;
    bool relative;  // error type relative (else mixed)
    std::vector<double> reference;
    // Writes the n derivatives at (t, y) into f; none of the four problems below reads t.
    void (*rhs)(double t, const double* y, double* f);
};

inline void Rober(double, const double* y, double* f)
{
    // The three derivatives sum to zero, so y0 + y1 + y2 stays 1, as the reference solution shows.
    f[0] = -0.04 * y[0] + 1e4 * y[1] * y[2];
    f[1] = 0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] * y[1];
    f[2] = 3e7 * y[1] * y[1];
}

inline void Hires(double, const double* y, double* f)
{
    // Shared by f[6] and f[7] with opposite signs, so y6 + y7 keeps its initial 0.0057.
    const double f7 = 280.0 * y[5] * y[7] - 1.81 * y[6];
    f[0] = -1.71 * y[0] + 0.43 * y[1] + 8.32 * y[2] + 0.0007;
    f[1] = 1.71 * y[0] - 8.75 * y[1];
    f[2] = -10.03 * y[2] + 0.43 * y[3] + 0.035 * y[4];
    f[3] = 8.32 * y[1] + 1.71 * y[2] - 1.12 * y[3];
    f[4] = -1.745 * y[4] + 0.43 * y[5] + 0.43 * y[6];
    f[5] = -280.0 * y[5] * y[7] + 0.69 * y[3] + 1.71 * y[4] - 0.43 * y[5] + 0.69 * y[6];
    f[6] = f7;
    f[7] = -f7;
}

inline void Vdpol(double, const double* y, double* f)
{
    f[0] = y[1];
    // Dividing by 1e-6 is what makes the problem stiff.
    f[1] = ((1 - y[0] * y[0]) * y[1] - y[0]) / 1e-6;
}

inline void Orego(double, const double* y, double* f)
{
    f[0] = 77.27 * (y[1] + y[0] * (1 - 8.375e-6 * y[0] - y[1]));
    f[1] = (y[2] - (1 + y[0]) * y[1]) / 77.27;
    f[2] = 0.161 * (y[0] - y[2]);
}

inline std::vector<StiffProblem> StiffProblems()
{
    return {
        {"ROBER", 3, {1, 0, 0}, 1e11, true, {0.2083340149701255e-7, 0.8333360770334713e-13, 0.9999999791665050}, Rober},
        {"HIRES",
         8,
         {1, 0, 0, 0, 0, 0, 0, 0.0057},
         321.8122,
         true,
         {0.7371312573325668e-3, 0.1442485726316185e-3, 0.5888729740967575e-4, 0.1175651343283149e-2,
          0.2386356198831331e-2, 0.6238968252742796e-2, 0.2849998395185769e-2, 0.2850001604814231e-2},
         Hires},
        {"VDPOL", 2, {2, 0}, 2.0, false, {0.1706167732170483e1, -0.8928097010247975}, Vdpol},
        {"OREGO",
         3,
         {1, 2, 3},
         360.0,
         false,
         {0.1000814870318523e1, 0.1228178521549917e4, 0.1320554942846706e3},
         Orego},
    };
}

inline double LargestRelativeError(const std::vector<double>& y, const std::vector<double>& reference)
{
    // Largest |y[i] - reference[i]| / |reference[i]| over the reference's components; y needs at
    // least that many entries, and no reference component may be zero.
    double e = 0;
    for (size_t i = 0; i < reference.size(); ++i)
        e = std::fmax(e, std::fabs(y[i] - reference[i]) / std::fabs(reference[i]));
    return e;
}

}  // namespace zyr::test
