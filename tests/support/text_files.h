// Reading back the text files that a test made a program write: the whole file, and the rows of
// a CSV text with a header line; writing a file's bytes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zyr::test {

// The bytes of a file; empty when it cannot be read.
inline std::string ReadFileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes `path` hold `text` (binary, replacing what it held).
inline void WriteFileText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The first line into *header, every further line as its comma-separated numbers.
inline std::vector<std::vector<double>> ReadCsv(const std::string& text, std::string* header)
{
    std::istringstream in(text);
    std::getline(in, *header);
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::istringstream fields(line);
        std::string field;
        // strtod, not stod: a subnormal value (a decayed state) is read, where stod throws
        while (std::getline(fields, field, ',')) row.push_back(std::strtod(field.c_str(), nullptr));
        rows.push_back(row);
    }
    return rows;
}

}  // namespace zyr::test
