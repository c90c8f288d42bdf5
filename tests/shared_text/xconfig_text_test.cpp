// The touch screen's entries in an X server configuration text: find_data,
// the reader, and the complete text of a save.
#include "testsupport.h"

#include "xconfig_cases.h"
#include "xconfig_text.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Both fields stay zero-terminated, because the record starts as zeros and the last byte is not
// copied to. A field has 20 bytes, so a text of more than 19 characters is cut here. Tests of
// longer values pass strings instead of this record.
PortConfigData port(const char* dev, const char* baud)
{
    PortConfigData p = {};
    std::strncpy(p.Port, dev, sizeof p.Port - 1);
    std::strncpy(p.Baud, baud, sizeof p.Baud - 1);
    return p;
}

// A refused save is recorded as a failure and gives an empty text, so the comparison in the
// calling test fails too.
std::string save(const std::string& text, const PortConfigData& p)
{
    std::string out;
    EXPECT_TRUE(rewrite_xconfig(text, p, &out));
    return out;
}

// The touch screen's section exactly as a save must write it, with kept comments between the
// opening line and the identifier. Nothing is checked here, so tests can also use it to build
// input with values that a save would refuse.
std::string device_section(const char* dev, const char* baud, const std::string& comments = "")
{
    return "Section \"InputDevice\"\n" + comments + "\tIdentifier \"VelMorax\"\n\tDriver \"velmorax\"\n" +
           "\tOption \"Device\" \"" + dev + "\"\n\tOption \"Speed\" \"" + baud + "\"\nEndSection\n";
}

// Counts lines equal to the given one from the first byte to the line feed, which split_lines
// leaves on each line. Text within a longer line is not counted, so the caller must include the
// line feed.
size_t count_lines(const std::string& text, std::string_view line)
{
    size_t n = 0;
    for (std::string_view l : split_lines(text))
        n += l == line;
    return n;
}

// Holds no touch screen entry. The opening line is 23 bytes long with its line feed, and
// EdgesOfTheMarking splits the text at that offset, so a change to that line needs a change there.
const std::string LAYOUT = "Section \"ServerLayout\"\n"
                           "\tIdentifier \"Simple Layout\"\n"
                           "\tScreen \"Screen 1\"\n"
                           "\tInputDevice \"Mouse1\" \"CorePointer\"\n"
                           "\tInputDevice \"Keyboard1\" \"CoreKeyboard\"\n"
                           "EndSection\n";

// Has a Device option of its own, so a reader that looked at options without regard to their
// section would return /dev/psaux.
const std::string MOUSE = "Section \"InputDevice\"\n"
                          "\tIdentifier \"Mouse1\"\n"
                          "\tDriver \"mouse\"\n"
                          "\tOption \"Protocol\" \"PS/2\"\n"
                          "\tOption \"Device\" \"/dev/psaux\"\n"
                          "EndSection\n";

const std::string ORDINARY = "# XFree86 4 configuration\n\n" + LAYOUT + "\n" + MOUSE;

// LAYOUT with the touch screen's entry last
std::string layout_with_entry()
{
    std::string l = LAYOUT;
    // The entry goes directly before the closing line, which is where a save puts it. The text
    // holds one EndSection only, so searching from the end finds the right place.
    l.insert(l.rfind("EndSection"), XCONFIG_LAYOUT_ENTRY);
    return l;
}

TEST(FindData, TakesTheFirstQuotedTextAndCutsTheLine)
{
    struct Row {
        std::string input;
        int found;
        std::string output;       // "keep" when unchanged
        // The closing quote is overwritten with a zero byte, so the line seen as a C string ends
        // where the value ends. For x "a" "b" that leaves x "a, and the second value can no longer
        // be found.
        std::string input_after;  // up to its first zero byte
    };
    // The rows with 19, 20 and 300 characters surround the field size of 20 bytes: 19 fit with the
    // zero, and longer values are cut to 19. Without a closing quote nothing is found, and neither
    // the line nor the output changes. The last row has percent signs, which must pass through as
    // plain characters.
    const Row rows[] = {
        {" \"/dev/ttyS0\" # com1\n", 1, "/dev/ttyS0", " \"/dev/ttyS0"},
        {"x \"a\" \"b\"", 1, "a", "x \"a"},
        {"\"\"", 1, "", "\""},
        {"no quotes\n", 0, "keep", "no quotes\n"},
        {" \"unclosed\n", 0, "keep", " \"unclosed\n"},
        {"\"" + std::string(19, 'v') + "\"", 1, std::string(19, 'v'), "\"" + std::string(19, 'v')},
        {"\"" + std::string(20, 'w') + "\"", 1, std::string(19, 'w'), "\"" + std::string(20, 'w')},
        {"\"" + std::string(300, 'z') + "\"", 1, std::string(19, 'z'), "\"" + std::string(300, 'z')},
        {"%s%n \"%d%%\"", 1, "%d%%", "%s%n \"%d%%"},
    };
    for (const Row& r : rows) {
        // A copy, since find_data writes into the line it is given.
        std::string in = r.input;
        // The field's 20 bytes and eight more behind it. These are filled with # and must still
        // hold it afterwards, which shows a write past the end of the field.
        char out[20 + 8];
        std::memset(out, '#', sizeof out);
        // Written after the fill, which would otherwise overwrite it. It stays readable where
        // nothing is found.
        std::strcpy(out, "keep");
        EXPECT_EQ(find_data(in.data(), out), r.found) << r.input;
        EXPECT_EQ(std::string(out), r.output) << r.input;
        // Going through c_str() ends the comparison at the zero byte that find_data put in. The
        // string itself keeps its old length.
        EXPECT_EQ(std::string(in.c_str()), r.input_after) << r.input;
        // never beyond the 20 bytes of a field
        for (size_t i = 20; i < sizeof out; ++i)
            EXPECT_EQ(out[i], '#') << r.input;
    }
}

TEST(PortReader, ReadsOnlyTheTouchScreenSection)
{
    struct Row {
        const char* name;
        std::string text;
        // Tells whether the touch screen's section exists, not whether it gave a value. A section
        // whose only option is too long for the field still counts as found, with both fields as
        // they were.
        bool found;
        const char* port;
        const char* baud;
    };
    // A value the section does not give appears as old-port or old-baud, the preset from the loop
    // below. In the third row Speed is missing, and the 1200 of a later device must not be taken
    // for it. Options may come before the identifier, so the reader cannot decide on a line until
    // it knows whose section it is in. A section that the end of the text leaves open is read all
    // the same.
    const Row rows[] = {
        {"as a save writes it", ORDINARY + device_section("/dev/ttyS2", "14400"), true, "/dev/ttyS2", "14400"},
        {"stops after Speed",
         "Section \"InputDevice\"\n\tIdentifier \"VelMorax\"\n\tOption \"Device\" \"/dev/ttyS1\"\n"
         "\tOption \"Speed\" \"2400\"\n\tOption \"Device\" \"/dev/later\"\nEndSection\n",
         true, "/dev/ttyS1", "2400"},
        {"no Speed, then another device's section",
         "Section \"InputDevice\"\n\tIdentifier \"VelMorax\"\n\tOption \"Device\" \"/dev/ttyS3\"\nEndSection\n" +
             MOUSE + "Section \"InputDevice\"\n\tIdentifier \"Other\"\n\tOption \"Speed\" \"1200\"\nEndSection\n",
         true, "/dev/ttyS3", "old-baud"},
        {"options before the identifier",
         "Section \"InputDevice\"\n\tOption \"Speed\" \"19200\"\n\tOption \"Device\" \"/dev/ttyS1\"\n"
         "\tIdentifier \"VelMorax\"\nEndSection\n",
         true, "/dev/ttyS1", "19200"},
        {"no touch screen section", ORDINARY, false, "old-port", "old-baud"},
        {"identifier outside a device section",
         "Identifier \"VelMorax\"\nOption \"Device\" \"/dev/ttyS1\"\nOption \"Speed\" \"9600\"\nEndSection\n", false,
         "old-port", "old-baud"},
        {"identifier in a section of another type",
         "Section \"Device\"\n\tIdentifier \"VelMorax\"\n\tOption \"Device\" \"/dev/dri\"\nEndSection\n", false,
         "old-port", "old-baud"},
        {"the first of two touch sections", device_section("/dev/ttyS0", "9600") + device_section("/dev/ttyS3", "2400"),
         true, "/dev/ttyS0", "9600"},
        {"value without closing quote",
         "Section \"InputDevice\"\n\tIdentifier \"VelMorax\"\n\tOption \"Device\" \"/dev/ttyS1\n"
         "\tOption \"Speed\" \"9600\"\nEndSection\n",
         true, "old-port", "9600"},
        {"value longer than a field: kept out, never cut",
         "Section \"InputDevice\"\n\tIdentifier \"VelMorax\"\n\tOption \"Device\" \"/dev/serial/by-id/usb-touch\"\n"
         "EndSection\n",
         true, "old-port", "old-baud"},
        {"both on one line: the cut hides Speed",
         "Section \"InputDevice\"\n\tIdentifier \"VelMorax\"\n\tOption \"Device\" \"/dev/ttyS1\" \"Speed\" \"9600\"\n"
         "EndSection\n",
         true, "/dev/ttyS1", "old-baud"},
        {"option line longer than 199 characters",
         "Section \"InputDevice\"\n\tIdentifier \"VelMorax\"\n" + std::string(195, ' ') +
             "Option \"Device\" \"/dev/ttyS2\"\n\tOption \"Speed\" \"9600\"\nEndSection\n",
         true, "/dev/ttyS2", "9600"},
        {"section never closed", "Section \"InputDevice\"\n\tIdentifier \"VelMorax\"\n\tOption \"Speed\" \"2400\"",
         true, "old-port", "2400"},
        {"empty", "", false, "old-port", "old-baud"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Set anew for each row, so that a value from the row before cannot pass for one that was
        // read.
        PortConfigData p = port("old-port", "old-baud");
        EXPECT_EQ(read_port_setting(r.text, &p), r.found);
        EXPECT_STREQ(p.Port, r.port);
        EXPECT_STREQ(p.Baud, r.baud);
    }
    // Of two Device options the X server takes the first, and so does the reader.
    PortConfigData p = port("old-port", "old-baud");
    // Speed comes last here, so the reader passes both Device lines before it has everything.
    // Keeping the later value would give /dev/b.
    read_port_setting("Section \"InputDevice\"\n\tIdentifier \"VelMorax\"\n\tOption \"Device\" \"/dev/a\"\n"
                      "\tOption \"Device\" \"/dev/b\"\n\tOption \"Speed\" \"9600\"\nEndSection\n",
                      &p);
    EXPECT_STREQ(p.Port, "/dev/a");
    EXPECT_STREQ(p.Baud, "9600");
}

// Port and speed at any length a path may have, read and written whole:
// the stable names of USB adapters are far longer than the record holds.
TEST(PortValues, PathsOfAnyLengthUpToPathMax)
{
    const std::string by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    // Exactly PORT_VALUE_MAX characters with the leading slash, the longest value that is
    // accepted.
    const std::string longest = "/" + std::string(PORT_VALUE_MAX - 1, 'p');
    // The lengths 19 and 20 lie on either side of what the record's field can hold with its zero.
    // The string functions must treat both alike.
    for (const std::string& path :
         {std::string("/dev/ttyS0"), std::string(19, 'n'), std::string(20, 'n'), by_id, longest}) {
        SCOPED_TRACE(path.size());
        std::string text;
        ASSERT_TRUE(rewrite_xconfig(ORDINARY, path, "19200", &text));
        PortValues v;
        ASSERT_TRUE(read_port_values(text, &v));
        EXPECT_EQ(v.port, path);
        EXPECT_EQ(v.baud, "19200");
        // the record takes what fits, and leaves the rest as it was
        PortConfigData p = port("old-port", "old-baud");
        ASSERT_TRUE(read_port_setting(text, &p));
        // A path of 19 characters is less than the field's 20 bytes and is copied. One of 20
        // leaves no room for the zero, so the old value stays whole. A cut path could name some
        // other device.
        EXPECT_STREQ(p.Port, path.size() < sizeof p.Port ? path.c_str() : "old-port");
        EXPECT_STREQ(p.Baud, "19200");
    }
    // beyond PATH_MAX: not written, and not read
    const std::string too_long = longest + "q";
    // A refused rewrite must not touch the caller's text, so the preset word has to survive.
    std::string out = "untouched";
    errno = 0;
    EXPECT_FALSE(rewrite_xconfig(ORDINARY, too_long, "9600", &out));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(out, "untouched");
    PortValues v;
    v.port = "old";
    // The section is found and its speed is read although the port is too long. One value being
    // refused does not spoil the other.
    EXPECT_TRUE(read_port_values(device_section(too_long.c_str(), "9600"), &v));
    EXPECT_EQ(v.port, "old");
    EXPECT_EQ(v.baud, "9600");
}

TEST(XconfigRewrite, OrdinaryFileFirstAndSecondSave)
{
    // The first save adds an entry to the layout and a section at the end of the text, with no
    // blank line before it.
    const std::string first = save(ORDINARY, port("/dev/ttyS0", "9600"));
    EXPECT_EQ(first, "# XFree86 4 configuration\n\n" + layout_with_entry() + "\n" + MOUSE +
                         device_section("/dev/ttyS0", "9600"));
    // The second save starts from the result of the first, and only the values may differ.
    // Anything left over from the old entry or section, even a blank line, would make the file
    // grow with each save.
    const std::string second = save(first, port("/dev/ttyS1", "19200"));
    EXPECT_EQ(second, "# XFree86 4 configuration\n\n" + layout_with_entry() + "\n" + MOUSE +
                          device_section("/dev/ttyS1", "19200"));
}

TEST(XconfigRewrite, OneSectionAndOneEntryPerLayoutAfterAnySaves)
{
    struct Row {
        const char* name;
        std::string text;
        // The number of closed layout sections in the text, and so the number of entries after a
        // save, whether a layout had one before or not.
        size_t layouts;
    };
    const Row rows[] = {
        {"ordinary", ORDINARY, 1},
        {"no layout section", MOUSE + device_section("/dev/ttyS3", "2400"), 0},
        {"device section before the layout section", device_section("/dev/ttyS3", "2400") + layout_with_entry() + MOUSE,
         1},
        {"several layout sections",
         LAYOUT + MOUSE + layout_with_entry() + device_section("/dev/ttyS3", "2400") + layout_with_entry() + LAYOUT, 4},
        {"stale copies everywhere",
         device_section("/dev/a", "1") + layout_with_entry() + device_section("/dev/b", "2") + layout_with_entry() +
             device_section("/dev/c", "3"),
         2},
        {"empty file", "", 0},
    };
    // The second and third values are equal on purpose, for the check that a repeated save changes
    // nothing.
    const PortConfigData values[] = {port("/dev/ttyS0", "9600"), port("/dev/ttyS1", "19200"),
                                     port("/dev/ttyS1", "19200"), port("/dev/ttyS2", "2400")};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string text = r.text;
        for (const PortConfigData& v : values) {
            // Each save works on the text the last one gave, so faults that add up over several
            // saves can be seen.
            const std::string next = save(text, v);
            EXPECT_EQ(count_lines(next, "\tIdentifier \"VelMorax\"\n"), 1u);
            // The mouse sections of the starting text must all remain, and one touch section comes
            // on top. The starting text is counted, not the current one, so a section lost in an
            // earlier save still shows.
            EXPECT_EQ(count_lines(next, "Section \"InputDevice\"\n"),
                      1u + count_lines(r.text, "\tIdentifier \"Mouse1\"\n"));
            EXPECT_EQ(count_lines(next, XCONFIG_LAYOUT_ENTRY), r.layouts);
            // The new section goes to the end wherever the old one stood, even if that was before
            // the layout.
            EXPECT_TRUE(next.ends_with(device_section(v.Port, v.Baud)));
            PortConfigData back = port("x", "y");
            EXPECT_TRUE(read_port_setting(next, &back));
            EXPECT_STREQ(back.Port, v.Port);
            EXPECT_STREQ(back.Baud, v.Baud);
            // The first value has none before it, so the address is compared before reaching back
            // one element. Comparing the ports is enough here, because the two values with the
            // same port also have the same speed.
            if (&v != values && std::strcmp(v.Port, (&v - 1)->Port) == 0) {
                EXPECT_EQ(next, text) << "saving the same values again changes nothing";
            }
            text = next;
        }
    }
}

TEST(XconfigRewrite, UnmarkedLinesKeptByteForByte)
{
    // The section words stand behind more than 250 characters of comment. A reader that took long
    // lines in pieces could take the tail for the start of a section.
    const std::string long_line = "# " + std::string(250, 'x') + " Section \"InputDevice\" at byte 260\n";
    // These lines stand outside any section, so the Device option is not the touch screen's. The
    // line with the zero byte gives its length of 10, because a string made from the literal alone
    // would end at zero.
    const std::string odd = "%s%n%d%%\n"                                // percent signs
                            + long_line +                               // longer than 199
                            "\tOption\t\"Device\"\t\"/dev/ttyS9\"\r\n"  // another device's option, carriage return kept
                            + std::string("zero\0byte\n", 10) +
                            "# a comment naming \"VelMorax\"\n"  // outside any section: not the touch screen's
                            "   \n";
    // The odd lines come before, between and after the sections, so each place where the rewrite
    // copies text is covered.
    const std::string text = odd + LAYOUT + odd + MOUSE + odd;
    const std::string out = save(text, port("/dev/ttyS0", "9600"));
    std::string expected = text;
    // The inner search finds the layout's opening line and the outer one the next EndSection after
    // it, where the new entry belongs.
    expected.insert(expected.find("EndSection", expected.find("\"ServerLayout\"")), XCONFIG_LAYOUT_ENTRY);
    expected += device_section("/dev/ttyS0", "9600");
    EXPECT_EQ(out, expected);
}

TEST(XconfigRewrite, EdgesOfTheMarking)
{
    struct Row {
        const char* name;
        std::string text;
        // Does not include the new section. The loop adds it, together with the comments of the
        // row, before comparing.
        std::string expected;       // before the appended section
        std::string comments = "";  // kept in the appended section
    };
    const std::string entry(XCONFIG_LAYOUT_ENTRY);
    // A marker counts only as a whole line, with or without its line feed. A space or plus behind
    // it, or a space before it, makes it ordinary text that stays. An open touch section ends
    // where the next section begins, so the mouse after it is kept. An open layout has no closing
    // line to put an entry before and gets none. A last line without a line feed is given one, as
    // the appended section would otherwise continue that line.
    const Row rows[] = {
        {"marker lines are dropped", "##VELMORAX\n" + MOUSE + "##VELMORAX\n", MOUSE},
        {"marker inside the layout", LAYOUT.substr(0, 23) + "##VELMORAX\n" + LAYOUT.substr(23), layout_with_entry()},
        {"only the marker itself", "##VELMORAX \n##VELMORAX+\n #VELMORAX\n", "##VELMORAX \n##VELMORAX+\n #VELMORAX\n"},
        {"marker without its line feed at the end", MOUSE + "##VELMORAX", MOUSE},
        {"last line without line feed", "# end", "# end\n"},
        {"identifier with no device section header",
         "\tIdentifier \"VelMorax\"\n\tOption \"Device\" \"/dev/ttyS1\"\nEndSection\n",
         "\tIdentifier \"VelMorax\"\n\tOption \"Device\" \"/dev/ttyS1\"\nEndSection\n"},
        {"identifier in a section of another type", "Section \"Device\"\n\tIdentifier \"VelMorax\"\nEndSection\n",
         "Section \"Device\"\n\tIdentifier \"VelMorax\"\nEndSection\n"},
        {"touch section never closed, before another section",
         "Section \"InputDevice\"\n\tIdentifier \"VelMorax\"\n\tOption \"Device\" \"/dev/x\"\n" + MOUSE, MOUSE},
        {"touch section never closed, at the end", MOUSE + "Section \"InputDevice\"\n\tIdentifier \"VelMorax\"\n",
         MOUSE},
        {"whole touch section goes, foreign entries too; its comments move into the new one",
         "Section \"InputDevice\"\n# mine\n\n\tIdentifier \"VelMorax\"\n\tOption \"ReportingMode\" "
         "\"Raw\"\nEndSection\n" +
             MOUSE,
         MOUSE, "# mine\n"},
        {"entry outside a layout section stays", entry + MOUSE, entry + MOUSE},
        {"every entry in a layout goes", LAYOUT.substr(0, 23) + entry + entry + LAYOUT.substr(23), layout_with_entry()},
        {"layout never closed gets no entry", "Section \"ServerLayout\"\n\tScreen \"S\"\n" + MOUSE,
         "Section \"ServerLayout\"\n\tScreen \"S\"\n" + MOUSE},
        {"other device sections stay", MOUSE + MOUSE, MOUSE + MOUSE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(save(r.text, port("/dev/ttyS0", "9600")),
                  r.expected + device_section("/dev/ttyS0", "9600", r.comments));
    }
}

// Sections, keywords, identifiers and entries as the X server tells them
// apart: comments, case and underscores.
TEST(XconfigRewrite, ReadsTheFileAsTheServerDoes)
{
    using namespace xconfig_cases;
    const PortConfigData saved = port(SAVED_PORT, SAVED_BAUD);
    // Each case is loaded, saved, saved again and loaded back. The first load checks that the
    // touch screen is recognised in its unusual form, and the last that the reader understands
    // what the save wrote.
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        PortConfigData p = port("old-port", "old-baud");
        EXPECT_TRUE(read_port_setting(c.before, &p));
        EXPECT_STREQ(p.Port, c.port);
        EXPECT_STREQ(p.Baud, c.baud);
        const std::string after = save(c.before, saved);
        EXPECT_EQ(after, c.after);
        // The entry is now in the form with the tab and the comments have moved. Both must be
        // recognised again, or a second save would add another entry or repeat the comments.
        EXPECT_EQ(save(after, saved), after) << "a second save changes nothing";
        PortConfigData back = port("old-port", "old-baud");
        EXPECT_TRUE(read_port_setting(after, &back));
        EXPECT_STREQ(back.Port, SAVED_PORT);
        EXPECT_STREQ(back.Baud, SAVED_BAUD);
    }
}

TEST(XconfigRewrite, RefusesValuesThatWouldBreakTheFile)
{
    // A quote would end the value early and a line feed would split its line. The tab and the
    // delete character are control characters, which are refused as well. The word EndSection is
    // refused even though it would stand inside quotes.
    const PortConfigData bad[] = {port("/dev/\"x", "9600"), port("/dev/ttyS0", "96\n00"), port("/dev/tty\tS0", "9600"),
                                  port("/dev/ttyS0", "\x7f"), port("/dev/EndSection", "9600")};
    for (const PortConfigData& p : bad) {
        // Set for each value, so an output that was changed before the refusal shows up.
        std::string out = "untouched";
        errno = 0;
        EXPECT_FALSE(rewrite_xconfig(ORDINARY, p, &out)) << p.Port << " " << p.Baud;
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(out, "untouched");
    }
    // a field filled to the last byte, with no zero: 20 characters, no more
    PortConfigData full;
    // No byte of either field is zero, so the rewrite must take its length from the field's size.
    // Looking for a zero would run on into the memory behind it.
    std::memset(full.Port, 'p', sizeof full.Port);
    std::memset(full.Baud, 'b', sizeof full.Baud);
    // An empty text is accepted and gives the section alone, which keeps the comparison to the two
    // values.
    const std::string out = save("", full);
    EXPECT_EQ(out, device_section(std::string(20, 'p').c_str(), std::string(20, 'b').c_str()));
    // empty values are written as empty quotes
    EXPECT_EQ(save("", port("", "")), device_section("", ""));
}

}  // namespace
