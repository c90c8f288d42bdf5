// Which kernel touch screen the driver serves.
#include "screen_choice.h"

#include <gtest/gtest.h>

namespace {

const TouchScreen a{"/dev/input/event4", "Panel", "pci-0000:00:14.0-usb-0:1:1.0", "Maker_Panel_A1", false};
const TouchScreen b{"/dev/input/event7", "Panel", "pci-0000:00:14.0-usb-0:2:1.0", "Maker_Panel_B2", false};

std::string chosen(const TouchScreens& s, const std::string& serving, const std::string& wanted)
{
    auto t = s.choose(serving, wanted);
    return t ? t->node : "";
}

TEST(ScreenChoice, TheOneServedStaysThenTheFirstSeenOfThoseLeft)
{
    TouchScreens s;
    EXPECT_EQ(chosen(s, "", ""), "");
    s.add(b);
    s.add(a);
    EXPECT_EQ(chosen(s, "", ""), b.node);      // seen first, whatever its number
    EXPECT_EQ(chosen(s, a.node, ""), a.node);  // served: kept
    s.add(b);                                  // changed: keeps its place
    EXPECT_EQ(chosen(s, "", ""), b.node);
    s.set_failed(b.node);
    EXPECT_EQ(chosen(s, "", ""), a.node);      // passed over
    EXPECT_EQ(chosen(s, b.node, ""), b.node);  // but not let go while served
    s.add(b);                                  // shown anew: tried again
    EXPECT_EQ(chosen(s, "", ""), b.node);
    s.remove(b.node);
    EXPECT_EQ(chosen(s, b.node, ""), a.node);
    s.remove(a.node);
    EXPECT_EQ(chosen(s, "", ""), "");
}

TEST(ScreenChoice, AnIdentityMatchesExactly)
{
    struct Case {
        const char* wanted;
        std::string node;
    };
    const Case cases[] = {
        {"pci-0000:00:14.0-usb-0:2:1.0", b.node},
        {"ID_PATH=pci-0000:00:14.0-usb-0:2:1.0", b.node},
        {"Maker_Panel_A1", a.node},
        {"ID_SERIAL=Maker_Panel_A1", a.node},
        {"ID_PATH=Maker_Panel_A1", ""},  // a serial is no path
        {"Panel", a.node},               // a name two share: the first seen
        {"NAME=Panel", a.node},
        {"Pan*", ""},
        {"Panel?", ""},
        {"[P]anel", ""},
        {"pci-0000:00:14.0-usb-0:2", ""},
        {"ID_PATH=", ""},  // none asked for an empty identity
        {"ID_SERIAL=", ""},
    };
    TouchScreens s;
    s.add(a);
    s.add(b);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        EXPECT_EQ(chosen(s, "", c.wanted), c.node);
    }
    // the one served that is not wanted is not kept
    EXPECT_EQ(chosen(s, a.node, "Maker_Panel_B2"), b.node);
}

TEST(ScreenChoice, AScreenIsDescribedByNodeNameAndIdentity)
{
    EXPECT_EQ(describe_screen(a), "/dev/input/event4 (Panel, ID_PATH pci-0000:00:14.0-usb-0:1:1.0, ID_SERIAL "
                                  "Maker_Panel_A1)");
    EXPECT_EQ(describe_screen(TouchScreen{"/dev/input/event1", "", "", "", false}), "/dev/input/event1 (no name)");
}

}  // namespace
