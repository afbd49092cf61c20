#pragma once
// Writing a file whole: into a temporary file beside it that then replaces it, so that another process
// reading at the same time (a second host scanning the preset folder) sees the old file or the new one,
// never a part. Leaves nothing else behind in the folder.

#include <string>
#include <string_view>

namespace AtomicFile {

// path is UTF-8; its folder must exist. False (and the old file untouched) when anything fails.
// Thread: any.
bool write(const std::string& path, std::string_view bytes);

} // namespace AtomicFile
