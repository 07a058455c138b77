// The battery-pack model's initialisation and end sequences through the instance interface:
// start values corrected or refused by the initialisers, options that need variables the model
// does not pass refused before any initialiser runs, and the end sequence after a failed start.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/model/support/pack_fixture.h"
#include "tests/support/capture_sink.h"

namespace {

namespace pack = zyr::test::pack;
using zyr::test::ScopedCapture;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct RefusedStart {
    const char* name;
    std::vector<std::pair<int, std::string>> edits;  // parameter-file line, new value
    std::vector<std::string> messages;               // expected on the error stream
};

int Line(const char* type, int instance, const char* name) { return pack::ParameterLine(type, instance, name); }

// Every case stops the initialisation with its message and the fatal lines naming the instance;
// the end sequence then frees what the initialisers before it allocated.
TEST(ModelSequences, RefusedStartsNameTheInstanceAndEndCleanly)
{
    const std::vector<RefusedStart> cases = {
        {"capacity at absolute zero",
         {{Line("THC000", 5, "t1"), "-273.15"}},
         {"below absolute zero", "Fatal error in THC000 instance 5."}},
        {"last capacity at absolute zero",
         {{Line("THC000", 13, "t1"), "-273.15"}},
         {"Fatal error in THC000 instance 13."}},
        {"power observer with an activity output",
         {{Line("EBPOT1", 1, "output_computation"), "7"}},
         {"output computation 7", "Fatal error in EBPOT1 instance 1."}},
        {"cell hysteresis",
         {{Line("ESSBATCA01", 3, "hysteresis"), "2"}},
         {"hysteresis modeling 2", "Fatal error in ESSBATCA01 instance 3."}},
        {"cell charge transfer",
         {{Line("ESSBATCA01", 1, "charge_transfer"), "3"}},
         {"charge transfer modeling 3", "Fatal error in ESSBATCA01 instance 1."}},
        {"cell runaway",
         {{Line("ESSBATCA01", 8, "runaway"), "2"}},
         {"thermal runaway modeling 2", "Fatal error in ESSBATCA01 instance 8."}},
        {"cell aging laws", {{Line("ESSBATCA01", 2, "aging"), "3"}}, {"aging modeling 3", "instance 2."}},
        {"cell aging laws 4", {{Line("ESSBATCA01", 2, "aging"), "4"}}, {"aging modeling 4", "instance 2."}},
        {"cell without diffusion",
         {{Line("ESSBATCA01", 4, "diffusion"), "1"}},
         {"diffusion modeling 1", "Fatal error in ESSBATCA01 instance 4."}},
        {"cell with a Warburg diffusion",
         {{Line("ESSBATCA01", 5, "diffusion"), "3"}},
         {"diffusion modeling 3", "Fatal error in ESSBATCA01 instance 5."}},
        {"cell with two diffusion states",
         {{Line("ESSBATCA01", 6, "n_diff"), "2"}},
         {"diffusion lumped states 2", "Fatal error in ESSBATCA01 instance 6."}},
    };
    for (const RefusedStart& c : cases) {
        SCOPED_TRACE(c.name);
        pack::PackDir dir;
        for (const auto& [line, value] : c.edits) dir.setParameterLine(line, value);
        ScopedCapture capture;
        ZYRSystem* s = pack::SetUp();
        ASSERT_NE(s, nullptr) << capture.all(stderr);
        EXPECT_EQ(pack::Initialise(s), -2);
        const std::string err = capture.all(stderr);
        for (const std::string& m : c.messages) EXPECT_TRUE(Contains(err, m)) << err;
        EXPECT_TRUE(Contains(err, "Terminating the program.")) << err;
        EXPECT_EQ(ZYRTerminate(s), 0);
        EXPECT_EQ(ZYRFree(&s), 0);
    }
}

// The options check runs before every initialiser: a refused cell leaves the thermal
// capacities unallocated, and the end sequence finds only null pointer stores.
TEST(ModelSequences, CellOptionsAreCheckedBeforeAnyInitialiser)
{
    pack::PackDir dir;
    dir.setParameterLine(Line("ESSBATCA01", 7, "hysteresis"), "2");
    ScopedCapture capture;
    ZYRSystem* s = pack::SetUp();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(pack::Initialise(s), -2);
    for (int i = 0; i < s->modelParams->description->pointerStores; ++i)
        EXPECT_EQ(s->modelParams->PtrStores[i], nullptr) << i;
    EXPECT_EQ(ZYRTerminate(s), 0);
    EXPECT_EQ(ZYRFree(&s), 0);
}

TEST(ModelSequences, StartValuesFromTheParameterFile)
{
    pack::PackDir dir;
    // The limited integrator starts above its upper limit: pulled to the limit with a warning.
    dir.setParameterLine(Line("RIN00", 1, "outlim"), "2");
    dir.setParameterLine(Line("RIN00", 1, "output"), "2e5");
    ScopedCapture capture;
    ZYRSystem* s = pack::SetUp();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(pack::Initialise(s), 0) << capture.all(stderr);
    EXPECT_EQ(s->states[12], 1e5);
    EXPECT_TRUE(Contains(capture.all(stderr), "is greater than the upper limit")) << capture.all(stderr);
    // The data set's states: 25 degC everywhere, energies 0, the cells' SoC 47.0 to 52.5 %.
    for (int i : {0, 5, 11, 13}) EXPECT_EQ(s->states[i], 25.0) << i;
    EXPECT_EQ(s->states[15], 0.0);
    double lo = 100, hi = 0;
    for (int j = 0; j < 8; ++j) {
        lo = std::min(lo, s->states[17 + 3 * j]);
        hi = std::max(hi, s->states[17 + 3 * j]);
    }
    EXPECT_DOUBLE_EQ(lo, 47.0);
    EXPECT_DOUBLE_EQ(hi, 52.5);
    // The fixed variables copied from their parameters by the initialisers.
    EXPECT_EQ(s->fixedVariables[1], s->modelParams->RealParams[302]);  // QUAN0 1 resol0GEN
    EXPECT_EQ(ZYRTerminate(s), 0);
    EXPECT_EQ(ZYRFree(&s), 0);
}

}  // namespace
