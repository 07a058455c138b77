// The descriptor that the battery-pack block binds: its evaluation slot answers every call as the
// model's own evaluation does, also when the linear analysis perturbs a fixed control of the
// working area in place, and its column slot holds the column dispatcher.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "interfaces/instance/battery_pack_descriptor.h"
#include "interfaces/instance/instance.h"
#include "interfaces/simulink/battery_pack_block_descriptor.h"
#include "linear_analysis/la_specification_impl.h"
#include "linear_analysis/perturbation.h"
#include "model/evaluation_reuse.h"
#include "model/generated/battery_pack_model.h"
#include "model/jacobian_column_dispatch.h"
#include "numerics/linalg/sparse_matrix.h"
#include "core/run_flags.h"
#include "tests/model/support/pack_fixture.h"

namespace {

namespace pack = zyr::test::pack;
using zyr::model::kStates;

struct MatrixFree {
    void operator()(SparseMatrix* m) const { FreeSparseMatrix(m); }
};
using Matrix = std::unique_ptr<SparseMatrix, MatrixFree>;

TEST(BatteryPackBlockDescriptor, SlotsOfTheModel)
{
    const ZYRModelDescriptor& block = zyr::simulink::BatteryPackBlockDescriptor();
    const ZYRModelDescriptor& model = zyr::model::BatteryPackDescriptor();
    EXPECT_EQ(block.jacobianColumn, &zyr::model::ModelJacobianColumn);
    EXPECT_EQ(block.evaluate, &zyr::model::ModelEvaluateReusing);
    EXPECT_EQ(block.description, model.description);
    EXPECT_EQ(block.variableNames, model.variableNames);
}

// Block B of the linear analysis for the fixed control THHF0 1 dh1, computed through the block's
// descriptor right after the host's flag-1 evaluation at the point (which the block keeps for a
// repeat), equals, to the bit, the block computed with the model's evaluation in the slot; the
// cell-1 capacity's temperature (state 1) answers the heat flow with about 0.0039 K/s per W.
TEST(BatteryPackBlockDescriptor, LinearAnalysisOfAFixedControlAsThePlainEvaluation)
{
    pack::PackDir dir;
    ZYRSetModelDescriptor(&zyr::simulink::BatteryPackBlockDescriptor());
    ZYRSystem* s = nullptr;
    ASSERT_EQ(ZYRInstantiate(&s), 0);
    ASSERT_EQ(ZYRSetup(s, 0), 0);
    ASSERT_EQ(pack::Initialise(s), 0);
    pack::SetScenarioStart(s);
    const int slot = pack::SlotOf("THHF0", 1, "dh1");
    ASSERT_EQ(slot, 284);
    ASSERT_EQ(IsGlobalSystemFixed(slot), 1);  // fixed in the system: perturbed in place
    ASSERT_EQ(s->modelEvaluate, &zyr::model::ModelEvaluateReusing);

    zyr::linear_analysis::ResetLASpecificationForTesting();
    auto& spec = zyr::linear_analysis::Specification();
    spec.stateCount = kStates;
    spec.controls = {slot};

    const double t = 0.0;
    std::vector<double> y(s->states, s->states + kStates);
    auto blockB = [&](DerivFunc evaluate) {
        s->modelEvaluate = evaluate;
        SetCurrentSystem(s);
        double yp[kStates];
        int flag = 1;
        s->modelEvaluate(s, t, y.data(), yp, nullptr, &flag);  // the host's evaluation at the point
        Matrix B(GetSparseMatrixPtr(1, kStates, 0));
        ZeroSparseMatrix(B.get());
        EXPECT_EQ(ComputeBMatrix(s, kStates, kStates, 1, t, y.data(), B.get()), 1);
        return std::vector<double>(B->dense, B->dense + kStates);
    };
    const std::vector<double> block = blockB(zyr::simulink::BatteryPackBlockDescriptor().evaluate);
    const std::vector<double> plain = blockB(zyr::model::ModelEvaluate);
    EXPECT_EQ(std::memcmp(block.data(), plain.data(), sizeof(double) * kStates), 0);
    EXPECT_NEAR(plain[1], 0.003897, 5e-7);
    EXPECT_NEAR(block[1], 0.003897, 5e-7);

    zyr::linear_analysis::ResetLASpecificationForTesting();
    ZYRTerminate(s);
    ZYRFree(&s);
    zyr::model::ForgetLastEvaluation();
}

}  // namespace
