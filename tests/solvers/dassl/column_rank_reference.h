// Reader of tests/solvers/dassl/reference/column_rank.txt (tools/make_column_rank_reference.py):
// square matrices with numpy's rank, among them rank-deficient integer products whose
// elimination leaves rounding residue and regular ill-conditioned matrices.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace zyr::test {

struct ColumnRankCase {
    std::string name;
    int n = 0;
    std::vector<double> rows;  // row-major
    int rank = 0;
};

inline const std::vector<ColumnRankCase>& ColumnRankReference()
{
    static const std::vector<ColumnRankCase> cases = [] {
        std::vector<ColumnRankCase> all;
        std::ifstream in(std::string(ZYR_SOURCE_DIR) + "/tests/solvers/dassl/reference/column_rank.txt");
        std::string kind;
        ColumnRankCase c;
        while (in >> kind >> c.name >> c.n) {
            c.rows.assign(static_cast<size_t>(c.n) * static_cast<size_t>(c.n), 0.0);
            for (double& v : c.rows) in >> v;
            in >> c.rank;
            all.push_back(c);
        }
        return all;
    }();
    return cases;
}

}  // namespace zyr::test
