// Reads tests/solvers/reference/sparse_kit.txt: one array per line, "<key> <count> <values...>".
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zyr::test {

// Every call shares one map, keyed by the first field of each line of the file; a line's values
// keep their order.
inline const std::map<std::string, std::vector<double>>& SparseReference()
{
    // The lambda runs once, on the first call; if the file is missing it throws and the static
    // stays unset, so a later call tries again.
    static const std::map<std::string, std::vector<double>> data = [] {
        std::map<std::string, std::vector<double>> m;
        std::ifstream in(std::string(ZYR_TEST_DIR) + "/reference/sparse_kit.txt");
        if (!in) throw std::runtime_error("missing reference/sparse_kit.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string key;
            size_t count = 0;
            fields >> key >> count;
            std::vector<double> v(count);
            for (double& x : v) fields >> x;
            // A repeated key keeps the values of its last line; if the count or a value fails to
            // parse, the remaining values stay 0.
            m[key] = v;
        }
        return m;
    }();
    return data;
}

inline std::vector<double> RefReals(const std::string& key) { return SparseReference().at(key); }

inline std::vector<int> RefInts(const std::string& key)
{
    std::vector<int> out;
    // at throws std::out_of_range for an unknown key; each value is truncated toward zero into an
    // int.
    for (double x : SparseReference().at(key)) out.push_back(static_cast<int>(x));
    return out;
}

}  // namespace zyr::test
