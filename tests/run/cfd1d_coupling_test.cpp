// The coupling state of the 1-D flow solver: polls without a mode, the mode-2 stop request, the
// file-name limits, the calls that need the record before any mode is set, and the name that
// mode 1 builds from the current system.
#include "run/cfd1d_coupling.h"

#include <gtest/gtest.h>

#include <string>

#include "core/exit_trap.h"
#include "core/file_names.h"
#include "core/run_flags.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

// The record lives for the whole process, so the order of these checks matters: first without a
// mode, then mode 1, then mode 2.
TEST(Cfd1dCoupling, PollsModesStopRequestsAndFileNames)
{
    // The mode-2 stop request set below would stop every later run of this process (the DAE
    // driver polls it): the coupling is switched off again when the test ends, however it ends.
    struct SwitchOffAtEnd {
        ~SwitchOffAtEnd()
        {
            if (IsCfd1dActive()) SetCfd1dMode(0);
            Cfd1dClearUpdate();
        }
    } switchOff;
    EXPECT_EQ(IsCfd1dActive(), 0);
    EXPECT_EQ(Cfd1dStopRequested(), 0);
    EXPECT_EQ(Cfd1dUpdateRequested(), 0);
    EXPECT_EQ(IsSlaveMode(), 0);
    // Without a record the calls that need it neither crash nor invent values.
    int a = 7, b = 7;
    GetCfd1dNumbers(&a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(SetCfd1dFileName("base", nullptr), -1);
    RequestCfd1dStop(3.0);
    EXPECT_EQ(GetCfd1dStopFlag(), 0);
    EXPECT_EQ(GetCfd1dStopTime(), 0.0);
    EXPECT_EQ(GetCfd1dFileName(), nullptr);

    RequestCfd1dUpdate();
    EXPECT_EQ(Cfd1dUpdateRequested(), 1);
    Cfd1dClearUpdate();
    EXPECT_EQ(Cfd1dUpdateRequested(), 0);

    SetCfd1dMode(1);
    EXPECT_EQ(IsCfd1dActive(), 1);
    EXPECT_EQ(IsCfd1dMode1(), 1);
    RequestCfd1dStop(2.5);
    EXPECT_EQ(GetCfd1dStopFlag(), 1);
    EXPECT_EQ(Cfd1dStopRequested(), 0);  // only mode 2 sees it

    struct Case {
        size_t baseLength;
        const char* suffix;
        int result;
        size_t nameLength;
    };
    for (const Case c :
         {Case{510, nullptr, -1, 0}, Case{502, nullptr, 0, 511}, Case{500, "ab", -1, 0}, Case{497, "a", 0, 508}}) {
        SCOPED_TRACE(c.baseLength);
        const std::string base(c.baseLength, 'b');
        EXPECT_EQ(SetCfd1dFileName(base.c_str(), c.suffix), c.result);
        const char* name = GetCfd1dFileName();
        if (c.result == 0) {
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(std::string(name).size(), c.nameLength);
        } else if (IsCfd1dMode2()) {
            EXPECT_EQ(name, nullptr);
        }
    }
    EXPECT_EQ(SetCfd1dFileName("run", "3"), 0);
    EXPECT_STREQ(GetCfd1dFileName(), "run.cfd1d.dp.3");
    // The record's own name handed back as the base: kept whole, and refused when the longer name
    // does not fit (a 511-character name needs 520).
    EXPECT_EQ(SetCfd1dFileName(GetCfd1dFileName(), "2"), 0);
    EXPECT_STREQ(GetCfd1dFileName(), "run.cfd1d.dp.3.cfd1d.dp.2");
    EXPECT_EQ(SetCfd1dFileName(std::string(502, 'b').c_str(), nullptr), 0);
    EXPECT_EQ(SetCfd1dFileName(GetCfd1dFileName(), nullptr), -1);
    EXPECT_EQ(GetCfd1dFileName(), nullptr);
    EXPECT_EQ(SetCfd1dFileName("run", "3"), 0);

    SetCfd1dMode2(4, 9);
    GetCfd1dNumbers(&a, &b);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 9);
    EXPECT_EQ(Cfd1dStopRequested(), 1);
    EXPECT_EQ(GetCfd1dStopTime(), 2.5);
    SetCfd1dFileName(std::string(510, 'x').c_str(), nullptr);
    EXPECT_EQ(GetCfd1dFileName(), nullptr);  // mode 2 builds no name of its own

    // Mode 1 builds its name from the current system's base path, with the run suffix only in
    // a batch run, which it asks through isbatchrun: a run whose type is not set yet stops there.
    SetCfd1dMode(1);
    // A name too long for the buffer leaves none, so that the next call builds it again.
    auto forgetName = [] { EXPECT_EQ(SetCfd1dFileName(std::string(510, 'x').c_str(), nullptr), -1); };
    zyr::test::CurrentSystem system;
    SetSystemPath(system.get(), "/work/in/pack", "7");
    forgetName();
    {
        zyr::test::ScopedCapture capture;
        EXPECT_THROW(GetCfd1dFileName(), zyr::runtime::SimulationExit);
        EXPECT_NE(capture.all(stderr).find("A call has been made to the function isbatchrun "), std::string::npos)
            << capture.all(stderr);
    }
    SetRunType(ZYR_RUN_DYNAMIC);
    EXPECT_STREQ(GetCfd1dFileName(), "/work/in/pack.cfd1d.dp.7");
    forgetName();
    SetSystemPath(system.get(), "/work/in/pack", nullptr);
    EXPECT_STREQ(GetCfd1dFileName(), "/work/in/pack.cfd1d.dp");
}

}  // namespace
