/*
 * Matches file names against wildcard masks with ASCII-only case folding, without recursion or
 * allocation.
 */
#include "base/FileEnumerator.h"

namespace {
char lowerAscii(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool FileEnumerator::matches(std::string_view mask, std::string_view name) noexcept {
    // Iterative wildcard match with one backtrack point (the last "*").
    std::size_t m = 0, n = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || lowerAscii(mask[m]) == lowerAscii(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "ab*" accepts "ab".
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}
