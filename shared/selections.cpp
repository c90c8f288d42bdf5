// Selections that stand for a running program, and the start-up of a
// program that runs once per display.
#include "selections.h"

#include "i18n.h"
#include "program_windows.h"
#include "xerror.h"

#include <X11/Xutil.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

std::string selection_name(Display* dpy, const char* name)
{
    return std::string(name) + "_S" + std::to_string(DefaultScreen(dpy));
}

namespace {

Atom selection_atom(Display* dpy, const char* name)
{
    return XInternAtom(dpy, selection_name(dpy, name).c_str(), False);
}

}  // namespace

bool claim_selection(Display* dpy, const char* name)
{
    if (!dpy || !name)
        return false;
    const Atom atom = selection_atom(dpy, name);
    // The owner is a small window of this connection that nobody sees.
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    Window owner = XCreateWindow(dpy, DefaultRootWindow(dpy), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                 CopyFromParent, CWOverrideRedirect, &attrs);
    // before it owns anything: whoever finds it owning the selection can
    // tell it from another client's window
    XClassHint hint{const_cast<char*>(name), const_cast<char*>(SELECTION_OWNER_CLASS)};
    XSetClassHint(dpy, owner, &hint);
    // Two programs that start at the same moment must not both find the
    // selection free: look and take in one step.
    XGrabServer(dpy);
    Window current = XGetSelectionOwner(dpy, atom);
    bool mine = false;
    if (current == None) {
        XSetSelectionOwner(dpy, atom, owner, CurrentTime);
        mine = XGetSelectionOwner(dpy, atom) == owner;
    }
    XUngrabServer(dpy);
    XSync(dpy, False);
    if (!mine) {
        XDestroyWindow(dpy, owner);
        XSync(dpy, False);
    }
    return mine;
}

bool selection_owned(Display* dpy, const char* name)
{
    if (!dpy || !name)
        return false;
    return XGetSelectionOwner(dpy, selection_atom(dpy, name)) != None;
}

namespace {

// The window that owns name's selection, or None, and whether it is one
// that claim_selection made.
struct SelectionOwner {
    Window win = None;
    bool ours = false;
};

SelectionOwner selection_owner(Display* dpy, const char* name)
{
    SelectionOwner o;
    o.win = XGetSelectionOwner(dpy, selection_atom(dpy, name));
    if (o.win == None)
        return o;
    // the owner may be destroyed before its hint is read: then it is not
    // ours, and the selection is free by now
    XErrorGuard guard(dpy);
    XClassHint hint{};
    if (XGetClassHint(dpy, o.win, &hint) != 0) {
        o.ours = hint.res_name && hint.res_class && strcmp(hint.res_name, name) == 0 &&
                 strcmp(hint.res_class, SELECTION_OWNER_CLASS) == 0;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return o;
}

}  // namespace

bool selection_claimed(Display* dpy, const char* name)
{
    return dpy && name && selection_owner(dpy, name).ours;
}

void say_another_copy_runs(Display* dpy, const char* selection)
{
    const SelectionOwner o = dpy && selection ? selection_owner(dpy, selection) : SelectionOwner{};
    if (o.win != None && !o.ours)
        std::fprintf(stderr, "%s\n",
                     text_printf(_("%s: not started: another client (window 0x%lx) owns %s_S%d, which stands for a "
                                   "running %s"),
                                 program_invocation_short_name, o.win, selection, DefaultScreen(dpy),
                                 program_invocation_short_name)
                         .c_str());
    else
        std::fprintf(stderr, "%s\n",
                     text_printf(_("%s: already running on this display"), program_invocation_short_name).c_str());
    std::fflush(stderr);
}

bool another_copy_shows(const char* program)
{
    if (FindWindow(program) != 1)
        return false;
    say_another_copy_runs(nullptr, nullptr);
    return true;
}

bool claim_only_copy(Display* dpy, const char* selection)
{
    if (claim_selection(dpy, selection))
        return true;
    say_another_copy_runs(dpy, selection);
    return false;
}
