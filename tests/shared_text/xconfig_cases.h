// X server configurations that the X server reads otherwise than a plain
// line match would, each with the text a save of /dev/ttyS1 at 19200 must
// give. The text test checks the rewrite on them; the X server test starts
// the real X server on every result (the dummy video driver drives the
// screen; the touch screen's module is not there, which the server takes).
#pragma once

#include <string>

namespace xconfig_cases {

// The after text of each case is written for this port and speed. new_section() spells the same
// two values out in its own text, so a change here needs the same change there.
inline const char* const SAVED_PORT = "/dev/ttyS1";
inline const char* const SAVED_BAUD = "19200";

// The layout is left open on purpose. A case adds its touch screen entry, or nothing, and then the
// EndSection line itself, so that the entry can stand last in the section as a save puts it.
inline const std::string LAYOUT_HEAD = "# test configuration\n"
                                       "Section \"ServerLayout\"\n"
                                       "\tIdentifier \"Layout0\"\n"
                                       "\tScreen \"Screen0\"\n"
                                       "\tInputDevice \"Mouse0\" \"CorePointer\"\n"
                                       "\tInputDevice \"Keyboard0\" \"CoreKeyboard\"\n";

// ENTRY and NEW_ENTRY differ only in the character after the keyword, a space here and a tab
// there. An expected text holding the tab form therefore shows that the entry was written anew and
// not just left standing.
inline const std::string ENTRY = "\tInputDevice \"VelMorax\" \"SendCoreEvents\"\n";
inline const std::string NEW_ENTRY = "\tInputDevice\t\"VelMorax\" \"SendCoreEvents\"\n";

// Screen0, which the layouts name, leads to Card0 with the dummy driver and to Monitor0, so the
// names resolve within the text. The block stands unchanged in the before and the after of each
// case, which also shows that Identifier and EndSection lines of other section types are left
// alone.
inline const std::string OUTPUT = "\n"
                                  "Section \"ServerFlags\"\n"
                                  "\tOption \"AutoAddDevices\" \"false\"\n"
                                  "EndSection\n"
                                  "Section \"Device\"\n"
                                  "\tIdentifier \"Card0\"\n"
                                  "\tDriver \"dummy\"\n"
                                  "EndSection\n"
                                  "Section \"Monitor\"\n"
                                  "\tIdentifier \"Monitor0\"\n"
                                  "EndSection\n"
                                  "Section \"Screen\"\n"
                                  "\tIdentifier \"Screen0\"\n"
                                  "\tDevice \"Card0\"\n"
                                  "\tMonitor \"Monitor0\"\n"
                                  "EndSection\n";

// The caller gives the whole identifier line with its tab and line feed, so that a case can put a
// comment behind the name. With the comment # was "VelMorax" the touch screen's name stands in the
// mouse's section, and a plain search for the name would remove the wrong device.
inline std::string mouse(const std::string& identifier_line)
{
    return "Section \"InputDevice\"\n" + identifier_line +
           "\tDriver \"mouse\"\n"
           "\tOption \"Device\" \"/dev/input/mice\"\n"
           "EndSection\n";
}

// Built by a call while the program starts, as the other strings here are. Inline variables are
// initialised in the order they are defined, so a string has to stand above those made from it,
// and CASES below them all.
inline const std::string MOUSE = mouse("\tIdentifier \"Mouse0\"\n");

// The layouts name Keyboard0 as the core keyboard, so this section has to go along wherever one of
// them is used.
inline const std::string KEYBOARD = "Section \"InputDevice\"\n"
                                    "\tIdentifier \"Keyboard0\"\n"
                                    "\tDriver \"kbd\"\n"
                                    "EndSection\n";

// The touch screen's section as a save writes it, with comments kept
// from the old one after its first line.
inline std::string new_section(const std::string& comments = "")
{
    // The comments are joined in as they are, between the opening line and the identifier. They
    // have to be whole lines, each with its own indent and line feed, or the Identifier line would
    // become part of the last comment.
    return "Section \"InputDevice\"\n" + comments +
           "\tIdentifier \"VelMorax\"\n"
           "\tDriver \"velmorax\"\n"
           "\tOption \"Device\" \"/dev/ttyS1\"\n"
           "\tOption \"Speed\" \"19200\"\n"
           "EndSection\n";
}

// Port and speed both differ from the saved ones (/dev/ttyS0 against /dev/ttyS1, 9600 against
// 19200), so a section that a save forgot to replace cannot match the expected text.
inline const std::string OLD_SECTION = "Section \"InputDevice\"\n"
                                       "\tIdentifier \"VelMorax\"\n"
                                       "\tDriver \"velmorax\"\n"
                                       "\tOption \"Device\" \"/dev/ttyS0\"\n"
                                       "\tOption \"Speed\" \"9600\"\n"
                                       "EndSection\n";

// One configuration with the two results it must give: loading before yields port and baud, and
// saving into before yields after. The after text must also be stable, since the text test saves
// the same values into it again and expects no change.
struct Case {
    // Shown in the trace of a failed check, so it should say what is unusual about the
    // configuration.
    const char* name;
    std::string before;
    std::string after;  // after saving SAVED_PORT, SAVED_BAUD
    const char* port;   // what a load reads from before
    const char* baud;
};

// The cases also fix where things end up. The new entry goes last in its layout, even if the old
// one stood before the mouse, and keeps its option words, such as "CorePointer". The new section
// goes to the end of the file. Comments survive: one on its own line keeps its indent, while one
// behind a removed line becomes a line of its own with a tab, so "Driver ... # the maker's module"
// leaves "\t# the maker's module". A comment behind a line that stays is not moved.
inline const Case CASES[] = {
    {"a comment holding EndSection inside the touch screen's section",
     LAYOUT_HEAD + ENTRY + "EndSection\n" + OUTPUT + MOUSE + KEYBOARD +
         "Section \"InputDevice\"\n"
         "\tIdentifier \"VelMorax\"\n"
         "\t# EndSection comes below\n"
         "\tDriver \"velmorax\"\n"
         "\tOption \"Device\" \"/dev/ttyS0\"\n"
         "\tOption \"Speed\" \"9600\"\n"
         "EndSection\n",
     LAYOUT_HEAD + NEW_ENTRY + "EndSection\n" + OUTPUT + MOUSE + KEYBOARD + new_section("\t# EndSection comes below\n"),
     "/dev/ttyS0", "9600"},
    {"another device's identifier line naming the touch screen in a comment",
     LAYOUT_HEAD + ENTRY + "EndSection\n" + OUTPUT + mouse("\tIdentifier \"Mouse0\" # was \"VelMorax\"\n") + KEYBOARD +
         OLD_SECTION,
     LAYOUT_HEAD + NEW_ENTRY + "EndSection\n" + OUTPUT + mouse("\tIdentifier \"Mouse0\" # was \"VelMorax\"\n") +
         KEYBOARD + new_section(),
     "/dev/ttyS0", "9600"},
    {"section type and identifier in lower case",
     LAYOUT_HEAD + ENTRY + "EndSection\n" + OUTPUT + MOUSE + KEYBOARD +
         "Section \"inputdevice\"\n"
         "\tIdentifier \"velmorax\"\n"
         "\tDriver \"velmorax\"\n"
         "\tOption \"Device\" \"/dev/ttyS0\"\n"
         "\tOption \"Speed\" \"9600\"\n"
         "EndSection\n",
     LAYOUT_HEAD + NEW_ENTRY + "EndSection\n" + OUTPUT + MOUSE + KEYBOARD + new_section(), "/dev/ttyS0", "9600"},
    {"underscores and keywords in any case",
     "# test configuration\n"
     "section \"Server_Layout\"\n"
     "\tIdentifier \"Layout0\"\n"
     "\tSCREEN \"Screen0\"\n"
     "\tinput_device \"VEL_MORAX\" \"SendCoreEvents\"\n"
     "\tInputDevice \"Mouse0\" \"CorePointer\"\n"
     "\tInputDevice \"Keyboard0\" \"CoreKeyboard\"\n"
     "endsection\n" +
         OUTPUT + MOUSE + KEYBOARD +
         "SECTION \"Input_Device\"\n"
         "\tidentifier \"VelMorax\"\n"
         "\tDRIVER \"velmorax\"\n"
         "\toption \"device\" \"/dev/ttyS0\"\n"
         "\tOPTION \"SPEED\" \"9600\"\n"
         "EndSection\n",
     "# test configuration\n"
     "section \"Server_Layout\"\n"
     "\tIdentifier \"Layout0\"\n"
     "\tSCREEN \"Screen0\"\n"
     "\tInputDevice \"Mouse0\" \"CorePointer\"\n"
     "\tInputDevice \"Keyboard0\" \"CoreKeyboard\"\n" +
         NEW_ENTRY + "endsection\n" + OUTPUT + MOUSE + KEYBOARD + new_section(),
     "/dev/ttyS0", "9600"},
    {"comments in the old section, and an entry with other option words",
     LAYOUT_HEAD + "\tInputDevice \"VelMorax\" \"CorePointer\"\n" + "EndSection\n" + OUTPUT + MOUSE + KEYBOARD +
         "Section \"InputDevice\"\n"
         "  # touch screen on the first port\n"
         "\tIdentifier \"VelMorax\"\n"
         "\tDriver \"velmorax\"   # the maker's module\n"
         "\tOption \"Device\" \"/dev/ttyS0\"\n"
         "\tOption \"Speed\" \"9600\"\n"
         "EndSection # touch screen\n",
     LAYOUT_HEAD + "\tInputDevice\t\"VelMorax\" \"CorePointer\"\n" + "EndSection\n" + OUTPUT + MOUSE + KEYBOARD +
         new_section("  # touch screen on the first port\n\t# the maker's module\n\t# touch screen\n"),
     "/dev/ttyS0", "9600"},
    {"an old entry whose comment names EndSection",
     LAYOUT_HEAD + "\tInputDevice \"VelMorax\" \"SendCoreEvents\" # EndSection follows\n" + "EndSection\n" + OUTPUT +
         MOUSE + KEYBOARD + OLD_SECTION,
     LAYOUT_HEAD + "\t# EndSection follows\n" + NEW_ENTRY + "EndSection\n" + OUTPUT + MOUSE + KEYBOARD + new_section(),
     "/dev/ttyS0", "9600"},
    {"a layout whose opening line's comment names EndSection",
     "Section \"ServerLayout\" # ends at EndSection\n"
     "\tIdentifier \"Layout0\"\n"
     "\tScreen \"Screen0\"\n" +
         ENTRY +
         "\tInputDevice \"Mouse0\" \"CorePointer\"\n"
         "\tInputDevice \"Keyboard0\" \"CoreKeyboard\"\n"
         "EndSection\n" +
         OUTPUT + MOUSE + KEYBOARD + OLD_SECTION,
     "Section \"ServerLayout\" # ends at EndSection\n"
     "\tIdentifier \"Layout0\"\n"
     "\tScreen \"Screen0\"\n"
     "\tInputDevice \"Mouse0\" \"CorePointer\"\n"
     "\tInputDevice \"Keyboard0\" \"CoreKeyboard\"\n" +
         NEW_ENTRY + "EndSection\n" + OUTPUT + MOUSE + KEYBOARD + new_section(),
     "/dev/ttyS0", "9600"},
};

}  // namespace xconfig_cases
