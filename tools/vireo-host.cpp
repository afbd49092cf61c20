// vireo-host: a headless CLAP host on the command line (see HostCommand for the options).
#include "tools/host/HostCommand.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return HostCommand::run(args, std::cout, std::cerr);
}
