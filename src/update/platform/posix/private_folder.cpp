/*
 * Creates the update folder with mode 0700 and accepts it only if it is a real directory owned by
 * the effective user, with no group or other write permission. When other mode bits are set, it
 * tightens the mode to 0700.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "foundation/settings.h"
#include "update/private_folder.h"
#include "update/texts.h"

namespace nord5::update {

std::string UpdateFolderPath() { return DataFolder() + kUpdateSubfolder; }

FolderState PreparePrivateFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::path p(folder);
  if (!p.has_filename()) p = p.parent_path();  // "…/updates/"
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return FolderState::Unavailable;
  struct stat st {};
  // lstat, not stat: a symbolic link in the folder's place is not a directory and yields
  // NotPrivate.
  if (::lstat(p.c_str(), &st) != 0) return FolderState::Unavailable;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return FolderState::NotPrivate;
  if ((st.st_mode & 0777) != 0700) ::chmod(p.c_str(), 0700);
  return FolderState::Ready;
}

}  // namespace nord5::update
