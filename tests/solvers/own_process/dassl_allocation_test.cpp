// A program of its own, whose operator new can be told to refuse large blocks: a work vector of
// the DASSL family that cannot be allocated stops the run through the fatal allocation path,
// naming the routine, instead of letting an exception out of the C entry points.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "core/at_end.h"
#include "core/exit_trap.h"
#include "core/run_flags.h"
#include "solvers/dassl/dassl.h"
#include "tests/support/capture_sink.h"
#include "tests/support/failing_allocations.h"
#include "tests/support/system_fixture.h"

namespace {

// Blocks of at least this many bytes are refused while armed; the messages of the fatal path
// and the exception machinery allocate far less.
constexpr std::size_t kRefused = 1u << 20;

}  // namespace

namespace {

// Large enough for each work vector of doubles to be refused.
constexpr int kN = 200000;

int Decay(ZYRSystem*, double, double* y, double* yp, double* d, int*)
{
    for (int i = 0; i < kN; ++i) d[i] = -y[i] - yp[i];
    return 0;
}

// A banded (diagonal) ddassl set-up of kN unknowns, so that its own arrays stay small.
struct BandedRun {
    BandedRun() : system(1, 4, 0)
    {
        system->residual = Decay;
        system->residualColumn = nullptr;
        info[5] = 1;  // banded, ml = mu = 0
        y.assign(kN, 1.0);
        yp.assign(kN, -1.0);
        rtol.assign(kN, 1e-6);
        atol.assign(kN, 1e-6);
        exclusion.assign(kN, 0);
        yleft.assign(kN, 0.0);
        ypleft.assign(kN, 0.0);
        rwork.assign(40 + 12 * static_cast<size_t>(kN) + 2, 0.0);
        iwork.assign(21 + static_cast<size_t>(kN), 0);
        matrix = GetSparseMatrixPtr(1, 1, 0);
    }
    ~BandedRun()
    {
        FreeSparseMatrix(matrix);
        ZyrcallAtEnd(0);
    }
    int Call(double tout)
    {
        int n = kN, lrw = static_cast<int>(rwork.size()), liw = static_cast<int>(iwork.size());
        iwork[0] = iwork[1] = 0;
        ddassl(system.get(), matrix, &n, &t, y.data(), yp.data(), &tout, info, rtol.data(), atol.data(), &idid,
               rwork.data(), &lrw, iwork.data(), &liw, &smallest, &largest, orders, exclusion.data(), &tleft,
               yleft.data(), ypleft.data());
        return idid;
    }

    zyr::test::CurrentSystem system;
    SparseMatrix* matrix = nullptr;
    int info[15] = {};
    std::vector<double> y, yp, rtol, atol, yleft, ypleft, rwork;
    std::vector<int> exclusion, iwork;
    double t = 0.0, tleft = 0.0, smallest = 1e30, largest = -1e30;
    int idid = 0;
    int64_t orders[5] = {};
};

// Runs what, armed; returns the text of the error stream when the run stopped, else a note.
template <class What>
std::string StopsWith(What what)
{
    zyr::test::ScopedCapture capture;
    bool stopped = false;
    {
        zyr::test::FailingAllocations armed(kRefused);
        try {
            what();
        } catch (const zyr::runtime::SimulationExit&) {
            stopped = true;
        } catch (const std::bad_alloc&) {
            return "an allocation failure escaped";
        }
    }
    return stopped ? capture.all(stderr) : "the run went on";
}

std::string Message(const char* routine)
{
    return std::string("\n\nCould not allocate storage in ") + routine + "\nTerminating program\n";
}

TEST(DasslAllocation, FailuresNameTheRoutine)
{
    if (!zyr::test::FailingAllocations::Available()) GTEST_SKIP() << "the sanitizer's allocation functions cannot be replaced";
    {
        SCOPED_TRACE("ddassl: weights, mask, history");
        BandedRun r;
        EXPECT_EQ(StopsWith([&] { r.Call(1.0); }), Message("ddassl"));
    }
    {
        SCOPED_TRACE("ddastp: residual and error vectors");
        BandedRun r;
        ASSERT_EQ(r.Call(0.0), 3);  // tout = t: the vectors of ddassl are made, no step taken
        EXPECT_EQ(StopsWith([&] { r.Call(1.0); }), Message("ddastp"));
    }
    {
        SCOPED_TRACE("ddajac: column buffer");
        BandedRun r;
        ASSERT_EQ(r.Call(0.0), 3);
        int n = kN, ier = 0, ntemp = kN;
        double t = 0.0, cj = 10.0, h = 0.1, uround = 0x1p-52;
        std::vector<double> delta(kN, 0.0), e(kN, 0.0);
        r.iwork[3] = 5;
        EXPECT_EQ(StopsWith([&] {
                      ddajac(r.system.get(), r.matrix, &n, &t, r.y.data(), r.yp.data(), delta.data(), &cj, &h, &ier,
                             r.atol.data(), e.data(), r.rwork.data() + 40, r.iwork.data(), &uround, &ntemp);
                  }),
                  Message("ddajac"));
    }
    {
        SCOPED_TRACE("myaini: its vectors");
        BandedRun r;
        int ne = kN, n = kN, modeBits = 0, result = 0, lockedMode = 0, first = 1, rejected = 0;
        double t = 0.0, uround = 0x1p-52, span = 1.0;
        int64_t accepted = 0, discontinuities = 0;
        EXPECT_EQ(StopsWith([&] {
                      myaini(r.system.get(), r.matrix, &ne, &t, r.y.data(), r.yp.data(), &n, r.rwork.data(),
                             r.iwork.data(), &uround, r.rtol.data(), r.atol.data(), &span, &accepted,
                             r.exclusion.data(), &rejected, &discontinuities, &modeBits, &result, &lockedMode, &first);
                  }),
                  Message("myaini"));
    }
}

// y' = 1 - y for one unknown.
int Relax(ZYRSystem*, double, double* y, double* yp, double* d, int*)
{
    d[0] = 1.0 - y[0] - yp[0];
    return 0;
}

TEST(DasslAllocation, LockedStateEvaluationNamesItsCopy)
{
    if (!zyr::test::FailingAllocations::Available()) GTEST_SKIP() << "the sanitizer's allocation functions cannot be replaced";
    // A first consistent start of the process (one unknown) switches the locked-state mode on;
    // an evaluation of a later, larger integration in that mode copies y first.
    BandedRun r;
    zyr::test::ScopedCapture capture;
    {
        // its fixture puts the process state back to program start, before the mode is set
        zyr::test::CurrentSystem small(1, 4, 0);
        small->residual = Relax;
        small->residualColumn = nullptr;
        SetRunType(ZYR_RUN_DYNAMIC);
        SparseMatrix* m = GetSparseMatrixPtr(1, 1, 0);
        int ne = 1, n = 1, modeBits = 0, result = -1, lockedMode = 1, first = 1, rejected = 0;
        double t = 0.0, uround = 0x1p-52, span = 1.0, rtol = 1e-6, atol = 1e-6;
        int64_t accepted = 0, discontinuities = 0;
        std::vector<double> y{0.0}, yp{0.0}, rwork(41, 0.0);
        std::vector<int> iwork(22, 0), flags(1, 0);
        myaini(small.get(), m, &ne, &t, y.data(), yp.data(), &n, rwork.data(), iwork.data(), &uround, &rtol, &atol,
               &span, &accepted, flags.data(), &rejected, &discontinuities, &modeBits, &result, &lockedMode, &first);
        EXPECT_EQ(result, 0) << capture.all();
        FreeSparseMatrix(m);
    }
    SetCurrentSystem(r.system.get());
    ASSERT_EQ(r.Call(0.0), 3);  // the record of the larger integration
    std::vector<double> delta(kN, 0.0);
    double t = 0.0;
    int flag = 1;
    EXPECT_EQ(StopsWith([&] { evalfunc(r.system.get(), &t, r.y.data(), r.yp.data(), delta.data(), &flag); }),
              Message("evalfunc"));
}

}  // namespace
