#include "host/options.h"
#include "host/record.h"

#include <cstdio>

// The display application's entry, called by the host layer once its options are read.
int programMain()
{
    const auto& opts = host::options();
    host::record("program", "riduzeru started");
    std::printf("riduzeru: unit root %s\n", opts.unitRoot.c_str());
    std::printf("riduzeru: the display application is not built yet; the host layer is ready.\n");
    return 0;
}
