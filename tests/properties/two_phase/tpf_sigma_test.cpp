// Surface-tension records: the owned record of a cache slot is freed with its pair array.
#include "properties/two_phase/tpf_sigma.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define ZYR_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZYR_OWN_ALLOCATOR 1
#endif
#endif

namespace {

// Bytes in use by malloc's arena (blocks below the mmap threshold).
size_t InUse() { return mallinfo2().uordblks; }

}  // namespace

// A record and its pair array, both from malloc, as a filled sigma_cache slot holds them: the
// free returns both. The pair array (16 kB) would stay in use if only the record were freed.
TEST(TpfSigma, FreeingARecordFreesItsPairs)
{
    tpf_sigma_coef_free(nullptr);  // ignored
#ifdef ZYR_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator keeps no malloc arena; its leak check covers this";
#endif
    const size_t before = InUse();
    constexpr int kPairs = 1000;
    auto* pairs = static_cast<double*>(std::malloc(2 * kPairs * sizeof(double)));
    ASSERT_NE(pairs, nullptr);
    for (int i = 0; i < kPairs; ++i) {
        pairs[2 * i] = 1e-5;
        pairs[2 * i + 1] = 1.25;
    }
    auto* record = static_cast<tpf_sigma_coef*>(std::malloc(sizeof(tpf_sigma_coef)));
    ASSERT_NE(record, nullptr);
    *record = {400.0, kPairs, pairs};
    // sigma = 1000 x 1e-5 x (1 - 300/400)^1.25 N/m
    EXPECT_NEAR(tpf_sigma_eval(record, 300.0), 1e-2 * 0.17677669529663687, 1e-15);
    EXPECT_GE(InUse(), before + 2 * kPairs * sizeof(double));
    tpf_sigma_coef_free(record);
    EXPECT_LT(InUse(), before + 1024);
}
