// The programs' main(): the host layer reads its options, then hands over to the program.
#include "host/options.h"

#include <cstdio>

int programMain();

int main(int argc, char** argv)
{
    const std::string err = host::parseOptions(argc, argv);
    if (!err.empty()) {
        std::fprintf(stderr, "%s", err.c_str());
        return 2;
    }
    return programMain();
}
