// The global-parameter file library: records and lists, encodings, the XML file, the text
// files, the choice between them, and round trips that must keep every record.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "params/global_params_files.h"
#include "tests/support/file_limit.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory for the files of one test, removed afterwards.
class WorkDir {
public:
    const char* dir() const { return temp_.path().c_str(); }
    std::string file(const std::string& name) const { return temp_.file(name); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(file(name)) << text; }
    std::string read(const std::string& name) const
    {
        std::ifstream in(file(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    zyr::test::TempDir temp_{"zyr_gp"};
};

// Owns a list and its records.
struct List {
    GPParameterList list{};
    ~List() { clear(); }
    void clear()
    {
        GPParameterListFreeItems(&list);
        free(list.items);
        list.items = nullptr;
        list.count = 0;
    }
    GPParameter* operator[](unsigned i) const { return list.items[i]; }
    unsigned size() const { return list.count; }
};

std::string S(const char* s) { return s ? s : "<null>"; }

// Every field of a record in one comparable text.
std::string Describe(const GPParameter* p)
{
    std::string s = std::to_string(p->type) + "|" + S(p->VARNAME) + "|" + S(p->TITLE) + "|" + S(p->VALUE) + "|" +
                    S(p->UNIT) + "|" + S(p->MIN_VALUE) + "|" + S(p->MAX_VALUE) + "|" + S(p->DEFAULT) + "|" +
                    S(p->CIRCUIT_SCOPE_ID) + "|" + S(p->DATA_PATH) + "|" + std::to_string(p->EVAL_ORDER);
    for (unsigned i = 0; i < p->enumCount; ++i) s += "|e:" + S(p->enumStrings[i]);
    return s;
}

TEST(GlobalParamRecords, GettersSettersAndTypes)
{
    GPParameter* real = GPParameterNewReal("r", "Radius", "2*pi", "m", "0", "10", "1", nullptr, nullptr);
    GPParameter* integer = GPParameterNewInteger("n", "Count", "8", "1", "16", "8", "0", "n");
    GPParameter* text = GPParameterNewText("t", "Name", "abc", "def", nullptr, nullptr);
    ASSERT_TRUE(real && integer && text);
    EXPECT_EQ(GPParameterNewReal("", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GPParameterNewText(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);

    char* out = nullptr;
    EXPECT_EQ(GPParameterGetValue(real, &out), 1);
    EXPECT_STREQ(out, "2*pi");
    char* kept = out;
    EXPECT_EQ(GPParameterGetValue(real, &out), -1);  // the pointer must be null on entry
    EXPECT_EQ(out, kept);
    GPStringFree(&out);
    EXPECT_EQ(out, nullptr);

    EXPECT_EQ(GPParameterGetUnit(integer, &out), -1);
    EXPECT_EQ(GPParameterGetUnit(real, &out), 1);
    EXPECT_STREQ(out, "m");
    GPStringFree(&out);
    EXPECT_EQ(GPParameterGetMinValue(text, &out), -1);
    EXPECT_EQ(GPParameterSetMinValue(text, "1"), -1);
    EXPECT_EQ(GPParameterSetMinValue(integer, nullptr), -1);
    EXPECT_EQ(GPParameterSetMaxValue(integer, "32"), 1);
    EXPECT_STREQ(integer->MAX_VALUE, "32");
    EXPECT_EQ(GPParameterSetUnit(text, "s"), -1);
    EXPECT_EQ(GPParameterSetValue(text, nullptr), 1);
    EXPECT_EQ(text->VALUE, nullptr);

    int order = 0;
    EXPECT_EQ(GPParameterGetEvalOrder(real, &order), 1);
    EXPECT_EQ(order, -1);
    GPParameterSetEvalOrder(real, 4);
    EXPECT_EQ(real->EVAL_ORDER, 4);

    EXPECT_EQ(GPParameterIsEnumeration(integer), 0);
    char a[] = "off", b[] = "on";
    char* strings[] = {a, b};
    EXPECT_EQ(GPParameterSetEnumStrings(real, strings, 2), -1);
    EXPECT_EQ(GPParameterSetEnumStrings(integer, nullptr, 2), -1);
    EXPECT_EQ(GPParameterSetEnumStrings(integer, strings, 2), 1);
    EXPECT_EQ(GPParameterIsEnumeration(integer), 1);
    char** copy = nullptr;
    unsigned count = 0;
    EXPECT_EQ(GPParameterGetEnumStrings(integer, &copy, &count), 1);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(copy[1], "on");
    GPStringArrayFree(&copy, count);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(GPParameterSetEnumStrings(integer, nullptr, 0), 1);
    EXPECT_EQ(GPParameterIsEnumeration(integer), 0);

    GPParameterFree(&real);
    GPParameterFree(&integer);
    GPParameterFree(&text);
    EXPECT_EQ(real, nullptr);
}

// A setter handed a text inside the field it replaces, and a record copied onto itself, keep
// their texts (the sanitizer build sees a read after release otherwise).
TEST(GlobalParamRecords, SettersTakeTextsFromTheFieldTheyReplace)
{
    GPParameter* p = GPParameterNewReal("r", "Radius", "x2*pi", "mm", "-10", "+10", "1", nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    char a[] = "off", b[] = "on";
    char* strings[] = {a, b};
    p->type = GP_TYPE_INTEGER;
    ASSERT_EQ(GPParameterSetEnumStrings(p, strings, 2), 1);
    p->type = GP_TYPE_REAL;
    EXPECT_EQ(GPParameterSetValue(p, p->VALUE + 1), 1);
    EXPECT_EQ(GPParameterSetUnit(p, p->UNIT + 1), 1);
    EXPECT_EQ(GPParameterSetMinValue(p, p->MIN_VALUE + 1), 1);
    EXPECT_EQ(GPParameterSetMaxValue(p, p->MAX_VALUE), 1);
    p->type = GP_TYPE_INTEGER;
    EXPECT_EQ(GPParameterSetEnumStrings(p, p->enumStrings, p->enumCount), 1);
    p->type = GP_TYPE_REAL;
    const std::string before = Describe(p);
    EXPECT_EQ(before, "1|r|Radius|2*pi|m|10|+10|1|<null>|<null>|-1|e:off|e:on");
    EXPECT_EQ(GPParameterCopy(p, p), 0);
    EXPECT_EQ(Describe(p), before);
    GPParameterFree(&p);
}

TEST(GlobalParamRecords, ScopeFollowsDataPathAndScopeId)
{
    struct Case {
        const char* scope;
        const char* path;
        int scoped;
    } cases[] = {{nullptr, nullptr, 0}, {"0", "p", 0}, {"3", "p", 1},    {"", "", 0},
                 {nullptr, "other", 1}, {"", "p", 0},  {"2", nullptr, 1}};
    for (const Case& c : cases) {
        GPParameter* p = GPParameterNewReal("p", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, c.scope, c.path);
        EXPECT_EQ(GPParameterIsScoped(p), c.scoped) << S(c.scope) << " " << S(c.path);
        GPParameterFree(&p);
    }
}

TEST(GlobalParamRecords, ListsReferToTheirRecords)
{
    List l;
    GPParameter* a1 = GPParameterNewText("a", nullptr, "1", nullptr, nullptr, nullptr);
    GPParameter* b = GPParameterNewText("b", nullptr, "2", nullptr, nullptr, nullptr);
    GPParameter* a2 = GPParameterNewText("a", nullptr, "3", nullptr, nullptr, nullptr);
    for (GPParameter* p : {a1, b, a2}) EXPECT_EQ(GPParameterListAdd(&l.list, p), 0);
    EXPECT_EQ(GPParameterListRemove(&l.list, "zz"), -1);
    EXPECT_EQ(l.size(), 3u);
    EXPECT_EQ(GPParameterListRemove(&l.list, "a"), 0);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], b);
    GPParameter* item = nullptr;
    EXPECT_EQ(GPParameterListGetItem(&l.list, 1, &item), -1);
    EXPECT_EQ(GPParameterListGetItem(&l.list, 0, &item), 0);
    EXPECT_EQ(item, b);
    GPParameterFree(&a1);  // removed records stay with their owner
    GPParameterFree(&a2);

    GPParameterList* fresh = GPParameterListNew();
    GPParameterList other{};
    GPParameterListAdd(&other, GPParameterNewText("c", nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(GPParameterListConcat(fresh, &l.list, &other), 0);
    ASSERT_EQ(fresh->count, 2u);
    EXPECT_STREQ(fresh->items[1]->VARNAME, "c");
    GPParameterListFreeItems(&other);
    free(other.items);
    GPParameterListFree(&fresh);
    EXPECT_EQ(fresh, nullptr);
}

TEST(GlobalParamRecords, Latin1AndUtf8Conversions)
{
    struct Case {
        const char* utf8;
        const char* latin1;
    } cases[] = {
        {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},
        {"\xC2\xB0"
         "C",
         "\xB0"
         "C"},
        {"\xE2\x82\xAC"
         "5",
         "?5"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        char* latin = nullptr;
        EXPECT_EQ(GPStringFromUTF8(&latin, c.utf8), 0);
        EXPECT_STREQ(latin, c.latin1);
        GPStringFree(&latin);
    }
    char* utf = nullptr;
    EXPECT_EQ(GPStringToUTF8(&utf, "\xE9"), 0);
    EXPECT_STREQ(utf, "\xC3\xA9");
    GPStringFree(&utf);
    EXPECT_EQ(GPStringToUTF8(&utf,
                             "a\x85"
                             "b"),
              0);
    EXPECT_STREQ(utf, "ab");
    GPStringFree(&utf);
    EXPECT_EQ(GPStringToUTF8(&utf, nullptr), -1);
    // A remembered lead byte is cancelled by a plain one.
    char* latin = nullptr;
    GPStringFromUTF8(&latin,
                     "\xC3"
                     "a\xA9");
    EXPECT_STREQ(latin, "a");
    GPStringFree(&latin);
}

TEST(GlobalParamRecords, ParsersStayInsideTheirDestination)
{
    struct {
        unsigned value;
        unsigned guard;
    } u{7, 0xDEADBEEF};
    EXPECT_EQ(GPParseUnsigned("123456789012345678901234567890", &u.value), 0);
    EXPECT_EQ(u.value, UINT_MAX);
    EXPECT_EQ(u.guard, 0xDEADBEEFu);
    EXPECT_EQ(GPParseUnsigned("42", &u.value), 0);
    EXPECT_EQ(u.value, 42u);
    EXPECT_EQ(GPParseUnsigned(nullptr, &u.value), -1);
    int i = 0;
    EXPECT_EQ(GPParseInt("-17x", &i), 0);
    EXPECT_EQ(i, -17);
    EXPECT_EQ(GPParseInt("99999999999", &i), 0);
    EXPECT_EQ(i, INT_MAX);
    double d = 0;
    EXPECT_EQ(GPParseDouble("2.5e3", &d), 0);
    EXPECT_EQ(d, 2500);
    EXPECT_EQ(GPParseDouble("abc", &d), 0);
    EXPECT_EQ(d, 2500);
}

TEST(GlobalParamRecords, FileHelpers)
{
    char* name = GPBuildFileName("Marrowfen_ZYR2SL", ".", ".zyrgp", "");
    EXPECT_STREQ(name, "./Marrowfen_ZYR2SL_.zyrgp");
    free(name);
    name = GPBuildFileName("m", "d", ".gp2", ".run1");
    EXPECT_STREQ(name, "d/m_.gp2.run1");
    free(name);
    EXPECT_EQ(GPBuildFileName("m", nullptr, ".gp", ""), nullptr);
    char text[] = "a_b_c";
    EXPECT_EQ(GPReplaceChar(text, '_', ' '), 2);
    EXPECT_STREQ(text, "a b c");
    EXPECT_EQ(GPFileExists("/nonexistent/zyr"), -1);
    FILE* f = nullptr;
    EXPECT_EQ(GPIsFileOpen(&f), 0);
    EXPECT_EQ(GPCloseFile(&f), -1);
}

// ---- XML -----------------------------------------------------------------------------------

std::vector<GPParameter*> SampleRecords()
{
    std::vector<GPParameter*> r;
    r.push_back(GPParameterNewReal("r", "a<b & \"c\" 'd'", "2*pi*n", "m", "0", "100", "1", nullptr, nullptr));
    GPParameter* n = GPParameterNewInteger("n", "Number of cells", "8", "1", "16", "8", "2", "pack.n");
    char off[] = "off", on[] = "on";
    char* strings[] = {off, on};
    GPParameterSetEnumStrings(n, strings, 2);
    GPParameterSetEvalOrder(n, 4);
    r.push_back(n);
    r.push_back(GPParameterNewText("dir", "Data d\xC3\xA9j\xC3\xA0", "C:/data", "C:/x", nullptr, "dir"));
    r.push_back(GPParameterNewText("file", "File", "${dir}/x.txt", "none", "0", "file"));
    return r;
}

TEST(GlobalParamXml, WriteThenReadKeepsEveryRecordWithScopedOnesLast)
{
    WorkDir w;
    List written;
    for (GPParameter* p : SampleRecords()) GPParameterListAdd(&written.list, p);
    ASSERT_EQ(GPWriteXMLFile("m", w.dir(), "", &written.list), 0);
    const std::string doc = w.read("m_.zyrgp");
    EXPECT_EQ(doc.substr(0, 85),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE GP>\n<GLOBAL_PARAMS_LIST>\n\t<PARAMETER");
    EXPECT_NE(doc.find("\t\t<TITLE>a&lt;b &amp; &quot;c&quot; &apos;d&apos;</TITLE>\n"), std::string::npos);
    EXPECT_NE(doc.find("\t<PARAMETER EVAL_ORDER=\"4\">\n\t\t<TYPE>2</TYPE>\n"), std::string::npos);
    EXPECT_NE(doc.find("\t\t<ENUM_LIST>\n\t\t\t<ENUM>\n\t\t\t\t<ENUM_STRING>off</ENUM_STRING>\n\t\t\t</ENUM>\n"),
              std::string::npos);

    List read;
    ASSERT_EQ(GPXMLReadFile(w.file("m_.zyrgp").c_str(), &read.list), 0);
    ASSERT_EQ(read.size(), 4u);
    // n is scoped (scope id 2): it comes after every global record.
    EXPECT_EQ(Describe(read[0]), Describe(written[0]));
    EXPECT_EQ(Describe(read[1]), Describe(written[2]));
    EXPECT_EQ(Describe(read[2]), Describe(written[3]));
    EXPECT_EQ(Describe(read[3]), Describe(written[1]));
    EXPECT_EQ(GPParameterIsEnumeration(read[3]), 1);

    List global, scoped;
    EXPECT_EQ(GPXMLReadGlobal(w.file("m_.zyrgp").c_str(), &global.list), 0);
    EXPECT_EQ(GPXMLReadScoped(w.file("m_.zyrgp").c_str(), &scoped.list), 0);
    EXPECT_EQ(global.size(), 3u);
    ASSERT_EQ(scoped.size(), 1u);
    EXPECT_STREQ(scoped[0]->VARNAME, "n");

    // The light reader splits by the presence of a DATA_PATH element.
    char** names = nullptr;
    unsigned count = 0;
    EXPECT_EQ(GPXMLReadNames(w.file("m_.zyrgp").c_str(), &count, &names), 0);
    ASSERT_EQ(count, 4u);
    EXPECT_STREQ(names[0], "r");
    EXPECT_STREQ(names[1], "n");
    EXPECT_STREQ(names[2], "dir");
    EXPECT_STREQ(names[3], "file");
    GPStringArrayFree(&names, count);
    EXPECT_EQ(GPXMLReadGlobalNames(w.file("m_.zyrgp").c_str(), &count, &names), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(names[0], "r");
    GPStringArrayFree(&names, count);
}

TEST(GlobalParamXml, MinimalRecordsWriteOnlyTheirFields)
{
    WorkDir w;
    List l;
    GPParameter* p = GPParameterNewInteger("k", "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    GPParameterListAdd(&l.list, p);
    ASSERT_EQ(GPWriteXMLFile("m", w.dir(), "", &l.list), 0);
    EXPECT_EQ(w.read("m_.zyrgp"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE GP>\n<GLOBAL_PARAMS_LIST>\n"
              "\t<PARAMETER EVAL_ORDER=\"-1\">\n\t\t<TYPE>2</TYPE>\n\t\t<VARNAME>k</VARNAME>\n\t</PARAMETER>\n"
              "</GLOBAL_PARAMS_LIST>\n");
    List back;
    ASSERT_EQ(GPXMLReadFile(w.file("m_.zyrgp").c_str(), &back.list), 0);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->EVAL_ORDER, -1);
    EXPECT_EQ(back[0]->TITLE, nullptr);
}

TEST(GlobalParamXml, OddDocumentsAreReadWithoutFailing)
{
    WorkDir w;
    struct Case {
        const char* doc;
        unsigned count;
    } cases[] = {
        {"<GLOBAL_PARAMS_LIST><VARNAME>stray</VARNAME><TYPE>1</TYPE></GLOBAL_PARAMS_LIST>", 0},
        {"<X><PARAMETER><VARNAME>a</VARNAME></PARAMETER></X>", 1},
        {"<GLOBAL_PARAMS_LIST><PARAMETER EVAL_ORDER=\"x\"><TYPE>7</TYPE></PARAMETER></GLOBAL_PARAMS_LIST>", 1},
        {"<GLOBAL_PARAMS_LIST><PARAMETER><PARAMETER><VARNAME>in</VARNAME></PARAMETER></PARAMETER></GLOBAL_PARAMS_LIST>",
         2},
        {"<GLOBAL_PARAMS_LIST><ENUM_STRING>e</ENUM_STRING><PARAMETER><VALUE>1<B>2</B>3</VALUE></PARAMETER>"
         "</GLOBAL_PARAMS_LIST>",
         1},
    };
    for (const Case& c : cases) {
        w.write("odd.xml", c.doc);
        List l;
        EXPECT_EQ(GPXMLReadFile(w.file("odd.xml").c_str(), &l.list), 0) << c.doc;
        EXPECT_EQ(l.size(), c.count) << c.doc;
        for (unsigned i = 0; i < l.size(); ++i) EXPECT_EQ(l[i]->EVAL_ORDER, -1);
    }
}

TEST(GlobalParamXml, EvalOrderIsReadAsAnIntWithoutOverflow)
{
    WorkDir w;
    w.write("o.zyrgp",
            "<GLOBAL_PARAMS_LIST><PARAMETER EVAL_ORDER=\" 7\"/><PARAMETER EVAL_ORDER=\"99999999999\"/>"
            "<PARAMETER EVAL_ORDER=\"-3x\"/><PARAMETER EVAL_ORDER=\"x3\"/></GLOBAL_PARAMS_LIST>");
    List l;
    ASSERT_EQ(GPXMLReadFile(w.file("o.zyrgp").c_str(), &l.list), 0);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0]->EVAL_ORDER, 7);
    EXPECT_EQ(l[1]->EVAL_ORDER, INT_MAX);
    EXPECT_EQ(l[2]->EVAL_ORDER, -3);
    EXPECT_EQ(l[3]->EVAL_ORDER, -1);
}

TEST(GlobalParamXml, ParseErrorsPrintTheParserLineOnStandardError)
{
    WorkDir w;
    w.write("bad.zyrgp", "<?xml version=\"1.0\"?>\n<GLOBAL_PARAMS_LIST>\n\t<PARAMETER>\n\t\t<VARNAME>a</VARNAME>\n");
    List l;
    testing::internal::CaptureStderr();
    EXPECT_EQ(GPXMLReadFile(w.file("bad.zyrgp").c_str(), &l.list), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "no element found at line 5\n");
    EXPECT_EQ(l.size(), 0u);
    EXPECT_EQ(GPXMLReadFile(w.file("missing.zyrgp").c_str(), &l.list), -1);

    // A long document crosses many 32-byte chunks of the light reader.
    std::string doc = "<GLOBAL_PARAMS_LIST>";
    for (int i = 0; i < 200; ++i)
        doc += "<PARAMETER><VARNAME>name_number_" + std::to_string(i) + "</VARNAME></PARAMETER>";
    doc += "</GLOBAL_PARAMS_LIST>";
    w.write("long.zyrgp", doc);
    char** names = nullptr;
    unsigned count = 0;
    EXPECT_EQ(GPXMLReadNames(w.file("long.zyrgp").c_str(), &count, &names), 0);
    ASSERT_EQ(count, 200u);
    EXPECT_STREQ(names[199], "name_number_199");
    GPStringArrayFree(&names, count);
}

// ---- text files ----------------------------------------------------------------------------

TEST(GlobalParamText, LinesAreParsedByTheirSectionPatterns)
{
    WorkDir w;
    w.write("m_.gp",
            "# integer parameters\n"
            "n Number_of_cells 8 1 16 8 Param_Id=2 Data_Path=pack.n\n"
            "k Count 3 1 5 3 Param_Id=2\n"
            "\n"
            "short line\n"
            "# real parameters\n"
            "r\tRadius  2*pi 0 10 1 m Data_Path=r\n"
            "# text parameters\n"
            "t Title \xE9t\xE9 x\n");
    List l;
    ASSERT_EQ(GPTextReadFile(w.file("m_.gp").c_str(), &l.list), 0);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(Describe(l[0]), "2|n|Number of cells|8|<null>|1|16|8|2|pack.n|1");
    // Without the path field the scope is lost: only the shortest pattern matched.
    EXPECT_EQ(Describe(l[1]), "2|k|Count|3|<null>|1|5|3|<null>|<null>|2");
    // The blank line and the short one are parameter lines 3 and 4, though they define nothing.
    EXPECT_EQ(Describe(l[2]), "1|r|Radius|2*pi|m|0|10|1|<null>|r|5");
    EXPECT_EQ(Describe(l[3]), "3|t|Title|\xC3\xA9t\xC3\xA9|<null>|<null>|<null>|x|<null>|<null>|6");

    char** names = nullptr;
    unsigned count = 0;
    EXPECT_EQ(GPTextReadNames(w.file("m_.gp").c_str(), &count, &names), 0);
    ASSERT_EQ(count, 6u);
    EXPECT_STREQ(names[2], "");
    EXPECT_STREQ(names[3], "short");
    EXPECT_STREQ(names[5], "t");
    GPStringArrayFree(&names, count);
}

// Every line of a text file but the three headers is a parameter line, blank lines and lines that
// fit no pattern included: the lines are numbered from 1 in the order read, across the sections
// and in each file anew, and the name readers give the name of each (its first word, empty for a
// blank line) after the names they were given.
TEST(GlobalParamText, EveryParameterLineIsNumberedAndNamed)
{
    WorkDir w;
    w.write("m_.gp", "# integer parameters\n\nn Cells 8 1 16 8\n# real parameters\n   \nr R 1 0 2 1 m\n"
                     "# text parameters\nbad\nt T v d\n");
    w.write("m_.gp2", "# integer parameters\n\t\nj J 2 1 3 2 Param_Id=7 Data_Path=p.j\n# real parameters\n"
                      "# text parameters\n");
    List l;
    ASSERT_EQ(GPReadParameters("m", w.dir(), "", &l.list), 0);
    ASSERT_EQ(l.size(), 4u);
    const std::pair<const char*, int> orders[] = {{"n", 2}, {"r", 4}, {"t", 6}, {"j", 2}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(l[i]->VARNAME, orders[i].first);
        EXPECT_EQ(l[i]->EVAL_ORDER, orders[i].second) << orders[i].first;
    }

    const auto names = [&](int (*reader)(const char*, const char*, const char*, char***, unsigned*)) {
        char** read = static_cast<char**>(malloc(sizeof(char*)));
        read[0] = strdup("given");
        unsigned count = 1;
        std::string joined = std::to_string(reader("m", w.dir(), "", &read, &count)) + ":";
        for (unsigned i = 0; i < count; ++i) joined += std::string(read[i]) + ",";
        GPStringArrayFree(&read, count);
        return joined;
    };
    EXPECT_EQ(names(GPReadParameterNames), "0:given,,n,,r,bad,t,,j,");
    EXPECT_EQ(names(GPReadGlobalParameterNames), "0:given,,n,,r,bad,t,");
    EXPECT_EQ(names(GPReadScopedParameterNames), "0:given,,j,");
}

// A global-parameter file that is there but cannot be read (here a directory in its place) is
// refused by every public reader, never passed over for the text files beside it, which would
// give other parameters as a success.
TEST(GlobalParamText, EveryPublicReaderRefusesAFileThatCannotBeRead)
{
    const char* const cases[] = {"m_.zyrgp", "m_.gp", "m_.gp2"};
    for (const char* unreadable : cases) {
        SCOPED_TRACE(unreadable);
        WorkDir w;
        w.write("m.gp", "# integer parameters\n# real parameters\nplain P 1 0 2 1 m\n# text parameters\n");
        for (const char* file : {"m_.gp", "m_.gp2"})
            w.write(file, "# integer parameters\n# real parameters\nr R 1 0 2 1 m\n# text parameters\n");
        fs::remove(w.file(unreadable));
        fs::create_directory(w.file(unreadable));
        const std::string name = unreadable;
        const bool xml = name == "m_.zyrgp", global = name == "m_.gp", scoped = name == "m_.gp2";
        const auto list = [&](int (*reader)(const char*, const char*, const char*, GPParameterList*)) {
            List l;
            return reader("m", w.dir(), "", &l.list);
        };
        const auto names = [&](int (*reader)(const char*, const char*, const char*, char***, unsigned*)) {
            char** read = nullptr;
            unsigned count = 0;
            const int rc = reader("m", w.dir(), "", &read, &count);
            GPStringArrayFree(&read, count);
            return rc;
        };
        EXPECT_EQ(list(GPReadParameters), -1);
        EXPECT_EQ(list(GPReadGlobalParameters), xml || global ? -1 : 0);
        EXPECT_EQ(list(GPReadScopedParameters), xml || scoped ? -1 : 0);
        EXPECT_EQ(names(GPReadParameterNames), -1);
        EXPECT_EQ(names(GPReadGlobalParameterNames), xml || global ? -1 : 0);
        EXPECT_EQ(names(GPReadScopedParameterNames), xml || scoped ? -1 : 0);
    }
}

// A parameter line that fits no pattern of its section (here the files cut short in the middle
// of a line, as a copy that stopped would leave them) is dropped, as by the plain reader, and the
// file and line are named, so that the expression that uses the missing parameter does not take
// the blame alone.
TEST(GlobalParamText, ALineThatFitsNoPatternIsDroppedAndNamedWithFileAndLine)
{
    const std::string whole = "# integer parameters\nNN Gain_count 3 0 10 3  \n# real parameters\n"
                              "kk Decay_rate 0.5 0 10 0.5 1/s  \n# text parameters\nDIR Data_directory /data /data  \n";
    struct Case {
        size_t cut;  // characters kept
        size_t kept; // parameters read
        const char* problem;
    };
    const Case cases[] = {
        {whole.find("10 0.5"), 1, ", line 4: 'kk Decay_rate 0.5 0 ' is not a real parameter line; it is skipped."},
        {whole.find(" 10 3"), 0, ", line 2: 'NN Gain_count 3 0' is not an integer parameter line; it is skipped."},
        {whole.find("/data  "), 2, ", line 6: 'DIR Data_directory /data ' is not a text parameter line; it is skipped."},
        {whole.find("eal parameters"), 1, ", line 3: '# r' is not an integer parameter line; it is skipped."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        WorkDir w;
        w.write("road_model_.gp", whole.substr(0, c.cut));
        const std::string expected = "The global-parameter file " + w.file("road_model_.gp") + c.problem;
        {
            List l;
            std::string problem;
            EXPECT_EQ(zyr::runtime::ReadGlobalParamTextFile(w.file("road_model_.gp").c_str(), &l.list, &problem), 0);
            EXPECT_EQ(l.size(), c.kept);
            EXPECT_EQ(problem, expected);
        }
        {
            List l;
            EXPECT_EQ(GPTextReadFile(w.file("road_model_.gp").c_str(), &l.list), 0);
            EXPECT_EQ(l.size(), c.kept);
        }
        List l;
        std::string problem;
        EXPECT_EQ(zyr::runtime::ReadGlobalParamFiles("road_model", w.dir(), "", &l.list, &problem), 0);
        EXPECT_EQ(problem, expected);
    }
    WorkDir w;
    w.write("road_model_.gp", whole);
    List l;
    std::string problem;
    EXPECT_EQ(zyr::runtime::ReadGlobalParamFiles("road_model", w.dir(), "", &l.list, &problem), 0);
    EXPECT_EQ(l.size(), 3u);
    EXPECT_EQ(problem, "");
}

// A line that holds a NUL byte refuses the file, named with the file and the line: its fields
// were cut at the NUL ("/da<NUL>ta" read as "/da") without a word. The XML file is refused by
// its parser; the message names the NUL, the file and its line.
TEST(GlobalParamText, ALineHoldingANulByteRefusesTheFile)
{
    const std::string nul(1, '\0');
    const std::string lines[] = {
        "# integer parameters\nNN Gain_count 3 0 10 3\n# real parameters\nkk Decay_rate 0.5 0 10 0.5 1/s\n",
        "# text parameters\n",
        "DIR Data_directory /da" + nul + "ta /data\n",
    };
    for (int line : {1, 6}) {
        SCOPED_TRACE(line);
        WorkDir w;
        const std::string text =
            line == 1 ? "# integer" + nul + " parameters\n" : lines[0] + lines[1] + lines[2];
        std::ofstream(w.file("road_model_.gp"), std::ios::binary) << text;
        const std::string expected = "Line " + std::to_string(line) + " of file '" + w.file("road_model_.gp") +
                                     "' holds a NUL byte (character code 0), which no line of a text file may hold.";
        List l;
        std::string problem;
        EXPECT_EQ(zyr::runtime::ReadGlobalParamTextFile(w.file("road_model_.gp").c_str(), &l.list, &problem), -1);
        EXPECT_EQ(problem, expected);
        problem.clear();
        EXPECT_EQ(zyr::runtime::ReadGlobalParamFiles("road_model", w.dir(), "", &l.list, &problem), -1);
        EXPECT_NE(problem.find(expected), std::string::npos) << problem;
        EXPECT_EQ(GPTextReadFile(w.file("road_model_.gp").c_str(), &l.list), -1);
        char** names = nullptr;
        unsigned count = 0;
        EXPECT_EQ(GPTextReadNames(w.file("road_model_.gp").c_str(), &count, &names), -1);
        GPStringArrayFree(&names, count);
    }
    WorkDir w;
    std::ofstream(w.file("m.zyrgp"), std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GLOBAL_PARAMS_LIST>\n\t<PARAMETER>\n\t\t<TYPE>3</TYPE>\n"
           "\t\t<VARNAME>DIR</VARNAME>\n\t\t<VALUE>/da" + nul + "ta</VALUE>\n\t</PARAMETER>\n</GLOBAL_PARAMS_LIST>\n";
    List l;
    testing::internal::CaptureStderr();
    EXPECT_EQ(GPXMLReadFile(w.file("m.zyrgp").c_str(), &l.list), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Line 6 of file '" + w.file("m.zyrgp") +
                  "' holds a NUL byte (character code 0), which no line of a text file may hold.\n");
}

// Neither the XML file nor the text file: the message names the file that is missing.
TEST(GlobalParamText, AMissingFileIsNamed)
{
    WorkDir w;
    List l;
    std::string problem;
    EXPECT_EQ(zyr::runtime::ReadGlobalParamFiles("Marrowfen_ZYR2SL", w.dir(), "", &l.list, &problem), -1);
    EXPECT_EQ(problem, "The global-parameter file " + w.file("Marrowfen_ZYR2SL_.zyrgp") + " is missing (and there is no " +
                           w.file("Marrowfen_ZYR2SL_.gp") + " either).");
}

TEST(GlobalParamText, FilesWithoutTheIntegerHeaderAreRefused)
{
    WorkDir w;
    w.write("a.gp", "# real parameters\nr R 1 0 2 1 m\n");
    w.write("b.gp", "# integer parameters\n# real parameters\n# text parameters\n");
    List l;
    EXPECT_EQ(GPTextReadFile(w.file("a.gp").c_str(), &l.list), -1);
    EXPECT_EQ(GPTextReadFile(w.file("b.gp").c_str(), &l.list), 0);
    EXPECT_EQ(l.size(), 0u);
    EXPECT_EQ(GPTextReadFile(w.file("none.gp").c_str(), &l.list), -1);
}

TEST(GlobalParamText, LongFieldsAreReadWithoutOverflow)
{
    WorkDir w;
    const std::string longName(5000, 'n');
    const std::string longTitle(100000, 't');
    const std::string longUnit(300, 'u');
    const std::string longPath(9000, 'p');
    w.write("m_.gp", "# integer parameters\n# real parameters\n" + longName + " " + longTitle + " 1 0 2 1 " + longUnit +
                         " Param_Id=" + longPath + " Data_Path=" + longPath + "\n");
    List l;
    ASSERT_EQ(GPTextReadFile(w.file("m_.gp").c_str(), &l.list), 0);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(strlen(l[0]->VARNAME), 701u);
    EXPECT_EQ(strlen(l[0]->TITLE), longTitle.size());
    EXPECT_EQ(strlen(l[0]->UNIT), 63u);
    EXPECT_EQ(strlen(l[0]->CIRCUIT_SCOPE_ID), 2048u);
    EXPECT_EQ(strlen(l[0]->DATA_PATH), 2048u);
}

TEST(GlobalParamText, WriterFormatsEachSection)
{
    WorkDir w;
    List l;
    GPParameterListAdd(&l.list, GPParameterNewText("t", "A title", "a/b", "d", nullptr, nullptr));
    GPParameterListAdd(&l.list, GPParameterNewReal("r", "R", " 1 + -a_b * 2. ", "m", "0", "2", "1", "3", "x.r"));
    GPParameterListAdd(&l.list, GPParameterNewInteger("n", "N", "8", "1", "16", "8", nullptr, nullptr));
    ASSERT_EQ(GPTextWriteFile(w.file("out.gp").c_str(), &l.list), 0);
    EXPECT_EQ(w.read("out.gp"),
              "# integer parameters\nn N 8 1 16 8  \n"
              "# real parameters\nr R 1+-a_b*2. 0 2 1 m Param_Id=3 Data_Path=x.r\n"
              "# text parameters\nt A_title a/b d  \n");
    GPParameter* odd = GPParameterNew();
    odd->VARNAME = strdup("odd");
    GPParameterListAdd(&l.list, odd);
    EXPECT_EQ(GPTextWriteFile(w.file("bad.gp").c_str(), &l.list), -1);
    EXPECT_EQ(w.read("bad.gp"), "");
}

// White space inside a title or a number's value cannot split a line: every record written reads
// back, with its title's white space as blanks (a text value with white space is refused).
TEST(GlobalParamText, WhiteSpaceInsideAFieldKeepsItsLine)
{
    WorkDir w;
    List l;
    GPParameterListAdd(&l.list, GPParameterNewInteger("a", "Two\nlines", "1", "0", "2", "1", nullptr, nullptr));
    GPParameterListAdd(&l.list, GPParameterNewInteger("b", "Tab\there", "2\t", "0", "5", "1", nullptr, nullptr));
    GPParameterListAdd(&l.list, GPParameterNewText("c", "Ends\r\n", "va", "d", nullptr, nullptr));
    ASSERT_EQ(GPTextWriteFile(w.file("m_.gp").c_str(), &l.list), 0);
    List back;
    ASSERT_EQ(GPTextReadFile(w.file("m_.gp").c_str(), &back.list), 0);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_STREQ(back[0]->TITLE, "Two lines");
    EXPECT_STREQ(back[0]->VALUE, "1");
    EXPECT_STREQ(back[1]->VARNAME, "b");
    EXPECT_STREQ(back[1]->TITLE, "Tab here");
    EXPECT_STREQ(back[1]->VALUE, "2");
    EXPECT_STREQ(back[2]->TITLE, "Ends  ");
    EXPECT_STREQ(back[2]->VALUE, "va");
}

// A control character that XML cannot carry is refused before the file is opened; tabs and line
// ends are written as references and read back as they were.
TEST(GlobalParamXml, ControlCharactersAreRefusedOrWrittenAsReferences)
{
    WorkDir w;
    List ok;
    GPParameterListAdd(&ok.list, GPParameterNewText("t", "A\tb", "x\r\ny", "d", nullptr, nullptr));
    ASSERT_EQ(GPWriteXMLFile("m", w.dir(), "", &ok.list), 0);
    List back;
    ASSERT_EQ(GPXMLReadFile(w.file("m_.zyrgp").c_str(), &back.list), 0);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_STREQ(back[0]->TITLE, "A\tb");
    EXPECT_STREQ(back[0]->VALUE, "x\r\ny");

    const std::string kept = w.read("m_.zyrgp");
    List bad;
    GPParameterListAdd(&bad.list, GPParameterNewText("u", "U", "a\x01b", "d", nullptr, nullptr));
    EXPECT_EQ(GPWriteXMLFile("m", w.dir(), "", &bad.list), -1);
    EXPECT_EQ(w.read("m_.zyrgp"), kept);

    // The same value in a text file: the conversion fails instead of writing a file no reader takes.
    w.write("t_.gp", "# integer parameters\n# real parameters\n# text parameters\nu U a\x01b d\n");
    EXPECT_EQ(GPConvertTextToXML("t", w.dir(), "x", w.dir(), ""), -1);
    EXPECT_FALSE(fs::exists(w.file("x_.zyrgp")));
}

TEST(GlobalParamText, TheXmlFileIsPreferredOverTheTextFiles)
{
    WorkDir w;
    w.write("m_.gp", "# integer parameters\na A 1 0 2 1\n");
    w.write("m_.gp2", "# integer parameters\n# real parameters\n# text parameters\nb B x y Param_Id=1 Data_Path=q\n");
    List l;
    ASSERT_EQ(GPReadParameters("m", w.dir(), "", &l.list), 0);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_STREQ(l[0]->VARNAME, "a");
    EXPECT_EQ(l[0]->EVAL_ORDER, 1);
    EXPECT_STREQ(l[1]->VARNAME, "b");
    EXPECT_EQ(l[1]->EVAL_ORDER, 1);

    List scoped;
    EXPECT_EQ(GPReadScopedParameters("m", w.dir(), "", &scoped.list), 0);
    ASSERT_EQ(scoped.size(), 1u);
    char** names = nullptr;
    unsigned count = 0;
    EXPECT_EQ(GPReadParameterNames("m", w.dir(), "", &names, &count), 0);
    EXPECT_EQ(count, 2u);
    GPStringArrayFree(&names, count);

    // Writing chooses text files while no XML file exists...
    EXPECT_EQ(GPWriteParameters("m", w.dir(), "", &l.list), 0);
    EXPECT_FALSE(fs::exists(w.file("m_.zyrgp")));
    // ... and the XML file once one exists (also as ".1").
    w.write("m_.zyrgp.1", "");
    EXPECT_EQ(GPWriteParameters("m", w.dir(), "", &l.list), 0);
    ASSERT_TRUE(fs::exists(w.file("m_.zyrgp")));
    List x;
    ASSERT_EQ(GPReadParameters("m", w.dir(), "", &x.list), 0);
    EXPECT_EQ(x.size(), 2u);
    fs::remove(w.file("m_.zyrgp"));
    w.write("m_.zyrgp", "<GLOBAL_PARAMS_LIST/>");
    List none;
    EXPECT_EQ(GPReadParameters("m", w.dir(), "", &none.list), 0);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(GPReadParameters("zz", w.dir(), "", &none.list), -1);

    // The global reader falls back on the name without "_".
    w.write("g.gp", "# integer parameters\nc C 1 0 2 1\n");
    List g;
    EXPECT_EQ(GPReadGlobalParameters("g", w.dir(), "", &g.list), 0);
    EXPECT_EQ(g.size(), 1u);
    // GPReadFile tries the text form, then the XML form of one path.
    List f;
    EXPECT_EQ(GPReadFile(w.file("m_.zyrgp").c_str(), &f.list), 0);
    EXPECT_EQ(GPReadFile(w.file("nope").c_str(), &f.list), -1);
}

TEST(GlobalParamText, XmlToTextToXmlKeepsEveryRecord)
{
    WorkDir w;
    List original;
    // Records in the form the text files can carry: every column present, scope with path.
    GPParameterListAdd(&original.list,
                       GPParameterNewReal("r", "Cell radius", "2*pi*n", "m", "0", "100", "1", nullptr, nullptr));
    GPParameterListAdd(&original.list,
                       GPParameterNewInteger("n", "Number of cells", "8", "1", "16", "8", nullptr, nullptr));
    GPParameterListAdd(&original.list,
                       GPParameterNewText("dir", "Data d\xC3\xA9j\xC3\xA0", "C:/data", "C:/x", nullptr, nullptr));
    GPParameterListAdd(&original.list, GPParameterNewReal("s", "Scoped", "3", "K", "1", "5", "2", "4", "pack.s"));
    GPParameterListAdd(&original.list, GPParameterNewText("p", "Path", "q", "w", nullptr, "pack.p"));
    for (unsigned i = 0; i < original.size(); ++i) original[i]->EVAL_ORDER = static_cast<int>(i) + 1;
    ASSERT_EQ(GPWriteXMLFile("m", w.dir(), "", &original.list), 0);

    List fromXml;
    ASSERT_EQ(GPXMLReadFile(w.file("m_.zyrgp").c_str(), &fromXml.list), 0);
    ASSERT_EQ(GPTextWriteParameters("t", w.dir(), "", &fromXml.list), 0);
    ASSERT_EQ(GPConvertTextToXML("t", w.dir(), "back", w.dir(), ""), 0);
    List back;
    ASSERT_EQ(GPXMLReadFile(w.file("back_.zyrgp").c_str(), &back.list), 0);
    ASSERT_EQ(back.size(), fromXml.size());
    // The text files group records by type and number each file's lines from 1; every record
    // and every other field survives.
    for (unsigned i = 0; i < fromXml.size(); ++i) {
        const GPParameter* match = nullptr;
        for (unsigned j = 0; j < back.size(); ++j)
            if (strcmp(back[j]->VARNAME, fromXml[i]->VARNAME) == 0) match = back[j];
        ASSERT_NE(match, nullptr) << fromXml[i]->VARNAME;
        fromXml[i]->EVAL_ORDER = match->EVAL_ORDER;
        EXPECT_EQ(Describe(match), Describe(fromXml[i]));
    }
    std::vector<int> orders;
    for (unsigned i = 0; i < back.size(); ++i) orders.push_back(back[i]->EVAL_ORDER);
    EXPECT_EQ(orders, (std::vector<int>{1, 2, 3, 1, 2}));
    EXPECT_EQ(GPConvertTextToXML("missing", w.dir(), "x", w.dir(), ""), -1);
}

}  // namespace

namespace {

// Runs `work` in a child process whose files may not grow beyond `bytes` (a write beyond fails as
// on a full disk); returns the child's exit status.
int InChildWithFileLimit(rlim_t bytes, const std::function<int()>& work)
{
    const pid_t child = fork();
    if (child == 0) {
        zyr::test::FileLimit limit(bytes, true);
        _exit(limit.ok() ? work() : 99);
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The names in a directory.
std::vector<std::string> Names(const char* dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A write that fails part way (here a file-size limit, as a full disk) leaves the earlier file of
// either writer byte for byte, and no other file beside it, whatever the point of failure; with
// room enough the new file replaces it.
TEST(GlobalParamXml, AWriteThatFailsLeavesTheEarlierFile)
{
    WorkDir w;
    List earlier;
    GPParameterListAdd(&earlier.list, GPParameterNewReal("old", "Old", "1", "m", "0", "2", "1", nullptr, nullptr));
    List larger;
    for (GPParameter* p : SampleRecords()) GPParameterListAdd(&larger.list, p);
    for (int i = 0; i < 20; ++i) {
        const std::string name = "x" + std::to_string(i);
        GPParameterListAdd(&larger.list, GPParameterNewReal(name.c_str(), "A parameter with a long title", "1.5", "kg",
                                                            "0", "10", "1", nullptr, nullptr));
    }
    const std::string xml = w.file("m_.zyrgp"), text = w.file("m_.gp");
    const std::function<int(const GPParameterList*)> writers[] = {
        [&](const GPParameterList* l) { return GPWriteXMLFile("m", w.dir(), "", l); },
        [&](const GPParameterList* l) { return GPTextWriteFile(text.c_str(), l); }};
    const std::string files[] = {"m_.zyrgp", "m_.gp"};
    for (int which = 0; which < 2; ++which) {
        // The text files keep no enumeration strings: their writer refuses a record that has some.
        if (which == 1)
            for (unsigned i = 0; i < larger.size(); ++i)
                if (larger[i]->type == GP_TYPE_INTEGER) GPParameterSetEnumStrings(larger[i], nullptr, 0);
        // The size of the whole new file, for limits that stop the write at every stage.
        ASSERT_EQ(writers[which](&larger.list), 0);
        const rlim_t size = static_cast<rlim_t>(fs::file_size(w.file(files[which])));
        ASSERT_EQ(writers[which](&earlier.list), 0);
        const std::string before = w.read(files[which]);
        const std::vector<std::string> namesBefore = Names(w.dir());
        for (rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{300}, size / 4, size / 2, size - 1}) {
            SCOPED_TRACE(files[which] + ", limit " + std::to_string(limit));
            EXPECT_EQ(InChildWithFileLimit(limit, [&] { return writers[which](&larger.list) == -1 ? 0 : 1; }), 0);
            EXPECT_EQ(w.read(files[which]), before);
            EXPECT_EQ(Names(w.dir()), namesBefore);
        }
        ASSERT_EQ(writers[which](&larger.list), 0);
        List back;
        ASSERT_EQ(which == 0 ? GPXMLReadFile(xml.c_str(), &back.list) : GPTextReadFile(text.c_str(), &back.list), 0);
        EXPECT_EQ(back.size(), larger.size());
        EXPECT_EQ(Names(w.dir()), namesBefore);
    }
}

// The document declares UTF-8: a text that is not UTF-8 in any field (a Latin-1 degree sign, a
// sequence cut short, an overlong form, a surrogate, a code point beyond U+10FFFF, U+FFFE and
// U+FFFF, which XML excludes) is refused before the file is touched; UTF-8 text of every length
// is written and read back as it was.
TEST(GlobalParamXml, TextThatIsNotUtf8IsRefusedBeforeTheFileIsTouched)
{
    WorkDir w;
    List earlier;
    GPParameterListAdd(&earlier.list, GPParameterNewReal("old", "Old", "1", "m", "0", "2", "1", nullptr, nullptr));
    ASSERT_EQ(GPWriteXMLFile("m", w.dir(), "", &earlier.list), 0);
    const std::string before = w.read("m_.zyrgp");
    const char* const bad[] = {"\xB0",         "20 \xB0" "C",    "\xC3",         "\xC3(",        "\xC0\x80",
                               "\xE0\x80\xAF", "\xED\xA0\x80",   "\xED\xBF\xBF", "\xF4\x90\x80\x80",
                               "\xF5\x80\x80\x80", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xFF",         "\x80",
                               "\xE2\x82"};
    const char* const good[] = {"\xC2\xB0" "C", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E", "\xEF\xBF\xBD", "\xF4\x8F\xBF\xBF",
                                "\xE0\xA0\x80", "\xC2\x80"};
    // Which field holds the text: 0 to 8 the fields, 9 an enumeration string.
    const auto record = [](int field, const char* text) {
        const char* f[9] = {"v", "Title", "1", "m", "0", "2", "1", nullptr, nullptr};
        std::string name;
        if (field == 0) name = std::string("v") + text;
        if (field < 9 && field > 0) f[field] = text;
        GPParameter* p = GPParameterNewReal(field == 0 ? name.c_str() : f[0], f[1], f[2], f[3], f[4], f[5], f[6],
                                            field == 7 ? text : f[7], field == 8 ? text : f[8]);
        if (field == 9) {
            GPParameterFree(&p);
            p = GPParameterNewInteger("n", "Mode", "0", "0", "1", "0", nullptr, nullptr);
            char* strings[] = {const_cast<char*>("a"), const_cast<char*>(text)};
            EXPECT_EQ(GPParameterSetEnumStrings(p, strings, 2), 1);
        }
        return p;
    };
    for (int field = 0; field <= 9; ++field) {
        for (const char* text : bad) {
            SCOPED_TRACE("field " + std::to_string(field) + ", bad text " + ::testing::PrintToString(std::string(text)));
            List l;
            GPParameterListAdd(&l.list, record(field, text));
            EXPECT_EQ(GPWriteXMLFile("m", w.dir(), "", &l.list), -1);
            EXPECT_EQ(w.read("m_.zyrgp"), before);
        }
        for (const char* text : good) {
            SCOPED_TRACE("field " + std::to_string(field) + ", text " + ::testing::PrintToString(std::string(text)));
            List l;
            GPParameterListAdd(&l.list, record(field, text));
            ASSERT_EQ(GPWriteXMLFile("m", w.dir(), "", &l.list), 0);
            List back;
            ASSERT_EQ(GPXMLReadFile(w.file("m_.zyrgp").c_str(), &back.list), 0);
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(Describe(back[0]), Describe(l[0]));
            ASSERT_EQ(GPWriteXMLFile("m", w.dir(), "", &earlier.list), 0);
        }
    }
}

// Enumeration strings read back in their number and order, empty ones wherever they stand.
TEST(GlobalParamXml, EmptyEnumerationStringsKeepTheirPlaces)
{
    WorkDir w;
    const std::vector<std::vector<std::string>> families = {
        {"", "on"}, {"off", ""}, {""}, {"", "", ""}, {"a", "", "b"}, {"", "x", "", "y", ""}, {"off", "on"}};
    for (const std::vector<std::string>& strings : families) {
        SCOPED_TRACE(::testing::PrintToString(strings));
        List l;
        GPParameter* p = GPParameterNewInteger("n", "Mode", "0", "0", "4", "0", nullptr, nullptr);
        std::vector<char*> pointers;
        for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
        GPParameterSetEnumStrings(p, pointers.data(), static_cast<unsigned>(pointers.size()));
        GPParameterListAdd(&l.list, p);
        ASSERT_EQ(GPWriteXMLFile("m", w.dir(), "", &l.list), 0);
        List back;
        ASSERT_EQ(GPXMLReadFile(w.file("m_.zyrgp").c_str(), &back.list), 0);
        ASSERT_EQ(back.size(), 1u);
        std::vector<std::string> read;
        for (unsigned i = 0; i < back[0]->enumCount; ++i) read.push_back(S(back[0]->enumStrings[i]));
        EXPECT_EQ(read, strings);
    }
}

// A record the text files cannot give back as it is refuses the write before the file is touched
// (the earlier file stays byte for byte, no other file appears): an empty column (read as "-"),
// a character outside Latin-1 or one that Latin-1 reading drops (read as '?' or lost), a name, unit,
// scope or path with white space or longer than its column, a line end in a path (a second
// record), a scope without a path (read as a global parameter), enumeration strings (not kept).
// What the format does keep reads back: Latin-1 characters, a title's blanks as '_' and back,
// a value's blanks left out, an absent column as "-", a scope with its path.
TEST(GlobalParamText, AWriterRefusesWhatItsReaderWouldNotGiveBack)
{
    const auto real = [](const char* name, const char* title, const char* value, const char* unit,
                         const char* scope = nullptr, const char* path = nullptr) {
        return GPParameterNewReal(name, title, value, unit, "0", "10", "3", scope, path);
    };
    const auto text = [](const char* name, const char* title, const char* value, const char* defaultValue,
                         const char* scope = nullptr, const char* path = nullptr) {
        return GPParameterNewText(name, title, value, defaultValue, scope, path);
    };
    const auto enumeration = [](std::vector<const char*> strings) {
        GPParameter* p = GPParameterNewInteger("mode", "Mode", "0", "0", "2", "0", nullptr, nullptr);
        GPParameterSetEnumStrings(p, const_cast<char* const*>(strings.data()), static_cast<unsigned>(strings.size()));
        return p;
    };
    struct Refused {
        const char* label;
        std::function<GPParameter*()> make;
    };
    const Refused refused[] = {
        {"an empty text value", [&] { return text("suffix", "Suffix", "", "x"); }},
        {"an empty default", [&] { return text("suffix", "Suffix", "x", ""); }},
        {"a value of blanks", [&] { return text("suffix", "Suffix", " \t", "x"); }},
        {"a text value with a blank", [&] { return text("DIR", "Dir", "/data/My Documents", "x"); }},
        {"a text value with a tab", [&] { return text("DIR", "Dir", "a\tb", "x"); }},
        {"a text value with a line end", [&] { return text("DIR", "Dir", "v\na", "x"); }},
        {"a text value ending in a blank", [&] { return text("DIR", "Dir", "/data ", "x"); }},
        {"a text default with a blank", [&] { return text("DIR", "Dir", "/data", "/data/My Documents"); }},
        // Leaving out the blanks of an expression must not join two of its tokens into one.
        {"a number's value whose blank parts two numbers", [&] { return real("r", "R", "1 2", "m"); }},
        {"a number's value whose tab parts two names", [&] { return real("r", "R", "a\tb", "m"); }},
        {"a number's value whose blank parts a number from its fraction", [&] { return real("r", "R", "2 .5", "m"); }},
        {"a bound whose blank parts two numbers",
         [&] { return GPParameterNewInteger("n", "N", "1", "0", "1 0", "1", nullptr, nullptr); }},
        {"a default whose blank parts two numbers",
         [&] { return GPParameterNewInteger("n", "N", "1", "0", "2", "1 1", nullptr, nullptr); }},
        {"an empty title", [&] { return text("t", "", "x", "x"); }},
        {"an empty bound", [&] { return GPParameterNewInteger("n", "N", "1", "", "2", "1", nullptr, nullptr); }},
        {"an empty unit", [&] { return real("r", "R", "1", ""); }},
        {"a title outside Latin-1", [&] { return real("dT", "\xCE\x94T rise", "1", "K"); }},
        {"a unit outside Latin-1", [&] { return real("R", "Resistance", "1", "\xCE\xA9"); }},
        {"a value outside Latin-1", [&] { return text("DIR", "Dir", "/d/\xE6\x97\xA5\xE6\x9C\xAC", "x"); }},
        {"a value with a C1 control", [&] { return text("DIR", "Dir", "a\xC2\x85" "b", "x"); }},
        {"a value that is not UTF-8", [&] { return text("DIR", "Dir", "a\xE9" "b", "x"); }},
        {"a name with a blank", [&] { return text("my dir", "Dir", "x", "x"); }},
        {"a name longer than its column", [&] { return text(std::string(702, 'n').c_str(), "N", "x", "x"); }},
        {"a unit with a blank", [&] { return real("r", "R", "1", "m s"); }},
        {"a unit longer than its column", [&] { return real("r", "R", "1", std::string(64, 'm').c_str()); }},
        {"a path with a line end",
         [&] { return GPParameterNewInteger("n", "N", "8", "1", "16", "8", "2", "pack.n\nZZ Injected 9 0 10 9"); }},
        {"a path with a blank", [&] { return real("r", "R", "1", "m", "2", "real parameters"); }},
        {"a path longer than its column", [&] { return real("r", "R", "1", "m", "2", std::string(2049, 'p').c_str()); }},
        {"a scope without a path", [&] { return real("r", "R", "1", "m", "2", nullptr); }},
        {"a scope 0 without a path", [&] { return text("t", "T", "x", "x", "0", nullptr); }},
        {"enumeration strings", [&] { return enumeration({"off", "on"}); }},
        {"enumeration strings with a gap", [&] { return enumeration({"off", nullptr, "liquid"}); }},
    };
    const std::string earlier = "# integer parameters\n# real parameters\nkeep Kept 1 0 2 1 m  \n# text parameters\n";
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.label);
        WorkDir w;
        w.write("m_.gp", earlier);
        List l;
        GPParameterListAdd(&l.list, text("first", "First", "1", "1"));
        GPParameterListAdd(&l.list, c.make());
        EXPECT_EQ(GPTextWriteFile(w.file("m_.gp").c_str(), &l.list), -1);
        EXPECT_EQ(w.read("m_.gp"), earlier);
        // The public writer, with no XML file: neither text file is touched.
        EXPECT_EQ(GPWriteParameters("m", w.dir(), "", &l.list), -1);
        EXPECT_EQ(w.read("m_.gp"), earlier);
        EXPECT_EQ(Names(w.dir()), std::vector<std::string>{"m_.gp"});
    }

    // What reads back, field by field, as the format keeps it.
    WorkDir w;
    List l;
    GPParameterListAdd(&l.list, text("caf\xC3\xA9", "D\xC3\xA9j\xC3\xA0 vu_here", "abc", "d\xC3\xA9" "f"));
    GPParameterListAdd(&l.list, real("r", nullptr, "2 *\t3", "\xC2\xB0" "C", "2", "pack.r"));
    GPParameterListAdd(&l.list, GPParameterNewInteger("n", "N", nullptr, nullptr, nullptr, nullptr, "", ""));
    GPParameterListAdd(&l.list, text(std::string(701, 'n').c_str(), "-", "-", "x", nullptr, "p"));
    ASSERT_EQ(GPTextWriteFile(w.file("m_.gp").c_str(), &l.list), 0);
    List back;
    ASSERT_EQ(GPTextReadFile(w.file("m_.gp").c_str(), &back.list), 0);
    std::vector<std::string> read;
    for (unsigned i = 0; i < back.size(); ++i) read.push_back(Describe(back[i]));
    const std::vector<std::string> expected = {
        "2|n|N|-|<null>|-|-|-|<null>|<null>|1",
        "1|r|-|2*3|\xC2\xB0" "C|0|10|3|2|pack.r|2",
        "3|caf\xC3\xA9|D\xC3\xA9j\xC3\xA0 vu here|abc|<null>|<null>|<null>|d\xC3\xA9" "f|<null>|<null>|3",
        "3|" + std::string(701, 'n') + "|-|-|<null>|<null>|<null>|x|<null>|p|4",
    };
    EXPECT_EQ(read, expected);
}

// The XML writer refuses, before the file is touched, an enumeration with a missing string (the
// strings after it would come back one place earlier) and a type its reader does not take (read
// back as 0); empty strings keep their places, and type 0 reads back as 0.
TEST(GlobalParamXml, AWriterRefusesWhatItsReaderWouldNotGiveBack)
{
    WorkDir w;
    List kept;
    GPParameterListAdd(&kept.list, GPParameterNewText("t", "T", "x", "x", nullptr, nullptr));
    ASSERT_EQ(GPWriteXMLFile("m", w.dir(), "", &kept.list), 0);
    const std::string earlier = w.read("m_.zyrgp");
    const auto integer = [](std::vector<const char*> strings, int type) {
        GPParameter* p = GPParameterNewInteger("phase", "Phase", "2", "0", "2", "0", nullptr, nullptr);
        GPParameterSetEnumStrings(p, const_cast<char* const*>(strings.data()), static_cast<unsigned>(strings.size()));
        p->type = type;
        return p;
    };
    struct Case {
        std::vector<const char*> strings;
        int type;
        int rc;
    };
    const Case cases[] = {{{"off", nullptr, "liquid"}, 2, -1}, {{nullptr}, 2, -1}, {{"off", "gas", nullptr}, 2, -1},
                          {{"off"}, 4, -1},  {{"off"}, -1, -1}, {{"off"}, INT_MAX, -1},
                          {{"off", "", "liquid"}, 2, 0}, {{"off"}, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + ::testing::PrintToString(c.strings.size()));
        List l;
        GPParameterListAdd(&l.list, integer(c.strings, 2));
        l[0]->type = c.type;
        EXPECT_EQ(GPWriteXMLFile("m", w.dir(), "", &l.list), c.rc);
        List back;
        ASSERT_EQ(GPXMLReadFile(w.file("m_.zyrgp").c_str(), &back.list), 0);
        if (c.rc != 0) {
            EXPECT_EQ(w.read("m_.zyrgp"), earlier);
            continue;
        }
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(Describe(back[0]), Describe(l[0]));
        ASSERT_TRUE(fs::exists(w.file("m_.zyrgp")));
        ASSERT_EQ(GPWriteXMLFile("m", w.dir(), "", &kept.list), 0);
    }
}

// GPWriteParameters writes the XML file whenever the readers would take one: also the XML file
// of the extension (m_.zyrgp.2), which GPReadParameters(".2") reads before any text file.
TEST(GlobalParamText, ThePublicWriterWritesTheFileThePublicReaderTakes)
{
    for (const char* present : {"", "m_.zyrgp", "m_.zyrgp.1", "m_.zyrgp.2"}) {
        SCOPED_TRACE(present);
        WorkDir w;
        if (*present) {
            List old;
            GPParameterListAdd(&old.list, GPParameterNewReal("old", "Old", "9", "m", "0", "10", "9", nullptr, nullptr));
            ASSERT_EQ(GPWriteXMLFile("m", w.dir(), std::string(present).substr(8).c_str(), &old.list), 0);
            ASSERT_TRUE(fs::exists(w.file(present)));
        }
        List l;
        GPParameterListAdd(&l.list, GPParameterNewReal("new", "New", "1", "m", "0", "10", "1", nullptr, nullptr));
        GPParameterListAdd(&l.list, GPParameterNewText("s", "S", "x", "x", "2", "a.s"));
        ASSERT_EQ(GPWriteParameters("m", w.dir(), ".2", &l.list), 0);
        List back;
        ASSERT_EQ(GPReadParameters("m", w.dir(), ".2", &back.list), 0);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_STREQ(back[0]->VARNAME, "new");
        EXPECT_STREQ(back[1]->VARNAME, "s");
        EXPECT_STREQ(back[1]->DATA_PATH, "a.s");
    }
}

// A file of the chosen pair that is refused (a NUL byte on a line) fails the reading, whichever
// of the two it is and whether the other one reads: the parameters of one alone are not a reading.
TEST(GlobalParamText, AFileOfThePairThatIsRefusedFailsTheReading)
{
    const std::string nul(1, '\0');
    const std::string good = "# integer parameters\n# real parameters\n# text parameters\nDIR D /data /data\n";
    const std::string bad = "# integer parameters\n# real parameters\n# text parameters\nX X /da" + nul + "ta x\n";
    const std::string scopedGood =
        "# integer parameters\n# real parameters\n# text parameters\nS S x x Param_Id=1 Data_Path=a.s\n";
    struct Case {
        const char* label;
        std::string gp, gp2;
        int rc;
        unsigned names;
    };
    const Case cases[] = {{"both read", good, scopedGood, 0, 2},
                          {".gp refused", bad, scopedGood, -1, 0},
                          {".gp2 refused", good, bad, -1, 0},
                          {".gp refused alone", bad, "", -1, 0},
                          {".gp2 refused alone", "", bad, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WorkDir w;
        if (!c.gp.empty()) std::ofstream(w.file("m_.gp"), std::ios::binary) << c.gp;
        if (!c.gp2.empty()) std::ofstream(w.file("m_.gp2"), std::ios::binary) << c.gp2;
        List l;
        std::string problem;
        EXPECT_EQ(zyr::runtime::ReadGlobalParamFiles("m", w.dir(), "", &l.list, &problem), c.rc);
        if (c.rc != 0) {
            EXPECT_NE(problem.find("holds a NUL byte"), std::string::npos) << problem;
        }
        List plain;
        EXPECT_EQ(GPReadParameters("m", w.dir(), "", &plain.list), c.rc);
        EXPECT_EQ(GPTextReadParameters("m", w.dir(), "", &plain.list), c.rc);
        char** names = nullptr;
        unsigned count = 0;
        EXPECT_EQ(GPReadParameterNames("m", w.dir(), "", &names, &count), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(count, c.names);
        }
        GPStringArrayFree(&names, count);
        free(names);
    }
}

}  // namespace
