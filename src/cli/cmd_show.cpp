// nord5-cli show FILE [--advanced] [--json]: loads a configuration file as the program does and
// prints every control the show procedure fills, in the order it fills them, with the caption the
// page shows beside it.
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "files/config_file.h"
#include "foundation/dialogs.h"
#include "foundation/memory_form.h"
#include "history/flat_json.h"
#include "model/form_layout.h"
#include "model/parameter_display.h"

namespace nord5::cli {
namespace {

// Passes everything to an in-memory form and notes each value set, the first time it is set.
class RecordingForm final : public FormView {
 public:
  // One recorded write: a control name, plus a column and row for a grid cell, or -1 for both when
  // the whole control was set.
  struct Entry {
    std::string name;
    int col = -1, row = -1;
  };
  // Keeps a reference to inner, so the memory form must outlive this wrapper.
  explicit RecordingForm(MemoryForm& inner) : f_(inner) {}
  std::vector<Entry> entries;
  // Off while the controls are set up and cleared, so only the writes made by loading the file are
  // listed.
  bool recording = false;

  bool Has(std::string_view n) const override { return f_.Has(n); }
  ControlKind Kind(std::string_view n) const override { return f_.Kind(n); }
  std::string Text(std::string_view n) const override { return f_.Text(n); }
  // Writes of text, check state and selected item are noted, as are grid cells. Item lists, masks,
  // enabling, visibility, read-only state and handlers pass through without being recorded.
  void SetText(std::string_view n, const std::string& t) override { Note(n); f_.SetText(n, t); }
  bool Checked(std::string_view n) const override { return f_.Checked(n); }
  void SetChecked(std::string_view n, bool c) override { Note(n); f_.SetChecked(n, c); }
  std::vector<std::string> Items(std::string_view n) const override { return f_.Items(n); }
  void SetItems(std::string_view n, const std::vector<std::string>& i) override { f_.SetItems(n, i); }
  int ItemIndex(std::string_view n) const override { return f_.ItemIndex(n); }
  void SetItemIndex(std::string_view n, int i) override { Note(n); f_.SetItemIndex(n, i); }
  bool ItemChecked(std::string_view n, int i) const override { return f_.ItemChecked(n, i); }
  void SetItemChecked(std::string_view n, int i, bool c) override { f_.SetItemChecked(n, i, c); }
  int ColCount(std::string_view n) const override { return f_.ColCount(n); }
  int RowCount(std::string_view n) const override { return f_.RowCount(n); }
  void SetColCount(std::string_view n, int c) override { f_.SetColCount(n, c); }
  void SetRowCount(std::string_view n, int r) override { f_.SetRowCount(n, r); }
  std::string Cell(std::string_view n, int c, int r) const override { return f_.Cell(n, c, r); }
  // Each grid cell is noted on its own, so one grid can give many entries.
  void SetCell(std::string_view n, int c, int r, const std::string& t) override {
    Note(n, c, r);
    f_.SetCell(n, c, r, t);
  }
  std::string EditMask(std::string_view n) const override { return f_.EditMask(n); }
  void SetEditMask(std::string_view n, const std::string& m) override { f_.SetEditMask(n, m); }
  bool Enabled(std::string_view n) const override { return f_.Enabled(n); }
  void SetEnabled(std::string_view n, bool e) override { f_.SetEnabled(n, e); }
  bool Visible(std::string_view n) const override { return f_.Visible(n); }
  void SetVisible(std::string_view n, bool v) override { f_.SetVisible(n, v); }
  bool ReadOnly(std::string_view n) const override { return f_.ReadOnly(n); }
  void SetReadOnly(std::string_view n, bool r) override { f_.SetReadOnly(n, r); }
  void SetHandler(std::string_view n, ControlHandler h) override { f_.SetHandler(n, std::move(h)); }
  void DetachHandler(std::string_view n) override { f_.DetachHandler(n); }
  void AttachHandler(std::string_view n) override { f_.AttachHandler(n); }
  bool HandlerAttached(std::string_view n) const override { return f_.HandlerAttached(n); }
  void FireHandler(std::string_view n) override { f_.FireHandler(n); }

 private:
  // The key joins name, column and row with a separator character. Only the first insert of a key
  // adds an entry, so entries stay in first-set order and a control set twice is listed once.
  void Note(std::string_view n, int col = -1, int row = -1) {
    if (!recording) return;
    std::string key = std::string(n) + "\x1F" + std::to_string(col) + "," + std::to_string(row);
    if (seen_.insert(key).second) entries.push_back({std::string(n), col, row});
  }
  MemoryForm& f_;
  std::set<std::string> seen_;
};

// Messages go to stderr; questions are answered No, file dialogs cancelled.
class ConsoleDialogs final : public Dialogs {
 public:
  // Every message is printed. A Yes/No question returns No and every other kind returns Ok, so
  // nothing waits for input.
  MsgResult Message(const std::string& text, MsgIcon, MsgButtons buttons, bool) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
  }
  // Every file dialog returns as cancelled, with no file picked.
  std::optional<FileDialogResult> FileDialog(const FileDialogRequest&) override {
    return std::nullopt;
  }
};

// Read from the memory form after loading, so the printed value is the last one set, not the one
// present when the write was first noted.
std::string ValueText(const MemoryForm& f, const RecordingForm::Entry& e) {
  switch (f.Kind(e.name)) {
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      return f.Checked(e.name) ? "True" : "False";
    case ControlKind::Grid:
      return f.Cell(e.name, e.col, e.row);
    default:
      return f.Text(e.name);  // a list: its selected item's text
  }
}

// Linear search over ParameterControls. A name not found gives null, and that entry prints with an
// empty page, group and caption.
const ControlSpec* SpecOf(const std::string& name) {
  for (const ControlSpec& c : ParameterControls())
    if (c.name == name) return &c;
  return nullptr;
}

// The words beside a control; a grid cell is named by its row label, or by the grid, its row and
// its column header.
std::string CaptionOf(const ControlSpec* c, const RecordingForm::Entry& e) {
  // A control without a spec has no caption.
  if (c == nullptr) return {};
  if (e.col < 0) return c->caption;
  const auto row = static_cast<std::size_t>(e.row);
  const auto col = static_cast<std::size_t>(e.col);
  // A grid with a label column is named by its row's label alone, and by an empty string past the
  // last label. Otherwise, caption Tariffs, row 2 and column header Limit give "Tariffs, row 2,
  // Limit".
  if (!c->label_column.empty()) return row < c->label_column.size() ? c->label_column[row] : "";
  return c->caption + ", row " + std::to_string(e.row) + ", " +
         (col < c->header_row.size() ? c->header_row[col] : "");
}

int RunShow(const std::vector<std::string>& args) {
  Options opts(args);
  const bool advanced = opts.Flag("advanced");
  const bool json = opts.Flag("json");
  if (!opts.Unknown().empty() || opts.Positional().size() != 1) {
    std::fprintf(stderr, "usage: nord5-cli show FILE [--advanced] [--json]\n");
    return kExitUsage;
  }
  MemoryForm memory;
  // Controls, handlers and the cleared display are all set up before recording starts, so their
  // own writes are not listed.
  AddParameterControls(memory);
  RecordingForm form(memory);
  MeterImage working;
  ConsoleDialogs dialogs;
  ExchangeState state;
  ParameterContext ctx{form, working, dialogs, state, advanced};
  InstallParameterHandlers(ctx);
  ClearParameterDisplay(ctx);
  form.recording = true;
  // A file that LoadConfigurationFile refuses gives kExitRefused and no listing.
  if (!LoadConfigurationFile(ctx, opts.Positional()[0], working)) return kExitRefused;
  form.recording = false;
  std::string out = json ? "[" : "";
  for (const auto& e : form.entries) {
    std::string name = e.name;
    // A grid cell gets its coordinates in the name, column first: name[1,2] is column 1, row 2.
    if (e.col >= 0) name += "[" + std::to_string(e.col) + "," + std::to_string(e.row) + "]";
    const ControlSpec* spec = SpecOf(e.name);
    const std::string caption = CaptionOf(spec, e);
    if (json) {
      // out starts as "[", so a size above 1 marks every object after the first.
      out += (out.size() > 1 ? ",\n  " : "\n  ") + FlatJsonWriter()
                                                       .String("page", spec ? spec->page : "")
                                                       .String("group", spec ? spec->group : "")
                                                       .String("caption", caption)
                                                       .String("name", name)
                                                       .String("value", ValueText(memory, e))
                                                       .Text();
    } else {
      out += name + "\t" + caption + "\t" + ValueText(memory, e) + "\n";
    }
  }
  // With no recorded entries the output is just "[]".
  if (json) out += out.size() > 1 ? "\n]\n" : "]\n";
  std::fputs(out.c_str(), stdout);
  return kExitOk;
}

}  // namespace

NORD5_CLI_COMMAND("show",
                  "FILE [--advanced] [--json]  print the controls a configuration file fills",
                  RunShow);

}  // namespace nord5::cli
