#include "configure.h"
