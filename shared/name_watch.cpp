#include "name_watch.h"

int watch_name(int fd, const char* path, uint32_t mask, int old_wd)
{
    int wd = inotify_add_watch(fd, path, mask);
    if (old_wd >= 0 && wd != old_wd)
        inotify_rm_watch(fd, old_wd);
    return wd;
}
