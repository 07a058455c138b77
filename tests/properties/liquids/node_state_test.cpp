/*
 * Tests the node records behind the liquid property routines. A temporary state starts with
 * sentinel cache keys, and bad node numbers stop the run. A refresh recomputes the cache only when
 * its keys change, and it floors a negative pressure first. Table nodes keep valid self-pointers
 * as the tables grow. A fluid releases its nodes that carry user data, and two runs in one process
 * give identical results. NodeTest's AddNode ties every node it creates to the fixture's p_ and
 * T_, so a test moves a node by changing those members and calling thh_node_refresh.
 */
#include "properties/liquids/node_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/enthalpy.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/transport.h"
#include "tests/properties/support/liquid_fixture.h"

namespace zyr::test {
namespace {

class NodeTest : public LiquidTest {
protected:
    // A node of the table for fluid `index` reading p_ and T_.
    int AddNode(int index, int kind = THH_KIND_VISCOUS)
    {
        // The node table must exist before tfcreatethhnode can append to it.
        InitGlobalThhNodesIfNecessary();
        thh_node* n = nullptr;
        int i = -1;
        tfcreatethhnode(&n, &i);
        n->fluid_index = index;
        n->fluid = Record(index);
        n->p = &p_;
        n->T = &T_;
        n->kind = kind;
        // xt and xu point at the node's own fields, so the node needs no outside variables. xu_own
        // is computed only after xt_own holds the fluid's default.
        n->xt = &n->xt_own;
        n->xu = &n->xu_own;
        n->xt_own = n->fluid->xt_default;
        n->xu_own = thh_node_xu_equilibrium(n);
        return i;
    }

    // Shared by every node AddNode creates: a change here reaches all of them at their next
    // refresh.
    double p_ = 2e5;
    double T_ = 30.0;
};

TEST_F(NodeTest, TemporaryStateAndNewNodeStartEmpty)
{
    DefineWater();
    int water = 203;
    thh_node s;
    thh_state_init(&s, &p_, &T_, &water);
    EXPECT_EQ(s.kind, 2);
    EXPECT_EQ(s.instance, -1);
    EXPECT_STREQ(s.submodel, "");
    EXPECT_EQ(s.isentropic_spline, -1);
    for (int v : s.valid) EXPECT_EQ(v, 0);
    EXPECT_EQ(s.last_p, -1.0);
    // -1000 degC lies below -273.15, so no real temperature matches the key and the first refresh
    // always recomputes.
    EXPECT_EQ(s.last_T, -1000.0);
    EXPECT_EQ(s.xt, &s.xt_own);

    const int i = AddNode(203);
    thh_node* n = thh_node_get(i);
    EXPECT_EQ(n->xu_init, -1);
    EXPECT_EQ(n->last_xu, -1.0);
}

TEST_F(NodeTest, NodeNumbersOutsideTheTableStopTheRun)
{
    DefineWater();
    AddNode(203);
    AddNode(203);
    double good = 1.0;
    EXPECT_GT(tfrhonode_(&good), 0.0);
    // Out-of-table numbers (-1, 2 with nodes 0 and 1 only, 1e12), a non-integer and non-finite
    // values are all refused.
    for (double bad : {-1.0, 2.0, 1e12, 0.5, std::nan(""), std::numeric_limits<double>::infinity()}) {
        ClearMessages();
        EXPECT_EQ(StopStatus([&] { tfrhonode_(&bad); }), 1) << bad;
        EXPECT_NE(Err().find("tfrhonode_: node number"), std::string::npos) << bad;
    }
    EXPECT_EQ(StopStatus([] { thh_node_get(7); }), 1);
    EXPECT_EQ(StopStatus([] { thh_node_get(-1); }), 1);
}

TEST_F(NodeTest, CacheRefreshRecomputesOnlyWhenItsKeysChange)
{
    th_fluid* f = DefineFullPolynomial(4, 2);
    const int i = AddNode(4);
    thh_node* n = thh_node_get(i);
    thh_node_refresh(n);
    const double rho = n->cache[THH_CACHE_DENSITY];
    EXPECT_EQ(
        [&] {
            // Node numbers are passed as doubles by address.
            double x = i;
            return tfrhonode_(&x);
        }(),
        rho);
    EXPECT_EQ(n->valid[THH_VALID_VISCOSITY], 1) << "kind 3 caches the viscosity";
    // Same keys: the cache stays, even though the fluid changed behind it.
    f->v_ref *= 1.01;
    thh_node_refresh(n);
    EXPECT_EQ(n->cache[THH_CACHE_DENSITY], rho);
    // A new pressure recomputes everything.
    p_ = 2.5e5;
    thh_node_refresh(n);
    EXPECT_NE(n->cache[THH_CACHE_DENSITY], rho);
    EXPECT_EQ(n->last_p, 2.5e5);
    // Aeration mode 2: a change of xt alone recomputes.
    f->aeration_mode = 2;
    double xt = 0.01;
    n->xt = &xt;
    thh_node_refresh(n);
    const double before = n->cache[THH_CACHE_DENSITY];
    thh_node_refresh(n);
    EXPECT_EQ(n->cache[THH_CACHE_DENSITY], before);
    xt = 0.02;
    thh_node_refresh(n);
    EXPECT_NE(n->cache[THH_CACHE_DENSITY], before);
}

// A negative pressure is floored before the cache is filled: the gas and vapour densities kept
// as valid are those of p = 0 (0, the density laws' value there), not NaN.
TEST_F(NodeTest, CacheRefreshFloorsThePressureFirst)
{
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        DefineCavitatingWater(mode, mode);
        thh_node* n = thh_node_get(AddNode(mode));
        // Set so that the zero mixture density at p = 0 does not stop the run during this refresh.
        SetMode(1);  // a locked evaluation: the mixture density of 0 is not refused here
        p_ = -100.0;
        thh_node_refresh(n);
        SetMode(0);
        EXPECT_EQ(p_, 0.0);
        EXPECT_EQ(n->last_p, 0.0);
        ASSERT_EQ(n->valid[THH_VALID_GAS_DENSITY], 1);
        ASSERT_EQ(n->valid[THH_VALID_VAPOUR_DENSITY], 1);
        EXPECT_EQ(n->cache[THH_CACHE_GAS_DENSITY], 0.0);
        EXPECT_EQ(n->cache[THH_CACHE_VAPOUR_DENSITY], 0.0);
        for (int k : {THH_CACHE_LIQUID_DENSITY, THH_CACHE_DENSITY, THH_CACHE_ENTHALPY})
            EXPECT_TRUE(std::isfinite(n->cache[k])) << k;
        p_ = 2e5;
    }
}

TEST_F(NodeTest, GrowingTablesKeepNodesValid)
{
    DefineFullPolynomial(2, 2);
    const int first = AddNode(2, 2);
    const double rho = [&] {
        double x = first;
        return tfrhonode_(&x);
    }();
    // A fluid created afterwards by plain creation (not by definition) grows the fluid table.
    thCreateFluidProp(90);
    for (int k = 0; k < 20; ++k) AddNode(2, 2);
    thh_node* n = thh_node_get(first);
    EXPECT_EQ(n->xt, &n->xt_own) << "self-pointers follow the node array";
    EXPECT_EQ(n->xu, &n->xu_own);
    EXPECT_EQ(n->fluid, Record(2));
    double number = first;
    EXPECT_EQ(tfrhonode_(&number), rho);
}

// Counts calls of the release callback. It is reset at the start of the test that reads it.
int g_released = 0;
void ReleaseNode(thh_node* node, thh_node* nodes)
{
    // The node handed to the callback lies inside the array passed with it.
    EXPECT_GE(node - nodes, 0);
    ++g_released;
}

TEST(NodeRelease, NodesWithUserDataAreReleasedByTheirFluid)
{
    g_released = 0;
    {
        CurrentSystem system;
        thCreateFluidProp(1);
        int one = 1;
        th_fluid* f = thh_fluid_record(&one);
        // The callback is cast through a plain function pointer to fit the generic node-function
        // slot.
        f->user_fn_node[THH_NODE_RELEASE] =
            reinterpret_cast<ThhUserFnNode>(reinterpret_cast<void (*)(void)>(ReleaseNode));
        InitGlobalThhNodesIfNecessary();
        static int data = 0;
        for (int k = 0; k < 3; ++k) {
            thh_node* n = nullptr;
            int i = -1;
            tfcreatethhnode(&n, &i);
            n->fluid_index = 1;
            n->fluid = f;
            // Node 1 gets no user data, so only two of the three nodes are expected to be released
            // when the system goes out of scope.
            if (k != 1) n->user_data = &data;
        }
        EXPECT_EQ(thh_node_count(), 3);
    }
    EXPECT_EQ(g_released, 2);
}

// The same sequence in two runs of one process gives identical results.
TEST(NodeRuns, TwoRunsGiveIdenticalResults)
{
    auto run = [] {
        CurrentSystem system;
        ScopedCapture capture;
        thh_define_fluid_from_data(thh_liquid_water_data, "water", 203, 0);
        int water = 203;
        std::vector<double> out;
        for (double T : {1.0, 20.0, 80.0}) {
            double p = 3e5, t = T;
            out.push_back(tfrhopti_(&p, &t, &water));
            out.push_back(tfcppti_(&p, &t, &water));
            out.push_back(tfhpti_(&p, &t, &water));
            out.push_back(tfmupti_(&p, &t, &water));
            out.push_back(tflambdapti_(&p, &t, &water));
        }
        double hot = 150.0, p = 1e5;
        // The warning is raised in both runs, and whether stderr received output joins the
        // compared values.
        tfcppti_(&p, &hot, &water);  // raises a limit warning in this run only
        out.push_back(capture.all(stderr).size() > 0 ? 1.0 : 0.0);
        return out;
    };
    // Exact equality: no state carried from the first run may change the second run's numbers.
    EXPECT_EQ(run(), run());
}

}  // namespace
}  // namespace zyr::test
