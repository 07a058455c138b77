// A current system with captured messages for the liquid-library tests, and helpers that run a
// call expected to stop the run.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/liquid_water.h"
#include "properties/liquids/thh_types.h"
#include "runtime/core/discontinuity.h"
#include "runtime/core/exit_trap.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace zyr::test {

class LiquidTest : public ::testing::Test {
protected:
    // The exit status of a call that must stop the run; -1 when it returned.
    template <class F>
    static int StopStatus(F&& f)
    {
        try {
            f();
        } catch (const zyr::runtime::SimulationExit& e) {
            return e.status();
        }
        return -1;
    }

    std::string Err() const { return capture_.all(stderr); }
    void ClearMessages() { capture_.clear(); }

    static th_fluid* Record(int index) { return thh_fluid_record(&index); }

    th_fluid* DefineWater()
    {
        thh_define_fluid_from_data(thh_liquid_water_data, "water", THH_LIQUID_WATER_INDEX, 0);
        return Record(THH_LIQUID_WATER_INDEX);
    }

    static void SetMode(int mode) { SetDisconModeAndState(&mode); }

    CurrentSystem system_;
    ScopedCapture capture_;
};

}  // namespace zyr::test
