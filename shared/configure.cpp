// The settings globals and the functions bound to files: the settings file
// and the X server configuration. The text itself is made and read in
// settings_text and xconfig_text.
#include "configure.h"
#include "i18n.h"

#include "safe_file.h"
#include "settings_file.h"
#include "settings_file_reader.h"
#include "settings_file_updater.h"
#include "settings_text.h"
#include "xconfig_text.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

const char* const BaudList[4] = {"2400", "9600", "14400", "19200"};
char App_Path[200] = "";

ConfigData MainConfigData = DefaultConfigData;
ConfigData TempConfigData = {};
PortConfigData MainPortConfigData = {};
PortConfigData TempPortConfigData = {};
