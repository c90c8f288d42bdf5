// Starting programs in the background, and the right-button applet as its
// setting asks.
#include "spawn_program.h"

#include "app_dir.h"
#include "configure.h"
#include "i18n.h"
#include "program_windows.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool start_program(const std::string& path)
{
    const char* const argv[] = {path.c_str(), nullptr};
    return spawn_background(path.c_str(), argv);
}

}  // namespace

void call_rightbutton()
{
    const std::string program = app_file("vlx_rightbutton");
    // a file that is there but could not be read says nothing about the
    // applet: acting on the values held would stop one the file wants
    if (!load_setting_from(SETTING_FILE, &MainConfigData) && errno != ENOENT)
        return;
    if (MainConfigData.Right_Button == 1)
        start_program(program);
    else
        KillWindow("vlx_rightbutton");
}

bool spawn_background(const char* program, const char* const argv[])
{
    if (!program || !argv || !argv[0])
        return false;
    // GLib wants the file to run first, then the argument vector proper.
    std::vector<gchar*> args{const_cast<gchar*>(program)};
    for (const char* const* a = argv; *a; ++a)
        args.push_back(const_cast<gchar*>(*a));
    args.push_back(nullptr);
    // Without DO_NOT_REAP_CHILD GLib starts the program from a short-lived
    // intermediate child that it reaps itself: the program is nobody's
    // child here, so no zombie is left and no main loop is needed.
    GError* error = nullptr;
    const gboolean ok = g_spawn_async(nullptr, args.data(), nullptr,
                                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_FILE_AND_ARGV_ZERO),
                                      nullptr, nullptr, nullptr, &error);
    if (!ok)
        std::fprintf(stderr, "%s\n",
                     text_printf(_("%s: cannot start %s: %s"), program_invocation_short_name, program,
                                 error ? error->message : _("unknown reason"))
                         .c_str());
    if (error)
        g_error_free(error);
    return ok != FALSE;
}
