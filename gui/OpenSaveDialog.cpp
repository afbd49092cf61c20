/*
 * Holds the shared state of the platform's file dialogs. Implementations call finish, which
 * records the path and the accepted flag and then fires Closed.
 */
#include "gui/OpenSaveDialog.h"

namespace gui {

void OpenSaveDialog::propertyChanged(AbstractProperty* which) {
    if (which == &accepted) AcceptedChanged.fire(this);
}

std::vector<std::pair<std::string, std::string>> OpenSaveDialog::filterPairs() const {
    std::vector<std::string> parts;
    const std::string& f = filter.value();
    std::size_t start = 0;
    // Splits on every bar and keeps empty parts. "A|*.a|B" gives A, *.a and B, and the pairing
    // loop below keeps only (A, *.a). An empty filter gives no parts.
    while (start <= f.size() && !f.empty()) {
        std::size_t bar = f.find('|', start);
        if (bar == std::string::npos) bar = f.size();
        parts.push_back(f.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        out.emplace_back(parts[i], parts[i + 1]);
    return out;
}

void OpenSaveDialog::finish(bool wasAccepted, const std::string& path) {
    if (wasAccepted) filePath.assign(path);
    accepted.assign(wasAccepted);
    Closed.fire(this);
}

} // namespace gui
