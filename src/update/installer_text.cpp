// The installer's text for both command interpreters; the files are written and started by the
// platform faces (platform/posix, platform/win32).
#include <filesystem>

#include "update/installer.h"

namespace nord5::update {

std::string ShellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += "'";
  return out;
}

std::string InstallerScript(const InstallerPlan& p) {
  namespace fs = std::filesystem;
  const fs::path program(p.program_path);
  const std::string name = program.filename().string();
  const std::string folder = program.parent_path().string();
  const std::string backup = p.update_folder + name + "_v" + p.version;
  std::string s;
  s += "#!/bin/sh\n";
  s += "# Replaces the configurator with its new version once the running one has ended.\n";
  s += "pid=" + std::to_string(p.pid) + "\n";
  s += "program=" + ShellQuote(p.program_path) + "\n";
  s += "folder=" + ShellQuote(folder.empty() ? "/" : folder) + "\n";
  s += "backup=" + ShellQuote(backup) + "\n";
  s += "new=" + ShellQuote(p.new_file) + "\n";
  s += "self=" + ShellQuote(p.script_path) + "\n";
  s += "while kill -0 \"$pid\" 2>/dev/null; do sleep 1; done\n";
  // The old program is kept; when the new one cannot be put in place, the old one goes back.
  s += "if mv -f -- \"$program\" \"$backup\"; then\n";
  s += "  if mv -f -- \"$new\" \"$program\"; then\n";
  s += "    chmod +x -- \"$program\"\n";
  s += "  else\n";
  s += "    mv -f -- \"$backup\" \"$program\"\n";
  s += "  fi\n";
  s += "fi\n";
  s += "cd -- \"$folder\" && \"$program\" </dev/null >/dev/null 2>&1 &\n";
  s += "rm -f -- \"$self\"\n";
  s += "exit 0\n";
  return s;
}

namespace {
// `text` for the inside of a quoted batch argument. Inside double quotes cmd takes & | < > ^
// literally; only '%' is still expanded, and "%%" is a '%'. A double quote cannot be part of a
// Windows file name.
std::string BatchQuoted(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}
}  // namespace

std::string BatchQuote(std::string_view text) { return '"' + BatchQuoted(text) + '"'; }

std::string InstallerBatch(const InstallerPlan& p, bool utf8) {
  // Paths arrive in UTF-8 with either separator.
  const auto windows_path = [](std::string path) {
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  };
  const std::string program = windows_path(p.program_path);
  const std::size_t cut = program.find_last_of('\\');
  const std::string name = cut == std::string::npos ? program : program.substr(cut + 1);
  const std::string folder = cut == std::string::npos ? std::string(".") : program.substr(0, cut);
  std::string updates = windows_path(p.update_folder);
  if (!updates.empty() && updates.back() != '\\') updates += '\\';
  const std::string backup = BatchQuote(updates + name + "_v" + p.version + ".exe");
  const std::string q_name = BatchQuote(name);
  const std::string q_program = BatchQuote(program);
  std::string s;
  const auto line = [&s](const std::string& text) { s += text + "\r\n"; };
  line("@ECHO OFF");
  line("SETLOCAL DISABLEDELAYEDEXPANSION");
  // The interpreter reads each line in the console's code page: from here on UTF-8.
  if (utf8) line("CHCP 65001>NUL");
  // Waits until no process of the program's image name runs, a second between looks.
  line(":LOOP");
  line("TASKLIST /FI \"IMAGENAME eq " + BatchQuoted(name) + "\" 2>NUL | FIND /I /N " + q_name +
       ">NUL");
  line("IF \"%ERRORLEVEL%\"==\"0\" (");
  line("  PING -n 2 127.0.0.1 >NUL 2>NUL");
  line("  GOTO LOOP");
  line(")");
  line("TASKKILL /F /IM " + q_name + " /T >NUL 2>NUL");
  // The old program is kept; when the new one cannot be put in place, the old one goes back.
  // Whether a move happened is read from the files, not from the exit code of MOVE.
  line("MOVE /Y " + q_program + " " + backup + " >NUL");
  line("IF EXIST " + q_program + " GOTO RUN");
  line("MOVE /Y " + BatchQuote(windows_path(p.new_file)) + " " + q_program + " >NUL");
  line("IF NOT EXIST " + q_program + " MOVE /Y " + backup + " " + q_program + " >NUL");
  line(":RUN");
  // The first quoted text of START is the window title, so the empty one comes first.
  line("START \"\" /D " + BatchQuote(folder) + " " + q_program);
  line("DEL " + BatchQuote(windows_path(p.script_path)));
  line("EXIT");
  return s;
}

}  // namespace nord5::update
