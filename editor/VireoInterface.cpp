#include "editor/VireoInterface.h"

#include "gui/RootControl.h"
#include "product/VireoPlugin.h"
#include "product/VireoSettings.h"

VireoInterface::VireoInterface(VireoPlugin& model, gui::UserInterface& ui, InterfaceListener* listener)
    : MorvekPluginInterface(model, ui, listener), plugin_(model) {
    // The panels join here (the EQ display, meter, piano display, band controls) before the bars.
    buildBottomBar(body());
    buildTopBar(body());
    fitBody();
    buildOverlays();
    finishConstruction();
}

VireoInterface::~VireoInterface() {
    close();
}

void VireoInterface::addProductHelpItems(EditorMenuItem& menu) {
    auto* shared = dynamic_cast<VireoPlugin::VireoSharedSettings*>(plugin_.sharedSettings());
    if (shared == nullptr) return;
    menu.items.push_back(EditorMenuItem::command(
        "Show Frequency On Hover",
        [shared] { shared->showMouseFrequency.assign(!shared->showMouseFrequency.value()); },
        shared->showMouseFrequency.value()));
    menu.items.push_back(EditorMenuItem::command(
        "Auto-Adjust Display Range",
        [shared] { shared->autoAdjustDisplayRange.assign(!shared->autoAdjustDisplayRange.value()); },
        shared->autoAdjustDisplayRange.value()));
}

std::unique_ptr<GenericPluginInterface>
createPluginInterface(GenericPlugin& model, gui::UserInterface& ui,
                      GenericPluginInterface::InterfaceListener* listener) {
    auto* plugin = dynamic_cast<VireoPlugin*>(&model);
    if (plugin == nullptr) return nullptr;
    return std::make_unique<VireoInterface>(*plugin, ui, listener);
}
