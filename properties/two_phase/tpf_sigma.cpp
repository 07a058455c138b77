#include "properties/two_phase/tpf_sigma.h"

#include <cmath>
#include <cstdlib>
#include <iterator>

#include "properties/two_phase/tables/tpf_tables.h"

namespace {

// The database's records seen through the library's record type, one per table row.
struct Records {
    tpf_sigma_coef model1[std::size(zyr::properties::tables::kSigmaModel1)];
    tpf_sigma_coef model2[std::size(zyr::properties::tables::kSigmaModel2)];
    Records()
    {
        using namespace zyr::properties::tables;
        for (size_t i = 0; i < std::size(kSigmaModel1); ++i)
            model1[i] = {kSigmaModel1[i].tc, kSigmaModel1[i].n, kSigmaModel1[i].pairs};
        for (size_t i = 0; i < std::size(kSigmaModel2); ++i)
            model2[i] = {kSigmaModel2[i].tc, kSigmaModel2[i].n, kSigmaModel2[i].pairs};
    }
};

const Records& Table()
{
    static const Records records;
    return records;
}

}  // namespace

extern "C" {

const tpf_sigma_coef* tpf_sigma_coef_get(int model, int row)
{
    const Records& r = Table();
    const tpf_sigma_coef* record = nullptr;
    if (model == 1 && row >= 0 && row < static_cast<int>(std::size(r.model1))) record = &r.model1[row];
    if (model == 2 && row >= 0 && row < static_cast<int>(std::size(r.model2))) record = &r.model2[row];
    if (model == 3 && row == 0) record = &r.model2[18];
    return record && record->pairs ? record : nullptr;
}

double tpf_sigma_eval(const tpf_sigma_coef* record, double t)
{
    if (!record || t > record->tc) return 0.0;
    const double base = 1.0 - t / record->tc;
    double sigma = 0.0;
    for (int i = 0; i < record->n; ++i) {
        const double s = record->pairs[2 * i], e = record->pairs[2 * i + 1];
        // At Tc, exp(e ln 0) is exp(0 * -inf) = NaN for e = 0: that term is its coefficient, a positive one's 0.
        sigma += base == 0.0 ? (e > 0.0 ? 0.0 : (e == 0.0 ? s : s * std::exp(e * std::log(base))))
                             : s * std::exp(e * std::log(base));
    }
    return sigma;
}

void tpf_sigma_coef_free(tpf_sigma_coef* record)
{
    if (!record) return;
    // A record a cache slot owns owns its pair array too (the database's records are static and
    // never come here).
    std::free(const_cast<double*>(record->pairs));
    std::free(record);
}

}  // extern "C"
