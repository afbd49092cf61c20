/*
 * Hands out the one function-local static module every caller shares.
 */
#include "framework/GenericPluginModule.h"

GenericPluginModule& GenericPluginModule::instance() {
    static GenericPluginModule module;
    return module;
}
