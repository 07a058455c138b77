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
#include "core/discontinuity.h"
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
        w = s->WorkingArea;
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
    // Explicit Euler steps with a free evaluation at each step, as a sampled run takes them; the
    // inputs follow the default scenario when `scenario` is set.
    void run(double from, double to, double h, const std::function<void(double)>& each = {}, bool scenario = false)
    {
        const int steps = static_cast<int>(std::lround((to - from) / h));
        for (int k = 0; k < steps; ++k) {
            const double t = from + k * h;
            if (scenario) pack::SetScenarioInputs(s, t);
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
    EXPECT_EQ(p.w[resol], p.s->modelParams->RealParams[302]);
    EXPECT_EQ(p.w[outlim], static_cast<double>(p.s->modelParams->IntParams[188]));
    p.s->fixedVariables[1] = p.s->modelParams->RealParams[302];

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
// balancing alone to 120 s, then the power cycle starts): the ground node's current sum, each
// cell's current as the string current plus its converter's output current, the charge
// equation, the electrical power balance (the sources' power into the pack terminals goes into
// the cells and the converters' losses) and the heat balance of the thirteen capacities.
TEST(ModelEvaluate, BalancesAtEveryEvaluation)
{
    Pack p;
    ASSERT_TRUE(p.ok);
    double maxNode = 0, maxCell = 0, maxSoc = 0, maxPower = 0, maxHeat = 0;
    int heatChecks = 0;
    const int ground = pack::SlotOf("EB4N01", 1, "I1");
    const std::vector<int> se = [] {
        std::vector<int> v;
        for (int i = 1; i <= 13; ++i) v.push_back(pack::SlotOf("THC000", i, "se"));
        return v;
    }();
    const int capacityState[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13};
    long step = 0;
    auto check = [&](double t) {
        maxNode = std::max(maxNode, std::fabs(p.w[ground]));
        const double string = p.at("EBCT10", 1, "I");
        double cells = 0, losses = 0, cellHeat = 0;
        for (int j = 1; j <= 8; ++j) {
            const double cell = p.at("ESSBATCA01", j, "I1");
            const double iout = p.at("ESCSDCDCI06", kCellConverter[j - 1], "Iout");
            maxCell = std::max(maxCell, std::fabs(cell - (string + iout)));
            const double dsoc = 100.0 * p.at("ESSBATCA01", j, "I") / (3600.0 * p.at("ESSBATCA01", j, "Q"));
            maxSoc = std::max(maxSoc, std::fabs(p.yp[SocState(j)] - dsoc) / std::max(1e-12, std::fabs(dsoc)));
            cells += p.at("ESSBATCA01", j, "U") * cell;
            losses += p.at("ESCSDCDCI06", j, "dh4");
            cellHeat += p.at("ESSBATCA01", j, "dh");
        }
        const double terminals = p.at("EBPS03", 1, "U") * (p.at("EBPS03", 1, "I") + p.at("EBAS03", 1, "I"));
        maxPower = std::max(maxPower, std::fabs(terminals - (cells + losses)) / (std::fabs(cells) + losses));
        if (step++ % 500 != 0) return;
        // Heat: the stored heat's change with temperature (central differences over all capacities
        // at once; each stores only its own heat) times the temperature derivatives.
        double heatIn = cellHeat + p.at("THGCV0", 1, "dh1") + p.at("THTS0", 1, "dh1");
        for (int i = 1; i <= 15; ++i) heatIn += p.at("THHF0", i, "dh1");
        const std::vector<double> yp(p.yp, p.yp + kStates);
        std::vector<double> y(p.s->states, p.s->states + kStates), seUp(13), seDown(13);
        const double dT = 1e-3;
        for (int sign : {1, -1}) {
            std::vector<double> shifted = y;
            for (int c : capacityState) shifted[c] += sign * dT;
            p.evaluate(t, 1, shifted.data());
            for (int i = 0; i < 13; ++i) (sign > 0 ? seUp : seDown)[i] = p.w[se[i]];
        }
        double stored = 0;
        for (int i = 0; i < 13; ++i) stored += (seUp[i] - seDown[i]) / (2 * dT) * yp[capacityState[i]];
        maxHeat = std::max(maxHeat, std::fabs(stored - heatIn) / std::max(1.0, std::fabs(heatIn)));
        ++heatChecks;
        p.evaluate(t, 1);  // the working area back at the step's own state
    };
    p.run(0.0, 150.0, 0.01, check, true);
    EXPECT_LT(maxNode, 1e-9);
    EXPECT_LT(maxCell, 1e-9);
    EXPECT_LT(maxSoc, 1e-12);
    EXPECT_LT(maxPower, 1e-12);
    EXPECT_LT(maxHeat, 1e-6);
    EXPECT_EQ(heatChecks, 30);
}

// While only the balancing runs (0 to 120 s), the cells commanded -1 give charge to the string
// and those commanded +1 take it, and the spread of the states of charge falls.
TEST(ModelEvaluate, BalancingMovesChargeTowardsTheMean)
{
    Pack p;
    ASSERT_TRUE(p.ok);
    double relative[8] = {};  // integral of (cell current - string current), A s
    double soc0[8];
    for (int j = 1; j <= 8; ++j) soc0[j - 1] = p.s->states[SocState(j)];
    const double h = 0.01;
    p.run(
        0.0, 120.0, h,
        [&](double) {
            for (int j = 1; j <= 8; ++j) relative[j - 1] += h * (p.at("ESSBATCA01", j, "I1") - p.at("EBCT10", 1, "I"));
        },
        true);
    const int command[8] = {-1, 1, -1, 1, -1, 1, 1, -1};  // cell 6 stops at 50 s
    for (int j = 0; j < 8; ++j) {
        if (command[j] < 0) {
            EXPECT_LT(relative[j], -200.0) << j + 1;
        } else {
            EXPECT_GT(relative[j], j == 5 ? 90.0 : 200.0) << j + 1;
        }
    }
    auto spread = [](const double* v) { return *std::max_element(v, v + 8) - *std::min_element(v, v + 8); };
    double soc[8];
    for (int j = 1; j <= 8; ++j) soc[j - 1] = p.s->states[SocState(j)];
    EXPECT_LT(spread(soc), spread(soc0));
}

}  // namespace
