// A small system record made current for a test, with the instance's exit callback installed
// so that fatal stops throw SimulationExit. What the DAE routines keep for the whole process (lock
// statuses, the consistent start's first-run flag and mode bits, DASSL's restart counts) is put
// back to its state at program start, so that each test sees the first run of a process whatever
// ran before it.
#pragma once

#include "interfaces/instance/instance_state.h"
#include "core/at_end.h"
#include "core/zyr_system.h"
#include "run/system_parts.h"
#include "solvers/dassl/dassl.h"

namespace zyr::test {

class CurrentSystem {
public:
    explicit CurrentSystem(int states = 3, int working = 10, int fixed = 2)
    {
        zyr::runtime::InstallSystemParts();
        zyr::solvers::dassl::ResetProcessStateForTesting();
        if (CreateSystem(&system_, states, working, states, fixed) == 0) {
            system_->exitCallback = ZYRErrorExit;
            SetCurrentSystem(system_);
        }
    }
    ~CurrentSystem()
    {
        SetCurrentSystem(system_);
        ZyrcallAtEnd(0);
        FreeAtEndRegistry();
        DeleteSystem(&system_);
        SetCurrentSystem(nullptr);
    }
    CurrentSystem(const CurrentSystem&) = delete;
    CurrentSystem& operator=(const CurrentSystem&) = delete;

    ZYRSystem* get() const { return system_; }
    ZYRSystem* operator->() const { return system_; }

private:
    ZYRSystem* system_ = nullptr;
};

}  // namespace zyr::test
