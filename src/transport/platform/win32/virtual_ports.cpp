#include "transport/virtual_ports.h"

namespace nord5 {

// Windows reaches a meter only through its COM ports; nothing publishes ports in a folder.
std::string VirtualPortsFolder() { return {}; }

}  // namespace nord5
