// Linearisation of an implicit system at one time into a numbered Jacobian file, and its
// in-memory twin that hands the reduced blocks to the caller.
#include "linear_analysis/implicit_jacobian_file.h"

#include <cstdio>
#include <string>
#include <vector>

#include "linear_analysis/implicit_blocks.h"
#include "linear_analysis/implicit_reduction.h"
#include "linear_analysis/jacobian_file.h"
#include "linear_analysis/perturbation.h"
#include "core/at_end.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "core/run_flags.h"

namespace {

int g_implicitFileCounter = 0;

// The twelve matrices of one linearisation; whatever is still held is freed on every way out.
struct ImplicitModel {
    SparseMatrix* E = nullptr;
    SparseMatrix* A = nullptr;
    SparseMatrix* B = nullptr;
    SparseMatrix* C = nullptr;
    SparseMatrix* D = nullptr;
    SparseMatrix* H = nullptr;
    SparseMatrix* Bk[3] = {nullptr, nullptr, nullptr};
    SparseMatrix* Dk[3] = {nullptr, nullptr, nullptr};
    int f = 0, c = 0, o = 0;
    int index = 0;

    ImplicitModel(int free, int controls, int observers) : f(free), c(controls), o(observers)
    {
        const int sparse = f > 50 ? 1 : 0;
        E = GetSparseMatrixPtr(f, f, sparse);
        A = GetSparseMatrixPtr(f, f, sparse);
        B = GetSparseMatrixPtr(c, f, sparse);
        C = GetSparseMatrixPtr(f, o, sparse);
        D = GetSparseMatrixPtr(c, o, sparse);
        H = GetSparseMatrixPtr(f, o, sparse);
    }
    ~ImplicitModel() { Release(); }
    ImplicitModel(const ImplicitModel&) = delete;
    ImplicitModel& operator=(const ImplicitModel&) = delete;

    void Release()
    {
        for (SparseMatrix** m : {&E, &A, &B, &C, &D, &H, &Bk[0], &Bk[1], &Bk[2], &Dk[0], &Dk[1], &Dk[2]}) {
            FreeSparseMatrix(*m);
            *m = nullptr;
        }
    }

    // The blocks of the residual at (t, y, y') and their reduction with the observer fold, in the
    // calling order of the blocks. 1 on success, 0 when a block or the reduction fails.
    int Linearize(ZYRSystem* system, int n, double t, double* y, double* yprime)
    {
        if (f > 0) {
            if (!ComputeImplicitEMatrix(system, n, f, t, y, yprime, 0, E)) return 0;
            if (!ComputeImplicitAMatrix(system, n, f, t, y, yprime, 0, A)) return 0;
            if (c > 0 && !ComputeImplicitBMatrix(system, n, f, c, t, y, yprime, B)) return 0;
            if (o > 0) {
                if (!ComputeImplicitCMatrix(system, n, o, t, y, yprime, C)) return 0;
                if (c > 0 && !ComputeImplicitDMatrix(system, n, o, c, t, y, yprime, D)) return 0;
                if (!ComputeImplicitHMatrix(system, n, o, t, y, yprime, H)) return 0;
            }
            // The reduction's pivots cannot be chosen among NaN: such a linearisation fails.
            for (const SparseMatrix* m : {E, A, B, C, D, H})
                if (!zyr::linear_analysis::BlockIsFinite(m)) return 0;
            index = 0;
            // E and A are difference quotients: the reduction's band for computed matrices.
            auto* reduce = f <= 50 ? zyr::linear_analysis::FullPivoting : zyr::linear_analysis::SparseRowOps;
            if (!reduce(true, &index, E, A, B, C, &Bk[0], &Bk[1], &Bk[2], &Dk[0], &Dk[1], &Dk[2])) return 0;
            auto* fold = E->is_sparse == 1 ? FoldObserverDerivativesSparse : FoldObserverDerivatives;
            fold(A, B, Bk[0], Bk[1], Bk[2], C, D, Dk[0], Dk[1], Dk[2], H);
            return 1;
        }
        if (o > 0 && c > 0 && !ComputeImplicitDMatrix(system, n, o, c, t, y, yprime, D)) return 0;
        index = 0;
        return 1;
    }
};

// Sets the linear-perturbation run flag for the blocks and clears it on every way out.
struct LinPerturbationScope {
    LinPerturbationScope() { SetLinPerturbation(1); }
    ~LinPerturbationScope() { SetLinPerturbation(0); }
    LinPerturbationScope(const LinPerturbationScope&) = delete;
    LinPerturbationScope& operator=(const LinPerturbationScope&) = delete;
};

std::string ImplicitJacobianFileName(int number)
{
    const char* stem = GetJacFileName();
    // No file names built (no current system, or names not yet made): no name, so the file is
    // refused with the open failure's message rather than formatted from a null stem.
    if (!stem) return {};
    std::string name = std::string(stem) + std::to_string(number);
    if (const char* suffix = GetRunSuffix()) name += std::string(".") + suffix;
    return name;
}

void WriteReducedModel(FILE* file, const ImplicitModel& m, int n, double t, const double* y)
{
    fprintf(file, "%d %d %d %25.14e\n", m.f, m.c, m.o, t);
    if (m.f > 0) {
        WriteMatrix(file, m.A);
        if (m.c > 0) WriteMatrix(file, m.B);
    }
    if (m.o > 0) {
        if (m.f > 0) WriteMatrix(file, m.C);
        if (m.c > 0) WriteMatrix(file, m.D);
    }
    fprintf(file, "Index of nilpotency is %d\n", m.index);
    for (int k = 0; k < 3; ++k) {
        WriteMatrix(file, m.Bk[k]);  // a missing block writes nothing
        WriteMatrix(file, m.Dk[k]);
    }
    if (m.f > 0) WriteFreeStates(file, n, m.f, y);
}

}  // namespace

namespace zyr::linear_analysis {

int ImplicitJacobianFileCounter() { return g_implicitFileCounter; }

}  // namespace zyr::linear_analysis

extern "C" {

void CloseImplicitJacobianFile(FILE* file, double t, const char* name, SparseMatrix* E, SparseMatrix* A,
                               SparseMatrix* B, SparseMatrix* B1, SparseMatrix* B2, SparseMatrix* B3, SparseMatrix* C,
                               SparseMatrix* D, SparseMatrix* D1, SparseMatrix* D2, SparseMatrix* D3, SparseMatrix* H)
{
    for (SparseMatrix* m : {E, A, B, B1, B2, B3, C, D, D1, D2, D3, H}) FreeSparseMatrix(m);
    if (file) fclose(file);
    if (name) {
        std::remove(name);
        FPrintMessage(stderr, "Linearization at time %e unsuccessful\n", t);
    }
}

void WriteImplicitJacobianFile(ZYRSystem* system, int n, double t, const double* y, const double* yprime)
{
    if (g_implicitFileCounter == 0) ResetIntAtEnd(&g_implicitFileCounter, 0);
    int fixed = 0, c = 0, o = 0;
    GetLASpecification(&fixed, &c, &o, nullptr);
    const std::string name = ImplicitJacobianFileName(g_implicitFileCounter);
    ++g_implicitFileCounter;  // a file that cannot be opened still uses up its number
    FILE* file = name.empty() ? nullptr : fopen(name.c_str(), "w");
    if (!file) {
        FPrintMessage(stderr, "\n\nUnable to open file for linear analysis results.\n\n");
        return;
    }
    // The free states of the analysis among the n unknowns: n minus the fixed count of an analysis
    // made for this system, counted so that the blocks fit the states they take.
    const int f = zyr::linear_analysis::CountFreeStates(n);
    const size_t count = static_cast<size_t>(n > 0 ? n : 0);
    std::vector<double> state(y, y + count), derivative(yprime, yprime + count);
    int ok = 0;
    ImplicitModel model(f, c, o);
    {
        struct Closer {
            FILE* file;
            double t;
            const std::string& name;
            ImplicitModel& model;
            const int& ok;
            ~Closer()
            {
                // Hands the blocks over; a linearisation that did not complete (a fatal stop
                // included) leaves no file behind.
                // A complete file whose writes did not all reach it is reported and removed there.
                ImplicitModel& m = model;
                FILE* open = file;
                if (ok) {
                    zyr::linear_analysis::FinishJacobianFile(file, name.c_str());
                    open = nullptr;
                }
                CloseImplicitJacobianFile(open, t, ok ? nullptr : name.c_str(), m.E, m.A, m.B, m.Bk[0], m.Bk[1],
                                          m.Bk[2], m.C, m.D, m.Dk[0], m.Dk[1], m.Dk[2], m.H);
                m.E = m.A = m.B = m.C = m.D = m.H = nullptr;
                for (int k = 0; k < 3; ++k) m.Bk[k] = m.Dk[k] = nullptr;
            }
        } closer{file, t, name, model, ok};
        LinPerturbationScope perturbation;
        if (!model.Linearize(system, n, t, state.data(), derivative.data())) return;
        WriteReducedModel(file, model, n, t, state.data());
        ok = 1;
    }
}

int LinearizeImplicitSystem(ZYRSystem* system, int n, double t, const double* y, const double* yprime, SparseMatrix** A,
                            SparseMatrix** B, SparseMatrix** C, SparseMatrix** D)
{
    int fixed = 0, c = 0, o = 0;
    GetLASpecification(&fixed, &c, &o, nullptr);
    const int f = zyr::linear_analysis::CountFreeStates(n);
    const size_t count = static_cast<size_t>(n > 0 ? n : 0);
    std::vector<double> state(y, y + count), derivative(yprime, yprime + count);
    ImplicitModel model(f, c, o);
    {
        LinPerturbationScope perturbation;
        if (!model.Linearize(system, n, t, state.data(), derivative.data())) return 0;
    }
    PrintMessage("Index of nilpotency is %d\n", model.index);
    *A = model.A;
    *B = model.B;
    *C = model.C;
    *D = model.D;
    model.A = model.B = model.C = model.D = nullptr;
    return 1;
}

}  // extern "C"
