// Translated texts. Every text a user sees is written _("English text"):
// the English text is the message id, and the catalogue of the user's
// language gives the translation (the text itself when there is none).
// N_("text") only marks a text for the catalogue, for a table whose
// entries are translated where they are shown: _(entry).
//
// All programs, the driver too, share one text domain. Each binds it at
// start-up (bind_translations); before that every text stays English.
#pragma once

#include <libintl.h>

// The package's name: its catalogues are velmorax-desktop.mo (po/CMakeLists.txt).
inline constexpr const char* VLX_TEXT_DOMAIN = "velmorax-desktop";

#ifndef _
#define _(text) dgettext(VLX_TEXT_DOMAIN, text)
#endif
#ifndef N_
#define N_(text) text
#endif

#include <functional>
#include <string>

// Where the catalogues are for programs in app_dir (a directory with its
// trailing "/", or empty): a directory "locale" beside the programs (the
// build tree's), else from_appdir taken from app_dir (the installed
// layout, relative so that a staged or moved prefix finds its own), else
// installed. is_dir says whether a path is a directory.
std::string locale_dir_for(const std::string& app_dir, const std::string& from_appdir, const std::string& installed,
                           const std::function<bool(const std::string&)>& is_dir);

// printf into a string, for a translated format: _("Could not write %s: %s")
// keeps the whole sentence in one message, so a translation may order it
// as its language needs (%1$s, %2$s).
std::string text_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Binds the text domain to the catalogues of the programs in app_dir
// (locale_dir_for with the layout this build installs), in UTF-8, and makes
// it the current domain. The language of the messages is taken from the
// environment here (LC_MESSAGES alone, so that a program without GTK keeps
// its numbers in the C locale); gtk_init sets the rest of the locale.
void bind_translations(const char* app_dir);
