#pragma once
// The equaliser's editor window: the family's window with the equaliser's wording in the help menu and
// its switches ("Show Frequency On Hover", "Auto-Adjust Display Range"). Its body is the window's dark
// background; the EQ display, the band controls and the panels are placed into body() in the order the
// window builds them (display, meter, piano, band controls, bottom bar, top bar, analyser panel), before
// the overlays (value display, hint window), which stay on top. Thread: editor.

#include "editor/MorvekPluginInterface.h"

class VireoPlugin;

class VireoInterface : public MorvekPluginInterface {
public:
    VireoInterface(VireoPlugin& model, gui::UserInterface& ui, InterfaceListener* listener);
    ~VireoInterface() override;

    VireoPlugin& plugin() const noexcept { return plugin_; }

protected:
    std::string componentDisplaysText() const override { return "Show EQ Parameter Display"; }
    void addProductHelpItems(EditorMenuItem& menu) override;

private:
    VireoPlugin& plugin_;
};
