// The calibration kept for libinput's next start: the udev rule and the X
// server snippet, and the device names they can match safely.
#include "testsupport.h"

#include "libinput_calibration_text.h"

namespace {

// Each name goes through matchable_name and only the presence of a result is compared with ok, so
// the returned text itself is not looked at here.
TEST(LibinputCalibrationText, NamesThatCannotBeQuotedAreRefused)
{
    struct Case {
        std::string name;
        bool ok;
    };
    // Each refused row has a single reason: no characters, a quote, a backslash, a newline, a zero
    // byte, or 300 characters. The zero byte is added as a char of its own, because a plain string
    // literal converted to std::string would end there and leave just "nul".
    const Case cases[] = {
        {"eGalax Inc. USB TouchController", true},
        {"ILITEK ILITEK-TP", true},
        {"", false},
        {"a \"quoted\" name", false},
        {"back\\slash", false},
        {"new\nline", false},
        {std::string("nul") + '\0' + "inside", false},
        {std::string(300, 'x'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchable_name(c.name).has_value(), c.ok) << c.name;
}

TEST(LibinputCalibrationText, TheRuleAndTheSnippetCarryTheMatrixForTheDevice)
{
    // Six numbers go in, the first two rows of a 3x3 matrix. The udev property takes those six,
    // while the X server option takes nine, so the snippet must end with the fixed row 0 0 1.
    const CalibrationMatrix m{{1.25, 0, -0.125, 0, -1, 1}};
    const std::string rule = udev_calibration_rule("ILITEK ILITEK-TP", m);
    EXPECT_NE(rule.find("ATTRS{name}==\"ILITEK ILITEK-TP\""), std::string::npos) << rule;
    // The closing quote is part of the searched text, so a seventh number or extra digits after
    // the last 1 would fail.
    EXPECT_NE(rule.find("ENV{LIBINPUT_CALIBRATION_MATRIX}=\"1.25 0 -0.125 0 -1 1\""), std::string::npos) << rule;
    EXPECT_NE(rule.find("SUBSYSTEM==\"input\""), std::string::npos);
    EXPECT_EQ(rule.back(), '\n');
    const std::string snippet = xorg_calibration_snippet("ILITEK ILITEK-TP", m);
    EXPECT_NE(snippet.find("Section \"InputClass\""), std::string::npos) << snippet;
    EXPECT_NE(snippet.find("MatchProduct \"ILITEK ILITEK-TP\""), std::string::npos);
    EXPECT_NE(snippet.find("Option \"CalibrationMatrix\" \"1.25 0 -0.125 0 -1 1 0 0 1\""), std::string::npos);
    EXPECT_NE(snippet.find("EndSection\n"), std::string::npos);
}

TEST(LibinputCalibrationText, AGermanSessionWritesDecimalPoints)
{
    // German number formatting uses a decimal comma, so text formatted by the session's locale
    // would read 1,27642. The object is made before the texts, which puts both under that locale.
    vlxtest::GermanLocale german;
    if (!german.ok())
        GTEST_SKIP() << "no German locale: the locales package is needed (scripts/deps.sh)";
    // The second value is small enough to be written with an exponent, so both number forms are
    // checked for the point.
    const CalibrationMatrix m{{-5.9966, -2.9301e-05, 1.27642, 0.5, -1.25, 0.75}};
    const std::string numbers = "-5.9966 -2.9301e-05 1.27642 0.5 -1.25 0.75";
    const std::string rule = udev_calibration_rule("Touch", m);
    EXPECT_NE(rule.find("LIBINPUT_CALIBRATION_MATRIX}=\"" + numbers + "\""), std::string::npos) << rule;
    const std::string snippet = xorg_calibration_snippet("Touch", m);
    EXPECT_NE(snippet.find("\"CalibrationMatrix\" \"" + numbers + " 0 0 1\""), std::string::npos) << snippet;
}

}  // namespace
