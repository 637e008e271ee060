/*
 * Waits on storage volumes. waitForObjectStore polls the store's free space, the card checks look
 * for the card folder, and the USB wait polls until a drive appears or the page changes.
 */
#include "base/storage_volumes.h"

#include "host/files.h"
#include "host/system.h"
#include "host/time.h"

#include <cstdint>
#include <optional>
#include <vector>

std::atomic<int> gStorageCardPresent{0};

namespace {

// A free-space figure below this counts as settled.
constexpr std::uint64_t kStoreSettledBytes = 5242880;  // 5 MB

bool folderPresent(const wchar_t* path) { return !host::findFiles(path).empty(); }

}  // namespace

void waitForObjectStore()
{
    const host::Tick start = host::tick();
    for (;;) {
        const std::optional<std::uint64_t> free = host::storeFreeBytes();
        // Returns once the free size is known and under 5 MB; otherwise it polls every 100 ms and
        // gives up after 3 s.
        if (free && *free < kStoreSettledBytes) return;
        host::sleep(100);
        if (host::ageMs(host::tick(), start) >= 3000) return;
    }
}

// Returns 1 when listing the card folder finds anything, otherwise 0.
int waitForStorageCard() { return folderPresent(L"\\Storage Card") ? 1 : 0; }

int waitForStorageCardAtStart()
{
    int found = waitForStorageCard();
    if (found) return found;
    const host::Tick start = host::tick();
    // Polls every 600 ms for up to 3 s after the first miss.
    while (!found && host::ageMs(host::tick(), start) < 3000) {
        host::sleep(600);
        found = waitForStorageCard();
    }
    return found;
}

int waitForUsbDrive(std::wstring& path, PageId page)
{
    // There is no time limit: the loop ends only when a drive is listed, giving a path of a
    // backslash plus the first entry's name, or when the shown page is no longer page, giving 0.
    for (;;) {
        const std::vector<host::FileInfo> found = host::findFiles(L"\\Hard Disk");
        if (!found.empty()) {
            path = L"\\" + found.front().name;
            return 1;
        }
        host::sleep(100);
        if (currentPage() != page) return 0;
    }
}
