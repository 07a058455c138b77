// An independent reader of results files for tests: it parses the bytes itself, shares no
// code with the writer and checks that the file length agrees with its header.
//   int32 R, int32 N (n, or -k with a selection of k; 0 with a selection of none),
//   k int32 indices, R records of 1 + m doubles, and with a selection a trailing record of
//   1 + n doubles.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zyr::test {

struct ResultsContent {
    bool ok = false;
    std::string problem;
    int32_t recordCount = 0;
    int32_t header = 0;
    std::vector<int32_t> indices;              // with a selection
    std::vector<std::vector<double>> records;  // time first
    std::vector<double> trailing;              // with a selection: the full last record
};

// n is the number of working variables of the model that wrote the file.
inline ResultsContent ReadResultsFile(const std::string& path, int n)
{
    ResultsContent c;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        c.problem = "cannot open";
        return c;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    auto take = [&](void* to, size_t size) {
        if (at + size > bytes.size()) return false;
        std::memcpy(to, bytes.data() + at, size);
        at += size;
        return true;
    };
    if (!take(&c.recordCount, 4) || !take(&c.header, 4)) {
        c.problem = "short header";
        return c;
    }
    const bool selection = c.header < 0 || (c.header == 0 && n > 0);
    const int m = selection ? -c.header : c.header;
    for (int i = 0; selection && i < m; ++i) {
        int32_t index;
        if (!take(&index, 4)) {
            c.problem = "short index list";
            return c;
        }
        c.indices.push_back(index);
    }
    for (int r = 0; r < c.recordCount; ++r) {
        std::vector<double> record(static_cast<size_t>(m + 1));
        if (!take(record.data(), record.size() * 8)) {
            c.problem = "short record";
            return c;
        }
        c.records.push_back(record);
    }
    if (selection && c.recordCount > 0) {
        c.trailing.resize(static_cast<size_t>(n + 1));
        if (!take(c.trailing.data(), c.trailing.size() * 8)) {
            c.problem = "short trailing record";
            return c;
        }
    }
    if (at != bytes.size()) {
        c.problem = "extra bytes: " + std::to_string(bytes.size() - at);
        return c;
    }
    c.ok = true;
    return c;
}

}  // namespace zyr::test
