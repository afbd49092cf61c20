// The library's one exported symbol. Compiled into the module alone; everything it points to lives in
// the host library.

#include "host/ClapApi.h"
#include "host/ClapModule.h"

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, clapModuleInit,
                                                               clapModuleDeinit, clapModuleGetFactory};
