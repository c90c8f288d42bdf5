// The message the settings program prints instead of a dialog.
#include "message_box.h"

#include <cstdio>

void message_box(const char* message, const char* title, int, int)
{
    printf("%s : %s\n", title ? title : "", message ? message : "");
    fflush(stdout);
}
