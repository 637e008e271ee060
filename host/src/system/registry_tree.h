#pragma once
// Inside the system module: the registry's tree, shared by the key operations and the seed reader.

#include "host/system.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

struct RegistryKey::Node {
    std::wstring name;
    std::weak_ptr<Node> parent;
    std::vector<std::shared_ptr<Node>> subkeys;                   // in the order made
    std::vector<std::pair<std::wstring, RegistryValue>> values;   // in the order made
};

namespace registry::detail {

using NodePtr = std::shared_ptr<RegistryKey::Node>;

// Name comparison ignoring letter case (ASCII and Latin-1 letters).
bool sameName(std::wstring_view a, std::wstring_view b);
// The names of a path, empty ones (doubled, leading or trailing '\') left out.
std::vector<std::wstring_view> splitPath(std::wstring_view path);
// Finds (or with create, makes) the key at path below node. Callers hold the tree lock.
NodePtr find(const NodePtr& node, std::wstring_view path, bool create);
void setValue(RegistryKey::Node& node, std::wstring_view name, RegistryValue value);

// Parses a seed text into a new tree. Returns "" and sets root, or returns a message.
std::string parseSeed(std::string_view text, NodePtr& root);
// The same for a file; a file that cannot be read is an error.
std::string parseSeedFile(const std::string& path, NodePtr& root);

// Wide text as 8-bit for the record (characters above 255 become '?').
std::string narrow(std::wstring_view s);

}  // namespace registry::detail
}  // namespace host
