/*
 * Tests the transfer file through which a master run writes its THH fluid definitions to its base
 * path plus ".thhdp" and a slave run reads them back. The fixture points the current system at a
 * fresh temporary directory and marks the run dynamic before each test; each nested CurrentSystem
 * scope acts as another run, master or slave. A test writes the file, sometimes edits its lines,
 * then reads it in a fresh system and checks fields bit for bit, fluid counts, stop status and
 * messages. The tests expect -1 from StopStatus for a call that returns normally and 1 for one
 * that stops the run.
 */
#include "properties/liquids/transfer_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "properties/liquids/fluid_definition.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/settings.h"
#include "core/file_names.h"
#include "core/run_flags.h"
#include "tests/properties/support/liquid_fixture.h"
#include "tests/support/temp_dir.h"

namespace zyr::test {
namespace {

namespace fs = std::filesystem;

// Density callback returning a constant; it gives user fluids a set function, so the user-mode
// path is tested with a function present as well as with none.
double UserRho(double*, double*, int*, int*) { return 900.0; }

// A master run whose base path lies in a fresh directory.
class TransferFileTest : public LiquidTest {
protected:
    // An ASSERT here ends the test if the temporary directory could not be made; base_ holds the
    // path without extension, and the writer appends ".thhdp" to it.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.ok());
        base_ = dir_.file("master");
        StartRun(system_);
    }

    // Binds the given system to base_; a suffix such as "7" makes the writer use ".thhdp.7", as
    // WriterEdges checks.
    void StartRun(CurrentSystem& s, const char* suffix = nullptr)
    {
        SetSystemPath(s.get(), base_.c_str(), suffix);
        SetRunType(ZYR_RUN_DYNAMIC);
    }

    // Fluids of every kind: reduced polynomials (0), full polynomials with rate expressions (3),
    // Tait with vapour-pressure laws and law texts (5), Walther viscosity (8), a user fluid (7).
    void DefineMasterFluids()
    {
        // Copies 71 values of the water table into a writable buffer that serves both data-defined
        // fluids, 0 and 8.
        std::vector<double> d(thh_liquid_water_data, thh_liquid_water_data + 71);
        thh_define_fluid_from_data(d.data(), "reduced", 0, 0);
        th_fluid* full = DefineFullPolynomial(3, 2);
        int three = 3, mode = 3, two = 2;
        double ta = 0.003, td = 0.07, bunsen = 0.05;
        // Mode 3 with the aeration and dissolution times, applied to fluid 3.
        ASSERT_EQ(tfsetaerdyn(&mode, &ta, &td, &three), 0);
        // Two rate expressions for fluid 3; they come back through aer_text and diss_text, which
        // the round trip compares as strings.
        ASSERT_EQ(tfsetdynaeradiss_(&two, "(xueq-xu)*p/psat/0.01", "(xueq-xu)/(0.2+T/1000)", &three), 0);
        ASSERT_EQ(tfsetsolubility(&two, &bunsen, &three), 0);
        // One third and one seventh have no exact binary form, so any digits lost in the written
        // text would break the bitwise comparison on reading.
        full->psat = 4.2e6 + 1.0 / 3.0;
        full->amb_temp = 1.0 / 7.0;
        th_fluid* tait = DefineTait(5, 3);
        int five = 5, kind = 2;
        // Laws that stay finite at any temperature the spline builders try.
        ASSERT_EQ(thh_set_pvap_laws_("0.5+0.001*T", "0.4+0.001*T", &five), 0);
        ASSERT_EQ(registerFilenameOrExpressionAsViscosity(&kind, "30*exp(-0.03*T)+0.001*P", &five), 0);
        ASSERT_EQ(registerThermalConductivityAsFilenameOrExpression("0.6+1e-4*T", &five), 0);
        // Another repeating binary fraction, for the same bitwise check on tau_aeration.
        tait->tau_aeration = 0.1 / 3.0;
        thh_define_fluid_from_data(d.data(), "walther", 8, 2);
        int eight = 8;
        double T1 = 40.0, nu1 = 4.6e-5, T2 = 100.0, nu2 = 6.8e-6, a = 0.7;
        ASSERT_EQ(thh_set_walther_viscosity(&T1, &nu1, &T2, &nu2, &a, &eight), 0);
        // Fluid 7 is a user fluid: the writer leaves it out with its notice, and the slave must
        // not hold it.
        thh_define_user_fluid_short(7, UserRho, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    // Reads the whole file into a string; a missing file yields an empty string.
    std::string FileText(const std::string& name) const
    {
        std::ifstream in(name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempDir dir_{"thh_transfer"};
    std::string base_;
};

// Compares object representations, so a NaN matches itself and 0.0 differs from -0.0, which ==
// would get the other way round.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Compares the master record m with the slave record s; the fields not listed here, such as
// handles and text pointers, are checked elsewhere or not at all.
void ExpectSameFluid(const th_fluid& m, const th_fluid& s, int index)
{
    SCOPED_TRACE(index);
    EXPECT_STREQ(m.name, s.name);
    const double* md[] = {
        &m.amb_temp,     &m.gas_content,     &m.gas_n,          &m.gas_n_inv,     &m.gas_viscosity, &m.pvaph,
        &m.pvapl,        &m.vap_viscosity,   &m.vap_molar_mass, &m.gas_density_n, &m.vap_density_n, &m.liq_density_n,
        &m.data_code,    &m.gas_cp,          &m.vap_cp,         &m.gas_lambda,    &m.vap_lambda,    &m.xt_default,
        &m.tau_aeration, &m.tau_dissolution, &m.poly_ref_p,     &m.poly_ref_T,    &m.cp_ref_p,      &m.cp_ref_T,
        &m.ref_p,        &m.ref_T,           &m.h_ref,          &m.s_ref,         &m.h_offset,      &m.s_offset,
        &m.walther_A,    &m.walther_B,       &m.walther_a,      &m.bunsen,        &m.v_ref,         &m.mu_ref,
        &m.cp_ref,       &m.lambda_ref,      &m.p_min,          &m.p_max,         &m.T_min,         &m.T_max};
    // The byte offset of each field inside m locates the same field inside s, so one pointer list
    // serves both records.
    const char* base = reinterpret_cast<const char*>(&m);
    for (const double* p : md) {
        // The vapour pressures of model 3 follow its laws at the last temperature evaluated.
        if (m.cav_model == 3 && (p == &m.pvaph || p == &m.pvapl)) continue;
        const double* q = reinterpret_cast<const double*>(reinterpret_cast<const char*>(&s) +
                                                          (reinterpret_cast<const char*>(p) - base));
        EXPECT_TRUE(SameBits(*p, *q)) << "field at offset " << (reinterpret_cast<const char*>(p) - base);
    }
    // psat is compared only from cav_model 2 up; the round trip shows the reduced fluid 0 reading
    // back with psat 2.5e8 however it was written.
    if (m.cav_model >= 2) {
        EXPECT_TRUE(SameBits(m.psat, s.psat));
    }
    // Checks the slave's own s_ reference copies against its own poly references, not against the
    // master.
    EXPECT_EQ(s.s_poly_ref_p, s.poly_ref_p);
    EXPECT_EQ(s.s_poly_ref_T, s.poly_ref_T);
    EXPECT_EQ(std::memcmp(m.v_coef, s.v_coef, sizeof m.v_coef), 0);
    EXPECT_EQ(std::memcmp(m.h_coef, s.h_coef, sizeof m.h_coef), 0);
    EXPECT_EQ(std::memcmp(m.mu_coef, s.mu_coef, sizeof m.mu_coef), 0);
    EXPECT_EQ(std::memcmp(m.cp_coef, s.cp_coef, sizeof m.cp_coef), 0);
    EXPECT_EQ(std::memcmp(m.lambda_coef, s.lambda_coef, sizeof m.lambda_coef), 0);
    EXPECT_EQ(std::memcmp(m.tait_coef, s.tait_coef, sizeof m.tait_coef), 0);
    EXPECT_EQ(std::memcmp(m.c_coef, s.c_coef, sizeof m.c_coef), 0);
    // Twelve integer items in the same order for both records; the loop bound of 12 must match
    // both arrays.
    const int mi[] = {m.user_mode, m.cav_model,   m.thh_mode,     m.inittemp,  m.aeration_mode, m.solubility_mode,
                      m.dyn_mode,  m.density_law, m.tait_cp_mode, m.visc_kind, m.visc_law,      m.cond_law};
    const int si[] = {s.user_mode, s.cav_model,   s.thh_mode,     s.inittemp,  s.aeration_mode, s.solubility_mode,
                      s.dyn_mode,  s.density_law, s.tait_cp_mode, s.visc_kind, s.visc_law,      s.cond_law};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(mi[k], si[k]) << "integer item " << k;
}

// Keeps a master record by value and its six law texts as strings, a null text as empty, so the
// comparison does not depend on the master's pointers once the slave system exists.
struct Snapshot {
    th_fluid record;
    std::string texts[6];
};

TEST_F(TransferFileTest, WriteThenReadGivesTheSameFluids)
{
    DefineMasterFluids();
    thh_write_transfer_file();
    const std::string name = base_ + ".thhdp";
    const std::string text = FileText(name);
    // rfind at position 0 tests for a prefix: a count of 4 written fluids, then the block of fluid
    // index 0 named "reduced".
    EXPECT_EQ(text.rfind("# Number of THH general properties.\n4\n# THH fluid index 0.\n0\nreduced\n", 0), 0u);
    // User fluid 7 is reported on stderr rather than written, which is why the count is 4 and not
    // 5.
    EXPECT_NE(Err().find("The Thermal-Hydraulic fluid 7 uses user-defined functions.\nThis property CANNOT"),
              std::string::npos);
    // Written once per run.
    fs::remove(name);
    // The file was removed, yet a second call in the same run writes nothing, which shows the
    // writer runs once per run.
    thh_write_transfer_file();
    EXPECT_FALSE(fs::exists(name));
    // Puts the original text back for the slave to read.
    std::ofstream(name) << text;

    std::vector<Snapshot> master;
    // The four data fluids in index order; the slave is compared against them in the same order.
    for (int i : {0, 3, 5, 8}) {
        const th_fluid* f = Record(i);
        Snapshot s{*f, {}};
        const char* t[6] = {f->visc_text, f->cond_text, f->pvaph2T, f->pvapl2T, f->aer_text, f->diss_text};
        for (int k = 0; k < 6; ++k) s.texts[k] = t[k] ? t[k] : "";
        master.push_back(s);
    }
    {
        // A fresh system with no path set; the reader gets the base path as an argument.
        CurrentSystem slave;
        SetRunType(ZYR_RUN_DYNAMIC);
        ASSERT_EQ(StopStatus([&] { thh_read_transfer_file(base_.c_str(), 0, nullptr); }), -1) << Err();
        EXPECT_EQ(thh_fluid_count(), 4);
        int k = 0;
        for (int i : {0, 3, 5, 8}) {
            const th_fluid* f = Record(i);
            ASSERT_NE(f, nullptr) << i;
            ExpectSameFluid(master[k].record, *f, i);
            const char* t[6] = {f->visc_text, f->cond_text, f->pvaph2T, f->pvapl2T, f->aer_text, f->diss_text};
            for (int j = 0; j < 6; ++j) EXPECT_EQ(master[k].texts[j], t[j] ? t[j] : "") << i << " text " << j;
            // The isentropic temperature spline is built while reading, so every read fluid has a
            // valid handle.
            EXPECT_GE(f->isent_temp_spline, 0);
            ++k;
        }
        EXPECT_EQ(Record(0)->psat, 2.5e8);
        // Rate-law and viscosity texts are turned into handles on reading, which proves the texts
        // were parsed and not only stored.
        EXPECT_GE(Record(3)->aer_handle, 0);
        EXPECT_GE(Record(5)->visc_handle, 0);
        EXPECT_EQ(Record(7), nullptr);
    }
    // A second run in the same process writes its own file.
    {
        // A new system holds its own written state, so this run writes again although the process
        // already wrote once.
        CurrentSystem second;
        StartRun(second);
        fs::remove(name);
        DefineWater();
        DefineFullPolynomial(4, 0);
        thh_write_transfer_file();
        const std::string written = FileText(name);
        // The header counts one fluid, and the first block is index 4.
        EXPECT_EQ(written.rfind("# Number of THH general properties.\n1\n# THH fluid index 4.\n", 0), 0u) << written;
    }
}

TEST_F(TransferFileTest, WriterEdges)
{
    // With no fluid defined the writer stops the run with status 1.
    EXPECT_EQ(StopStatus([] { thh_write_transfer_file(); }), 1);
    EXPECT_NE(Err().find("no THH fluid defined\n"), std::string::npos);
    DefineWater();
    // Index 100 is the highest one accepted; the header and first block below show it written.
    DefineFullPolynomial(100, 0);
    ClearMessages();
    thh_write_transfer_file();
    const std::string text = FileText(base_ + ".thhdp");
    EXPECT_EQ(text.rfind("# Number of THH general properties.\n1\n# THH fluid index 100.\n100\n", 0), 0u) << text;
    // The count of 1 together with this notice shows that a fluid indexed above 100 is reported
    // and not written.
    EXPECT_NE(Err().find("fluid 203 has an index above 100"), std::string::npos);
    // 17 significant digits in a 25-character field.
    EXPECT_NE(text.find("\n   2.0000000000000000e+01\n"), std::string::npos);
    {
        CurrentSystem batch;
        // Suffix "7" gives the file name base plus ".thhdp.7".
        StartRun(batch, "7");
        DefineWater();
        DefineFullPolynomial(2, 0);
        thh_write_transfer_file();
        EXPECT_TRUE(fs::exists(base_ + ".thhdp.7"));
    }
    {
        // A file that cannot be opened stops the writer before it reports any fluid as left out.
        CurrentSystem unwritable;
        // The parent folder does not exist, so opening the file for writing fails.
        const std::string missing = dir_.file("no_such_folder") + "/master";
        SetSystemPath(unwritable.get(), missing.c_str(), nullptr);
        SetRunType(ZYR_RUN_DYNAMIC);
        DefineWater();
        thh_define_user_fluid_short(7, UserRho, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_GT(Record(7)->user_mode, 0);
        ClearMessages();
        EXPECT_EQ(StopStatus([] { thh_write_transfer_file(); }), 1);
        // Exact equality shows the open failure is the only message, with no user-fluid notice
        // before it.
        EXPECT_EQ(Err(), "Unable to open file " + missing + ".thhdp for writing.\n");
    }
    {
        // A full disk (the file name links to /dev/full): the run stops with a message, the file is
        // not left behind and not marked written, so a later call tries again.
        CurrentSystem full;
        const std::string base = dir_.file("full");
        SetSystemPath(full.get(), base.c_str(), nullptr);
        SetRunType(ZYR_RUN_DYNAMIC);
        std::error_code ec;
        // Writes to /dev/full fail with no space left, so the write error path is taken after the
        // file opens.
        fs::create_symlink("/dev/full", base + ".thhdp", ec);
        ASSERT_FALSE(ec) << ec.message();
        DefineWater();
        DefineFullPolynomial(2, 0);
        ClearMessages();
        // A second attempt shows that the failed write did not mark the run as written: it tries,
        // and fails, again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(StopStatus([] { thh_write_transfer_file(); }), 1) << attempt;
            EXPECT_NE(Err().find("Unable to write file " + base + ".thhdp.\n"), std::string::npos) << Err();
            // symlink_status looks at the link itself, so this checks that the writer removed it
            // and not just that the target is missing.
            EXPECT_FALSE(fs::exists(fs::symlink_status(base + ".thhdp"))) << attempt;
            // Recreates the link so the next attempt also writes into /dev/full.
            fs::create_symlink("/dev/full", base + ".thhdp", ec);
            ClearMessages();
        }
    }
}

// Fluids in a user mode (1 the default hooks, 2 functions of (p, T), 3 functions of a node) are
// left out with the user-function notice whether or not a function is set, first, between or last
// among data fluids; the slave reads the file without stopping and holds exactly the data fluids.
TEST_F(TransferFileTest, UserModeFluidsAreLeftOutWithTheirNotice)
{
    // Each case defines one kind of user fluid at a given index.
    struct Case {
        const char* name;
        void (*define)(int index);
    } cases[] = {
        {"default hooks", [](int i) { thh_create_user_fluid(i); }},
        {"no (p, T) function",
         [](int i) { thh_define_user_fluid(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr); }},
        {"no node function",
         [](int i) {
             thh_define_user_node_fluid(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
         }},
        {"a density function", [](int i) { thh_define_user_fluid_short(i, UserRho, nullptr, nullptr, nullptr, nullptr,
                                                                     nullptr, nullptr); }},
    };
    int run = 0;
    for (const Case& c : cases) {
        // The user fluid takes index 0, 6 or 100, so it comes first, between or last among the
        // data fluids.
        for (int user : {0, 6, 100}) {
            SCOPED_TRACE(::testing::Message() << c.name << " as fluid " << user);
            // A separate base path for each of the twelve combinations keeps one run's file from
            // being read by another.
            const std::string base = dir_.file("user" + std::to_string(++run));
            std::vector<int> data;
            {
                CurrentSystem master;
                SetSystemPath(master.get(), base.c_str(), nullptr);
                SetRunType(ZYR_RUN_DYNAMIC);
                for (int i : {0, 6, 100}) {
                    if (i == user) continue;
                    DefineFullPolynomial(i, 0);
                    data.push_back(i);
                }
                c.define(user);
                ASSERT_GT(Record(user)->user_mode, 0);
                ClearMessages();
                // Leaving out a user fluid does not stop the writer.
                ASSERT_EQ(StopStatus([] { thh_write_transfer_file(); }), -1) << Err();
                // The notice is the only stderr text, and the file counts only the data fluids and
                // has no block for the user index.
                EXPECT_EQ(Err(), "The Thermal-Hydraulic fluid " + std::to_string(user) +
                                     " uses user-defined functions.\nThis property CANNOT be transferred to a slave "
                                     "automatically.\nIf you want to use these fluid properties, copy/paste it from\n"
                                     "the master to the slave.\n");
                const std::string text = FileText(base + ".thhdp");
                EXPECT_EQ(text.rfind("# Number of THH general properties.\n" + std::to_string(data.size()) + "\n", 0),
                          0u);
                EXPECT_EQ(text.find("# THH fluid index " + std::to_string(user) + ".\n"), std::string::npos);
            }
            CurrentSystem slave;
            SetRunType(ZYR_RUN_DYNAMIC);
            // The slave reads without stopping and holds each data fluid, none in a user mode, and
            // nothing at the user index.
            ASSERT_EQ(StopStatus([&] { thh_read_transfer_file(base.c_str(), 0, nullptr); }), -1) << Err();
            EXPECT_EQ(thh_fluid_count(), static_cast<int>(data.size()));
            for (int i : data) {
                ASSERT_NE(Record(i), nullptr) << i;
                EXPECT_EQ(Record(i)->user_mode, 0) << i;
            }
            EXPECT_EQ(Record(user), nullptr);
        }
    }
}

// Runs outside the fixture, so it captures output and catches SimulationExit itself instead of
// going through StopStatus.
TEST(TransferFileRuns, ReadingWithoutACurrentSystemStops)
{
    ScopedCapture capture;
    // With no current system the read stops with status 1 and a "No current system" message on
    // stderr.
    SetCurrentSystem(nullptr);
    int status = -1;
    try {
        thh_read_transfer_file("/nonexistent/base", 0, nullptr);
    } catch (const zyr::runtime::SimulationExit& e) {
        status = e.status();
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(capture.all(stderr).find("No current system"), std::string::npos);
}

TEST_F(TransferFileTest, ReaderEdges)
{
    const std::string name = base_ + ".thhdp";
    // Missing file: no fluids.
    thh_read_transfer_file(base_.c_str(), 0, nullptr);
    EXPECT_EQ(thh_fluid_count(), 0);
    EXPECT_NE(capture_.all(stdout).find("File " + name + " does not exist.\nAssuming there are no THH fluid"),
              std::string::npos);
    // Empty file.
    std::ofstream(name).close();
    // An empty file stops the run with status 1.
    EXPECT_EQ(StopStatus([&] { thh_read_transfer_file(base_.c_str(), 0, nullptr); }), 1);
    EXPECT_NE(Err().find("\nFile " + name + " is empty.\n"), std::string::npos);
    // Suffix form.
    std::ofstream(name + ".x3") << "# none\n0\n";
    // With the flag at 1 the reader appends "." and the suffix to the file name; here a comment
    // line and a count of 0 read as no fluids.
    thh_read_transfer_file(base_.c_str(), 1, "x3");
    EXPECT_EQ(thh_fluid_count(), 0);
    // Too late.
    DefineWater();
    EXPECT_EQ(StopStatus([&] { thh_read_transfer_file(base_.c_str(), 0, nullptr); }), 1);
    EXPECT_NE(Err().find("Slave is trying to install THH fluid properties too late.\n"), std::string::npos);
    EXPECT_NE(capture_.all(stdout).find("Slave is trying to install THH fluid properties too late.\n"),
              std::string::npos);
}

// Each bounded item of a written block, replaced by a value outside its bounds, stops the
// reader with the invalid-data message.
// The Tait specific-heat mode and the viscosity kind are read as 1 or other than 1, and the
// setters take any value: a master's 2 or 3 reads back as written (the slave stopped with
// "Invalid data in file" before).
TEST_F(TransferFileTest, FlagsOtherThanOneReadBack)
{
    const std::string name = base_ + ".thhdp";
    for (int value : {2, 3}) {
        SCOPED_TRACE(value);
        fs::remove(name);
        {
            CurrentSystem master;
            StartRun(master);
            std::vector<double> d(thh_liquid_water_data, thh_liquid_water_data + 71);
            thh_define_fluid_from_data(d.data(), "flags", 5, 0);
            // The mode is set straight on the record, since only the writer and reader are tested
            // here.
            Record(5)->tait_cp_mode = value;
            // The viscosity kind takes the same value 2 or 3, and an expression gives visc_law 2
            // and a handle after reading.
            int five = 5, kind = value;
            ASSERT_EQ(registerFilenameOrExpressionAsViscosity(&kind, "30*exp(-0.03*T)+0.001*P", &five), 0);
            thh_write_transfer_file();
        }
        ASSERT_TRUE(fs::exists(name));
        CurrentSystem slave;
        SetRunType(ZYR_RUN_DYNAMIC);
        ClearMessages();
        ASSERT_EQ(StopStatus([&] { thh_read_transfer_file(base_.c_str(), 0, nullptr); }), -1) << Err();
        const th_fluid* f = Record(5);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->tait_cp_mode, value);
        EXPECT_EQ(f->visc_kind, value);
        EXPECT_EQ(f->visc_law, 2);
        EXPECT_GE(f->visc_handle, 0);
    }
}

// Writes one full-polynomial fluid, then replaces one line at a time with a value out of bounds or
// not a number, and expects every edit to stop the reader.
TEST_F(TransferFileTest, InvalidDataForEachBoundedItem)
{
    DefineFullPolynomial(3, 2);
    thh_write_transfer_file();
    const std::string name = base_ + ".thhdp";
    std::vector<std::string> lines;
    {
        std::ifstream in(name);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    // Line numbers (0-based) of the bounded items: count, index, the four integers of item 5,
    // aeration mode, solubility mode, dyn mode, density law, the four integers of item 15.
    const int count = 1, index = 3, item5 = 5 + 14, aeration = item5 + 4 + 7, solubility = aeration + 1 + 13,
              dyn = solubility + 2, density = dyn + 1 + 70, item15 = density + 1 + 10;
    struct Case {
        int line;
        const char* value;
    };
    const std::vector<Case> cases = {
        {count, "102"},    {index, "101"},    {index, "-1"},    {item5, "4"},      {item5 + 1, "4"},
        {item5 + 2, "6"},  {item5 + 3, "3"},  {aeration, "4"},  {solubility, "0"}, {solubility, "3"},
        {dyn, "3"},        {density, "4"},    {item15, "x"},    {item15 + 1, "1.5"}, {item15 + 2, "-1"},
        {item15 + 2, "4"}, {item15 + 3, "3"}, {item5 + 4, "x"}, {dyn + 5, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + " = " + c.value);
        std::vector<std::string> edited = lines;
        // Stops the test rather than indexing past the file if the layout ever gets shorter.
        ASSERT_LT(static_cast<size_t>(c.line), edited.size());
        // The whole line is replaced, so a number is never half edited.
        edited[c.line] = c.value;
        {
            std::ofstream out(name);
            for (const std::string& l : edited) out << l << "\n";
        }
        CurrentSystem slave;
        SetRunType(ZYR_RUN_DYNAMIC);
        ClearMessages();
        // Each edit must stop the run with status 1 and name the file in the invalid-data message.
        EXPECT_EQ(StopStatus([&] { thh_read_transfer_file(base_.c_str(), 0, nullptr); }), 1);
        EXPECT_NE(Err().find("Invalid data in file " + name + "."), std::string::npos) << Err();
    }
}

// A NUL byte in the fluid's name line or in a law text line stops the read with the line readers'
// message naming the file and the line (the name line was read on with the name unset; a law
// line stopped with "Cannot read ..." naming neither). The same file without the byte reads.
TEST_F(TransferFileTest, ANulByteInATextLineStopsTheReadNamingFileAndLine)
{
    // One Tait fluid with four law texts gives text lines in which a NUL byte can be placed.
    th_fluid* tait = DefineTait(5, 3);
    int five = 5, kind = 2;
    ASSERT_EQ(thh_set_pvap_laws_("0.5+0.001*T", "0.4+0.001*T", &five), 0);
    ASSERT_EQ(registerFilenameOrExpressionAsViscosity(&kind, "30*exp(-0.03*T)+0.001*P", &five), 0);
    ASSERT_EQ(registerThermalConductivityAsFilenameOrExpression("0.6+1e-4*T", &five), 0);
    tait->tau_aeration = 0.25;
    thh_write_transfer_file();
    const std::string name = base_ + ".thhdp";
    std::vector<std::string> lines;
    {
        std::ifstream in(name);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    // Returns the first line equal to the text; when none matches it records a failure and returns
    // 0.
    auto lineOf = [&](const std::string& text) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == text) return static_cast<int>(i);
        ADD_FAILURE() << "no line " << text;
        return 0;
    };
    auto readWith = [&](const std::vector<std::string>& edited) {
        {
            // Writes the edited lines back in binary mode, NUL byte included.
            std::ofstream out(name, std::ios::binary);
            for (const std::string& l : edited) out << l << "\n";
        }
        CurrentSystem slave;
        SetRunType(ZYR_RUN_DYNAMIC);
        ClearMessages();
        const int status = StopStatus([&] { thh_read_transfer_file(base_.c_str(), 0, nullptr); });
        const th_fluid* f = Record(5);
        // Copies the name while the slave system still exists; "(none)" marks a read that left
        // fluid 5 undefined.
        return std::make_pair(status, f ? std::string(f->name) : std::string("(none)"));
    };
    struct Case {
        int line;   // 0-based
        size_t at;  // where the NUL goes in the line
    };
    const std::vector<Case> cases = {
        {lineOf("tait"), 4},                     // after the name: "tait\0"
        {lineOf("tait"), 0},                     // before it
        {lineOf("30*exp(-0.03*T)+0.001*P"), 7},  // the viscosity law
        {lineOf("0.4+0.001*T"), 11},             // the last law line of the block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line + 1) + " at " + std::to_string(c.at));
        std::vector<std::string> edited = lines;
        // Inserts a single NUL at the chosen position; the rest of the line stays as written.
        edited[c.line].insert(c.at, 1, '\0');
        EXPECT_EQ(readWith(edited).first, 1);
        // The message counts lines from 1, hence c.line + 1.
        EXPECT_NE(Err().find("Line " + std::to_string(c.line + 1) + " of file '" + name +
                             "' holds a NUL byte (character code 0), which no line of a text file may hold."),
                  std::string::npos)
            << Err();
    }
    // Without the byte the same file reads, the name and the laws as written.
    const auto [status, fluidName] = readWith(lines);
    // The same lines without the NUL read without stopping and give the name "tait".
    EXPECT_EQ(status, -1) << Err();
    EXPECT_EQ(fluidName, "tait");
}

}  // namespace
}  // namespace zyr::test
