#pragma once
// Filling a local socket address from an abstract name.

#include <cstddef>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace host::detail {

inline socklen_t fillAddress(sockaddr_un& addr, const std::string& address)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::size_t n = address.size() < sizeof addr.sun_path ? address.size() : sizeof addr.sun_path;
    std::memcpy(addr.sun_path, address.data(), n);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n);
}

}  // namespace host::detail
