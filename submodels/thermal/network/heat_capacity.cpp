// THC000 heat capacity: the temperature of a mass of one solid type from the heat flows at its
// port, with the mass's energy added to its solid type's total.
#include <cstdlib>

#include "core/messages.h"
#include "core/run_flags.h"
#include "submodels/common/contract.h"
#include "submodels/thermal/materials/th_materials.h"
#include "submodels/thermal/network/th_network.h"
#include "submodels/thermal/network/th_network_impl.h"

namespace {

using zyr::submodels::Checks;
using zyr::submodels::kFatal;
using zyr::submodels::thermal::AddEnergy;
using zyr::submodels::thermal::kAbsoluteZero;
using zyr::submodels::thermal::MaterialValue;
using zyr::submodels::thermal::SolidFraction;

// Real parameters.
enum { kMass, kVolume, kEnergy };
// Integer parameters.
enum { kIndex, kEnergyOption, kMassOption };

int Worst(int a, int b) { return a > b ? a : b; }

}  // namespace

extern "C" {

void thc000in_(int* n, double* rp, int* ip, int*, void** ps, double* T, void*, void*)
{
    Checks c("THC000", *n);
    int status = 0;
    thIsSolidSet(&ip[kIndex], &status);
    if (status >= 2) c.Raise(kFatal);
    if (ip[kMassOption] == 1 && rp[kMass] <= 0) c.Fatal("\nmass of material must be > 0 \n");
    if (ip[kMassOption] == 2 && rp[kVolume] <= 0) c.Fatal("\nvolume of material must be > 0 \n");
    if (*T <= kAbsoluteZero) c.Fatal("\nmaterial temperature below absolute zero \n");
    c.Range("solid type index", ip[kIndex], 1, TH_MAX_SOLID_INDEX);
    c.Range("adding energy state variable", ip[kEnergyOption], 1, 2);
    c.Range("mass or volume", ip[kMassOption], 1, 2);
    c.Finish();

    auto* region = static_cast<int*>(std::calloc(1, sizeof(int)));
    auto* stored = static_cast<double*>(std::calloc(2, sizeof(double)));
    if (!region || !stored) {
        std::free(region);
        std::free(stored);
        FatalAllocError("thc000in_");
    }
    ps[0] = region;
    ps[1] = stored;
    double& mass = stored[0];
    double& offset = stored[1];
    status = 0;
    if (ip[kMassOption] == 2) {
        double rho = 0.0;
        status = thrhoti_(region, T, &ip[kIndex], &rho);
        mass = rp[kVolume] * rho;
    } else {
        mass = rp[kMass];
    }
    thaddmass_(&mass, &ip[kIndex]);
    if (ip[kEnergyOption] == 2) {
        double h0 = 0.0;
        status = Worst(status, thhti_(region, T, &ip[kIndex], &h0));
        offset = rp[kEnergy] - mass * h0;
    }
    if (status == 1) zyr::submodels::WarningLine("THC000", *n);
    if (status >= 2) zyr::submodels::FatalStop("THC000", *n);
}

void thc000_(int* n, double* T, double* dTdt, double* dh1, double* dh2, double* dh3, double* dh4, double* se,
             int* absEnabled, double* absOutput, double* powerCmass, int* netEnabled, double* netOutput,
             double* calcmass, double* x, double*, int* ip, int*, void** ps)
{
    // Outside a run (before the initialisation, after the end) the stores are not there: the
    // call stops the run with a message instead of reading through a null pointer.
    if (!ps[0] || !ps[1]) {
        FPrintMessage(stderr, "\nTHC000 instance %d is evaluated outside a run: its stores are not allocated.\n", *n);
        zyr::submodels::FatalStop("THC000", *n);
    }
    int* region = static_cast<int*>(ps[0]);
    const double* stored = static_cast<const double*>(ps[1]);
    double mass = stored[0];
    // The material is looked up once; the evaluations below are those of thhti_, thadd_energy_,
    // thdtdt_ and thsolidfraction_ without their own lookups.
    ThSolidProp* material = thGetSolidProp(&ip[kIndex]);
    int status = 0;
    if (ip[kEnergyOption] == 2) {
        double h = 0.0;
        status = MaterialValue(material, TH_ENTHALPY, region, T, &h);
        *se = mass * h + stored[1];
        status = Worst(status, AddEnergy(material, se));
    }
    const double Q = ((*dh1 + *dh2) + *dh3) + *dh4;
    // Temperature derivative: Q / (mass x cp), cp at T for the region (updated).
    double cp = 0.0;
    status = Worst(status, MaterialValue(material, TH_SPECIFIC_HEAT, region, T, &cp));
    *dTdt = Q / (cp * mass);
    status = Worst(status, SolidFraction(material, region, T, x));
    if (ip[kMassOption] == 2 && isoutputcall()) *calcmass = mass;
    if (status == 1) zyr::submodels::WarningLine("THC000", *n);
    if (status >= 2) zyr::submodels::FatalStop("THC000", *n);
    if (ispowercalc()) *powerCmass = Q;
    if (absEnabled) *absOutput = Q < 0 ? -Q : Q;
    if (netEnabled) *netOutput = Q;
}

void thc000end_(int*, double*, int*, int*, void** ps, double*, void*, void*)
{
    std::free(ps[0]);
    std::free(ps[1]);
    ps[0] = nullptr;
    ps[1] = nullptr;
}

}  // extern "C"
