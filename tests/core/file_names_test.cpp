/*
 * Checks how the current system derives its input and output directories, system name, run suffix
 * and every file path from them. Directories and the name are set first, and BuildFileNames then
 * fills the path getters, which stay null until then; SetSystemPath does all three steps at once.
 * An alternate data flag adds ".rld" to the data name and extension, and RemoveRldFiles deletes
 * those files and clears the flag.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/file_names.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using zyr::test::CurrentSystem;

// Maps a null getter result to "<null>" so EXPECT_EQ can compare it with a std::string without
// reading through a null pointer.
std::string Str(const char* s) { return s ? s : "<null>"; }

TEST(FileNamesTest, DirectoriesAreNormalised)
{
    CurrentSystem s;
    struct Case {
        const char* given;
        const char* stored;
    };
    // Null and empty both become "."; backslashes turn into '/' and one trailing separator is
    // dropped, but the root "/" stays as it is.
    const Case cases[] = {
        {nullptr, "."}, {"", "."}, {"C:\\work\\run\\", "C:/work/run"}, {"out/", "out"}, {"a\\b", "a/b"}, {"/", "/"},
    };
    for (const Case& c : cases) {
        SetInputDir(s.get(), c.given);
        SetOutputDir(s.get(), c.given);
        EXPECT_EQ(Str(GetInputDir()), c.stored);
        EXPECT_EQ(Str(s->fileNames->outputDirectory), c.stored);
    }
}

TEST(FileNamesTest, SystemNameFromAPath)
{
    CurrentSystem s;
    struct Case {
        const char* path;
        const char* name;
    };
    // Only a lowercase ".exe" at the very end is stripped, once, so "x.exe.exe" keeps one and
    // ".exe" alone leaves an empty name.
    const Case cases[] = {
        {"D:\\models\\pump_.exe", "pump_"},
        {"models/pump_.EXE", "pump_.EXE"},  // the comparison is case-sensitive
        {"ab", "ab"},
        {".exe", ""},
        {"x.exe.exe", "x.exe"},
        {"Marrowfen_ZYR2SL_", "Marrowfen_ZYR2SL_"},
    };
    for (const Case& c : cases) {
        SetSystemName(s.get(), c.path, nullptr);
        EXPECT_EQ(Str(GetSystemName()), c.name) << c.path;
        // Each call passes a null suffix, so the suffix set by an earlier case does not survive
        // it.
        EXPECT_EQ(GetRunSuffix(), nullptr);
    }
    SetSystemName(s.get(), nullptr, "7");  // keeps the name, sets the suffix
    EXPECT_EQ(Str(GetSystemName()), "Marrowfen_ZYR2SL_");
    EXPECT_EQ(Str(GetRunSuffix()), "7");
}

TEST(FileNamesTest, GettersAreNullBeforeTheBuild)
{
    CurrentSystem s;
    EXPECT_EQ(GetDataFileName(), nullptr);
    EXPECT_EQ(GetSimFileName(), nullptr);
    EXPECT_EQ(GetResultsFileName(), nullptr);
    // With no current system at all, the getters still answer with null or 0 instead of failing.
    SetCurrentSystem(nullptr);
    EXPECT_EQ(GetBasePath(), nullptr);
    EXPECT_EQ(IsRldData(), 0);
}

TEST(FileNamesTest, PathsWithAndWithoutSuffix)
{
    CurrentSystem s;
    SetInputDir(s.get(), "in");
    SetOutputDir(s.get(), "out");
    SetSystemName(s.get(), "m_", "2");
    BuildFileNames(s.get());
    EXPECT_EQ(Str(GetBasePath()), "in/m_");
    // The suffix goes after data, param, results, perf, eigen and err names; sim, state, ssf, la
    // and jac never take it.
    EXPECT_EQ(Str(GetDataFileName()), "in/m_.data.2");
    EXPECT_EQ(Str(GetSimFileName()), "in/m_.sim");
    EXPECT_EQ(Str(GetStateFileName()), "in/m_.state");
    EXPECT_EQ(Str(GetSsfFileName()), "in/m_.ssf");
    EXPECT_EQ(Str(GetLaFileName()), "in/m_.la");
    EXPECT_EQ(Str(GetParamFileName()), "in/m_.param.2");
    EXPECT_EQ(Str(GetResultsFileName()), "out/m_.results.2");
    EXPECT_EQ(Str(GetJacFileName()), "out/m_.jac");
    EXPECT_EQ(Str(GetPerfFileName()), "out/m_.zyrperf.2");
    EXPECT_EQ(Str(GetEigenFileName()), "out/m_.eigen.2");
    EXPECT_EQ(Str(GetErrFileName()), "out/m_.err.2");

    SetSystemName(s.get(), "m_", nullptr);
    BuildFileNames(s.get());
    EXPECT_EQ(Str(GetDataFileName()), "in/m_.data");
    EXPECT_EQ(Str(GetResultsFileName()), "out/m_.results");
    EXPECT_EQ(Str(GetPerfFileName()), "out/m_.zyrperf");
    EXPECT_EQ(Str(GetErrFileName()), "out/m_.err");
    EXPECT_EQ(Str(GetParamFileName()), "in/m_.param");
    EXPECT_EQ(Str(GetEigenFileName()), "out/m_.eigen");
}

TEST(FileNamesTest, RootDirectoryIsNotDoubled)
{
    CurrentSystem s;
    // The directory part here is the root, so joining it with the name must not produce
    // "//m_.sim".
    SetSystemPath(s.get(), "/m_.exe", nullptr);
    EXPECT_EQ(Str(GetSimFileName()), "/m_.sim");
    EXPECT_EQ(Str(GetResultsFileName()), "/m_.results");
}

// Only one trailing '/' is removed from a directory, and names are joined with one more, so a
// directory given with two keeps one of them in the paths.
TEST(FileNamesTest, ADirectoryEndingInASeparatorKeepsIt)
{
    CurrentSystem s;
    SetInputDir(s.get(), "in//");
    SetOutputDir(s.get(), "out\\\\");
    SetSystemName(s.get(), "m_", nullptr);
    BuildFileNames(s.get());
    // "out\\\\" first becomes "out//" and then loses one separator, the same as "in//" does.
    EXPECT_EQ(Str(GetInputDir()), "in/");
    EXPECT_EQ(Str(GetBasePath()), "in//m_");
    EXPECT_EQ(Str(GetDataFileName()), "in//m_.data");
    EXPECT_EQ(Str(GetSimFileName()), "in//m_.sim");
    EXPECT_EQ(Str(GetResultsFileName()), "out//m_.results");
    EXPECT_EQ(Str(GetJacFileName()), "out//m_.jac");
}

TEST(FileNamesTest, ExplicitResultsName)
{
    CurrentSystem s;
    SetOutputDir(s.get(), "out");
    SetSystemName(s.get(), "m_", nullptr);
    SetResultsFileName(s.get(), "r.res");
    BuildFileNames(s.get());
    EXPECT_EQ(Str(GetResultsFileName()), "out/r.res");
    BuildFileNames(s.get());  // a second build does not prefix the directory again
    EXPECT_EQ(Str(GetResultsFileName()), "out/r.res");
    // A name that holds a separator is taken as a path of its own, with its backslash converted,
    // and the output directory is not put in front of it.
    SetResultsFileName(s.get(), "a\\b.res");
    BuildFileNames(s.get());
    EXPECT_EQ(Str(GetResultsFileName()), "a/b.res");
    SetResultsFileName(s.get(), nullptr);  // ignored
    EXPECT_EQ(Str(GetResultsFileName()), "a/b.res");
}

TEST(FileNamesTest, SystemPathSetsBothDirectoriesAndBuilds)
{
    CurrentSystem s;
    // The directory part of the path becomes both the input and the output directory, ".exe" is
    // dropped, and the names are built with suffix "3".
    SetSystemPath(s.get(), "C:\\runs\\pump_.exe", "3");
    EXPECT_EQ(Str(GetInputDir()), "C:/runs");
    EXPECT_EQ(Str(s->fileNames->outputDirectory), "C:/runs");
    EXPECT_EQ(Str(GetSystemName()), "pump_");
    EXPECT_EQ(Str(GetDataFileName()), "C:/runs/pump_.data.3");
    SetSystemPath(s.get(), "pump_", nullptr);
    EXPECT_EQ(Str(GetInputDir()), ".");
    EXPECT_EQ(Str(GetSimFileName()), "./pump_.sim");
}

TEST(FileNamesTest, AlternateDataVariant)
{
    CurrentSystem s;
    SetInputDir(s.get(), "in");
    SetSystemName(s.get(), "m_", "2");
    BuildFileNames(s.get());
    // The extension comes back in memory the caller frees; it reads the current suffix and flag,
    // so changing the name at 176 alters it without a rebuild.
    char* ext = GetGPFileExtension();
    EXPECT_STREQ(ext, ".2");
    free(ext);
    SetRldData();
    EXPECT_EQ(IsRldData(), 1);
    EXPECT_EQ(Str(GetDataFileName()), "in/m_.data.2.rld");
    ext = GetGPFileExtension();
    EXPECT_STREQ(ext, ".2.rld");
    free(ext);
    SetSystemName(s.get(), "m_", nullptr);
    ext = GetGPFileExtension();
    EXPECT_STREQ(ext, ".rld");
    free(ext);
    RemoveRldFiles();
    EXPECT_EQ(IsRldData(), 0);
    ext = GetGPFileExtension();
    EXPECT_STREQ(ext, "");
    free(ext);
}

// The alternate files are deleted in the input directory the names are built from; a file of
// the same name in the working directory is left alone.
TEST(FileNamesTest, RemoveRldFilesDeletesInTheInputDirectory)
{
    namespace fs = std::filesystem;
    // The working directory moves into the temporary root so that the relative input directory
    // "in" resolves under it; it is restored at the end.
    zyr::test::TempDir dir("zyr_rld");
    ASSERT_TRUE(dir.ok());
    const fs::path root = dir.fsPath();
    fs::create_directories(root / "in");
    fs::path previous = fs::current_path();
    fs::current_path(root);
    // Two alternate files in "in", a decoy of the same name in the working directory, and a plain
    // data file that must survive.
    for (const char* f : {"in/m_.data.2.rld", "in/m_.zyrgp.2.rld", "m_.zyrgp.2.rld", "in/m_.data.2"})
        std::ofstream(root / f) << "x";
    {
        // The system is destroyed when this block ends, so the checks after it show that the
        // deletions do not depend on the system still existing.
        CurrentSystem s;
        SetInputDir(s.get(), "in");
        SetSystemName(s.get(), "m_", "2");
        BuildFileNames(s.get());
        RemoveRldFiles();  // flag not set: nothing happens
        EXPECT_TRUE(fs::exists(root / "in/m_.data.2.rld"));
        SetRldData();
        RemoveRldFiles();
    }
    EXPECT_FALSE(fs::exists(root / "in/m_.data.2.rld"));
    EXPECT_FALSE(fs::exists(root / "in/m_.zyrgp.2.rld"));
    EXPECT_TRUE(fs::exists(root / "m_.zyrgp.2.rld"));
    EXPECT_TRUE(fs::exists(root / "in/m_.data.2"));
    fs::current_path(previous);
}

TEST(FileNamesTest, BareDataNameAndRldTag)
{
    CurrentSystem s;
    SetInputDir(s.get(), "in");
    SetSystemName(s.get(), "m_", "2");
    SetBareDataFileName();  // before the build: nothing to rewrite
    EXPECT_EQ(GetDataFileName(), nullptr);
    BuildFileNames(s.get());
    // Once the names are built, the data name is rewritten to the system name plus ".data", with
    // no directory and no suffix.
    SetBareDataFileName();
    EXPECT_EQ(Str(GetDataFileName()), "m_.data");

    // The one-byte buffer is passed by address; afterwards the test frees whatever the pointer
    // then holds, which reads "rld".
    char* tag = static_cast<char*>(malloc(1));
    EXPECT_EQ(CopyRldTag(&tag), 4);
    EXPECT_STREQ(tag, "rld");
    free(tag);
}

}  // namespace
