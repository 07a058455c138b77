// Reads the reference files of tests/numerics/reference/: lines "key v1 v2 ...".
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zyr::test {

class SplineReference {
public:
    explicit SplineReference(const std::string& name)
    {
        // Built from the ZYR_TEST_DIR macro, so it must be defined at compile time; a file that
        // cannot be opened throws.
        const std::string path = std::string(ZYR_TEST_DIR) + "/reference/" + name;
        std::ifstream in(path);
        if (!in) throw std::runtime_error("cannot open " + path);
        std::string line;
        while (std::getline(in, line)) {
            // Only a '#' in the first column marks a comment; one after leading spaces does not.
            if (line.empty() || line[0] == '#') continue;
            std::istringstream s(line);
            std::string key;
            s >> key;
            std::vector<double> v;
            // Reading stops at the first word that is not a number, dropping the rest of the line.
            double d;
            while (s >> d) v.push_back(d);
            // A key repeated later in the file replaces the earlier values.
            data_[key] = v;
        }
    }
    const std::vector<double>& operator[](const std::string& key) const
    {
        auto it = data_.find(key);
        // A missing key throws instead of being inserted.
        if (it == data_.end()) throw std::runtime_error("no key " + key);
        return it->second;
    }

private:
    std::map<std::string, std::vector<double>> data_;
};

}  // namespace zyr::test
