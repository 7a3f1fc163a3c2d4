// The installer: a script in the update folder that waits until the running program has ended,
// keeps the old program in the update folder, puts the new one in its place (the old one goes
// back when that fails), starts it in its folder and deletes itself. A POSIX shell script on
// Linux, a batch file of the Windows command interpreter on Windows.
#pragma once

#include <string>
#include <string_view>

namespace nord5::update {

struct InstallerPlan {
  std::string program_path;   // the running program (real path)
  std::string update_folder;  // ends with '/'
  std::string version;        // the running program's file version
  std::string new_file;       // the downloaded program
  std::string script_path;    // set by WriteInstaller: the fresh file it created
  long pid = 0;               // the running program's process id
};

// `text` as one shell word that the shell takes literally: 'it'\''s'.
std::string ShellQuote(std::string_view text);

// The shell script text for `plan`.
std::string InstallerScript(const InstallerPlan& plan);

// `text` as one quoted argument of a batch file that cmd takes literally: "100%%\a & b".
std::string BatchQuote(std::string_view text);

// The batch file text for `plan` in UTF-8 with CR LF line ends. The old program is kept in the
// update folder as its file name followed by "_v", the version and ".exe". With `utf8`, the
// batch switches the console to UTF-8 first (for paths the OEM code page cannot write; the
// file is then stored as UTF-8, else in the OEM code page).
std::string InstallerBatch(const InstallerPlan& plan, bool utf8);

// Writes the platform's script into a file of its own that did not exist before, in the update
// folder under the program's name followed by "-install-", six random characters and ".sh"
// (Linux, owner-only permissions) or ".bat" (Windows, the folder's protection); sets
// `plan.script_path`. Never overwrites anything; false when the script cannot be written.
bool WriteInstaller(InstallerPlan& plan);

// Starts the script with no terminal or window and no output: Linux: /bin/sh in its own
// session; Windows: the shell's "open" verb with a hidden window. Returns the process id (0 when
// the shell gave none), or -1.
long StartInstaller(const std::string& script_path);

// The real path of the running program ("/usr/local/bin/nord5-config",
// "C:\Program Files\VARMELINOX NORD5\nord5-config.exe").
std::string RunningProgramPath();

// The running program's process id.
long RunningProcessId();

// Whether files can be created and replaced in `folder`.
bool FolderWritable(const std::string& folder);

}  // namespace nord5::update
