// The soldiers a side loses in one battle round.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "battle/battle.h"

namespace {

// An independent model of how the loss is formed: the quotient m / F in
// binary floating point with a mantissa of `bits` bits, cut off; the product
// with d, cut off to the same width; then rounded to the nearest whole number,
// halves away from zero. Exact in 64-bit integers for m, F <= 200, d <= 6 and
// widths up to 53 bits. Over that range the model gives the same losses for
// every width from 12 bits up (with 11 bits or fewer, some values that lie just
// above a half are cut off below it); the sweep checks 24, 40 and 53.
std::int64_t ModelLoss(std::uint64_t m, std::uint64_t d, std::uint64_t F, int bits)
{
    const std::uint64_t top = std::uint64_t{1} << bits;
    // Mantissa M and exponent e with m / F cut off to M / 2^e, M < 2^bits.
    int e = 0;
    while ((m << (e + 1)) / F < top) ++e;
    const std::uint64_t M = (m << e) / F;
    // The product, cut off to `bits` significant bits: P / 2^k.
    const std::uint64_t product = M * d;
    const int shift = std::max(0, static_cast<int>(std::bit_width(product)) - bits);
    const std::uint64_t P = product >> shift;
    const int k = e - shift;
    return static_cast<std::int64_t>((2 * P + (std::uint64_t{1} << k)) >> (k + 1));
}

TEST(LossRuleTest, RoundsToNearestAndExactHalvesByTheDivisor)
{
    struct Case {
        std::int64_t m, F, d, loss;
    };
    const Case cases[] = {
        {20, 10, 3, 6},  // whole
        {20, 30, 4, 3},  // 2.67 up
        {1, 2, 1, 1},    // 0.5, divisor 2: up
        {3, 2, 1, 2},    // 1.5, divisor 2: up
        {1, 6, 3, 0},    // 0.5, divisor 6: down
        {5, 6, 3, 2},    // 2.5, divisor 6: down
        {10, 4, 1, 3},   // 2.5, divisor 4 / gcd 2 = 2: up
        {1, 3, 1, 0},    // 0.33 down
        {3, 6, 1, 1},    // 0.5, 6 / gcd 3 = 2: up although 6 is no power of two
        {9, 12, 2, 2},   // 1.5, 12 / gcd 3 = 4: up
        {10, 12, 3, 2},  // 2.5, 12 / gcd 2 = 6: down
        {10, 14, 2, 1},  // 14 against 6, mean 10: 1.43
        {10, 6, 5, 8},   // the 6 of the same battle: 8.33
    };
    for (const Case& c : cases)
        EXPECT_EQ(BattleLoss(c.m, c.d, c.F), c.loss) << "m " << c.m << " F " << c.F << " d " << c.d;
}

TEST(LossRuleTest, HoldsForStrengthsBeyondSixteenBits)
{
    const std::int64_t big = 2147483647;
    EXPECT_EQ(BattleLoss(big, 6, 1), 6 * big);
    EXPECT_EQ(BattleLoss(big, 6, big), 6);
    EXPECT_EQ(BattleLoss(1, 6, big), 0);
    EXPECT_EQ(BattleLoss(big / 2, 1, big), 0);  // just under a half
    EXPECT_EQ(BattleLoss(big / 2 + 1, 1, big), 1);
}

TEST(LossRuleTest, AgreesWithTheFloatingPointModelEverywhere)
{
    for (int bits : {24, 40, 53})
        for (std::int64_t m = 1; m <= 200; ++m)
            for (std::int64_t F = 1; F <= 200; ++F)
                for (std::int64_t d = 1; d <= 6; ++d)
                    ASSERT_EQ(BattleLoss(m, d, F),
                              ModelLoss(static_cast<std::uint64_t>(m), static_cast<std::uint64_t>(d),
                                        static_cast<std::uint64_t>(F), bits))
                        << "m " << m << " F " << F << " d " << d << " with " << bits << " bits";
}

}  // namespace
