// The battery-pack model's Jacobian columns through ModelJacobianColumn, checked against the
// model's own evaluation: a column pre-filled with the base derivatives must come back as the
// derivatives of a whole evaluation at the perturbed state, bit for bit, at operating points of
// the shipped scenario; the rows each column writes follow the model's dependency lists; the
// working area, the counts and the time seen by the submodels follow the column contract.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "apps/common/variable_step_start.h"
#include "model/generated/battery_pack_model.h"
#include "model/jacobian_column_dispatch.h"
#include "core/at_end.h"
#include "core/discontinuity.h"
#include "core/enable_states.h"
#include "core/exit_trap.h"
#include "run/run_statistics.h"
#include "tests/model/support/pack_fixture.h"
#include "tests/support/capture_sink.h"

namespace {

namespace pack = zyr::test::pack;
using zyr::model::ModelJacobianColumn;
using zyr::test::ScopedCapture;

constexpr int kStates = 41;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The rows each column may write, as the model's dependency lists give them: the thermal masses
// 0..13, the integrator 12, the power source 14, the energies 15 and 16, and the cells' soc, U and
// deltaUdiff from 17 on (three per cell; cell j heats the capacity of state kCellMass[j - 1]).
std::set<int> ExpectedRows(int k)
{
    const std::set<int> network = [] {
        std::set<int> s;
        for (int i = 0; i < kStates; ++i)
            if (i != 1 && i != 4 && i != 7 && i != 10 && i != 12 && i != 13) s.insert(i);
        return s;
    }();
    static const std::vector<std::set<int>> thermal = {
        {0, 1, 17, 18, 19},    {0, 1, 2, 13},          {1, 2, 3, 20, 21, 22}, {2, 3, 4, 23, 24, 25},
        {3, 4, 5, 13},         {4, 5, 6, 26, 27, 28},  {5, 6, 7, 29, 30, 31}, {6, 7, 8, 13},
        {7, 8, 9, 32, 33, 34}, {8, 9, 10, 35, 36, 37}, {9, 10, 11, 13},       {10, 11, 38, 39, 40},
    };
    static const int kCellMass[8] = {0, 2, 3, 5, 6, 8, 9, 11};
    if (k <= 11) return thermal[k];
    if (k == 12) return {12, 14};
    if (k == 13) return {1, 4, 7, 10, 13};
    if (k == 14) return network;
    if (k == 15 || k == 16) return {15, 16};
    const int cell = (k - 17) / 3 + 1, which = (k - 17) % 3;
    if (which == 1) return network;
    const int soc = 17 + 3 * (cell - 1);
    return {kCellMass[cell - 1], soc, soc + 1, soc + 2};
}

// An initialised instance of the model in a work directory of its own.
class Pack {
public:
    using Edits = std::vector<std::pair<std::string, std::string>>;
    explicit Pack(unsigned runType = ZYR_RUN_DYNAMIC, const Edits& edits = Edits())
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
    void evaluate(double t, int flag, const double* y, double* yp)
    {
        SetCurrentSystem(s);
        std::vector<double> copy(y, y + kStates);
        ZYREvaluate(s, t, copy.data(), yp, nullptr, &flag);
    }
    void evaluate(double t, int flag) { evaluate(t, flag, s->states, yp); }
    // Explicit Euler steps along the scenario, a free evaluation at each.
    void run(double from, double to, double h)
    {
        const int steps = static_cast<int>(std::lround((to - from) / h));
        for (int k = 0; k < steps; ++k) {
            const double t = from + k * h;
            pack::SetScenarioInputs(s, t);
            evaluate(t, 0);
            for (int i = 0; i < kStates; ++i) s->states[i] += h * yp[i];
        }
        pack::SetScenarioInputs(s, to);
        evaluate(to, 0);
    }
    // The charge near 1900 s: the states of 130 s (the power cycle running), the cycle clock (the
    // integrator, which runs from 120 s) and the inputs of 1900 s, then 5 s of steps.
    void toCharge()
    {
        run(0.0, 130.0, 0.01);
        s->states[12] = 1900.0 - 120.0;
        run(1900.0, 1905.0, 0.01);
    }
    std::vector<double> working() const { return std::vector<double>(w, w + zyr::model::kWorkingVariables); }

    ZYRSystem* s = nullptr;
    double* w = nullptr;
    double yp[kStates] = {};
    bool ok = false;

private:
    pack::PackDir dir_;
};

// A perturbation of the size the LSODA integrator takes: max(sqrt(u)|y|, r0 / v) with the error
// weight of relative tolerance 1e-6 and absolute 1e-8, r0 = 1000 |h| u n max|f| v at h = 1e-3.
double Perturbation(const double* y, const double* f, int k)
{
    const double u = std::numeric_limits<double>::epsilon() / 2;
    auto v = [&](int i) { return 1e-6 * std::fabs(y[i]) + 1e-8; };
    double m = 0;
    for (int i = 0; i < kStates; ++i) m = std::max(m, std::fabs(f[i]) * v(i));
    double r0 = 1000 * 1e-3 * u * kStates * m;
    if (r0 == 0) r0 = 1;
    return std::max(std::sqrt(u) * std::fabs(y[k]), r0 / v(k));
}

// At the current point: two flag-1 evaluations agree; then for every column, from the same base,
// the column equals a flag-1 evaluation at the perturbed state in all rows, rows it does not write
// keep the base values, and the working area comes back unchanged.
void CheckColumnsAgainstEvaluations(Pack& p, double t, const std::string& where)
{
    SCOPED_TRACE(where);
    double f[kStates], again[kStates];
    p.evaluate(t, 1, p.s->states, f);
    p.evaluate(t, 1, p.s->states, again);
    for (int i = 0; i < kStates; ++i) ASSERT_TRUE(SameBits(f[i], again[i])) << "row " << i;
    const std::vector<double> base = p.working();
    std::vector<double> y(p.s->states, p.s->states + kStates);
    for (double scale : {1.0, 1e4}) {
        for (int k = 0; k < kStates; ++k) {
            std::memcpy(p.w, base.data(), base.size() * sizeof(double));
            std::vector<double> yk = y;
            yk[k] += scale * Perturbation(y.data(), f, k);
            double column[kStates];
            std::memcpy(column, f, sizeof f);
            SetCurrentSystem(p.s);
            ModelJacobianColumn(p.s, t, yk.data(), column, nullptr, k);
            EXPECT_EQ(std::memcmp(p.w, base.data(), base.size() * sizeof(double)), 0) << "column " << k;
            double full[kStates];
            p.evaluate(t, 1, yk.data(), full);
            const std::set<int> rows = ExpectedRows(k);
            for (int i = 0; i < kStates; ++i) {
                EXPECT_TRUE(SameBits(column[i], full[i])) << "column " << k << " row " << i << ": " << column[i]
                                                          << " vs " << full[i] << " (scale " << scale << ")";
                if (!rows.count(i)) {
                    EXPECT_TRUE(SameBits(column[i], f[i])) << "column " << k << " row " << i;
                }
            }
        }
    }
    std::memcpy(p.w, base.data(), base.size() * sizeof(double));
}

TEST(JacobianColumn, EqualsTheEvaluationAtThePerturbedStateAtOperatingPoints)
{
    ScopedCapture capture;
    Pack p;
    ASSERT_TRUE(p.ok) << capture.all(stderr);
    p.evaluate(0.0, 0);
    CheckColumnsAgainstEvaluations(p, 0.0, "start");
    p.run(0.0, 60.0, 0.01);
    CheckColumnsAgainstEvaluations(p, 60.0, "60 s, balancing only");
    p.toCharge();
    CheckColumnsAgainstEvaluations(p, 1905.0, "charge at 1905 s");
    // A charging-current limit of 1 A puts the power source on its current limit.
    p.s->inputs[9] = 1.0;
    p.evaluate(1905.0, 0);
    CheckColumnsAgainstEvaluations(p, 1905.0, "current limit");
    // A minimum input voltage above every node voltage puts converter 3 on its low-voltage branch.
    p.s->inputs[9] = 50.0;
    p.s->modelParams->RealParams[677] = 1e4;
    p.evaluate(1905.0, 0);
    CheckColumnsAgainstEvaluations(p, 1905.0, "converter 3 below its minimum input voltage");
}

// No column writes a row outside its list, whatever the cells' options (one diffusion element:
// the initialisation refuses more): every other row keeps a marker value bit for bit.
TEST(JacobianColumn, WritesOnlyTheRowsOfItsState)
{
    Pack p;
    ASSERT_TRUE(p.ok);
    p.run(0.0, 30.0, 0.01);
    const double marker = std::bit_cast<double>(uint64_t{0x7ff4dead0000beefull});
    const std::vector<double> y(p.s->states, p.s->states + kStates);
    for (int k = 0; k < kStates; ++k) {
        double column[kStates];
        for (double& c : column) c = marker;
        std::vector<double> yk = y;
        yk[k] += 1e-6 * (1 + std::fabs(yk[k]));
        ModelJacobianColumn(p.s, 30.0, yk.data(), column, nullptr, k);
        const std::set<int> rows = ExpectedRows(k);
        std::set<int> written;
        for (int i = 0; i < kStates; ++i)
            if (!SameBits(column[i], marker)) written.insert(i);
        EXPECT_EQ(written, rows) << "column " << k;
    }
}

// Under the power sensor's output computations 1 to 3 no column writes the energy rows 15 and 16,
// and the columns of the two energies write no row at all.
TEST(JacobianColumn, PowerSensorWithoutEnergies)
{
    for (const char* computation : {"1", "2", "3"}) {
        SCOPED_TRACE(computation);
        Pack p(ZYR_RUN_DYNAMIC, {{"EBPOT1 1 output_computation", computation}});
        ASSERT_TRUE(p.ok);
        p.evaluate(0.0, 0);
        const double marker = std::bit_cast<double>(uint64_t{0x7ff4dead0000beefull});
        for (int k = 0; k < kStates; ++k) {
            double column[kStates];
            for (double& c : column) c = marker;
            std::vector<double> y(p.s->states, p.s->states + kStates);
            y[k] += 1e-6 * (1 + std::fabs(y[k]));
            ModelJacobianColumn(p.s, 0.0, y.data(), column, nullptr, k);
            std::set<int> written, want = ExpectedRows(k);
            want.erase(15);
            want.erase(16);
            for (int i = 0; i < kStates; ++i)
                if (!SameBits(column[i], marker)) written.insert(i);
            EXPECT_EQ(written, want) << "column " << k;
        }
    }
}

// From a base evaluation with flag `mode` (1 locked, 2 locked and reporting): a column of cell 1's
// voltage, lowered by `drop`, equals the flag-1 evaluation at that state bit for bit (the stored
// branches hold), prints nothing, and changes the record only in mode 2, where the branch that
// stops holding reports; a free evaluation there differs (the branch changes).
void CheckHeldBranch(Pack& p, double t, double drop, int* warned = nullptr)
{
    const int k = 18;
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        p.evaluate(t, mode);
        ASSERT_EQ(GetDisconMode(), mode);
        const int before = GetDisconState();
        if (mode == 2) {
            ASSERT_EQ(before, DISCON_NONE);
        }
        double f[kStates];
        std::memcpy(f, p.yp, sizeof f);
        std::vector<double> y(p.s->states, p.s->states + kStates);
        y[k] -= drop;
        double column[kStates];
        std::memcpy(column, f, sizeof f);
        ScopedCapture capture;
        ModelJacobianColumn(p.s, t, y.data(), column, nullptr, k);
        EXPECT_EQ(capture.all(stderr), "");
        if (warned) {
            EXPECT_EQ(*warned, 0);
        }
        // Mode 2 takes the branch's report (and the holds' announced sampling times, which rank
        // higher); mode 1 keeps the record as it was.
        if (mode == 2) {
            EXPECT_GE(GetDisconState(), DISCON_LOCATE);
        } else {
            EXPECT_EQ(GetDisconState(), before);
        }
        double full[kStates];
        p.evaluate(t, 1, y.data(), full);
        for (int i = 0; i < kStates; ++i) EXPECT_TRUE(SameBits(column[i], full[i])) << "row " << i;
        p.evaluate(t, 0, y.data(), full);
        bool differs = false;
        for (int i = 0; i < kStates; ++i) differs |= !SameBits(column[i], full[i]);
        EXPECT_TRUE(differs);
        if (warned) *warned = 0;  // the free evaluation has warned
        p.evaluate(t, 0);
    }
}

// Converter 1 with its minimum input voltage just below the pack voltage, and losses just above
// zero that turn negative at the lower voltage: the column keeps the full-voltage formulas, and
// the negative losses print nothing and leave the converter's warned mark clear.
TEST(JacobianColumn, HeldConverterBranchOnlyReports)
{
    double uout = 0;
    {
        Pack probe;
        ASSERT_TRUE(probe.ok);
        probe.evaluate(0.0, 0);
        uout = probe.w[pack::SlotOf("ESCSDCDCI06", 1, "Uout")];
    }
    char losses[64];
    std::snprintf(losses, sizeof losses, "Uout-%.17g", uout - 1e-4);
    Pack p(ZYR_RUN_DYNAMIC, {{"ESCSDCDCI06 1 losses", losses}});
    ASSERT_TRUE(p.ok);
    p.evaluate(0.0, 0);
    const int uin = pack::SlotOf("ESCSDCDCI06", 1, "Uin");
    p.s->modelParams->RealParams[673] = p.w[uin] - 1e-3;  // converter 1's minimum input voltage
    p.evaluate(0.0, 0);
    int* warned = &p.s->modelParams->IntStores[114 + 2];
    ASSERT_EQ(*warned, 0);
    CheckHeldBranch(p, 0.0, 0.05, warned);
}

// The power source in range with the demanded current just inside its limit: at the lower pack
// voltage the demand needs more current than the limit allows; the column keeps the in-range
// formula.
TEST(JacobianColumn, HeldPowerSourceBranchOnlyReports)
{
    Pack p;
    ASSERT_TRUE(p.ok);
    p.toCharge();
    const double demand = p.w[pack::SlotOf("SGN10", 1, "outp")];
    const double u = p.w[pack::SlotOf("EBPS03", 1, "U")];
    ASSERT_GT(u, 0.0);
    ASSERT_NE(demand, 0.0);
    double* limits = &p.s->modelParams->RealParams[663];  // Imax, Imin
    (demand > 0 ? limits[0] : limits[1]) = demand / u * (1 + 1e-4);
    p.evaluate(1905.0, 0);
    CheckHeldBranch(p, 1905.0, 0.05);
}

// What a column may not change: the submodels' real and integer stores (once-only warning marks,
// the branches) and the discontinuity record's mode and result state.
struct Stores {
    std::vector<double> real;
    std::vector<int> integer;
    int mode = -1, state = -1;
    explicit Stores(const ZYRSystem* s)
        : real(s->modelParams->RealStores, s->modelParams->RealStores + s->modelParams->description->realStores),
          integer(s->modelParams->IntStores, s->modelParams->IntStores + s->modelParams->description->integerStores),
          mode(GetDisconMode()),
          state(GetDisconState())
    {}
};

void ExpectSameStores(const Stores& a, const Stores& b, const std::string& where)
{
    ASSERT_EQ(a.real.size(), b.real.size());
    for (size_t i = 0; i < a.real.size(); ++i)
        EXPECT_TRUE(SameBits(a.real[i], b.real[i])) << where << " real store " << i;
    EXPECT_EQ(a.integer, b.integer) << where;
    EXPECT_EQ(a.mode, b.mode) << where << " mode";
    EXPECT_EQ(a.state, b.state) << where << " result state";
}

// Column k at y with y[k] moved by `step`, from a base evaluation with `flag`: the column, what it
// printed, whether it stopped the run; the stores before and after it.
struct ColumnAfter {
    double column[kStates] = {};
    std::string printed;
    bool stopped = false;
};

ColumnAfter TakeColumn(Pack& p, double t, int flag, int k, double step)
{
    ColumnAfter out;
    p.evaluate(t, flag);
    std::memcpy(out.column, p.yp, sizeof out.column);
    std::vector<double> y(p.s->states, p.s->states + kStates);
    y[k] += step;
    const Stores before(p.s);
    ScopedCapture capture;
    SetCurrentSystem(p.s);
    try {
        ModelJacobianColumn(p.s, t, y.data(), out.column, nullptr, k);
    } catch (const zyr::runtime::SimulationExit&) {
        out.stopped = true;
    }
    out.printed = capture.all(stderr) + capture.all(stdout);
    ExpectSameStores(before, Stores(p.s), "column " + std::to_string(k) + " after flag " + std::to_string(flag));
    return out;
}

// A column keeps the branches of the last free evaluation in force whether that evaluation or a
// locked one came last: every column after a flag-0 evaluation equals the one after a flag-1
// evaluation bit for bit, prints nothing, stops nothing and changes no store, with steps from the
// integrator's size to ones that cross the submodels' branches (the charge and discharge branches,
// the cells' operating limits, the thermal materials). Cell 4's high state-of-charge limit lies
// between its state of charge and the perturbed one, with the limit check warning once (2) or
// warning and stopping (3): a column after a free evaluation used to print the warning and stop
// the run there, or set the once-only mark so that the real crossing later warned nothing.
TEST(JacobianColumn, AColumnAfterAFreeEvaluationKeepsTheBranchesInForce)
{
    for (const char* checkRange : {"2", "3"}) {
        Pack p(ZYR_RUN_DYNAMIC, {{"ESSBATCA01 4 check_range", checkRange}});
        ASSERT_TRUE(p.ok);
        for (const double t : {0.0, 60.0}) {
            if (t > 0) p.run(0.0, t, 0.01);
            p.evaluate(t, 0);
            const double soc = p.s->states[26];
            const double socStep = 1e-3 * (1.0 + std::fabs(soc));
            p.s->modelParams->RealParams[946] = soc + 0.5 * socStep;  // cell 4's soc_high
            double f[kStates];
            p.evaluate(t, 0);
            std::memcpy(f, p.yp, sizeof f);
            const std::vector<double> y(p.s->states, p.s->states + kStates);
            for (int k = 0; k < kStates; ++k) {
                const double lsodaStep = Perturbation(y.data(), f, k);
                const double large = 0.2 * (1.0 + std::fabs(y[k]));
                for (const double step : {lsodaStep, socStep, large, -large}) {
                    SCOPED_TRACE(testing::Message()
                                 << "check_range " << checkRange << " t " << t << " column " << k << " step " << step);
                    const ColumnAfter locked = TakeColumn(p, t, 1, k, step);
                    const ColumnAfter free = TakeColumn(p, t, 0, k, step);
                    EXPECT_FALSE(locked.stopped);
                    EXPECT_FALSE(free.stopped);
                    EXPECT_EQ(locked.printed, "");
                    EXPECT_EQ(free.printed, "");
                    for (int i = 0; i < kStates; ++i)
                        EXPECT_TRUE(SameBits(free.column[i], locked.column[i]))
                            << "row " << i << ": " << free.column[i] << " vs " << locked.column[i];
                }
            }
        }
    }
}

// The frame: one model evaluation counted per column and no Jacobian evaluation, a result that
// grows by one, a sweep that leaves the working area unchanged, the evaluation time of the
// record the received one.
TEST(JacobianColumn, CountsAndWorkingArea)
{
    Pack p;
    ASSERT_TRUE(p.ok);
    p.evaluate(0.0, 0);
    const std::vector<double> base = p.working();
    const int64_t jacobians = GetNumJacobianEvals(p.s);
    int64_t evaluations = GetNumFunctionEvals(p.s);
    int last = -1;
    for (int k = 0; k < kStates; ++k) {
        double column[kStates];
        std::memcpy(column, p.yp, sizeof column);
        std::vector<double> y(p.s->states, p.s->states + kStates);
        const double before = y[k];
        y[k] += 0.5;
        // The backup holds something else before the call; after it, a copy of the whole area.
        std::fill(p.s->workingBackup, p.s->workingBackup + zyr::model::kWorkingVariables, -7.25e300);
        const int result = ModelJacobianColumn(p.s, 3.0, y.data(), column, nullptr, k);
        EXPECT_EQ(std::memcmp(p.s->workingBackup, p.w, sizeof(double) * zyr::model::kWorkingVariables), 0)
            << "column " << k;
        EXPECT_EQ(GetNumFunctionEvals(p.s), ++evaluations);
        EXPECT_EQ(result, evaluations);
        if (last >= 0) {
            EXPECT_EQ(result, last + 1);
        }
        last = result;
        EXPECT_EQ(GetEvalTime(), 3.0);
        EXPECT_EQ(p.s->states[k], before) << "the caller's state vector is not the system's";
    }
    EXPECT_EQ(GetNumJacobianEvals(p.s), jacobians);
    EXPECT_EQ(std::memcmp(p.w, base.data(), base.size() * sizeof(double)), 0);
}

// With the inputs held the submodels see the start time while the record keeps the received
// time, as in an evaluation: a column at 2000 s equals flag-1 evaluations at 2000 s and at 0 s.
TEST(JacobianColumn, HeldInputsGiveTheStartTime)
{
    Pack p(ZYR_RUN_DYNAMIC | ZYR_RUN_HOLD_INPUTS);
    ASSERT_TRUE(p.ok);
    p.evaluate(0.0, 0);
    p.evaluate(2000.0, 1);
    double f[kStates];
    std::memcpy(f, p.yp, sizeof f);
    const int k = 27;  // the voltage of cell 4: the whole network
    std::vector<double> y(p.s->states, p.s->states + kStates);
    y[k] += 1e-3;
    double column[kStates];
    std::memcpy(column, f, sizeof f);
    ModelJacobianColumn(p.s, 2000.0, y.data(), column, nullptr, k);
    EXPECT_EQ(GetEvalTime(), 2000.0);
    double full[kStates];
    p.evaluate(2000.0, 1, y.data(), full);
    for (int i = 0; i < kStates; ++i) EXPECT_TRUE(SameBits(column[i], full[i])) << i;
    double atStart[kStates];
    p.evaluate(0.0, 1, y.data(), atStart);
    for (int i = 0; i < kStates; ++i) EXPECT_TRUE(SameBits(column[i], atStart[i])) << i;
}

// A disabled state's row is multiplied by its enable flag in a column as in an evaluation, so a
// column stays the derivative vector at the perturbed point.
TEST(JacobianColumn, DisabledStatesAsInTheEvaluation)
{
    Pack p;
    ASSERT_TRUE(p.ok);
    p.evaluate(0.0, 0);
    const unsigned int off = 0;
    ASSERT_EQ(EnableState(&p.s->states[5], &off), 1);  // the capacity that cell 4 heats
    ASSERT_EQ(EnableState(&p.s->states[27], &off), 1);
    p.evaluate(0.0, 1);
    double f[kStates];
    std::memcpy(f, p.yp, sizeof f);
    EXPECT_EQ(f[5], 0.0);
    const std::vector<double> base = p.working();
    for (int k : {26, 28, 30, 14}) {
        std::memcpy(p.w, base.data(), base.size() * sizeof(double));
        std::vector<double> y(p.s->states, p.s->states + kStates);
        y[k] += 1e-4 * (1 + std::fabs(y[k]));
        double column[kStates];
        std::memcpy(column, f, sizeof f);
        ModelJacobianColumn(p.s, 0.0, y.data(), column, nullptr, k);
        double full[kStates];
        p.evaluate(0.0, 1, y.data(), full);
        for (int i = 0; i < kStates; ++i) EXPECT_TRUE(SameBits(column[i], full[i])) << "column " << k << " row " << i;
        EXPECT_EQ(column[5], 0.0);
        EXPECT_EQ(column[27], 0.0);
    }
}

// A column asked of one instance while another is current is that instance's own: its rows under
// its own enable flags, bit for bit the evaluation of that instance at the perturbed state,
// whatever the current instance has disabled; the current instance stays current.
TEST(JacobianColumn, ColumnOfAnInstanceThatIsNotCurrent)
{
    struct Case {
        std::vector<int> ownDisabled;
        std::vector<int> currentDisabled;
    };
    const Case cases[] = {{{}, {15, 16}}, {{15}, {}}, {{16}, {15, 16}}, {{5, 27}, {0, 12, 40}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ownDisabled) + " own, " + ::testing::PrintToString(c.currentDisabled) +
                     " disabled in the current instance");
        Pack a;
        ASSERT_TRUE(a.ok);
        const unsigned int off = 0;
        a.evaluate(0.0, 0);
        for (int i : c.ownDisabled) ASSERT_EQ(EnableState(&a.s->states[i], &off), 1);
        a.evaluate(0.0, 1);
        double f[kStates];
        std::memcpy(f, a.yp, sizeof f);
        const std::vector<double> base = a.working();
        Pack b;
        ASSERT_TRUE(b.ok);
        b.evaluate(0.0, 0);
        for (int i : c.currentDisabled) ASSERT_EQ(EnableState(&b.s->states[i], &off), 1);
        for (int k : {15, 16, 5, 0, 12, 40}) {
            std::vector<double> y(a.s->states, a.s->states + kStates);
            y[k] += 1e-4 * (1 + std::fabs(y[k]));
            double full[kStates];
            std::memcpy(a.w, base.data(), base.size() * sizeof(double));
            a.evaluate(0.0, 1, y.data(), full);
            std::memcpy(a.w, base.data(), base.size() * sizeof(double));
            double column[kStates];
            std::memcpy(column, f, sizeof f);
            SetCurrentSystem(b.s);
            ModelJacobianColumn(a.s, 0.0, y.data(), column, nullptr, k);
            EXPECT_EQ(GetCurrentSystem(), b.s);
            for (int i = 0; i < kStates; ++i)
                EXPECT_TRUE(SameBits(column[i], full[i]))
                    << "column " << k << " row " << i << ": " << column[i] << " vs " << full[i];
        }
    }
}

// A disabled state whose derivative is NaN or +-inf (its own value NaN or inf, or a value whose
// derivative overflows): the evaluation gives its row a zero of the derivative's sign, and so does
// every column whose cone holds that row, so each column is still the evaluation at the perturbed
// state bit for bit (multiplying by the flag 0 gave NaN there).
TEST(JacobianColumn, DisabledStateWithANonFiniteDerivativeIsASignedZero)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int state;
        double value;
    };
    for (const Case c : {Case{18, NAN}, Case{0, 1e308}, Case{0, -1e308}, Case{5, inf}, Case{27, -inf},
                         Case{12, NAN}, Case{18, 0.5}}) {
        SCOPED_TRACE("state " + std::to_string(c.state) + " at " + std::to_string(c.value));
        Pack p;
        ASSERT_TRUE(p.ok);
        p.evaluate(0.0, 0);
        const unsigned int off = 0;
        ASSERT_EQ(EnableState(&p.s->states[c.state], &off), 1);
        p.s->states[c.state] = c.value;
        p.evaluate(0.0, 0);
        double f[kStates];
        p.evaluate(0.0, 1, p.s->states, f);
        EXPECT_EQ(f[c.state], 0.0);
        int columnsWithTheRow = 0;
        const std::vector<double> base = p.working();
        for (int k = 0; k < kStates; ++k) {
            if (!ExpectedRows(k).count(c.state)) continue;
            ++columnsWithTheRow;
            std::memcpy(p.w, base.data(), base.size() * sizeof(double));
            double column[kStates];
            std::memcpy(column, f, sizeof f);
            ModelJacobianColumn(p.s, 0.0, p.s->states, column, nullptr, k);
            // A zero, of the derivative's sign (a NaN derivative's sign bit means nothing, so a
            // NaN state's row is a zero of either sign).
            EXPECT_EQ(column[c.state], 0.0) << "column " << k;
            for (int i = 0; i < kStates; ++i) {
                if (std::isnan(c.value) && (i == c.state || std::isnan(f[i]))) {
                    EXPECT_TRUE(column[i] == f[i] || (std::isnan(column[i]) && std::isnan(f[i])))
                        << "column " << k << " row " << i << ": " << column[i] << " vs " << f[i];
                } else {
                    EXPECT_TRUE(SameBits(column[i], f[i]))
                        << "column " << k << " row " << i << ": " << column[i] << " vs " << f[i];
                }
            }
        }
        EXPECT_GE(columnsWithTheRow, 1);
        std::memcpy(p.w, base.data(), base.size() * sizeof(double));
        // Perturbed columns, bit for bit, at an ordinary value (near 1e308 a perturbation makes
        // other rows NaN, whose sign bit means nothing).
        if (std::fabs(c.value) < 1e300) CheckColumnsAgainstEvaluations(p, 0.0, "perturbed columns");
    }
}

// A column index outside the table stops the run with a message instead of calling through a
// pointer outside it; the working area and the count stay as they were.
TEST(JacobianColumn, RefusesAnIndexOutsideTheTable)
{
    Pack p;
    ASSERT_TRUE(p.ok);
    p.evaluate(0.0, 0);
    const std::vector<double> base = p.working();
    const int64_t evaluations = GetNumFunctionEvals(p.s);
    for (int k : {-1, kStates, 1 << 20}) {
        ScopedCapture capture;
        double column[kStates] = {};
        try {
            ModelJacobianColumn(p.s, 0.0, p.s->states, column, nullptr, k);
            ADD_FAILURE() << "column " << k << " was accepted";
        } catch (const zyr::runtime::SimulationExit& e) {
            EXPECT_EQ(e.status(), 1);
        }
        EXPECT_NE(capture.all(stderr).find("Jacobian column " + std::to_string(k) + " requested"), std::string::npos)
            << capture.all(stderr);
        for (double c : column) EXPECT_EQ(c, 0.0);
    }
    EXPECT_EQ(GetNumFunctionEvals(p.s), evaluations);
    EXPECT_EQ(std::memcmp(p.w, base.data(), base.size() * sizeof(double)), 0);
}

// Outside a run (set up and not yet initialised, or terminated and not yet freed) the submodels'
// stores are not there: the columns of the thermal masses whose first store read is the heat
// capacity's (1, 4, 7, 10, 13), like the whole evaluation, stop with a message and status 1
// instead of reading through a store that is not allocated.
TEST(JacobianColumn, OutsideARunEveryColumnStopsWithAMessage)
{
    for (const bool terminated : {false, true}) {
        SCOPED_TRACE(terminated ? "terminated" : "set up only");
        pack::PackDir dir;
        ZYRSystem* s = pack::SetUp();
        ASSERT_NE(s, nullptr);
        if (terminated) {
            ASSERT_EQ(pack::Initialise(s), 0);
            pack::SetScenarioStart(s);
            ZYRTerminate(s);
        }
        SetCurrentSystem(s);
        const std::vector<double> states(s->states, s->states + kStates);
        const auto stops = [](const std::function<void()>& call) {
            ScopedCapture capture;
            try {
                call();
            } catch (const zyr::runtime::SimulationExit& e) {
                EXPECT_FALSE(capture.all(stderr).empty());
                return e.status();
            }
            return 0;
        };
        double yp[kStates] = {};
        int flag = 1;
        std::vector<double> y = states;
        EXPECT_EQ(stops([&] { zyr::model::ModelEvaluate(s, 0.0, y.data(), yp, nullptr, &flag); }), 1);
        for (int k : {1, 4, 7, 10, 13}) {
            y = states;
            double column[kStates] = {};
            EXPECT_EQ(stops([&] { ModelJacobianColumn(s, 0.0, y.data(), column, nullptr, k); }), 1) << "column " << k;
        }
        // A set-up instance is terminated before it can be freed; after the end, what the calls
        // registered (the property tables they initialised) is released as at the end of a run.
        if (terminated)
            ZyrcallAtEnd(0);
        else
            ZYRTerminate(s);
        EXPECT_EQ(ZYRFree(&s), 0);
    }
}

}  // namespace

namespace {

// The states at each communication time of a co-simulation run of the pack's first 200 s under
// the runtime's variable-step integrator, with the Jacobian columns from the column road or, with
// run-type bit 0x100, from whole-model evaluations. Communication steps of 10 s let the
// integrator go on long enough between its restarts to take stiff steps, which need Jacobians
// (at every second it keeps to non-stiff steps and evaluates none).
std::vector<std::vector<double>> CoSimulation(bool wholeModelColumns, int64_t* jacobians)
{
    std::vector<std::vector<double>> out;
    pack::PackDir dir;
    ZYRSetModelDescriptor(&zyr::model::BatteryPackDescriptor());
    ZYRSystem* s = nullptr;
    if (ZYRInstantiate(&s) != 0) return out;
    const int runType = ZYR_RUN_DYNAMIC | (wholeModelColumns ? ZYR_RUN_FULL_MODEL_JACOBIAN : 0);
    double in[10], y[10];
    pack::SetScenarioStart(s);
    for (int i = 0; i < 10; ++i) in[i] = s->inputs[i];
    const bool ready = ZYRSetup(s, 0) == 0 && ZYRSetResultsOutput(s, 0) == 0 &&
                       ZYRSetVariableStepOptions(s, 0.0, 1.0, 1.0, 1e-6, 0, 2, 0, 0, runType, 0) == 0 &&
                       zyr::apps::InitializeVariableStepRun(s) == 0 && ZYROutputsAtStart(s, in, y) == 0;
    EXPECT_TRUE(ready);
    for (int k = 1; ready && k <= 20; ++k) {
        pack::SetScenarioInputs(s, 10.0 * (k - 1));
        for (int i = 0; i < 10; ++i) in[i] = s->inputs[i];
        if (ZYRDoStep(s, 1, 10.0 * k, in, y) != 0) {
            ADD_FAILURE() << "step to " << k;
            break;
        }
        out.emplace_back(s->states, s->states + kStates);
    }
    *jacobians = GetNumJacobianEvals(s);
    ZYRTerminate(s);
    ZYRFree(&s);
    return out;
}

// Both roads give the same states at every communication time.
TEST(JacobianColumn, CoSimulationAgreesWithWholeModelColumns)
{
    ScopedCapture capture;
    int64_t byColumns = 0, byWholeModel = 0;
    const auto columns = CoSimulation(false, &byColumns);
    const auto whole = CoSimulation(true, &byWholeModel);
    ASSERT_EQ(columns.size(), 20u) << capture.all(stderr);
    ASSERT_EQ(whole.size(), 20u) << capture.all(stderr);
    EXPECT_GT(byColumns, 0);
    EXPECT_EQ(byColumns, byWholeModel);
    for (size_t t = 0; t < columns.size(); ++t)
        for (int i = 0; i < kStates; ++i)
            EXPECT_TRUE(SameBits(columns[t][i], whole[t][i]))
                << "time " << 10 * (t + 1) << " state " << i << ": " << columns[t][i] << " vs " << whole[t][i];
}

}  // namespace
