// How the window program hands a finished report to the desktop.
#pragma once

#include <memory>

#include "foundation/shell.h"
#include "meterdata/report.h"

namespace nord5::ui {

// Every kind through the shell's "open" verb: the ".xls" and ".doc" files reach the spreadsheet
// and word-processor programs registered for those extensions, and opening kinds 1 and 2 fails
// (so the caller says "Can't open MS Excel" or "Can't open MS Word") when the shell started
// nothing. The way of Windows.
class ShellReportOpener final : public ReportOpener {
 public:
  explicit ShellReportOpener(Shell& shell) : shell_(shell) {}
  bool OpenInSpreadsheet(const std::string& path) override { return shell_.Open(path); }
  bool OpenInWordProcessor(const std::string& path) override { return shell_.Open(path); }
  void OpenWithDefaultProgram(const std::string& path) override { shell_.Open(path); }

 private:
  Shell& shell_;
};

// The platform's opener over `shell` (platform/): XdgReportOpener on Linux, ShellReportOpener on
// Windows.
std::unique_ptr<ReportOpener> CreateSystemReportOpener(Shell& shell);

}  // namespace nord5::ui
