// Where the network's repair entry point writes its log when the caller names no file: the folder
// of the current user's registry value "RepairConnectivity" and a file name made of the network's
// and the workspace's names. The value and the names come from outside the library, so the path is
// built defensively: a folder is the value's text up to its last separator ("/", or "\" read as
// "/"), each name has "/", "\", ":" and ".." replaced by "_", the parts are joined by the path
// library, and a result outside the folder is refused. Free functions; no state.
#pragma once

#include <string>
#include <string_view>

// The folder of registry value `value` (UTF-8, ending with "/"); empty when the value names none.
std::string RepairLogFolder(std::u16string_view value);

// `name` made safe as one part of a file name.
std::u16string SafeRepairLogName(std::u16string name);

// "<folder>/<network>-<workspace>.log" ("<network>.log" without a workspace name), normalised;
// empty when it would not lie directly in `folder`.
std::string RepairLogPath(const std::string& folder, const std::u16string& networkName,
                          const std::u16string* workspaceName);
