// The reference solution of Robertson's kinetics (reference/robertson_dae.txt, made offline by
// tools/make_robertson_reference.py with scipy's Radau, checked against ODEPACK's LSODA): y at
// every decade from t = 1e-6 to 1e11, for the test programs of tests/solvers.
#pragma once

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zyr::test::dae {

struct ReferencePoint {
    double t;
    std::vector<double> y;
};

inline std::vector<ReferencePoint> RobertsonReference()
{
    std::vector<ReferencePoint> points;
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/reference/robertson_dae.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        ReferencePoint p{0.0, std::vector<double>(3)};
        fields >> p.t >> p.y[0] >> p.y[1] >> p.y[2];
        if (fields) points.push_back(p);
    }
    return points;
}

// The digits that tolerances rtol, atol ask for at y: -log10 of the largest relative weight
// (rtol |y_i| + atol_i) / |y_i|. A code that meets its tolerances reaches about this many
// correct digits in every component.
inline double ToleranceDigits(double rtol, const std::vector<double>& atol, const std::vector<double>& y)
{
    double worst = 0.0;
    for (size_t i = 0; i < y.size(); ++i) {
        const double a = std::fabs(y[i]);
        const double w = (rtol * a + atol[i]) / a;
        if (w > worst) worst = w;
    }
    return -std::log10(worst);
}

}  // namespace zyr::test::dae
