// Port discovery on Linux: the kernel's serial devices and the virtual ports of running virtual
// meters.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "transport/port_list.h"
#include "transport/virtual_ports.h"

namespace nord5 {
namespace fs = std::filesystem;

const std::string_view kDefaultPortName = "/dev/ttyS0";

namespace {

// The kernel lists every possible 8250 port (ttyS0 .. ttyS31) whether or not a UART sits behind
// it; those without one report type 0 (no UART) and cannot be opened.
bool IsAbsentUart(const fs::path& tty) {
  std::ifstream in(tty / "type");
  int type = -1;
  return in && (in >> type) && type == 0;
}

void AddKernelPorts(const PortDiscovery& where, std::vector<std::string>& out) {
  std::error_code ec;
  fs::directory_iterator it(where.SysTtyRoot, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path tty = it->path();
    std::error_code ec2;
    if (!fs::exists(fs::symlink_status(tty / "device", ec2))) continue;
    if (IsAbsentUart(tty)) continue;
    out.push_back(where.DevFolder + tty.filename().string());
  }
}

void AddVirtualPorts(const PortDiscovery& where, std::vector<std::string>& out) {
  std::string folder = where.VirtualFolder.empty() ? VirtualPortsFolder() : where.VirtualFolder;
  if (folder.back() != '/') folder += '/';
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ec2;
    if (!it->is_symlink(ec2)) continue;
    if (!fs::exists(it->path(), ec2)) continue;  // dangling: the meter has gone
    out.push_back(folder + it->path().filename().string());
  }
}

int CompareIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

}  // namespace

bool PortNameLess(std::string_view a, std::string_view b) {
  const int c = CompareIgnoringCase(a, b);
  return c != 0 ? c < 0 : a < b;
}

std::vector<std::string> EnumerateSerialPorts(const PortDiscovery& where) {
  std::vector<std::string> out;
  AddKernelPorts(where, out);
  if (where.WithVirtualPorts) AddVirtualPorts(where, out);
  return out;
}

}  // namespace nord5
