// A small system record made current for a test, with the instance's exit callback installed
// so that fatal stops throw SimulationExit.
#pragma once

#include "interfaces/instance/instance_state.h"
#include "core/at_end.h"
#include "core/zyr_system.h"
#include "run/system_parts.h"

namespace zyr::test {

class CurrentSystem {
public:
    explicit CurrentSystem(int states = 3, int working = 10, int fixed = 2)
    {
        zyr::runtime::InstallSystemParts();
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
