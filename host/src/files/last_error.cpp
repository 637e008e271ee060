/*
 * Keeps one last-error code per thread, starting at zero, so each thread reads back only what its
 * own calls set.
 */
#include "host/last_error.h"

namespace host {
namespace {
thread_local std::uint32_t tLastError = 0;
}

std::uint32_t lastError() { return tLastError; }
void setLastError(std::uint32_t code) { tLastError = code; }

}  // namespace host
