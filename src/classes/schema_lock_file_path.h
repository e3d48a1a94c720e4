// SchemaLockFilePath: where the lock file behind a class's schema locks lives. The file sits in the
// folder of the workspace's path, named after the workspace file and the class:
// "<folder>/<workspace file name>.<encoded class name>.lock" (a workspace path ending in "/" is the
// folder itself: "<folder>/<encoded class name>.lock"). The class name is folded to upper case, as
// class names match ignoring case, and every byte of its UTF-8 form but A-Z, 0-9, "_" and "-" is
// written "%XX", so that "/", "." and ".." cannot leave the folder or name another file; an encoded
// name longer than 96 characters keeps its first 80 and "~" with the hash of the whole name.
// Pure function; any thread.
#pragma once

#include <string>
#include <string_view>

#include "ole/hresult.h"

// S_OK with the lock file's path in *path. E_INVALIDARG (path untouched) for an empty workspace
// path or class name, or a text holding a NUL; E_FAIL should the composed path leave the folder.
HRESULT SchemaLockFilePath(std::u16string_view workspacePath, std::u16string_view className, std::u16string* path);
