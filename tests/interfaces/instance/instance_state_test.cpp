/*
 * Tests the instance state machine, mostly by setting InstanceState directly on the current system
 * rather than running a model. ZYRCheckOperation answers 0 or -1 for an operation in the present
 * state. ZYRSetState moves the state from an operation's result, exitCode and stopRequest,
 * printing progress or failure lines. RunTrapped runs a body so that an ExitSimulation call inside
 * it ends the body and becomes the operation's result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "interfaces/instance/instance_state.h"
#include "core/messages.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

// Every operation below is tried in each of these states; a state missing from an operation's list
// must be refused.
constexpr unsigned int kStates[] = {0x0, 0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x80, 0x40000000, 0x80000000};

// The states in which each operation is allowed; every other state refuses it.
const std::map<int, std::vector<unsigned int>> kAllowed = {
    {ZYR_OP_FREE, {0x1, 0x20, 0x80000000}},
    {ZYR_OP_SETUP, {0x1}},
    {ZYR_OP_INITIALISE, {0x2}},
    {ZYR_OP_TERMINATE, {0x2, 0x4, 0x8, 0x10, 0x80, 0x40000000}},
    {ZYR_OP_DO_STEP, {0x8}},
    {ZYR_OP_NONE, {}},
    {ZYR_OP_SET_INTEGRATION_PARAMS, {0x2}},
    {ZYR_OP_GET_INTEGRATION_PARAMS, {0x2, 0x4, 0x8, 0x10, 0x80, 0x40000000}},
    {ZYR_OP_SET_RUN_OPTIONS, {0x2}},
    {ZYR_OP_GET_RUN_OPTIONS, {0x2, 0x4, 0x8, 0x10, 0x80, 0x40000000}},
    {ZYR_OP_SET_BEFORE_INIT, {0x2}},
    {ZYR_OP_SET_VALUES, {0x2, 0x4, 0x8, 0x10, 0x80}},
    {ZYR_OP_GET_VALUES, {0x2, 0x4, 0x8, 0x10, 0x80, 0x40000000}},
    {ZYR_OP_ALWAYS, {0x0, 0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x80, 0x40000000, 0x80000000}},
    {ZYR_OP_REQUEST_STOP, {0x1, 0x2, 0x4, 0x8}},
    {ZYR_OP_SET_NAMES, {0x1}},
    {ZYR_OP_OUTPUTS_AT_START, {0x4}},
    {ZYR_OP_EVALUATE, {0x8}},
    {19, {}},
    {100, {}},
};

// The check passes exactly in the listed states. The codes 19 and 100 have empty lists, so they
// are refused everywhere.
TEST(InstanceStateTest, OperationTimesStateTable)
{
    CurrentSystem s;
    for (const auto& [operation, allowed] : kAllowed) {
        for (unsigned int state : kStates) {
            // The state is written directly before each check, because an allowed check may change
            // it (a DO_STEP check adds the stepping bit, as a later test shows).
            s->InstanceState = state;
            bool expected = std::find(allowed.begin(), allowed.end(), state) != allowed.end();
            EXPECT_EQ(ZYRCheckOperation(s.get(), operation), expected ? 0 : -1)
                << "operation " << operation << " in state 0x" << std::hex << state;
            // Only refusals are required to leave the state as it was, since an accepted check may
            // alter it.
            if (!expected) {
                EXPECT_EQ(s->InstanceState, state) << "a refusal changes nothing";
            }
        }
    }
    // With no system, ZYR_OP_ALWAYS still passes, every other code from 0 to 18 is refused, the
    // state reads 0 and setting a state fails.
    EXPECT_EQ(ZYRCheckOperation(nullptr, ZYR_OP_ALWAYS), 0);
    for (int op = 0; op <= 18; ++op)
        if (op != ZYR_OP_ALWAYS) {
            EXPECT_EQ(ZYRCheckOperation(nullptr, op), -1) << op;
        }
    EXPECT_EQ(ZYRGetState(nullptr), 0u);
    EXPECT_EQ(ZYRSetState(nullptr, ZYR_OP_SETUP, 0), -1);
}

// Each case runs ZYRSetState with a result, exitCode and stopRequest. For example,
// OUTPUTS_AT_START with -2 and exitCode 0 goes to 0x80 quietly and returns 0. With exitCode 1 it
// goes to 0x40000000, returns -2 and prints the failed line. Failed instantiate, setup or
// terminate go to 0x80000000 and return -10000; a failed SET_RUN_OPTIONS keeps 0x2 and returns
// -300.
TEST(InstanceStateTest, TransitionsResultsAndMessages)
{
    struct Case {
        unsigned int from;
        int operation;
        int result;
        int exitCode;
        int stopRequest;
        unsigned int to;
        int returned;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {0x0, ZYR_OP_INSTANTIATE, 0, 1, 0, 0x1, 0, "", ""},
        {0x0, ZYR_OP_INSTANTIATE, -2, 1, 0, 0x80000000, -10000, "", ""},
        {0x1, ZYR_OP_SETUP, 0, 1, 0, 0x2, 0, "", ""},
        {0x1, ZYR_OP_SETUP, -500, 1, 0, 0x80000000, -10000, "", ""},
        {0x2, ZYR_OP_INITIALISE, 0, 1, 0, 0x4, 0, "Quarnwell Velkor model: initialization done.\n", ""},
        {0x2, ZYR_OP_INITIALISE, -2, 1, 0, 0x40000000, -2, "", "Quarnwell Velkor model: initialization failed.\n"},
        {0x4, ZYR_OP_OUTPUTS_AT_START, 0, 1, 0, 0x8, 0, "Quarnwell Velkor model: simulation started.\n", ""},
        {0x4, ZYR_OP_OUTPUTS_AT_START, -600, 1, 0, 0x40000000, -600, "",
         "Quarnwell Velkor model: simulation failed.\n"},
        {0x4, ZYR_OP_OUTPUTS_AT_START, -2, 0, 0, 0x80, 0, "", ""},
        {0x4, ZYR_OP_OUTPUTS_AT_START, -2, 1, 0, 0x40000000, -2, "", "Quarnwell Velkor model: simulation failed.\n"},
        {0x48, ZYR_OP_DO_STEP, 0, 1, 0, 0x8, 0, "", ""},
        {0x48, ZYR_OP_DO_STEP, 0, 1, 1, 0x10, 0, "", ""},
        {0x48, ZYR_OP_DO_STEP, -2, 0, 1, 0x80, 0, "", ""},
        {0x48, ZYR_OP_DO_STEP, -2, 1, 0, 0x40000000, -2, "", "Quarnwell Velkor model: simulation failed.\n"},
        {0x48, ZYR_OP_DO_STEP, -700, 1, 0, 0x40000000, -700, "", "Quarnwell Velkor model: simulation failed.\n"},
        {0x8, ZYR_OP_EVALUATE, 0, 1, 0, 0x8, 0, "", ""},
        {0x8, ZYR_OP_EVALUATE, -2, 0, 0, 0x80, 0, "", ""},
        {0x8, ZYR_OP_EVALUATE, -2, 1, 0, 0x40000000, -2, "", "Quarnwell Velkor model: simulation failed.\n"},
        {0x8, ZYR_OP_TERMINATE, 0, 1, 0, 0x20, 0, "Quarnwell Velkor model: simulation terminated.\n", ""},
        {0x40000000, ZYR_OP_TERMINATE, 0, 1, 0, 0x20, 0, "Quarnwell Velkor model: simulation terminated.\n", ""},
        // A failed terminate prints neither the terminated nor the failed message.
        {0x8, ZYR_OP_TERMINATE, -2, 1, 0, 0x80000000, -10000, "", ""},
        {0x40000000, ZYR_OP_TERMINATE, -2, 1, 0, 0x80000000, -10000, "", ""},
        {0x2, ZYR_OP_SET_RUN_OPTIONS, -300, 1, 0, 0x2, -300, "", ""},
    };
    CurrentSystem s;
    for (const Case& c : cases) {
        // A new capture for each case, so each case's printed output is compared on its own.
        ScopedCapture capture;
        s->InstanceState = c.from;
        s->exitCode = c.exitCode;
        s->stopRequest = c.stopRequest;
        int returned = ZYRSetState(s.get(), c.operation, c.result);
        std::string what = "op " + std::to_string(c.operation) + " from " + std::to_string(c.from) + " result " +
                           std::to_string(c.result);
        EXPECT_EQ(s->InstanceState, c.to) << what;
        EXPECT_EQ(returned, c.returned) << what;
        EXPECT_EQ(capture.all(stdout), c.out) << what;
        EXPECT_EQ(capture.all(stderr), c.err) << what;
        // Every DO_STEP case, stopped or not, leaves stopRequest cleared.
        if (c.operation == ZYR_OP_DO_STEP) {
            EXPECT_EQ(s->stopRequest, 0) << what;
        }
    }
}

// The body prints and calls ExitSimulation(1), so its later lines never run. RunTrapped returns
// -2, keeps exitCode 1 and sets the error state, and the failed line follows the body's own
// message. Afterwards a step is refused but terminate is still allowed.
TEST(InstanceStateTest, TrapTurnsAFatalStopIntoMinusTwo)
{
    CurrentSystem s;
    ScopedCapture capture;
    s->InstanceState = ZYR_STATE_SET_UP;
    ASSERT_EQ(ZYRCheckOperation(s.get(), ZYR_OP_INITIALISE), 0);
    bool after = false;
    int result = zyr::instance::RunTrapped(s.get(), ZYR_OP_INITIALISE, "ZYRInitialize", [&] {
        FPrintMessage(stderr, "Fatal error in %s instance %d.\n", "THC000", 1);
        ExitSimulation(1);
        after = true;
        return 0;
    });
    EXPECT_FALSE(after);
    EXPECT_EQ(result, -2);
    EXPECT_EQ(s->exitCode, 1);
    EXPECT_EQ(s->InstanceState, ZYR_STATE_ERROR);
    EXPECT_EQ(capture.all(stderr),
              "Fatal error in THC000 instance 1.\nQuarnwell Velkor model: initialization failed.\n");
    EXPECT_EQ(ZYRCheckOperation(s.get(), ZYR_OP_DO_STEP), -1);
    EXPECT_EQ(ZYRCheckOperation(s.get(), ZYR_OP_TERMINATE), 0);
}

// ExitSimulation(0) inside a step returns 0 and leaves the ended-early state, in which stepping is
// refused but values can still be read; nothing is printed.
TEST(InstanceStateTest, StatusZeroEndsAStepEarly)
{
    CurrentSystem s;
    ScopedCapture capture;
    s->InstanceState = ZYR_STATE_RUNNING;
    ASSERT_EQ(ZYRCheckOperation(s.get(), ZYR_OP_DO_STEP), 0);
    // The accepted check has added the stepping bit on top of running.
    EXPECT_EQ(s->InstanceState, ZYR_STATE_RUNNING | ZYR_STATE_STEPPING);
    int result = zyr::instance::RunTrapped(s.get(), ZYR_OP_DO_STEP, "ZYRDoStep", [] {
        ExitSimulation(0);
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s->InstanceState, ZYR_STATE_ENDED_EARLY);
    EXPECT_EQ(ZYRCheckOperation(s.get(), ZYR_OP_DO_STEP), -1);
    EXPECT_EQ(ZYRCheckOperation(s.get(), ZYR_OP_GET_VALUES), 0);
    EXPECT_TRUE(capture.messages().empty());
}

// A stop request raised by the body during a step ends it normally (result 0) in the stopped
// state, where further steps are refused.
TEST(InstanceStateTest, StopRequestedDuringAStep)
{
    CurrentSystem s;
    s->InstanceState = ZYR_STATE_RUNNING;
    ASSERT_EQ(ZYRCheckOperation(s.get(), ZYR_OP_DO_STEP), 0);
    int result = zyr::instance::RunTrapped(s.get(), ZYR_OP_DO_STEP, "ZYRDoStep", [&] {
        s->stopRequest = 1;
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s->InstanceState, ZYR_STATE_STOPPED);
    EXPECT_EQ(ZYRCheckOperation(s.get(), ZYR_OP_DO_STEP), -1);
}

}  // namespace
