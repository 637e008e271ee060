// The programs' main(): the host layer reads its options, then hands over to the program.
#include "host/options.h"

#include <cstdio>
#include <string>

int programMain();

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--host-help") {
            std::printf("%s", host::optionsHelp().c_str());
            return 0;
        }
    }
    const std::string err = host::parseOptions(argc, argv);
    if (!err.empty()) {
        std::fprintf(stderr, "%s", err.c_str());
        return 2;
    }
    return programMain();
}
