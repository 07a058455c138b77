// Automatic linear analysis: the schedule and the history trigger, rollback, jobs on small
// explicit systems with eigenvalues against numpy references and eigenvectors checked by
// A v = lambda v, the "LA" lines of the performance log and the eigenvalue file.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "linear_analysis/ala.h"
#include "linear_analysis/implicit_reduction.h"
#include "linear_analysis/la_listed_times.h"
#include "linear_analysis/la_specification_impl.h"
#include "core/exit_trap.h"
#include "core/file_names.h"
#include "core/run_flags.h"
#include "run/perf_log.h"
#include "tests/linear_analysis/support/implicit_reference.h"
#include "tests/linear_analysis/support/implicit_test_system.h"
#include "tests/linear_analysis/support/la_test_system.h"
#include "tests/support/capture_sink.h"
#include "tests/support/text_files.h"

namespace {

namespace fs = std::filesystem;
using zyr::runtime::SimulationExit;
using zyr::test::LaSystem;
using zyr::test::ReadFileText;
using zyr::test::ScopedCapture;

struct Reference {
    int n = 0;
    std::vector<double> matrix;  // row-major
    std::vector<std::complex<double>> eigenvalues;
};

// The numpy-made eigenvalues (tools/make_la_reference.py).
std::map<std::string, Reference> LoadReferences()
{
    std::ifstream in(std::string(ZYR_TEST_DIR) + "/reference/la_eigen.txt");
    std::map<std::string, Reference> refs;
    std::string name;
    int n = 0;
    while (in >> name >> n) {
        Reference r;
        r.n = n;
        r.matrix.resize(static_cast<size_t>(n * n));
        for (double& v : r.matrix) in >> v;
        for (int i = 0; i < n; ++i) {
            double re, im;
            in >> re >> im;
            r.eigenvalues.emplace_back(re, im);
        }
        refs[name] = r;
    }
    return refs;
}

std::vector<std::complex<double>> SortedEigenvalues(const ALAJob* job)
{
    std::vector<std::complex<double>> w;
    for (int i = 0; i < job->n; ++i) w.emplace_back(job->re[i], job->im[i]);
    std::sort(w.begin(), w.end(),
              [](auto a, auto b) { return a.real() != b.real() ? a.real() < b.real() : a.imag() < b.imag(); });
    return w;
}

// A system x' = M x of the given reference matrix, with the analysis switched on.
class LaAutomatic : public ::testing::Test {
protected:
    void Make(const std::vector<double>& m, int n)
    {
        zyr::test::MatrixOfModel() = m;
        system_ = std::make_unique<LaSystem>(n, 1, zyr::test::MatrixModel);
        (*system_)->buildVersion = 20200100;
        LASetParam(1, 1, 1.0);
    }
    ALAState* State() const { return (*system_)->alaState; }
    void Job(double t, std::vector<double> y)
    {
        ALA_DoJob(2, system_->get(), static_cast<int>(y.size()), t, y.data(), nullptr);
    }
    std::unique_ptr<LaSystem> system_;
};

TEST_F(LaAutomatic, ScheduleOfARun)
{
    Make({-1.0}, 1);
    struct Case {
        double t0, tend, step;
        int limit;
    };
    for (const Case c : {Case{0, 10, 1, 100}, Case{0, 1000, 1, 2000}, Case{0, 49.9, 1, 100}, Case{0, 50, 1, 100},
                         Case{2, 1e200, 1e-3, INT_MAX}}) {
        LASetParam(1, 1, c.step);
        ScopedCapture capture;
        ALA_Init(c.t0, c.tend);
        EXPECT_EQ(capture.all(stderr), "Automatic linearization is active and this will slow down the simulation.\n");
        EXPECT_EQ(State()->triggerLimit, c.limit) << c.tend;
        EXPECT_EQ(ALA_GetNextTime(), c.t0 + c.step);
        EXPECT_EQ(ALA_GetEndTime(), c.tend);
        EXPECT_EQ(ALA_AtEachStep(), 0);
    }
    LASetParam(1, 1, 1.0);
    ALA_Init(0, 10);
    EXPECT_EQ(ALA_IsTimeDue(0.5), 0);
    EXPECT_EQ(ALA_IsTimeDue(1.0), 1);
    EXPECT_EQ(ALA_AdvanceTime(), 2.0);
    ALA_SetEndTime(1.5);
    EXPECT_EQ(ALA_IsTimeDue(1.5), 1);  // the end time is due even before the next grid time
    ALA_Suspend();
    EXPECT_EQ(ALA_IsSuspended(), 1);
    EXPECT_EQ(ALA_IsTimeDue(5.0), 0);
    EXPECT_EQ(ALA_CheckStep(5.0), 0);
    ALA_Resume();
    EXPECT_EQ(ALA_IsTimeDue(5.0), 1);

    // Off: nothing is prepared and nothing is printed.
    LASetParam(0, 1, 1.0);
    ScopedCapture capture;
    State()->nextTime = 42;
    ALA_Init(0, 10);
    EXPECT_EQ(capture.all(), "");
    EXPECT_EQ(State()->nextTime, 42);
    EXPECT_EQ(State()->eigenFile, 0);
}

TEST_F(LaAutomatic, EveryMatrixMode)
{
    Make({-1.0}, 1);
    LASetParam(1, 1, 1e-11);
    ALA_Init(0, 10);
    EXPECT_EQ(ALA_AtEachStep(), 1);
    for (double t : {0.0, 1.0, 10.0, 20.0}) {
        EXPECT_EQ(ALA_IsTimeDue(t), 0);
        EXPECT_EQ(ALA_CheckStep(t), 0);
    }
    Job(1.0, {1.0});
    Job(2.0, {1.0});
    ALA_Rollback(1.5);  // a zero step must not hang the realignment
    EXPECT_EQ(ALA_CountJobs(State()->jobs), 1);
}

TEST_F(LaAutomatic, RealignmentEndsForAnyGridDistance)
{
    // After a run whose grid reached 1000, a rollback to a job near the start: the realignment
    // is not a walk of one grid step per turn.
    Make({-1.0}, 1);
    // every-matrix mode (step 1e-11): the grid is not used, its stale next time stays as it is
    LASetParam(1, 1, 1e-11);
    ALA_Init(0, 1000);
    State()->nextTime = 1000.0;
    Job(1.0, {1.0});
    Job(2.0, {1.0});
    ALA_Rollback(1.5);
    EXPECT_EQ(ALA_CountJobs(State()->jobs), 1);
    EXPECT_EQ(ALA_GetNextTime(), 1000.0);
    // the grid in use, 1e13 steps of 1e-10 behind the next time: the next time becomes the first
    // grid time after the last kept job, as the walk would leave it
    struct Case {
        double step, next, job, expected;
    };
    for (const Case c : {Case{1e-10, 1000.0, 1.0, 1.0 + 1e-10}, Case{0.25, 1000.0, 1.0, 1.25},
                         Case{0.25, 1000.1, 1.0, 1.1}, Case{1e-10, 1e7, 3.0, 3.0 + 1e-10}}) {
        SCOPED_TRACE(c.step);
        LASetParam(1, 1, c.step);
        ALA_Init(0, 2e7);
        Job(c.job, {1.0});
        Job(c.job + 1.0, {1.0});
        State()->nextTime = c.next;
        ALA_Rollback(c.job + 0.5);
        EXPECT_EQ(ALA_CountJobs(State()->jobs), 1);
        // in (job, job + step], up to the rounding of the distance walked
        EXPECT_GT(ALA_GetNextTime(), c.job);
        EXPECT_NEAR(ALA_GetNextTime(), c.expected, 1e-15 * c.next);
    }
}

TEST_F(LaAutomatic, HistoryTrigger)
{
    Make({-1.0}, 1);
    LASetParam(1, 1, 1.0);
    ALA_Init(0, 10);
    // Times close together: every check after the tenth qualifies.
    std::vector<int> results;
    for (int k = 0; k < 24; ++k) results.push_back(ALA_CheckStep(100 + k * 1e-6));
    EXPECT_EQ(results, (std::vector<int>{1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1,  //
                                         1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1}));
    // The history-triggered jobs stop after the limit has been passed: limit + 1 in all.
    int jobs = 0;
    for (int r : results) jobs += r;
    for (int k = 24; k < 2000; ++k) jobs += ALA_CheckStep(100 + k * 1e-6);
    EXPECT_EQ(jobs, 101);

    // Evenly spaced times never qualify after the tenth check.
    ALA_Init(0, 10);
    results.clear();
    for (int k = 0; k < 30; ++k) results.push_back(ALA_CheckStep(k));
    for (int k = 11; k < 30; ++k) EXPECT_EQ(results[static_cast<size_t>(k)], 0);
    EXPECT_EQ(State()->checkCounter, 30);
    EXPECT_EQ(State()->ring[29 % 10], 29.0);
}

// The grid's times are t0 + k * step, as a host's step times are: with a step of 0.1 the grid
// time after 15 intervals is 15 * 0.1 = 1.5, which a host reaches, not the 1.5000000000000002 of
// 0.1 added 15 times; so the job at 1.5 is due at 1.5. A grid from t0 = 1e9 keeps its times too.
TEST_F(LaAutomatic, GridTimesAreStartPlusMultiplesOfTheStep)
{
    Make({-1.0}, 1);
    for (double t0 : {0.0, 1e9}) {
        LASetParam(1, 1, 0.1);
        ScopedCapture capture;
        ALA_Init(t0, t0 + 10);
        for (int k = 2; k <= 40; ++k) {
            EXPECT_EQ(ALA_AdvanceTime(), t0 + k * 0.1) << t0 << " " << k;
            EXPECT_EQ(ALA_IsTimeDue(t0 + k * 0.1), 1) << t0 << " " << k;
        }
        // A realignment after a rollback lands on the grid as well.
        ALA_RealignNextTime(t0 + 1.05);
        EXPECT_EQ(ALA_GetNextTime(), t0 + 11 * 0.1) << t0;
    }
}

TEST_F(LaAutomatic, Rollback)
{
    Make({-1.0}, 1);
    ALA_Init(0, 10);
    for (double t : {1.0, 2.0, 3.0, 4.0}) Job(t, {1.0});
    State()->nextTime = 5.0;
    ALA_Rollback(3.0);  // exactly the time of a job: it goes, with every later one
    ASSERT_EQ(ALA_CountJobs(State()->jobs), 2);
    EXPECT_EQ(State()->jobs->next->time, 2.0);
    EXPECT_EQ(ALA_GetJobCounter(), 2);
    EXPECT_EQ(ALA_GetNextTime(), 3.0);  // realigned after the last kept job
    Job(2.5, {1.0});
    EXPECT_EQ(State()->jobs->next->next->id, 2);
    ALA_Rollback(0.5);  // earlier than every job: the first stays
    ASSERT_EQ(ALA_CountJobs(State()->jobs), 1);
    EXPECT_EQ(State()->jobs->time, 1.0);
    EXPECT_EQ(ALA_GetJobCounter(), 1);
}

// A run reaching every grid time in turn, with rollbacks after random jobs: some drop no job
// (at a time between the last job and the next grid time), some drop the last jobs (at the time
// of one of them). Whatever the rollbacks, the jobs kept are the grid times t0 + k step, each
// once, for steps that are not binary fractions too: the realignment counted
// ceil((0.30000000000000004 - 0.2) / 0.1) = 2 steps back and took the job at 0.2 twice.
TEST_F(LaAutomatic, RollbacksTakeEveryGridTimeOnce)
{
    Make({-1.0}, 1);
    std::mt19937 gen(97);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (double step : {0.1, 0.3, 0.01, 0.25, 1.0 / 3.0, 0.7})
        for (double t0 : {0.0, 0.2, 1e3}) {
            SCOPED_TRACE("step " + std::to_string(step) + " t0 " + std::to_string(t0));
            LASetParam(1, 1, step);
            ScopedCapture capture;
            ALA_Init(t0, t0 + 1000 * step);
            const int wanted = 40;
            for (int turn = 0; turn < 400 && ALA_CountJobs(State()->jobs) < wanted; ++turn) {
                const double t = ALA_GetNextTime();  // the run reaches the grid time
                ASSERT_EQ(ALA_IsTimeDue(t), 1);
                Job(t, {1.0});
                ALA_AdvanceTime();
                std::vector<double> times;
                for (const ALAJob* j = State()->jobs; j; j = j->next) times.push_back(j->time);
                const double draw = unit(gen);
                if (draw < 0.4) {
                    ALA_Rollback(times.back() + unit(gen) * (ALA_GetNextTime() - times.back()));  // drops none
                    ASSERT_EQ(ALA_CountJobs(State()->jobs), static_cast<int>(times.size()));
                } else if (draw < 0.55 && times.size() > 2) {
                    const size_t from = times.size() - 1 - static_cast<size_t>(unit(gen) * 2);
                    ALA_Rollback(times[from]);  // drops the jobs from there on
                    ASSERT_EQ(ALA_CountJobs(State()->jobs), static_cast<int>(from));
                }
            }
            int k = 0;
            for (const ALAJob* j = State()->jobs; j; j = j->next) {
                ++k;
                EXPECT_EQ(j->time, t0 + k * step) << "job " << k;
            }
            EXPECT_EQ(k, wanted);
        }
}

TEST(LaFrequency, FrequencyAndDamping)
{
    struct Case {
        std::vector<double> re, im;
        double frequency, damping;
    };
    const double twoPi = 6.283185307179586;
    const Case cases[] = {
        {{-2.0}, {0.0}, 2 / twoPi, 1.0},
        {{-1.0, -1.0}, {2.0, -2.0}, std::sqrt(5.0) / twoPi, 1 / std::sqrt(5.0)},
        {{0.0}, {0.0}, 0.0, -1.0},
        {{-0.5, 3.0, -3.0}, {0.0, 0.0, 0.0}, 3 / twoPi, -1.0},  // the first of equal maxima
        {{}, {}, 0.0, -1.0},
        // magnitudes whose squares overflow or flush: |lambda| / 2 pi, damping -re / |lambda|
        {{-1e200}, {0.0}, 1e200 / twoPi, 1.0},
        {{-1e-170}, {0.0}, 1e-170 / twoPi, 1.0},
        {{-3e200, -3e200}, {4e200, -4e200}, 5e200 / twoPi, 0.6},
        {{-3e-170, -3e-170}, {4e-170, -4e-170}, 5e-170 / twoPi, 0.6},
    };
    for (const auto& c : cases) {
        double f = -7, d = -7;
        ALA_FrequencyAndDamping(static_cast<int>(c.re.size()), c.re.data(), c.im.data(), &f, &d);
        EXPECT_DOUBLE_EQ(f, c.frequency);
        EXPECT_DOUBLE_EQ(d, c.damping);
    }
    const double nan[1] = {NAN};
    double f = 0, d = 0;
    ALA_FrequencyAndDamping(1, nan, nan, &f, &d);
    EXPECT_TRUE(std::isnan(f));
    EXPECT_TRUE(std::isnan(d));
    const double re[3] = {-1.0, 0.5, -0.25};
    const double im[3] = {1.0, 0.0, 0.0};
    EXPECT_DOUBLE_EQ(ALA_MinStableEigenMeasure(3, re, im), 1.0);  // min(2 / 2, 0.5 / 0.0625)
    EXPECT_EQ(ALA_MinStableEigenMeasure(1, &re[1], &im[1]), 1e30);
}

// The least stable measure -2 re / |lambda|^2 against its closed form over scales whose squares
// overflow (|lambda| above 1e154) and the documented threshold: real parts at or above -1e-12 and
// not-a-number ones are no stable eigenvalue (1e30).
TEST(LaFrequency, MinStableEigenMeasureAtEveryScale)
{
    struct Case {
        std::vector<double> re, im;
        double measure;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {{-2.0}, {0.0}, 1.0},
        {{-1.0, -1.0}, {2.0, -2.0}, 0.4},
        {{-1.0, 0.5, -0.25}, {1.0, 0.0, 0.0}, 1.0},
        {{-1e200}, {0.0}, 2e-200},
        {{-3e170, -3e170}, {4e170, -4e170}, 2.4e-171},
        {{-1e300}, {1e300}, 1e-300},
        {{-1e308}, {0.0}, 2e-308},
        {{-1e-11}, {1e150}, 2e-311},
        {{-3e-7, 5.0}, {4e-7, 0.0}, 2.4e6},
        {{-2.0, -1e200}, {0.0, 0.0}, 2e-200},  // the smallest of the set
        {{-1e-170}, {0.0}, 1e30},
        {{-1e-160, -1e-160}, {1e-160, -1e-160}, 1e30},
        {{-1e-12}, {0.0}, 1e30},
        {{NAN, 0.0}, {0.0, 1.0}, 1e30},
        {{-2.0, -1.0}, {0.0, NAN}, 1.0},  // a not-a-number pair is skipped, as before
        {{-2.0}, {inf}, 0.0},
        {{}, {}, 1e30},
    };
    for (const auto& c : cases) {
        const double m = ALA_MinStableEigenMeasure(static_cast<int>(c.re.size()), c.re.data(), c.im.data());
        EXPECT_NEAR(m, c.measure, 1e-13 * c.measure) << c.re.size() << " eigenvalues, measure " << c.measure;
    }
}

// The eigenvectors in LAPACK's packed form: column k for a real eigenvalue, columns k and k + 1
// as real and imaginary parts for a pair (positive imaginary part first).
void ExpectEigenpairs(const ALAJob* job, const std::vector<double>& m)
{
    const int n = job->n;
    for (int k = 0; k < n; ++k) {
        std::vector<std::complex<double>> v(static_cast<size_t>(n));
        const double* col = job->vectors + k * n;
        if (job->im[k] == 0.0) {
            for (int i = 0; i < n; ++i) v[i] = col[i];
        } else if (job->im[k] > 0.0) {
            for (int i = 0; i < n; ++i) v[i] = {col[i], col[i + n]};
        } else {
            for (int i = 0; i < n; ++i) v[i] = {col[i - n], -col[i]};
        }
        const std::complex<double> lambda(job->re[k], job->im[k]);
        for (int r = 0; r < n; ++r) {
            std::complex<double> av = 0;
            for (int c = 0; c < n; ++c) av += m[static_cast<size_t>(r * n + c)] * v[c];
            EXPECT_LT(std::abs(av - lambda * v[r]), 1e-7) << "eigenvector " << k << " row " << r;
        }
    }
}

TEST_F(LaAutomatic, JobsOnReferenceSystems)
{
    const auto refs = LoadReferences();
    ASSERT_EQ(refs.size(), 2u);
    for (const auto& [name, ref] : refs) {
        Make(ref.matrix, ref.n);
        ALA_Init(0, 10);
        Job(0.5, std::vector<double>(static_cast<size_t>(ref.n), 1.0));
        const ALAJob* job = State()->jobs;
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->state, 2);
        EXPECT_EQ(job->n, ref.n);
        EXPECT_EQ(job->time, 0.5);
        EXPECT_EQ(State()->systemKind, 1);
        const auto w = SortedEigenvalues(job);
        for (int i = 0; i < ref.n; ++i)
            EXPECT_LT(std::abs(w[i] - ref.eigenvalues[i]), 1e-8) << name << " eigenvalue " << i;
        ExpectEigenpairs(job, ref.matrix);
        EXPECT_EQ(islinperturbation(), 0);
        system_.reset();  // jobs still listed are released with the system
    }
}

TEST_F(LaAutomatic, FixedStatesShrinkTheJobMatrix)
{
    const auto refs = LoadReferences();
    const Reference& ref = refs.at("oscillator");
    Make(ref.matrix, 4);
    const auto& dir = system_->UseDirectory();
    std::ofstream(dir / "m_.la") << "1\n100\n2 fixed states\n2 3\n0\n0\n";
    ReadLAFile((dir / "m_.la").c_str(), 4, 1, 0.0);
    ASSERT_EQ(LAIsActive(), 1);
    ALA_Init(0, 10);
    Job(1.0, {1, 1, 1, 1});
    const ALAJob* job = State()->jobs;
    ASSERT_EQ(job->n, 2);
    // the block of states 0 and 1: -0.5 +- 3i
    const auto w = SortedEigenvalues(job);
    EXPECT_NEAR(w[0].real(), -0.5, 1e-8);
    EXPECT_NEAR(w[0].imag(), -3.0, 1e-8);
    EXPECT_NEAR(w[1].imag(), 3.0, 1e-8);
}

TEST_F(LaAutomatic, SparseJobMatrixAboveFiftyStates)
{
    // Upper bidiagonal: eigenvalues are the diagonal -1 .. -52.
    const int n = 52;
    std::vector<double> m(static_cast<size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) {
        m[static_cast<size_t>(i * n + i)] = -(i + 1.0);
        if (i + 1 < n) m[static_cast<size_t>(i * n + i + 1)] = 0.5;
    }
    Make(m, n);
    ALA_Init(0, 10);
    Job(0.0, std::vector<double>(n, 0.0));
    const ALAJob* job = State()->jobs;
    ASSERT_EQ(job->n, n);
    EXPECT_EQ(job->matrix->is_sparse, 1);
    const auto w = SortedEigenvalues(job);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(w[i].real(), -(n - i), 1e-6);
        EXPECT_EQ(w[i].imag(), 0.0);
    }
}

TEST_F(LaAutomatic, LogLinesOfTheFlushedJobs)
{
    Make({-2.0, 0.0, 0.0, -0.5}, 2);
    ALA_Init(0, 10);
    FILE* log = tmpfile();
    (*system_)->performanceLog = log;
    Job(1.0, {1, 1});
    zyr::test::MatrixOfModel() = {-1.0, 2.0, -2.0, -1.0};  // -1 +- 2i
    Job(2.0, {1, 1});
    zyr::test::MatrixOfModel() = {-0.1, 0.0, 0.0, -0.2};
    Job(3.0, {1, 1});
    ALA_FlushJobs();
    ALA_FlushJobs();  // logged jobs are not logged again
    for (const ALAJob* j = State()->jobs; j; j = j->next) EXPECT_EQ(j->state, 3);
    (*system_)->performanceLog = nullptr;
    rewind(log);
    char line[256];
    const double twoPi = 6.283185307179586;
    const double expected[3][4] = {{1.0, 2 / twoPi, 2 / twoPi, 1.0},
                                   {2.0, std::sqrt(5.0) / twoPi, std::sqrt(5.0) / twoPi, 1 / std::sqrt(5.0)},
                                   {3.0, 0.2 / twoPi, std::sqrt(5.0) / twoPi, 1.0}};
    for (const auto& e : expected) {
        ASSERT_NE(fgets(line, sizeof line, log), nullptr);
        EXPECT_EQ(strlen(line), 3u + 4 * 25 + 3 + 1) << line;
        double v[4];
        ASSERT_EQ(sscanf(line, "LA;%le;%le;%le;%le", &v[0], &v[1], &v[2], &v[3]), 4) << line;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], e[i], 1e-8) << line;
    }
    EXPECT_EQ(fgets(line, sizeof line, log), nullptr);
    fclose(log);
    // With the log closed the job is still marked logged.
    Job(4.0, {1, 1});
    ALA_FlushJobs();
    EXPECT_EQ(State()->jobs->next->next->next->state, 3);
}

template <class T>
T At(const std::string& bytes, size_t offset)
{
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

TEST_F(LaAutomatic, EigenvalueFileOfThreeJobsInTimeOrder)
{
    Make({-1.0, 2.0, -2.0, -1.0}, 2);  // -1 +- 2i
    const auto& dir = system_->UseDirectory();
    ALA_Init(0, 10);
    for (double t : {3.0, 1.0, 2.0}) Job(t, {1, 1});
    ALA_End();
    EXPECT_EQ(State()->jobs, nullptr);
    const std::string bytes = ReadFileText(dir / "m_.eigen");
    ASSERT_EQ(bytes.size(), 325u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(At<int32_t>(bytes, 1), 100);
    EXPECT_EQ(At<int32_t>(bytes, 5), 20200100);
    EXPECT_EQ(At<int32_t>(bytes, 9), 2);
    for (int j = 0; j < 3; ++j) {
        const size_t rec = 13 + static_cast<size_t>(j) * 104;
        EXPECT_EQ(At<double>(bytes, rec), 1.0 + j);
        const std::complex<double> l0(At<double>(bytes, rec + 8), At<double>(bytes, rec + 24));
        const std::complex<double> l1(At<double>(bytes, rec + 16), At<double>(bytes, rec + 32));
        EXPECT_NEAR(l0.real(), -1.0, 1e-8);
        EXPECT_NEAR(l0.imag(), 2.0, 1e-8);
        EXPECT_EQ(l1, std::conj(l0));
        // Vector 1 is the conjugate of vector 0, and both are eigenvectors.
        std::complex<double> v0[2], v1[2];
        for (int i = 0; i < 2; ++i) {
            v0[i] = {At<double>(bytes, rec + 40 + 8 * i), At<double>(bytes, rec + 56 + 8 * i)};
            v1[i] = {At<double>(bytes, rec + 72 + 8 * i), At<double>(bytes, rec + 88 + 8 * i)};
            EXPECT_EQ(v1[i], std::conj(v0[i]));
        }
        EXPECT_LT(std::abs((-1.0 * v0[0] + 2.0 * v0[1]) - l0 * v0[0]), 1e-7);
        EXPECT_LT(std::abs((-2.0 * v0[0] - 1.0 * v0[1]) - l0 * v0[1]), 1e-7);
    }
}

TEST_F(LaAutomatic, EigenvalueFileOptions)
{
    Make({-1.0}, 1);
    const auto& dir = system_->UseDirectory();
    ALA_Init(0, 10);
    ALA_End();  // no job: the header alone, n = 0
    const std::string bytes = ReadFileText(dir / "m_.eigen");
    ASSERT_EQ(bytes.size(), 13u);
    EXPECT_EQ(At<int32_t>(bytes, 9), 0);
    fs::remove(dir / "m_.eigen");

    LASetParam(1, 2, 1.0);  // option 2: no file
    ALA_Init(0, 10);
    Job(1.0, {1.0});
    ALA_End();
    EXPECT_FALSE(fs::exists(dir / "m_.eigen"));
    EXPECT_EQ(State()->jobs, nullptr);

    // A real eigenvalue: its vector's imaginary part is zero.
    LASetParam(1, 1, 1.0);
    ALA_Init(0, 10);
    Job(1.0, {1.0});
    ALA_End();
    const std::string one = ReadFileText(dir / "m_.eigen");
    ASSERT_EQ(one.size(), 13u + 8 + 16 + 16);
    EXPECT_NEAR(At<double>(one, 21), -1.0, 1e-8);
    EXPECT_EQ(std::fabs(At<double>(one, 37)), 1.0);
    EXPECT_EQ(At<double>(one, 45), 0.0);

    // Switched off, the end does nothing: the jobs stay until the next start.
    Job(2.0, {1.0});
    LASetParam(0, 0, 0.1);
    ALA_End();
    EXPECT_EQ(ALA_CountJobs(State()->jobs), 1);
}

// Jobs of two dimensions in one list (the analysis specification changed during the run): the file's
// records all have the header's dimension, so a job of another one is left out.
TEST_F(LaAutomatic, EigenvalueFileKeepsOneDimension)
{
    Make({-1.0, 0.0, 0.0, -3.0}, 2);
    const auto& dir = system_->UseDirectory();
    ALA_Init(0, 10);
    Job(1.0, {1, 1});
    std::ofstream(dir / "m_.la") << "1\n100\n1 fixed states\n1\n0\n0\n";
    ReadLAFile((dir / "m_.la").c_str(), 2, 1, 0.0);
    Job(2.0, {1, 1});
    ASSERT_EQ(State()->jobs->next->n, 1);
    Job(3.0, {1, 1});
    ALA_End();
    const std::string bytes = ReadFileText(dir / "m_.eigen");
    EXPECT_EQ(At<int32_t>(bytes, 9), 2);  // the first job in time order sets the dimension
    EXPECT_EQ(bytes.size(), 13u + 8 + 32 + 64);
    EXPECT_EQ(At<double>(bytes, 13), 1.0);
}

// A last eigenvalue with a non-zero (here not-a-number) imaginary part has no partner column:
// its vector gets a zero imaginary part instead of a column past the end.
TEST_F(LaAutomatic, EigenvalueFileWithoutPartnerColumn)
{
    Make({-1.0}, 1);
    const auto& dir = system_->UseDirectory();
    ALA_Init(0, 10);
    ALAJob* job = ALA_SetJob(1.0, GetSparseMatrixPtr(1, 1, 0), 1);
    job->re[0] = -1.0;
    job->im[0] = NAN;
    job->vectors[0] = 0.5;
    job->state = 2;
    ALA_AppendJob(job);
    ALA_End();
    const std::string bytes = ReadFileText(dir / "m_.eigen");
    ASSERT_EQ(bytes.size(), 13u + 8 + 16 + 16);
    EXPECT_EQ(At<double>(bytes, 37), 0.5);
    EXPECT_EQ(At<double>(bytes, 45), 0.0);
}

// The performance log of a run with the analysis on: the LA block in the header, one LA line per
// flushed job after it, and the eigenvalue file when the log closes.
TEST_F(LaAutomatic, RunThroughThePerformanceLog)
{
    Make({-2.0}, 1);
    const auto& dir = system_->UseDirectory();
    LASetParam(1, 1, 0.5);
    ZYRSystem* s = system_->get();
    ScopedCapture capture;
    OpenPerfLog(s, 0.0, 2.0);
    ASSERT_NE(s->performanceLog, nullptr);
    EXPECT_EQ(ALA_GetNextTime(), 0.5);
    for (double t : {0.5, 1.0}) Job(t, {1.0});
    ALA_FlushJobs();
    Job(1.5, {1.0});
    ALA_Rollback(1.2);  // dropped before it was logged: never logged
    ALA_FlushJobs();
    ClosePerfFile(s);
    const std::string log = ReadFileText(dir / "m_.zyrperf");
    EXPECT_NE(log.find("<event_desc id=\"LA\">"), std::string::npos);
    const size_t first = log.find("\nLA;");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.substr(first + 1, 29), "LA;000005.00000000000000e-01;");
    EXPECT_NE(log.find("\nLA;000001.00000000000000e+00;"), std::string::npos);
    EXPECT_EQ(log.find("\nLA;000001.50000000000000e+00;"), std::string::npos);
    EXPECT_EQ(ReadFileText(dir / "m_.eigen").size(), 13u + 2 * (8 + 16 + 16));
    EXPECT_EQ(State()->jobs, nullptr);
}

TEST_F(LaAutomatic, RefusedRequests)
{
    Make({-1.0}, 1);
    ALA_Init(0, 10);
    {
        ScopedCapture capture;
        EXPECT_THROW(LASetParam(2, 1, 1.0), SimulationExit);
        EXPECT_EQ(capture.all(stderr), "Invalid value for Automatic Linear analysis mode in LASetParam\n");
    }
}

// Implicit jobs (kind 1) on the residual F = A y - E y' of a reference pencil.
class LaImplicit : public ::testing::Test {
protected:
    void Make(const zyr::test::PencilCase& p)
    {
        zyr::test::Pencil() = {p.E, p.A, 0, 0, {}, {}, {}, {}};
        system_ = std::make_unique<zyr::test::ImplicitSystem>(p.n, 1, zyr::test::PencilResidual);
        (*system_)->buildVersion = 20200100;
        LASetParam(1, 1, 1.0);
        ALA_Init(0, 10);
    }
    ALAState* State() const { return (*system_)->alaState; }
    void Job(double t, int n)
    {
        std::vector<double> y(static_cast<size_t>(n), 1.0), yp(static_cast<size_t>(n), 0.0);
        ALA_DoJob(1, system_->get(), n, t, y.data(), yp.data());
    }
    std::unique_ptr<zyr::test::ImplicitSystem> system_;
};

// The reduced state matrix of the exact pencil, row-major.
std::vector<double> ReducedMatrix(const zyr::test::PencilCase& p)
{
    const int n = p.n;
    SparseMatrix* E = GetSparseMatrixPtr(n, n, 0);
    SparseMatrix* A = GetSparseMatrixPtr(n, n, 0);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            SetMatrixElement(E, r, c, p.E[static_cast<size_t>(r * n + c)]);
            SetMatrixElement(A, r, c, p.A[static_cast<size_t>(r * n + c)]);
        }
    SparseMatrix* k[6] = {};
    int index = 0;
    EXPECT_EQ(DoFullPivoting(&index, E, A, nullptr, nullptr, &k[0], &k[1], &k[2], &k[3], &k[4], &k[5]), 1);
    std::vector<double> m(static_cast<size_t>(n * n));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) m[static_cast<size_t>(r * n + c)] = GetMatrixElement(A, r, c);
    FreeSparseMatrix(E);
    FreeSparseMatrix(A);
    return m;
}

// The job's eigenvalues are the finite generalized eigenvalues of the pencil (scipy) and a 0 per
// algebraic row; its eigenvectors are those of the reduced matrix.
TEST_F(LaImplicit, JobsOnReferencePencils)
{
    for (const auto& [name, p] : zyr::test::LoadImplicitReference().pencils) {
        Make(p);
        Job(0.5, p.n);
        const ALAJob* job = State()->jobs;
        ASSERT_NE(job, nullptr) << name;
        EXPECT_EQ(job->state, 2) << name;
        EXPECT_EQ(job->n, p.n);
        EXPECT_EQ(State()->systemKind, 2);
        EXPECT_EQ(islinperturbation(), 0);
        std::vector<std::complex<double>> w;
        for (int i = 0; i < job->n; ++i) w.emplace_back(job->re[i], job->im[i]);
        for (const auto& expected : p.eigenvalues) {
            auto it = std::min_element(w.begin(), w.end(),
                                       [&](auto a, auto b) { return std::abs(a - expected) < std::abs(b - expected); });
            EXPECT_LT(std::abs(*it - expected), 1e-7) << name;
            w.erase(it);
        }
        for (const auto& rest : w) EXPECT_LT(std::abs(rest), 1e-7) << name;
        ExpectEigenpairs(job, ReducedMatrix(p));
        system_.reset();
    }
}

// States the analysis fixes are still unknowns of the implicit job: the job has all n
// of them, and its eigenvalues are those of the whole pencil.
TEST_F(LaImplicit, FixedStatesOfTheAnalysisStayInTheJob)
{
    const auto& p = zyr::test::LoadImplicitReference().pencils.at("oscillator_dae");
    Make(p);
    auto& spec = zyr::linear_analysis::Specification();
    spec.fixedStates = {1, 2};
    spec.fixedCount = 2;
    Job(0.5, p.n);
    const ALAJob* job = State()->jobs;
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->state, 2);
    ASSERT_EQ(job->n, p.n);
    std::vector<std::complex<double>> w;
    for (int i = 0; i < job->n; ++i) w.emplace_back(job->re[i], job->im[i]);
    for (const auto& expected : p.eigenvalues) {
        auto it = std::min_element(w.begin(), w.end(),
                                   [&](auto a, auto b) { return std::abs(a - expected) < std::abs(b - expected); });
        EXPECT_LT(std::abs(*it - expected), 1e-7);
        w.erase(it);
    }
}

// Implicit jobs are logged as "LA" lines and written into the eigenvalue file.
TEST_F(LaImplicit, LogLinesAndEigenvalueFile)
{
    const auto& p = zyr::test::LoadImplicitReference().pencils.at("worked_index1");  // -0.5 and 0
    Make(p);
    const auto& dir = system_->UseDirectory();
    FILE* log = tmpfile();
    (*system_)->performanceLog = log;
    Job(1.0, 2);
    Job(2.0, 2);
    ALA_FlushJobs();
    (*system_)->performanceLog = nullptr;
    rewind(log);
    char line[256];
    int lines = 0;
    while (fgets(line, sizeof line, log)) {
        double t, f, fmax, d;
        ASSERT_EQ(sscanf(line, "LA;%lf;%lf;%lf;%lf", &t, &f, &fmax, &d), 4) << line;
        EXPECT_EQ(t, 1.0 + lines);
        EXPECT_NEAR(f, 0.5 / 6.283185307179586, 1e-9);
        EXPECT_NEAR(d, 1.0, 1e-9);
        ++lines;
    }
    fclose(log);
    EXPECT_EQ(lines, 2);
    ALA_End();
    EXPECT_EQ(ReadFileText(dir / "m_.eigen").size(), 13u + 2 * (8 + 32 + 64));
}

// Above fifty unknowns the implicit job is sparse and reduced by the sparse elimination: for
// E = 2 I and an upper bidiagonal A the eigenvalues are half the diagonal of A.
TEST_F(LaImplicit, SparseJobAboveFiftyUnknowns)
{
    const int n = 52;
    zyr::test::PencilCase p;
    p.n = n;
    p.E.assign(static_cast<size_t>(n * n), 0.0);
    p.A.assign(static_cast<size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) {
        p.E[static_cast<size_t>(i * n + i)] = 2.0;
        p.A[static_cast<size_t>(i * n + i)] = -(i + 1.0);
        if (i + 1 < n) p.A[static_cast<size_t>(i * n + i + 1)] = 0.5;
    }
    Make(p);
    Job(0.0, n);
    const ALAJob* job = State()->jobs;
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->state, 2);
    ASSERT_EQ(job->n, n);
    EXPECT_EQ(job->matrix->is_sparse, 1);
    std::vector<double> re(job->re, job->re + n);
    std::sort(re.begin(), re.end());
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(re[static_cast<size_t>(i)], -(n - i) / 2.0, 1e-6 * (n - i));
        EXPECT_EQ(job->im[i], 0.0);
    }
}

// A job matrix that is not finite is not decomposed: its eigenvalues and eigenvectors are NaN,
// one warning for the run, and the job stays listed, logged and written.
TEST_F(LaAutomatic, MatrixThatIsNotFinite)
{
    Make({-1.0}, 1);
    const auto& dir = system_->UseDirectory();
    ALA_Init(0, 10);
    const int n = 41;
    ScopedCapture capture;
    for (double bad : {NAN, INFINITY}) {
        SparseMatrix* m = GetSparseMatrixPtr(n, n, 0);
        for (int i = 0; i < n; ++i) SetMatrixElement(m, i, i, -1.0 - i);
        SetMatrixElement(m, 7, 3, bad);
        ALAJob* job = ALA_SetJob(1.0, m, 1);
        ALA_ExecJob(job);
        EXPECT_EQ(job->state, 2);
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(std::isnan(job->re[i]));
            EXPECT_TRUE(std::isnan(job->im[i]));
        }
        EXPECT_TRUE(std::isnan(job->vectors[0]));
        EXPECT_TRUE(std::isnan(job->vectors[n * n - 1]));
        ALA_AppendJob(job);
    }
    const std::string warning = capture.all(stderr);
    EXPECT_NE(warning.find("could not all be computed"), std::string::npos);
    EXPECT_EQ(warning.find("could not all be computed"), warning.rfind("could not all be computed"));
    ALA_FlushJobs();
    EXPECT_EQ(ALA_CountJobs(State()->jobs), 2);
    for (const ALAJob* j = State()->jobs; j; j = j->next) {
        EXPECT_EQ(j->state, 3);
        EXPECT_TRUE(std::isnan(j->frequency));
    }
    ALA_End();
    EXPECT_EQ(ReadFileText(dir / "m_.eigen").size(), 13u + 2 * (8 + 16 * n + 16 * n * n));
}

}  // namespace
