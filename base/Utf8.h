#pragma once
// Conversion between the program's UTF-8 texts and wide-character text (UTF-16 where wchar_t has 16 bits,
// UTF-32 where it has 32), and between UTF-8 texts and file-system paths. Malformed input never fails:
// each invalid sequence or unpaired surrogate becomes U+FFFD.

#include <filesystem>
#include <string>
#include <string_view>

// Thread: any.
std::wstring utf8ToWide(std::string_view text);
std::string wideToUtf8(std::wstring_view text);

// A path for a call into the file system from a UTF-8 text, and back. Thread: any.
std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8FromPath(const std::filesystem::path& path);
