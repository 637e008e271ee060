/*
 * Keeps a process-wide split of a fixed page pool between storage and programs. Only the storage
 * count is stored; programs get the rest.
 */
#include "host/record.h"
#include "host/system.h"

#include <mutex>

namespace host {
namespace {

constexpr std::uint32_t kPageSize = 4096;
// 32 MiB of 4096-byte pages is 8192 pages.
constexpr std::uint32_t kTotalPages = (32u << 20) / kPageSize;
constexpr std::uint32_t kDefaultStoragePages = 2048;

std::mutex gMutex;
std::uint32_t gStoragePages = kDefaultStoragePages;

}  // namespace

MemoryDivision memoryDivision()
{
    MemoryDivision d;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        d.storagePages = gStoragePages;
    }
    d.programPages = kTotalPages - d.storagePages;
    d.pageSize = kPageSize;
    record("memory", "division read: storage " + std::to_string(d.storagePages) + " pages, programs " +
                         std::to_string(d.programPages) + " pages of " + std::to_string(d.pageSize) + " bytes");
    return d;
}

bool setStoragePages(std::uint32_t pages)
{
    // Accepts 1 to 8191, so programs keep at least one page; refusals are recorded too.
    const bool ok = pages != 0 && pages < kTotalPages;
    if (ok) {
        std::lock_guard<std::mutex> lock(gMutex);
        gStoragePages = pages;
    }
    record("memory", "division set: storage " + std::to_string(pages) + " pages" + (ok ? "" : ": refused"));
    return ok;
}

void resetMemoryDivision(std::uint32_t storagePages)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Out-of-range input falls back to 2048 without a record, and 0 is accepted here.
    gStoragePages = storagePages < kTotalPages ? storagePages : kDefaultStoragePages;
}

}  // namespace host
