// Explicit Runge-Kutta tableaus of the engine's solvers.
#pragma once

#include <span>
#include <string_view>

namespace zyr::platform {

struct ButcherTableau {
    std::string_view name;
    int stages;
    int order;                     // order of the solution b
    std::span<const double> c;     // stages
    std::span<const double> a;     // stages x stages, row-major, strictly lower
    std::span<const double> b;     // weights of the solution
    std::span<const double> bhat;  // weights of the embedded solution (empty: none)
    bool fsal;                     // last stage is at (t+h, solution): reusable next step
    double A(int i, int j) const { return a[static_cast<std::size_t>(i * stages + j)]; }
};

// "ode1" Euler, "ode2" Heun, "ode3" Bogacki-Shampine, "ode4" classical Runge-Kutta,
// "ode5" Dormand-Prince 5(4), "ode8" Dormand-Prince 8(7) 13M; "ode23" and "ode45" are the
// same Bogacki-Shampine and Dormand-Prince pairs with their embedded error estimates.
// Null for any other name.
const ButcherTableau* FindTableau(std::string_view solver);

// Coefficients of the fourth-order continuous extension of the Dormand-Prince 5(4) pair.
struct DormandPrinceDense {
    static constexpr double d1 = -12715105075.0 / 11282082432.0;
    static constexpr double d3 = 87487479700.0 / 32700410799.0;
    static constexpr double d4 = -10690763975.0 / 1880347072.0;
    static constexpr double d5 = 701980252875.0 / 199316789632.0;
    static constexpr double d6 = -1453857185.0 / 822651844.0;
    static constexpr double d7 = 69997945.0 / 29380423.0;
};

}  // namespace zyr::platform
