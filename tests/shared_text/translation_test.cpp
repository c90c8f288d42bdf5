// Where the programs find their catalogues, and translated formats.
#include "testsupport.h"

#include "i18n.h"

#include <set>

namespace {

TEST(Translations, CataloguesAreFoundFromTheProgramsDirectory)
{
    const std::string rel = "../../share/locale";
    const std::string installed = "/usr/share/locale";
    struct Row {
        const char* what;
        std::string app_dir;
        std::set<std::string> dirs;  // the directories there are
        std::string found;
    } rows[] = {
        {"the build tree: beside the programs", "/src/build/bin/", {"/src/build/bin/locale"}, "/src/build/bin/locale"},
        {"installed: from the program directory",
         "/usr/lib/velmorax/",
         {"/usr/lib/velmorax/../../share/locale"},
         "/usr/lib/velmorax/../../share/locale"},
        {"a staged install keeps its own",
         "/tmp/stage/usr/lib/velmorax/",
         {"/tmp/stage/usr/lib/velmorax/../../share/locale", "/usr/lib/velmorax/../../share/locale"},
         "/tmp/stage/usr/lib/velmorax/../../share/locale"},
        {"beside comes first", "/opt/v/", {"/opt/v/locale", "/opt/v/../../share/locale"}, "/opt/v/locale"},
        {"neither: the installed directory", "/somewhere/", {}, installed},
        {"no program directory (found on PATH)", "", {"locale"}, installed},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(locale_dir_for(r.app_dir, rel, installed, [&](const std::string& p) { return r.dirs.count(p) > 0; }),
                  r.found);
    }
}

TEST(Translations, TextPrintfFormatsWholeSentences)
{
    EXPECT_EQ(text_printf("Could not write %s: %s", "/etc/velmorax.conf", "Permission denied"),
              "Could not write /etc/velmorax.conf: Permission denied");
    // a translation may reorder what it is given (as a catalogue gives it:
    // not a literal, which the compiler would check as ISO printf)
    const char* reordered = "%2$s: %1$s";
    EXPECT_EQ(text_printf(reordered, "a", "b"), "b: a");
    EXPECT_EQ(text_printf("%s", ""), "");
    EXPECT_EQ(text_printf("%s", std::string(5000, 'x').c_str()).size(), 5000u);
    // without a catalogue bound, a text is its own English
    EXPECT_STREQ(_("Velmorax Setting"), "Velmorax Setting");
}

}  // namespace
