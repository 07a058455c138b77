// The evaluation that answers a repeated flag-1 call from the last evaluation: what it relies on
// (a repeated flag-1 evaluation changes nothing), when it answers and when it must evaluate, and
// a host-like sequence of calls that gives the same numbers as the plain evaluation, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/evaluation_reuse.h"
#include "model/generated/battery_pack_model.h"
#include "model/jacobian_column_dispatch.h"
#include "core/discontinuity.h"
#include "core/run_flags.h"
#include "run/run_statistics.h"
#include "tests/model/support/pack_fixture.h"

namespace {

namespace pack = zyr::test::pack;
using zyr::model::kStates;

template <class T>
std::vector<T> Copy(const T* p, int n)
{
    return std::vector<T>(p, p + n);
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// An initialised instance at an operating point of the default scenario.
class Pack {
public:
    Pack()
    {
        s = pack::SetUp();
        if (!s) return;
        ok = pack::Initialise(s) == 0;
        pack::SetScenarioStart(s);
        mp = s->modelParams;
    }
    ~Pack()
    {
        if (s) {
            ZYRTerminate(s);
            ZYRFree(&s);
        }
        zyr::model::ForgetLastEvaluation();
    }
    // Explicit Euler steps of 10 ms along the scenario, with a free evaluation at each.
    void runTo(double to)
    {
        double yp[kStates];
        for (; t < to - 1e-9; t += 0.01) {
            pack::SetScenarioInputs(s, t);
            int flag = 0;
            zyr::model::ModelEvaluate(s, t, s->states, yp, nullptr, &flag);
            for (int i = 0; i < kStates; ++i) s->states[i] += 0.01 * yp[i];
        }
        t = to;
        pack::SetScenarioInputs(s, t);
        int flag = 0;
        zyr::model::ModelEvaluate(s, t, s->states, yp, nullptr, &flag);
    }

    // What an evaluation leaves behind.
    struct Trace {
        std::vector<double> yp, outputs, working, RealStores;
        std::vector<int> IntStores, flags;
        std::vector<unsigned char> discon;
        // Equal to the bit.
        bool operator==(const Trace& o) const
        {
            return SameBits(yp, o.yp) && SameBits(outputs, o.outputs) && SameBits(working, o.working) &&
                   SameBits(RealStores, o.RealStores) && IntStores == o.IntStores && flags == o.flags &&
                   discon == o.discon;
        }
    };
    Trace trace(const double* yp, int flag) const
    {
        const ModelDescription& d = zyr::model::kModelDescription;
        const auto* discon = reinterpret_cast<const unsigned char*>(s->discon);
        return {Copy(yp, kStates),
                Copy(s->outputs, zyr::model::kOutputs),
                Copy(mp->WorkingArea, d.workingVariables),
                Copy(mp->RealStores, d.realStores),
                Copy(mp->IntStores, d.integerStores),
                {flag},
                std::vector<unsigned char>(discon, discon + sizeof(DisconState))};
    }

    ZYRSystem* s = nullptr;
    ModelParams* mp = nullptr;
    double t = 0.0;
    bool ok = false;

private:
    pack::PackDir dir_;
};

// The reuse rests on this: at operating points of the scenario, a flag-1 evaluation repeated at
// the point of the one before leaves the derivatives, outputs, working area, stores and
// discontinuity record as the first left them.
TEST(EvaluationReuse, ARepeatedFlagOneEvaluationChangesNothing)
{
    Pack p;
    ASSERT_TRUE(p.ok);
    // 0 s: balancing starts; 60 s: balancing only; 125 s: the power cycle runs.
    for (double at : {0.0, 60.0, 125.0}) {
        SCOPED_TRACE("t = " + std::to_string(at));
        p.runTo(at);
        double yp[kStates];
        int flag = 1;
        zyr::model::ModelEvaluate(p.s, p.t, p.s->states, yp, nullptr, &flag);
        ASSERT_EQ(flag, 1);
        const Pack::Trace first = p.trace(yp, flag);
        std::memset(yp, 0xff, sizeof yp);  // the repeat must write every derivative
        flag = 1;
        zyr::model::ModelEvaluate(p.s, p.t, p.s->states, yp, nullptr, &flag);
        const Pack::Trace second = p.trace(yp, flag);
        EXPECT_TRUE(SameBits(first.yp, second.yp));
        EXPECT_TRUE(SameBits(first.outputs, second.outputs));
        EXPECT_TRUE(SameBits(first.working, second.working));
        EXPECT_TRUE(SameBits(first.RealStores, second.RealStores));
        EXPECT_EQ(first.IntStores, second.IntStores);
        EXPECT_EQ(first.flags, second.flags);
        EXPECT_EQ(first.discon, second.discon);
    }
}

// A first flag-1 evaluation at the 60 s point, something in between, and a second flag-1 call:
// answered only when the point, the working area and the kind of evaluation are the same (a
// perturbation or observation of any kind evaluates); in every case its numbers equal those of
// a plain evaluation made in its place.
TEST(EvaluationReuse, AnswersOnlyARepeatAtTheSamePoint)
{
    // What the second call is made under, besides the point.
    enum Mode { kPlain, kPrint, kPerturbing, kLinearising, kJacobian, kObservation };
    struct Case {
        const char* name;
        std::function<void(Pack&, double& t, std::vector<double>& y)> between;
        Mode mode;
        bool answered;
    };
    auto setMode = [](Pack& p, Mode mode, bool on) {
        switch (mode) {
            case kPlain: break;
            case kPrint: on ? SetPrintEvaluation(p.s) : ClearPrintEvaluation(p.s); break;
            case kPerturbing: on ? SetPerturbing() : ClearPerturbing(); break;
            case kLinearising: SetLinPerturbation(on ? 1 : 0); break;
            case kJacobian: SetJacPerturbation(on ? 1 : 0); break;
            case kObservation: on ? SetObservation(p.s) : ClearObservation(p.s); break;
        }
    };
    const int dh1 = pack::SlotOf("THHF0", 1, "dh1");
    auto evaluate = [](Pack& p, double t, std::vector<double> y, int flag) {
        double yp[kStates];
        zyr::model::ModelEvaluateReusing(p.s, t, y.data(), yp, nullptr, &flag);
    };
    const std::vector<Case> cases = {
        {"nothing", [](Pack&, double&, std::vector<double>&) {}, kPlain, true},
        {"the time one ulp later", [](Pack&, double& t, std::vector<double>&) { t = std::nextafter(t, 1e9); }, kPlain,
         false},
        {"a cell voltage state one ulp higher",
         [](Pack&, double&, std::vector<double>& y) { y[18] = std::nextafter(y[18], 1e9); }, kPlain, false},
        {"the SoC input changed", [](Pack& p, double&, std::vector<double>&) { p.s->inputs[8] += 1.0; }, kPlain, false},
        {"a fixed variable changed", [](Pack& p, double&, std::vector<double>&) { p.s->fixedVariables[0] += 1e-3; },
         kPlain, false},
        {"a flag-2 evaluation at the point", [&](Pack& p, double& t, std::vector<double>& y) { evaluate(p, t, y, 2); },
         kPlain, false},
        {"a flag-0 evaluation at the point", [&](Pack& p, double& t, std::vector<double>& y) { evaluate(p, t, y, 0); },
         kPlain, false},
        {"a flag-1 evaluation elsewhere",
         [&](Pack& p, double& t, std::vector<double>& y) {
             std::vector<double> other = y;
             other[0] += 0.5;
             evaluate(p, t, other, 1);
         },
         kPlain, false},
        {"a Jacobian column",
         [](Pack& p, double& t, std::vector<double>& y) {
             std::vector<double> yk = y, column(kStates, 0.0);
             yk[20] += 1e-6;
             zyr::model::ModelJacobianColumn(p.s, t, yk.data(), column.data(), nullptr, 20);
         },
         kPlain, false},
        {"forgotten", [](Pack&, double&, std::vector<double>&) { zyr::model::ForgetLastEvaluation(); }, kPlain, false},
        {"a fixed control of the working area moved in place",
         [&](Pack& p, double&, std::vector<double>&) { p.s->WorkingArea[dh1] += 1e-3; }, kPlain, false},
        {"a print evaluation second", [](Pack&, double&, std::vector<double>&) {}, kPrint, false},
        {"a perturbation second", [](Pack&, double&, std::vector<double>&) {}, kPerturbing, false},
        {"a linearisation second", [](Pack&, double&, std::vector<double>&) {}, kLinearising, false},
        {"a Jacobian second", [](Pack&, double&, std::vector<double>&) {}, kJacobian, false},
        {"an observation second", [](Pack&, double&, std::vector<double>&) {}, kObservation, false},
    };
    Pack p;
    ASSERT_TRUE(p.ok);
    p.runTo(60.0);
    const std::vector<double> states = Copy(p.s->states, kStates);
    const std::vector<double> inputs = Copy(p.s->inputs, zyr::model::kInputs);
    const std::vector<double> fixed = Copy(p.s->fixedVariables, zyr::model::kFixedVariables);
    const std::vector<double> working = Copy(p.s->WorkingArea, zyr::model::kWorkingVariables);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::copy(inputs.begin(), inputs.end(), p.s->inputs);
        std::copy(fixed.begin(), fixed.end(), p.s->fixedVariables);
        std::copy(working.begin(), working.end(), p.s->WorkingArea);
        double t = p.t;
        std::vector<double> y = states;
        double yp[kStates];
        int flag = 1;
        zyr::model::ModelEvaluateReusing(p.s, t, y.data(), yp, nullptr, &flag);
        c.between(p, t, y);
        const int64_t reused = zyr::model::ReusedEvaluations();
        const int64_t counted = GetNumFunctionEvals(p.s);
        std::memset(yp, 0xff, sizeof yp);
        // Where the second call starts from, for the plain evaluation made in its place.
        const std::vector<double> startWorking = Copy(p.mp->WorkingArea, zyr::model::kWorkingVariables);
        const std::vector<double> startReal = Copy(p.mp->RealStores, zyr::model::kModelDescription.realStores);
        const std::vector<int> startInt = Copy(p.mp->IntStores, zyr::model::kModelDescription.integerStores);
        flag = 1;
        setMode(p, c.mode, true);
        zyr::model::ModelEvaluateReusing(p.s, t, y.data(), yp, nullptr, &flag);
        EXPECT_EQ(zyr::model::ReusedEvaluations() - reused, c.answered ? 1 : 0);
        EXPECT_EQ(GetNumFunctionEvals(p.s) - counted, 1);  // answered or run, the call counts
        const Pack::Trace got = p.trace(yp, flag);
        // The plain evaluation, made as the second call was, from where the second call started.
        // A print evaluation also writes what only print evaluations compute (the run's counts
        // among them, one higher by now): it is compared with a flag-1 evaluation after it.
        if (c.mode == kPrint) {
            setMode(p, c.mode, false);
        } else {
            std::copy(startWorking.begin(), startWorking.end(), p.mp->WorkingArea);
            std::copy(startReal.begin(), startReal.end(), p.mp->RealStores);
            std::copy(startInt.begin(), startInt.end(), p.mp->IntStores);
        }
        double plain[kStates];
        flag = 1;
        zyr::model::ModelEvaluate(p.s, t, y.data(), plain, nullptr, &flag);
        setMode(p, c.mode, false);
        const Pack::Trace want = p.trace(plain, flag);
        EXPECT_TRUE(SameBits(got.yp, want.yp));
        EXPECT_TRUE(SameBits(got.outputs, want.outputs));
        EXPECT_TRUE(SameBits(got.working, want.working));
        EXPECT_EQ(got.flags, want.flags);
    }
}

// The calls of a variable-step host over a few steps (per stage the outputs, then the derivatives
// at the same point; at the end of a step the outputs again, a flag-2 search and a print
// evaluation): with the reuse, every call gives what the plain evaluation gives, and the repeats
// are answered.
TEST(EvaluationReuse, AHostSequenceGivesThePlainNumbers)
{
    struct Call {
        double t;
        int state;  // the state moved from the base point, -1 for none
        double by;
        int flag;
        bool print;
    };
    std::vector<Call> calls;
    for (int step = 0; step < 4; ++step) {
        const double t0 = 60.0 + 0.05 * step;
        for (int stage = 1; stage <= 6; ++stage) {
            const Call c{t0 + 0.05 * stage / 6.0, 17 + 3 * stage, 1e-4 * stage, 1, false};
            calls.push_back(c);  // outputs
            calls.push_back(c);  // derivatives
        }
        Call end = calls.back();
        calls.push_back(end);  // outputs at the end of the step: the last stage's point
        end.flag = 2;
        calls.push_back(end);  // the crossing search
        end.flag = 1;
        end.print = true;
        calls.push_back(end);  // the results' print evaluation
    }
    auto play = [&](bool reuse, int64_t* answered) {
        Pack p;
        EXPECT_TRUE(p.ok);
        std::vector<Pack::Trace> out;
        if (!p.ok) return out;
        p.runTo(60.0);
        const std::vector<double> base = Copy(p.s->states, kStates);
        const int64_t before = zyr::model::ReusedEvaluations();
        for (const Call& c : calls) {
            std::vector<double> y = base;
            if (c.state >= 0) y[c.state] += c.by;
            double yp[kStates];
            int flag = c.flag;
            if (c.print) SetPrintEvaluation(p.s);
            if (reuse)
                zyr::model::ModelEvaluateReusing(p.s, c.t, y.data(), yp, nullptr, &flag);
            else
                zyr::model::ModelEvaluate(p.s, c.t, y.data(), yp, nullptr, &flag);
            if (c.print) ClearPrintEvaluation(p.s);
            out.push_back(p.trace(yp, flag));
        }
        *answered = zyr::model::ReusedEvaluations() - before;
        return out;
    };
    int64_t answeredPlain = 0, answeredReused = 0;
    const std::vector<Pack::Trace> plain = play(false, &answeredPlain);
    const std::vector<Pack::Trace> reused = play(true, &answeredReused);
    ASSERT_EQ(plain.size(), calls.size());
    ASSERT_EQ(reused.size(), calls.size());
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_TRUE(plain[i] == reused[i]) << "call " << i;
    EXPECT_EQ(answeredPlain, 0);
    EXPECT_EQ(answeredReused, 4 * 7);  // per step: six stage repeats and the end-of-step outputs
}

}  // namespace
