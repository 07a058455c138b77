// A work directory holding copies of the road model's run files, and helpers that drive an
// instance of the road model through the interface.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "interfaces/instance/instance.h"
#include "tests/support/capture_sink.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_model/road_model.h"

namespace zyr::test::road {

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class WorkDir {
public:
    WorkDir()
    {
        // Without a directory of its own the test must not run.
        if (!dir_.ok()) throw std::runtime_error("cannot create a temporary directory");
        const std::filesystem::path data = std::filesystem::path(ZYR_TEST_DIR) / "data" / "road";
        for (const char* name : {"road_model_.sim", "road_model_.data", "road_model_.gp", "road_model_.lock"})
            std::filesystem::copy_file(data / name, dir_ / name);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    void write(const std::string& name, const std::string& text) const { WriteText(file(name), text); }
    void remove(const std::string& name) const { std::remove(file(name).c_str()); }
    // Replaces line `index` (0-based) of a run file.
    void replaceLine(const std::string& name, int index, const std::string& text) const
    {
        std::istringstream in(ReadText(file(name)));
        std::string line, out;
        for (int i = 0; std::getline(in, line); ++i) out += (i == index ? text : line) + "\n";
        write(name, out);
    }

private:
    TempDir dir_{"road_run"};
};

// Instantiates the road model with its run files in `dir`.
inline ZYRSystem* Instantiate(const WorkDir& dir)
{
    ZYRSetModelDescriptor(&Descriptor());
    ZYRSystem* system = nullptr;
    EXPECT_EQ(ZYRInstantiate(&system), 0);
    if (system) {
        EXPECT_EQ(ZYRSetInputDir(system, dir.path().c_str()), 0);
        EXPECT_EQ(ZYRSetOutputDir(system, dir.path().c_str()), 0);
    }
    return system;
}

}  // namespace zyr::test::road
