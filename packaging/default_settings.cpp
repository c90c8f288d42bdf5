// Prints the settings file's text for the compiled-in defaults: the
// settings file maker is made from it when building, so that the installed
// defaults are the programs' own.
#include "settings_text.h"

#include <cstdio>

int main()
{
    const std::string text = settings_text(DefaultConfigData);
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
