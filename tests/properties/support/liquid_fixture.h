// A current system with captured messages for the liquid-library tests, and helpers that run a
// call expected to stop the run.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "properties/liquids/cp_entropy.h"
#include "properties/liquids/density.h"
#include "properties/liquids/fluid_registry.h"
#include "properties/liquids/gas_release.h"
#include "properties/liquids/liquid_water.h"
#include "properties/liquids/thh_types.h"
#include "core/discontinuity.h"
#include "tests/properties/support/property_fixture.h"

namespace zyr::test {

class LiquidTest : public PropertyTest {
public:
    static th_fluid* Record(int index) { return thh_fluid_record(&index); }

    th_fluid* DefineWater()
    {
        thh_define_fluid_from_data(thh_liquid_water_data, "water", THH_LIQUID_WATER_INDEX, 0);
        return Record(THH_LIQUID_WATER_INDEX);
    }

    static void SetMode(int mode) { SetDisconModeAndState(&mode); }

    // T2 with s(p2, T2, xt, xu) = s(p1, T1, xt1, xu1), by bisection on the library's entropy: the
    // isentrope through the start state (p1, T1, xt1, xu1) seen at other gas fractions.
    static double DirectIsentropicGas(double p1, double T1, double xt1, double xu1, double p2, int index, double xt,
                                      double xu)
    {
        const double s1 = tfentropyptix_(&p1, &T1, &index, &xt1, &xu1);
        double lo = T1 - 30.0, hi = T1 + 30.0;
        for (int k = 0; k < 200 && hi - lo > 1e-10; ++k) {
            double mid = 0.5 * (lo + hi);
            (tfentropyptix_(&p2, &mid, &index, &xt, &xu) < s1 ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi);
    }

    // Water's data with a gas content of 1 % and the full polynomial form (data code 20), every
    // higher-order coefficient non-zero; psat 5 MPa.
    th_fluid* DefineFullPolynomial(int index, int cavModel)
    {
        std::vector<double> d(thh_liquid_water_data, thh_liquid_water_data + 71);
        d[1] = 20.0;
        const double v[6] = {1e-21, 1e-23, 2e-12, -1e-28, 1e-30, 1e-32};  // v_coef 5..10 (x v_ref)
        for (int k = 0; k < 6; ++k) d[26 + k] = v[k];
        d[32] = 1e-12;  // mu_coef 1
        const double m[11] = {1e-18, 1e-20, 1e-22, 1e-14, 1e-27, 1e-29, 1e-31, 1e-7, 1e-16, 1e-24, 1e-33};
        for (int k = 0; k < 11; ++k) d[33 + k] = m[k];  // mu_coef 4..14
        const double l[9] = {1e-10, 1e-12, 1e-19, 1e-21, 1e-23, 1e-14, 1e-28, 1e-30, 1e-32};
        for (int k = 0; k < 9; ++k) d[44 + k] = l[k];                    // lambda_coef 2..10 (x lambda_ref)
        const double c[6] = {1e-20, 1e-22, 1e-28, 1e-30, 1e-36, 1e-38};  // cp_coef 4..9 (x cp_ref)
        for (int k = 0; k < 6; ++k) d[53 + k] = c[k];
        d[59] = 1.0;
        thh_define_fluid_from_data(d.data(), "full", index, cavModel);
        th_fluid* f = Record(index);
        f->psat = 5e6;
        f->p_max = 1e9;
        f->T_min = -50.0;
        f->T_max = 200.0;
        return f;
    }

    // A Tait liquid (B cubic in T, specific-heat polynomial) with water's gas block, gas content
    // 1 %, psat 5 MPa.
    th_fluid* DefineTait(int index, int cavModel)
    {
        std::vector<double> d(thh_liquid_water_data, thh_liquid_water_data + 71);
        d[1] = 200.0;
        d[59] = 1.0;
        thh_define_fluid_from_data(d.data(), "tait", index, cavModel);
        th_fluid* f = Record(index);
        f->density_law = 2;
        const double tait[7] = {1100.0, 6e-4, 0.0894, 6e8, -1.5e6, 1000.0, -1.0};
        for (int k = 0; k < 7; ++k) f->tait_coef[k] = tait[k];
        f->tait_cp_mode = 1;
        f->c_coef[0] = 2000.0;
        f->c_coef[1] = 3.0;
        f->c_coef[2] = 0.01;
        f->poly_ref_p = 1e5;
        f->cp_ref_p = 2e5;
        f->cp_ref_T = 20.0;
        f->p_min = 0.0;
        f->p_max = 1e9;
        f->T_min = -50.0;
        f->T_max = 200.0;
        f->psat = 5e6;
        double p = 101300.0, T = 0.0;
        f->cav_model = 0;  // the vapour-pressure laws of model 3 come later
        f->liq_density_n = tfliqrhopti_(&p, &T, &index);
        f->cav_model = cavModel;
        f->xt_default = f->gas_density_n * 0.01 / (0.99 * f->liq_density_n + f->gas_density_n * 0.01);
        return f;
    }

    // Water's data with 2 % gas, vapour pressures 20 and 10 kPa, cavitation model 2, in an
    // aeration mode: a fluid whose gas and vapour densities are 0 at the pressure floor.
    th_fluid* DefineCavitatingWater(int index, int aerationMode)
    {
        std::vector<double> d(thh_liquid_water_data, thh_liquid_water_data + 71);
        d[59] = 2.0;
        d[62] = 20000.0;
        d[63] = 10000.0;
        thh_define_fluid_from_data(d.data(), "cavitating water", index, 2);
        th_fluid* f = Record(index);
        f->aeration_mode = aerationMode;
        return f;
    }

    // A fluid of cavitation model `model` with a vapour band: water's liquid (liquid 0, with
    // `gasPercent` % gas), the full polynomials (1) or a Tait liquid (2) (both 1 % gas, psat 5 MPa),
    // vapour pressures 20 and 10 kPa, under model 3 the laws 0.02 e^(0.05 T) and 0.01 e^(0.05 T)
    // barA (5437 and 2718 Pa at 20 degC).
    th_fluid* DefineBandFluid(int index, int model, int liquid, double gasPercent = 2.0)
    {
        th_fluid* f;
        if (liquid == 0) {
            std::vector<double> d(thh_liquid_water_data, thh_liquid_water_data + 71);
            d[59] = gasPercent;
            d[62] = 2e4;
            d[63] = 1e4;
            thh_define_fluid_from_data(d.data(), "water", index, model);
            f = Record(index);
            f->psat = 5e6;
        } else {
            f = liquid == 1 ? DefineFullPolynomial(index, model) : DefineTait(index, model);
            f->pvaph = 2e4;
            f->pvapl = 1e4;
        }
        if (model == 3) {
            EXPECT_EQ(thh_set_pvap_laws_("0.02*exp(0.05*T)", "0.01*exp(0.05*T)", &index), 0);
        }
        return f;
    }

    // Vapour pressures of temperature for cavitation model 3 [barA of degC].
    static void SetVapourLaws(int index)
    {
        ASSERT_EQ(thh_set_pvap_laws_("0.5*exp(0.05*T)", "0.4*exp(0.05*T)", &index), 0);
    }
};

}  // namespace zyr::test
