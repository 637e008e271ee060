#include "host/msg_queue.h"

#include "host/options.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace host::detail {
namespace {

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h = 1469598103934665603ull)
{
    for (const unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

std::string messageQueueAddress(std::string_view name)
{
    // The unit root by its canonical path, so that "./unit" and "/abs/unit" meet, and two roots
    // never do. The user is part of the key: the abstract namespace is shared by all users.
    std::error_code ec;
    std::filesystem::path root = std::filesystem::absolute(options().unitRoot, ec);
    if (!ec) {
        auto canonical = std::filesystem::weakly_canonical(root, ec);
        if (!ec) root = canonical;
    }
    std::string key = std::to_string(::getuid());
    key += '\0';
    key += root.lexically_normal().string();
    key += '\0';
    key += name;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(key)));
    // A leading NUL puts the name in the abstract namespace: nothing on disk, gone with the reader.
    return std::string(1, '\0') + "riduzeru-queue-" + hex;
}

}  // namespace host::detail
