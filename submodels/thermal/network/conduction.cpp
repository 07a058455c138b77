// THCD00 conduction: heat flow between two ports through a contact, a slab, a tube wall, a
// shape factor, or two materials in series with a contact resistance.
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "core/messages.h"
#include "submodels/common/contract.h"
#include "submodels/thermal/materials/th_materials.h"
#include "submodels/thermal/network/th_network.h"

namespace {

using zyr::submodels::Checks;

// Real parameters, in order.
enum {
    // Contact surface, given in mm² and scaled by 1e-6 to m² by the initialiser; settings 1, 2 and
    // 5 multiply by it.
    kSurface,
    // Distance between the two temperature points for setting 2, in mm until the initialiser
    // scales it to m.
    kDistance,
    // Shape factor for setting 4, used as given: it is not in the list of rescaled lengths.
    kShapeFactor,
    // Contact conductance for setting 1, used as given.
    kConductance,
    // Contact resistance added in series for settings 5 and 6, used as given.
    kResistance,
    // Tube length for settings 3 and 6, scaled from mm to m.
    kLength,
    kDiameterIn,
    kDiameterOut,
    // Distances from each port's temperature point to the contact for setting 5.
    kDistance1,
    kDistance2,
    // Setting 6 diameters at the port 1 point, at the contact and at the port 2 point; the
    // initialiser requires them to rise or fall in that order.
    kDiameter1,
    kDiameterContact,
    kDiameter2,
};
// Integer parameters.
enum { kSetting, kIndex, kIndex1, kIndex2 };

constexpr double kPi = 3.14159265358979323846;

}  // namespace

extern "C" {

// Checks the parameters that the chosen setting uses, scales lengths to SI in place, allocates the
// two store blocks and fills the geometry factors. It must run before thcd00_, which reads both
// blocks, and thcd00end_ frees them.
void thcd00in_(int* n, double* rp, int* ip, void** ps)
{
    Checks c("THCD00", *n);
    const int setting = ip[kSetting];
    int status = 0;
    // Settings 5 and 6 use one material per port, settings 2 to 4 use one material, and setting 1
    // uses none; status keeps the worst result of the checks.
    if (setting == 5 || setting == 6) {
        thIsSolidSet(&ip[kIndex1], &status);
        thIsSolidSet(&ip[kIndex2], &status);
    } else if (setting >= 2 && setting <= 4) {
        thIsSolidSet(&ip[kIndex], &status);
    }
    // A status of 2 or more from any solid type check is raised as fatal.
    if (status >= 2) c.Raise(zyr::submodels::kFatal);
    if ((setting == 1 || setting == 2 || setting == 5) && rp[kSurface] <= 0)
        c.Fatal("\ncontact surface must be strictly positive.\n");
    if (setting == 2 && rp[kDistance] <= 0)
        c.Fatal("\ndistance between the two temperature points must be strictly positive.\n");
    // A conductance of zero is accepted and gives no heat flow; only negative values are refused.
    if (setting == 1 && rp[kConductance] < 0) c.Fatal("\nthermal contact conductance must be positive.\n");
    if ((setting == 3 || setting == 6) && rp[kLength] <= 0) c.Fatal("\nlength must be strictly positive.\n");
    if (setting == 3) {
        if (rp[kDiameterIn] <= 0) c.Fatal("\ninternal diameter must be strictly positive.\n");
        if (rp[kDiameterOut] <= 0) c.Fatal("\nexternal diameter must be strictly positive.\n");
        // This keeps ln(dout/din) positive: din 10, dout 12 gives ln 1.2 ≈ 0.18.
        if (rp[kDiameterOut] - rp[kDiameterIn] <= 0)
            c.Fatal("\nexternal diameter (%f) must be > internal diameter (%f) \n", rp[kDiameterOut], rp[kDiameterIn]);
    }
    // A shape factor of zero is accepted.
    if (setting == 4 && rp[kShapeFactor] < 0) c.Fatal("\nshape factor must be positive.\n");
    if (setting == 5) {
        if (rp[kDistance1] <= 0)
            c.Fatal(
                "\ndistance between the two temperature points for material at port 1 must be strictly positive.\n");
        if (rp[kDistance2] <= 0)
            c.Fatal(
                "\ndistance between the two temperature points for material at port 2 must be strictly positive.\n");
    }
    if ((setting == 5 || setting == 6) && rp[kResistance] < 0)
        c.Fatal("\ncontact thermal resistance must be positive.\n");
    if (setting == 6) {
        const double d1 = rp[kDiameter1], dc = rp[kDiameterContact], d2 = rp[kDiameter2];
        if (dc <= 0) c.Fatal("\ndiameter at contact must be strictly positive.\n");
        if (d1 <= 0) c.Fatal("\ndiameter at temperature point for material at port 1 must be positive.\n");
        if (d2 <= 0) c.Fatal("\ndiameter at temperature point for material at port 2 must be positive.\n");
        // Both orders keep the two logarithms computed below positive: 10, 20, 30 passes, and 10,
        // 30, 20 is refused.
        if (!((d1 < dc && dc < d2) || (d1 > dc && dc > d2)))
            c.Fatal(
                "\n diameter at temperature point for material at port 1, diameter at contact and diameter at "
                "temperature for material at port 2 must be monotonous (either diam1 < diamCt < diam2 or diam1 > "
                "diamCt > diam2).\n");
    }
    c.Range("setting", setting, 1, 6);
    c.Range("solid type index", ip[kIndex], 1, TH_MAX_SOLID_INDEX);
    c.Range("solid type index for material at port 1", ip[kIndex1], 1, TH_MAX_SOLID_INDEX);
    c.Range("solid type index for material at port 2", ip[kIndex2], 1, TH_MAX_SOLID_INDEX);
    c.Finish();

    // Scaling is done in place, so one instance must be initialised once: a second call would
    // scale again. For example, 500 mm² becomes 5e-4 m².
    rp[kSurface] *= 1e-6;
    for (int i : {kDistance, kLength, kDiameterIn, kDiameterOut, kDistance1, kDistance2, kDiameter1, kDiameterContact,
                  kDiameter2})
        rp[i] *= 0.001;
    // Both blocks are zeroed. regions[0] is for the single material, and regions[1] and [2] are
    // for the ports. factors[0] is used by setting 3, factors[1] and [2] by setting 6, and the
    // other entries stay 0.
    auto* regions = static_cast<int*>(std::calloc(3, sizeof(int)));
    auto* factors = static_cast<double*>(std::calloc(3, sizeof(double)));
    // Freeing a null pointer does nothing, so both blocks can be freed whichever one failed.
    if (!regions || !factors) {
        std::free(regions);
        std::free(factors);
        FatalAllocError("thcd00in_");
    }
    ps[0] = regions;
    ps[1] = factors;
    // Cylindrical wall factor 2πL / ln(dout/din): L 1 m, din 0.01 m and dout 0.02 m give 2π/ln 2 ≈
    // 9.06 m.
    if (setting == 3) factors[0] = 2 * kPi * rp[kLength] / std::log(rp[kDiameterOut] / rp[kDiameterIn]);
    if (setting == 6) {
        const double d1 = rp[kDiameter1], dc = rp[kDiameterContact], d2 = rp[kDiameter2];
        const double w = 2 * kPi * rp[kLength];
        // The ratio is chosen to exceed 1 in each branch. Each factor is a shell's thermal
        // resistance multiplied by its conductivity, ln(ratio)/(2πL).
        if (dc > d1) {
            factors[1] = std::log(dc / d1) / w;
            factors[2] = std::log(d2 / dc) / w;
        } else {
            factors[1] = std::log(d1 / dc) / w;
            factors[2] = std::log(dc / d2) / w;
        }
    }
}

// Returns the heat flow into port 1, dh1 = conductance × (t2 − t1), which is positive when port 2
// is hotter.
void thcd00_(int* n, double* dh1, double* t1, double* t2, double* lambda, double* lambda1, double* lambda2, double* rp,
             int* ip, void** ps)
{
    auto* regions = static_cast<int*>(ps[0]);
    const double* factors = static_cast<const double*>(ps[1]);
    const int setting = ip[kSetting];
    int status = 0;
    // A single material is evaluated at the mean port temperature, and regions[0] carries its
    // phase region between calls.
    if (setting >= 2 && setting <= 4) {
        double mean = 0.5 * (*t1 + *t2);
        status = thlamti_(&regions[0], &mean, &ip[kIndex], lambda);
    } else if (setting == 5 || setting == 6) {
        // Each material is evaluated at its own port temperature, and the worse of the two
        // statuses is kept.
        const int s1 = thlamti_(&regions[1], t1, &ip[kIndex1], lambda1);
        const int s2 = thlamti_(&regions[2], t2, &ip[kIndex2], lambda2);
        status = s1 > s2 ? s1 : s2;
    }
    // Status 1 prints a warning and the evaluation goes on; status 2 or more stops the run.
    if (status == 1) zyr::submodels::WarningLine("THCD00", *n);
    if (status >= 2) zyr::submodels::FatalStop("THCD00", *n);
    const double dT = *t2 - *t1;
    switch (setting) {
    // For example, 5e-4 m² × 2000 × 10 K gives 10 W.
    case 1: *dh1 = rp[kSurface] * rp[kConductance] * dT; break;
    case 2: *dh1 = rp[kSurface] * *lambda * dT / rp[kDistance]; break;
    case 3: *dh1 = factors[0] * *lambda * dT; break;
    case 4: *dh1 = rp[kShapeFactor] * *lambda * dT; break;
    case 5:
        *dh1 = dT / (rp[kDistance1] / (rp[kSurface] * *lambda1) + rp[kDistance2] / (rp[kSurface] * *lambda2) +
                     rp[kResistance]);
        break;
    case 6: *dh1 = dT / (factors[1] / *lambda1 + factors[2] / *lambda2 + rp[kResistance]); break;
    // A setting outside 1 to 6 gives no heat flow.
    default: *dh1 = 0.0;
    }
}

// The stores are nulled after freeing, so a repeated call frees null pointers and has no effect.
void thcd00end_(int*, double*, int*, void** ps)
{
    std::free(ps[0]);
    std::free(ps[1]);
    ps[0] = nullptr;
    ps[1] = nullptr;
}

}  // extern "C"
