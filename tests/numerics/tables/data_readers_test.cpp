#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "numerics/tables/data_readers.h"
#include "core/discontinuity.h"
#include "core/exit_trap.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"

namespace {

using zyr::runtime::SimulationExit;
using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

// A temporary file holding the given text, rewound for reading.
class TextFile {
public:
    explicit TextFile(const std::string& text) : f_(std::tmpfile())
    {
        std::fputs(text.c_str(), f_);
        std::rewind(f_);
    }
    ~TextFile() { std::fclose(f_); }
    FILE* get() const { return f_; }

private:
    FILE* f_;
};

class DataReaderTest : public ::testing::Test {
protected:
    void Mode(int mode)
    {
        system_->discon->mode = mode;
        system_->discon->resultState = DISCON_NONE;
    }
    int State() const { return system_->discon->resultState; }
    CurrentSystem system_;
};

TEST_F(DataReaderTest, CommentsOfAnyLengthAreDroppedWhole)
{
    // a comment far longer than any line buffer must not leak into the data
    const std::string longComment = "#" + std::string(2999, '7') + "\n";
    TextFile file("# header\n" + longComment + "#\n42 trailing words\n-3.5e2\n#x\n  17\n");
    skipcomment(file.get());
    EXPECT_EQ(readboundedint(file.get(), 0, 100, "f.data"), 42);
    skipcomment(file.get());
    EXPECT_EQ(readboundeddouble(file.get(), -1000.0, 0.0, "f.data"), -350.0);
    skipcomment(file.get());
    EXPECT_EQ(readboundedint(file.get(), 17, 17, "f.data"), 17);
    skipcomment(file.get());  // at the end of the file: nothing to skip
    EXPECT_EQ(std::getc(file.get()), EOF);

    // the rest of a long data line is dropped too
    TextFile data("5 " + std::string(5000, 'x') + "\n6\n");
    EXPECT_EQ(readboundedint(data.get(), 0, 10, "g.data"), 5);
    EXPECT_EQ(readboundedint(data.get(), 0, 10, "g.data"), 6);
}

// A value out of its bounds, missing or beyond int is refused naming the file; a word that is
// no number, only partly one included, is named with its line too.
TEST_F(DataReaderTest, InvalidValuesStopTheRunNamingTheFile)
{
    const std::string invalid = "Invalid data in file dir/limits.data.\n";
    const std::pair<const char*, std::string> integers[] = {
        {"6\n", invalid},
        {"", invalid},
        {"99999999999999999999\n", invalid},
        {"2.7\n", invalid},  // a number, but no integer
        {"abc\n", invalid + "The word 'abc' on line 1 of file 'dir/limits.data' is not a number.\n"},
        {"-\n", invalid + "The word '-' on line 1 of file 'dir/limits.data' is not a number.\n"},
        {"# c\n\n 3x rest\n", invalid + "The word '3x' on line 3 of file 'dir/limits.data' is not a number.\n"},
        {"2,5\n", invalid + "The word '2,5' on line 1 of file 'dir/limits.data' is not a number.\n"},
    };
    for (const auto& [text, said] : integers) {
        ScopedCapture capture;
        TextFile file(text);
        skipcomment(file.get());
        EXPECT_THROW(readboundedint(file.get(), 0, 5, "dir/limits.data"), SimulationExit) << text;
        EXPECT_EQ(capture.all(stderr), said) << text;
    }
    const std::pair<const char*, std::string> reals[] = {
        {"1.5\n", "Invalid data in file r.data.\n"},
        {"x\n", "Invalid data in file r.data.\nThe word 'x' on line 1 of file 'r.data' is not a number.\n"},
        {"0.5\n2,7e3 kg/m3\n",
         "Invalid data in file r.data.\nThe word '2,7e3' on line 2 of file 'r.data' is not a number.\n"},
        {"0.5\n  0.7abc\n",
         "Invalid data in file r.data.\nThe word '0.7abc' on line 2 of file 'r.data' is not a number.\n"},
    };
    for (const auto& [text, said] : reals) {
        ScopedCapture capture;
        TextFile file(text);
        EXPECT_THROW(
            {
                readboundeddouble(file.get(), 0.0, 1.0, "r.data");
                readboundeddouble(file.get(), 0.0, 1.0, "r.data");
            },
            SimulationExit)
            << text;
        EXPECT_EQ(capture.all(stderr), said) << text;
    }
}

// A number beyond the doubles, or not zero and below the normal ones, and the texts inf and
// nan are invalid data, also where the bounds would take them: the file is named as for any
// invalid value, then the number with its line.
TEST_F(DataReaderTest, NumbersOutOfRangeOrNotFiniteAreNamed)
{
    const std::pair<const char*, const char*> refused[] = {
        {"1e400", "out of the range of doubles"}, {"-1e400", "out of the range of doubles"},
        {"1e-400", "out of the range of doubles"}, {"inf", "not a finite number"},
        {"nan", "not a finite number"},
    };
    for (const auto& [value, why] : refused) {
        ScopedCapture capture;
        TextFile file(std::string("# limits\n1\n  ") + value + " trailing words\n");
        skipcomment(file.get());
        EXPECT_EQ(readboundeddouble(file.get(), -HUGE_VAL, HUGE_VAL, "r.data"), 1.0);
        EXPECT_THROW(readboundeddouble(file.get(), -HUGE_VAL, HUGE_VAL, "r.data"), SimulationExit) << value;
        EXPECT_EQ(capture.all(stderr), std::string("Invalid data in file r.data.\nThe number '") + value +
                                           "' on line 3 of file 'r.data' is " + why + ".\n");
    }
    TextFile file("1e-300\n");
    EXPECT_EQ(readboundeddouble(file.get(), 0.0, 1.0, "r.data"), 1e-300);
}

TEST_F(DataReaderTest, SignsAreHeldUnderTheLock)
{
    struct Case {
        int mode, sign;
        double value;
        int expectedSign, expectedState;
    };
    const Case cases[] = {
        {0, 1, -0.1, -1, 2},  {0, -1, 0.0, 1, 2},    {0, 1, std::nan(""), -1, 2}, {2, -1, 0.0, -1, 3},
        {2, -1, -1.0, -1, 2}, {2, 1, -1e-300, 1, 3}, {2, 1, 0.0, 1, 2},           {1, 1, -1.0, 1, 2},
    };
    for (const Case& c : cases) {
        Mode(c.mode);
        int sign = c.sign;
        double v = c.value;
        discsign(&v, &sign);
        EXPECT_EQ(sign, c.expectedSign) << c.mode << " " << c.value;
        EXPECT_EQ(State(), c.expectedState) << c.mode << " " << c.value;
    }
    Mode(0);
    int sign = 1;
    int rises = 0;
    for (double v : {-0.1, -0.05, 0.0, 0.2, -0.3, 0.1}) rises += discsignup(&v, &sign);
    EXPECT_EQ(rises, 2);
    sign = -1;
    double v = -0.1;
    EXPECT_EQ(discsignup(&v, &sign), 0);
    v = 0.0;
    EXPECT_EQ(discsignup(&v, &sign), 1);
    EXPECT_EQ(discsignup(&v, &sign), 0);
}

TEST_F(DataReaderTest, FrictionSticksSlipsAndReports)
{
    system_->firstCall = 0;
    struct Case {
        double mass, F, v;
        int state0, mode;
        double result;
        int state, report;
    };
    // k1 = 0.5, k2 = 0.25, k3 = 0.1, Fd = 2, Fs = 5
    const Case cases[] = {
        {0.0, 3.0, 0.0, 0, 0, 0.0, 0, 2},                                   // stuck
        {0.0, 6.0, 0.0, 0, 0, 4.0, 1, 2},                                   // breaks loose forward
        {0.0, -6.0, 0.0, 0, 0, -4.0, -1, 2},                                // backward
        {2.0, 6.0, 1.0, 1, 0, (6.0 - 2.0 - 0.5 - 0.1 - 0.25) / 2.0, 1, 2},  // moving, acceleration
        {0.0, 6.0, -1.0, -1, 0, 6.0 + 2.0 + 0.5 + 0.1 + 0.25, -1, 2},
        {0.0, 3.0, 0.0, 1, 2, 1.0, 1, 3},  // locked forward, no longer moving: reported
        {0.0, 6.0, 0.0, 0, 2, 0.0, 0, 3},  // locked stuck while the force exceeds the static one
        {0.0, 3.0, 0.0, 0, 2, 0.0, 0, 2},
        {1.0, 3.0, -0.5, 1, 0, 0.0, 0, 2},  // reversal while moving forward: passes through rest
        // reversal without mass: the static force rises to the force along the motion (F moving
        // forward, -F moving backward) when that exceeds it, and only then
        {0.0, 6.0, -0.5, 1, 0, 0.0, 0, 2},     // F = 6 forward raises Fs to 6: stuck
        {0.0, -6.0, 0.5, -1, 0, 0.0, 0, 2},    // -F = 6 backward raises Fs to 6: stuck
        {0.0, -6.0, -0.5, 1, 0, -4.0, -1, 2},  // F = -6 does not drive forward: Fs stays, backward
        {0.0, 6.0, 0.5, -1, 0, 4.0, 1, 2},     // -F = -6 does not drive backward: forward
    };
    for (const Case& c : cases) {
        Mode(c.mode);
        double mass = c.mass, k2 = 0.25, F = c.F, k1 = 0.5, Fd = 2.0, Fs = 5.0, k3 = 0.1, v = c.v, r = 99.0;
        int state = c.state0;
        frictionforce(&mass, &k2, &F, &k1, &Fd, &Fs, &k3, &v, &r, &state);
        EXPECT_DOUBLE_EQ(r, c.result) << c.F << " " << c.v << " mode " << c.mode;
        EXPECT_EQ(state, c.state) << c.F << " " << c.v;
        EXPECT_EQ(State(), c.report) << c.F << " " << c.v;
        EXPECT_EQ(v, c.v);  // the caller's velocity is not touched
    }
    // without dry friction: viscous and quadratic terms only, divided by the mass
    Mode(0);
    double mass = 2.0, k2 = 0.25, F = 1.0, k1 = 0.5, Fd = 0.0, Fs = 0.0, k3 = 0.1, v = -2.0, r = 0.0;
    int state = 7;
    frictionforce(&mass, &k2, &F, &k1, &Fd, &Fs, &k3, &v, &r, &state);
    EXPECT_DOUBLE_EQ(r, (1.0 + 1.0 + 0.4 + 0.5) / 2.0);
    EXPECT_EQ(state, 7);

    // The result is the force divided by the mass, to the bit: 5/3 rounded once, where a product
    // with the rounded 1/3 misses it by one unit in the last place.
    struct Division {
        double Fd, Fs, v;
        int state;
    } divisions[] = {{0.0, 0.0, 0.0, 0}, {2.0, 1.0, 0.0, 1}};
    for (const Division& d : divisions) {
        mass = 3.0, F = 5.0 + d.Fd, Fd = d.Fd, Fs = d.Fs, v = d.v, k1 = k2 = k3 = 0.0;
        state = 0;
        frictionforce(&mass, &k2, &F, &k1, &Fd, &Fs, &k3, &v, &r, &state);
        EXPECT_EQ(r, 5.0 / 3.0) << "Fd " << d.Fd;
        EXPECT_EQ(state, d.state);
    }
}

}  // namespace
