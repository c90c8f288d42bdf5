// The directory and name of a path, as the watches and rewrites take them:
// put back together they name the same file.
#include <gtest/gtest.h>

#include "file_path.h"

namespace {

TEST(FilePath, SplitsAtTheLastSlash)
{
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
    };
    const Case cases[] = {
        {"/etc/velmorax.conf", "/etc", "velmorax.conf"},
        {"/a/b/c.conf", "/a/b", "c.conf"},
        {"/velmorax.conf", "/", "velmorax.conf"},
        {"velmorax.conf", ".", "velmorax.conf"},
        {"sub/velmorax.conf", "sub", "velmorax.conf"},
        {"/etc/", "/etc", ""},
        {"", ".", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(directory_of(c.path), c.dir);
        EXPECT_EQ(name_of(c.path), c.name);
    }
}

}  // namespace
