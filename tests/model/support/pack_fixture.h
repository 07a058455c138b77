// A work directory holding copies of the battery-pack model's shipped run files, and an instance
// of the model driven through the instance interface as the block drives it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "interfaces/instance/battery_pack_descriptor.h"
#include "interfaces/instance/instance.h"
#include "interfaces/instance/instance_state.h"
#include "core/run_flags.h"
#include "core/zyr_system.h"
#include "params/model_params.h"
#include "tests/support/temp_dir.h"

namespace zyr::test::pack {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The shipped run files in a directory of their own, which is also the current directory while
// the object lives (the parameter file names its tables relative to it).
class PackDir {
public:
    PackDir()
    {
        // Without a directory of its own the test must not run.
        if (!dir_.ok()) throw std::runtime_error("cannot create a temporary directory");
        const fs::path data = fs::path(ZYR_SOURCE_DIR) / "data";
        for (const auto& entry : fs::directory_iterator(data)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.rfind("road_model_", 0) != 0) fs::copy_file(entry.path(), dir_ / name);
        }
        setenv("ZYR", data.c_str(), 1);
        previous_ = fs::current_path();
        fs::current_path(dir_.fsPath());
    }
    ~PackDir()
    {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
    }
    PackDir(const PackDir&) = delete;
    PackDir& operator=(const PackDir&) = delete;

    const fs::path& path() const { return dir_.fsPath(); }
    // Replaces line `line` (1-based, as the lines CSV numbers them) of the parameter file.
    void setParameterLine(int line, const std::string& value) const
    {
        const fs::path file = dir_ / "Marrowfen_ZYR2SL_.data";
        std::istringstream in(ReadText(file));
        std::string text, out;
        for (int i = 1; std::getline(in, text); ++i) out += (i == line ? value : text) + "\n";
        std::ofstream(file, std::ios::binary) << out;
    }

private:
    TempDir dir_{"pack_run"};
    fs::path previous_;
};

// The line of the parameter file (1-based) that holds an entry, from the lines CSV.
inline int ParameterLine(const std::string& type, int instance, const std::string& name)
{
    std::ifstream in(fs::path(ZYR_SOURCE_DIR) / "model" / "model-data-lines.csv");
    std::string row;
    std::getline(in, row);
    while (std::getline(in, row)) {
        std::vector<std::string> f;
        std::stringstream s(row);
        std::string cell;
        for (int i = 0; i < 9 && std::getline(s, cell, ','); ++i) f.push_back(cell);
        if (f.size() == 9 && f[2] == type && std::stoi(f[3]) == instance && f[8] == name) return std::stoi(f[0]);
    }
    ADD_FAILURE() << "no line for " << type << " " << instance << " " << name;
    return 0;
}

// The slot of a named working variable.
inline int SlotOf(const std::string& type, int instance, const std::string& variable)
{
    const ZYRModelDescriptor& d = zyr::model::BatteryPackDescriptor();
    for (int i = 0; i < d.description->variableNameEntries; ++i) {
        const VariableNameEntry& e = d.variableNames[i];
        if (type == e.typeName && instance == e.instance && variable == e.variableName) return e.slot;
    }
    ADD_FAILURE() << "no slot for " << type << " " << instance << " " << variable;
    return 0;
}

// Instantiates the model with its run files in the current directory and sets it up; returns
// null when either fails.
inline ZYRSystem* SetUp()
{
    ZYRSetModelDescriptor(&zyr::model::BatteryPackDescriptor());
    ZYRSystem* system = nullptr;
    if (ZYRInstantiate(&system) != 0) return nullptr;
    if (ZYRSetup(system, 0) != 0) {
        ZYRFree(&system);
        return nullptr;
    }
    return system;
}

// Initialises as the block does (a dynamic run); the interface's result code.
inline int Initialise(ZYRSystem* system)
{
    SetCurrentSystem(system);
    SetRunType(ZYR_RUN_DYNAMIC);
    return ZYRReinitialize(system, 0);
}

// The default scenario's inputs at time 0.
inline void SetScenarioStart(ZYRSystem* system)
{
    const double in[10] = {-1, 1, -1, 1, -1, 1, 1, -1, 50, 50};
    for (int i = 0; i < 10; ++i) system->inputs[i] = in[i];
}

// The inputs of the default scenario at time t: rows of time and ten values, a step written as
// two rows at one time, of which the later holds from that time on.
inline void SetScenarioInputs(ZYRSystem* system, double t)
{
    static const std::vector<std::vector<double>> rows = [] {
        std::vector<std::vector<double>> out;
        std::ifstream in(fs::path(ZYR_SOURCE_DIR) / "data" / "Marrowfen_ZYR2SL_.scenario.csv");
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::vector<double> row;
            std::stringstream cells(line);
            std::string cell;
            while (std::getline(cells, cell, ',')) row.push_back(std::stod(cell));
            if (row.size() == 11) out.push_back(row);
        }
        return out;
    }();
    const std::vector<double>* now = &rows.front();
    for (const auto& row : rows)
        if (row[0] <= t) now = &row;
    for (int i = 0; i < 10; ++i) system->inputs[i] = (*now)[i + 1];
}

}  // namespace zyr::test::pack
