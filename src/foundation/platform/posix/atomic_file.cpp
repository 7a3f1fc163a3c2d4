/*
 * Saves a file whole on POSIX. The bytes go to a sibling temporary file named
 * `<base>.tmp<pid>-<n>`, are synced, and the file is renamed over the target, so readers see
 * either the old contents or the new. Before each save, temporary files whose writing process has
 * ended are deleted, using TempFileOwnerId to read the pid from the name. ReadRegularFile reads a
 * regular file of at most a given size, telling missing, unreadable, non-regular and too-long
 * files apart. FolderOf and ProgramFolder give a folder path ending in '/'.
 */
#include "foundation/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "foundation/platform/temp_file_name.h"

namespace nord5 {
namespace {

// write may take fewer bytes than asked, so it loops. EINTR retries, and a zero-byte write counts
// as failure so the loop cannot spin.
bool WriteAll(int fd, const unsigned char* p, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string ParentFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // A file directly under the root, such as /x, has its slash at 0 and belongs to "/", not to an
  // empty name.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The process id in a temporary file name `<base>.tmp<pid>-<n>`, or 0 when `name` is none.
pid_t TempFileOwner(std::string_view name, std::string_view base) {
  return static_cast<pid_t>(TempFileOwnerId(name, base));  // nine digits at most
}

// Removes the temporary files of `path` whose writer is no longer running: a save that died
// between creating its temporary file and renaming it leaves one behind.
void RemoveStaleTempFiles(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = ParentFolder(path);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  // Keeps a root folder from producing "//name".
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t pid = TempFileOwner(entry->d_name, base);
    if (pid == 0 || pid == ::getpid()) continue;
    // Signal 0 only probes: ESRCH means no such process. Any other error, such as EPERM for
    // another user's process, keeps the file.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to know
    const std::string stale = prefix + entry->d_name;
    struct stat st {};
    // lstat does not follow links, so only real regular files with a matching name are unlinked;
    // links and folders stay.
    if (::lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(stale.c_str());
  }
  ::closedir(dir);
}

}  // namespace

bool WriteFileAtomically(const std::string& target, const void* data, std::size_t size,
                         const BeforeReplaceHook& before_replace) {
  if (target.empty()) return false;
  std::string path = target;
  struct stat st {};
  bool exists = false;
  // When the target is a link, its resolved path is replaced, so the link itself survives and
  // keeps pointing at the new contents.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return false;
    path = resolved;
  }
  // A missing target (ENOENT) is a new file; any other stat failure abandons the save.
  if (::stat(path.c_str(), &st) == 0) {
    exists = true;
    if (!S_ISREG(st.st_mode)) return false;
    // The folder may let us replace a read-only file (and the superuser may write anything):
    // a file the user made read-only stays as it is all the same.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    if (::access(path.c_str(), W_OK) != 0) return false;
  } else if (errno != ENOENT) {
    return false;
  }

  RemoveStaleTempFiles(path);

  // Shared by every call in the process. Together with the pid it keeps concurrent saves apart,
  // and O_EXCL with up to 100 tries skips names that already exist.
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // O_EXCL guarantees this call created the file. EEXIST moves on to the next number; any other
    // error ends the save.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = true;
  // The replacement takes the old file's mode bits, including setuid, setgid and sticky (07777),
  // instead of 0666 minus the umask.
  if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) ok = false;
  if (ok) ok = WriteAll(fd, static_cast<const unsigned char*>(data), size);
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  // The hook sees the complete, synced temporary file before it replaces the target. A false
  // result abandons the save and deletes the file.
  if (ok && before_replace) ok = before_replace(temp);
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable; the file is already complete if this fails.
  const int dir = ::open(ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// The first stat rejects folders and devices before opening. The fstat after open checks the file
// actually opened, which may differ if the path changed in between. O_NONBLOCK keeps an open of a
// FIFO from waiting for a writer.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t max_size,
                                           FileReadError* error) {
  auto fail = [error](FileReadError e) -> std::optional<std::string> {
    if (error) *error = e;
    return std::nullopt;
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return fail(errno == ENOENT || errno == ENOTDIR ? FileReadError::Missing
                                                    : FileReadError::Unreadable);
  if (!S_ISREG(st.st_mode)) return fail(FileReadError::NotRegular);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(errno == ENOENT ? FileReadError::Missing : FileReadError::Unreadable);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(FileReadError::NotRegular);
  }
  std::string data;
  const std::size_t limit = max_size + 1;  // one byte more tells a longer file
  // The buffer starts at the reported size plus one, so the read that reaches end of file is seen.
  // With max 100: a 40-byte file gets 41 bytes, a 500-byte file gets 101.
  data.resize(std::min<std::size_t>(limit, static_cast<std::size_t>(st.st_size) + 1));
  std::size_t got = 0;
  for (;;) {
    if (got == data.size()) {
      if (data.size() >= limit) break;
      // Grows when the file turned out longer than stat said. From 41 it grows to 4178, but never
      // past limit.
      data.resize(std::min(limit, data.size() * 2 + 4096));  // the file grew meanwhile
    }
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return fail(FileReadError::Unreadable);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // got can exceed max_size only when the file holds more than max_size bytes; the file is then
  // refused, not cut.
  if (got > max_size) return fail(FileReadError::TooLong);
  data.resize(got);
  if (error) *error = FileReadError::None;
  return data;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  // The kept part includes the slash, so "/a/b" gives "/a/". A bare name gives an empty string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ProgramFolder() {
  char buf[4096];
  // readlink writes no terminator and returns the length, so the string is built from exactly n
  // bytes.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return FolderOf(std::string(buf, static_cast<std::size_t>(n)));
}

}  // namespace nord5
