// Automatic linear analysis: schedule, history trigger, jobs with their eigen-decomposition,
// the "LA" lines of the performance log and the eigenvalue file.
#include "linear_analysis/ala.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "linear_analysis/implicit_blocks.h"
#include "linear_analysis/implicit_reduction.h"
#include "linear_analysis/linear_analysis_services.h"
#include "linear_analysis/perturbation.h"
#include "core/c_arrays.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "core/run_flags.h"

extern "C" void dgeevx_(const char* balanc, const char* jobvl, const char* jobvr, const char* sense, const int* n,
                        double* a, const int* lda, double* wr, double* wi, double* vl, const int* ldvl, double* vr,
                        const int* ldvr, int* ilo, int* ihi, double* scale, double* abnrm, double* rconde,
                        double* rcondv, double* work, const int* lwork, int* iwork, int* info, size_t, size_t, size_t,
                        size_t);

namespace {

// A grid time built by adding the interval drifts from the grid (0.1 added 15 times is
// 1.5000000000000002, above the step time 15 * 0.1 = 1.5 of a host, so the job would come a step
// late): a time within rounding of grid point k becomes gridStart + k * step. A time away from
// the grid stays as it is.
double GridTime(const ALAState& st, double time)
{
    if (!(st.step > 0.0) || !std::isfinite(time) || !std::isfinite(st.gridStart)) return time;
    const double q = (time - st.gridStart) / st.step;
    const double k = std::nearbyint(q);
    if (!(std::fabs(k) < 9007199254740992.0) || std::fabs(q - k) > 1e-6) return time;
    return st.gridStart + k * st.step;
}

constexpr double kTwoPi = 6.283185307179586;
constexpr double kEveryMatrixStep = 1e-10;

ALAState* CurrentState()
{
    ZYRSystem* s = GetCurrentSystem();
    return s ? s->alaState : nullptr;
}

// Memory exhaustion in the analysis ends the run through the fatal-stop path (status 1), not the
// process: the runtime lives inside its host's process, and ending it would end the host too.
[[noreturn]] void MallocFailed(const char* operation)
{
    PrintMessage("Malloc failed in %s\n", operation);
    ExitSimulation(1);
}

void FreeJobList(ALAJob* job)
{
    while (job) {
        ALAJob* next = job->next;
        ALA_FreeJob(job);
        job = next;
    }
}

struct JobDeleter {
    void operator()(ALAJob* job) const { ALA_FreeJob(job); }
};
using JobPtr = std::unique_ptr<ALAJob, JobDeleter>;

struct MatrixDeleter {
    void operator()(SparseMatrix* m) const { FreeSparseMatrix(m); }
};
using MatrixPtr = std::unique_ptr<SparseMatrix, MatrixDeleter>;

// A zeroed work array owned here; a count of zero still gives one element.
template <class T>
zyr::runtime::MallocPtr<T[]> MallocArray(size_t count)
{
    return zyr::runtime::MallocPtr<T[]>(zyr::runtime::AllocateZeroed<T>(count ? count : 1));
}

// Clears the linear-perturbation run flag on every way out of a linearisation.
struct LinPerturbationScope {
    LinPerturbationScope() { SetLinPerturbation(1); }
    ~LinPerturbationScope() { SetLinPerturbation(0); }
    LinPerturbationScope(const LinPerturbationScope&) = delete;
    LinPerturbationScope& operator=(const LinPerturbationScope&) = delete;
};

void PutBytes(FILE* f, uint64_t bits, int count)
{
    unsigned char b[8];
    for (int i = 0; i < count; ++i) b[i] = static_cast<unsigned char>(bits >> (8 * i));
    fwrite(b, 1, static_cast<size_t>(count), f);
}

void PutInt32(FILE* f, int32_t v) { PutBytes(f, static_cast<uint32_t>(v), 4); }

void PutDoubles(FILE* f, const double* v, int n)
{
    for (int i = 0; i < n; ++i) {
        uint64_t bits;
        std::memcpy(&bits, &v[i], sizeof bits);
        PutBytes(f, bits, 8);
    }
}

// Ascending time with not-a-number times last: the order of ALA_CompareJobTimes, made total so
// that the sort never sees an inconsistent answer.
bool JobBefore(const ALAJob* a, const ALAJob* b)
{
    if (std::isnan(a->time)) return false;
    if (std::isnan(b->time)) return true;
    return a->time < b->time;
}

}  // namespace

extern "C" {

ALAState* ALA_Create(void) { return zyr::runtime::AllocateZeroed<ALAState>(1); }

void ALA_Free(ALAState* state)
{
    if (!state) return;
    FreeJobList(state->jobs);
    std::free(state);
}

void LASetParam(unsigned int mode, int eigenFile, double step)
{
    if (mode > 1) {
        FPrintMessage(stderr, "Invalid value for Automatic Linear analysis mode in LASetParam\n");
        ExitSimulation(1);
    }
    ALAState* st = CurrentState();
    if (!st) return;
    if (mode == 1) {
        st->on = 1;
        st->eigenFile = eigenFile;
        st->step = step;
    } else {
        st->on = 0;
        st->eigenFile = 0;
    }
}

void ALA_Init(double t0, double tend)
{
    ALAState* st = CurrentState();
    if (!st || !st->on) return;
    FPrintMessage(stderr, "Automatic linearization is active and this will slow down the simulation.\n");
    if (st->step < kEveryMatrixStep) {
        st->everyMatrix = 1;
    } else {
        st->everyMatrix = 0;
        st->checkCounter = 0;
        st->triggerCount = 0;
        st->slowDownCount = 0;
        st->gridStart = t0;
        st->nextTime = t0 + st->step;
        // Twice the number of grid intervals, at least 100; an interval count beyond the int
        // range (a practically endless run) keeps the largest int.
        const double limit = 2.0 * std::trunc((tend - t0) / st->step);
        if (!(limit > 99.0))
            st->triggerLimit = 100;
        else if (limit >= static_cast<double>(INT_MAX))
            st->triggerLimit = INT_MAX;
        else
            st->triggerLimit = static_cast<int>(limit);
    }
    st->jobCounter = 0;
    st->maxFrequency = 0.0;
    st->suspended = 0;
    st->warnedIncomplete = 0;
    FreeJobList(st->jobs);
    st->jobs = nullptr;
    st->endTime = tend;
}

int ALA_IsActive(void)
{
    const ALAState* st = CurrentState();
    return st ? st->on : 0;
}

int ALA_IsSuspended(void)
{
    const ALAState* st = CurrentState();
    return st ? st->suspended : 0;
}

int ALA_AtEachStep(void)
{
    const ALAState* st = CurrentState();
    return st ? st->everyMatrix : 0;
}

int ALA_CheckStep(double t)
{
    ALAState* st = CurrentState();
    if (!st) return 0;
    const int k = st->checkCounter;
    st->ring[k % 10] = t;
    int result = 0;
    if (st->suspended || st->everyMatrix || st->triggerCount > st->triggerLimit) {
        result = 0;
    } else if (k <= 10) {
        if (k % 2 == 0) {
            ++st->triggerCount;
            st->slowDownCount = 0;
            result = 1;
        }
    } else {
        // Qualifies when the last ten matrices came faster than half the mean rate since start.
        const double r = st->ring[(k + 1) % 10];
        if (0.5 * t / (k + 1) > t - r) {
            const int q = ++st->slowDownCount;
            if (q % 5 == 1) {
                ++st->triggerCount;
                result = 1;
            }
            if (q == 6) st->slowDownCount = 0;
        }
    }
    st->checkCounter = k + 1;
    return result;
}

int ALA_IsTimeDue(double t)
{
    const ALAState* st = CurrentState();
    if (!st || st->suspended || st->everyMatrix) return 0;
    return (t >= st->nextTime || t == st->endTime) ? 1 : 0;
}

double ALA_GetNextTime(void)
{
    const ALAState* st = CurrentState();
    return st ? st->nextTime : 0.0;
}

double ALA_AdvanceTime(void)
{
    ALAState* st = CurrentState();
    if (!st) return 0.0;
    st->nextTime = GridTime(*st, st->nextTime + st->step);
    return st->nextTime;
}

double ALA_GetEndTime(void)
{
    const ALAState* st = CurrentState();
    return st ? st->endTime : 0.0;
}

void ALA_SetEndTime(double t)
{
    if (ALAState* st = CurrentState()) st->endTime = t;
}

void ALA_Suspend(void)
{
    if (ALAState* st = CurrentState()) st->suspended = 1;
}

void ALA_Resume(void)
{
    if (ALAState* st = CurrentState()) st->suspended = 0;
}

SparseMatrix* ALA_LinearizeExplicit(ZYRSystem* system, int n, double t, double* y, int* ok)
{
    *ok = 1;
    // The free states among the system's n states: n minus the fixed count of a consistent
    // specification, and never more than the block routine fills.
    const int m = zyr::linear_analysis::CountFreeStates(n);
    MatrixPtr matrix(GetSparseMatrixPtr(m, m, m > 50 ? 1 : 0));
    LinPerturbationScope perturbation;
    if (m > 0 && !ComputeAMatrix(system, n, m, t, y, matrix.get())) *ok = 0;
    return matrix.release();
}

SparseMatrix* ALA_LinearizeImplicit(ZYRSystem* system, int n, double t, double* y, double* yprime, int* ok)
{
    *ok = 1;
    // Every unknown: the residual components of states that the analysis fixes are equations
    // as the others are, and rows left empty would pass for algebraic ones.
    const int sparse = n > 50 ? 1 : 0;
    MatrixPtr A(GetSparseMatrixPtr(n, n, sparse));
    MatrixPtr E(GetSparseMatrixPtr(n, n, sparse));
    SparseMatrix* Bk[3] = {nullptr, nullptr, nullptr};
    SparseMatrix* Dk[3] = {nullptr, nullptr, nullptr};
    struct Release {
        MatrixPtr& E;
        SparseMatrix** Bk;
        SparseMatrix** Dk;
        ~Release()
        {
            ALA_FreeBlockMatrices(E.release(), nullptr, nullptr, nullptr, nullptr, Bk[0], Bk[1], Bk[2], Dk[0], Dk[1],
                                  Dk[2]);
        }
    } release{E, Bk, Dk};
    if (n <= 0) return A.release();
    if (!y || !yprime) {
        *ok = 0;
        return A.release();
    }
    LinPerturbationScope perturbation;
    if (!ComputeImplicitEMatrix(system, n, n, t, y, yprime, 1, E.get()) ||
        !ComputeImplicitAMatrix(system, n, n, t, y, yprime, 1, A.get())) {
        *ok = 0;
        return A.release();
    }
    int index = 0;
    // E and A are difference quotients: the reduction's band for computed matrices.
    auto* reduce = n <= 50 ? zyr::linear_analysis::FullPivoting : zyr::linear_analysis::SparseRowOps;
    *ok = reduce(true, &index, E.get(), A.get(), nullptr, nullptr, &Bk[0], &Bk[1], &Bk[2], &Dk[0], &Dk[1], &Dk[2]);
    return A.release();
}

void ALA_FreeBlockMatrices(SparseMatrix* E, SparseMatrix* B, SparseMatrix* C, SparseMatrix* D, SparseMatrix* H,
                           SparseMatrix* B1, SparseMatrix* B2, SparseMatrix* B3, SparseMatrix* D1, SparseMatrix* D2,
                           SparseMatrix* D3)
{
    for (SparseMatrix* m : {E, B, C, D, H, B1, B2, B3, D1, D2, D3}) FreeSparseMatrix(m);
}

ALAJob* ALA_SetJob(double t, SparseMatrix* matrix, int linearized)
{
    MatrixPtr owned(matrix);
    auto* raw = zyr::runtime::AllocateZeroed<ALAJob>(1);
    if (!raw) {
        owned.reset();
        FatalAllocError("LAPrepareJob");
    }
    JobPtr job(raw);
    job->matrix = owned.release();
    job->time = t;
    job->n = matrix ? matrix->ncols : 0;
    const size_t n = static_cast<size_t>(job->n);
    job->re = zyr::runtime::AllocateZeroed<double>(n ? n : 1);
    job->im = zyr::runtime::AllocateZeroed<double>(n ? n : 1);
    job->vectors = (n && n > SIZE_MAX / n) ? nullptr : zyr::runtime::AllocateZeroed<double>(n ? n * n : 1);
    if (!job->re || !job->im || !job->vectors) {
        job.reset();
        MallocFailed("ALA_SetJob");
    }
    ALAState* st = CurrentState();
    job->id = st ? st->jobCounter : 0;
    if (st) ++st->jobCounter;
    job->state = linearized ? 1 : 0;
    job->next = nullptr;
    return job.release();
}

void ALA_ExecJob(ALAJob* job)
{
    SparseMatrix* matrix = job->matrix;
    const int n = matrix ? matrix->nrows : 0;
    if (n <= 0) {
        job->state = 2;
        return;
    }
    const size_t nn = static_cast<size_t>(n);
    const size_t lworkSize = nn * (nn + 6);
    if (lworkSize > static_cast<size_t>(INT_MAX)) MallocFailed("ALA_ExecJob");
    auto scale = MallocArray<double>(nn);
    auto rconde = MallocArray<double>(nn);
    auto rcondv = MallocArray<double>(nn);
    auto work = MallocArray<double>(lworkSize);
    auto iwork = MallocArray<int>(2 * nn);
    if (!scale || !rconde || !rcondv || !work || !iwork) MallocFailed("ALA_ExecJob");

    MatrixPtr copy;
    double* a = matrix->dense;
    if (matrix->is_sparse == 1) {
        copy.reset(GetSparseMatrixPtr(n, n, 0));
        ZeroSparseMatrix(copy.get());
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < matrix->col_count[j]; ++k)
                copy->dense[static_cast<size_t>(j) * nn + static_cast<size_t>(matrix->col_rows[j][k])] =
                    matrix->col_values[j][k];
        a = copy->dense;
    }
    const int lwork = static_cast<int>(lworkSize);
    int ilo = 1, ihi = 0, info = 0;
    double abnrm = 0.0;
    double vl = 0.0;
    // A matrix that is not finite has no eigenvalues to compute (LAPACK would only spin on it).
    const bool finite = std::all_of(a, a + nn * nn, [](double v) { return std::isfinite(v); });
    if (finite)
        dgeevx_("N", "N", "V", "V", &n, a, &n, job->re, job->im, &vl, &n, job->vectors, &n, &ilo, &ihi, scale.get(),
                &abnrm, rconde.get(), rcondv.get(), work.get(), &lwork, iwork.get(), &info, 1, 1, 1, 1);
    if (!finite || info != 0) {
        // INFO > 0: eigenvalues ILO to INFO (1-based) did not converge and no eigenvector was
        // computed; they are not-a-number, as everything is otherwise.
        const int from = (finite && info > 0) ? std::max(ilo - 1, 0) : 0;
        const int to = (finite && info > 0) ? std::min(info, n) : n;
        for (int i = from; i < to; ++i) job->re[i] = job->im[i] = NAN;
        std::fill(job->vectors, job->vectors + nn * nn, NAN);
        ALAState* st = CurrentState();
        if (st && !st->warnedIncomplete) {
            st->warnedIncomplete = 1;
            FPrintMessage(stderr,
                          "Warning: the eigenvalues of the automatic linearization at time %g could not all be "
                          "computed; they are given as NaN. This message will not be repeated.\n",
                          job->time);
        }
    }
    job->state = 2;
}

void ALA_FrequencyAndDamping(int n, const double* re, const double* im, double* frequency, double* damping)
{
    double best = -1.0;
    int chosen = -1;
    for (int i = 0; i < n; ++i) {
        // hypot: the sum of squares overflows above 1e154 and flushes below 1e-154
        const double f = std::hypot(re[i], im[i]) / kTwoPi;
        if (f > best) {
            best = f;
            chosen = i;
        }
    }
    if (chosen < 0) {
        // No states: nothing moves, as for a lone zero eigenvalue. Only not-a-number
        // frequencies: no mode can be named.
        *frequency = n == 0 ? 0.0 : NAN;
        *damping = n == 0 ? -1.0 : NAN;
        return;
    }
    *frequency = best;
    const double r = re[chosen];
    const double i = im[chosen];
    *damping = (r == 0.0 && i == 0.0) ? -1.0 : -r / std::hypot(r, i);
}

void ALA_LogJob(ALAJob* job)
{
    ALA_FrequencyAndDamping(job->n, job->re, job->im, &job->frequency, &job->damping);
    ALAState* st = CurrentState();
    ZYRSystem* system = GetCurrentSystem();
    double maxFrequency = job->frequency;
    if (st) {
        if (!(job->frequency <= st->maxFrequency)) st->maxFrequency = job->frequency;
        maxFrequency = st->maxFrequency;
    }
    if (system && system->performanceLog) {
        fprintf(system->performanceLog, "LA;%025.14e;%025.14e;%025.14e;%025.14e\n", job->time, job->frequency,
                maxFrequency, job->damping);
        fflush(system->performanceLog);
    }
    job->state = 3;
}

void ALA_FlushJobs(void)
{
    ALAState* st = CurrentState();
    if (!st) return;
    for (ALAJob* job = st->jobs; job; job = job->next)
        if (job->state == 2) ALA_LogJob(job);
}

void ALA_DoJob(int kind, ZYRSystem* system, int n, double t, double* y, double* yprime)
{
    ALAState* st = CurrentState();
    if (kind != 1 && kind != 2) return;
    int ok = 0;
    SparseMatrix* matrix =
        kind == 2 ? ALA_LinearizeExplicit(system, n, t, y, &ok) : ALA_LinearizeImplicit(system, n, t, y, yprime, &ok);
    if (st) st->systemKind = kind == 2 ? 1 : 2;
    JobPtr job(ALA_SetJob(t, matrix, ok));
    ALA_ExecJob(job.get());
    ALA_AppendJob(job.release());
}

void ALA_AppendJob(ALAJob* job)
{
    ALAState* st = CurrentState();
    if (!st || !job) {
        ALA_FreeJob(job);
        return;
    }
    job->next = nullptr;
    ALAJob** tail = &st->jobs;
    while (*tail) tail = &(*tail)->next;
    *tail = job;
}

void ALA_Rollback(double t)
{
    ALAState* st = CurrentState();
    if (!st || !st->on || !st->jobs) return;
    ALAJob* last = st->jobs;
    while (last->next && last->next->time < t) last = last->next;
    FreeJobList(last->next);
    last->next = nullptr;
    st->jobCounter = last->id + 1;
    ALA_RealignNextTime(last->time);
}

void ALA_RealignNextTime(double t)
{
    ALAState* st = CurrentState();
    // In every-matrix mode the grid is not used, and its next time may be stale by any distance.
    if (!st || st->everyMatrix) return;
    const double step = st->step;
    const double v = st->nextTime;
    if (!(v > t && step > 0.0)) {
        st->nextTime = GridTime(*st, v + step);
        return;
    }
    // The next time becomes the first time of v's grid after t, counted in whole steps back
    // from v (a walk of one step per turn took a turn per interval, 1e13 and more for long runs
    // with small steps). A t on the grid, within the rounding of v - t, is the grid time k and
    // the next one k + 1: ceil((0.30000000000000004 - 0.2) / 0.1) = 2 steps back took the job
    // at 0.2 a second time.
    const double q = (v - t) / step;
    const double k = std::nearbyint(q);
    const double rounding = 1e-6 + 8.0 * std::numeric_limits<double>::epsilon() * (std::fabs(v) + std::fabs(t)) / step;
    const double back = (std::fabs(q - k) <= rounding ? k : std::ceil(q)) - 1.0;
    double w = std::isfinite(back) ? v - back * step : t + step;
    for (int turn = 0; turn < 2 && !(w > t); ++turn) w += step;  // rounding of the product
    st->nextTime = GridTime(*st, w);
}

int ALA_CompareJobTimes(const void* a, const void* b)
{
    const ALAJob* x = *static_cast<const ALAJob* const*>(a);
    const ALAJob* y = *static_cast<const ALAJob* const*>(b);
    if (x->time > y->time) return 1;
    if (x->time == y->time) return 0;
    return -1;
}

void ALA_OrderList(void)
{
    ALAState* st = CurrentState();
    if (!st || !st->jobs) return;
    const int count = ALA_CountJobs(st->jobs);
    auto list = MallocArray<ALAJob*>(static_cast<size_t>(count));
    if (!list) MallocFailed("ALA_OrderList");
    int k = 0;
    for (ALAJob* job = st->jobs; job; job = job->next) list[k++] = job;
    std::stable_sort(list.get(), list.get() + count, JobBefore);
    for (int i = 0; i + 1 < count; ++i) list[i]->next = list[i + 1];
    list[count - 1]->next = nullptr;
    st->jobs = list[0];
}

void printNewALAFile(ALAState* state)
{
    const char* name = GetEigenFileName();
    if (!name || !state) return;
    FILE* f = fopen(name, "wb");
    if (!f) return;
    const int n = state->jobs ? state->jobs->n : 0;
    const ZYRSystem* system = GetCurrentSystem();
    const unsigned char one = 1;
    fwrite(&one, 1, 1, f);
    PutInt32(f, 100);
    PutInt32(f, system ? system->buildVersion : 0);
    PutInt32(f, n);
    if (n > 0) {
        const size_t nn = static_cast<size_t>(n);
        auto buffer = MallocArray<double>(nn);
        if (!buffer) {
            fclose(f);
            MallocFailed("printNewALAFile");
        }
        for (const ALAJob* job = state->jobs; job; job = job->next) {
            // Records have the header's size; a job of another dimension cannot be written.
            if (job->n != n) continue;
            PutDoubles(f, &job->time, 1);
            PutDoubles(f, job->re, n);
            PutDoubles(f, job->im, n);
            bool second = false;
            for (int k = 0; k < n; ++k) {
                const double* column = job->vectors + static_cast<size_t>(k) * nn;
                if (second) {
                    PutDoubles(f, column - nn, n);
                    for (int i = 0; i < n; ++i) buffer[i] = -column[i];
                    PutDoubles(f, buffer.get(), n);
                    second = false;
                } else if (job->im[k] == 0.0) {
                    PutDoubles(f, column, n);
                    std::fill(buffer.get(), buffer.get() + n, 0.0);
                    PutDoubles(f, buffer.get(), n);
                } else {
                    PutDoubles(f, column, n);
                    // A last eigenvalue whose imaginary part is not 0 has no column k + 1 (it lies
                    // past the eigenvectors): zeros stand for its imaginary part.
                    if (k + 1 < n) {
                        PutDoubles(f, column + nn, n);
                    } else {
                        std::fill(buffer.get(), buffer.get() + n, 0.0);
                        PutDoubles(f, buffer.get(), n);
                    }
                    second = true;
                }
            }
        }
    }
    fclose(f);
}

void ALA_End(void)
{
    ALAState* st = CurrentState();
    if (!st || !st->on) return;
    ALA_OrderList();
    if (st->eigenFile == 1) printNewALAFile(st);
    FreeJobList(st->jobs);
    st->jobs = nullptr;
}

void ALA_FreeJob(ALAJob* job)
{
    if (!job) return;
    FreeSparseMatrix(job->matrix);
    std::free(job->re);
    std::free(job->im);
    std::free(job->vectors);
    std::free(job);
}

int ALA_GetJobCounter(void)
{
    const ALAState* st = CurrentState();
    return st ? st->jobCounter : 0;
}

void ALA_SetJobCounter(int counter)
{
    if (ALAState* st = CurrentState()) st->jobCounter = counter;
}

void ALA_IncrementJobCounter(void)
{
    if (ALAState* st = CurrentState()) ++st->jobCounter;
}

int ALA_CountJobs(const ALAJob* job)
{
    int count = 0;
    for (; job; job = job->next) ++count;
    return count;
}

double ALA_MinStableEigenMeasure(int n, const double* re, const double* im)
{
    double best = 1e30;
    for (int i = 0; i < n; ++i) {
        if (!(re[i] < -1e-12)) continue;
        // -2 re / |lambda|^2 as (-2 re / |lambda|) / |lambda|: the sum of squares overflows above
        // 1e154 (a measure of 0 for -1e200 instead of 2e-200), and re / |lambda| lies in [-1, 0).
        const double magnitude = std::hypot(re[i], im[i]);
        best = std::min(best, -2.0 * (re[i] / magnitude) / magnitude);
    }
    return best;
}

}  // extern "C"
