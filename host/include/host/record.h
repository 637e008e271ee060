#pragma once
// A record of what the layer's stand-ins were asked to do (registry reads, device deactivation,
// restarts, started programs, ...). Lines go to <root>/host/host.log and to a test hook.

#include <functional>
#include <string>
#include <string_view>

namespace host {

// Appends "<category>: <text>" to host.log and passes it to the hook, if any.
void record(std::string_view category, std::string_view text);

// Installs a hook that sees every recorded line (nullptr removes it). Returns the previous one.
using RecordHook = std::function<void(const std::string& line)>;
RecordHook setRecordHook(RecordHook hook);

}  // namespace host
