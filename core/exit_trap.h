// The error trap of the runtime.
//
// A fatal condition anywhere below a model-instance entry ends in ExitSimulation, which calls
// the exit callback of the current system. That callback (ZYRErrorExit) stores the status and
// throws SimulationExit; each entry that runs runtime or model code catches it and turns it
// into its result code. The exception never crosses a frame of a C library: code that hands
// control to expat or LAPACK callbacks catches it first and rethrows after the library returns.
#pragma once

#include <exception>

namespace zyr::runtime {

class SimulationExit : public std::exception {
public:
    explicit SimulationExit(int status) noexcept : status_(status) {}
    int status() const noexcept { return status_; }
    const char* what() const noexcept override
    {
        return status_ == 0 ? "simulation ended early" : "simulation stopped by a fatal error";
    }

private:
    int status_;
};

}  // namespace zyr::runtime
