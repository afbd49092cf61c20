#pragma once
// File open and save dialogs, run by the platform. Thread: the editor thread.

#include "base/NotifyEvent.h"
#include "base/Property.h"

#include <string>
#include <utility>
#include <vector>

namespace gui {

class OpenSaveDialog : public PropertyOwner {
public:
    explicit OpenSaveDialog(bool save) : save_(save) {}
    ~OpenSaveDialog() override = default;

    // Without the dot ("mvp").
    Property<std::string> defaultExtension{this, std::string()};
    // The result (UTF-8), set when the user accepted.
    Property<std::string> filePath{this, std::string()};
    Property<std::string> initialFolder{this, std::string()};
    // Pairs of description and pattern separated by "|": "Presets (*.mvp)|*.mvp|All Files (*.*)|*.*".
    Property<std::string> filter{this, std::string()};
    Property<std::string> title{this, std::string()};
    // Set when the user accepted a file; AcceptedChanged fires when it changes.
    Property<bool> accepted{this, false};

    NotifyEvent AcceptedChanged;
    // Fired (sender: this dialog) when the dialog closed, accepted or not.
    NotifyEvent Closed;

    bool isSave() const noexcept { return save_; }

    // Shows the dialog (modal to the editor window; the save dialog asks before overwriting). Returns
    // whether a file was accepted; stores it in filePath and sets accepted; fires Closed in every case.
    virtual bool run() = 0;

    // The filter as (description, pattern) pairs; an odd trailing description is dropped.
    std::vector<std::pair<std::string, std::string>> filterPairs() const;

protected:
    void propertyChanged(AbstractProperty* which) override;
    // For implementations: records the outcome and fires the events.
    void finish(bool wasAccepted, const std::string& path);

private:
    bool save_;
};

} // namespace gui
