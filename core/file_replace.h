// Replacing a file whole. The new text goes to a temporary file beside the file that the name
// finally denotes (its symbolic links followed, so that a link stays a link), which is renamed
// onto it once every write went through: a write that fails (a full disk, a file-size limit)
// leaves the earlier file as it was and removes the temporary one. Something other than a
// regular file under the name (a device, a named pipe) is written directly.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace zyr::runtime {

// True when `write` returned true for the stream, every byte reached the file and the file
// replaced the earlier one; false leaves the earlier file (or none) as it was.
bool ReplaceFileWith(const std::string& path, const std::function<bool(FILE*)>& write);

}  // namespace zyr::runtime
