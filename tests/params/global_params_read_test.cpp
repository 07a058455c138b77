// Global parameters of a system: reading the files of a work directory, evaluation in list
// order, expansion of text references, precedence of host and master definitions, setters,
// queries and the release at the end of a run.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/at_end.h"
#include "core/file_names.h"
#include "core/global_params.h"
#include "core/result_codes.h"
#include "core/run_flags.h"
#include "params/global_params_files.h"
#include "params/global_params_read.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zyr::test::CurrentSystem;
using zyr::test::ScopedCapture;

class WorkDir {
public:
    const char* dir() const { return temp_.path().c_str(); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(temp_.file(name)) << text; }

private:
    zyr::test::TempDir temp_{"zyr_gps"};
};

std::string Parameter(int type, const char* name, const char* value)
{
    return std::string("\t<PARAMETER EVAL_ORDER=\"-1\">\n\t\t<TYPE>") + std::to_string(type) +
           "</TYPE>\n\t\t<VARNAME>" + name + "</VARNAME>\n\t\t<VALUE>" + value + "</VALUE>\n\t</PARAMETER>\n";
}

std::string Document(const std::string& parameters)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE GP>\n<GLOBAL_PARAMS_LIST>\n" + parameters +
           "</GLOBAL_PARAMS_LIST>\n";
}

// A current system named as the block is, reading its files from a fresh work directory.
struct GPRun {
    CurrentSystem system;
    WorkDir work;
    GPRun()
    {
        SetSystemName(system.get(), "Marrowfen_ZYR2SL_", nullptr);
        SetInputDir(system.get(), work.dir());
    }
    void gp(const std::string& parameters) const { work.write("Marrowfen_ZYR2SL_.zyrgp", Document(parameters)); }
    int read() { return ZyrReadGPFile(system.get()); }
    int evaluate(char* message) { return EvaluateGlobalParams(system.get(), 1, message); }
};

// A message with each '%' standing for the path.
std::string WithPath(std::string text, const std::string& path)
{
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + path.size()))
        text.replace(at, 1, path);
    return text;
}

// How many parameters the run's store holds, numeric and text.
int StoredCount(GPRun& run)
{
    return run.system->globalParams->numericCount + run.system->globalParams->textCount;
}

double Real(const char* name)
{
    double v = -999;
    EXPECT_EQ(GetRealGlobalParam(name, &v), 1) << name;
    return v;
}

std::string Expanded(const char* text)
{
    char* e = ExpandGlobalText(text);
    std::string s = e ? e : "<null>";
    free(e);
    return s;
}

TEST(GlobalParamsOfASystem, AWorkDirectoryEvaluatesAndExpands)
{
    GPRun run;
    run.gp(Parameter(1, "a", "3") + Parameter(1, "b", "a*2") + Parameter(2, "c", "b+1") +
           Parameter(3, "dir", "C:/data") + Parameter(3, "file", "${DIR}/x.txt") + Parameter(3, "alias", "dir") +
           Parameter(3, "early", "${late}/y") + Parameter(3, "self", "${self}z") + Parameter(3, "late", "L") +
           Parameter(3, "accent", "d\xC3\xA9j\xC3\xA0") + Parameter(3, "r\xC3\xA9p", "donn\xC3\xA9" "es"));
    ASSERT_EQ(run.read(), 0);
    char message[GP_MESSAGE_SIZE] = "";
    ASSERT_EQ(run.evaluate(message), 0);
    EXPECT_EQ(Real("a"), 3);
    EXPECT_EQ(Real("b"), 6);
    EXPECT_EQ(Real("c"), 7);
    char* text = nullptr;
    ASSERT_EQ(GetTextGlobalParam("accent", &text), 1);
    EXPECT_STREQ(text, "d\xC3\xA9j\xC3\xA0");  // values reach the kernel in the file's UTF-8, as names do
    // so a value names the file written, and a UTF-8 name is found by a reference to it
    EXPECT_EQ(Expanded("${r\xC3\xA9p}/cell_ocv.tab"), "donn\xC3\xA9" "es/cell_ocv.tab");
    ASSERT_EQ(GetTextGlobalParam("file", &text), 1);
    EXPECT_STREQ(text, "C:/data/x.txt");
    ASSERT_EQ(GetTextGlobalParam("alias", &text), 1);
    EXPECT_STREQ(text, "C:/data");
    ASSERT_EQ(GetTextGlobalParam("early", &text), 1);
    EXPECT_STREQ(text, "${late}/y");  // listed later: stays unexpanded
    ASSERT_EQ(GetTextGlobalParam("self", &text), 1);
    EXPECT_STREQ(text, "${self}z");
    EXPECT_EQ(Expanded("${file} and ${Late}"), "C:/data/x.txt and L");
    EXPECT_EQ(Expanded("${unknown}"), "${unknown}");
    const std::string padding(5000, '-');
    EXPECT_EQ(Expanded((padding + "${Dir}").c_str()), padding + "C:/data");
    EXPECT_EQ(ExpandGlobalText(nullptr), nullptr);

    double v = 0;
    EXPECT_EQ(EvaluateGlobalExpression("c+b", &v), 0);
    EXPECT_EQ(v, 13);
    // The file is read once per run.
    run.gp(Parameter(1, "z", "1"));
    EXPECT_EQ(run.read(), 0);
    EXPECT_EQ(GetRealGlobalParam("z", &v), 0);
}

TEST(GlobalParamsOfASystem, ASlaveReadsItsFileWithoutTheRunSuffix)
{
    for (int slave : {1, 0}) {
        GPRun run;
        SetSystemName(run.system.get(), "Marrowfen_ZYR2SL_", "7");
        run.gp(Parameter(1, "a", "3"));  // no suffixed file
        ScopedCapture capture;
        SetSlaveMode(slave);
        const int rc = run.read();
        SetSlaveMode(0);
        if (slave) {
            ASSERT_EQ(rc, 0);
            char message[GP_MESSAGE_SIZE] = "";
            ASSERT_EQ(run.evaluate(message), 0);
            EXPECT_EQ(Real("a"), 3);
        } else {
            EXPECT_NE(rc, 0);  // a master run looks for the suffixed file
        }
    }
}

TEST(GlobalParamsOfASystem, ForwardReferencesFailAndKeepStatusThree)
{
    GPRun run;
    run.gp(Parameter(1, "b", "a*2") + Parameter(1, "a", "3") + Parameter(1, "d", "a*2"));
    ASSERT_EQ(run.read(), 0);
    char message[GP_MESSAGE_SIZE] = "";
    ScopedCapture capture;
    EXPECT_EQ(run.evaluate(message), -200);
    EXPECT_STREQ(message, "");  // cleared again before the last parameter, which succeeded
    EXPECT_EQ(run.system->globalParams->numericStatus[0], GP_STATUS_EVALUATING);
    EXPECT_EQ(Real("d"), 6);
    EXPECT_EQ(IsGlobalParamDefined(0), 0);
    EXPECT_EQ(IsGlobalParamDefined(1), 1);
    EXPECT_NE(capture.all(stderr).find("Cannot extract a valid token from the string\na*2"), std::string::npos);

    // A failing last parameter leaves its text in the message.
    GPRun second;
    second.gp(Parameter(1, "x", "y*2"));
    ASSERT_EQ(second.read(), 0);
    EXPECT_EQ(second.evaluate(message), -200);
    EXPECT_STREQ(message, "Unable to evaluate expression 'y*2'\n");
}

// A value out of the range of doubles (or, not zero, below the normal ones), and the texts inf
// and nan that name no parameter, leave their parameter undefined, and the error stream says
// which parameter of which file holds which value; an ordinary value is taken.
TEST(GlobalParamsOfASystem, ValuesThatCannotBeUsedAreNamedWithTheirFile)
{
    for (const char* value : {"1e400", "-1e400", "1e-400", "inf", "nan"}) {
        SCOPED_TRACE(value);
        GPRun run;
        // The document's fourth line opens the first parameter; the second one's value is on line 12.
        run.gp(Parameter(1, "ok", "1e-300") + Parameter(1, "T_INIT", value));
        ASSERT_EQ(run.read(), 0);
        char message[GP_MESSAGE_SIZE] = "";
        ScopedCapture capture;
        EXPECT_EQ(run.evaluate(message), -200);
        EXPECT_EQ(IsGlobalParamDefined(1), 0);
        EXPECT_EQ(Real("ok"), 1e-300);
        EXPECT_NE(capture.all(stderr).find(std::string("The global parameter T_INIT of the global-parameter file ") +
                                           run.work.dir() + "/Marrowfen_ZYR2SL_.zyrgp, line 12, has the value '" +
                                           value + "', which cannot be used.\n"),
                  std::string::npos)
            << capture.all();
    }
}

// A value that cannot be used is named with the file it came from and its line, whichever file
// that is (the XML file, a text file of global or of scoped parameters, a master's file); a
// value of the parameter file that names such a parameter is blamed on it.
TEST(GlobalParamsOfASystem, ValuesThatCannotBeUsedAreNamedWithTheirLine)
{
    struct Case {
        const char* name;
        const char* file;  // the file, relative to the work directory or (master) the master's
        long line;
    };
    const Case cases[] = {
        {"x", "Marrowfen_ZYR2SL_.gp", 4},
        {"s", "Marrowfen_ZYR2SL_.gp2", 5},
        {"m", "Master_.zyrgp.r1", 7},
    };
    GPRun run;
    WorkDir master;
    master.write("Master_.zyrgp.r1", Document(Parameter(1, "m", "-1e999")));
    run.work.write("Marrowfen_ZYR2SL_.gp", "# integer parameters\nn Cells 8 1 16 8\n# real parameters\n"
                                           "x Length 1e400 0 1 0 m\nr Radius n/4 0 1 0 m\n# text parameters\n");
    run.work.write("Marrowfen_ZYR2SL_.gp2", "# integer parameters\n# real parameters\n\nr2 R2 1 0 1 0 m\n"
                                            "s Scoped nan 0 1 0 m Param_Id=1 Data_Path=q\n# text parameters\n");
    DeclareMasterGPsToBeRead((std::string(master.dir()) + "/Master_").c_str(), "r1");
    ASSERT_EQ(run.read(), 0);
    char message[GP_MESSAGE_SIZE] = "";
    ScopedCapture capture;
    EXPECT_EQ(run.evaluate(message), -200);
    EXPECT_EQ(Real("r"), 2);
    const std::string err = capture.all(stderr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string directory = c.name[0] == 'm' ? master.dir() : run.work.dir();
        const std::string origin =
            "the global-parameter file " + directory + "/" + c.file + ", line " + std::to_string(c.line);
        EXPECT_NE(err.find(std::string("The global parameter ") + c.name + " of " + origin + ", has the value '"),
                  std::string::npos)
            << err;
        // A parameter-file value that names it, as a whole name in any case, says why it fails.
        const std::string upper(1, static_cast<char>(toupper(c.name[0])));
        const std::string because = zyr::runtime::UnusableGlobalParamsIn(("2*" + upper + "+r").c_str());
        EXPECT_EQ(because.rfind(std::string(", because the global parameter ") + c.name + " of " + origin +
                                    ", has the value '",
                                0),
                  0u)
            << because;
        EXPECT_TRUE(because.ends_with("', which cannot be used")) << because;
        // A longer name that merely contains it is another name.
        EXPECT_EQ(zyr::runtime::UnusableGlobalParamsIn((std::string(c.name) + "2+r").c_str()), "");
    }
    // Two parameters without a value are both named; one with a value names nothing.
    const std::string both = zyr::runtime::UnusableGlobalParamsIn("x*s");
    EXPECT_NE(both.find("parameter x of"), std::string::npos) << both;
    EXPECT_NE(both.find(" and the global parameter s of"), std::string::npos) << both;
    EXPECT_EQ(zyr::runtime::UnusableGlobalParamsIn("r*n"), "");
}

TEST(GlobalParamsOfASystem, FirstDefinitionWinsAndHostValuesSurvive)
{
    GPRun run;
    WorkDir master;
    master.write("Master_.zyrgp.r1", Document(Parameter(1, "a", "10") + Parameter(3, "name", "from master")));
    run.gp(Parameter(1, "a", "3") + Parameter(1, "b", "a+1") + Parameter(1, "h", "1") + Parameter(3, "name", "own") +
           Parameter(3, "ht", "own"));
    // The host sets values before the files are read.
    ASSERT_EQ(SetRealGlobalParam("h", 42, 1), 0);
    ASSERT_EQ(SetTextGlobalParam("ht", "host", 1), 0);
    DeclareMasterGPsToBeRead((std::string(master.dir()) + "\\Master_").c_str(), "r1");
    EXPECT_STREQ(run.system->globalParams->master_extension, ".r1");
    ASSERT_EQ(run.read(), 0);
    char message[GP_MESSAGE_SIZE] = "";
    ASSERT_EQ(run.evaluate(message), 0);
    EXPECT_EQ(Real("a"), 10);
    EXPECT_EQ(Real("b"), 11);
    EXPECT_EQ(Real("h"), 42);
    char* text = nullptr;
    ASSERT_EQ(GetTextGlobalParam("name", &text), 1);
    EXPECT_STREQ(text, "from master");
    ASSERT_EQ(GetTextGlobalParam("ht", &text), 1);
    EXPECT_STREQ(text, "host");
    // Evaluating without keeping set values recomputes them from their definitions; a
    // host-defined parameter has an empty one, which fails and leaves its value alone.
    ScopedCapture capture;
    EXPECT_EQ(EvaluateGlobalParams(run.system.get(), 0, message), -200);
    EXPECT_EQ(Real("h"), 42);
    EXPECT_EQ(run.system->globalParams->numericStatus[0], GP_STATUS_EVALUATING);
}

TEST(GlobalParamsOfASystem, TextFilesServeWhenThereIsNoXmlFile)
{
    GPRun run;
    run.work.write("Marrowfen_ZYR2SL_.gp",
                   "# integer parameters\nn Cells 8 1 16 8\n# real parameters\n"
                   "r Radius n/4 0 1 0 m\n# text parameters\n");
    run.work.write("Marrowfen_ZYR2SL_.gp2",
                   "# integer parameters\n# real parameters\n# text parameters\n"
                   "p Path x/${p2} - Param_Id=1 Data_Path=q\n");
    ASSERT_EQ(run.read(), 0);
    char message[GP_MESSAGE_SIZE] = "";
    ASSERT_EQ(run.evaluate(message), 0);
    EXPECT_EQ(Real("r"), 2);
    EXPECT_EQ(GetGlobalParamCount(), 2);
    int count = 0;
    char** names = GetTextGlobalParamNames(&count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(names[0], "p");
}

TEST(GlobalParamsOfASystem, AMissingFileFailsOnceAndTheEndOfTheRunEmptiesTheLists)
{
    GPRun run;
    ScopedCapture capture;
    EXPECT_EQ(run.read(), -102);
    const std::string expected = std::string("####### ReadGlobalParamFile: Failed to read global parameters for '") +
                                 run.work.dir() + "' / 'Marrowfen_ZYR2SL' ('')\nThe global-parameter file " +
                                 run.work.dir() + "/Marrowfen_ZYR2SL_.zyrgp is missing (and there is no " +
                                 run.work.dir() + "/Marrowfen_ZYR2SL_.gp either).\nError in function ZyrReadGPFile\n\n";
    EXPECT_EQ(capture.all(stderr), expected);
    EXPECT_EQ(run.read(), 0);  // read flag set all the same

    SetRealGlobalParam("x", 1, 1);
    EXPECT_EQ(GetGlobalParamCount(), 1);
    ZyrcallAtEnd(0);
    EXPECT_EQ(GetGlobalParamCount(), 0);
    EXPECT_EQ(run.system->globalParams->readFlag, 0u);
    run.gp(Parameter(1, "a", "1"));
    EXPECT_EQ(run.read(), 0);  // the next run reads again
    EXPECT_EQ(GetGlobalParamCount(), 1);
}

// A system name of one character (or a master path whose last part is one) leaves an empty base
// that still names a file: "<directory>/_.zyrgp". Only an empty name tries no file.
TEST(GlobalParamsOfASystem, AOneCharacterNameReadsTheFileOfAnEmptyBase)
{
    struct Case {
        const char* name;
        const char* systemName;  // null: the master path below
        bool master;
        int result;
    };
    const Case cases[] = {
        {"system named m", "m", false, 0},
        {"master path ending in m", nullptr, true, 0},
        {"empty system name", "", false, -102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentSystem system;
        WorkDir work;
        SetInputDir(system.get(), work.dir());
        if (c.systemName) SetSystemName(system.get(), c.systemName, nullptr);
        work.write("_.zyrgp", Document(Parameter(1, "k", "2")));
        ScopedCapture capture;
        const std::string master = std::string(work.dir()) + "/m";
        char message[GP_MESSAGE_SIZE] = "";
        const int rc = c.master ? ReadGlobalParamFile(system.get(), master.c_str(), nullptr, 1, message)
                                : ZyrReadGPFile(system.get());
        ASSERT_EQ(rc, c.result) << capture.all();
        if (rc != 0) continue;
        ASSERT_EQ(EvaluateGlobalParams(system.get(), 1, message), 0) << message;
        EXPECT_EQ(Real("k"), 2);
    }
}

TEST(GlobalParamsOfASystem, SettersAndQueries)
{
    CurrentSystem system;
    EXPECT_EQ(SetRealGlobalParam("u", 1, 0), -200);
    EXPECT_EQ(SetIntGlobalParam("i", 7, 1), 0);
    EXPECT_EQ(Real("i"), 7);
    EXPECT_EQ(SetTextGlobalParam("t", "v", 1), 0);
    // A name of the other list is not redefined, and nothing changes.
    EXPECT_EQ(SetRealGlobalParam("t", 2, 1), -200);
    EXPECT_EQ(SetTextGlobalParam("i", "w", 1), -200);
    EXPECT_EQ(GetGlobalParamCount(), 1);
    EXPECT_EQ(Real("i"), 7);
    char message[GP_MESSAGE_SIZE];
    EXPECT_EQ(DefineGlobalParam(system.get(), "d", "1", 1, message), 0);
    EXPECT_EQ(DefineGlobalParam(system.get(), "d", "2", 1, message), 0);  // ignored
    EXPECT_EQ(DefineGlobalParam(system.get(), "q", "2", 4, message), 0);  // ignored type
    double v = 0;
    EXPECT_EQ(GetRealGlobalParam("d", &v), 0);  // declared, never evaluated
    int count = 0;
    char** names = GetGlobalParamNames(&count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[1], "d");
    EXPECT_STREQ(system->globalParams->numericExpressions[1], "1");
    // The lists grow past their first ten entries.
    for (int k = 0; k < 25; ++k) SetRealGlobalParam(("g" + std::to_string(k)).c_str(), k, 1);
    EXPECT_EQ(Real("g24"), 24);
    EXPECT_EQ(GetGlobalParamValues(&count)[count - 1], 24);

    ScopedCapture capture;
    EXPECT_EQ(EvaluateGlobalExpression("2*", &v), -100);
    EXPECT_NE(capture.all(stderr).find("\nUnable to interpret the value for expression '2*'.\n"), std::string::npos);
    EXPECT_EQ(EvaluateGlobalExpression(nullptr, &v), -100);
}

TEST(GlobalParamsOfASystem, ReferencesThatProduceEachOtherEnd)
{
    CurrentSystem system;
    SetTextGlobalParam("a", "${b}", 1);
    SetTextGlobalParam("b", "${a}", 1);
    std::string s = Expanded("${a}");
    EXPECT_TRUE(s == "${a}" || s == "${b}") << s;
}

// A text parameter that refers to itself, in its own case or another, stays as written, and a
// reference to it from another text takes its value once: the replacement ignores case, so a self
// reference in another case would otherwise be replaced into itself until the replacement cap.
TEST(GlobalParamsOfASystem, SelfReferencesInAnyCaseAreSubstitutedOnce)
{
    struct Case {
        const char* value;      // the value of "tables"
        const char* reference;  // a text that refers to it
        const char* expanded;   // that text expanded: the value substituted once
    };
    const Case cases[] = {
        {"${tables}/v2", "${tables}/cell_ocv.tab", "${tables}/v2/cell_ocv.tab"},
        {"${TABLES}/v2", "${tables}/cell_ocv.tab", "${TABLES}/v2/cell_ocv.tab"},
        {"${Tables}/v2", "${TABLES}/cell_ocv.tab", "${Tables}/v2/cell_ocv.tab"},
        {"x/${tAbLeS}", "${tables}", "x/${tAbLeS}"},
    };
    for (const Case& c : cases) {
        GPRun run;
        run.gp(Parameter(3, "tables", c.value) + Parameter(3, "other", "o"));
        ASSERT_EQ(run.read(), 0) << c.value;
        char message[GP_MESSAGE_SIZE] = "";
        ASSERT_EQ(run.evaluate(message), 0) << c.value;
        char* text = nullptr;
        ASSERT_EQ(GetTextGlobalParam("tables", &text), 1) << c.value;
        EXPECT_STREQ(text, c.value);
        EXPECT_EQ(Expanded(c.reference), c.expanded) << c.value;
        // Other references in the same text are still replaced.
        EXPECT_EQ(Expanded((std::string(c.reference) + "${OTHER}").c_str()), std::string(c.expanded) + "o")
            << c.value;
    }
}

// A parameter defined twice in one reading keeps the definition that was used before (the first,
// or one the host set before the file was read; of two VALUE elements of one record the last),
// and a warning on the error stream names it, both places and the value used.
TEST(GlobalParamsOfASystem, AParameterDefinedTwiceIsNamedWithBothPlacesAndTheValueUsed)
{
    struct Case {
        const char* label;
        const char* file;     // written into the work directory
        std::string text;     // its content
        double hostValue;     // set before the reading when not NaN
        double used;          // the value of T_AMB afterwards
        std::string warning;  // on the error stream, % standing for the file's path
    };
    const double none = std::nan("");
    const Case cases[] = {
        // Records on lines 4, 9, 14; their values on lines 7, 12, 17.
        {"two records", "Marrowfen_ZYR2SL_.zyrgp",
         Document(Parameter(1, "T_AMB", "25") + Parameter(1, "x", "1") + Parameter(1, "T_AMB", "40")), none, 25,
         "The global parameter T_AMB is defined twice: by the global-parameter file %, line 7 as '25' and by the "
         "global-parameter file %, line 17 as '40'; the first, '25', is used.\n"},
        {"two lines", "Marrowfen_ZYR2SL_.gp",
         "# integer parameters\n# real parameters\nT_AMB Air 25 0 1 0 degC\nT_AMB Air 2*20 0 1 0 degC\n"
         "# text parameters\n",
         none, 25,
         "The global parameter T_AMB is defined twice: by the global-parameter file %, line 3 as '25' and by the "
         "global-parameter file %, line 4 as '2*20'; the first, '25', is used.\n"},
        {"set by the host", "Marrowfen_ZYR2SL_.zyrgp",
         Document(Parameter(1, "T_AMB", "25") + Parameter(1, "T_AMB", "40")), 30, 30,
         "The global parameter T_AMB is defined twice: by the global-parameter file %, line 7 as '25' and by the "
         "global-parameter file %, line 12 as '40'; neither is used, the value set before the file was read "
         "stays.\n"},
        {"two values", "Marrowfen_ZYR2SL_.zyrgp",
         Document("\t<PARAMETER>\n\t\t<TYPE>1</TYPE>\n\t\t<VALUE>25</VALUE>\n\t\t<VARNAME>T_AMB</VARNAME>\n"
                  "\t\t<VALUE>40</VALUE>\n\t</PARAMETER>\n"),
         none, 40,
         "The global-parameter file %, line 4: the record of 'T_AMB' has 2 VALUE elements, on line 6 ('25') and "
         "line 8 ('40'); the last, '40', is used.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GPRun run;
        run.work.write(c.file, c.text);
        if (!std::isnan(c.hostValue)) {
            ASSERT_EQ(SetRealGlobalParam("T_AMB", c.hostValue, 1), 0);
        }
        ScopedCapture capture;
        ASSERT_EQ(run.read(), 0);
        char message[GP_MESSAGE_SIZE] = "";
        EXPECT_EQ(run.evaluate(message), 0);
        EXPECT_EQ(Real("T_AMB"), c.used);
        const std::string warning = WithPath(c.warning, std::string(run.work.dir()) + "/" + c.file);
        EXPECT_NE(capture.all(stderr).find(warning), std::string::npos) << capture.all(stderr);
    }
}

// A name that differs only in case from another of the file (either list, either form of the
// file) refuses the file before it defines anything, with a sentence per pair naming both and
// their places: every reference, whichever spelling it uses, would take the one defined first. A
// name the host set before, spelt in another case by the file, is the same parameter: the file is
// read and the host's value stands, as for a name spelt alike.
TEST(GlobalParamsOfASystem, NamesThatDifferOnlyInCaseRefuseTheFile)
{
    const std::string road = "# integer parameters\n# real parameters\n";
    struct Case {
        const char* label;
        const char* file;
        std::string text;
        const char* hostName;  // set by the host before the reading, or null
        std::string said;      // % stands for the file's path
    };
    const Case cases[] = {
        {"text file, real", "Marrowfen_ZYR2SL_.gp",
         road + "KK Other_rate 3 0 10 3 1/s\nkk Decay_rate 0.5 0 10 0.5 1/s\n# text parameters\n", nullptr,
         "The global parameter kk of the global-parameter file %, line 4 differs only in case from KK of the "
         "global-parameter file %, line 3: references to global parameters do not tell the two apart.\n"},
        {"text file, texts", "Marrowfen_ZYR2SL_.gp",
         road + "# text parameters\nDIR D /a /a\nx X 1 1\ndir D /b /b\n", nullptr,
         "The global parameter dir of the global-parameter file %, line 6 differs only in case from DIR of the "
         "global-parameter file %, line 4: references to global parameters do not tell the two apart.\n"},
        {"XML file, a number and a text", "Marrowfen_ZYR2SL_.zyrgp",
         Document(Parameter(1, "Rate", "1") + Parameter(3, "rate", "x") + Parameter(1, "Rate", "2")), nullptr,
         "The global parameter rate of the global-parameter file %, line 12 differs only in case from Rate of "
         "the global-parameter file %, line 7: references to global parameters do not tell the two apart.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GPRun run;
        run.work.write(c.file, c.text);
        if (c.hostName) {
            ASSERT_EQ(SetRealGlobalParam(c.hostName, 30, 1), 0);
        }
        ScopedCapture capture;
        EXPECT_EQ(run.read(), ZYR_READ_FAILED);
        const std::string said = WithPath(c.said, std::string(run.work.dir()) + "/" + c.file);
        EXPECT_NE(capture.all(stderr).find(said), std::string::npos) << capture.all(stderr);
        // Nothing of the file was defined.
        EXPECT_EQ(StoredCount(run), c.hostName ? 1 : 0);
    }
    {
        GPRun run;
        run.gp(Parameter(1, "t_amb", "25") + Parameter(1, "other", "2"));
        ASSERT_EQ(SetRealGlobalParam("T_AMB", 30, 1), 0);
        ScopedCapture capture;
        ASSERT_EQ(run.read(), 0);
        EXPECT_EQ(capture.all(stderr).find("differs only in case"), std::string::npos) << capture.all(stderr);
        EXPECT_EQ(StoredCount(run), 2);
        char message[GP_MESSAGE_SIZE] = "";
        ASSERT_EQ(run.evaluate(message), 0);
        EXPECT_EQ(Real("T_AMB"), 30);
        EXPECT_EQ(Real("other"), 2);
    }
    // Names that are the same, or differ by more than case, are read as ever.
    GPRun run;
    run.gp(Parameter(1, "rate", "1") + Parameter(1, "rate2", "2") + Parameter(1, "rate", "3"));
    ASSERT_EQ(run.read(), 0);
    char message[GP_MESSAGE_SIZE] = "";
    ASSERT_EQ(run.evaluate(message), 0);
    EXPECT_EQ(Real("rate"), 1);
    EXPECT_EQ(Real("rate2"), 2);
}

// A record of the XML file that cannot define a parameter a value could use is passed over, and
// a warning names its line and why, so that the failure of a value that uses it is not the
// first word of it. The record after it is read as before.
TEST(GlobalParamsOfASystem, RecordsThatDefineNothingAreNamedWithTheirLine)
{
    const std::pair<std::string, std::string> cases[] = {
        {"\t<PARAMETER>\n\t\t<VARNAME>T_AMB</VARNAME>\n\t\t<VALUE>25</VALUE>\n\t</PARAMETER>\n",
         "the record of 'T_AMB' has no TYPE (1 real, 2 integer, 3 text); it is skipped."},
        {Parameter(4, "T_AMB", "25"),
         "the record of 'T_AMB' has the TYPE '4', which is not 1 (real), 2 (integer) or 3 (text); it is skipped."},
        {"\t<PARAMETER>\n\t\t<TYPE>1</TYPE>\n\t\t<VALUE>25</VALUE>\n\t</PARAMETER>\n",
         "the record has no VARNAME; it is skipped."},
        {Parameter(3, "   ", "_v1"), "the record of '   ' has no VARNAME; it is skipped."},
        {Parameter(1, " \t ", "25"), "the record of ' \t ' has no VARNAME; it is skipped."},
    };
    for (const auto& [record, why] : cases) {
        SCOPED_TRACE(why);
        GPRun run;
        run.gp(record + Parameter(1, "after", "2"));
        ScopedCapture capture;
        ASSERT_EQ(run.read(), 0);
        char message[GP_MESSAGE_SIZE] = "";
        EXPECT_EQ(run.evaluate(message), 0);
        int count = 0;
        char** names = GetGlobalParamNames(&count);
        ASSERT_EQ(count, 1);
        EXPECT_STREQ(names[0], "after");
        EXPECT_EQ(Real("after"), 2);
        EXPECT_NE(capture.all(stderr).find(std::string("The global-parameter file ") + run.work.dir() +
                                           "/Marrowfen_ZYR2SL_.zyrgp, line 4: " + why + "\n"),
                  std::string::npos)
            << capture.all(stderr);
    }
}

// A name with blanks in it is a name like any other: the parameter is defined under it as
// written, a text value refers to it with the blanks, and nothing is said of it.
TEST(GlobalParamsOfASystem, NamesWithBlanksAreDefined)
{
    GPRun run;
    run.gp(Parameter(3, "my dir", "/data") + Parameter(3, "file", "${my dir}/x.txt") +
           Parameter(1, " T_AMB ", "25") + Parameter(1, "after", "2"));
    ScopedCapture capture;
    ASSERT_EQ(run.read(), 0);
    char message[GP_MESSAGE_SIZE] = "";
    EXPECT_EQ(run.evaluate(message), 0);
    char* text = nullptr;
    ASSERT_EQ(GetTextGlobalParam("my dir", &text), 1);
    EXPECT_STREQ(text, "/data");
    ASSERT_EQ(GetTextGlobalParam("file", &text), 1);
    EXPECT_STREQ(text, "/data/x.txt");
    EXPECT_EQ(Expanded("${My Dir}/y.txt"), "/data/y.txt");
    EXPECT_EQ(Real(" T_AMB "), 25);
    double v = 0;
    EXPECT_EQ(GetRealGlobalParam("T_AMB", &v), 0);  // the blanks belong to the name
    EXPECT_EQ(Real("after"), 2);
    EXPECT_EQ(capture.all(stderr), "");
}

// The numeric list does not keep whether a parameter was integer or real: an integer parameter
// holds its value as evaluated, with a fraction or beyond the range of int (it is truncated,
// or refused, where the parameter file wants an integer), as a real one does, and nothing is said.
TEST(GlobalParamsOfASystem, IntegerParametersHoldTheirValueAsEvaluated)
{
    struct Case {
        const char* value;
        double held;
    };
    const Case cases[] = {
        {"3.7", 3.7},         {"-0.5", -0.5},        {"1e10", 1e10},          {"2147483648", 2147483648.0},
        {"-2147483649", -2147483649.0}, {"2*1.5", 3}, {"-2147483648", -2147483648.0}, {"7/2", 3.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        for (const bool xml : {false, true}) {
            GPRun run;
            if (xml)
                run.gp(Parameter(2, "NN", c.value) + Parameter(1, "r", c.value));
            else
                run.work.write("Marrowfen_ZYR2SL_.gp", std::string("# integer parameters\nNN Count ") + c.value +
                                                           " 0 10 3\n# real parameters\nr R " + c.value +
                                                           " 0 1 0 m\n# text parameters\n");
            ASSERT_EQ(run.read(), 0);
            char message[GP_MESSAGE_SIZE] = "";
            ScopedCapture capture;
            EXPECT_EQ(run.evaluate(message), 0);
            EXPECT_EQ(Real("NN"), c.held);
            EXPECT_EQ(Real("r"), c.held);
            EXPECT_EQ(capture.all(stderr), "");
        }
    }
}

// A numeric parameter whose expression gives a number that is not finite is left without a
// value, and the error stream names it, its file and line, its text and the number; a value of
// the parameter file that uses it then fails and blames it. The largest finite values are taken.
TEST(GlobalParamsOfASystem, AParameterThatIsNotFiniteIsRefusedWithItsFileAndLine)
{
    struct Case {
        const char* value;
        const char* gives;  // null: taken
    };
    const Case cases[] = {{"1e308*10", "inf"}, {"exp(709)*10", "inf"}, {"-1e308*10", "-inf"}, {"1e308*1.7", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        for (const bool xml : {false, true}) {
            GPRun run;
            // The parameter's value stands on line 3 of the text file, line 7 of the XML file.
            if (xml)
                run.gp(Parameter(1, "Q_NOM", c.value) + Parameter(1, "after", "2"));
            else
                run.work.write("Marrowfen_ZYR2SL_.gp", std::string("# integer parameters\n# real parameters\nQ_NOM Q ") +
                                                           c.value + " 0 1 0 Ah\nafter A 2 0 1 0 m\n# text parameters\n");
            ASSERT_EQ(run.read(), 0);
            char message[GP_MESSAGE_SIZE] = "";
            ScopedCapture capture;
            EXPECT_EQ(run.evaluate(message), c.gives ? -200 : 0);
            EXPECT_EQ(IsGlobalParamDefined(0), c.gives ? 0 : 1);
            EXPECT_EQ(Real("after"), 2);  // the others are evaluated all the same
            if (!c.gives) {
                EXPECT_EQ(Real("Q_NOM"), 1.7e308);
                EXPECT_EQ(capture.all(stderr), "");
                continue;
            }
            const std::string file = std::string(run.work.dir()) +
                                     (xml ? "/Marrowfen_ZYR2SL_.zyrgp, line 7" : "/Marrowfen_ZYR2SL_.gp, line 3");
            EXPECT_EQ(capture.all(stderr), "The global parameter Q_NOM of the global-parameter file " + file +
                                               ", has the value '" + c.value + "', which gives " + c.gives +
                                               ", not a finite number.\n");
            double v = 0;
            EXPECT_NE(EvaluateGlobalExpression("Q_NOM*2", &v), 0);
            EXPECT_EQ(zyr::runtime::UnusableGlobalParamsIn("Q_NOM*2"),
                      ", because the global parameter Q_NOM of the global-parameter file " + file + ", has the value '" +
                          c.value + "', which cannot be used");
        }
    }
}

// A signal that the host forwards stops the reading of the global-parameter file, which fails and
// says so. A stop requested through the interface does not: the file is read whole, and the
// stop waits for the next step.
TEST(GlobalParamsOfASystem, AReadingStopsOnAForwardedInterruptOnly)
{
    std::string lines;
    for (int k = 0; k < 5000; ++k) lines += "r" + std::to_string(k) + " R 1 0 1 0 m\n";
    const std::pair<const char*, std::string> files[] = {
        {"Marrowfen_ZYR2SL_.zyrgp", Document(Parameter(1, "a", "1"))},
        {"Marrowfen_ZYR2SL_.gp", "# integer parameters\n# real parameters\n" + lines + "# text parameters\n"},
    };
    for (const auto& [file, text] : files) {
        SCOPED_TRACE(file);
        struct Case {
            int interrupt, stopRequest;
        };
        for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
            SCOPED_TRACE(testing::Message() << "interrupt " << c.interrupt << ", stop request " << c.stopRequest);
            const bool stop = c.interrupt != 0;
            GPRun run;
            run.work.write(file, text);
            *zyr::runtime::GlobalParamReadingInterrupt() = c.interrupt;
            run.system->stopRequest = c.stopRequest;
            ScopedCapture capture;
            EXPECT_EQ(run.read(), stop ? -102 : 0);
            *zyr::runtime::GlobalParamReadingInterrupt() = 0;
            const std::string said = std::string("The global-parameter file ") + run.work.dir() + "/" + file +
                                     " was read only in part: the run was asked to stop.\n";
            EXPECT_EQ(capture.all(stderr).find(said) != std::string::npos, stop) << capture.all(stderr);
            EXPECT_EQ(run.system->stopRequest, c.stopRequest);
        }
    }
}

}  // namespace

namespace {

// An empty text is a value on every road that can carry one: every reference to it, and a text
// that names it, becomes the empty string, and a host asking for it gets "" (never a null
// pointer, nor the reference left as written). The same file with the value _v1 gives its own.
TEST(GlobalParamsOfASystem, AnEmptyTextIsAValueOnEveryRoad)
{
    const std::string rest =
        Parameter(3, "OCV_TABLE", "cell_ocv${TABLE_SUFFIX}.tab") + Parameter(3, "ALIAS", "TABLE_SUFFIX");
    const std::string withoutValue =
        "\t<PARAMETER EVAL_ORDER=\"-1\">\n\t\t<TYPE>3</TYPE>\n\t\t<VARNAME>TABLE_SUFFIX</VARNAME>\n\t</PARAMETER>\n";
    // The file as the writer writes a text of the given value.
    const auto written = [](const char* value) {
        zyr::test::TempDir temp("zyr_gp_empty");
        GPParameterList list{};
        GPParameterListAdd(&list, GPParameterNewText("TABLE_SUFFIX", "suffix", value, "", nullptr, nullptr));
        EXPECT_EQ(GPWriteXMLFile("m", temp.path().c_str(), "", &list), 0);
        GPParameterListFreeItems(&list);
        free(list.items);
        std::ifstream in(temp.file("m_.zyrgp"));
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t open = text.find("\t<PARAMETER");
        const size_t close = text.find("</GLOBAL_PARAMS_LIST>");
        return open == std::string::npos ? std::string() : text.substr(open, close - open);
    };
    struct Case {
        const char* road;
        std::string suffixRecord;  // the file's record of TABLE_SUFFIX
        const char* hostValue;     // set by the host before reading, when set
        bool hostSets;
        std::string suffix;  // what TABLE_SUFFIX is
    };
    const Case cases[] = {
        {"an empty VALUE element", Parameter(3, "TABLE_SUFFIX", ""), nullptr, false, ""},
        {"a VALUE element closed at once", Parameter(3, "TABLE_SUFFIX", "REPLACE"), nullptr, false, ""},
        {"a record without VALUE", withoutValue, nullptr, false, ""},
        {"the file the writer writes for the empty text", written(""), nullptr, false, ""},
        {"the host sets the empty text", Parameter(3, "TABLE_SUFFIX", "_v1"), "", true, ""},
        {"the host sets no text", Parameter(3, "TABLE_SUFFIX", "_v1"), nullptr, true, ""},
        {"the value _v1", Parameter(3, "TABLE_SUFFIX", "_v1"), nullptr, false, "_v1"},
        {"the file the writer writes for _v1", written("_v1"), nullptr, false, "_v1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        GPRun run;
        std::string record = c.suffixRecord;
        if (const size_t at = record.find("<VALUE>REPLACE</VALUE>"); at != std::string::npos)
            record.replace(at, std::strlen("<VALUE>REPLACE</VALUE>"), "<VALUE/>");
        run.gp(record + rest);
        if (c.hostSets) {
            ASSERT_EQ(SetTextGlobalParam("TABLE_SUFFIX", c.hostValue, 1), 0);
        }
        ASSERT_EQ(run.read(), 0);
        char message[GP_MESSAGE_SIZE] = "";
        ASSERT_EQ(run.evaluate(message), 0) << message;
        const std::string table = "cell_ocv" + c.suffix + ".tab";
        char* text = nullptr;
        ASSERT_EQ(GetTextGlobalParam("TABLE_SUFFIX", &text), 1);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.suffix);
        for (const char* name : {"OCV_TABLE", "ALIAS"}) {
            text = nullptr;
            ASSERT_EQ(GetTextGlobalParam(name, &text), 1) << name;
            ASSERT_NE(text, nullptr) << name;
        }
        GetTextGlobalParam("OCV_TABLE", &text);
        EXPECT_EQ(std::string(text), table);
        GetTextGlobalParam("ALIAS", &text);
        EXPECT_EQ(std::string(text), c.suffix);
        EXPECT_EQ(Expanded("cell_ocv${TABLE_SUFFIX}.tab"), table);
        EXPECT_EQ(Expanded("${ocv_table}"), table);
        EXPECT_EQ(Expanded("TABLE_SUFFIX"), c.suffix);
    }
    // A number with an empty value is still no number: its evaluation fails, named with its file.
    GPRun run;
    run.gp(Parameter(1, "r", ""));
    ASSERT_EQ(run.read(), 0);
    char message[GP_MESSAGE_SIZE] = "";
    ScopedCapture capture;
    EXPECT_EQ(run.evaluate(message), ZYR_PARAMETERS_FAILED);
    EXPECT_EQ(IsGlobalParamDefined(0), 0);
    EXPECT_NE(capture.all(stderr).find("The global parameter r of the global-parameter file"), std::string::npos)
        << capture.all();
}

// A text whose expansion is refused has no value, and neither has a text that refers to it, in
// any case, directly or through others, listed before or after it, or that is its name: the
// reference would stay as written, a value no one meant (a path, say). A text that refers to none
// of them, or mentions a name without referring to it, keeps its value; the evaluation fails.
TEST(GlobalParamsOfASystem, ATextThatRefersToARefusedTextIsRefused)
{
    CurrentSystem system;
    const std::string mebibyte(1 << 20, 'x');
    struct Definition {
        const char* name;
        std::string value;
        const char* expected;  // null: refused
    };
    const Definition definitions[] = {
        {"early", "${BIG}/x", nullptr},  // refers to a text listed after it
        {"b", mebibyte, mebibyte.c_str()},
        {"big", "${b}${b}${b}${b}${b}", nullptr},  // 5 MiB: longer than an expansion may make
        {"t", "${big}${big}", nullptr},
        {"u", "${T}/cell.tab", nullptr},
        {"whole", "big", nullptr},  // a text that names a text takes its value
        {"viaEarly", "${early}", nullptr},
        {"viaWhole", "${whole}/x", nullptr},  // took whole's value, the name big, before whole was refused
        {"d", "/data", "/data"},
        {"path", "${d}/x", "/data/x"},
        {"mention", "big/x", "big/x"},
        {"unknown", "${nothing}/x", "${nothing}/x"},
    };
    char message[GP_MESSAGE_SIZE] = "";
    for (const Definition& d : definitions)
        ASSERT_EQ(DefineGlobalParam(system.get(), d.name, d.value.c_str(), 3, message), 0) << d.name;
    // A chain of 2000 texts, each referring to the one listed after it, the last to t.
    const int chain = 2000;
    for (int i = 0; i < chain; ++i) {
        const std::string next = i + 1 < chain ? "${r" + std::to_string(i + 1) + "}" : "${t}";
        ASSERT_EQ(DefineGlobalParam(system.get(), ("r" + std::to_string(i)).c_str(), (next + "/r").c_str(), 3, message),
                  0);
    }
    {
        ScopedCapture capture;
        EXPECT_EQ(EvaluateGlobalParams(system.get(), 1, message), ZYR_PARAMETERS_FAILED);
        const std::string said = capture.all(stderr);
        EXPECT_NE(said.find("The text global parameter t cannot be expanded: its value '${big}${big}' refers to the "
                            "text global parameter big, whose value was refused.\n"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("The text global parameter early cannot be expanded: its value '${BIG}/x' refers to the "
                            "text global parameter big, whose value was refused.\n"),
                  std::string::npos)
            << said;
    }
    for (const Definition& d : definitions) {
        SCOPED_TRACE(d.name);
        char* value = nullptr;
        EXPECT_EQ(GetTextGlobalParam(d.name, &value), d.expected ? 1 : 0);
        const std::string reference = std::string("${") + d.name + "}/cell.tab";
        ScopedCapture capture;
        if (d.expected) {
            ASSERT_NE(value, nullptr);
            EXPECT_STREQ(value, d.expected);
            EXPECT_EQ(Expanded(reference.c_str()), d.expected + std::string("/cell.tab"));
            EXPECT_EQ(capture.all(), "");
        } else {
            EXPECT_EQ(value, nullptr);
            EXPECT_EQ(Expanded(reference.c_str()), "<null>");
            EXPECT_EQ(capture.all(stderr), "The text '" + reference +
                                               "' cannot be expanded: it refers to the text "
                                               "global parameter " +
                                               d.name + ", whose value was refused.\n");
        }
    }
    for (int i : {0, 1, chain / 2, chain - 1}) {
        char* value = nullptr;
        EXPECT_EQ(GetTextGlobalParam(("r" + std::to_string(i)).c_str(), &value), 0) << i;
    }
    ScopedCapture capture;
    EXPECT_EQ(Expanded("BIG"), "<null>");  // a text that is the refused one's name
    EXPECT_EQ(Expanded("${path} and ${D}"), "/data/x and /data");
}

}  // namespace
