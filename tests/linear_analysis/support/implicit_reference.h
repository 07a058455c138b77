// Reader of tests/linear_analysis/reference/implicit_la.txt (tools/make_implicit_la_reference.py):
// matrices with their numpy rank, and pencils (E, A) with their finite generalized eigenvalues.
#pragma once

#include <complex>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace zyr::test {

struct RankCase {
    int n = 0;
    std::vector<double> rows;  // row-major
    int rank = 0;
};

struct PencilCase {
    int n = 0;
    std::vector<double> E, A;                       // row-major
    std::vector<std::complex<double>> eigenvalues;  // finite ones, by real then imaginary part
};

struct ImplicitReference {
    std::map<std::string, RankCase> ranks;
    std::map<std::string, PencilCase> pencils;
};

inline const ImplicitReference& LoadImplicitReference()
{
    // The lambda runs only on the first call, so the file is read once and every later call
    // returns the same maps.
    static const ImplicitReference reference = [] {
        ImplicitReference ref;
        // ZYR_SOURCE_DIR must be defined when compiling; if the file cannot be opened, the first
        // read fails and both maps stay empty.
        std::ifstream in(std::string(ZYR_SOURCE_DIR) + "/tests/linear_analysis/reference/implicit_la.txt");
        std::string kind, name;
        int n = 0;
        // Each record starts with its kind, name and size n; reading stops at the first record
        // whose header does not parse.
        while (in >> kind >> name >> n) {
            // Any kind other than "rank" is read as a pencil.
            if (kind == "rank") {
                RankCase c;
                c.n = n;
                c.rows.resize(static_cast<size_t>(n * n));
                for (double& v : c.rows) in >> v;
                in >> c.rank;
                // If a name appears twice, the later record replaces the earlier one.
                ref.ranks[name] = c;
            } else {
                PencilCase p;
                p.n = n;
                p.E.resize(static_cast<size_t>(n * n));
                p.A.resize(static_cast<size_t>(n * n));
                for (double& v : p.E) in >> v;
                for (double& v : p.A) in >> v;
                // The eigenvalue count comes after both matrices; a count of zero or less reads no
                // pairs.
                int count = 0;
                in >> count;
                for (int k = 0; k < count; ++k) {
                    double re = 0, im = 0;
                    in >> re >> im;
                    p.eigenvalues.emplace_back(re, im);
                }
                ref.pencils[name] = p;
            }
        }
        return ref;
    }();
    return reference;
}

}  // namespace zyr::test
