#pragma once
// Test hook: the calls that decide what a power cut leaves on the medium, in the order they were
// made: a file's data put on the medium (File::sync), a folder's entries (syncFolder), and a file
// put in place of another (replaceFile) or moved (moveFile). Nothing is recorded without a hook.

#include <functional>
#include <string>

namespace host {

enum class SyncCall { fileData, folder, replace, move };

// path: the host path of the synced file or folder, or the source of a replace or move; to: the
// host path of its target (empty for the syncs). Called only for calls that succeeded.
using SyncRecordHook = std::function<void(SyncCall call, const std::string& path, const std::string& to)>;
// Installs the hook (nullptr removes it); returns the previous one.
SyncRecordHook setSyncRecordHookForTest(SyncRecordHook hook);

namespace sync_record_detail {
bool active();
void note(SyncCall call, const std::string& path, const std::string& to = {});
}  // namespace sync_record_detail

}  // namespace host
