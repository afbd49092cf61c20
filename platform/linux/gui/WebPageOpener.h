#pragma once
// Hands a web address to the desktop's opener (xdg-open) so that the user's browser shows it. The address is
// one argument of an argument vector (fork and exec, never a shell), the opener runs detached in its own
// session with no inherited descriptors and is never waited for (a double fork leaves no zombie), and only
// https addresses are handed over: anything else could make the opener run a local file or a handler.

#include <string>

namespace gui::x11 {

// Whether url is an address openWebPage hands over: "https://" followed by printable ASCII only (no spaces
// or control characters), at most kMaxUrlBytes long. Thread: any.
bool isOpenableWebAddress(const std::string& url);
inline constexpr std::size_t kMaxUrlBytes = 8192;

// Starts program (a name looked up in PATH, or a path with a '/') with url as its only argument, detached.
// Returns false, quietly, when the address is refused, the program is not installed or the start fails.
// Thread: any (editor in practice).
bool openWebPage(const std::string& url, const std::string& program = "xdg-open");

} // namespace gui::x11
