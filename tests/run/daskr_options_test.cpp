// The runtime's DASKR option defaults: the documented edge values, the order-dependent lengths
// and the marking of differential and algebraic equations.
#include "run/daskr_options.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/run_flags.h"
#include "tests/support/system_fixture.h"

namespace {

struct Filled {
    std::vector<int> ipar = std::vector<int>(30, 0), info = std::vector<int>(20, -7), iwork;
    std::vector<double> rpar = std::vector<double>(4, 0.0), rwork;
    int lrw = 0, liw = 0;
};

Filled Fill(int n)
{
    Filled f;
    f.iwork.assign(static_cast<size_t>(40 + 10 * n), 0);
    f.rwork.assign(static_cast<size_t>(100 + 20 * n + n * n), 0.0);
    InitDaskrOptions(f.ipar.data(), f.rpar.data(), f.info.data(), f.rwork.data(), f.iwork.data(), &f.lrw, &f.liw, n);
    return f;
}

TEST(DaskrOptions, EdgeValuesForThreeEquations)
{
    zyr::test::CurrentSystem system;
    const Filled f = Fill(3);
    EXPECT_EQ(f.ipar[0], 2);
    EXPECT_EQ(f.ipar[1], 2);
    EXPECT_EQ(f.ipar[2], 3);
    EXPECT_EQ(f.ipar[4], 2);
    EXPECT_EQ(f.ipar[5], 2);
    EXPECT_EQ(f.ipar[9], 0);
    EXPECT_EQ(f.ipar[10], 1);
    EXPECT_DOUBLE_EQ(f.rpar[0], 0.005);
    EXPECT_DOUBLE_EQ(f.rpar[1], 0.05);
    EXPECT_EQ(f.iwork[26], 33);  // 3 (3*3 + 2)
    EXPECT_EQ(f.iwork[27], 67);  // 5*9 + 21 + 1
    EXPECT_EQ(f.lrw, 99);        // 60 + 27 + 9 + 3
    EXPECT_EQ(f.liw, 46);        // 40 + 3 + 3
    // options: maximum step given, the direct method, Krylov settings ready, ID vector, printing
    const std::vector<int> expected = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    EXPECT_EQ(f.info, expected);
    EXPECT_DOUBLE_EQ(f.rwork[1], 1e30);
    EXPECT_DOUBLE_EQ(f.rwork[2], 0.001);
}

TEST(DaskrOptions, LowerMaximumOrderUsesSevenColumns)
{
    zyr::test::CurrentSystem system;
    system->runFlags->maxDaeOrder = 2;
    const Filled f = Fill(4);
    EXPECT_EQ(f.info[8], 1);
    EXPECT_EQ(f.lrw, 60 + 7 * 4 + 16 + 4);
    std::vector<int> iwork = f.iwork;
    std::vector<double> rwork = f.rwork;
    const int flags[4] = {0, 1, 0, 1};
    InitDaskrWork(iwork.data(), rwork.data(), f.info.data(), flags, 4, 1);
    EXPECT_EQ(iwork[2], 2);
    const std::vector<int> id(iwork.begin() + 40, iwork.begin() + 44);
    EXPECT_EQ(id, (std::vector<int>{1, -1, 1, -1}));
    EXPECT_EQ(iwork[23], 4);
    EXPECT_EQ(iwork[24], 4);
    EXPECT_EQ(iwork[25], 5);
    EXPECT_EQ(iwork[26], 4 * 14);
    EXPECT_EQ(iwork[27], 5 * 16 + 28 + 1);
    EXPECT_DOUBLE_EQ(rwork[9], 0.05);
    EXPECT_DOUBLE_EQ(rwork[1], 1e30);
    EXPECT_EQ(iwork[31], 0);  // no initial-condition controls without INFO(17)
}

TEST(DaskrOptions, AllDifferentialAndInitialConditionControls)
{
    zyr::test::CurrentSystem system;
    Filled f = Fill(3);
    f.info[16] = 1;
    const int flags[3] = {1, 1, 1};
    InitDaskrWork(f.iwork.data(), f.rwork.data(), f.info.data(), flags, 3, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.iwork[40 + i], 1) << i;
    EXPECT_EQ(f.iwork[31], 10);
    EXPECT_EQ(f.iwork[32], 6);
    EXPECT_EQ(f.iwork[33], 5);
    EXPECT_EQ(f.iwork[34], 0);
    EXPECT_NEAR(f.rwork[13], 3.666852862501036e-11, 1e-20);  // (2^-52)^(2/3)
    EXPECT_DOUBLE_EQ(f.rwork[14], 0.01);
}

}  // namespace
