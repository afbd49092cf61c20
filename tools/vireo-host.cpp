// vireo-host: a headless CLAP host on the command line (see HostCommand for the options).
#include "tools/host/HostCommand.h"
#include "tools/host/HostSystem.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args = HostSystem::arguments(argc, argv);
    return HostCommand::run(args, std::cout, std::cerr);
}
