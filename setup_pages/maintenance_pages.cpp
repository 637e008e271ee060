/*
 * Checks the installed program against its checksum file, and publishes 1 for a match, or -1 for a
 * mismatch or an unreadable program.
 */
#include "setup_pages/maintenance_pages.h"

#include "common/file_checksum.h"

std::atomic<int> gProgramIntegrity{0};

void checkProgramIntegrity()
{
    const FileChecksum program(L"\\FlashFX Disk\\Riduzeru.exe");
    const bool good = program.isValid() && program.matchesChecksumFile(L"\\FlashFX Disk\\CHECKSUM\\Riduzeru.exe");
    gProgramIntegrity.store(good ? 1 : -1, std::memory_order_relaxed);
}
