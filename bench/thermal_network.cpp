// One evaluation of the battery pack's thermal network: 13 heat capacities (THC000, energy
// output on) and 11 conductions (THCD00) over two materials with polynomial laws.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/at_end.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "run/system_parts.h"
#include "submodels/thermal/materials/th_materials.h"
#include "submodels/thermal/network/th_network.h"

namespace {

void BM_ThermalNetwork_13Capacities11Conductions(benchmark::State& state)
{
    // Creates the system directly rather than through the bench helper, and makes it current
    // before any registration.
    zyr::runtime::InstallSystemParts();
    ZYRSystem* system = nullptr;
    CreateSystem(&system, 41, 1460, 41, 84);
    SetCurrentSystem(system);
    SetRunType(ZYR_RUN_DYNAMIC);
    {
        double aluminium[12] = {26.85, 2702, 903, 237, -73.15, 326.85, -6.9e-5, 0, 7.9e-4, -1.5e-6, 5e-5, -4e-7};
        double steel[12] = {26.85, 7854, 434, 60.5, -73.15, 326.85, 0, 0, 1.1e-3, -1e-6, -6e-4, 1e-7};
        int one = 1, two = 2;
        // Registers the two 12-value property sets as materials 1 and 2, which each capacity's
        // ip[0] selects.
        RegisterThSolidPolyProps_(aluminium, &one);
        RegisterThSolidPolyProps_(steel, &two);
    }
    struct Capacity {
        double rp[3] = {1.0, 0.0, 0.0};
        int ip[3] = {1, 2, 1};
        int is[1] = {0};
        void* ps[2] = {nullptr, nullptr};
        double T = 25.0, dTdt = 0, dh[4] = {0, 0, 0, 0}, se = 0, power = 0, mass = 0, x = 0;
    };
    struct Conduction {
        double rp[13] = {400, 5, 0.3, 2500, 0.02, 150, 20, 30, 3, 4, 10, 16, 24};
        int ip[4] = {2, 1, 1, 2};
        void* ps[2] = {nullptr, nullptr};
        double dh1 = 0, lambda = 0, l1 = 0, l2 = 0;
        int a = 0, b = 1;
    };
    std::vector<Capacity> caps(13);
    std::vector<Conduction> conds(11);
    int n = 1;
    for (size_t i = 0; i < caps.size(); ++i) {
        // Even capacities use material 1 and odd ones use material 2. Their starting temperatures
        // run from 20 to 32.
        caps[i].ip[0] = i % 2 ? 2 : 1;
        caps[i].T = 20.0 + static_cast<double>(i);
        thc000in_(&n, caps[i].rp, caps[i].ip, caps[i].is, caps[i].ps, &caps[i].T, nullptr, nullptr);
    }
    for (size_t j = 0; j < conds.size(); ++j) {
        // ip[0] is 5 for conductions 0, 3, 6 and 9, and 2 for the rest.
        conds[j].ip[0] = j % 3 == 0 ? 5 : 2;
        conds[j].a = static_cast<int>(j);
        // Conduction j joins capacities j and j + 1. The 11 conductions therefore chain capacities
        // 0 to 11 and leave capacity 12 unlinked.
        conds[j].b = static_cast<int>(j + 1);
        thcd00in_(&n, conds[j].rp, conds[j].ip, conds[j].ps);
    }
    double energy = 0.0;
    int one = 1, two = 2;
    thinit_energy_(&energy, &one);
    thinit_energy_(&energy, &two);
    // Cleared only after every set-up call, so the timed calls take the non-first path.
    system->firstCall = 0;
    for (auto _ : state) {
        // Each iteration evaluates all conductions first, then all capacities.
        for (Conduction& c : conds)
            thcd00_(&n, &c.dh1, &caps[static_cast<size_t>(c.a)].T, &caps[static_cast<size_t>(c.b)].T, &c.lambda, &c.l1,
                    &c.l2, c.rp, c.ip, c.ps);
        for (Capacity& c : caps)
            thc000_(&n, &c.T, &c.dTdt, &c.dh[0], &c.dh[1], &c.dh[2], &c.dh[3], &c.se, nullptr, nullptr, &c.power,
                    nullptr, nullptr, &c.mass, &c.x, c.rp, c.ip, c.is, c.ps);
        benchmark::DoNotOptimize(caps[12].dTdt);
    }
    // End routines run for every element before the at-end callbacks, the registry release and the
    // system deletion.
    for (Capacity& c : caps) thc000end_(&n, c.rp, c.ip, c.is, c.ps, &c.T, nullptr, nullptr);
    for (Conduction& c : conds) thcd00end_(&n, c.rp, c.ip, c.ps);
    ZyrcallAtEnd(0);
    FreeAtEndRegistry();
    DeleteSystem(&system);
}
BENCHMARK(BM_ThermalNetwork_13Capacities11Conductions);

}  // namespace

BENCHMARK_MAIN();
