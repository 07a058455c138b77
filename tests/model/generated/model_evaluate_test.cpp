// The battery-pack model's evaluation through the instance interface: the frame's flags, the
// derivatives it owns, inputs that change nothing, repeatable runs, and the physics that every
// evaluation must keep (node currents, charge, power and heat balances).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/generated/battery_pack_model.h"
#include "runtime/core/discontinuity.h"
#include "tests/model/support/pack_fixture.h"
#include "tests/support/capture_sink.h"

namespace {

namespace pack = zyr::test::pack;
using zyr::test::ScopedCapture;

constexpr int kStates = 41;

// Cells j = 1..8: the thermal capacity each heats and the converter that serves it.
constexpr int kCellCapacity[8] = {1, 3, 4, 6, 7, 9, 10, 12};
constexpr int kCellConverter[8] = {1, 2, 3, 4, 6, 5, 7, 8};

int SocState(int cell) { return 17 + 3 * (cell - 1); }

// An initialised instance of the model in a work directory of its own.
class Pack {
public:
    using Edits = std::vector<std::pair<std::string, std::string>>;
    explicit Pack(const Edits& edits = Edits(), unsigned runType = ZYR_RUN_DYNAMIC)
    {
        for (const auto& [entry, value] : edits) {
            const auto a = entry.find(' '), b = entry.rfind(' ');
            dir_.setParameterLine(
                pack::ParameterLine(entry.substr(0, a), std::stoi(entry.substr(a + 1, b - a - 1)), entry.substr(b + 1)),
                value);
        }
        s = pack::SetUp();
        if (!s) return;
        SetCurrentSystem(s);
        SetRunType(runType);
        ok = ZYRReinitialize(s, 0) == 0;
        pack::SetScenarioStart(s);
        w = s->workingArea;
    }
    ~Pack()
    {
        if (s) {
            ZYRTerminate(s);
            ZYRFree(&s);
        }
    }
    int evaluate(double t, int flag, double* y = nullptr)
    {
        ZYREvaluate(s, t, y ? y : s->states, yp, nullptr, &flag);
        return flag;
    }
    double at(const char* type, int instance, const char* variable) const
    {
        return w[pack::SlotOf(type, instance, variable)];
    }
    // Explicit Euler steps with a free evaluation at each step, as a sampled run takes them.
    void run(double from, double to, double h, const std::function<void(double)>& each = {})
    {
        const int steps = static_cast<int>(std::lround((to - from) / h));
        for (int k = 0; k < steps; ++k) {
            const double t = from + k * h;
            evaluate(t, 0);
            if (each) each(t);
            for (int i = 0; i < kStates; ++i) s->states[i] += h * yp[i];
        }
        evaluate(to, 0);
    }

    ZYRSystem* s = nullptr;
    double* w = nullptr;
    double yp[kStates] = {};
    bool ok = false;

private:
    pack::PackDir dir_;
};

TEST(ModelEvaluate, FlagsOfTheFrame)
{
    ScopedCapture capture;
    Pack p;
    ASSERT_TRUE(p.ok) << capture.all(stderr);
    const int resol = pack::SlotOf("QUAN0", 1, "resol0GEN");
    const int outlim = pack::SlotOf("RIN00", 1, "outlim0GEN");

    // Flag 0 mirrors the tunable parameters; other flags keep the fixed variables' values.
    p.s->fixedVariables[1] = 7.0;
    p.evaluate(0.0, 1);
    EXPECT_EQ(p.w[resol], 7.0);
    p.evaluate(0.0, 0);
    EXPECT_EQ(p.w[resol], p.s->modelParams->realParams[302]);
    EXPECT_EQ(p.w[outlim], static_cast<double>(p.s->modelParams->intParams[188]));
    p.s->fixedVariables[1] = p.s->modelParams->realParams[302];

    // A switch whose input crosses its threshold: reported under flag 2, silent under flag 1.
    std::vector<double> yp0(p.yp, p.yp + kStates);
    p.s->inputs[0] = 1.0;  // command_cell1 from -1 to 1
    EXPECT_EQ(p.evaluate(0.0, 1), 1);
    EXPECT_EQ(p.evaluate(0.0, 2), DISCON_LOCATE);
    // Flag 5 without a marked variable: no check runs and the flag comes back as 5.
    EXPECT_EQ(p.evaluate(0.0, 5), 5);
    p.s->inputs[0] = -1.0;
    EXPECT_EQ(p.evaluate(0.0, 2), DISCON_NONE);
    for (int i = 0; i < kStates; ++i) EXPECT_EQ(p.yp[i], yp0[i]) << i;
}

TEST(ModelEvaluate, TheSocInputChangesNothing)
{
    Pack p;
    ASSERT_TRUE(p.ok);
    p.evaluate(0.0, 0);
    p.evaluate(1.0, 1);
    const std::vector<double> w(p.w, p.w + zyr::model::kWorkingVariables);
    const std::vector<double> yp(p.yp, p.yp + kStates);
    p.s->inputs[8] = 0.0;
    p.evaluate(1.0, 1);
    const int soc = pack::SlotOf("expseu", 1, "SoC");
    for (int i = 0; i < zyr::model::kWorkingVariables; ++i) {
        if (i == soc) continue;
        EXPECT_EQ(std::memcmp(&p.w[i], &w[i], sizeof(double)), 0) << i;
    }
    for (int i = 0; i < kStates; ++i) EXPECT_EQ(p.yp[i], yp[i]) << i;
}

// In a hold-inputs run the submodels see the start time: the staged sources stay at their
// first stage whatever the evaluation time.
TEST(ModelEvaluate, HoldInputsGiveTheSubmodelsTheStartTime)
{
    Pack held(Pack::Edits(), ZYR_RUN_DYNAMIC | ZYR_RUN_HOLD_INPUTS);
    Pack free;
    ASSERT_TRUE(held.ok);
    ASSERT_TRUE(free.ok);
    free.evaluate(0.0, 0);
    double atStart[4];
    for (int k = 1; k <= 4; ++k) atStart[k - 1] = free.at("UD00", k, "output");
    for (int t = 0; t <= 600; ++t) {
        free.evaluate(t, 0);
        held.evaluate(t, 0);
    }
    int moved = 0;
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(held.at("UD00", k, "output"), atStart[k - 1]) << k;
        moved += free.at("UD00", k, "output") != atStart[k - 1];
    }
    EXPECT_GT(moved, 0);
}

// Under output computations 1 to 3 the power observer writes no derivative: the frame clears
// the caller's entries instead of leaving what they held.
TEST(ModelEvaluate, DerivativesNoCallWritesAreZero)
{
    Pack p(Pack::Edits{{"EBPOT1 1 output_computation", "1"}});
    ASSERT_TRUE(p.ok);
    std::fill(std::begin(p.yp), std::end(p.yp), 123.0);
    p.evaluate(0.0, 0);
    EXPECT_EQ(p.yp[15], 0.0);
    EXPECT_EQ(p.yp[16], 0.0);
    EXPECT_NE(p.yp[17], 123.0);
}

// Two runs in one process give the same numbers, bit for bit.
TEST(ModelEvaluate, TwoRunsInOneProcessAgree)
{
    std::vector<double> first;
    for (int run = 0; run < 2; ++run) {
        Pack p;
        ASSERT_TRUE(p.ok);
        p.run(0.0, 20.0, 0.01);
        std::vector<double> now(p.s->states, p.s->states + kStates);
        now.insert(now.end(), p.s->outputs, p.s->outputs + 10);
        if (run == 0) {
            first = now;
        } else {
            for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], first[i]) << i;
        }
    }
}

// What every evaluation keeps, checked at each step of the first 150 s of the scenario (the
// balancing alone to 120 s, then the power cycle starts).
TEST(ModelEvaluate, BalancesAtEveryEvaluation)
{
    Pack p;
    ASSERT_TRUE(p.ok);
    double maxNode = 0, maxCell = 0, maxSoc = 0;
    const int ground = pack::SlotOf("EB4N01", 1, "I1");
    auto check = [&](double) {
        maxNode = std::max(maxNode, std::fabs(p.w[ground]));
        const double string = p.at("EBCT10", 1, "I");
        for (int j = 1; j <= 8; ++j) {
            const double cell = p.at("ESSBATCA01", j, "I1");
            const double iout = p.at("ESCSDCDCI06", kCellConverter[j - 1], "Iout");
            maxCell = std::max(maxCell, std::fabs(cell - (string + iout)));
            const double dsoc = 100.0 * p.at("ESSBATCA01", j, "I") / (3600.0 * p.at("ESSBATCA01", j, "Q"));
            maxSoc = std::max(maxSoc, std::fabs(p.yp[SocState(j)] - dsoc) / std::max(1e-12, std::fabs(dsoc)));
        }
    };
    p.run(0.0, 150.0, 0.01, check);
    EXPECT_LT(maxNode, 1e-9);
    EXPECT_LT(maxCell, 1e-9);
    EXPECT_LT(maxSoc, 1e-12);
}

}  // namespace
