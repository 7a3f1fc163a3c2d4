// The "Meter history" window `TfmMeterHistory`: the journal's entries newest first (the
// connected meter's or all), the differences of the selected entry in the words of the pages,
// "Compare with..." for any two entries or files, and "Load", which puts an entry's configuration
// "before" on the pages as "Load configuration" does.
//
// It reads the journal incrementally: Refresh() takes only the lines appended since the last
// call, so a journal of ten thousand entries is read once.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/dialogs.h"
#include "foundation/meter_image.h"
#include "history/journal.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace nord5::ui {

class TfmMeterHistory : public QWidget {
  Q_OBJECT
 public:
  struct Hooks {
    std::string folder;                      // the history folder, ending with '/'
    std::function<std::string()> connected;  // identification of the meter read last, or ""
    // Puts a configuration file on the pages (as "Load configuration"); false when refused.
    std::function<bool(const std::string& path)> load;
    std::function<Dialogs&()> dialogs;
  };
  explicit TfmMeterHistory(Hooks hooks, QWidget* parent = nullptr);

  // Reads the entries appended since the last call and shows them.
  void Refresh();
  // Entries read so far, oldest first.
  const std::vector<JournalEntry>& Entries() const { return entries_; }

 private:
  // Hides the entries of other meters (with "Connected meter"); `fresh` >= 0: only that many new
  // items at the top need it, unless meter or filter changed.
  void ApplyFilter(int fresh = -1);
  void ShowSelection();
  void CompareWith();
  void LoadBefore();
  void ShowDifferences(const std::optional<MeterImage>& a, const std::optional<MeterImage>& b,
                       const QString& what_a, const QString& what_b);
  std::vector<int> SelectedEntries() const;  // entry indexes, oldest first
  std::optional<MeterImage> Image(const std::string& relative) const;

  Hooks hooks_;
  JournalReader reader_;
  std::vector<JournalEntry> entries_;
  QComboBox* filter_ = nullptr;
  QLabel* meter_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QLabel* compared_ = nullptr;
  QTreeWidget* differences_ = nullptr;
  QPushButton* compare_ = nullptr;
  QPushButton* load_ = nullptr;
  std::string filtered_id_;
  bool filtered_all_ = false;
};

}  // namespace nord5::ui
