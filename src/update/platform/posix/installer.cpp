/*
 * Writes the POSIX installer script into a new owner-only file and starts it detached under
 * /bin/sh, and also reports the running program's real path and process id and whether a folder is
 * writable. StartInstaller takes the path that WriteInstaller stores in plan.script_path.
 */
#include "update/installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace nord5::update {

bool WriteInstaller(InstallerPlan& plan) {
  // mkstemps creates the file with O_EXCL under a name nobody chose before.
  std::string path = plan.update_folder +
                     std::filesystem::path(plan.program_path).filename().string() +
                     "-install-XXXXXX.sh";
  // The suffix length 3 keeps ".sh" after the six X's that mkstemps replaces.
  const int fd = ::mkstemps(path.data(), 3);
  if (fd < 0) return false;
  // Stored before the text is built, because the script embeds its own path to delete itself at
  // the end.
  plan.script_path = path;
  if (::fchmod(fd, 0700) != 0) {
    ::close(fd);
    ::unlink(plan.script_path.c_str());
    return false;
  }
  const std::string text = InstallerScript(plan);
  std::size_t off = 0;
  while (off < text.size()) {
    const ssize_t n = ::write(fd, text.data() + off, text.size() - off);
    // A zero-byte write counts as a failure so the loop cannot spin, and every failure removes the
    // half-written file.
    if (n <= 0) {
      ::close(fd);
      ::unlink(plan.script_path.c_str());
      return false;
    }
    off += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    ::unlink(plan.script_path.c_str());
    return false;
  }
  return true;
}

long StartInstaller(const std::string& script_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // In its own session the script has no controlling terminal, so it keeps running after the
  // program ends.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  const char* argv[] = {"/bin/sh", script_path.c_str(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char**>(argv), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? static_cast<long>(pid) : -1;
}

std::string RunningProgramPath() {
  std::error_code ec;
  const auto p = std::filesystem::canonical("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

long RunningProcessId() { return static_cast<long>(::getpid()); }

bool FolderWritable(const std::string& folder) {
  // Creating and renaming entries in a directory needs both write and search permission.
  return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace nord5::update
