/*
 * Setters for one thermal-hydraulic fluid record, looked up by its index, called with pointer
 * arguments from the input reader. Most return 0 when done, 1 when done with a warning and 2 after
 * printed messages. The aeration, dynamics and solubility setters read cav_model and aeration_mode
 * from the record, so the cavitation model must be set first, then tfsetaerdyn, then
 * tfsetdynaeradiss_ and tfsetsolubility. The law-text setters keep a stored copy of the file name
 * or expression and the string-function handle built from it, while the coefficient setters copy
 * numbers straight into the record.
 */
#include "properties/liquids/settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "numerics/expressions/expression_handles.h"
#include "numerics/strfun/string_functions.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/liquids_impl.h"
#include "core/messages.h"
#include "core/run_flags.h"

using namespace zyr::properties::liquids;

namespace {

// The record for a setting, or null after the routine's retrieval messages.
th_fluid* SettingFluid(int* index, const char* routine, const char* trailer)
{
    // thh_fluid_record gives null for an index without a record; the messages then name the
    // calling routine and the index, followed by the trailer text.
    th_fluid* f = thh_fluid_record(index);
    if (f) return f;
    FPrintMessage(stderr, "Error in %s.\n", routine);
    FPrintMessage(stderr, "Impossible to retrieve thermal-hydraulic fluid # %d%s\n", *index, trailer);
    FPrintMessage(stderr, "Please check your input value.\n");
    return nullptr;
}

// A record the direct setters write; they expect a created fluid.
th_fluid* SetterFluid(int* index) { return CheckedFluid(index); }

// expinit takes non-const names, so the five fixed variable names p, psat, xu, xueq and T are
// copied into strings that live until it returns; their order is the order the expression's
// variables are bound in.
int MakeAerationExpression(const char* text)
{
    static const char* const names[5] = {"p", "psat", "xu", "xueq", "T"};
    char* list[5];
    std::string copies[5];
    for (int k = 0; k < 5; ++k) {
        copies[k] = names[k];
        list[k] = copies[k].data();
    }
    return expinit(text, 5, list);
}

}  // namespace

extern "C" {

int tfsetmode(int* index, int* mode)
{
    th_fluid* f = SettingFluid(index, "tfsetmode", "");
    if (!f) return 2;
    // Only 1, 2 and 3 are accepted; any other value leaves thh_mode unchanged.
    if (*mode >= 1 && *mode <= 3) {
        f->thh_mode = *mode;
        return 0;
    }
    FPrintMessage(stderr, "Error in tfsetmode.\n");
    FPrintMessage(stderr, "Wrong value used to set thh_mode in th_fluid structure of thermal-hydraulic fluid # %d.\n",
                  *index);
    FPrintMessage(stderr, "Please check your input value, expected value is between 1 and 3.\n");
    return 2;
}

int tfsetinittemp(int* index, int* value)
{
    th_fluid* f = SettingFluid(index, "tfsetinittemp", "");
    if (!f) return 2;
    if (*value != 1 && *value != 2) {
        FPrintMessage(stderr, "Error in tfsetinittemp.\n");
        FPrintMessage(stderr,
                      "Wrong value used to set inittemp in th_fluid structure of thermal-hydraulic fluid # %d.\n",
                      *index);
        FPrintMessage(stderr, "Please check your input value, expected value is 1 or 2.\n");
        return 2;
    }
    // The value is stored before the check, so a return of 1 still leaves inittemp set.
    f->inittemp = *value;
    // The warning applies only when initnec() is false, the mode is not 1 and global
    // initialisation (1) is asked for.
    if (!initnec() && f->thh_mode != 1 && *value == 1) {
        FPrintMessage(stderr,
                      "You tried to use a global initialization of temperature \nconcurrently with a 'continuation "
                      "run' or a run with 'use old final values'.\nThis could be contradictory with the results "
                      "of your initial run.\n");
        FPrintMessage(stderr, "Prefer local temperature initialization instead.\n");
        return 1;
    }
    return 0;
}

int thh_set_init_modes(double* amb_temp, int* mode, int* inittemp, int* index)
{
    // The ambient temperature is written before the mode checks, so it stays set even when they
    // return 2.
    if (th_fluid* f = thh_fluid_record(index)) f->amb_temp = *amb_temp;
    // A failing tfsetmode returns before tfsetinittemp runs; otherwise the larger code is kept, so
    // a warning (1) from either setter survives.
    const int a = tfsetmode(index, mode);
    if (a == 2) return 2;
    const int b = tfsetinittemp(index, inittemp);
    if (b == 2) return 2;
    return a > b ? a : b;
}

int tfsetaerdyn(int* mode, double* tau_aeration, double* tau_dissolution, int* index)
{
    th_fluid* f = SettingFluid(index, "tfsetaerdyn", "");
    if (!f) return 2;
    // The mode is stored before the checks. With cavitation model 0, any mode above 1 falls back
    // to 1 after a message, and the time constants are still checked.
    f->aeration_mode = *mode;
    if (*mode > 1 && f->cav_model == 0) {
        FPrintMessage(stderr,
                      "The value of aeration/dissolution is currently set to \"%s\" for thermal-hydraulic fluid # "
                      "%d.\n",
                      *mode == 2 ? "gas transport" : "gas transport and dynamics", *index);
        FPrintMessage(stderr,
                      "This is not compatible with the current cavitation and aeration model (\"none\").\nThe value "
                      "of aeration/dissolution has been reset to \"constant gas content\" ");
        f->aeration_mode = 1;
    } else if (*mode == 3 && f->cav_model == 1) {
        FPrintMessage(stderr, "Error in tfsetaerdyn.\n");
        FPrintMessage(stderr,
                      "It is not possible to select gas transport and dynamics with diesel cavitation\nThere is no "
                      "dissolved air with diesel cavitation option, thus no dynamics could be considered.\nPlease "
                      "check your input values for thermal-hydraulic fluid # %d.\n",
                      *index);
        return 2;
    }
    // Both constants must be strictly positive, or neither is stored: tau_aeration 2.0 with
    // tau_dissolution 0.0 returns 2.
    if (*tau_aeration > 0.0 && *tau_dissolution > 0.0) {
        f->tau_aeration = *tau_aeration;
        f->tau_dissolution = *tau_dissolution;
        return 0;
    }
    FPrintMessage(stderr, "Error in tfsetaerdyn.\n");
    FPrintMessage(stderr,
                  "The aeration and cavitation time constants must be positive.\nPlease check your input values for "
                  "thermal-hydraulic fluid # %d.\n",
                  *index);
    return 2;
}

int tfsetdynaeradiss_(int* dyn_mode, const char* aeration_text, const char* dissolution_text, int* index)
{
    th_fluid* f = SettingFluid(index, "tfsetdynaeradiss", ".");
    if (!f) return 2;
    // Dynamic mode 2 needs cav_model above 1, aeration_mode 3 and a request for 2. Any other
    // combination sets dyn_mode 1 and returns 0 without parsing either text.
    if (!(f->cav_model > 1 && f->aeration_mode == 3 && *dyn_mode == 2)) {
        f->dyn_mode = 1;
        return 0;
    }
    f->dyn_mode = 2;
    int off = 0;
    const char* failed = nullptr;
    // The text is stored in the record first, and the expression is built from that stored copy.
    if (thh_store_text(&f->aer_text, aeration_text) != 0) FatalAllocError("tfsetdynaeradiss_");
    f->aer_handle = MakeAerationExpression(f->aer_text);
    exphandledisc(&f->aer_handle, &off);
    // A handle of -1 marks a text that could not be parsed; the dissolution text is parsed only
    // after the aeration text succeeds, and the message quotes the first text that failed.
    if (f->aer_handle == -1) {
        failed = aeration_text;
    } else {
        if (thh_store_text(&f->diss_text, dissolution_text) != 0) FatalAllocError("tfsetdynaeradiss_");
        f->diss_handle = MakeAerationExpression(f->diss_text);
        exphandledisc(&f->diss_handle, &off);
        if (f->diss_handle == -1) failed = dissolution_text;
    }
    if (!failed) return 0;
    FPrintMessage(stderr, "Cannot interpret expression '%s' for thermal-hydraulic fluid # %d.\n", failed, *index);
    return 2;
}

int tfsetsolubility(int* mode, double* bunsen, int* index)
{
    th_fluid* f = SettingFluid(index, "tfsetsolubility", "");
    if (!f) return 2;
    f->bunsen = *bunsen;
    // bunsen is always stored, but the caller's mode is kept only under cavitation model 2 with
    // aeration above 1; every other case sets solubility_mode to 1.
    f->solubility_mode = (f->cav_model == 2 && f->aeration_mode > 1) ? *mode : 1;
    return 0;
}

int thh_set_psat(double* psat, int* index)
{
    SetterFluid(index)->psat = *psat;
    return 0;
}

int thh_register_law_text(const char* text, const char* const units[3])
{
    std::string buffer(text ? text : "");
    std::string names[2] = {"T", "P"};
    char* tokens[2] = {names[0].data(), names[1].data()};
    std::string unitCopies[3] = {units[0], units[1], units[2]};
    char* unitList[3] = {unitCopies[0].data(), unitCopies[1].data(), unitCopies[2].data()};
    // A dimension of -1 lets the text decide: a table of T alone is as good as one of T and P.
    int arguments = -1, count = 2, interpolation = 2, discontinuity = 0;
    int codes[4] = {1, 1, 1, 1}, modes[4] = {1, 1, 1, 1};
    double bounds[4] = {0.0, 0.0, 0.0, 0.0};
    // strinitu takes non-const buffers, so the text, token names and units are passed as local
    // copies. A negative handle becomes -1 after the message.
    const int handle = strinitu(buffer.data(), &arguments, tokens, &count, &interpolation, codes, modes, bounds,
                                &discontinuity, unitList);
    if (handle < 0) {
        FPrintMessage(stderr, "Error while interpreting expression or table %s\n", text ? text : "");
        return -1;
    }
    return handle;
}

int registerFilenameOrExpressionAsViscosity(int* kind, const char* text, int* index)
{
    th_fluid* f = SetterFluid(index);
    f->visc_law = 2;
    f->visc_kind = *kind;
    if (thh_store_text(&f->visc_text, text) != 0) FatalAllocError("registerFilenameOrExpressionAsViscosity");
    // The first unit is the result's: kind 1 reads the law as dynamic viscosity in cP, any other
    // kind as kinematic viscosity in cSt.
    const char* const units[3] = {*kind == 1 ? "cP" : "cSt", "degC", "barA"};
    f->visc_handle = thh_register_law_text(text, units);
    // visc_law and the stored text are set even when the law text is refused, and the handle is
    // then -1.
    return f->visc_handle == -1 ? 2 : 0;
}

int registerThermalConductivityAsFilenameOrExpression(const char* text, int* index)
{
    th_fluid* f = SetterFluid(index);
    f->cond_law = 2;
    if (thh_store_text(&f->cond_text, text) != 0) FatalAllocError("registerThermalConductivityAsFilenameOrExpression");
    const char* const units[3] = {"W/m/degC", "degC", "barA"};
    f->cond_handle = thh_register_law_text(text, units);
    return f->cond_handle == -1 ? 2 : 0;
}

int thh_set_tait_law(double* a0, double* a1, double* a2, double* a3, double* a4, double* a5, double* a6, int* cp_mode,
                     double* c0, double* c1, double* c2, int* index)
{
    th_fluid* f = SetterFluid(index);
    const double tait[7] = {*a0, *a1, *a2, *a3, *a4, *a5, *a6};
    for (int k = 0; k < 7; ++k) f->tait_coef[k] = tait[k];
    f->tait_cp_mode = *cp_mode;
    f->c_coef[0] = *c0;
    f->c_coef[1] = *c1;
    f->c_coef[2] = *c2;
    return 0;
}

int thh_set_viscosity_poly(const double values[16], int* index)
{
    th_fluid* f = SetterFluid(index);
    f->mu_ref = values[0];
    f->mu_coef[2] = values[1];
    f->mu_coef[3] = values[2];
    f->mu_coef[0] = values[3];
    f->mu_coef[1] = values[4];
    // mu_coef must hold at least 15 entries, since index 14 is written last.
    for (int k = 4; k < 15; ++k) f->mu_coef[k] = values[k + 1];
    return 0;
}

int thh_set_conductivity_poly(const double values[12], int* index)
{
    th_fluid* f = SetterFluid(index);
    f->lambda_ref = values[0];
    // Each coefficient is scaled by the reference value: values[0] = 0.1 and values[1] = 2 give
    // lambda_coef[0] = 0.2.
    for (int k = 0; k < 11; ++k) f->lambda_coef[k] = values[k + 1] * values[0];
    return 0;
}

int thh_set_gas_reference(double* p, double* T, double* h, double* s, int* index)
{
    th_fluid* f = SetterFluid(index);
    f->ref_p = *p;
    f->ref_T = *T;
    f->h_ref = *h;
    f->s_ref = *s;
    return 0;
}

int thh_set_density_reference(double* p, double* T, int* index)
{
    th_fluid* f = SetterFluid(index);
    // The density polynomial and its s_ counterpart share one reference point.
    f->poly_ref_p = f->s_poly_ref_p = *p;
    f->poly_ref_T = f->s_poly_ref_T = *T;
    return 0;
}

int thh_set_cp_reference(double* p, double* T, int* index)
{
    th_fluid* f = SetterFluid(index);
    f->cp_ref_p = *p;
    f->cp_ref_T = *T;
    return 0;
}

int thh_set_limits(double* p_min, double* p_max, double* T_min, double* T_max, int* index)
{
    th_fluid* f = SetterFluid(index);
    f->p_min = *p_min;
    f->p_max = *p_max;
    f->T_min = *T_min;
    f->T_max = *T_max;
    return 0;
}

int thh_set_walther_viscosity(double* T1, double* nu1, double* T2, double* nu2, double* a, int* index)
{
    th_fluid* f = SetterFluid(index);
    // Walther's law is linear in x = log10(T + kT0) and y = log10(log10(nu [cSt] + a));
    // multiplying nu in m2/s by 1e6 gives cSt.
    const double x1 = std::log10(*T1 + kT0), x2 = std::log10(*T2 + kT0);
    const double u1 = *nu1 * 1e6 + *a, u2 = *nu2 * 1e6 + *a;
    // log10(log10(u)) needs u > 1; the two points must be at different temperatures above 0 K.
    if (!(*T1 + kT0 > 0.0) || !(*T2 + kT0 > 0.0) || x1 == x2 || !(u1 > 1.0) || !(u2 > 1.0) || !std::isfinite(u1) ||
        !std::isfinite(u2)) {
        FPrintMessage(stderr,
                      "Error in the viscosity law of thermal-hydraulic fluid # %d: the two points (T1 = %g degC, "
                      "nu1 = %g m2/s) and (T2 = %g degC, nu2 = %g m2/s) with a = %g cSt do not define a Walther "
                      "law (distinct temperatures and nu * 1e6 + a > 1 needed).\n",
                      *index, *T1, *nu1, *T2, *nu2, *a);
        return 2;
    }
    const double y1 = std::log10(std::log10(u1)), y2 = std::log10(std::log10(u2));
    // On the line y = A - B x, B = (y1 - y2) / (x2 - x1) and A = y1 + B x1. A viscosity that falls
    // with temperature (y1 > y2 for x1 < x2) gives B > 0.
    f->walther_B = (y1 - y2) / (x2 - x1);
    f->walther_A = f->walther_B * x1 + y1;
    f->walther_a = *a;
    // The law switches to 3 only on success; after a refusal the previous law and coefficients
    // stay.
    f->visc_law = 3;
    return 0;
}

int thh_set_name(const char* name, int* index)
{
    th_fluid* f = SetterFluid(index);
    // strncpy leaves no terminator when the name fills THH_NAME_LENGTH characters, hence the
    // explicit one at that index, so name needs THH_NAME_LENGTH + 1 bytes. A null name gives an
    // empty one.
    std::strncpy(f->name, name ? name : "", THH_NAME_LENGTH);
    f->name[THH_NAME_LENGTH] = '\0';
    return 0;
}

}  // extern "C"
