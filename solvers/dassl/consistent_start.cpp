// Consistent initial values and the stabilizing search (myaini), in which every unknown is
// either the state y(i) or its derivative y'(i) according to its lock status. In a stabilizing
// run the free states are driven to a steady state with the locked ones held, by Newton's method
// with corrections kept in the range of the locked matrix (SearchSteadyState); otherwise the
// derivatives (and the algebraic unknowns) are made consistent with the model by a damped Newton
// iteration inside a pseudo-transient continuation. A derivative solve (ddaini) finishes a first
// consistent start of a model with free algebraic unknowns.
//
// Each pseudo-step of the consistent start solves (u - u0)/d - F(u) = 0 for the unknowns u (d the
// pseudo-time terms of AddPseudoTimeDiagonal); the Newton matrix holds -dF/du plus 1/d on the
// diagonal.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "numerics/linalg/matrix_arithmetic.h"
#include "core/discontinuity.h"
#include "core/enable_states.h"
#include "core/messages.h"
#include "core/numeric_routines.h"
#include "core/run_flags.h"
#include "solvers/dassl/dassl_impl.h"
#include "solvers/equilibration.h"
#include "solvers/lu.h"

namespace zyr::solvers::dassl {
namespace {

constexpr int kMaxPseudoSteps = 10000;
// A bracket between two finite doubles closes in at most about 2100 halvings (from the largest
// magnitudes down to the smallest spacing); the search ends where it stands after this many.
constexpr int kMaxBisections = 2200;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether a march that converges (its changes shrink by the rate rho from one accepted
// pseudo-step to the next, the last one `last` in the weights) leaves more than the weights to
// come: last rho / (1 - rho). A march whose changes do not shrink (no steady state: a state that
// runs away, reported as extreme afterwards) or whose rate is not known (-1: fewer than two
// pseudo-steps) is left to the residual test alone, as before. (Consistent starts only: a
// stabilizing run is judged by its Newton correction, SearchSteadyState.)
bool MarchLeavesChangeToCome(double last, double rho)
{
    if (!(last >= 0.0) || !(rho >= 0.0) || !(rho < 0.999)) return false;
    return last * rho / (1.0 - rho) > 1.0;
}

class ConsistentStart {
public:
    ConsistentStart(ZYRSystem* system, SparseMatrix* matrix, int ne, double t, double* y, double* yp, int n,
                    double* rwork, int* iwork, double uround, double* rtol, double* atol, int* algebraic, DaeRecord& r)
        : s_(system),
          m_(matrix),
          ne_(ne),
          t_(t),
          y_(y),
          yp_(yp),
          n_(n),
          rwork_(rwork),
          iwork_(iwork),
          uround_(uround),
          rtol_(rtol),
          atol_(atol),
          alg_(algebraic),
          r_(r),
          p_(Process())
    {}

    double& U(int i) { return p_.status[i] <= kFreeImplicit ? y_[i] : yp_[i]; }

    void Weights()
    {
        for (int i = 0; i < n_; ++i) r_.mwt[i] = rtol_[i] * std::fabs(U(i)) + atol_[i];
    }

    double Norm(const double* v) { return ddanrm(&n_, const_cast<double*>(v), r_.mwt.data()); }

    double NormOfUnknowns()
    {
        for (int i = 0; i < n_; ++i) r_.work1[i] = U(i);
        return Norm(r_.work1.data());
    }

    int Eval(int flag, double* into = nullptr)
    {
        double t = t_;
        evalfunc(s_, &t, y_, yp_, into ? into : r_.mdelta.data(), &flag);
        return flag;
    }

    int Model(int flag)
    {
        s_->residual(s_, t_, y_, yp_, r_.mdelta.data(), &flag);
        return flag;
    }

    bool Stop() const { return s_->stopRequest != 0; }

    int Bits() const { return p_.modeBits > 0 ? p_.modeBits : 0; }

    int Analysis()
    {
        int n = n_;
        int ne = ne_;
        double t = t_;
        const int freeAlgebraic =
            LockedRankAnalysis(s_, m_, &n, &ne, &t, y_, yp_, r_.work2.data(), p_.status.data(), r_.d.data(), alg_);
        return freeAlgebraic;
    }

    // The Newton matrix of a pseudo-step, columns negated: column j = -(dF/du(j)).
    void myjac()
    {
        ZeroSparseMatrix(m_);
        const IntegratorServices* services = RunServices(s_);
        if (services->countJacobianEval) services->countJacobianEval(s_);
        SetJacPerturbation(1);
        if (mjWhole_ < 0) mjWhole_ = (n_ < 4 || IsFullModelJacobian()) ? 1 : 0;
        const double squr = std::sqrt(uround_);
        Allocate(r_.jacBuffer, n_, "GetColumnOfJac", 0.0);
        Allocate(r_.jacColumn, n_, "myjac", 0.0);
        std::vector<double>& buffer = r_.jacBuffer;
        std::vector<double>& column = r_.jacColumn;
        for (int j = 0; j < n_; ++j) {
            // A non-propagating unknown is tested afresh; its derivative, the unknown until now,
            // stays as it is for the test (zeroed, it would move the residual by itself and the
            // zero column would look non-zero: the state then marched from its derivative's value).
            const bool wasNonPropagating = p_.status[j] == kNonPropagating;
            if (wasNonPropagating) p_.status[j] = kFree;
            for (int pass = 0; pass < 2; ++pass) {
                double& u = U(j);
                double raw = squr * std::fmax(std::fabs(u), std::fabs(r_.mwt[j]));
                // An unknown and weight both 0 would give a zero increment, which no number of
                // tenfold enlargements makes non-zero: the loop below would never end.
                if (raw == 0.0) raw = squr;
                double sign = u;
                raw = signtransfer(&raw, &sign);
                double del = (u + raw) - u;
                while (del == 0.0) {
                    raw *= 10.0;
                    del = (u + raw) - u;
                }
                const double ysave = y_[j];
                const double ypsave = yp_[j];
                const double usave = u;
                u += del;
                for (int attempt = 0; attempt < 3; ++attempt) {
                    if (p_.status[j] <= kFreeImplicit && !wasNonPropagating) yp_[j] = 0.0;
                    for (int i = 0; i < n_; ++i) buffer[i] = r_.mdelta[i];
                    int enabledIndex = j;
                    if (mjWhole_ == 1 || !s_->residualColumn) {
                        int flag = 1;
                        s_->residual(s_, t_, y_, yp_, buffer.data(), &flag);
                    } else if (IsStateEnabled(&enabledIndex)) {
                        s_->residualColumn(s_, t_, y_, yp_, buffer.data(), j);
                    }
                    bool nonzero = false;
                    for (int i = 0; i < n_; ++i) {
                        column[i] = (r_.mdelta[i] - buffer[i]) / del;
                        if (i != j && p_.status[i] >= kLocked) column[i] = 0.0;
                        if (column[i] != 0.0) nonzero = true;
                    }
                    if (nonzero) break;
                    del *= 100.0;
                    U(j) = usave + del;
                }
                y_[j] = ysave;
                yp_[j] = ypsave;
                bool zero = true;
                for (int i = 0; i < n_; ++i)
                    if (column[i] != 0.0) zero = false;
                if (pass == 0 && (Bits() & 1) && p_.status[j] == kFree && zero) {
                    p_.status[j] = kNonPropagating;
                    continue;
                }
                break;
            }
            if (m_->is_sparse) {
                IncludeExpandedColumnToSparseMatrix(m_, column.data(), j);
            } else {
                for (int i = 0; i < n_; ++i) m_->dense[i + static_cast<long>(j) * n_] = column[i];
            }
        }
        AddPseudoTimeDiagonal(n_, p_.status.data(), p_.dt, r_.d.data(), m_);
        SetJacPerturbation(0);
    }

    bool FactorWithCondition()
    {
        int info = 0;
        if (m_->is_sparse)
            SparseLUCond(m_, &p_.rcond, r_.work2.data(), &info);
        else
            lucond(m_->dense, n_, m_->pivot, &p_.rcond, r_.work2.data(), &info);
        return info == 0 && !std::isnan(p_.rcond);
    }

    // The derivatives of the solve's step, for the implicit unknowns of status 1 or 2, where they
    // leave the residual at (t, y, y') as it is. The Newton iteration made y' consistent for every
    // unknown whose derivative enters an equation; the step's y' (that of an implicit Euler step
    // of a thousandth of the span) would leave F(t, y, y') off zero there by the step's error.
    // Only an unknown whose derivative enters no equation takes the step's value.
    void TakeStepDerivatives(const std::vector<double>& ypt)
    {
        Allocate(r_.ydelta, n_, "ddaini", 0.0);
        std::vector<double>& base = r_.ydelta;
        std::vector<double>& trial = r_.work1;
        int flag = 1;
        s_->residual(s_, t_, y_, yp_, base.data(), &flag);
        for (int i = ne_; i < n_; ++i) {
            if (p_.status[i] != kFreeImplicit && p_.status[i] != kLocked) continue;
            if (SameBits(yp_[i], ypt[i])) continue;
            const double kept = yp_[i];
            yp_[i] = ypt[i];
            flag = 1;
            s_->residual(s_, t_, y_, yp_, trial.data(), &flag);
            bool enters = false;
            for (int j = 0; j < n_ && !enters; ++j) enters = !SameBits(trial[j], base[j]);
            if (enters) yp_[i] = kept;
        }
    }

    // The derivative solve of a first consistent start with free algebraic unknowns.
    void ddaini(double span)
    {
        double h = 0.001 * span;
        const double hmin = 1e-10 * span;
        int singular = 0;
        for (std::vector<double>* v : {&r_.yt, &r_.ypt, &r_.ye}) Allocate(*v, n_, "ddaini", 0.0);
        std::vector<double>& yt = r_.yt;
        std::vector<double>& ypt = r_.ypt;
        std::vector<double>& wt = r_.mwt;
        std::vector<double>& e = r_.ye;
        for (;;) {
            for (int i = 0; i < n_; ++i) {
                yt[i] = y_[i];
                ypt[i] = yp_[i];
            }
            double cj = 1.0 / h;
            double t1 = t_ + h;
            for (int i = 0; i < n_; ++i) yt[i] += h * ypt[i];
            bool isSingular = false;
            bool ok = false;
            double previous = 1e300;
            for (int it = 0; it < 100; ++it) {
                int flag = 1;
                s_->residual(s_, t1, yt.data(), ypt.data(), r_.mdelta.data(), &flag);
                if (TestStepReductionRequest()) break;
                ddawts(&n_, rtol_, atol_, yt.data(), wt.data());
                if (it % 5 == 0) {
                    int ier = 0;
                    int ntemp = 0;
                    ++iwork_[12];
                    ddajac(s_, m_, &n_, &t1, yt.data(), ypt.data(), r_.mdelta.data(), &cj, &h, &ier, wt.data(),
                           e.data(), rwork_ + 40, iwork_, &uround_, &ntemp);
                    if (ier != 0) {
                        isSingular = true;
                        break;
                    }
                }
                for (int i = 0; i < n_; ++i) r_.mdelta[i] *= 0.75;
                ddaslv(m_, &n_, r_.mdelta.data(), iwork_, rwork_);
                if (FindNotFinite(&n_, r_.mdelta.data()) || IsNotFinite(&cj)) break;
                for (int i = 0; i < n_; ++i) {
                    yt[i] -= r_.mdelta[i];
                    ypt[i] -= cj * r_.mdelta[i];
                }
                const double dn = ddanrm(&n_, r_.mdelta.data(), wt.data());
                const double yn = ddanrm(&n_, yt.data(), wt.data());
                if (!(dn > 100.0 * uround_ * yn || dn < previous)) {
                    ok = true;
                    break;
                }
                previous = dn;
            }
            if (ok) {
                TakeStepDerivatives(ypt);
                return;
            }
            if (!isSingular) return;
            ++singular;
            h /= 2.0;
            if (singular >= 3 || std::fabs(h) < hmin) return;
        }
    }

    // The trial point of LocateDiscontinuity: the unknowns from v, the other components from the
    // current point.
    void TrialPoint(const double* v)
    {
        for (int i = 0; i < n_; ++i) {
            const bool state = p_.status[i] <= kFreeImplicit;
            r_.ya[i] = state ? v[i] : y_[i];
            r_.ypa[i] = state ? yp_[i] : v[i];
        }
    }

    int TrialModel(int flag)
    {
        s_->residual(s_, t_, r_.ya.data(), r_.ypa.data(), r_.mdelta.data(), &flag);
        return flag;
    }

    // Bisection in the unknowns between u0 (no discontinuity) and u (discontinuity), the model
    // evaluated at trial points: a check that passes moves u0 to the midpoint, any other moves u
    // there, and the unknowns are left at the located point (u, or the midpoint the model reports
    // the discontinuity at), from which the iteration restarts. False when a midpoint is not finite.
    bool LocateDiscontinuity(int reported)
    {
        for (std::vector<double>* v : {&r_.ya, &r_.ypa, &r_.lo, &r_.hi}) Allocate(*v, n_, "LocateDiscontinuity", 0.0);
        std::vector<double>& a = r_.lo;  // no discontinuity
        std::vector<double>& b = r_.hi;
        for (int i = 0; i < n_; ++i) {
            a[i] = r_.u0[i];
            b[i] = U(i);
        }
        if (p_.lockedMode) {
            TrialPoint(a.data());
            TrialModel(0);
        }
        if (reported == DISCON_AT_POINT) return true;
        std::vector<double>& mid = r_.work1;
        for (int pass = 0; pass < kMaxBisections; ++pass) {
            bool differs = false;
            for (int i = 0; i < n_; ++i) {
                mid[i] = 0.5 * (a[i] + b[i]);
                if (!std::isfinite(mid[i])) return false;
                if (mid[i] != a[i] && mid[i] != b[i]) differs = true;
            }
            TrialPoint(mid.data());
            const int flag = TrialModel(2);
            if (flag == DISCON_AT_POINT) {
                b = mid;
                break;
            }
            if (!differs) break;
            std::vector<double>& end = flag <= 2 || flag == 5 ? a : b;
            end = mid;
        }
        for (int i = 0; i < n_; ++i) U(i) = b[i];
        return true;
    }

    // Whether the residual of every equation past the explicit ones, whose unknowns the iteration
    // would solve, lies within its unknown's error weight.
    bool AlgebraicResidualsWithinTolerance()
    {
        Weights();
        for (int i = ne_; i < n_; ++i)
            if (!(std::fabs(r_.mdelta[i]) <= r_.mwt[i])) return false;
        return true;
    }

    int Run(double span, int64_t* accepted, int* rejected, int64_t* discontinuities, int firstRequest);

    // The steady-state search of a stabilizing run: 0 found, 1 none (or not reached), 2 stopped.
    //
    // Deliberately Newton's method on the locked system with corrections from a rank-revealing
    // solve (a singular value decomposition) kept in the range of its matrix, not a
    // pseudo-transient march ended by a residual test: a march moves every free direction,
    // conserved ones included (a closed exchange then loses its total, a state of charge drifts),
    // and any end test on it either stops short of a slow mode or never ends where no steady
    // state exists. An unknown that no equation depends on (a state of charge without current, an
    // energy counter, a clock) keeps its value. The march below only brings a start into
    // Newton's basin; the end is the Newton correction within the weights, and a residual outside
    // the matrix's range that outlasts it means that no steady state exists.
    int SearchSteadyState(int64_t* accepted, int* rejected, int64_t* discontinuities);

    // The search's linearization at the current unknowns (residual in mdelta, weights in mwt),
    // scaled by the weights, and a correction from it.
    struct SearchStep {
        std::vector<int> active;    // unknowns in the search (a frozen one is left out)
        std::vector<double> a, b;   // the scaled matrix (column-major) and residual of the active ones
        std::vector<double> scale;  // the scale of each unknown (its weight, within 1e8 of the largest)
        // Unknowns that no equation depends on (a state of charge without current, an energy
        // counter, a clock): they keep their values, and their equations are tested at the end.
        std::vector<int> held;
        std::vector<double> heldA, heldB;  // their rows: the scaled matrix on the active ones, the residual
        double noise = 0.0;         // the estimated 2-norm of the scaled matrix's error
        double rounding = 0.0;      // the estimated 2-norm of the scaled residual's rounding
        std::vector<double> delta;  // the correction of each unknown
        double correction = 0.0;    // its root-mean-square size in the weights
        double resolution = 0.0;    // the same size of what the residual's rounding explains
        double drift = 0.0;         // the residual outside the range over its error estimate (0: within it)
        bool roundingDrift = false;  // that residual exceeds what the residual's rounding explains
        // Over the whole search: the largest size of each entry of the matrix in the model's units
        // (n by n, column-major) and of each residual.
        std::vector<double> slopes, rates;
        RangeCorrection range;
    };
    bool SearchLinearization(const std::vector<double>& scale, SearchStep& step);
    bool SearchCorrection(double shift, SearchStep& step);

private:
    ZYRSystem* s_;
    SparseMatrix* m_;
    int ne_;
    double t_;
    double* y_;
    double* yp_;
    int n_;
    double* rwork_;
    int* iwork_;
    double uround_;
    double* rtol_;
    double* atol_;
    int* alg_;
    DaeRecord& r_;
    DaeProcessState& p_;
    int mjWhole_ = -1;
};

bool ConsistentStart::SearchLinearization(const std::vector<double>& scale, SearchStep& step)
{
    const IntegratorServices* services = RunServices(s_);
    if (services->countJacobianEval) services->countJacobianEval(s_);
    const size_t n = static_cast<size_t>(n_);
    std::vector<double> jac(n * n, 0.0), other(n * n, 0.0), plus(n), minus(n), inc(n);
    // Central differences of unknown j with the increment inc[j], and again with half of it: their
    // rounding error alone breaks the exact left null vectors of a conserving model (their
    // truncation error keeps them, and only slows Newton down), and the difference of the two
    // measures the error for the rank rule.
    const auto differences = [&](size_t j) {
        double& u = U(static_cast<int>(j));
        const double saved = u;
        while (!((saved + 0.5 * inc[j]) - (saved - 0.5 * inc[j]) > 0.0)) inc[j] *= 10.0;
        for (int pass = 0; pass < 2; ++pass) {
            const double half = pass == 0 ? inc[j] : 0.5 * inc[j];
            const double up = saved + half, down = saved - half;
            u = up;
            Eval(1, plus.data());
            u = down;
            Eval(1, minus.data());
            u = saved;
            double* column = (pass == 0 ? jac.data() : other.data()) + j * n;
            for (size_t i = 0; i < n; ++i) column[i] = (plus[i] - minus[i]) / (up - down);
        }
    };
    // First 1e-4 of each unknown's size. An unknown near 0 beside large ones (a tank still empty
    // beside a full one) then takes too small a step for the rounding of the large residuals: a
    // column whose rounding exceeds 1e-6 of its largest entry is differenced again with a step
    // that brings it to 1e-8.
    for (size_t j = 0; j < n; ++j) {
        inc[j] = 1e-4 * std::fmax(std::fabs(U(static_cast<int>(j))), scale[j]);
        if (!(inc[j] > 0.0)) inc[j] = 1e-4;
        differences(j);
        if (Stop()) return false;
    }
    std::vector<double> terms(n);
    for (size_t i = 0; i < n; ++i) {
        terms[i] = std::fabs(r_.mdelta[i]) + std::fabs(yp_[i]);
        for (size_t k = 0; k < n; ++k) terms[i] += std::fabs(jac[i + k * n]) * std::fabs(U(static_cast<int>(k)));
    }
    for (size_t j = 0; j < n; ++j) {
        double entries = 0.0, rounding = 0.0;
        for (size_t i = 0; i < n; ++i) {
            if (jac[i + j * n] == 0.0) continue;  // no dependence: no rounding either
            entries = std::fmax(entries, std::fabs(jac[i + j * n]));
            rounding = std::fmax(rounding, uround_ * terms[i] / inc[j]);
        }
        if (!(entries > 0.0) || !(rounding > 1e-6 * entries)) continue;
        inc[j] *= std::fmin(rounding / (1e-8 * entries), 1e6);
        differences(j);
        if (Stop()) return false;
    }
    // The difference of the two quotients is the rank rule's error estimate, and it holds their
    // truncation error as well (a quarter of the step squared for y' = -y^3), which the rounding
    // does not explain: near a root where the slope falls (a triple root) it would hide the slope
    // and drop the direction. Where the difference is far beyond the rounding, the column is
    // differenced again with a step that brings the truncation down to the rounding's size, and
    // the column with the smaller difference is kept (a model's own noise grows as the step
    // falls, and keeps the first).
    // (The rounding's size rests on the terms, which hold the column's own truncation error: a
    // few passes, each with the terms of the last column kept.)
    std::vector<double> keptColumn(n), keptOther(n);
    for (size_t j = 0; j < n; ++j) {
        const double uj = std::fabs(U(static_cast<int>(j)));
        for (int pass = 0; pass < 4; ++pass) {
            double spread = 0.0, rounding = 0.0;
            for (size_t i = 0; i < n; ++i) {
                if (jac[i + j * n] == 0.0 && other[i + j * n] == 0.0) continue;
                spread = std::fmax(spread, std::fabs(jac[i + j * n] - other[i + j * n]));
                rounding = std::fmax(rounding, uround_ * terms[i] / inc[j]);
            }
            if (!(spread > 100.0 * rounding)) break;
            const double saved = inc[j];
            std::copy_n(jac.data() + j * n, n, keptColumn.data());
            std::copy_n(other.data() + j * n, n, keptOther.data());
            inc[j] *= std::clamp(std::cbrt(10.0 * rounding / spread), 1e-6, 0.5);
            differences(j);
            if (Stop()) return false;
            double again = 0.0;
            for (size_t i = 0; i < n; ++i) again = std::fmax(again, std::fabs(jac[i + j * n] - other[i + j * n]));
            if (!(again < spread)) {
                inc[j] = saved;
                std::copy_n(keptColumn.data(), n, jac.data() + j * n);
                std::copy_n(keptOther.data(), n, other.data() + j * n);
                break;
            }
            for (size_t i = 0; i < n; ++i)
                terms[i] = std::fmax(terms[i] + (std::fabs(jac[i + j * n]) - std::fabs(keptColumn[i])) * uj, 0.0);
        }
    }
    if (TestStepReductionRequest()) return false;
    step.slopes.resize(n * n, 0.0);
    step.rates.resize(n, 0.0);
    for (size_t k = 0; k < n * n; ++k) step.slopes[k] = std::fmax(step.slopes[k], std::fabs(jac[k]));
    for (size_t i = 0; i < n; ++i) step.rates[i] = std::fmax(step.rates[i], std::fabs(r_.mdelta[i]));
    step.active.clear();
    step.held.clear();
    for (size_t j = 0; j < n; ++j) {
        bool zero = true;
        for (size_t i = 0; i < n && zero; ++i) zero = jac[i + j * n] == 0.0;
        // A state the status leaves out of the search (non-propagating, its derivative moving
        // nothing) is out of the end test too: its row is no equation of the search.
        if (p_.status[j] == kNonPropagating && zero) continue;
        (zero ? step.held : step.active).push_back(static_cast<int>(j));
    }
    const size_t na = step.active.size(), nh = step.held.size();
    // The scale of each unknown: its weight, kept within 1e8 of the largest active weight. The
    // weights of a full tank beside an empty one may lie 1e17 apart, and a matrix so graded loses
    // its range and null vectors in its rounding; any scale gives the same range and null space.
    // Deliberately the weights themselves wherever the matrix in them shows full rank: the floor
    // grades a well-conditioned model (a state of 1e10 coupled both ways to one of 1e-10) into a
    // matrix of condition 1e24, whose rank rule then takes a regular model for a singular one and
    // ends the search 1e8 weights short of its steady state.
    double largest = 0.0;
    for (int j : step.active) largest = std::fmax(largest, r_.mwt[static_cast<size_t>(j)]);
    const auto build = [&](double floor) {
        step.scale.assign(n, 0.0);
        for (size_t j = 0; j < n; ++j) step.scale[j] = std::fmax(r_.mwt[j], floor * largest);
        const std::vector<double>& w = step.scale;
        step.a.assign(na * na, 0.0);
        step.b.assign(na, 0.0);
        step.heldA.assign(nh * na, 0.0);
        step.heldB.assign(nh, 0.0);
        double noise2 = 0.0, rounding2 = 0.0;
        for (size_t q = 0; q < na + nh; ++q) {
            const bool held = q >= na;
            const size_t i = static_cast<size_t>(held ? step.held[q - na] : step.active[q]);
            // the size of the terms the residual i is the sum of, for the rounding of its evaluation
            double terms = std::fabs(r_.mdelta[i]) + std::fabs(yp_[i]);
            for (size_t k = 0; k < n; ++k) terms += std::fabs(jac[i + k * n]) * std::fabs(U(static_cast<int>(k)));
            const double rounding = uround_ * terms / w[i];
            rounding2 += rounding * rounding;
            (held ? step.heldB[q - na] : step.b[q]) = r_.mdelta[i] / w[i];
            for (size_t p = 0; p < na; ++p) {
                const size_t j = static_cast<size_t>(step.active[p]);
                const double ratio = w[j] / w[i];
                (held ? step.heldA[(q - na) + p * nh] : step.a[q + p * na]) = jac[i + j * n] * ratio;
                const double e = (jac[i + j * n] - other[i + j * n]) * ratio;
                noise2 += e * e;
            }
        }
        step.noise = 10.0 * std::sqrt(noise2);
        step.rounding = std::sqrt(rounding2);
    };
    bool floored = false;
    for (int j : step.active) floored = floored || r_.mwt[static_cast<size_t>(j)] < 1e-8 * largest;
    if (floored) {
        build(0.0);
        if (ShowsFullRank(static_cast<int>(na), step.a.data(), step.noise)) return true;
    }
    build(1e-8);
    return true;
}

bool ConsistentStart::SearchCorrection(double shift, SearchStep& step)
{
    const size_t n = static_cast<size_t>(n_);
    const size_t na = step.active.size();
    std::vector<double> d(na);
    if (!RangeNewtonCorrection(static_cast<int>(na), step.a.data(), step.b.data(), step.noise, shift, d.data(),
                               &step.range))
        return false;
    step.delta.assign(n, 0.0);
    double sum = 0.0, scaled = 0.0;
    for (size_t q = 0; q < na; ++q) {
        const size_t j = static_cast<size_t>(step.active[q]);
        step.delta[j] = d[q] * step.scale[j];
        const double v = step.delta[j] / r_.mwt[j];
        sum += v * v;
        scaled += d[q] * d[q];
    }
    step.correction = std::sqrt(sum) / std::sqrt(static_cast<double>(std::max<size_t>(na, 1)));
    // What the residual's rounding alone moves the correction by: an ill-conditioned model can be
    // told no nearer its steady state.
    step.resolution = step.range.smallest > 0.0 ? 2.0 * step.rounding / step.range.smallest : 0.0;
    step.resolution /= std::sqrt(static_cast<double>(std::max<size_t>(na, 1)));
    // The residual outside the range, beyond what the errors of the matrix and of the residual
    // put there, moves the unknowns along directions that nothing brings back: with no steady
    // state it stays however near the search comes (a conserved total leaves rounding only).
    // The equations of the held unknowns count there too, after the correction.
    const size_t nh = step.held.size();
    double outside2 = step.range.outside * step.range.outside;
    for (size_t q = 0; q < nh; ++q) {
        double r = step.heldB[q];
        for (size_t p = 0; p < na; ++p) r += step.heldA[q + p * nh] * d[p];
        outside2 += r * r;
    }
    const double outside = std::sqrt(outside2);
    const double floor = step.noise * (1.0 + std::sqrt(scaled)) + 10.0 * step.rounding;
    step.drift = outside <= floor ? 0.0 : outside / std::fmax(floor, 1e-300);
    step.roundingDrift = outside > 10.0 * step.rounding;
    return true;
}

int ConsistentStart::SearchSteadyState(int64_t* accepted, int* rejected, int64_t* discontinuities)
{
    constexpr int kMaxSearchSteps = 200;
    const size_t n = static_cast<size_t>(n_);
    std::vector<double> scale(n), before(n), trial(n), scaledTrial;
    for (size_t j = 0; j < n; ++j) {
        const double ratio = rtol_[j] > 0.0 ? atol_[j] / rtol_[j] : atol_[j];
        scale[j] = std::fmax(std::fabs(U(static_cast<int>(j))), std::isfinite(ratio) ? ratio : 0.0);
    }
    SearchStep step;
    std::vector<double> origin(n);
    for (size_t j = 0; j < n; ++j) origin[j] = U(static_cast<int>(j));
    // Whether the rate at the unknowns is told apart from 0 at all. A rate that falls towards 0
    // only as a state grows without bound (pi/2 - atan(y)) rounds to 0 once the state is so large
    // that its own rounding, at the slopes the search met, moves the rate by its size along the
    // way: a zero rate there is no steady state. Compared in the current weights: what the
    // rounding of the states' growth since the start puts in each rate against the largest rate
    // of the search (a start within rounding of its steady state has not grown).
    const auto resolved = [&] {
        if (step.slopes.size() != n * n) return true;
        double scaleOfRates = 0.0, rounding = 0.0;
        for (size_t i = 0; i < n; ++i) {
            scaleOfRates = std::fmax(scaleOfRates, step.rates[i] / r_.mwt[i]);
            double sum = 0.0;
            for (size_t j = 0; j < n; ++j) {
                const double growth = std::fabs(U(static_cast<int>(j))) - std::fabs(origin[j]);
                if (growth > 0.0) sum += step.slopes[i + j * n] * uround_ * growth;
            }
            rounding = std::fmax(rounding, sum / r_.mwt[i]);
        }
        return !(rounding > 1e-2 * scaleOfRates);
    };
    double shift = 0.0;  // 1 / the pseudo-time step of the march; 0 before the first
    // moves along the residual outside the range: their number, the root-mean-square size of the
    // next in the weights, the root-mean-square scaled residual at the last and the largest
    // residual in the model's units at the first
    constexpr int kMaxDrifts = 60;
    int drifts = 0;
    double move = 1.0, lastDrift = 0.0, firstDrift = 0.0;
    // The in-range residual at the unknowns, in the weights and the basis of the last correction.
    const auto insideAt = [&](const std::vector<double>& residual) {
        if (step.active.empty()) return 0.0;
        scaledTrial.assign(step.active.size(), 0.0);
        for (size_t q = 0; q < step.active.size(); ++q) {
            const size_t i = static_cast<size_t>(step.active[q]);
            scaledTrial[q] = residual[i] / step.scale[i];
        }
        return InsideNormOfLastRange(static_cast<int>(scaledTrial.size()), scaledTrial.data());
    };
    // Tries the unknowns before + lambda delta: the residual there, or false when the model asks
    // for a smaller step or gives a value that is not finite.
    const auto tryPoint = [&](double lambda, double* measured) {
        for (size_t j = 0; j < n; ++j) U(static_cast<int>(j)) = before[j] + lambda * step.delta[j];
        Eval(1, trial.data());
        if (TestStepReductionRequest() || FindNotFinite(&n_, trial.data())) return false;
        *measured = insideAt(trial);
        return std::isfinite(*measured);
    };
    for (int k = 0; k < kMaxSearchSteps; ++k) {
        if (Stop()) return 2;
        Weights();
        Eval(1);
        if (TestStepReductionRequest()) {
            ++*rejected;
            continue;
        }
        if (FindNotFinite(&n_, r_.mdelta.data())) return 1;
        if (!SearchLinearization(scale, step) || !SearchCorrection(0.0, step)) {
            if (Stop()) return 2;
            ++*rejected;
            continue;
        }
        if (Stop()) return 2;
        for (size_t j = 0; j < n; ++j) before[j] = U(static_cast<int>(j));
        // (once moved along the residual outside the range, within the weights themselves: the
        // rounding's allowance would take a point short of a mode the move found as converged)
        bool converged = step.correction <= (drifts > 0 ? 1.0 : std::fmax(1.0, step.resolution));
        // the largest residual, in the model's units (a move along the residual outside the range
        // ends in a steady state only where it has fallen well below that of the first move)
        double largest = 0.0;
        for (size_t i = 0; i < n; ++i) largest = std::fmax(largest, std::fabs(r_.mdelta[i]));
        // Once moved, the search ends only where the matrix has full rank and the residual's
        // rounding alone explains what is left outside its range (a mode below the matrix's error
        // would stop short: a chain beyond condition 1e12 ended 8 % off); and a residual that has
        // not fallen was outgrown by the rounding of the values the move reached (no steady state).
        const bool drifting =
            drifts > 0 ? step.roundingDrift || step.range.rank < static_cast<int>(step.active.size()) : step.drift > 1.0;
        if (converged && !drifting && drifts > 0 && !(largest <= 0.5 * firstDrift)) return 1;
        const double inside = step.range.inside;
        bool taken = false;
        double lambda = 1.0, now = 0.0;
        // A residual outside the range that the converged search leaves. Deliberately a move along
        // it before any verdict, not a failure at once: a rate flat where the search stands
        // (y' = 1 - y^3 at 0) or too weak for the differences to resolve there (a state 1e12 away
        // beside a weight of 1e-10) leaves such a residual at that point only, and the move takes
        // the search to where the matrix sees it. Where it persists however far the search moves
        // (a constant rate, a fed exchange) no steady state exists. The move, in the weights,
        // grows tenfold while the residual does not fall and shrinks when it rises.
        if (converged && drifting) {
            if (drifts >= kMaxDrifts) return 1;
            const size_t na = step.active.size(), nh = step.held.size(), nf = na + nh;
            std::vector<double> full(nf * nf, 0.0), rhs(nf), z(nf);
            for (size_t p = 0; p < na; ++p) {
                for (size_t q = 0; q < na; ++q) full[q + p * nf] = step.a[q + p * na];
                for (size_t h = 0; h < nh; ++h) full[na + h + p * nf] = step.heldA[h + p * nh];
            }
            double size2 = 0.0;
            for (size_t q = 0; q < nf; ++q) {
                rhs[q] = q < na ? step.b[q] : step.heldB[q - na];
                size2 += rhs[q] * rhs[q];
            }
            const double size = std::sqrt(size2 / static_cast<double>(nf));
            if (drifts > 0) {
                const double ratio = size / lastDrift;
                if (ratio > 2.0)
                    move *= 0.25;
                else if (ratio > 0.5)
                    move *= 10.0;
            }
            if (drifts == 0) firstDrift = largest;
            ++drifts;
            lastDrift = size;
            if (!ShiftedSolve(static_cast<int>(nf), full.data(), rhs.data(), size / move, z.data())) return 1;
            step.delta.assign(n, 0.0);
            for (size_t q = 0; q < nf; ++q) {
                const size_t j = static_cast<size_t>(q < na ? step.active[q] : step.held[q - na]);
                step.delta[j] = z[q] * step.scale[j];
            }
            taken = tryPoint(1.0, &now);
            converged = false;
            if (!taken) move *= 0.1;
        }
        // Newton's step, shortened until the residual in the range falls (the last one, within
        // the tolerance, is taken whole)
        for (int tries = 0; tries < 6 && !taken; ++tries, lambda *= 0.25)
            taken = tryPoint(lambda, &now) && (converged || now <= (1.0 - 1e-4 * lambda) * inside);
        // otherwise a pseudo-time step towards Newton's basin, which may raise the residual for
        // a while; the pseudo-time step grows as the residual falls (switched evolution relaxation)
        if (!taken) {
            if (shift == 0.0) shift = std::fmax(step.range.largest, 1e-300);
            for (int tries = 0; tries < 10 && !taken; ++tries) {
                if (!SearchCorrection(shift, step)) break;
                taken = tryPoint(1.0, &now) && now <= 2.0 * inside;
                if (taken)
                    shift *= std::clamp(now / std::fmax(inside, 1e-300), 0.1, 4.0);
                else
                    shift *= 10.0;
            }
        }
        if (!taken) {
            ++*rejected;
            for (size_t j = 0; j < n; ++j) U(static_cast<int>(j)) = before[j];
            continue;
        }
        ++*accepted;
        for (size_t j = 0; j < n; ++j) r_.u0[j] = before[j];
        const int check = Eval(2);
        if (check <= 2 || check == 5) {
            if (converged) return resolved() ? 0 : 1;
            continue;
        }
        // a discontinuity between the last point and this one: the search goes on from it, with
        // the branches of its side
        ++*discontinuities;
        if (!LocateDiscontinuity(check)) {
            for (size_t j = 0; j < n; ++j) U(static_cast<int>(j)) = before[j];
            continue;
        }
        r_.mfrozen.Reset();
        Model(0);
    }
    return 1;
}

int ConsistentStart::Run(double span, int64_t* accepted, int* rejected, int64_t* discontinuities, int firstRequest)
{
    const bool stab = isstabrun() != 0;
    if (!stab) SetConStartRun();
    // Every stabilizing start holds the states its own system locks: statuses that an earlier
    // start left (another system of the same size, or this one with other locks) mean nothing
    // here. A consistent start keeps them, as a restart within the run should.
    if (stab) p_.firstAnalysis = 1;
    r_.mfrozen.Reset();
    p_.matrixValid = false;
    p_.T = 0.0;
    iwork_[3] = 2;
    if (firstRequest) p_.firstRun = 1;
    const bool progress = p_.firstRun && !isconrun();
    StartDisconStep(-(2.0 * std::fabs(t_)) - 0.1);
    SetEvalTime(t_);
    ClearStatesModified(s_);
    int result = 0;

    // Every stabilizing start searches: a point that a consistent restart may take as it is
    // (nothing in the working area moved) is no steady state.
    if (!p_.firstRun && !stab) {
        SaveSystemVariables(s_);
        Model(1);
        Model(0);
        Model(1);
        // Unmoved working-area variables alone do not make the point consistent: a model that
        // gives only residuals moves none, and an algebraic jump shows in its residual alone.
        if (!SystemVariablesChanged(s_) && AlgebraicResidualsWithinTolerance()) {
            for (int i = 0; i < ne_; ++i) yp_[i] += r_.mdelta[i];
            ClearStabilizingRun();
            ClearConStartRun();
            if (!Stop()) Model(0);
            return 0;
        }
    } else {
        for (int i = 0; i < n_; ++i) yp_[i] = 0.0;
        Model(0);
    }
    std::vector<double>& start = r_.start;
    start = r_.mdelta;
    p_.dt = (Bits() & 4) ? 1.0 : -1.0;
    int freeAlgebraic = Analysis();
    for (int i = 0; i < n_; ++i)
        if (p_.status[i] == kFree) yp_[i] = 0.0;
    if (!(p_.dt > 0.0)) p_.dt = 1.0;
    for (int i = 0; i < ne_; ++i)
        if (p_.status[i] == kLocked) {
            yp_[i] += start[i];
            r_.mdelta[i] = 0.0;
        }
    for (int i = 0; i < n_; ++i) r_.u0[i] = U(i);
    Weights();

    int consecutiveFailures = 0, acceptedAtDt = 0, quick = 0, growth = 0, consecutiveDiscon = 0;
    int acceptedSinceDiscon = 0;  // pseudo-steps accepted since the last located discontinuity
    bool lastWasDiscon = false;
    double previousNorm = -1.0;
    // The weighted change of the unknowns over the last accepted pseudo-step and its ratio to the
    // change over the one before, each per unit of its pseudo-step and both in the weights of the
    // last one's start (-1: not known since the start, the last located discontinuity or a change
    // of what the unknowns are); uBefore holds the unknowns at the start of the pseudo-step before
    // the last, dtBefore that pseudo-step's size.
    double lastChange = -1.0, contraction = -1.0, dtBefore = 1.0;
    bool haveBefore = false;
    std::vector<double> uBefore(static_cast<size_t>(n_), 0.0);
    int maxit = std::max(5 * n_, 20);
    bool done = Stop();
    bool gaveUp = false;
    if (stab && !done) {
        const int outcome = SearchSteadyState(accepted, rejected, discontinuities);
        done = outcome != 1;
        gaveUp = outcome == 1;
    }
    // k counts the accepted pseudo-steps only: a failed one is tried again under the same k
    for (int k = 1; !stab && !done && k <= kMaxPseudoSteps;) {
        if (Stop()) break;
        const double ttry = p_.T + p_.dt;
        if (!(Bits() & 1) && p_.zeroColumn && k > 1000 && acceptedSinceDiscon > 100 && p_.dt < 1e6) {
            FPrintMessage(stderr, "\n\tConvergence is very slow. The run will continue\n");
            FPrintMessage(stderr, "\twith non-propagating states locked.\n");
            p_.modeBits = Bits() | 1;
            p_.matrixValid = false;
            // the locked states' unknowns become their derivatives: changes so far say nothing
            lastChange = contraction = -1.0;
            haveBefore = false;
        }
        Weights();
        double unorm = Norm(r_.u0.data());
        double rate = 0.0;
        bool converged = false;
        int m = 1;
        int i = 1;
        int matrices = 0;
        double ref = 0.0;
        for (;; ++m, ++i) {
            if (m > maxit && (rate >= 0.9 || m >= 25 * maxit)) break;
            {
                // The first evaluation of the iteration, at the starting values, is the only one
                // made with the predictor-evaluation flag up.
                PredictorEvaluationScope predicted(k == 1 && m == 1);
                Eval(1);
            }
            if (TestStepReductionRequest()) break;
            if (k > 1 && m == 1) {
                double sum = 0.0;
                int count = 0;
                for (int j = 0; j < n_; ++j)
                    if (p_.status[j] <= kFreeImplicit) {
                        const double q = r_.mdelta[j] / r_.mwt[j];
                        sum += q * q;
                        ++count;
                    }
                // A residual within the test does not make a steady state of a stiff system: the
                // march stopped while a slow mode (a leak of 1e-8 beside rates of order 1) was
                // still 0.15 % short. It ends when the change that the last pseudo-steps' rate of
                // contraction leaves to come is within the weights too.
                if ((count == 0 || std::sqrt(sum / count) <= 1e5 * uround_ * unorm) &&
                    !MarchLeavesChangeToCome(lastChange, contraction)) {
                    ++*accepted;
                    done = true;
                    break;
                }
            }
            r_.mfrozen.Thaw(r_.mdelta.data());
            if (!p_.matrixValid) {
                myjac();
                const bool regular = FactorWithCondition();
                ++iwork_[12];
                ++matrices;
                i = 1;
                if (!regular) break;
                p_.matrixValid = true;
                SetNewtonDamping();
            }
            const double f = p_.damping;
            for (int j = 0; j < n_; ++j)
                r_.mdelta[j] = r_.d[j] != 0.0 ? (U(j) - r_.u0[j]) / r_.d[j] - r_.mdelta[j] : 0.0;
            ddaslv(m_, &n_, r_.mdelta.data(), iwork_, rwork_);
            if (FindNotFinite(&n_, r_.mdelta.data())) break;
            for (int j = 0; j < n_; ++j)
                if (!r_.mfrozen.IsFrozen(j)) U(j) -= f * r_.mdelta[j];
            const double delnrm = Norm(r_.mdelta.data()) / f;
            if (delnrm <= 100.0 * uround_ * unorm) {
                converged = true;
                break;
            }
            if (i == 1) {
                ref = 1.5 * delnrm;
            } else {
                rate = std::pow(delnrm / ref, 1.0 / (i - 1));
                if (matrices > 5 && rate > 0.99) break;
                if (rate > 0.9) p_.matrixValid = false;
                if (i >= 6 && rate > 0.8 && i + n_ < 0.8 * std::log(100.0 * uround_ * unorm / ref) / std::log(rate))
                    p_.matrixValid = false;
                unorm = NormOfUnknowns();
                if (rate < 1.0 && delnrm * rate <= 0.33 * (1.0 - rate)) {
                    converged = true;
                    break;
                }
            }
        }
        if (done) break;
        if (!converged) {
            ++*rejected;
            consecutiveDiscon = 0;
            p_.matrixValid = false;
            if (acceptedAtDt == 0) {
                ++consecutiveFailures;
                if (consecutiveFailures > 50) {
                    gaveUp = true;
                    break;
                }
                if (consecutiveFailures == 5) p_.modeBits = Bits() | 4;
                if (k == 1 && p_.dt > 1.0) {
                    p_.dt = 1.0;
                    consecutiveFailures = 0;
                } else {
                    p_.dt /= consecutiveFailures == 1 ? 10.0 : 1000.0;
                }
            } else {
                p_.dt /= quick <= 3 ? 10.0 : 2.0;
                acceptedAtDt = 0;
                quick = 0;
            }
            for (int j = 0; j < n_; ++j) U(j) = r_.u0[j];
            Weights();
            continue;
        }
        // accepted
        if (progress && (k - 1) % 100 == 0) {
            if (s_->outputAfterStep) {
                int flag = 1;
                s_->outputAfterStep(s_, t_, y_, r_.mdelta.data(), &flag);
            }
            const IntegratorServices* services = RunServices(s_);
            if (services->writePerfStepControl) services->writePerfStepControl(s_);
        }
        ++*accepted;
        const int check = Eval(2);
        if (check <= 2 || check == 5) {
            lastWasDiscon = false;
            ++acceptedSinceDiscon;
            for (int j = 0; j < n_; ++j) r_.work1[j] = U(j) - r_.u0[j];
            lastChange = Norm(r_.work1.data());
            contraction = -1.0;
            if (haveBefore) {
                for (int j = 0; j < n_; ++j) r_.work1[j] = r_.u0[j] - uBefore[static_cast<size_t>(j)];
                const double before = Norm(r_.work1.data());
                // Per unit of pseudo-time: a slow mode's change grows with the pseudo-step, and a
                // march whose step had just grown tenfold looked as if it ran away (rate 4) and
                // stopped 0.7 % short of its steady state (two leaks of 1e-8 and 1e-9).
                if (before > 0.0) contraction = (lastChange / p_.dt) / (before / dtBefore);
            }
            dtBefore = p_.dt;
            for (int j = 0; j < n_; ++j) uBefore[static_cast<size_t>(j)] = r_.u0[j];
            haveBefore = true;
            for (int j = 0; j < n_; ++j) r_.u0[j] = U(j);
            if (!(Bits() & 4) && k < 10) {
                Model(0);
                freeAlgebraic = Analysis();
            }
            if (k >= 2 && p_.T > 1e30) {
                done = true;
                break;
            }
            // the growth of the unknowns in the weights that the pseudo-step started with
            const double sn = Norm(r_.u0.data());
            if (previousNorm >= 0.0 && sn >= 1.01 * previousNorm) {
                ++growth;
                if (growth == 10) p_.matrixValid = false;
                if (growth >= 200) {
                    gaveUp = true;
                    break;
                }
            } else {
                growth = 0;
            }
            previousNorm = sn;
            p_.T = ttry;
            ++acceptedAtDt;
            const int q = maxit / 4;
            if (((m <= q || m <= 4) && quick > 10) || acceptedAtDt > 25) {
                p_.dt *= 10.0;
                quick = 0;
                acceptedAtDt = 0;
                if (p_.dt < 1e10) p_.matrixValid = false;
            } else if (m > maxit / 2) {
                p_.matrixValid = false;
                quick = 0;
            } else {
                ++quick;
            }
            consecutiveFailures = 0;
            ++k;
            continue;
        }
        // a discontinuity inside the pseudo-step
        ++*discontinuities;
        consecutiveDiscon = lastWasDiscon ? consecutiveDiscon + 1 : 1;
        lastWasDiscon = true;
        if (!LocateDiscontinuity(check)) {
            // the bisection met a value that is not a number: the pseudo-step fails; it still
            // counts among the accepted ones, so that a repeat of it ends at the pseudo-step limit
            ++*rejected;
            p_.matrixValid = false;
            p_.dt /= 10.0;
            for (int j = 0; j < n_; ++j) U(j) = r_.u0[j];
            Weights();
            ++k;
            continue;
        }
        p_.matrixValid = false;
        acceptedAtDt = quick = growth = consecutiveFailures = acceptedSinceDiscon = 0;
        lastChange = contraction = -1.0;
        haveBefore = false;
        for (int j = 0; j < ne_; ++j) yp_[j] = 0.0;
        r_.mfrozen.Reset();
        if (consecutiveDiscon > 1) SetForcedStateUpdate(s_);
        Model(0);
        if (consecutiveDiscon > 1) ClearForcedStateUpdate(s_);
        for (int j = 0; j < ne_; ++j)
            if (p_.status[j] == kLocked) {
                yp_[j] += r_.mdelta[j];
                r_.mdelta[j] = 0.0;
            }
        for (int j = 0; j < n_; ++j) r_.u0[j] = U(j);
        Weights();
        freeAlgebraic = Analysis();
        ++k;
    }
    if (!done && !gaveUp && !Stop()) gaveUp = true;
    if (gaveUp) {
        if (!Stop()) {
            FPrintMessage(stderr, "No good solution obtained for stabilizing/consistent");
            FPrintMessage(stderr, " starting values run.\n");
            result = 1;
        } else {
            result = 2;
        }
    } else if (Stop()) {
        result = 2;
    }
    if (!Stop() && !gaveUp) {
        bool reported = false;
        for (int j = 0; j < n_; ++j) {
            if (!(std::fabs(y_[j]) > 1e10)) continue;
            if (!reported) {
                reported = true;
                result = 2;
                FPrintMessage(stderr, "\n\tExtreme value(s) detected in state variables vector.\n");
                FPrintMessage(stderr, "\tConfidence in the results is low.\n");
            }
            FPrintMessage(stderr, "The following state variable has reached: %e \n", y_[j]);
            const DaeServices& hooks = Services();
            if (hooks.printStateTitle)
                hooks.printStateTitle(stderr, j + 1);
            else  // without a title printer the state is still named, by its number
                FPrintMessage(stderr, "State %d\n", j + 1);
        }
        if (!stab && p_.firstRun && freeAlgebraic) ddaini(span);
    }
    p_.firstRun = 0;
    ClearStabilizingRun();
    ClearConStartRun();
    if (!Stop()) Model(0);
    return result;
}

}  // namespace
}  // namespace zyr::solvers::dassl

extern "C" {

void myaini(ZYRSystem* system, SparseMatrix* matrix, int* ne, double* t, double* y, double* yprime, int* n,
            double* rwork, int* iwork, double* uround, double* rtol, double* atol, double* span, int64_t* acceptedSteps,
            int* algebraicFlags, int* rejectedSteps, int64_t* discontinuities, int* modeBits, int* result,
            int* lockedStateMode, int* firstRunRequest)
{
    using namespace zyr::solvers::dassl;
    DaeRecord& r = Record(*n);
    DaeProcessState& p = Process();
    if (p.modeBits < 0) {
        // the first call of the process
        p.modeBits = *modeBits & 7;
        p.lockedMode = lockedStateMode ? *lockedStateMode : 0;
        p.lockedModeN = *n;
    }
    for (std::vector<double>* v : {&r.u0, &r.mwt, &r.mdelta, &r.work1, &r.work2, &r.d, &r.start})
        Allocate(*v, *n, "myaini", 0.0);
    r.mfrozen.Allocate(*n, "myaini");
    if (p.status.size() != static_cast<size_t>(*n)) {
        // statuses of another unknown count mean nothing: the next analysis decides them afresh
        p.status.clear();
        Allocate(p.status, *n, "myaini", 0);
        p.firstAnalysis = 1;
    }
    ConsistentStart start(system, matrix, *ne, *t, y, yprime, *n, rwork, iwork, *uround, rtol, atol, algebraicFlags, r);
    *result = start.Run(*span, acceptedSteps, rejectedSteps, discontinuities, firstRunRequest ? *firstRunRequest : 0);
}

}  // extern "C"
