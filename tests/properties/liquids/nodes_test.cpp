#include "properties/liquids/nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/node_accessors.h"
#include "properties/liquids/node_state.h"
#include "properties/liquids/splines.h"
#include "core/enable_states.h"
#include "core/run_flags.h"
#include "run/sim_options.h"
#include "tests/properties/support/liquid_fixture.h"

namespace zyr::test {
namespace {

constexpr int kWater = THH_LIQUID_WATER_INDEX;

// T2 with s(p2, T2) = s(p1, T1), by bisection on the entropy.
double DirectIsentropic(double p1, double T1, double p2, int index)
{
    const double s1 = tfentropypti_(&p1, &T1, &index);
    double lo = T1 - 30.0, hi = T1 + 30.0;
    for (int k = 0; k < 200 && hi - lo > 1e-10; ++k) {
        double mid = 0.5 * (lo + hi);
        (tfentropypti_(&p2, &mid, &index) < s1 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

class NodesTest : public LiquidTest {
protected:
    void SetUp() override
    {
        SetRunType(ZYR_RUN_DYNAMIC);
        f_ = DefineWater();
        f_->p_max = 5e7;
    }

    struct Vars {
        double p = 2e5, T = 30.0, xt = 1e-4, xu = 5e-5;
    };

    // Registers a node of water; returns its number.
    double Register(Vars* v, int kind, int* status, int aeropt = -1, int xuinit = 1, const char* name = "pipe")
    {
        int index = kWater;
        double node = -1.0;
        tfregisternode2(&v->p, &v->T, &v->xt, &v->xu, &index, kind, &node, &aeropt, &xuinit, status, name, 3);
        return node;
    }

    // A state variable of the system (the node's temperature for kinds 0 and 3).
    double* State(int k) { return &system_->states[k]; }
    int Enabled(const double* state)
    {
        int k = static_cast<int>(state - system_->states);
        return IsStateEnabled(&k);
    }

    th_fluid* f_ = nullptr;

    // A kind-1 node of water's data with 2 % gas under model 2 (vapour pressures 20 and 10 kPa)
    // transporting its free gas (aeration mode 3), registered at (the first pressure, 20 degC)
    // with xu = xu0 and updated at each pressure in turn: the caller's xu after each update and the
    // node's density after the last. The last update may be the perturbed one (the twin); the
    // first update is the run's first call (of a continuation run, where asked).
    struct KindOneRun {
        std::vector<double> xu;
        double rho = 0.0;
    };
    KindOneRun RunKindOneNode(const std::vector<double>& pressures, double xu0, int xuinit, bool perturbLast,
                              bool continuation)
    {
        CurrentSystem system(3);
        ScopedCapture capture;
        SetRunType(continuation ? (ZYR_RUN_DYNAMIC | ZYR_RUN_CONTINUATION) : ZYR_RUN_DYNAMIC);
        const int index = 7;
        th_fluid* f = DefineBandFluid(index, 2, 0);
        f->aeration_mode = 3;
        double p = pressures.front(), T = 20.0, xt = f->xt_default, xu = xu0, node = -1.0;
        int i = index, aeropt = -1, status = 0;
        system->firstCall = 1;
        tfregisternode2(&p, &T, &xt, &xu, &i, 1, &node, &aeropt, &xuinit, &status, "pipe", 1);
        EXPECT_EQ(status, 0) << capture.all(stderr);
        KindOneRun r;
        for (size_t k = 0; k < pressures.size(); ++k) {
            p = pressures[k];
            if (perturbLast && k + 1 == pressures.size()) SetJacPerturbation(1);
            const double used = tfnodeupdate_(&p, &T, &xt, &xu, &node);
            system->firstCall = 0;
            r.xu.push_back(xu);
            r.rho = tfrhonode_(const_cast<double*>(&used));
            SetJacPerturbation(0);
        }
        return r;
    }
};

// Registration checks and aeration options, each row on a fresh node table.
TEST_F(NodesTest, RegistrationChecksAndAerationOptions)
{
    struct Row {
        const char* what;
        int fluidMode, aeropt, xuinit;
        double p, T, xt, xu;
        int statusIn, statusOut, nodes;
        const char* message;  // "" for none
        bool stops;
        double gasContent = -1.0;  // >= 0: the fluid's gas volume fraction at normal conditions
    };
    const Row rows[] = {
        {"status 2 on entry", 1, -1, 1, 2e5, 30, 1e-4, 0, 2, 2, 0, "", false},
        {"pressure", 1, -1, 1, 0.0, 30, 1e-4, 0, 0, 2, 0, "\nInitial pressure must be greater than 0 [barA].\n", false},
        {"temperature", 1, -1, 1, 2e5, -273.15, 1e-4, 0, 0, 2, 0,
         "\nInitial temperature must be greater than -273.15 [degC].\n", false},
        {"fluid's mode", 2, -1, 1, 2e5, 30, 1e-4, 0, 0, 0, 2, "", false},
        {"transport on a mode-1 fluid", 1, 2, 1, 2e5, 30, 1e-4, 0, 1, 1, 2, "", false},
        {"unpropagated", 2, 1, 1, 2e5, 30, 1e-4, 0, 0, 0, 2,
         "Your fluid properties settings were not properly propagated to submodel pipe instance 3.\n Please "
         "recompile your system.\n",
         true},
        {"unpropagated, mode 3 for 2", 2, 3, 1, 2e5, 30, 1e-4, 0, 0, 0, 2, "not properly propagated", true},
        {"invalid fluid mode", 4, -1, 1, 2e5, 30, 1e-4, 0, 0, 0, 2,
         "tfregisternode2 has been called with an invalid value of aeropt\nthis should not happen.\nFatal error in "
         "submodel pipe instance 3.\nTerminating the program.\n",
         true},
        {"xt above 1", 2, 2, 1, 2e5, 30, 1.5, 0, 0, 2, 2,
         "\nTotal gas mass fraction must be in range [0; 1e+6] mg/kg.\n", false},
        {"xt negative", 3, 3, 1, 2e5, 30, -1e-6, 0, 0, 2, 2, "\nTotal gas mass fraction must be in range", false},
        {"xu outside [0, 1]", 3, 3, 2, 2e5, 30, 1e-4, -1e-6, 0, 2, 2,
         "\nInitial undissolved gas mass fraction must be in range [0; 1e+6] mg/kg.\n", false},
        {"xu above xt", 3, 3, 2, 2e5, 30, 1e-4, 2e-4, 0, 2, 2,
         "\nInitial undissolved gas mass fraction cannot be greater than total gas mass fraction.\n", false},
        {"given xu", 3, 3, 2, 2e5, 30, 1e-4, 1e-4, 0, 0, 2, "", false},
        {"very high gas content", 1, 2, 1, 2e5, 30, 1e-4, 0, 0, 1, 2,
         "\nInitial total gas mass fraction is very high.\n", false, 0.2},
        {"gas content at the limit", 1, 2, 1, 2e5, 30, 1e-4, 0, 0, 0, 2, "", false, 0.1},
        {"warning kept", 1, -1, 1, 2e5, 30, 1e-4, 0, 1, 1, 2, "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CurrentSystem system;
        ScopedCapture capture;
        SetRunType(ZYR_RUN_DYNAMIC);
        th_fluid* f = DefineWater();
        f->aeration_mode = r.fluidMode;
        if (r.gasContent >= 0.0) f->gas_content = r.gasContent;
        Vars v;
        v.p = r.p;
        v.T = r.T;
        v.xt = r.xt;
        v.xu = r.xu;
        int status = r.statusIn;
        double node = -1.0;
        const int stop = StopStatus([&] { node = Register(&v, 2, &status, r.aeropt, r.xuinit); });
        EXPECT_EQ(stop, r.stops ? 1 : -1);
        const std::string err = capture.all(stderr);
        if (r.message[0])
            EXPECT_NE(err.find(r.message), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
        if (r.stops) continue;
        EXPECT_EQ(status, r.statusOut);
        EXPECT_EQ(thh_node_count(), r.nodes);
        if (r.nodes == 0) continue;
        EXPECT_EQ(node, 0.0);
        thh_node* m = thh_node_get(0);
        thh_node* t = thh_node_get(1);
        if (status == 2) continue;
        // Where xt and xu live, by the fluid's mode.
        const int mode = r.fluidMode;
        EXPECT_EQ(m->xt, mode == 1 ? &m->xt_own : &v.xt);
        EXPECT_EQ(t->xt, mode == 1 ? &t->xt_own : &v.xt);
        EXPECT_EQ(m->xu, mode == 3 ? &v.xu : &m->xu_own);
        EXPECT_EQ(t->xu, mode == 3 ? &v.xu : &t->xu_own);
        if (mode == 1) {
            EXPECT_EQ(m->xt_own, f->xt_default);
            EXPECT_EQ(t->xt_own, f->xt_default);
        }
        if (mode == 3) {
            EXPECT_EQ(v.xu, r.xu) << "a given xu is kept";
        }
        EXPECT_STREQ(t->submodel, "pipe");
        EXPECT_EQ(t->instance, 3);
        EXPECT_EQ(t->p, &v.p);
        EXPECT_EQ(m->valid[THH_VALID_DENSITY], 1) << "refreshed";
    }
}

// xu initialised at equilibrium: the gas released at (p, T) times xt.
TEST_F(NodesTest, UndissolvedGasStartsAtEquilibrium)
{
    f_->aeration_mode = 3;
    Vars v;
    v.xt = 2e-4;
    v.p = 1.5e4;  // low enough for some of the gas to come out
    int status = 0;
    Register(&v, 2, &status, 3, 1);
    ASSERT_EQ(status, 0);
    int index = kWater;
    EXPECT_DOUBLE_EQ(v.xu, tfgasfracpti_(&v.p, &v.T, &index) * v.xt);
    EXPECT_GT(v.xu, 0.0);
}

// Nodes with their own gas-fraction states give those states the relative error test; a node
// without states leaves the tolerances alone.
TEST_F(NodesTest, GasFractionStatesGetTheRelativeErrorTest)
{
    system_->options->tolerance = 1e-5;
    struct Case {
        int kind, aeropt;
        bool xtRelative, xuRelative;
    } cases[] = {{0, 2, true, false}, {0, 3, true, true}, {3, 3, true, true}, {1, 3, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.aeropt);
        f_->aeration_mode = c.aeropt;
        for (int k = 0; k < 3; ++k) system_->absTolerances[k] = system_->relTolerances[k] = 0.0;
        system_->states[1] = 1e-4;
        system_->states[2] = 5e-5;
        system_->states[0] = 30.0;
        double p = 2e5;
        int index = kWater, aeropt = c.aeropt, xuinit = 2, status = 0;
        double node = -1.0;
        tfregisternode2(&p, State(0), State(1), State(2), &index, c.kind, &node, &aeropt, &xuinit, &status, "pipe", 3);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(system_->absTolerances[1], c.xtRelative ? 1e-16 : 0.0);
        EXPECT_EQ(system_->relTolerances[1], c.xtRelative ? 1e-5 : 0.0);
        EXPECT_EQ(system_->absTolerances[2], c.xuRelative ? 1e-16 : 0.0);
        EXPECT_EQ(system_->relTolerances[2], c.xuRelative ? 1e-5 : 0.0);
    }
}

TEST_F(NodesTest, PairsAndTheTwinUnderJacobianPerturbation)
{
    Vars a, b, c;
    int status = 0;
    EXPECT_EQ(Register(&a, 2, &status), 0.0);
    double second = Register(&b, 2, &status);
    EXPECT_EQ(Register(&c, 2, &status), 4.0);
    EXPECT_EQ(second, 2.0);
    EXPECT_EQ(thh_node_count(), 6);
    EXPECT_EQ(status, 0);
    thh_node* m = thh_node_get(2);
    thh_node* t = thh_node_get(3);
    EXPECT_EQ(t->p, &b.p);
    EXPECT_EQ(t->fluid_index, kWater);

    b.p = 3e5;
    EXPECT_EQ(tfnodeupdate_(&b.p, &b.T, &b.xt, &b.xu, &second), 2.0);
    const double keyed = thh_node_get(2)->last_p;
    EXPECT_EQ(keyed, 3e5);
    SetJacPerturbation(1);
    b.p = 3e5 + 1.0;
    EXPECT_EQ(tfnodeupdate_(&b.p, &b.T, &b.xt, &b.xu, &second), 3.0);
    m = thh_node_get(2);
    t = thh_node_get(3);
    EXPECT_EQ(m->last_p, 3e5) << "the main node keeps its unperturbed cache";
    EXPECT_EQ(t->last_p, 3e5 + 1.0);
    EXPECT_EQ(tfnodeupdatemain_(&b.p, &b.T, &b.xt, &b.xu, &second), 2.0);
    SetJacPerturbation(0);
    EXPECT_EQ(tfnodeupdate_(&b.p, &b.T, &b.xt, &b.xu, &second), 2.0);
}

// The temperature modes at registration: kind 0 node whose temperature is a state, at ref_p + 1e7.
TEST_F(NodesTest, TemperatureModesAndStates)
{
    struct Row {
        int mode, inittemp;
        double expected;  // NAN: the isentrope from (ref_p, 20 degC)
        int enabled, status;
    };
    const Row rows[] = {
        {1, 1, 35.0, 1, 0},    {2, 1, NAN, 0, 0},  {3, 1, 20.0, 0, 0}, {4, 1, 21.3902, 0, 0},
        {4, 2, 36.3902, 0, 0}, {5, 1, 20.0, 0, 0}, {5, 2, 35.0, 0, 0}, {6, 1, 35.0, 1, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("mode " + std::to_string(r.mode) + " inittemp " + std::to_string(r.inittemp));
        CurrentSystem system(3);
        ScopedCapture capture;
        SetRunType(ZYR_RUN_DYNAMIC);
        th_fluid* f = DefineWater();
        f->ref_p = 1e5;  // a reference pressure set by the caller
        f->p_max = 5e7;
        f->thh_mode = r.mode;
        f->inittemp = r.inittemp;
        f->amb_temp = 20.0;
        double* T = &system->states[1];
        *T = 35.0;
        const unsigned int off = 0;
        if (r.mode == 1) EnableState(T, &off);  // mode 1 enables it again
        double p = f->ref_p + 1e7, xt = 0.0, xu = 0.0, node = -1.0;
        int index = kWater, aeropt = -1, xuinit = 1, status = 0;
        tfregisternode2(&p, T, &xt, &xu, &index, 0, &node, &aeropt, &xuinit, &status, "pipe", 1);
        EXPECT_EQ(status, r.status);
        int k = 1;
        EXPECT_EQ(IsStateEnabled(&k), r.enabled);
        const double expected = std::isnan(r.expected) ? DirectIsentropic(f->ref_p, 20.0, p, kWater) : r.expected;
        EXPECT_NEAR(*T, expected, std::isnan(r.expected) ? 0.01 : 1e-9);
        if (r.status == 0) {
            EXPECT_GE(thh_node_get(0)->isentropic_spline, 0);
        }
    }
}

// Kind 1 builds its spline at every registration; a failed build is the node's error.
TEST_F(NodesTest, SplineFailureIsARegistrationError)
{
    f_->p_max = f_->pvaph + 2.0;
    Vars v;
    int status = 0;
    Register(&v, 1, &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(Err().find("Check pressure ranges.\n"), std::string::npos);
}

// A continuation run neither builds the spline nor sets the temperature at registration; its
// first update restarts the node pair from the state it is given.
TEST_F(NodesTest, ContinuationRestart)
{
    SetRunType(ZYR_RUN_DYNAMIC | ZYR_RUN_CONTINUATION);
    f_->thh_mode = 2;
    f_->inittemp = 2;
    Vars v;
    v.T = 50.0;
    int status = 0;
    double node = Register(&v, 3, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(thh_node_get(0)->isentropic_spline, -1);
    EXPECT_EQ(v.T, 50.0);

    system_->firstCall = 1;
    v.p = 4e6;
    v.T = 45.0;
    tfnodeupdate_(&v.p, &v.T, &v.xt, &v.xu, &node);
    thh_node* m = thh_node_get(0);
    thh_node* t = thh_node_get(1);
    EXPECT_EQ(m->p0, 4e6);
    EXPECT_EQ(m->T0, 45.0);
    ASSERT_GE(m->isentropic_spline, 0);
    EXPECT_EQ(t->isentropic_spline, m->isentropic_spline);
    EXPECT_EQ(t->p0, 4e6);
    EXPECT_NEAR(v.T, 45.0, 1e-6) << "on its own isentrope at its start";

    system_->firstCall = 0;
    v.p = 2.4e7;
    tfnodeupdate_(&v.p, &v.T, &v.xt, &v.xu, &node);
    EXPECT_NEAR(v.T, DirectIsentropic(4e6, 45.0, 2.4e7, kWater), 0.01);
}

TEST_F(NodesTest, ResetAndReinitialiseTemperatures)
{
    f_->thh_mode = 4;
    f_->inittemp = 2;
    f_->ref_p = 1e5;  // a reference pressure set by the caller
    system_->firstCall = 1;
    double p = f_->ref_p, T = 30.0;
    int index = kWater;
    tfnodecreate_(&p, &T, &index);
    ASSERT_EQ(thh_node_count(), 2);
    EXPECT_EQ(thh_node_get(0)->kind, 2);
    Vars v;
    int status = 0;
    Register(&v, 2, &status);
    thh_node_refresh(thh_node_get(0));

    // At the first call the temperatures stay; the keys are invalidated in every case.
    p = f_->ref_p + 1e7;
    tfresetnodes_(&index);
    EXPECT_EQ(T, 30.0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(thh_node_get(i)->last_T, -1000.0) << i;

    system_->firstCall = 0;
    tfresetnodes_(&index);
    EXPECT_NEAR(T, 31.3902, 1e-9);
    T = 30.0;
    f_->thh_mode = 3;
    tfresetnodes_(&index);
    EXPECT_EQ(T, 30.0) << "mode 3 is not re-initialised";
    f_->thh_mode = 4;
    tfreinitnodetemps_();
    EXPECT_NEAR(T, 31.3902, 1e-9);
    system_->firstCall = 1;
    T = 30.0;
    tfreinitnodetemps_();
    EXPECT_EQ(T, 30.0);
}

TEST_F(NodesTest, SimpleNodesByPressureAndTemperature)
{
    system_->firstCall = 1;
    double p = 3e5, T = 25.0, in = -1.0, out = -1.0;
    int index = kWater;
    EXPECT_EQ(tfnodeget_(&p, &T, &index, &in, &out), 0.0);
    EXPECT_EQ(out, 0.0);
    thh_node* n = thh_node_get(0);
    EXPECT_EQ(n->kind, 2);
    EXPECT_EQ(n->last_p, 3e5) << "refreshed";

    // After the first call the node of *out follows the given variables and fluid.
    system_->firstCall = 0;
    double p2 = 4e5, T2 = 26.0;
    tfnodeget_(&p2, &T2, &index, &in, &out);
    EXPECT_EQ(thh_node_count(), 1);
    EXPECT_EQ(thh_node_get(0)->last_T, 26.0);
    // A given node number takes the pressure only.
    double p3 = 5e5, T3 = 27.0, given = 0.0, got = -1.0;
    tfnodeget_(&p3, &T3, &index, &given, &got);
    EXPECT_EQ(got, 0.0);
    EXPECT_EQ(thh_node_get(0)->last_p, 5e5);
    EXPECT_EQ(thh_node_get(0)->last_T, 26.0);

    static double* seen[2];
    f_->user_fn_node[THH_NODE_UPDATE_HOOK] = reinterpret_cast<ThhUserFnNode>(
        reinterpret_cast<void (*)(void)>(+[](double* hp, double* hT, int*, double*, double*) -> double {
            seen[0] = hp;
            seen[1] = hT;
            return 7.5;
        }));
    EXPECT_EQ(tfnodeget_(&p3, &T3, &index, &given, &got), 7.5);
    EXPECT_EQ(seen[0], &p3);
    EXPECT_EQ(seen[1], &T3);
}

TEST_F(NodesTest, PointersByAerationModeAndAccessors)
{
    f_->aeration_mode = 2;
    Vars v;
    int status = 0;
    double node = Register(&v, 2, &status, 2);
    double p = 6e5, T = 33.0, xt = 3e-4, xu = 1e-4, dp = 0, dT = 0, dxt = 0, dxu = 0;
    tfnodesetptrs_(&node, &p, &T, &xt, &xu, &dp, &dT, &dxt, &dxu);
    thh_node* n = thh_node_get(0);
    EXPECT_EQ(n->xt, &xt);
    EXPECT_EQ(n->xu, &n->xu_own) << "xu stays the node's own in mode 2";
    EXPECT_EQ(n->dxudt, nullptr);
    EXPECT_EQ(tfnodelastp_(&node), 6e5);
    EXPECT_EQ(tfnodext_(&node), 3e-4);
    thh_node_set_dxtdt(n, 2.5);
    thh_node_set_dxudt(n, 9.0);  // not set: nothing is written
    EXPECT_EQ(dxt, 2.5);
    EXPECT_EQ(dxu, 0.0);
    EXPECT_EQ(tffluidindexnode_(&node), kWater);

    char name[THH_NAME_LENGTH + 1];
    const std::string longName(300, 'n');
    thh_copy_name(name, longName.c_str());
    EXPECT_EQ(std::string(name), longName.substr(0, THH_NAME_LENGTH));
}

TEST_F(NodesTest, ModeQueriesOnAnUndefinedFluid)
{
    int index = 55;
    EXPECT_EQ(tfgetambt(&index), 20.0);
    EXPECT_EQ(Err(),
              "Error in tfgetambt.\nImpossible to retrieve thermal-hydraulic fluid # 55\nPlease check your input "
              "value.\n");
    EXPECT_EQ(tfgetmode(&index), -1);
    EXPECT_EQ(tfgetinittemp(&index), -1);
    EXPECT_NE(Err().find("Error in tfgetinittemp.\n"), std::string::npos);
    int water = kWater;
    f_->amb_temp = 12.5;
    EXPECT_EQ(tfgetambt(&water), 12.5);
}

}  // namespace
}  // namespace zyr::test

namespace zyr::test {
namespace {

// A fluid defined from characteristic data keeps its gas reference pressure at 0 until the caller
// sets it: an unset reference stands for normal pressure (101300 Pa) at every use. Water's data
// with 2 % gas under the cavitation models (the diesel model too), every aeration mode, a node of
// each kind registered at 2 bar with the fluid's global initialisation at 20 degC: in isentropic
// mode it starts on the isentrope through (101300 Pa, 20 degC), the same node as with the
// reference set to 101300 Pa; with the temperature a state (mode 1) it registers without a stop.
// (The isentrope started at 0 Pa: 7.88e45 degC under model 2, a stop under models 1 and 3.)
TEST_F(NodesTest, UnsetGasReferencePressureStandsForNormalPressure)
{
    struct Case {
        int model, aeration, thhMode, kind;
    };
    std::vector<Case> cases;
    for (int model : {1, 2, 3})
        for (int aeration : {1, 2, 3})
            for (int thhMode : {1, 2})
                for (int kind : {0, 1, 3}) cases.push_back({model, aeration, thhMode, kind});
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + " aeration " + std::to_string(c.aeration) + " mode " +
                     std::to_string(c.thhMode) + " kind " + std::to_string(c.kind));
        double T[2] = {0.0, 0.0};
        double xtUsed = 0.0, xuUsed = 0.0;
        for (int set = 0; set < 2; ++set) {
            CurrentSystem system(3);
            ScopedCapture capture;
            SetRunType(ZYR_RUN_DYNAMIC);
            int index = 7;
            std::vector<double> d(thh_liquid_water_data, thh_liquid_water_data + 71);
            d[59] = 2.0;
            thh_define_fluid_from_data(d.data(), "aerated water", index, c.model);
            th_fluid* f = Record(index);
            if (c.model == 3) {
                ASSERT_EQ(thh_set_pvap_laws_("0.02*exp(0.05*T)", "0.01*exp(0.05*T)", &index), 0);
            }
            ASSERT_EQ(f->ref_p, 0.0) << "left unset by the definition";
            if (set == 1) f->ref_p = 101300.0;
            f->aeration_mode = c.aeration;
            f->thh_mode = c.thhMode;
            f->inittemp = 1;
            f->amb_temp = 20.0;
            // The node's variables are states of the system (kinds 0 and 3 set their error test).
            double *Tv = &system->states[0], *xt = &system->states[1], *xu = &system->states[2];
            *Tv = 35.0;
            *xt = f->xt_default;
            *xu = 0.0;
            double p = 2e5, node = -1.0;
            int i = index, aeropt = -1, xuinit = 1, status = 0;
            const int stop = StopStatus(
                [&] { tfregisternode2(&p, Tv, xt, xu, &i, c.kind, &node, &aeropt, &xuinit, &status, "pipe", 1); });
            ASSERT_EQ(stop, -1) << capture.all(stderr);
            EXPECT_EQ(status, 0) << capture.all(stderr);
            T[set] = *Tv;
            thh_node* n = thh_node_get(0);
            xtUsed = *n->xt;
            xuUsed = *n->xu;
            if (c.thhMode == 2) {
                EXPECT_NEAR(*Tv, DirectIsentropicGas(101300.0, 20.0, xtUsed, xuUsed, 2e5, index, xtUsed, xuUsed), 0.01);
            } else {
                EXPECT_EQ(*Tv, 35.0) << "mode 1: the caller's temperature";
            }
        }
        EXPECT_EQ(T[0], T[1]) << "an unset reference is normal pressure";
    }
}

// The temperature modes that read the reference pressure, with it unset: mode 4's pressure
// difference and mode 2's start of the fluid's isentrope (global initialisation) count from
// normal pressure. At 101300 + 1e7 Pa mode 4 gives 20 + 1.41 - 0.0198 = 21.3902 degC (at 1e7 Pa:
// 21.3763 degC was the unset reference's); mode 2 at 2 bar lies on the isentrope through
// (101300 Pa, 20 degC).
TEST_F(NodesTest, TemperatureModesCountFromAnUnsetReferenceAsNormalPressure)
{
    int index = kWater;
    ASSERT_EQ(f_->ref_p, 0.0);
    f_->inittemp = 1;
    f_->amb_temp = 20.0;
    f_->thh_mode = 4;
    double p = 101300.0 + 1e7, T = 35.0, p0 = 3e5, T0 = 40.0;
    thh_init_temperature(&p, &T, &p0, &T0, &index);
    EXPECT_NEAR(T, 21.3902, 1e-9);
    f_->thh_mode = 2;
    ASSERT_EQ(tfcreate_isentropic_temp_spline_(&index), 0);
    p = 2e5;
    thh_init_temperature(&p, &T, &p0, &T0, &index);
    EXPECT_NEAR(T, DirectIsentropic(101300.0, 20.0, 2e5, kWater), 2e-3);
    const double unset = T;
    f_->ref_p = 101300.0;
    thh_init_temperature(&p, &T, &p0, &T0, &index);
    EXPECT_EQ(T, unset);
}

}  // namespace
}  // namespace zyr::test

namespace zyr::test {
namespace {

// A kind-1 node transporting its free gas (aeration mode 3, given xu) inside the vapour band of
// model 2 (20 and 10 kPa): the vapour formed releases the gas dissolved in it, once. Updates at an
// unchanged state change neither the caller's xu nor the density (every call released the
// remaining dissolved gas's share fv again: xu moved 6e-5, 8e-5, 9e-5); as the state moves deeper
// step by step the gas follows as in one move from the start state; above pvaph nothing is
// released; a perturbed update (the twin) at the unchanged state releases nothing either.
TEST_F(NodesTest, KindOneNodeReleasesItsGasOnlyAsTheStateMoves)
{
    struct Run {
        double xu = 0.0;
        double rho = 0.0;
    };
    auto run = [&](const std::vector<double>& pressures, double xu0, int xuinit, bool perturbLast) {
        const KindOneRun r = RunKindOneNode(pressures, xu0, xuinit, perturbLast, false);
        return Run{r.xu.back(), r.rho};
    };
    const int index = 7;
    double xtDefault = 0.0;
    {
        CurrentSystem system(3);
        xtDefault = DefineBandFluid(index, 2, 0)->xt_default;
    }
    const double xu0 = 0.25 * xtDefault;

    // The first update in the band releases the dissolved gas's share fv (the vapour fraction).
    const Run once = run({15e3}, xu0, 2, false);
    {
        CurrentSystem system(3);
        th_fluid* f = DefineBandFluid(index, 2, 0);
        f->aeration_mode = 3;
        double p = 15e3, T = 20.0, xt = f->xt_default, xu = xu0;
        int i = index;
        thh_node s;
        thh_state_init_gas(&s, &p, &T, &i, &xt, &xu);
        const double fv = thh_vapour_fraction(&s);
        ASSERT_GT(fv, 0.01);
        EXPECT_NEAR(once.xu, xu0 + (xtDefault - xu0) * fv, 1e-15);
    }
    // Repeated updates at the same state.
    for (int calls : {2, 3, 5}) {
        const Run again = run(std::vector<double>(static_cast<size_t>(calls), 15e3), xu0, 2, false);
        EXPECT_EQ(again.xu, once.xu) << calls << " calls";
        EXPECT_EQ(again.rho, once.rho) << calls << " calls";
    }
    // The perturbed twin at the unchanged state.
    const Run perturbed = run({15e3, 15e3}, xu0, 2, true);
    EXPECT_EQ(perturbed.xu, once.xu);
    // Step by step deeper into the band, against one move to the end state.
    const Run steps = run({15e3, 14e3, 13e3, 13e3, 12e3}, xu0, 2, false);
    const Run jump = run({12e3}, xu0, 2, false);
    EXPECT_GT(jump.xu, once.xu);
    EXPECT_NEAR(steps.xu, jump.xu, 1e-12 * jump.xu);
    EXPECT_NEAR(steps.rho, jump.rho, 1e-9 * jump.rho);
    // Above pvaph nothing is released; equilibrium initialisation keeps its xu.
    EXPECT_EQ(run({3e4, 3e4, 3e4}, xu0, 2, false).xu, xu0);
    EXPECT_EQ(run({15e3, 15e3}, xu0, 1, false).xu, run({15e3}, xu0, 1, false).xu);
}

}  // namespace
}  // namespace zyr::test

namespace zyr::test {
namespace {

// A continuation run of a kind-1 node transporting its free gas (aeration mode 3, model 2) starts
// from the final values of the run before: its xu already holds the gas released by the vapour at
// that state. The first update at that state (the continuation's first call) leaves xu alone, and
// a later move deeper into the band gives the xu that the uninterrupted run gives. Also when the
// run before went above pvaph and back into the band. (The continuation's first update released
// the share fv of the dissolved gas a second time: xu/xt 0.625 to 0.8125 at 15 kPa.)
TEST_F(NodesTest, KindOneNodeContinuationReleasesNoGasTwice)
{
    auto run = [&](const std::vector<double>& pressures, double xu0, bool continuation) {
        return RunKindOneNode(pressures, xu0, 2, false, continuation).xu;
    };
    const int index = 7;
    double xt = 0.0;
    {
        CurrentSystem system(3);
        xt = DefineBandFluid(index, 2, 0)->xt_default;
    }
    const double xu0 = 0.25 * xt;
    struct Path {
        std::vector<double> before, after;
    } paths[] = {{{15e3}, {15e3, 12e3}}, {{15e3, 3e4, 15e3}, {15e3, 12e3, 3e4, 14e3}}};
    for (const Path& path : paths) {
        std::vector<double> whole = path.before;
        whole.insert(whole.end(), path.after.begin() + 1, path.after.end());
        const std::vector<double> uninterrupted = run(whole, xu0, false);
        const double saved = run(path.before, xu0, false).back();
        ASSERT_GT(saved, xu0) << "the run before released gas";
        const std::vector<double> continued = run(path.after, saved, true);
        EXPECT_EQ(continued.front(), saved) << "the first update at the saved state";
        for (size_t k = 1; k < continued.size(); ++k)
            EXPECT_NEAR(continued[k], uninterrupted[path.before.size() - 1 + k], 1e-14) << k;
        EXPECT_GT(continued.back(), saved);
    }
}

}  // namespace
}  // namespace zyr::test
