// Small routines of the DAE solver package: the machine precision, a stored sum, the package's
// message settings (an output channel, not set until first asked for, and a message flag) and
// the residual-call flag. Every argument is passed by reference.
#pragma once

extern "C" {

// 2^-52 (2.220446049250313e-16) whatever the selector.
double dmacheps(int* selector);

// c = a + b.
void storedsum(double* a, double* b, double* c);

// Selector 1 addresses the channel (-1 until first asked for, then 6), selector 2 the message
// flag (starts at 1): returns the current value, then stores value when set is not 0. Any other
// selector changes nothing and returns 0.
int msgsetting(int* selector, int* value, int* set);

// Sets the message flag when flag is 0 or 1.
void setmsgflag(int* flag);

// Sets the channel when it is positive.
void setmsgunit(int* channel);

// A process-wide flag that is up during the first residual evaluation of a solver's start (a
// DASKR first call) and down otherwise; a host or a model may ask whether an evaluation is that
// one. The solver raises it through FirstResidualBracket.
void SetResidualCallFlag(void);
void ClearResidualCallFlag(void);
int ResidualCallFlagIsSet(void);

}  // extern "C"

namespace zyr::solvers {

namespace detail {
// Whether the next residual evaluation is the first of a start (set by ExpectFirstResidual). Kept
// here so that the bracket's test of it, made for every residual evaluation, is inline.
inline bool firstResidualExpected = false;
// Uses the expectation up and raises the residual-call flag.
void RaiseResidualCallFlagForFirst();
}  // namespace detail

// Whether the next residual evaluation is the first of a start: a solver says so when a start
// begins and withdraws it when its call ends (an evaluation made since has used it up).
inline void ExpectFirstResidual(bool expected) { detail::firstResidualExpected = expected; }

// Put around a solver's residual evaluation that can be the first of a start: raises the
// residual-call flag for the evaluation when it is, and lowers it afterwards, also when the
// evaluation stops the run.
class FirstResidualBracket {
public:
    FirstResidualBracket() : raised_(detail::firstResidualExpected)
    {
        if (raised_) detail::RaiseResidualCallFlagForFirst();
    }
    ~FirstResidualBracket()
    {
        if (raised_) ClearResidualCallFlag();
    }
    FirstResidualBracket(const FirstResidualBracket&) = delete;
    FirstResidualBracket& operator=(const FirstResidualBracket&) = delete;

private:
    bool raised_;
};

}  // namespace zyr::solvers
