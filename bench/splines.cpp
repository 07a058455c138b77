// Spline lookups as a model evaluation makes them, side by side with GSL's accelerated
// gsl_spline_eval: 1-D linear and cubic (sequential arguments that stay near the held interval,
// and random arguments), then 2-D and 3-D lookups.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_times.h"
#include "numerics/interpolation/cubic_spline.h"
#include "numerics/interpolation/interpolation_kernel.h"
#include "numerics/interpolation/linear_spline.h"
#include "numerics/interpolation/multiple_spline.h"
#include "numerics/interpolation/ncubic_spline.h"
#include "numerics/interpolation/nd_spline.h"
#include "numerics/interpolation/spline2d.h"
#include "core/zyr_system.h"
#include "run/system_parts.h"

#ifdef ZYR_HAVE_GSL
#include <gsl/gsl_errno.h>
#include <gsl/gsl_interp.h>
#include <gsl/gsl_spline.h>
#endif

namespace {

// 200 knots per table.
constexpr int kPoints = 200;
// kArgs is a power of two, so (i + 1) & 4095 wraps the index: 4095 + 1 = 4096 becomes 0.
constexpr int kArgs = 4096;

struct Data {
    std::vector<double> x, y;
    std::vector<double> sequential, random;
    Data()
    {
        for (int i = 0; i < kPoints; ++i) {
            // Consecutive knots differ by 0.05 + 0.01 (sin(i+1) - sin i), at least 0.03, so the
            // knots strictly increase.
            const double xi = i * 0.05 + 0.01 * std::sin(i);
            x.push_back(xi);
            y.push_back(std::sin(xi) + 0.1 * xi);
        }
        // A fixed seed gives the same random arguments on every run.
        std::mt19937 gen(42);
        std::uniform_real_distribution<double> u(x.front(), x.back());
        for (int i = 0; i < kArgs; ++i) {
            // Steps of about 9.95 / 4096, near 0.0024, are far smaller than the knot spacing near
            // 0.05, so about 20 arguments in a row fall in one interval; i stays below kArgs, so
            // x.back() itself is never reached.
            sequential.push_back(x.front() + (x.back() - x.front()) * i / kArgs);
            random.push_back(u(gen));
        }
    }
};

const Data& D()
{
    static Data d;
    return d;
}

// A current system: the spline tables register their clean-up with it.
ZYRSystem* System()
{
    // The lambda runs once; the parts are installed before the system is created and made current.
    static ZYRSystem* system = [] {
        ZYRSystem* s = nullptr;
        zyr::runtime::InstallSystemParts();
        CreateSystem(&s, 1, 1, 1, 1);
        SetCurrentSystem(s);
        s->firstCall = 0;
        return s;
    }();
    return system;
}

// Arg 0 selects the sequential arguments and any other value the random ones.
const std::vector<double>& Args(int which) { return which == 0 ? D().sequential : D().random; }

void LinearLookup(benchmark::State& state)
{
    System();
    const int n = kPoints, lower = 1, upper = 1, sw = 0;
    // Static, so the table is created on the first run and shared by the sequential and random
    // runs.
    static const int h = CreateLinearSplineSpace(&n, D().x.data(), D().y.data(), &lower, &upper);
    const auto& args = Args(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(getlspl_(&h, &args[i], &sw));
        i = (i + 1) & (kArgs - 1);
    }
}
// ArgName makes the names end in /random:0 and /random:1, the suffixes main's ratio table looks
// up.
BENCHMARK(LinearLookup)->Arg(0)->Arg(1)->ArgName("random");

// A 1-D cubic lookup: hunt from the held interval, then the cell polynomial.
struct Cubic1d {
    zyr::numerics::NCubicTable table;
    std::vector<const double*> cells;
    Cubic1d()
    {
        table.Build(1, {D().x}, D().y, {1, 1}, {0, 0});
        // One coefficient pointer per interval, k = 0 to 198.
        for (int k = 0; k + 1 < kPoints; ++k) cells.push_back(table.Cell(&k));
    }
    double operator()(double x, int* held) const
    {
        const int n = kPoints;
        const double* knots = D().x.data();
        // Hunt starts from the interval left in held by the previous call, which favours the
        // sequential arguments.
        zyr::numerics::Hunt(x, knots, n, held);
        // k is clamped to 0..198; outside the knots t falls outside 0..1 and the end cell's
        // polynomial is used as it stands.
        const int k = *held < 0 ? 0 : (*held > n - 2 ? n - 2 : *held);
        const double t = (x - knots[k]) / (knots[k + 1] - knots[k]);
        return zyr::numerics::CubicCellValue(t, cells[static_cast<size_t>(k)]);
    }
};

void CubicLookup(benchmark::State& state)
{
    static const Cubic1d cubic;
    const auto& args = Args(static_cast<int>(state.range(0)));
    // held lives across iterations of one run, so each lookup starts where the last one ended.
    int held = -2;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cubic(args[i], &held));
        i = (i + 1) & (kArgs - 1);
    }
}
BENCHMARK(CubicLookup)->Arg(0)->Arg(1)->ArgName("random");

// The same tables through the handle routines that submodels call: the one-axis cubic spline
// and the N-dimensional spline with one cubic or linear axis.
void CubicSplineHandleLookup(benchmark::State& state)
{
    System();
    static int h = [] {
        int n = kPoints, natural = 1, linear = 1;
        double zero = 0.0;
        std::vector<double> x = D().x, y = D().y;
        // x and y are copied into local vectors because splinit_ takes non-const pointers.
        return splinit_(&n, x.data(), y.data(), &natural, &zero, &natural, &zero, &linear, &linear);
    }();
    // Skipping before the loop means no iterations are timed.
    if (h < 0) state.SkipWithError("splinit_ failed");
    const auto& args = Args(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        double x = args[i];
        benchmark::DoNotOptimize(getspl(&h, &x));
        i = (i + 1) & (kArgs - 1);
    }
}
BENCHMARK(CubicSplineHandleLookup)->Arg(0)->Arg(1)->ArgName("random");

void NdSplineHandleLookup(benchmark::State& state, bool cubic)
{
    System();
    int n = 1, points = kPoints, method = 1, off = 0;
    std::vector<int> codes = {1, 1}, extrapolation = {1, 1};
    std::vector<double> x = D().x, y = D().y, ends = {0.0, 0.0};
    double* axes[] = {x.data()};
    // Unlike the handles above, this one is made on each run, outside the loop, and freed at the
    // end.
    const int h = cubic ? zyrsplinitnd(&method, &n, &points, axes, y.data(), codes.data(), ends.data(),
                                       extrapolation.data(), &off)
                        : lsplinitnd(&n, &points, axes, y.data(), codes.data(), &off);
    if (h < 0) state.SkipWithError("creation failed");
    int handle = h;
    const auto& args = Args(static_cast<int>(state.range(0)));
    size_t i = 0;
    double value = 0.0;
    for (auto _ : state) {
        double xi = args[i];
        // The result comes back through value.
        spleval(&handle, &xi, &value);
        benchmark::DoNotOptimize(value);
        i = (i + 1) & (kArgs - 1);
    }
    splfree(&handle);
}
void NdCubicHandleLookup(benchmark::State& state) { NdSplineHandleLookup(state, true); }
void NdLinearHandleLookup(benchmark::State& state) { NdSplineHandleLookup(state, false); }
BENCHMARK(NdCubicHandleLookup)->Arg(0)->Arg(1)->ArgName("random");
BENCHMARK(NdLinearHandleLookup)->Arg(0)->Arg(1)->ArgName("random");

#ifdef ZYR_HAVE_GSL
void GslLookup(benchmark::State& state, const gsl_interp_type* type)
{
    // The accelerator keeps the last interval found, GSL's counterpart of held.
    gsl_spline* spline = gsl_spline_alloc(type, kPoints);
    gsl_interp_accel* acc = gsl_interp_accel_alloc();
    // Coefficients are computed once here, outside the timed loop.
    gsl_spline_init(spline, D().x.data(), D().y.data(), kPoints);
    const auto& args = Args(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gsl_spline_eval(spline, args[i], acc));
        i = (i + 1) & (kArgs - 1);
    }
    gsl_interp_accel_free(acc);
    gsl_spline_free(spline);
}
void GslLinearLookup(benchmark::State& state) { GslLookup(state, gsl_interp_linear); }
void GslCubicLookup(benchmark::State& state) { GslLookup(state, gsl_interp_cspline); }
BENCHMARK(GslLinearLookup)->Arg(0)->Arg(1)->ArgName("random");
BENCHMARK(GslCubicLookup)->Arg(0)->Arg(1)->ArgName("random");
#endif

std::vector<double> Grid(int n, double step)
{
    std::vector<double> g;
    // Grid(30, 0.1) spans 0 to 2.9 and Grid(20, 0.2) spans 0 to 3.8, the ranges drawn at the
    // distributions below.
    for (int i = 0; i < n; ++i) g.push_back(i * step);
    return g;
}

void Linear2dLookup(benchmark::State& state)
{
    System();
    static const std::vector<double> g1 = Grid(30, 0.1), g2 = Grid(20, 0.2);
    static std::vector<double> z;
    // The first axis varies fastest: z[j * 30 + i] = sin(g1[i]) cos(g2[j]).
    for (double b : g2)
        for (double a : g1) z.push_back(std::sin(a) * std::cos(b));
    const int nx = 30, ny = 20, ind = 1, sw = 0;
    // Static, so the table is created once on the first run.
    static const int h = CreateLinearSplineSpace2d(&nx, &ny, g1.data(), g2.data(), z.data(), &ind, &ind, &ind, &ind);
    std::mt19937 gen(1);
    // The drawn ranges match the grid extents, so every point lies inside the table.
    std::uniform_real_distribution<double> ua(0.0, 2.9), ub(0.0, 3.8);
    std::vector<double> pa(kArgs), pb(kArgs);
    for (int i = 0; i < kArgs; ++i) {
        pa[static_cast<size_t>(i)] = ua(gen);
        pb[static_cast<size_t>(i)] = ub(gen);
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(getlspl2_(&h, &pa[i], &pb[i], &sw));
        i = (i + 1) & (kArgs - 1);
    }
}
BENCHMARK(Linear2dLookup);

void CubicNdLookup(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<std::vector<double>> axes;
    size_t total = 1;
    for (int d = 0; d < n; ++d) {
        axes.push_back(Grid(12, 0.25));
        // total becomes 12^n: 144 points for 2 axes, 1728 for 3.
        total *= 12;
    }
    std::vector<double> values(total);
    for (size_t p = 0; p < total; ++p) values[p] = std::sin(0.01 * static_cast<double>(p));
    zyr::numerics::NCubicTable table;
    // One code and one value per axis end, 2n of each.
    table.Build(1, axes, values, std::vector<int>(2 * static_cast<size_t>(n), 1),
                std::vector<double>(2 * static_cast<size_t>(n), 0.0));
    std::mt19937 gen(2);
    // Each axis runs 0 to 2.75, so points drawn from 0 to 2.7 stay inside.
    std::uniform_real_distribution<double> u(0.0, 2.7);
    // Point i is stored at offset i * n, with n coordinates.
    std::vector<double> pts(static_cast<size_t>(kArgs * n));
    for (double& p : pts) p = u(gen);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Evaluate(&pts[i * static_cast<size_t>(n)]));
        i = (i + 1) & (kArgs - 1);
    }
}
BENCHMARK(CubicNdLookup)->Arg(2)->Arg(3)->ArgName("axes");

void Multiple3dLookup(benchmark::State& state)
{
    System();
    // 6 z-levels of 8 y-levels of 40-point linear members.
    static int h = [] {
        std::vector<int> counts, members;
        std::vector<double> x, y, z, w;
        // counts gets 48 entries of 40, members 6 entries of 8, and x and w 1920 values each.
        for (int k = 0; k < 6; ++k) {
            members.push_back(8);
            z.push_back(k);
            for (int j = 0; j < 8; ++j) {
                counts.push_back(40);
                y.push_back(j * 0.5);
                for (int i = 0; i < 40; ++i) {
                    x.push_back(i * 0.1);
                    // w = sin(x) + y k, so the surface also varies along y and z.
                    w.push_back(std::sin(i * 0.1) + j * 0.5 * k);
                }
            }
        }
        const int nz = 6, unused = 0, ind = 1, cond = 1, type = 0;
        const double slope = 0.0;
        return CreateMultiSpline3dSpace(&nz, &unused, counts.data(), members.data(), x.data(), y.data(), z.data(),
                                        w.data(), &ind, &ind, &cond, &slope, &cond, &slope, &ind, &ind, &type);
    }();
    std::mt19937 gen(3);
    // x spans 0 to 3.9, y 0 to 3.5 and z 0 to 5, the extents of the table.
    std::uniform_real_distribution<double> ux(0.0, 3.9), uy(0.0, 3.5), uz(0.0, 5.0);
    std::vector<double> px(kArgs), py(kArgs), pz(kArgs);
    for (int i = 0; i < kArgs; ++i) {
        px[static_cast<size_t>(i)] = ux(gen);
        py[static_cast<size_t>(i)] = uy(gen);
        pz[static_cast<size_t>(i)] = uz(gen);
    }
    const int sw = 0;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(getm3dspl_(&h, &px[i], &py[i], &pz[i], &sw));
        i = (i + 1) & (kArgs - 1);
    }
}
BENCHMARK(Multiple3dLookup);

}  // namespace

int main(int argc, char** argv)
{
    // The ratio ours / GSL of every lookup that has a GSL peer.
    zyr::bench::TimesReporter reporter(zyr::bench::TimesReporter::Clock::Cpu, [](const zyr::bench::TimesReporter& r) {
#ifdef ZYR_HAVE_GSL
        // Each pair is our benchmark and its GSL peer; three of ours are set against
        // GslCubicLookup.
        const char* pairs[][2] = {{"LinearLookup", "GslLinearLookup"},
                                  {"CubicLookup", "GslCubicLookup"},
                                  {"CubicSplineHandleLookup", "GslCubicLookup"},
                                  {"NdCubicHandleLookup", "GslCubicLookup"},
                                  {"NdLinearHandleLookup", "GslLinearLookup"}};
        std::fprintf(r.Out(), "\nRatios ours / GSL (CPU time, this run):\n");
        for (const auto& pair : pairs) {
            // arg[8] is the digit after "/random:", which picks the label.
            for (const char* arg : {"/random:0", "/random:1"}) {
                const double ours = r.Time(std::string(pair[0]) + arg), peer = r.Time(std::string(pair[1]) + arg);
                // A pair is left out when either time is not positive.
                if (ours <= 0.0 || peer <= 0.0) continue;
                std::fprintf(r.Out(), "  %-34s %-10s %.2f\n", (std::string(pair[0]) + arg).c_str(),
                            arg[8] == '0' ? "sequential" : "random", ours / peer);
            }
        }
#else
        (void)r;
#endif
    });
    return zyr::bench::RunBenchmarks(argc, argv, reporter);
}
