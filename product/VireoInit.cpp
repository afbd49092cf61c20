/*
 * Copies the product's type, flags, signature and name constants into a plug-in info record.
 */
#include "product/VireoInit.h"

void VireoInit::fillInfo(GenericPluginInfo& info) {
    info.pluginType = kType;
    info.infoFlags = kFlags;
    info.signature = kSignature;
    info.pluginName = kName;
}
