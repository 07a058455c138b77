// The instance's global-parameter setters over the road model: every name of a set is set, a
// name held in another case is that parameter, and a name that cannot be set keeps none of the
// names after it from theirs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_flags.h"
#include "interfaces/instance/instance.h"
#include "tests/interfaces/instance/support/road_fixture.h"

namespace {

namespace road = zyr::test::road;
using zyr::test::ScopedCapture;

// What a set run through the three setters in the block's order gives the model: the decay
// rate k = 2·kk, the switch's gain NN and the label ${DIR}/label.txt.
struct Outcome {
    std::vector<int> results;  // of the real, integer and text setter
    double k = 0;
    int gain = 0;
    std::string label;
    std::string err;  // the setters' messages on standard error
};

struct Sets {
    std::vector<const char*> realNames;
    std::vector<double> reals;
    std::vector<const char*> intNames;
    std::vector<int> ints;
    std::vector<const char*> textNames;
    std::vector<const char*> texts;
};

Outcome Apply(const Sets& sets)
{
    Outcome outcome;
    road::WorkDir dir;
    ScopedCapture capture;
    ZYRSystem* s = road::Instantiate(dir);
    EXPECT_EQ(ZYRSetup(s, 0), 0);
    outcome.results.push_back(ZYRSetGlobalRealParams(s, static_cast<int>(sets.realNames.size()),
                                                     sets.realNames.data(), sets.reals.data()));
    outcome.results.push_back(
        ZYRSetGlobalIntParams(s, static_cast<int>(sets.intNames.size()), sets.intNames.data(), sets.ints.data()));
    outcome.results.push_back(ZYRSetGlobalTextParams(s, static_cast<int>(sets.textNames.size()),
                                                     sets.textNames.data(), sets.texts.data()));
    outcome.err = capture.all(stderr);
    SetCurrentSystem(s);
    SetRunType(ZYR_RUN_DYNAMIC);
    EXPECT_EQ(ZYRReinitialize(s, 0), 0);
    const int kIndex[] = {road::iK}, gainIndex[] = {road::iGain}, labelIndex[] = {road::iLabel};
    EXPECT_EQ(ZYRGetRealValues(s, 1, kIndex, &outcome.k), 0);
    EXPECT_EQ(ZYRGetIntValues(s, 1, gainIndex, &outcome.gain), 0);
    char* label[1] = {};
    EXPECT_EQ(ZYRGetTextValues(s, 1, labelIndex, label), 0);
    outcome.label = label[0] ? label[0] : "";
    ZYRTerminate(s);
    ZYRFree(&s);
    return outcome;
}

// A set that names a parameter held in another case sets that parameter and every name after it,
// as the same set spelt alike does (the reference of each case); a name of the other kind is
// refused with a message naming it, and the names after it are set all the same.
TEST(InstanceSettings, EveryNameOfAGlobalParameterSetIsSet)
{
    struct Case {
        const char* name;
        Sets sets;
        Sets alike;  // the same set spelt as the store holds it; empty realNames: no such twin
        std::vector<int> results;
        double k;
        int gain;
        std::string label;
        std::string err;
    };
    const int failed = ZYR_PARAMETERS_FAILED;
    const Case cases[] = {
        // Ordinary sets: the file's kk = 0.5, NN = 3, DIR = /data where not set.
        {"nothing set", {}, {}, {0, 0, 0}, 1.0, 3, "/data/label.txt", ""},
        {"each once", {{"kk"}, {0.8}, {"NN"}, {4}, {"DIR"}, {"/a"}}, {}, {0, 0, 0}, 1.6, 4, "/a/label.txt", ""},
        // kk set by the real set, then as KK by the integer set: the later value holds, and NN after
        // it is set (it was dropped: the switch stayed 3).
        {"KK after kk",
         {{"kk"}, {0.8}, {"KK", "NN"}, {2, 5}, {}, {}},
         {{"kk"}, {0.8}, {"kk", "NN"}, {2, 5}, {}, {}},
         {0, 0, 0},
         4.0,
         5,
         "/data/label.txt",
         ""},
        {"kK, then nn and Kk",
         {{"kK"}, {0.8}, {"nn", "Kk"}, {6, 1}, {}, {}},
         {{"kK"}, {0.8}, {"nn", "kK"}, {6, 1}, {}, {}},
         {0, 0, 0},
         2.0,
         6,
         "/data/label.txt",
         ""},
        {"dir after DIR is unknown",
         {{}, {}, {}, {}, {"DIR", "dir"}, {"/a", "/b"}},
         {{}, {}, {}, {}, {"DIR", "DIR"}, {"/a", "/b"}},
         {0, 0, 0},
         1.0,
         3,
         "/b/label.txt",
         ""},
        // A text named as a numeric parameter the store holds: refused, and DIR after it set.
        {"text KK among numbers",
         {{"kk"}, {0.8}, {}, {}, {"KK", "DIR"}, {"/a", "/b"}},
         {},
         {0, 0, failed},
         1.6,
         3,
         "/b/label.txt",
         "ZYRSetGlobalTextParams> the global parameter KK (kk) is not set: it is a numeric parameter, not a text "
         "one\n"},
        // The first name refused, the last one set, of the integer set.
        {"integer set with a nameless entry",
         {{}, {}, {nullptr, "NN"}, {1, 7}, {}, {}},
         {},
         {0, failed, 0},
         1.0,
         7,
         "/data/label.txt",
         "ZYRSetGlobalIntParams> global parameter 1 has no name: it is not set\n"},
        // A name that the global-parameter file holds as the other kind, in any case, though the
        // store does not hold the file's parameters yet when the host sets them: a number named
        // dir took the place of the file's text DIR (passed over as set before; the label stayed
        // "${DIR}/label.txt", every setter returning 0), and a text named NN stopped the start
        // naming nothing. Refused, naming it; the names after it are set.
        {"integer dir, then NN",
         {{}, {}, {"dir", "NN"}, {1, 5}, {}, {}},
         {},
         {0, failed, 0},
         1.0,
         5,
         "/data/label.txt",
         "ZYRSetGlobalIntParams> the global parameter dir is not set: it is a text parameter, not a numeric one\n"},
        {"real DIR, then kk",
         {{"DIR", "kk"}, {7.0, 0.8}, {}, {}, {}, {}},
         {},
         {failed, 0, 0},
         1.6,
         3,
         "/data/label.txt",
         "ZYRSetGlobalRealParams> the global parameter DIR is not set: it is a text parameter, not a numeric one\n"},
        {"text nn and KK, then DIR",
         {{}, {}, {}, {}, {"nn", "KK", "DIR"}, {"x", "y", "/a"}},
         {},
         {0, 0, failed},
         1.0,
         3,
         "/a/label.txt",
         "ZYRSetGlobalTextParams> the global parameter nn is not set: it is a numeric parameter, not a text one\n"
         "ZYRSetGlobalTextParams> the global parameter KK is not set: it is a numeric parameter, not a text one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = Apply(c.sets);
        EXPECT_EQ(got.results, c.results);
        EXPECT_DOUBLE_EQ(got.k, c.k);
        EXPECT_EQ(got.gain, c.gain);
        EXPECT_EQ(got.label, c.label);
        EXPECT_EQ(got.err, c.err);
        if (c.alike.realNames.empty() && c.alike.intNames.empty() && c.alike.textNames.empty()) continue;
        const Outcome alike = Apply(c.alike);
        EXPECT_EQ(alike.results, c.results);
        EXPECT_EQ(got.k, alike.k);
        EXPECT_EQ(got.gain, alike.gain);
        EXPECT_EQ(got.label, alike.label);
    }
}

// A number set for a name that the store holds as a text (set before by the host) is refused,
// naming it; the numbers after it are set.
TEST(InstanceSettings, NumberNamedAsATextParameterIsRefusedAndTheRestSet)
{
    road::WorkDir dir;
    ScopedCapture capture;
    ZYRSystem* s = road::Instantiate(dir);
    ASSERT_EQ(ZYRSetup(s, 0), 0);
    const char* textNames[] = {"DIR"};
    const char* textValues[] = {"/host"};
    ASSERT_EQ(ZYRSetGlobalTextParams(s, 1, textNames, textValues), 0);
    const char* names[] = {"dir", "kk", "NN"};
    const double reals[] = {1.0, 0.75, 8.0};
    EXPECT_EQ(ZYRSetGlobalRealParams(s, 3, names, reals), ZYR_PARAMETERS_FAILED);
    EXPECT_EQ(capture.all(stderr),
              "ZYRSetGlobalRealParams> the global parameter dir (DIR) is not set: it is a text parameter, not a "
              "numeric one\n");
    const char* held[] = {"kk", "NN"};
    double back[2] = {};
    EXPECT_EQ(ZYRGetGlobalRealParams(s, 2, held, back), 0);
    EXPECT_EQ(back[0], 0.75);
    EXPECT_EQ(back[1], 8.0);
    ZYRFree(&s);
}

}  // namespace
