// The global-parameter store's name lookups: exact names for definitions, setters and
// queries; names without regard to case, first in list order, for the expression parser; and a
// large set of chained definitions loaded as a run loads it.

#include "core/global_params.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "numerics/expressions/expression_handles.h"
#include "core/file_names.h"
#include "params/global_params_read.h"
#include "tests/support/capture_sink.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zyr::test::CurrentSystem;

int EndsName(char c) { return !(isalnum(static_cast<unsigned char>(c)) || c == '_'); }

double Evaluate(const char* text)
{
    int handle = expinit(text, 0, nullptr);
    EXPECT_GE(handle, 0) << text;
    double value = -999.0;
    EXPECT_EQ(expeval(&handle, nullptr, &value), 1) << text;
    expfree(&handle);
    return value;
}

TEST(GlobalParams, ExactNamesForDefinitionsAndQueries)
{
    CurrentSystem system;
    char message[GP_MESSAGE_SIZE];
    EXPECT_EQ(DefineGlobalParam(system.get(), "Rate", "2", 1, message), 0);
    EXPECT_EQ(DefineGlobalParam(system.get(), "rate2", "3", 1, message), 0);
    EXPECT_EQ(DefineGlobalParam(system.get(), "Dir", "/a", 3, message), 0);
    // The first definition of a name wins, across both lists.
    EXPECT_EQ(DefineGlobalParam(system.get(), "Rate", "9", 1, message), 0);
    EXPECT_EQ(DefineGlobalParam(system.get(), "Dir", "7", 1, message), 0);
    EXPECT_STREQ(message, "");
    EXPECT_EQ(GetGlobalParamCount(), 2);

    EXPECT_EQ(SetRealGlobalParam("Rate", 4.0, 0), 0);
    EXPECT_EQ(SetRealGlobalParam("RATE", 5.0, 0), ZYR_PARAMETERS_FAILED);  // not defined, not made
    EXPECT_EQ(SetRealGlobalParam("Dir", 5.0, 1), ZYR_PARAMETERS_FAILED);   // a text stays a text
    EXPECT_EQ(SetRealGlobalParam("New", 6.0, 1), 0);
    double value = 0.0;
    EXPECT_EQ(GetRealGlobalParam("Rate", &value), 1);
    EXPECT_EQ(value, 4.0);
    EXPECT_EQ(GetRealGlobalParam("rate2", &value), 0);  // declared, not evaluated yet
    EXPECT_EQ(GetRealGlobalParam("rate", &value), 0);   // no such name
    EXPECT_EQ(GetRealGlobalParam("New", &value), 1);
    EXPECT_EQ(value, 6.0);
    EXPECT_EQ(GetGlobalParamCount(), 3);

    // After a release the names are gone with the lists.
    ClearGlobalParams();
    EXPECT_EQ(GetRealGlobalParam("Rate", &value), 0);
    EXPECT_EQ(DefineGlobalParam(system.get(), "Rate", "1", 1, message), 0);
    EXPECT_EQ(GetGlobalParamCount(), 1);
}

// The arrays of each list grow together by 10 entries whenever the count reaches the capacity.
TEST(GlobalParams, ListsGrowByTenEntries)
{
    struct Case {
        int count;
        int capacity;
    };
    for (const Case c : {Case{1, 10}, Case{10, 10}, Case{11, 20}, Case{35, 40}, Case{100, 100}}) {
        SCOPED_TRACE(c.count);
        CurrentSystem system;
        char message[GP_MESSAGE_SIZE];
        for (int i = 0; i < c.count; ++i) {
            const std::string name = std::to_string(i);
            ASSERT_EQ(DefineGlobalParam(system.get(), ("n" + name).c_str(), "1", 1, message), 0);
            ASSERT_EQ(DefineGlobalParam(system.get(), ("t" + name).c_str(), "x", 3, message), 0);
        }
        const ZYRGlobalParams* gp = system->globalParams;
        EXPECT_EQ(gp->numericCount, c.count);
        EXPECT_EQ(gp->numericCapacity, c.capacity);
        EXPECT_EQ(gp->textCount, c.count);
        EXPECT_EQ(gp->textCapacity, c.capacity);
    }
}

// The parser takes the first parameter in list order whose name, without regard to case,
// is the whole name at that point of the text.
TEST(GlobalParams, ParserLookupTakesTheFirstMatchInListOrder)
{
    CurrentSystem system;
    for (const char* name : {"ab", "AB_c", "a", "x.y", "x"}) ASSERT_EQ(SetRealGlobalParam(name, 0.0, 1), 0);
    // A name that differs from one of them only in case is refused: both spellings find "ab".
    EXPECT_EQ(SetRealGlobalParam("Ab", 5.0, 1), ZYR_PARAMETERS_FAILED);
    const auto at = [](const char* text) { return FindGlobalParamAt(text, EndsName); };
    EXPECT_EQ(at("AB+1"), 0);
    EXPECT_EQ(at("ab_c*2"), 1);  // the longer name, ended by '*'
    EXPECT_EQ(at("ab_cd"), -1);  // no name ends there
    EXPECT_EQ(at("A"), 2);       // ended by the end of the text
    EXPECT_EQ(at("x.y+1"), 3);   // "x" ends at '.' too, but "x.y" comes first
    EXPECT_EQ(at("x.z"), 4);
    EXPECT_EQ(at("X-1"), 4);
    EXPECT_EQ(at("b"), -1);
    EXPECT_EQ(at(""), -1);

    SetRealGlobalParam("ab", 2.0, 0);
    SetRealGlobalParam("x.y", 7.0, 0);
    SetRealGlobalParam("x", 3.0, 0);
    EXPECT_EQ(Evaluate("AB*10+Ab"), 22.0);
    EXPECT_EQ(Evaluate("X*2"), 6.0);
    EXPECT_EQ(Evaluate("x.y+ab_c"), 7.0);
}

// A name that differs from a defined one only in case is refused, in either list and whichever
// list the first is in, by a definition and by the host's setters, with a message that names
// both; nothing changes. The exact name of a parameter is still passed over (the first
// definition wins) without a word.
TEST(GlobalParams, NamesThatDifferOnlyInCaseAreRefused)
{
    struct Case {
        const char* first;
        int firstType;
        const char* second;
        int secondType;
    };
    const Case cases[] = {{"KK", 1, "kk", 1}, {"kk", 2, "KK", 1}, {"DIR", 3, "dir", 3}, {"Dir", 3, "dIR", 1},
                          {"rate", 1, "Rate", 3}, {"a_B.c", 1, "A_b.C", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        CurrentSystem system;
        char message[GP_MESSAGE_SIZE] = "";
        ASSERT_EQ(DefineGlobalParam(system.get(), c.first, "1", c.firstType, message), 0);
        ASSERT_EQ(DefineGlobalParam(system.get(), c.first, "2", c.secondType, message), 0);
        EXPECT_STREQ(message, "");
        EXPECT_EQ(DefineGlobalParam(system.get(), c.second, "3", c.secondType, message), ZYR_PARAMETERS_FAILED);
        EXPECT_EQ(std::string(message), std::string("The global parameter ") + c.second +
                                            " is not defined: its name differs only in case from " + c.first +
                                            ", defined before, and references to global parameters do not tell "
                                            "the two apart.\n");
        EXPECT_EQ(zyr::runtime::GlobalParamCaseTwin(system.get(), c.second), c.first);
        EXPECT_EQ(zyr::runtime::GlobalParamCaseTwin(system.get(), c.first), "");
        {
            zyr::test::ScopedCapture capture;
            EXPECT_EQ(SetRealGlobalParam(c.second, 4.0, 1), ZYR_PARAMETERS_FAILED);
            EXPECT_EQ(SetTextGlobalParam(c.second, "t", 1), ZYR_PARAMETERS_FAILED);
            EXPECT_NE(capture.all(stderr).find("differs only in case from " + std::string(c.first)), std::string::npos);
        }
        EXPECT_EQ(system->globalParams->numericCount + system->globalParams->textCount, 1);
        EXPECT_EQ(GetRealGlobalParam(c.second, nullptr), 0);
    }
}

std::string Expanded(const char* text)
{
    char* e = ExpandGlobalText(text);
    std::string s = e ? e : "<null>";
    free(e);
    return s;
}

// A name that is empty or blank names no parameter: every road that defines or sets one refuses
// it and the store stays as it was, so an empty text (a suffix left empty) keeps its own value
// and its references expand to it; names with blanks inside stay names.
TEST(GlobalParams, EmptyOrBlankNameIsRefusedOnEveryRoad)
{
    using Road = std::function<int(ZYRSystem*)>;
    char message[GP_MESSAGE_SIZE] = "";
    struct Case {
        const char* name;
        const char* road;
        Road set;
    };
    std::vector<Case> cases;
    for (const char* name : {"", " ", "   ", "\t", " \n "}) {
        cases.push_back({name, "define a text", [name, &message](ZYRSystem* s) {
                             return DefineGlobalParam(s, name, "_v1", 3, message);
                         }});
        cases.push_back({name, "define a number", [name, &message](ZYRSystem* s) {
                             return DefineGlobalParam(s, name, "2", 1, message);
                         }});
        cases.push_back({name, "set a text", [name](ZYRSystem*) { return SetTextGlobalParam(name, "_v1", 1); }});
        cases.push_back({name, "set a text, defined only", [name](ZYRSystem*) {
                             return SetTextGlobalParam(name, "_v1", 0);
                         }});
        cases.push_back({name, "set a real", [name](ZYRSystem*) { return SetRealGlobalParam(name, 2.0, 1); }});
        cases.push_back({name, "set an integer", [name](ZYRSystem*) { return SetIntGlobalParam(name, 2, 1); }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.road) + " named '" + c.name + "'");
        CurrentSystem system;
        ASSERT_EQ(DefineGlobalParam(system.get(), "TABLE_SUFFIX", nullptr, 3, message), 0);
        ASSERT_EQ(DefineGlobalParam(system.get(), "OCV_TABLE", "cell_ocv${TABLE_SUFFIX}.tab", 3, message), 0);
        ASSERT_EQ(DefineGlobalParam(system.get(), "Rate", "1", 1, message), 0);
        message[0] = '\0';
        {
            zyr::test::ScopedCapture capture;
            EXPECT_EQ(c.set(system.get()), ZYR_PARAMETERS_FAILED);
        }
        EXPECT_EQ(system->globalParams->textCount, 2);
        EXPECT_EQ(system->globalParams->numericCount, 1);
        ASSERT_EQ(EvaluateGlobalParams(system.get(), 1, message), 0) << message;
        char* value = nullptr;
        ASSERT_EQ(GetTextGlobalParam("TABLE_SUFFIX", &value), 1);
        EXPECT_STREQ(value, "");
        ASSERT_EQ(GetTextGlobalParam("OCV_TABLE", &value), 1);
        EXPECT_STREQ(value, "cell_ocv.tab");
        EXPECT_EQ(Expanded(""), "");
        EXPECT_EQ(Expanded(c.name), c.name);
        EXPECT_EQ(Expanded("${OCV_TABLE}"), "cell_ocv.tab");
        EXPECT_EQ(GetTextGlobalParam(c.name, &value), 0);
        EXPECT_EQ(GetRealGlobalParam(c.name, nullptr), 0);
    }
    // The message of a definition refused.
    CurrentSystem system;
    EXPECT_EQ(DefineGlobalParam(system.get(), " ", "x", 3, message), ZYR_PARAMETERS_FAILED);
    EXPECT_STREQ(message, "The global parameter ' ' is not defined: it has no name.\n");
    // A name with blanks inside (or around a character) is a name, set and referred to.
    for (const char* name : {"my dir", " a", "b\t"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SetTextGlobalParam(name, "/d", 1), 0);
        EXPECT_EQ(Expanded((std::string("${") + name + "}/x").c_str()), "/d/x");
        EXPECT_EQ(Expanded(name), "/d");
    }
    // Lists a caller gives: an entry without a name is no parameter, neither by reference nor as the
    // whole text.
    char empty[] = "", blank[] = "  ", x[] = "X", v1[] = "_v1", z[] = "z";
    char* names[] = {empty, blank, x};
    char* values[] = {v1, v1, z};
    for (const auto& [text, expected] : {std::pair{"", ""}, std::pair{"  ", "  "}, std::pair{"${}", "${}"},
                                         std::pair{"${  }", "${  }"}, std::pair{"x", "z"}, std::pair{"${X}", "z"}}) {
        SCOPED_TRACE(text);
        char* e = ExpandGlobalTextValue(text, names, values, 3, 0);
        EXPECT_STREQ(e, expected);
        free(e);
    }
}

// A text parameter whose value holds its own reference in any case ("tables" = "${TABLES}/v2")
// is substituted once wherever it is referred to; the reference to itself that it brings stays
// as written (for the environment), inside its own value and in every value that used it.
TEST(GlobalParams, AValueThatRefersToItselfIsSubstitutedOnce)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> texts;  // in list order
        const char* text;                                       // expanded against all of them
        const char* expected;
    };
    const Case cases[] = {
        {{{"tables", "${TABLES}/v2"}, {"OCV_TABLE", "${tables}/cell_ocv.tab"}}, "${OCV_TABLE}",
         "${TABLES}/v2/cell_ocv.tab"},
        {{{"tables", "${TABLES}/v2"}, {"OCV_TABLE", "${tables}/cell_ocv.tab"}}, "${tables}/x", "${TABLES}/v2/x"},
        {{{"tables", "${TABLES}/v2"}}, "tables", "${TABLES}/v2"},  // a text that names it takes its value
        {{{"Root", "${ROOT}/a"}, {"p", "${root}/b"}}, "${P}", "${ROOT}/a/b"},
        {{{"self", "${self}z"}}, "[${self}]", "[${self}z]"},
        // listed after the value that refers to it: substituted when that value is used
        {{{"OCV_TABLE", "${tables}/cell_ocv.tab"}, {"tables", "${TABLES}/v2"}}, "${OCV_TABLE}",
         "${TABLES}/v2/cell_ocv.tab"},
        // other references of a value that refers to itself are substituted as ever
        {{{"ver", "v3"}, {"tables", "${TABLES}/${ver}"}}, "${tables}", "${TABLES}/v3"},
        // references that produce each other end
        {{{"a", "${b}"}, {"b", "${a}"}}, "${a}", "${b}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CurrentSystem system;
        char message[GP_MESSAGE_SIZE];
        for (const auto& [name, value] : c.texts)
            ASSERT_EQ(DefineGlobalParam(system.get(), name, value, 3, message), 0);
        ASSERT_EQ(EvaluateGlobalParams(system.get(), 1, message), 0);
        EXPECT_EQ(Expanded(c.text), c.expected);
    }
    // The stored values: each expanded over the parameters before it.
    CurrentSystem system;
    char message[GP_MESSAGE_SIZE];
    for (const auto& [name, value] : {std::pair{"Root", "${ROOT}/a"}, std::pair{"p", "${root}/b"}})
        ASSERT_EQ(DefineGlobalParam(system.get(), name, value, 3, message), 0);
    ASSERT_EQ(EvaluateGlobalParams(system.get(), 1, message), 0);
    char* text = nullptr;
    ASSERT_EQ(GetTextGlobalParam("Root", &text), 1);
    EXPECT_STREQ(text, "${ROOT}/a");
    ASSERT_EQ(GetTextGlobalParam("p", &text), 1);
    EXPECT_STREQ(text, "${ROOT}/a/b");
}

// Every reference of a text is substituted, however many there are (references of a long text, or a
// chain of many parameters each naming the next), while a reference that its own parameter's value
// produced, through any number of others, stays as written: the expansion ends.
TEST(GlobalParams, EveryReferenceIsSubstitutedAndCyclesEnd)
{
    const auto repeat = [](const std::string& piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += piece;
        return text;
    };
    const auto expand = [](const std::string& text, const std::vector<std::pair<std::string, std::string>>& list) {
        std::vector<char*> names, values;
        for (const auto& [name, value] : list) {
            names.push_back(const_cast<char*>(name.c_str()));
            values.push_back(const_cast<char*>(value.c_str()));
        }
        char* e = ExpandGlobalRefs(text.c_str(), names.data(), values.data(), static_cast<int>(names.size()));
        std::string result = e ? e : "<null>";
        free(e);
        return result;
    };
    // "PREFIX/c0.tab;PREFIX/c1.tab;..." with n paths.
    const auto paths = [](const std::string& prefix, int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += prefix + "/c" + std::to_string(i) + ".tab;";
        return text;
    };
    // A chain p0 -> p1 -> ... -> p1999 = "end", and one that closes on itself after 300 links.
    std::vector<std::pair<std::string, std::string>> chain, loop;
    for (int i = 0; i < 2000; ++i)
        chain.emplace_back("p" + std::to_string(i), i == 1999 ? "end" : "${p" + std::to_string(i + 1) + "}");
    for (int i = 0; i < 300; ++i) loop.emplace_back("q" + std::to_string(i), "<${q" + std::to_string((i + 1) % 300) + "}");
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::pair<std::string, std::string>> list;
        std::string expected;
    };
    const Case cases[] = {
        {"1500 references", repeat("${a}", 1500), {{"a", "x"}}, repeat("x", 1500)},
        {"1200 references in any case, two levels", repeat("[${A}]", 1200), {{"a", "${b}y"}, {"b", "x"}},
         repeat("[xy]", 1200)},
        {"2400 references of two parameters", repeat("${b}${a}", 1200), {{"a", "1"}, {"b", "22"}},
         repeat("221", 1200)},
        {"a chain of 2000 parameters", "${p0}/${p1500}", chain, "end/end"},
        {"a loop of two", "${a}", {{"a", "${b}"}, {"b", "${a}"}}, "${a}"},
        {"a loop of two that doubles", "${a}", {{"a", "${b}${b}"}, {"b", "${a}${a}"}}, "${a}${a}${a}${a}"},
        {"a loop of 300", "${q0}", loop, repeat("<", 300) + "${q0}"},
        {"a reference left undefined", repeat("${a}${zz}", 1200), {{"a", "x"}}, repeat("x${zz}", 1200)},
        // Texts of tens of thousands of references, each bringing a path (a text of 40 KB to 700 KB).
        {"10000 references", repeat("${a}", 10000), {{"a", "/data/My Documents"}},
         repeat("/data/My Documents", 10000)},
        {"40000 references in any case", repeat("${Dir}/", 40000), {{"DIR", "/d"}}, repeat("/d/", 40000)},
        {"6000 paths", paths("${DIR}", 6000), {{"DIR", "/data/My Documents"}}, paths("/data/My Documents", 6000)},
        {"12000 references of a parameter listed last", repeat("${DIR}", 12000), {{"a", "1"}, {"b", "2"}, {"DIR", "/d"}},
         repeat("/d", 12000)},
        // A reference that a substitution completes with the text after it, at every place.
        {"references completed by the text after them", repeat("${a}b}", 3000), {{"a", "${"}, {"b", "B"}},
         repeat("B", 3000)},
        {"a reference completed at the end of the text", "x${a}", {{"a", "${b"}, {"b}", "y"}}, "x${b"},
        {"references completed before them", repeat("${x${a}", 3000), {{"a", "}"}, {"x", "X"}}, repeat("X", 3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(expand(c.text, c.list), c.expected);
    }
    // References that multiply at every level would need more work, or a longer text, than any
    // text of a model: the text is refused (null) and said, in a moment.
    const std::string big(1 << 20, 'x');
    std::vector<std::pair<std::string, std::string>> doubling;
    for (int i = 0; i < 40; ++i)
        doubling.emplace_back("d" + std::to_string(i), "${d" + std::to_string(i + 1) + "}${d" + std::to_string(i + 1) + "}");
    const std::vector<std::pair<std::string, std::string>> refused[] = {
        {{"a", "${b}${b}${b}${b}${b}"}, {"b", big}},  // 5 MiB
        doubling,                                    // 2^40 substitutions
    };
    for (const auto& list : refused) {
        zyr::test::ScopedCapture capture;
        EXPECT_EQ(expand("<${a}${d0}>", list), "<null>");
        EXPECT_EQ(capture.all(stderr), "The text '<${a}${d0}>' cannot be expanded: its references to text global "
                                       "parameters bring more substitutions, or a longer text, than an expansion "
                                       "may make.\n");
    }

    // The same through the store, as a text of the parameter file is expanded.
    CurrentSystem system;
    char message[GP_MESSAGE_SIZE];
    ASSERT_EQ(DefineGlobalParam(system.get(), "a", "x", 3, message), 0);
    ASSERT_EQ(DefineGlobalParam(system.get(), "many", repeat("${a}", 10000).c_str(), 3, message), 0);
    ASSERT_EQ(EvaluateGlobalParams(system.get(), 1, message), 0);
    EXPECT_EQ(Expanded(repeat("${A}", 10000).c_str()), repeat("x", 10000));
    EXPECT_EQ(Expanded("${many}"), repeat("x", 10000));

    // A text parameter whose value is refused fails the evaluation and has no value; the others
    // keep theirs.
    CurrentSystem refusing;
    ASSERT_EQ(DefineGlobalParam(refusing.get(), "a", "x", 3, message), 0);
    // Each of d0 ... d39 refers to the next, listed after it, so is stored as written.
    for (const auto& [name, value] : doubling)
        ASSERT_EQ(DefineGlobalParam(refusing.get(), name.c_str(), value.c_str(), 3, message), 0);
    ASSERT_EQ(DefineGlobalParam(refusing.get(), "many", "<${d0}>", 3, message), 0);
    {
        zyr::test::ScopedCapture capture;
        EXPECT_EQ(EvaluateGlobalParams(refusing.get(), 1, message), ZYR_PARAMETERS_FAILED);
        EXPECT_STREQ(message, "Unable to expand the text '<${d0}>'\n");
        EXPECT_NE(capture.all(stderr).find("The text '<${d0}>' cannot be expanded"), std::string::npos);
    }
    char* value = nullptr;
    EXPECT_EQ(GetTextGlobalParam("a", &value), 1);
    EXPECT_STREQ(value, "x");
    EXPECT_EQ(Expanded("${a}"), "x");
    EXPECT_EQ(refusing->globalParams->textStatus[refusing->globalParams->textCount - 1], GP_STATUS_EVALUATING);
    // The refused parameter gives no value to a host asking for it by name (a null pointer with
    // success would be read through).
    char* untouched = value;
    EXPECT_EQ(GetTextGlobalParam("many", &untouched), 0);
    EXPECT_EQ(untouched, value);
}

// The store's road (names found through its index) and a caller's lists (the same names and
// values given as arrays) expand alike, over a fixed-seed family of names (in both cases, with
// blanks, '}' and "${" in them) and of values and texts made of references, names and stray
// '$', '{' and '}': each value evaluated over those before it, then a text over all of them.
TEST(GlobalParams, TheStoreAndACallersListsExpandAlike)
{
    std::mt19937 random(20261217);
    const std::vector<std::string> pool = {"a", "A", "b", "B", "ab", "x y", "c", "a}b", "${", "tables", "TABLES"};
    const std::vector<std::string> literals = {"/", "x", "$", "{", "}", "${", "$$", " "};
    const auto pick = [&](const std::vector<std::string>& v) { return v[random() % v.size()]; };
    const auto makeText = [&](int parts) {
        std::string text;
        for (int k = 0; k < parts; ++k) {
            const unsigned r = random() % 4;
            text += r == 0 ? pick(literals) : r == 3 ? pick(pool) : "${" + pick(pool) + "}";
        }
        return text;
    };
    for (int trial = 0; trial < 3000; ++trial) {
        CurrentSystem system;
        char message[GP_MESSAGE_SIZE];
        const int n = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < n; ++i) {
            const std::string name = pick(pool), value = makeText(static_cast<int>(random() % 5));
            DefineGlobalParam(system.get(), name.c_str(), value.c_str(), 3, message);
        }
        const std::string text = makeText(1 + static_cast<int>(random() % 5));
        SCOPED_TRACE(trial);
        ZYRGlobalParams* gp = system->globalParams;
        ASSERT_EQ(EvaluateGlobalParams(system.get(), 1, message), 0) << message;
        std::vector<std::string> names(gp->textNames, gp->textNames + gp->textCount);
        std::vector<char*> namePointers, values(static_cast<size_t>(gp->textCount), nullptr);
        for (std::string& name : names) namePointers.push_back(name.data());
        for (int i = 0; i < gp->textCount; ++i) {
            values[static_cast<size_t>(i)] =
                ExpandGlobalTextValue(gp->textRawValues[i], namePointers.data(), values.data(), i, 0);
            ASSERT_NE(values[static_cast<size_t>(i)], nullptr);
            EXPECT_STREQ(values[static_cast<size_t>(i)], gp->textExpandedValues[i]) << gp->textRawValues[i];
        }
        char* lists = ExpandGlobalTextValue(text.c_str(), namePointers.data(), values.data(), gp->textCount, 0);
        EXPECT_EQ(Expanded(text.c_str()), lists ? lists : "<null>") << text;
        free(lists);
        for (char* value : values) free(value);
    }
}

// A large set of parameters, each defined from the one before, loads as a run loads it: every
// name found exactly, the last value the length of the chain. (How the load time grows with the
// count is measured by bench/global_params.cpp.)
TEST(GlobalParams, LongChainOfDefinitionsLoads)
{
    const int n = 65536;
    zyr::test::TempDir temp("zyr_gp_chain");
    CurrentSystem system;
    {
        std::ofstream file(temp.file("Marrowfen_ZYR2SL_.zyrgp"));
        file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE GP>\n<GLOBAL_PARAMS_LIST>\n";
        for (int i = 0; i < n; ++i) {
            const std::string value = i == 0 ? "1" : "Param_" + std::to_string(i - 1) + "+1";
            file << "<PARAMETER EVAL_ORDER=\"-1\"><TYPE>1</TYPE><VARNAME>Param_" << i << "</VARNAME><VALUE>" << value
                 << "</VALUE></PARAMETER>\n";
        }
        file << "</GLOBAL_PARAMS_LIST>\n";
    }
    SetSystemName(system.get(), "Marrowfen_ZYR2SL_", nullptr);
    SetInputDir(system.get(), temp.path().c_str());
    char message[GP_MESSAGE_SIZE] = "";
    EXPECT_EQ(ZyrReadGPFile(system.get()), 0);
    EXPECT_EQ(EvaluateGlobalParams(system.get(), 1, message), 0) << message;
    EXPECT_EQ(GetGlobalParamCount(), n);
    for (int i : {0, 1, 4095, n / 2, n - 1}) {
        double value = 0.0;
        EXPECT_EQ(GetRealGlobalParam(("param_" + std::to_string(i)).c_str(), &value), 0);  // exact names
        EXPECT_EQ(GetRealGlobalParam(("Param_" + std::to_string(i)).c_str(), &value), 1);
        EXPECT_EQ(value, static_cast<double>(i + 1));
    }
}

}  // namespace
