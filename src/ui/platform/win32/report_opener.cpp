/*
 * Supplies the shell-based report opener as this platform's system opener.
 */
#include "ui/report_opener.h"

namespace nord5::ui {

std::unique_ptr<ReportOpener> CreateSystemReportOpener(Shell& shell) {
  return std::make_unique<ShellReportOpener>(shell);
}

}  // namespace nord5::ui
