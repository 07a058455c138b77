// The one list of th_fluid fields that have an accessor pair. fluid_accessors.h declares and
// fluid_accessors.cpp defines th_fluid_get_<field> / th_fluid_set_<field> from it; array fields
// get one pair per element, named <field>_<element>.
#pragma once

// X(type, field)
#define THH_FLUID_SCALAR_FIELDS(X)                                                                                   \
    X(double, amb_temp)                                                                                              \
    X(double, gas_content)                                                                                           \
    X(double, gas_n) X(double, gas_n_inv) X(double, gas_viscosity) X(double, psat) X(double, pvaph) X(double, pvapl) \
        X(double, vap_viscosity) X(double, vap_molar_mass) X(double, gas_density_n) X(double, vap_density_n)         \
            X(double, liq_density_n) X(double, data_code) X(double, s_poly_ref_p) X(double, s_poly_ref_T)            \
                X(double, v_ref) X(double, mu_ref) X(double, cp_ref) X(double, lambda_ref) X(double, p_min)          \
                    X(double, p_max) X(double, T_min) X(double, T_max) X(int, density_law) X(int, tait_cp_mode)      \
                        X(int, visc_kind) X(int, visc_law) X(int, visc_handle) X(int, cond_law) X(int, cond_handle)  \
                            X(int, gamma_spline) X(int, user_mode) X(int, setup_flag) X(int, pvaph_handle)           \
                                X(int, pvapl_handle) X(int, cav_model) X(int, thh_mode) X(int, inittemp)             \
                                    X(int, isent_temp_spline) X(double, gas_cp) X(double, vap_cp)                    \
                                        X(double, gas_lambda) X(double, vap_lambda) X(double, xt_default)            \
                                            X(double, tau_aeration) X(double, tau_dissolution) X(int, aeration_mode) \
                                                X(double, poly_ref_p) X(double, poly_ref_T) X(double, cp_ref_p)      \
                                                    X(double, cp_ref_T) X(double, ref_p) X(double, ref_T)            \
                                                        X(double, h_ref) X(double, s_ref)

// X(field, element count, repeat macro)
#define THH_FLUID_ARRAY_FIELDS(X)                                                                 \
    X(v_coef, 11, THH_REPEAT_11)                                                                  \
    X(h_coef, 15, THH_REPEAT_15)                                                                  \
    X(mu_coef, 15, THH_REPEAT_15) X(cp_coef, 10, THH_REPEAT_10) X(lambda_coef, 11, THH_REPEAT_11) \
        X(tait_coef, 7, THH_REPEAT_7) X(c_coef, 3, THH_REPEAT_3)

// X(field): owned texts; the setter takes over the (malloc'd) text it is given.
#define THH_FLUID_TEXT_FIELDS(X) X(visc_text) X(cond_text) X(pvaph2T) X(pvapl2T) X(aer_text) X(diss_text)

// E(field, element) for each element of an array field.
#define THH_REPEAT_3(E, f) E(f, 0) E(f, 1) E(f, 2)
// Each repeat macro extends the previous one: THH_REPEAT_7(E, t) gives E(t, 0) through E(t, 6). An
// array field in THH_FLUID_ARRAY_FIELDS must name the repeat macro whose count equals its listed
// element count. The static_assert in fluid_accessors.cpp compares only the listed count with the
// struct's array size, not the repeat macro.
#define THH_REPEAT_7(E, f) THH_REPEAT_3(E, f) E(f, 3) E(f, 4) E(f, 5) E(f, 6)
// Used by cp_coef.
#define THH_REPEAT_10(E, f) THH_REPEAT_7(E, f) E(f, 7) E(f, 8) E(f, 9)
// Used by v_coef and lambda_coef.
#define THH_REPEAT_11(E, f) THH_REPEAT_10(E, f) E(f, 10)
// Used by h_coef and mu_coef. There is no macro for other counts, so an array field of another
// length needs its own macro in this chain, built from the next smaller one so that the element
// indices stay consecutive from 0.
#define THH_REPEAT_15(E, f) THH_REPEAT_11(E, f) E(f, 11) E(f, 12) E(f, 13) E(f, 14)
