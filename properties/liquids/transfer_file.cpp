#include "properties/liquids/transfer_file.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <limits>
#include <system_error>
#include <vector>

#include "numerics/tables/data_readers.h"
#include "properties/liquids/file_name_text.h"
#include "properties/liquids/fluid_accessors.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/liquids_impl.h"
#include "properties/liquids/settings.h"
#include "properties/liquids/splines.h"
#include "core/file_names.h"
#include "core/messages.h"
#include "core/run_flags.h"
#include "core/run_file_open.h"

using namespace zyr::properties::liquids;

namespace {

constexpr int kMaxTransferIndex = 100;

// Items of a block in file order: reals and integers with the reader's bounds.
struct IntItem {
    int* field;
    int min, max;
};

std::vector<double*> RealsItem4(th_fluid* f)
{
    return {&f->amb_temp,      &f->gas_content,   &f->gas_n,         &f->gas_n_inv,     &f->gas_viscosity,
            &f->psat,          &f->pvaph,         &f->pvapl,         &f->vap_viscosity, &f->vap_molar_mass,
            &f->gas_density_n, &f->vap_density_n, &f->liq_density_n, &f->data_code};
}
std::vector<IntItem> IntsItem5(th_fluid* f)
{
    return {{&f->user_mode, 0, 3}, {&f->cav_model, 0, 3}, {&f->thh_mode, 0, 5}, {&f->inittemp, 0, 2}};
}
std::vector<double*> RealsItem6(th_fluid* f)
{
    return {&f->gas_cp,     &f->vap_cp,       &f->gas_lambda,     &f->vap_lambda,
            &f->xt_default, &f->tau_aeration, &f->tau_dissolution};
}
std::vector<double*> RealsItem8(th_fluid* f)
{
    return {&f->poly_ref_p, &f->poly_ref_T, &f->cp_ref_p, &f->cp_ref_T,  &f->ref_p,     &f->ref_T,    &f->h_ref,
            &f->s_ref,      &f->h_offset,   &f->s_offset, &f->walther_A, &f->walther_B, &f->walther_a};
}
std::vector<double*> RealsItem12(th_fluid* f)
{
    std::vector<double*> v = {&f->v_ref, &f->mu_ref, &f->cp_ref, &f->lambda_ref,
                              &f->p_min, &f->p_max,  &f->T_min,  &f->T_max};
    for (double& x : f->v_coef) v.push_back(&x);
    for (double& x : f->h_coef) v.push_back(&x);
    for (double& x : f->mu_coef) v.push_back(&x);
    for (double& x : f->cp_coef) v.push_back(&x);
    for (double& x : f->lambda_coef) v.push_back(&x);
    return v;
}
std::vector<double*> RealsItem14(th_fluid* f)
{
    std::vector<double*> v;
    for (double& x : f->tait_coef) v.push_back(&x);
    for (double& x : f->c_coef) v.push_back(&x);
    return v;
}
std::vector<IntItem> IntsItem15(th_fluid* f)
{
    // Viscosity law 3 (Walther) travels with its coefficients in item 8. The specific-heat mode
    // and the viscosity kind are read only as 1 or other than 1, and the setters take any value:
    // any value written reads back (a 2 or a 3 stopped the slave as invalid data).
    constexpr int kAny[2] = {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    return {{&f->tait_cp_mode, kAny[0], kAny[1]},
            {&f->visc_kind, kAny[0], kAny[1]},
            {&f->visc_law, 0, 3},
            {&f->cond_law, 0, 2}};
}

bool HasUserFunctions(const th_fluid* f)
{
    for (ThhUserFnPti fn : f->user_fn_pti)
        if (fn) return true;
    for (ThhUserFnNode fn : f->user_fn_node)
        if (fn) return true;
    for (ThhUserFnNode fn : f->user_fn_extra)
        if (fn) return true;
    return f->release_data || f->release_fn;
}

// Real values keep every bit: 17 significant digits in the 25-character field.
void WriteReals(FILE* out, const std::vector<double*>& v)
{
    for (double* x : v) std::fprintf(out, "%25.16e\n", *x);
}
void WriteInts(FILE* out, const std::vector<IntItem>& v)
{
    for (const IntItem& i : v) std::fprintf(out, "%d\n", *i.field);
}
void WriteText(FILE* out, const char* text) { std::fprintf(out, "%s\n", text ? text : ""); }

void WriteBlock(FILE* out, int index, th_fluid* f)
{
    std::fprintf(out, "# THH fluid index %d.\n%d\n", index, index);
    WriteText(out, f->name);
    WriteReals(out, RealsItem4(f));
    WriteInts(out, IntsItem5(f));
    WriteReals(out, RealsItem6(f));
    std::fprintf(out, "%d\n", f->aeration_mode);
    WriteReals(out, RealsItem8(f));
    std::fprintf(out, "%d\n", f->solubility_mode);
    WriteReals(out, {&f->bunsen});
    std::fprintf(out, "%d\n", f->dyn_mode);
    WriteReals(out, RealsItem12(f));
    std::fprintf(out, "%d\n", f->density_law);
    WriteReals(out, RealsItem14(f));
    WriteInts(out, IntsItem15(f));
    if (f->visc_law == 2) WriteText(out, f->visc_text);
    if (f->cond_law == 2) WriteText(out, f->cond_text);
    if (f->cav_model == 3) {
        WriteText(out, f->pvaph2T);
        WriteText(out, f->pvapl2T);
    }
    if (f->dyn_mode == 2) {
        WriteText(out, f->aer_text);
        WriteText(out, f->diss_text);
    }
}

// The file name of a base path and an optional suffix.
std::string TransferName(const char* base, const char* suffix)
{
    std::string name = std::string(base ? base : "") + ".thhdp";
    if (suffix) name += std::string(".") + suffix;
    return name;
}

[[noreturn]] void Terminate(const char* message, int index)
{
    FPrintMessage(stderr, message, index);
    FPrintMessage(stderr, "Terminating the program.\n");
    ExitSimulation(1);
}

// Reads a text line and hands it to the record through the field's setter: the record owns the
// line from then on, also when a later step stops the run. Stops with the message when the line
// is missing, and with the file and the line when the line holds a NUL byte.
void ReadText(FILE* in, const char* path, th_fluid* f, void (*set)(th_fluid*, char*), const char* message, int index)
{
    char* text = GetFileNameFromFileText(in, path);
    if (!text) Terminate(message, index);
    set(f, text);
}

void ReadReals(FILE* in, const std::vector<double*>& v, const char* path)
{
    for (double* x : v) *x = readboundeddouble(in, -DBL_MAX, DBL_MAX, path);
}
void ReadInts(FILE* in, const std::vector<IntItem>& v, const char* path)
{
    for (const IntItem& i : v) *i.field = readboundedint(in, i.min, i.max, path);
}

void ReadBlock(FILE* in, const char* path)
{
    skipcomment(in);
    int index = readboundedint(in, 0, kMaxTransferIndex, path);
    th_fluid* f = thCreateFluidProp(index)[index];
    // A name line that holds a NUL byte stops the read, naming the file and the line: the block
    // was read on with the fluid's name left unset.
    if (char* name = GetFileNameFromFileText(in, path)) {
        std::strncpy(f->name, name, THH_NAME_LENGTH);
        f->name[THH_NAME_LENGTH] = '\0';
        std::free(name);
    }
    ReadReals(in, RealsItem4(f), path);
    ReadInts(in, IntsItem5(f), path);
    ReadReals(in, RealsItem6(f), path);
    f->aeration_mode = readboundedint(in, 0, 3, path);
    ReadReals(in, RealsItem8(f), path);
    f->s_poly_ref_p = f->poly_ref_p;
    f->s_poly_ref_T = f->poly_ref_T;
    f->solubility_mode = readboundedint(in, 1, 2, path);
    ReadReals(in, {&f->bunsen}, path);
    f->dyn_mode = readboundedint(in, 1, 2, path);
    ReadReals(in, RealsItem12(f), path);
    f->density_law = readboundedint(in, 0, 3, path);
    ReadReals(in, RealsItem14(f), path);
    ReadInts(in, IntsItem15(f), path);
    f->setup_flag = 0;
    f->acc_a = nullptr;
    f->acc_b = nullptr;

    th_fluid_set_visc_text(f, nullptr);
    f->visc_handle = -1;
    if (f->visc_law == 2) {
        ReadText(in, path, f, th_fluid_set_visc_text, "\nCannot read viscosity file or expression for fluid %d.\n",
                 index);
        const char* const units[3] = {f->visc_kind == 1 ? "cP" : "cSt", "degC", "barA"};
        f->visc_handle = thh_register_law_text(f->visc_text, units);
        if (f->visc_handle == -1) Terminate("\nCannot create viscosity file/expression for fluid %d.\n", index);
    }
    th_fluid_set_cond_text(f, nullptr);
    f->cond_handle = -1;
    if (f->cond_law == 2) {
        ReadText(in, path, f, th_fluid_set_cond_text, "\nCannot read lambda file or expression for fluid %d.\n", index);
        const char* const units[3] = {"W/m/degC", "degC", "barA"};
        f->cond_handle = thh_register_law_text(f->cond_text, units);
        if (f->cond_handle == -1) Terminate("\nCannot create lambda file/expression for fluid %d.\n", index);
    }
    if (f->cav_model == 0 || f->cav_model == 1) f->psat = 250000000.0;
    if (f->cav_model == 3) {
        // The law routine stores its texts in the same fields, where they already are.
        ReadText(in, path, f, th_fluid_set_pvaph2T, "\nCannot read pvaph2T file or expression for fluid %d.\n", index);
        ReadText(in, path, f, th_fluid_set_pvapl2T, "\nCannot read pvapl2T file or expression for fluid %d.\n", index);
        const int r = thh_set_pvap_laws_(f->pvaph2T, f->pvapl2T, &index);
        if (r == 2) Terminate("\nCannot create pvaph / pvaph laws for fluid %d.\n", index);
    }
    th_fluid_set_aer_text(f, nullptr);
    th_fluid_set_diss_text(f, nullptr);
    f->aer_handle = f->diss_handle = -1;
    if (f->dyn_mode == 2) {
        ReadText(in, path, f, th_fluid_set_aer_text,
                 "\nCannot read dynamic of xu (aeration) file or expression for fluid %d.\n", index);
        ReadText(in, path, f, th_fluid_set_diss_text,
                 "\nCannot read dynamic of xu (dissolution) file or expression for fluid %d.\n", index);
        int two = 2;
        const int r = tfsetdynaeradiss_(&two, f->aer_text, f->diss_text, &index);
        if (r == 2) Terminate("\nCannot create aeration/dissolution dynamics laws for fluid %d.\n", index);
    }
    if (tfcreate_gamma_spline_(&index) == 2) Terminate("\nCannot create gamma spline for fluid %d.\n", index);
    if (tfcreate_isentropic_temp_spline_(&index) == 2)
        Terminate("\nCannot create isentropic temperature spline for fluid %d.\n", index);
}

}  // namespace

extern "C" {

void thh_write_transfer_file(void)
{
    THH_Fluid* r = Registry();
    // The written mark lives in the run's registry, not in the process: a process-wide mark would
    // let a second run in the same process skip its own file, and its slaves would read the fluids
    // of the run before.
    if (r && r->transfer_written) return;
    if (!r) {
        FPrintMessage(stderr, "no THH fluid defined\n");
        ExitSimulation(1);
    }
    const char* suffix = nullptr;
    if (isbatchrun()) {
        suffix = GetRunSuffix();
        if (!suffix) {
            FPrintMessage(stderr, "batch run has invalid extension!\n");
            ExitSimulation(1);
        }
    }
    const std::string name = TransferName(GetBasePath(), suffix);
    // The file is opened before the records are chosen, so that a run that cannot write it stops
    // before it reports any fluid as left out.
    FILE* out = std::fopen(name.c_str(), "w");
    if (!out) {
        FPrintMessage(stderr, "Unable to open file %s for writing.\n", name.c_str());
        ExitSimulation(1);
    }
    std::vector<int> chosen;
    for (int i = 0; i <= r->highest_index; ++i) {
        th_fluid* f = r->fluids ? r->fluids[i] : nullptr;
        if (!f || !f->defined) continue;
        // A fluid in a user mode without any function set is left out too: its properties are the
        // user hooks, not data, and a slave that read it stopped on its isentropic-temperature spline.
        if (HasUserFunctions(f) || f->user_mode != 0) {
            if (f->user_mode > 0) {
                FPrintMessage(stderr, "The Thermal-Hydraulic fluid %d uses user-defined functions.\n", i);
                FPrintMessage(stderr, "This property CANNOT be transferred to a slave automatically.\n");
                FPrintMessage(stderr, "If you want to use these fluid properties, copy/paste it from\n");
                FPrintMessage(stderr, "the master to the slave.\n");
            }
            continue;
        }
        if (i > kMaxTransferIndex) {
            FPrintMessage(stderr,
                          "The Thermal-Hydraulic fluid %d has an index above %d and CANNOT be transferred to a "
                          "slave automatically.\n",
                          i, kMaxTransferIndex);
            continue;
        }
        chosen.push_back(i);
    }
    std::fprintf(out, "# Number of THH general properties.\n%d\n", static_cast<int>(chosen.size()));
    for (int i : chosen) WriteBlock(out, i, r->fluids[i]);
    // A failed write (a full disk) leaves a truncated file that a slave would read as fluids: the
    // file is removed and the run stops, and the file is not marked written.
    const bool failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0 || failed) {
        std::error_code ec;
        std::filesystem::remove(name, ec);
        FPrintMessage(stderr, "Unable to write file %s.\n", name.c_str());
        ExitSimulation(1);
    }
    r->transfer_written = 1;
}

void thh_read_transfer_file(const char* base, int with_suffix, const char* suffix)
{
    THH_Fluid* r = EnsureRegistry();
    // Without a current system there is no registry to define the fluids in.
    if (!r) {
        FPrintMessage(stderr, "No current system to install THH fluid properties in.\n");
        ExitSimulation(1);
    }
    if (r->highest_index >= 0) {
        FPrintMessage(stderr, "Slave is trying to install THH fluid properties too late.\n");
        FPrintMessage(stdout, "Slave is trying to install THH fluid properties too late.\n");
        ExitSimulation(1);
    }
    const std::string name = TransferName(base, with_suffix ? (suffix ? suffix : "") : nullptr);
    std::error_code ec;
    if (!std::filesystem::exists(name, ec)) {
        FPrintMessage(stdout, "File %s does not exist.\n", name.c_str());
        FPrintMessage(stdout, "Assuming there are no THH fluid properties.\n");
        return;
    }
    const zyr::RunFileOpen opened = zyr::OpenRunFile(name.c_str());
    FILE* in = opened.file;
    if (!in) {
        FPrintMessage(stderr, "Unable to open file %s for reading%s.\n", name.c_str(), opened.Detail().c_str());
        ExitSimulation(1);
    }
    const int first = std::fgetc(in);
    if (first == EOF) {
        std::fclose(in);
        FPrintMessage(stderr, "\nFile %s is empty.\n", name.c_str());
        ExitSimulation(1);
    }
    std::ungetc(first, in);
    // The stream is closed on every path, the fatal ones included.
    struct Closer {
        FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{in};
    skipcomment(in);
    const int count = readboundedint(in, 0, kMaxTransferIndex + 1, name.c_str());
    for (int b = 0; b < count; ++b) ReadBlock(in, name.c_str());
}

}  // extern "C"
