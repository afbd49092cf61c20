#pragma once
// The favourites file "Favorites.txt" of a preset folder: plain text, one entry per line. Lines are
// trimmed of white space at both ends; empty lines and lines starting with "#" are comments; every
// other line is a path relative to the folder that holds the file, with "/" as separator. Reading turns
// each entry into a full path (the folder, a separator, the entry with "/" as the platform separator).
//
// Entries that would leave the folder ("..", an absolute path, a drive or a backslash on systems where
// it is no separator) are dropped: the list names presets inside the folder, nothing else.

#include <string>
#include <string_view>
#include <vector>

namespace PresetFavorites {

inline constexpr const char* kFileName = "Favorites.txt";

// The comment lines (and the empty line after them) a favourites file written by this program begins
// with.
inline constexpr const char* kHeader =
    "# == Morvek Preset Favorites File ==\n"
    "# This file contains all favorites in this folder and its subfolders.\n"
    "# Each file must be a valid relative *nix path (for example \"Bass/Test.mvp\").\n"
    "# Note: Paths are case sensitive across all operating systems.\n"
    "# Lines starting with a '#' will be ignored.\n"
    "\n";

// The full paths that the file text names, in file order, for the folder holding it. Thread: any.
std::vector<std::string> parse(std::string_view text, const std::string& folder);
// Reads folder + "Favorites.txt" (a separator is added to folder when missing). A missing file, or one
// whose name is a directory, gives no entries. Thread: any.
std::vector<std::string> read(const std::string& folder);
// Writes the header and the relative paths (with "/") to folder + "Favorites.txt", replacing the file
// only when it is complete; false when it could not be written. Thread: main.
bool write(const std::string& folder, const std::vector<std::string>& relativePaths);

} // namespace PresetFavorites
