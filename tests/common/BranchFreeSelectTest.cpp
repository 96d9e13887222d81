#include "common/BranchFreeSelect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using plinkwell::selectGreater;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The select must agree with the conditional operator bit for bit, also where the
// comparison is false because of a NaN or an equality, and keep signed zeros and NaNs
// among the chosen values.
TEST(BranchFreeSelect, AgreesWithTheConditionalOperator) {
    struct Case {
        float a, b, ifGreater, otherwise;
    };
    const Case cases[] = {
        {1.0f, 0.5f, 2.0f, 3.0f},  {0.5f, 1.0f, 2.0f, 3.0f},  {1.0f, 1.0f, 2.0f, 3.0f},
        {0.0f, -0.0f, 2.0f, 3.0f}, {nan, 1.0f, 2.0f, 3.0f},   {1.0f, nan, 2.0f, 3.0f},
        {inf, 1e38f, -0.0f, 0.0f}, {1e-45f, 0.0f, nan, 1.0f}, {-1.0f, -2.0f, 1e-40f, nan},
        {2.0f, 1.0f, -inf, inf},   {-inf, -inf, 4.0f, -0.0f},
    };
    for (const Case& c : cases) {
        const float expected = c.a > c.b ? c.ifGreater : c.otherwise;
        const float actual = selectGreater(c.a, c.b, c.ifGreater, c.otherwise);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(actual)) << c.a << " > " << c.b;
        } else {
            EXPECT_EQ(actual, expected) << c.a << " > " << c.b;
            EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << c.a << " > " << c.b;
        }
    }
}

} // namespace
