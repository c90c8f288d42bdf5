// Translated texts. Every text a user sees is written _("English text"):
// the English text is the message id, and the catalogue of the user's
// language gives the translation (the text itself when there is none).
// N_("text") only marks a text for the catalogue, for a table whose
// entries are translated where they are shown: _(entry).
//
// All programs share one text domain. Each binds it at start-up
// (bind_translations); before that, and in a program that never binds it,
// every text stays English.
#pragma once

#include <libintl.h>

inline constexpr const char* VLX_TEXT_DOMAIN = "vlx_setting";

#ifndef _
#define _(text) dgettext(VLX_TEXT_DOMAIN, text)
#endif
#ifndef N_
#define N_(text) text
#endif
