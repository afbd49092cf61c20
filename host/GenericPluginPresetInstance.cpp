#include "host/GenericPluginPresetInstance.h"

#include "framework/GenericPlugin.h"

// Adapts a GenericPlugin to IPresetInstance by passing nearly every query and change straight to
// the model. It adds the notifications the model needs: a preset-name change carries a library
// path taken from the optional lookup hook. Name or follow-track changes notify the model's
// listener only when something actually differs. The parameter collection is filled once, here,
// with every parameter in the order the model's collection lists them.
GenericPluginPresetInstance::GenericPluginPresetInstance(GenericPlugin& model)
    : model_(model), parameters_(&model, "", model.signature) {
    // Aliases reach the parameters as alternative names, which the collection's name lookup honours.
    for (AbstractPluginParameter* p : model.parameters().parameters())
        parameters_.add(p);
}

GenericParameterOwner& GenericPluginPresetInstance::changeOwner() {
    return model_;
}

std::string GenericPluginPresetInstance::pluginSignature() const {
    return model_.signature;
}

CustomSettings& GenericPluginPresetInstance::customSettings() {
    return model_.customSettings();
}

void GenericPluginPresetInstance::customSettingsChanged() {
    model_.notifyListener(GenericPlugin::kCustomSettingsChanged, 0);
}

std::string GenericPluginPresetInstance::currentPresetName() const {
    return model_.presetName();
}

void GenericPluginPresetInstance::setCurrentPresetName(const std::string& name, int reportMode) {
    // An unchanged name returns early, so the record, the host and the listener hear nothing;
    // without a lookup hook the record's path is "".
    if (name == model_.presetName()) return;
    model_.setPresetRecord(name, lookup_ ? lookup_(name) : std::string());
    // The host is told only for kLoadedName and only when a hook is set, while the listener is
    // notified of every real change.
    if (reportMode == kLoadedName && stateChanged_) stateChanged_();
    model_.notifyListener(GenericPlugin::kPresetChanged, 0);
}

bool GenericPluginPresetInstance::presetModified() const {
    return model_.presetModified();
}

void GenericPluginPresetInstance::setPresetModified(bool modified) {
    model_.setPresetModified(modified);
}

int GenericPluginPresetInstance::storedInstanceNumber() const {
    return model_.hasInstanceNumber(-1) ? -1 : model_.instanceNumber();
}

bool GenericPluginPresetInstance::followsTrackName() const {
    return model_.followsTrackName();
}

std::string GenericPluginPresetInstance::instanceName() const {
    return model_.instanceName();
}

void GenericPluginPresetInstance::restoreInstanceName(bool followsTrackName, const std::string& name) {
    const bool followChanged = followsTrackName != model_.followsTrackName();
    model_.setFollowsTrackName(followsTrackName);
    // A new name notifies through setInstanceName, and a changed follow flag alone sends
    // kTrackContextChanged; when neither changed, nothing is sent.
    if (name != model_.instanceName())
        model_.setInstanceName(name); // tells the editor itself
    else if (followChanged)
        model_.notifyListener(GenericPlugin::kTrackContextChanged, 0); // the name to show may differ
}
