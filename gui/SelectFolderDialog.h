#pragma once
// The folder selection dialog, run by the platform. Thread: the editor thread.

#include "base/Property.h"

#include <string>

namespace gui {

class SelectFolderDialog : public PropertyOwner {
public:
    ~SelectFolderDialog() override = default;

    // The initial folder before run(); the chosen folder (with a trailing separator) after an accepted run.
    Property<std::string> folder{this, std::string()};
    Property<std::string> title{this, std::string()};

    // Shows the dialog preselected at folder; returns whether a folder was chosen.
    virtual bool run() = 0;
};

} // namespace gui
