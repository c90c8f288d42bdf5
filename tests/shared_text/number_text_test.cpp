// Numbers written for another program and read back: the C locale's form
// in every locale, the words that are not such a number refused.
#include "testsupport.h"

#include "number_text.h"

#include <cmath>
#include <cstdio>

using namespace vlxtest;

namespace {

TEST(NumberText, TheCLocalesFormInGermanToo)
{
    const double values[] = {-5.99661, -2.93012e-05, 1.27642, 0.1, 1e300, 3.0303030303030303e-4, -0.0, 12345678};
    GermanLocale german;
    if (!german.ok())
        GTEST_SKIP() << "no German locale: the locales package is needed (scripts/deps.sh)";
    char comma[32];
    snprintf(comma, sizeof comma, "%g", 1.5);
    ASSERT_STREQ(comma, "1,5") << "printf in this locale writes a comma";
    for (double v : values) {
        SCOPED_TRACE(v);
        const std::string shortest = number_text(v), six = number_text(v, 6);
        EXPECT_EQ(shortest.find(','), std::string::npos) << shortest;
        EXPECT_EQ(six.find(','), std::string::npos) << six;
        // the shortest form reads back exactly, the other as "%.6g" does
        EXPECT_EQ(parse_number(shortest), v);
        EXPECT_NEAR(*parse_number(six), v, 5e-6 * std::abs(v));
    }
    EXPECT_EQ(number_text(-5.9966123, 6), "-5.99661");
    EXPECT_EQ(number_text(-2.9301234e-05, 6), "-2.93012e-05");
    EXPECT_EQ(number_text(0.125), "0.125");
    EXPECT_EQ(parse_number("1.5"), 1.5);
    EXPECT_EQ(parse_int32("-2147483648"), INT32_MIN);
}

TEST(NumberText, WordsThatAreNotSuchANumberAreRefused)
{
    for (const char* w : {"", "1,5", "+1", " 1", "1 ", "1.5x", "inf", "-inf", "nan", "1e400", "0x10", "."})
        EXPECT_FALSE(parse_number(w)) << "'" << w << "'";
    for (const char* w : {"", "1.5", "+1", "2147483648", "1e3", " 7", "0x10"})
        EXPECT_FALSE(parse_int32(w)) << "'" << w << "'";
    EXPECT_EQ(parse_number("-2.5e-09"), -2.5e-09);
    EXPECT_EQ(parse_number("1e-400"), std::nullopt) << "no quiet zero for a number beyond a double";
}

}  // namespace
