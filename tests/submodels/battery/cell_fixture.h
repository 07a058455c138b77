// A battery cell under test: its slices, one double per argument position of the calculation
// (1 to 122), the runs of the diffusion chain, and the calls of the initialiser and the
// calculation with the addresses of the positions that are present (null for the others).
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "submodels/battery/battery_cell.h"
#include "tests/submodels/support/harness.h"

namespace zyr::test {

// Argument positions of the calculation (1-based, as the cell's argument list counts them).
enum CellPosition {
    pCurrent = 3,
    pDh = 4,
    pTemperature = 5,
    pSoc = 6,
    pDsoc = 7,
    pU = 8,
    pDU = 9,
    pI = 10,
    pIcellref = 11,
    pFiltered = 12,
    pQ = 14,
    pFaradeff = 15,
    pHysteresis = 16,
    pDHysteresis = 17,
    pOcv = 18,
    pOcveq = 21,
    pDUdT = 22,
    pRohm = 23,
    pRohmc = 24,
    pRohmd = 25,
    pRct = 26,
    pCct = 27,
    pRdiff = 33,
    pCdiff = 34,
    pPhipos = 35,
    pPhivent = 39,
    pPhiec = 40,
    pItr = 41,
    pAlpha = 42,
    pDAlpha = 43,
    pGasVented = 60,
    pDGasVented = 61,
    pP = 62,
    pVentState = 63,
    pPvent = 64,
    pTvent = 65,
    pVvent = 66,
    pM = 67,
    pFracQtr = 68,
    pSohc = 69,
    pDSohc = 70,
    pRatioQ = 75,
    pRatioRohm = 76,
    pDQlossvar = 87,
    pCapacityLoss = 89,
    pDCapacityLoss = 90,
    pResistanceGain = 91,
    pDResistanceGain = 92,
    pDeltaUhyst = 93,
    pDeltaUohm = 94,
    pUct = 95,
    pDUct = 96,
    pDeltaUct2 = 97,
    pDeltaUdiff = 98,
    pDDeltaUdiff = 99,
    pDeltaUdifftotal = 100,
    pDeltaUtotal = 101,
    pPhifaradeff = 102,
    pPhidUdT = 103,
    pPhihyst = 104,
    pPhiohm = 105,
    pPhict = 106,
    pPhidiff = 107,
    pPhitr = 108,
    pImin = 109,
    pPowerRSelec = 113,
    pPowerCelec = 114,
    pEnergy1 = 115,
    pDEnergy1 = 116,
    pDEnergy2 = 118,
};

// Text positions before the diffusion texts; the aging and limit groups follow at k.
enum CellText {
    tEfficiency = 0,
    tOcv = 1,
    tOcvCharge = 2,
    tOcvDischarge = 3,
    tOcvT = 4,
    tEntropic = 7,
    tRohm = 8,
    tRohmCharge = 9,
    tRohmDischarge = 10,
    tRct = 11,
    tCct = 12,
    tSsr = 13,
    tTimeCoefficient = 14,
    tImaginary = 15,
    tLowPulsation = 16,
    tHighPulsation = 17,
    tDiffusionFirst = 18,
};

struct CellUnderTest {
    Slices slices;
    double v[123] = {};
    bool present[123] = {};
    std::vector<double> Rdiff, Cdiff, du, ddu;
    int n = 1;

    // Options of the pack model: one OCV curve, constant ohmic resistance, one RC cell from
    // tables, voltage filter, efficiency 1, linear interpolation, no aging, no limits.
    explicit CellUnderTest(int diffusionModeling = 2, int count = 1) { resize(diffusionModeling, count); }

    // A new diffusion chain: options, real parameters and the first 18 texts are kept.
    void resize(int diffusionModeling, int count)
    {
        n = count;
        const auto lengths = zyr::submodels::battery::CellSlices(diffusionModeling, count);
        const std::vector<int> ints = slices.intPar;
        const std::vector<double> reals = slices.realPar;
        const std::vector<std::string> texts = slices.texts;
        slices = Slices(66, 27, lengths.texts, 0, lengths.intStore);
        if (!ints.empty()) {
            slices.intPar = ints;
            slices.realPar = reals;
            for (size_t i = 0; i < 18 && i < texts.size(); ++i) slices.texts[i] = texts[i];
        } else {
            std::fill(slices.intPar.begin(), slices.intPar.end(), 1);
            double* rp = slices.rp();
            rp[1] = 2.0;    // Ah
            rp[55] = 10.0;  // voltage filter time constant
            rp[57] = 80.0;  // maximum temperature for extrapolation
            rp[58] = 0.1;   // minimum transition current
            rp[59] = 5.0;   // soc limits
            rp[60] = 95.0;
            rp[61] = -20.0;  // temperature limits
            rp[62] = 60.0;
            rp[63] = 1e-6;  // minimum admissible resistance
            rp[64] = 1e-3;  // minimum admissible capacitance
        }
        slices.intPar[6] = diffusionModeling;
        slices.intPar[7] = count;
        Rdiff.assign(static_cast<size_t>(count), 0.0);
        Cdiff.assign(static_cast<size_t>(count), 0.0);
        du.assign(static_cast<size_t>(count), 0.0);
        ddu.assign(static_cast<size_t>(count), 0.0);
        modelBinding();
    }

    // The positions the pack model passes as null.
    void modelBinding()
    {
        std::fill(std::begin(present), std::end(present), true);
        for (int p : {12, 13, 16, 17, 63, 95, 96}) present[p] = false;
        for (int p = 42; p <= 61; ++p) present[p] = false;
        for (int p = 69; p <= 72; ++p) present[p] = false;
        for (int p = 89; p <= 92; ++p) present[p] = false;
        for (int p = 115; p <= 122; ++p) present[p] = false;
    }
    void allPresent() { std::fill(std::begin(present), std::end(present), true); }

    int& option(int i) { return slices.intPar[static_cast<size_t>(i)]; }
    double& real(int i) { return slices.realPar[static_cast<size_t>(i)]; }
    std::string& text(int i) { return slices.texts[static_cast<size_t>(i)]; }
    int k() const { return 18 + (slices.intPar[6] == 2 ? 2 * n : 0); }

    double* ptr(int p)
    {
        if (!present[p]) return nullptr;
        switch (p) {
        case pRdiff: return Rdiff.data();
        case pCdiff: return Cdiff.data();
        case pDeltaUdiff: return du.data();
        case pDDeltaUdiff: return ddu.data();
        default: return &v[p];
        }
    }

    void init(SubmodelHarness& h)
    {
        essbatca01in_(&h.instance, slices.rp(), slices.ip(), slices.tp(), slices.is(), ptr(6), ptr(8), ptr(12), ptr(16),
                      ptr(42), ptr(44), ptr(46), ptr(48), ptr(50), ptr(52), ptr(54), ptr(56), ptr(58), ptr(60), ptr(63),
                      ptr(69), ptr(71), ptr(89), ptr(91), ptr(95), ptr(98), ptr(115), ptr(117), ptr(119), ptr(121));
    }

    void calc(SubmodelHarness& h, int* flag)
    {
        essbatca01_(&h.instance, ptr(2), ptr(3), ptr(4), ptr(5), ptr(6), ptr(7), ptr(8), ptr(9), ptr(10), ptr(11),
                    ptr(12), ptr(13), ptr(14), ptr(15), ptr(16), ptr(17), ptr(18), ptr(19), ptr(20), ptr(21), ptr(22),
                    ptr(23), ptr(24), ptr(25), ptr(26), ptr(27), ptr(28), ptr(29), ptr(30), ptr(31), ptr(32), ptr(33),
                    ptr(34), ptr(35), ptr(36), ptr(37), ptr(38), ptr(39), ptr(40), ptr(41), ptr(42), ptr(43), ptr(44),
                    ptr(45), ptr(46), ptr(47), ptr(48), ptr(49), ptr(50), ptr(51), ptr(52), ptr(53), ptr(54), ptr(55),
                    ptr(56), ptr(57), ptr(58), ptr(59), ptr(60), ptr(61), ptr(62), ptr(63), ptr(64), ptr(65), ptr(66),
                    ptr(67), ptr(68), ptr(69), ptr(70), ptr(71), ptr(72), ptr(73), ptr(74), ptr(75), ptr(76), ptr(77),
                    ptr(78), ptr(79), ptr(80), ptr(81), ptr(82), ptr(83), ptr(84), ptr(85), ptr(86), ptr(87), ptr(88),
                    ptr(89), ptr(90), ptr(91), ptr(92), ptr(93), ptr(94), ptr(95), ptr(96), ptr(97), ptr(98), ptr(99),
                    ptr(100), ptr(101), ptr(102), ptr(103), ptr(104), ptr(105), ptr(106), ptr(107), ptr(108), ptr(109),
                    ptr(110), ptr(111), ptr(112), ptr(113), ptr(114), ptr(115), ptr(116), ptr(117), ptr(118), ptr(119),
                    ptr(120), ptr(121), ptr(122), slices.rp(), slices.ip(), slices.tp(), slices.is(), flag, &h.time);
    }

    // One model evaluation of the cell with evaluation flag `flag`; the merged flag or -1.
    int eval(SubmodelHarness& h, int flag)
    {
        return h.eval(flag, "ESSBATCA01", [&](int* f) { calc(h, f); });
    }
};

}  // namespace zyr::test
