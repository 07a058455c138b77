// Linearisation of an explicit system at one time into a numbered Jacobian file, and its
// in-memory twin that hands the four blocks to the caller.
#include "linear_analysis/jacobian_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "linear_analysis/perturbation.h"
#include "core/at_end.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "core/run_flags.h"

namespace {

int g_fileCounter = 0;

struct MatrixDeleter {
    void operator()(SparseMatrix* m) const { FreeSparseMatrix(m); }
};
using MatrixPtr = std::unique_ptr<SparseMatrix, MatrixDeleter>;

// The four blocks of one linearisation: A f x f, B f x c, C o x f, D o x c; sparse above 50
// free states; a block with a zero dimension is not made.
struct Blocks {
    MatrixPtr A, B, C, D;
    Blocks(int f, int c, int o)
    {
        const int sparse = f > 50 ? 1 : 0;
        A.reset(GetSparseMatrixPtr(f, f, sparse));
        B.reset(GetSparseMatrixPtr(c, f, sparse));
        C.reset(GetSparseMatrixPtr(f, o, sparse));
        D.reset(GetSparseMatrixPtr(c, o, sparse));
    }
};

// Sets the linear-perturbation run flag for the blocks and clears it on every way out.
struct LinPerturbationScope {
    LinPerturbationScope() { SetLinPerturbation(1); }
    ~LinPerturbationScope() { SetLinPerturbation(0); }
    LinPerturbationScope(const LinPerturbationScope&) = delete;
    LinPerturbationScope& operator=(const LinPerturbationScope&) = delete;
};

std::string JacobianFileName(int number)
{
    const char* stem = GetJacFileName();
    // No file names built (no current system, or names not yet made): no name, so the file is
    // refused with the open failure's message rather than formatted from a null stem.
    if (!stem) return {};
    std::string name = std::string(stem) + std::to_string(number);
    if (const char* suffix = GetRunSuffix()) name += std::string(".") + suffix;
    return name;
}

}  // namespace

namespace zyr::linear_analysis {

int JacobianFileCounter() { return g_fileCounter; }

bool FinishJacobianFile(FILE* file, const char* name)
{
    // The stream's error flag keeps the first failed write; the close writes what is buffered.
    errno = 0;
    const bool writeFailed = ferror(file) != 0;
    const int writeError = errno;
    const bool closeFailed = fclose(file) != 0;
    if (!writeFailed && !closeFailed) return true;
    const int error = closeFailed ? errno : writeError;
    FPrintMessage(stderr, "\n\nUnable to write file %s for linear analysis results: %s.\n\n", name,
                  error ? std::strerror(error) : "write error");
    namespace fs = std::filesystem;
    // A link (to a full device, say) goes as a file would; any other kind of entry stays.
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(name, ec);
    if (fs::is_regular_file(status) || fs::is_symlink(status)) fs::remove(name, ec);
    return false;
}

}  // namespace zyr::linear_analysis

extern "C" {

void WriteMatrix(FILE* file, const SparseMatrix* M)
{
    if (!M) return;
    for (int r = 0; r < M->nrows; ++r)
        for (int j = 0; j < M->ncols; ++j) {
            const double v = GetMatrixElement(M, r, j);
            fprintf(file, j + 1 < M->ncols ? "%25.14e " : "%25.14e\n", v);
        }
}

void WriteFreeStates(FILE* file, int n, int f, const double* y)
{
    if (f <= 0 || n <= 0) return;
    for (int i = 0; i < n; ++i)
        if (IsStateFree(i)) fprintf(file, "%25.14e\n", y[i]);
}

void CloseJacobianFile(FILE* file, SparseMatrix* A, SparseMatrix* B, SparseMatrix* C, SparseMatrix* D)
{
    FreeSparseMatrix(A);
    FreeSparseMatrix(B);
    FreeSparseMatrix(C);
    FreeSparseMatrix(D);
    if (file) fclose(file);
}

void WriteJacobianFile(ZYRSystem* system, int n, double t, const double* y)
{
    if (g_fileCounter == 0) ResetIntAtEnd(&g_fileCounter, 0);
    int fixed = 0, c = 0, o = 0;
    GetLASpecification(&fixed, &c, &o, nullptr);
    const std::string name = JacobianFileName(g_fileCounter);
    ++g_fileCounter;  // a file that cannot be opened still uses up its number
    FILE* file = name.empty() ? nullptr : fopen(name.c_str(), "w");
    if (!file) {
        FPrintMessage(stderr, "\n\nUnable to open file for linear analysis results.\n\n");
        return;
    }
    // n minus the fixed count for a specification made for this system; counted, so that the
    // blocks always have room for every free state.
    const int f = zyr::linear_analysis::CountFreeStates(n);
    fprintf(file, "%d %d %d %25.14e\n", f, c, o, t);
    Blocks blocks(f, c, o);
    // The blocks perturb the states; the caller's vector stays as it is.
    std::vector<double> x(y, y + (n > 0 ? n : 0));
    double* state = x.data();
    // The file keeps what was written when a block fails; a write that fails removes it.
    struct Closer {
        FILE* file;
        const std::string& name;
        Blocks& blocks;
        ~Closer()
        {
            CloseJacobianFile(nullptr, blocks.A.release(), blocks.B.release(), blocks.C.release(), blocks.D.release());
            zyr::linear_analysis::FinishJacobianFile(file, name.c_str());
        }
    } closer{file, name, blocks};
    LinPerturbationScope perturbation;
    // A block refused (a column not finite, or no work memory) leaves the file short of its
    // blocks: said as the implicit file says it, so that a short file is never taken silently.
    auto refused = [t] { FPrintMessage(stderr, "Linearization at time %e unsuccessful\n", t); };
    if (f > 0) {
        if (!ComputeAMatrix(system, n, f, t, state, blocks.A.get())) return refused();
        WriteMatrix(file, blocks.A.get());
        if (c > 0) {
            if (!ComputeBMatrix(system, n, f, c, t, state, blocks.B.get())) return refused();
            WriteMatrix(file, blocks.B.get());
        }
        if (o > 0) {
            if (!ComputeCMatrix(system, n, o, t, state, blocks.C.get())) return refused();
            WriteMatrix(file, blocks.C.get());
            if (c > 0) {
                if (!ComputeDMatrix(system, n, o, c, t, state, blocks.D.get())) return refused();
                WriteMatrix(file, blocks.D.get());
            }
        }
        WriteFreeStates(file, n, f, state);
    } else if (c > 0 && o > 0) {
        if (!ComputeDMatrix(system, n, o, c, t, state, blocks.D.get())) return refused();
        WriteMatrix(file, blocks.D.get());
    }
}

int LinearizeExplicitSystem(ZYRSystem* system, int n, double t, double* y, SparseMatrix** A, SparseMatrix** B,
                            SparseMatrix** C, SparseMatrix** D)
{
    int fixed = 0, c = 0, o = 0;
    GetLASpecification(&fixed, &c, &o, nullptr);
    const int f = zyr::linear_analysis::CountFreeStates(n);
    Blocks blocks(f, c, o);
    bool ok = true;
    {
        LinPerturbationScope perturbation;
        if (f > 0) ok = ComputeAMatrix(system, n, f, t, y, blocks.A.get()) != 0;
        if (ok && f > 0 && c > 0) ok = ComputeBMatrix(system, n, f, c, t, y, blocks.B.get()) != 0;
        if (ok && f > 0 && o > 0) ok = ComputeCMatrix(system, n, o, t, y, blocks.C.get()) != 0;
        if (ok && c > 0 && o > 0) ok = ComputeDMatrix(system, n, o, c, t, y, blocks.D.get()) != 0;
    }
    if (!ok) return 0;
    *A = blocks.A.release();
    *B = blocks.B.release();
    *C = blocks.C.release();
    *D = blocks.D.release();
    return 1;
}

}  // extern "C"
