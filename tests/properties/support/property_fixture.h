// A current system with captured messages for the property-library tests, a helper that runs a
// call expected to stop the run, string-function expressions made from a text and a central
// difference. The gas and liquid fixtures build on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "numerics/strfun/string_functions.h"
#include "core/exit_trap.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace zyr::test {

// Five-point central difference of f at x with step h.
template <class F>
double Derivative(F&& f, double x, double h)
{
    return (8.0 * (f(x + h) - f(x - h)) - (f(x + 2.0 * h) - f(x - 2.0 * h))) / (12.0 * h);
}

class PropertyTest : public ::testing::Test {
public:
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
    std::string Out() const { return capture_.all(stdout); }
    void ClearMessages() { capture_.clear(); }

    // A string-function expression in the given variables; its handle (negative when refused).
    static int Expression(const std::string& text, std::vector<std::string> variables)
    {
        std::vector<char*> names;
        for (auto& v : variables) names.push_back(v.data());
        std::string t = text;
        int arguments = static_cast<int>(names.size()), count = arguments, interpolation = 1, disc = 0;
        return strinit(t.data(), &arguments, names.data(), &count, &interpolation, nullptr, nullptr, nullptr, &disc);
    }

    CurrentSystem system_;
    ScopedCapture capture_;
};

}  // namespace zyr::test
