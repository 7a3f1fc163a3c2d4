/*
 * Lists the fields a technician would see for a meter image and compares two images through those
 * lists. ShownFields runs the parameter pages' own controls and handlers on an in-memory form,
 * shows a copy of the image there with inner check sums refreshed, and reads every control back as
 * rows in ParameterControls() order. CompareImages pairs the two row lists by position. Only when
 * no shown value differs does it fall back to a byte-by-byte listing of the refreshed images.
 * ReadConfigurationImage makes the length and check-sum checks before an image is compared.
 */
#include "history/config_compare.h"

#include <cstdio>
#include <map>

#include "foundation/atomic_file.h"
#include "foundation/dialogs.h"
#include "foundation/exchange_state.h"
#include "foundation/memory_form.h"
#include "model/form_layout.h"
#include "model/model_context.h"
#include "model/parameter_display.h"
#include "model/texts.h"

namespace nord5 {
namespace {

// The show procedure asks nothing; should it, the answer is No and nothing is shown.
class QuietDialogs final : public Dialogs {
 public:
  // Any Ok-only message is acknowledged and any question is answered No, so a handler that would
  // ask first takes its No branch and building the rows never waits for a user.
  MsgResult Message(const std::string&, MsgIcon, MsgButtons buttons, bool) override {
    return buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::No;
  }
  // The file dialog is always cancelled.
  std::optional<FileDialogResult> FileDialog(const FileDialogRequest&) override {
    return std::nullopt;
  }
};

// "1.1 Error code && Time" is written for the menu file; on the page it reads with one "&".
std::string Plain(const std::string& caption) {
  // Each "&&" collapses to one "&" and a lone "&" stays as it is, so "A && B & C" becomes "A & B &
  // C".
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    out.push_back(caption[i]);
    if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] == '&') ++i;
  }
  return out;
}

// Upper-case hexadecimal, zero-padded to at least `digits`: Hex(5, 2) is "05" and Hex(0x1A0, 3) is
// "1A0". Wider values are not cut.
std::string Hex(unsigned v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, v);
  return text;
}

// "Err old [%]" -> "%".
std::string UnitOf(const std::string& header) {
  // The "]" is searched for only after the "[", so a stray "]" before it is not matched. A header
  // without brackets gives an empty unit.
  const auto open = header.find('[');
  const auto close = header.find(']', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return {};
  return header.substr(open + 1, close - open - 1);
}

// The header without its unit: "Err old [%]" becomes "Err old", and a header with no " [" is
// returned whole.
std::string HeaderWords(const std::string& header) {
  const auto open = header.find(" [");
  return open == std::string::npos ? header : header.substr(0, open);
}

}  // namespace

std::vector<ShownField> ShownFields(const MeterImage& image) {
  MemoryForm form;
  AddParameterControls(form);
  MeterImage working;
  QuietDialogs dialogs;
  ExchangeState state;
  ParameterContext ctx{form, working, dialogs, state, true};
  InstallParameterHandlers(ctx);
  ClearParameterDisplay(ctx);
  // Only a copy gets its inner check sums refreshed, so the caller's image is left unchanged.
  MeterImage shown = image;
  RefreshInnerCrcs(shown);
  ShowMeterImage(ctx, shown);

  std::vector<ShownField> out;
  // The firmware version comes first and is read from the image itself, not from a control.
  out.push_back({"VARME", "", "Firmware version", "lbVersija",
                 std::to_string(image.FirmwareVersion()), ""});
  // Marks each radio group once it is listed, so a group yields one row at the position of its
  // first button.
  std::map<std::string, bool> radio_done;
  for (const ControlSpec& c : ParameterControls()) {
    switch (c.kind) {
      case ControlKind::Edit:
      case ControlKind::ComboBox:
        if (c.caption.empty()) break;
        out.push_back({c.page, c.group, c.caption, c.name, form.Text(c.name), ""});
        break;
      case ControlKind::CheckBox:
        if (c.caption.empty()) break;
        out.push_back({c.page, c.group, Plain(c.caption), c.name,
                       form.Checked(c.name) ? "on" : "off", ""});
        break;
      case ControlKind::RadioButton: {
        // A group of radio buttons is one field: the caption of the button that is on.
        if (radio_done[c.radio_group]) break;
        radio_done[c.radio_group] = true;
        // The value stays "none" when no button in the group is checked. If several are checked,
        // the last one in control order wins. A button without a caption is reported by its name.
        std::string value = "none";
        for (const ControlSpec& r : ParameterControls())
          if (r.kind == ControlKind::RadioButton && r.radio_group == c.radio_group &&
              form.Checked(r.name))
            value = r.caption.empty() ? r.name : r.caption;
        out.push_back({c.page, c.group, RadioGroupCaption(c.radio_group), c.radio_group, value,
                       ""});
        break;
      }
      case ControlKind::Grid: {
        // A grid with a label column is read as label and value pairs. Rows beyond the label list
        // are skipped.
        if (!c.label_column.empty()) {
          // The advanced grid: a label in column 0, the value in column 1.
          for (int row = 0; row < c.rows && row < static_cast<int>(c.label_column.size()); ++row)
            out.push_back({c.page, c.group, c.label_column[static_cast<std::size_t>(row)],
                           c.name + "[1," + std::to_string(row) + "]", form.Cell(c.name, 1, row),
                           ""});
          break;
        }
        // Row 0 holds the headers, so data starts at row 1. A column past header_row gets an empty
        // header, and so no unit.
        for (int row = 1; row < c.rows; ++row)
          for (int col = 0; col < c.cols; ++col) {
            const std::string header =
                col < static_cast<int>(c.header_row.size()) ? c.header_row[static_cast<std::size_t>(col)] : "";
            out.push_back({c.page, c.group,
                           c.caption + ", row " + std::to_string(row) + ", " + HeaderWords(header),
                           c.name + "[" + std::to_string(col) + "," + std::to_string(row) + "]",
                           form.Cell(c.name, col, row), UnitOf(header)});
          }
        break;
      }
      case ControlKind::CheckList:
        for (std::size_t i = 0; i < c.items.size(); ++i)
          out.push_back({c.page, c.group, c.items[i], c.name + "[" + std::to_string(i) + "]",
                         form.ItemChecked(c.name, static_cast<int>(i)) ? "on" : "off", ""});
        break;
      default:
        break;
    }
  }
  return out;
}

std::vector<FieldDifference> CompareImages(const MeterImage& a, const MeterImage& b) {
  std::vector<FieldDifference> out;
  const auto fa = ShownFields(a);
  const auto fb = ShownFields(b);
  // Pairing by index lines up because both lists walk the same control table. The loop stops at
  // the shorter list, and the caption and unit come from `a`.
  for (std::size_t i = 0; i < fa.size() && i < fb.size(); ++i)
    if (fa[i].value != fb[i].value)
      out.push_back({fa[i].page, fa[i].group, fa[i].caption, fa[i].name, fa[i].unit, fa[i].value,
                     fb[i].value});
  // Differences in shown fields take precedence. Raw bytes are listed only when every shown value
  // matches.
  if (!out.empty()) return out;
  // Nothing shown differs: name the bytes that do (the image check value aside).
  MeterImage ra = a, rb = b;
  // Both copies get check sums recomputed from their content, matching what ShownFields compared.
  RefreshInnerCrcs(ra);
  RefreshInnerCrcs(rb);
  int listed = 0, more = 0;
  // Stopping before kImageCrcOffset leaves the whole-image check value out of the comparison.
  for (std::size_t i = 0; i < kImageCrcOffset; ++i) {
    if (ra.bytes[i] == rb.bytes[i]) continue;
    // After 32 listed bytes, the rest are only counted for the summary row.
    if (listed == 32) {
      ++more;
      continue;
    }
    ++listed;
    const bool cfg = i >= kCfgOffset && i < kCoefOffset;
    // Bytes below kCfgOffset are named as firmware version bytes. Bytes in [kCfgOffset,
    // kCoefOffset) are named by their Cfg offset in two hex digits, and the rest by their Coef
    // offset in three. For example, i = kCoefOffset + 416 gives "Coef 1A0h".
    const std::string where = i < kCfgOffset ? "Firmware version byte " + std::to_string(i)
                              : cfg          ? "Cfg " + Hex(static_cast<unsigned>(i - kCfgOffset), 2) + "h"
                                             : "Coef " + Hex(static_cast<unsigned>(i - kCoefOffset), 3) + "h";
    out.push_back({"", "Not shown on the pages", where, "", "", Hex(ra.bytes[i], 2),
                   Hex(rb.bytes[i], 2)});
  }
  if (more > 0)
    out.push_back({"", "Not shown on the pages", std::to_string(more) + " more bytes differ", "",
                   "", "", ""});
  return out;
}

std::optional<MeterImage> ReadConfigurationImage(const std::string& path, std::string& error) {
  // Anything that does not yield exactly kImageSize bytes, an unreadable file included, is
  // reported as a wrong length.
  const auto bytes = ReadRegularFile(path, kImageSize);
  if (!bytes || bytes->size() != kImageSize) {
    error = texts::kWrongFileLength;
    return std::nullopt;
  }
  MeterImage image;
  std::copy(bytes->begin(), bytes->end(), image.bytes.begin());
  // Only the whole-image check value stored at kImageCrcOffset is checked here, not the inner
  // check sums.
  if (ImageCrc(image) != image.Get<std::uint16_t>(kImageCrcOffset)) {
    error = texts::kBadFileCrc;
    return std::nullopt;
  }
  return image;
}

}  // namespace nord5
