// Where the programs find their catalogues, and translated formats.
#include "testsupport.h"

#include "i18n.h"

#include <fstream>
#include <set>

namespace {

using vlxtest::Process;
using vlxtest::TempDir;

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

// A message added or changed in the sources without its translation, a
// fuzzy guess, or a translation of a message that is gone: each catalogue
// of po/LINGUAS, merged with the template the build makes from the
// sources, has none of them.
TEST(Translations, EveryCatalogueTranslatesEveryMessage)
{
    std::ifstream linguas(std::string(VLX_SOURCE_DIR) + "/po/LINGUAS");
    std::vector<std::string> languages;
    for (std::string line; std::getline(linguas, line);)
        if (!line.empty() && line[0] != '#')
            languages.push_back(line);
    ASSERT_FALSE(languages.empty());
    TempDir dir;
    for (const std::string& lang : languages) {
        SCOPED_TRACE(lang);
        const std::string merged = dir / (lang + ".po");
        Process merge({"msgmerge", "--quiet", "--output-file=" + merged,
                       std::string(VLX_SOURCE_DIR) + "/po/" + lang + ".po", VLX_POT});
        ASSERT_EQ(merge.wait_exit(60000), 0) << merge.err();
        // msgattrib writes nothing when no entry is left
        for (const char* which : {"--untranslated", "--only-fuzzy", "--only-obsolete"}) {
            Process left({"msgattrib", which, "--no-wrap", merged});
            ASSERT_EQ(left.wait_exit(60000), 0) << left.err();
            EXPECT_EQ(left.out(), "") << which;
        }
    }
}

}  // namespace
