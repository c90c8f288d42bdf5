/*
 * Finds the message catalogues, binds the text domain to them and formats translated texts. The
 * directory choice takes its directory test as a parameter, so it touches no file itself;
 * bind_translations passes one built on stat.
 */
#include "i18n.h"

#include <sys/stat.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>

// VLX_LOCALE_FROM_APPDIR and VLX_INSTALLED_LOCALE_DIR come from the build:
// the installed layout, po/CMakeLists.txt.

std::string locale_dir_for(const std::string& app_dir, const std::string& from_appdir, const std::string& installed,
                           const std::function<bool(const std::string&)>& is_dir)
{
    // With an empty app_dir the tests below would look in the current directory.
    if (app_dir.empty())
        return installed;
    if (is_dir(app_dir + "locale"))
        return app_dir + "locale";
    if (is_dir(app_dir + from_appdir))
        return app_dir + from_appdir;
    return installed;
}

void bind_translations(const char* app_dir)
{
    const std::string dir = locale_dir_for(app_dir ? app_dir : "", VLX_LOCALE_FROM_APPDIR, VLX_INSTALLED_LOCALE_DIR,
                                           [](const std::string& p) {
                                               struct stat st;
                                               return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
                                           });
    setlocale(LC_MESSAGES, "");
    bindtextdomain(VLX_TEXT_DOMAIN, dir.c_str());
    bind_textdomain_codeset(VLX_TEXT_DOMAIN, "UTF-8");
    textdomain(VLX_TEXT_DOMAIN);
}

std::string text_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring call uses up args, so the writing call needs its own copy.
    va_copy(again, args);
    const int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (n > 0) {
        // One more byte for the terminating NUL, cut off again below: "42" measures 2, is written
        // into 3 and ends as 2. An error or an empty result skips this and returns "".
        text.resize(static_cast<size_t>(n) + 1);
        vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return text;
}
