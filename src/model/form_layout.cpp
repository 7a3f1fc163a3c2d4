/*
 * Builds the list of every control the parameter procedures use, once, and either turns it into
 * form controls or checks a form against it. A local builder appends one spec per call and stamps
 * it with the page and group box set last. The order of Page, Group and add calls in Build
 * therefore decides both where a control sits and where it comes in the list. Pages may be entered
 * more than once. ParameterControls caches the list; AddParameterControls creates the controls on
 * an in-memory form, MissingParameterControls reports the names a form lacks, and
 * RadioGroupCaption gives the words for a whole radio group.
 */
#include "model/form_layout.h"

#include "model/advanced_grid.h"
#include "model/flow_coefficients.h"
#include "model/lcd_menu.h"
#include "model/temperature_coefficients.h"
#include "model/test_parameters.h"
#include "model/user_configuration.h"

namespace nord5 {
namespace {

// The text numeric fields hold before the first show or reset.
constexpr const char* kUnset = "- - - - - - ";

// Collects specs in call order. Each new spec takes the page and group box in force when it is
// added, so Page and Group must come before the controls that belong there.
class Builder {
 public:
  // For check boxes and radio buttons the text doubles as the caption; other kinds get their
  // caption later, through Caption or a direct assignment. The returned reference points into
  // specs_ and stays valid only until the next Add, because push_back may reallocate, so callers
  // finish with it first.
  ControlSpec& Add(std::string name, ControlKind kind, std::string text = {}) {
    ControlSpec s;
    s.name = std::move(name);
    s.kind = kind;
    s.text = std::move(text);
    s.page = page_;
    s.group = group_;
    if (kind == ControlKind::CheckBox || kind == ControlKind::RadioButton) s.caption = s.text;
    specs_.push_back(std::move(s));
    return specs_.back();
  }
  // Where the controls added next sit.
  void Page(std::string page) {
    page_ = std::move(page);
    // A new page starts with no group box, so a group of the previous page never carries over;
    // call Group after Page.
    group_.clear();
  }
  void Group(std::string group) { group_ = std::move(group); }
  // Edit fields start with kUnset unless a text is given, as for the archive days ("1") or the
  // manufacturer code ("XXX").
  ControlSpec& Edit(std::string name, std::string text = kUnset) {
    return Add(std::move(name), ControlKind::Edit, std::move(text));
  }
  ControlSpec& Check(std::string name, std::string caption, bool checked = false) {
    ControlSpec& s = Add(std::move(name), ControlKind::CheckBox, std::move(caption));
    s.checked = checked;
    return s;
  }
  // `group` is the radio group whose buttons uncheck each other, which is separate from the group
  // box set by Group. The tariff types, for example, sit in box "Tariff type" but in radio group
  // "gbTarifftype".
  ControlSpec& Radio(std::string name, std::string group, std::string caption = {},
                     bool checked = false) {
    ControlSpec& s = Add(std::move(name), ControlKind::RadioButton, std::move(caption));
    s.radio_group = std::move(group);
    s.checked = checked;
    return s;
  }
  // `index` is the item selected at start; lists get no text from Add and so no caption from it.
  ControlSpec& Combo(std::string name, std::vector<std::string> items, int index) {
    ControlSpec& s = Add(std::move(name), ControlKind::ComboBox);
    s.items = std::move(items);
    s.index = index;
    return s;
  }
  // `header` becomes row 0 of the grid; AddParameterControls writes it cell by cell with SetCell
  // after creating the grid.
  ControlSpec& Grid(std::string name, int cols, int rows, std::vector<std::string> header = {}) {
    ControlSpec& s = Add(std::move(name), ControlKind::Grid);
    s.cols = cols;
    s.rows = rows;
    s.header_row = std::move(header);
    return s;
  }
  // Moves the list out and leaves the builder's vector moved-from, so call it once, after the last
  // control.
  std::vector<ControlSpec> Take() { return std::move(specs_); }

 private:
  std::vector<ControlSpec> specs_;
  std::string page_, group_;
};

// The caption of an edit field or list, shown by the label `label` beside it.
ControlSpec& Caption(ControlSpec& s, std::string caption, std::string label = {}) {
  // Overwrites any caption Add took from the text; an empty `label` means no separate label shows
  // the caption.
  s.caption = std::move(caption);
  s.label = std::move(label);
  return s;
}

// The order of calls here is the order of ParameterControls(), so moving a block also moves its
// controls in that list and in any form built from it.
std::vector<ControlSpec> Build() {
  Builder b;
  // "Actual": live values (reset only here) and the identity fields.
  b.Page("Actual");
  b.Group("Counters");
  // `n + 2` skips the first two characters of the field name, so "edHeatingEnergy" gets the label
  // "lbHeatingEnergy". Names in this loop and the next two must start with a two-character prefix.
  for (auto [n, c] : {std::pair{"edHeatingEnergy", "Heating energy"},
                      {"edCoolingEnergy", "Cooling energy"},
                      {"edTariff1", "Tariff 1"},
                      {"edTariff2", "Tariff 2"},
                      {"edVolume", "Volume"},
                      {"edPulseInput1", "Pulse input 1"},
                      {"edPulseInput2", "Pulse input 2"}})
    Caption(b.Edit(n), c, std::string("lb") + (n + 2));
  b.Group("Status information");
  for (auto [n, c] : {std::pair{"edDeviceTime", "Device time"},
                      {"edWorkingTime", "Working time"},
                      {"edErrorFreeTime", "Error free time"},
                      {"edErrorDateAndTime", "Error date & time"},
                      {"edErrorCode", "Error code"}})
    Caption(b.Edit(n), c, std::string("lb") + (n + 2));
  b.Group("Sensors");
  for (auto [n, c] : {std::pair{"edTemperature1flow", "Temperature 1 (flow)"},
                      {"edTemperature2return", "Temperature 2 (return)"},
                      {"edTemperatureDiff", "Temperature difference"},
                      {"edFlow", "Flow"},
                      {"edPower", "Power"}})
    Caption(b.Edit(n), c, std::string("lb") + (n + 2));
  // "Nominal flow qp" shows the meter's nominal flow code, the same byte as "qp" of "VARME":
  // no caption here, so a comparison names that value once.
  b.Combo("cbFlowrateqQp", NominalFlowItems(), 0);
  b.Group("Pulse output");
  Caption(b.Edit("edPulseOutputValue"), "Pulse output value", "lbPulseOutputValue");
  // Shown on "Configuration", reset with the live values.
  b.Page("Configuration");
  b.Group("M-Bus credits");
  Caption(b.Edit("edOpticalCredits"), "Optical credits");
  Caption(b.Edit("edMBusCredits"), "M-Bus credits", "lbMBusCredits");
  b.Group("Pulse channel 2");
  Caption(b.Edit("edPulseWidth2"), "Pulse width").visible = false;
  // Back on "Actual" after the two Configuration fields, so these identity fields follow them in
  // the list while their page and groups match the earlier Actual controls.
  b.Page("Actual");
  b.Group("Counters");
  // `number` is used before the next Add, while the reference into the builder's list is still
  // valid; it is the only spec here marked read-only.
  ControlSpec& number = Caption(b.Edit("edManufactureNumber"), "Manufacturer number",
                                "lbManufactureNumber");
  number.read_only = true;
  b.Group("Status information");
  Caption(b.Edit("textActDeviceID"), "Device ID", "lbActDeviceID");
  Caption(b.Edit("textActMBusAddr"), "M-Bus address", "lbActMBusAddr");

  // "LCD Menu".
  b.Page("LCD Menu");
  // Each menu group gets a group control named MenuGroupName(g), added with no group box so it
  // does not sit inside itself. After it come the MenuItems() entries whose group is g, checked
  // and enabled as their start rules say. g = 2, for example, gives a box "Statistics" holding
  // only the group-2 items.
  for (int g = 1; g <= 3; ++g) {
    const char* group = g == 1 ? "Actual" : (g == 2 ? "Statistics" : "Configuration");
    b.Group({});
    b.Add(MenuGroupName(g), ControlKind::Group, group);
    b.Group(group);
    for (const auto& m : MenuItems()) {
      if (m.group != g) continue;
      ControlSpec& s = b.Check(m.Name(), m.caption, MenuItemCheckedAtStart(m));
      s.enabled = MenuItemEnabledAtStart(m);
    }
  }
  b.Group({});
  // kMenuLockBoxCount hidden check boxes with no caption, outside any group box.
  for (int i = 1; i <= kMenuLockBoxCount; ++i) b.Check(MenuLockBoxName(i), "").visible = false;

  // "Configuration": tariffs, reporting days, pulse channels, credits.
  b.Page("Configuration");
  b.Group("Tariffs");
  b.Check("checkBoxTarEn", "Tariff 1/2 enable");
  b.Group("Tariff type");
  // Six buttons, radioButtonTar1_1 to radioButtonTar1_6, share radio group gbTarifftype. Their
  // text stays empty and only the caption reads "Type 1" to "Type 6"; none is checked at start.
  for (int i = 1; i <= 6; ++i)
    b.Radio("radioButtonTar1_" + std::to_string(i), "gbTarifftype").caption =
        "Type " + std::to_string(i);
  b.Group("Tariff type 2");
  b.Radio("radioButtonTar2_1", "gbTarifftype2").caption = "Type 1";
  b.Radio("radioButtonTar2_2", "gbTarifftype2").caption = "Type 2";
  b.Group("Tariffs");
  Caption(b.Combo("comboBoxTriger1", TriggerItems(), 0), "Trigger 1", "lbcomboBoxTriger1");
  Caption(b.Combo("comboBoxTriger2", TriggerItems(), 0), "Trigger 2", "lbcomboBoxTriger2");
  Caption(b.Combo("comboBoxTarSrc1", CounterItems(), 0), "Tariff 1 counter", "lbcomboBoxTarSrc1");
  Caption(b.Combo("comboBoxTarSrc2", CounterItems(), 0), "Tariff 2 counter", "lbcomboBoxTarSrc2");
  Caption(b.Edit("textBoxThreshold1"), "Threshold 1", "lbThreshold1");
  Caption(b.Edit("textBoxThreshold2"), "Threshold 2", "lbtextBoxThreshold2");
  b.Group({});
  b.Add("cbArchive", ControlKind::Group, "Archive");
  b.Group("Archive");
  // The archive days start at "1" instead of the unset marker.
  Caption(b.Edit("numericUpDown_yMonth", "1"), "Yearly set month", "lbnumericUpDown_yMonth");
  Caption(b.Edit("numericUpDown_yDay", "1"), "Yearly set day", "lbnumericUpDown_yDay");
  Caption(b.Edit("numericUpDown_mDay", "1"), "Monthly set day", "lbnumericUpDown_mDay");
  // Indexed by position in a channel's source list; positions 3 and 4, the two tariff energies,
  // are hidden below.
  static const char* const kSourceCaptions[7] = {"Heating energy",  "Cooling energy",
                                                 "Medium volume",   "Tarrif 1 energy",
                                                 "Tarrif 2 energy", "L1", "L2"};
  // Each channel gets a group control gbPulsChannelN with no box of its own. Its name is also the
  // radio group of the Input/Output pair, with Input checked. An output-source group control
  // likewise names the radio group of the source buttons, and the rest sit in box "Pulse channel
  // N". The unit and value labels are added as controls and are also named as the labels of the
  // list and field they caption.
  for (int ch = 1; ch <= 2; ++ch) {
    const PulseChannelNames& n = PulseChannel(ch);
    const std::string group = "gbPulsChannel" + std::to_string(ch);
    const std::string sources = "gbOutputSourceX" + std::to_string(ch);
    const std::string caption = "Pulse channel " + std::to_string(ch);
    b.Group({});
    b.Add(group, ControlKind::Group);
    b.Group(caption);
    b.Add(sources, ControlKind::Group);
    b.Radio(n.in, group, "Input", true);
    b.Radio(n.out, group, "Output");
    for (std::size_t i = 0; i < n.sources.size(); ++i)
      b.Radio(n.sources[i], sources, kSourceCaptions[i]).visible = !(i == 3 || i == 4);
    b.Add(n.vif_label, ControlKind::Label);
    Caption(b.Combo(n.vif, DesignTimeVifItems(), 0), "Pulse unit", n.vif_label);
    b.Add(n.value_label, ControlKind::Label);
    Caption(b.Edit(n.value), "Pulse value", n.value_label);
    b.Add(n.set_button, ControlKind::Button, "Set");
  }
  // Reusing channel 1's box name places this hidden field with that channel's controls.
  b.Group("Pulse channel 1");
  Caption(b.Edit("textBoxP1D"), "Pulse width").visible = false;
  b.Group({});
  b.Add("gbDisableMBusCredits", ControlKind::Group);
  b.Group("M-Bus credits");
  b.Radio("cbMBusCreditsOn", "gbDisableMBusCredits", "On", true);
  b.Radio("cbMBusCreditsOff", "gbDisableMBusCredits", "Off");

  // "Manufacture": manufacturer code, flow calibration, temperatures, test parameters.
  b.Page("Manufacture");
  Caption(b.Edit("edManufacture1", "XXX"), "Manufacturer code", "lbManufacture1");
  // Hidden and empty, unlike the visible code field that starts at "XXX".
  b.Edit("edManufacture", "").visible = false;
  // The part after the slash names the inner tab within "Manufacture".
  b.Page("Manufacture / Floatrate");
  // Both flow grids have 5 columns and kFlowGridRows rows, with row 0 taken by the headers;
  // ClearParameterDisplay later fills only the rows from 1 on.
  b.Grid(kGridQ, 5, kFlowGridRows, GridHeaders(kGridQ)).caption = "Flow calibration";
  b.Grid(kGridQt, 5, kFlowGridRows, GridHeaders(kGridQt)).caption = "Flow calibration (T)";
  b.Group("Calculator");
  b.Grid(kGridCor, 3, kFlowGridRows, GridHeaders(kGridCor)).caption = "Calculator";
  b.Group("Coefficients");
  // Here the label keeps the whole field name: "textBoxQf" gets "lbtextBoxQf".
  for (auto [n, c] : {std::pair{"textBoxQf", "Qf"}, {"textBoxQfT", "QfT"}, {"textBoxQz", "Qz"},
                      {"textBoxQzT", "QzT"}, {"textBoxRE", "RE"}, {"textBoxRET", "RET"},
                      {"textBoxT0", "T0"}, {"textBoxdTo", "dT0"}, {"textBoxN", "N"}})
    Caption(b.Edit(n), c, std::string("lb") + n);
  b.Group("Transit times");
  for (auto [n, c] : {std::pair{"textBoxTOFsum", "Tup+Tdw (safe)"}, {"textBoxTup", "Tup"},
                      {"textBoxTdw", "Tdw"}, {"textBoxTdw_Tup", "Tdw-Tup"}})
    Caption(b.Edit(n), c, std::string("lb") + n);
  b.Group("Medium");
  b.Radio("radioButton_rhoT1", "rho", "Flow pipe (T1)", true);
  b.Radio("radioButton_rhoT2", "rho", "Return pipe (T2)");
  b.Check("checkBoxCFG_HEAT_ONLY", "HEATING ONLY");
  b.Combo("comboBoxMediumCFG", MediumItems(), 0).caption = "Medium";
  b.Radio("flow_linear", "flow_extrapolation", "linear  extrapolation", true);
  b.Radio("flow_limited", "flow_extrapolation", "limited extrapolation");
  b.Group("Calculator");
  b.Add("btCalculate", ControlKind::Button, "Calculate");
  b.Add("btSet", ControlKind::Button, "Set");
  b.Page("Manufacture / Temperatures");
  b.Group("Sensors");
  // These sensor limits get a caption but no label component.
  for (auto [n, c] : {std::pair{"textBoxR1lo", "R1lo"}, {"textBoxR1hi", "R1hi"},
                      {"textBoxR2lo", "R2lo"}, {"textBoxR2hi", "R2hi"},
                      {"textBoxT_DIFF_START", "dTstart"}, {"textBoxT_DIFF_MIN", "dTmin"},
                      {"textBoxT_DIFF_MAX", "dTmax"}, {"textBoxTEMP_MIN", "Tmin"},
                      {"textBoxTEMP_MAX", "Tmax"}})
    Caption(b.Edit(n), c);
  // Listed so a form has them, but hidden and disabled.
  for (const char* n : ReferenceRatioFields()) {
    ControlSpec& s = b.Edit(n);
    s.visible = false;
    s.enabled = false;
  }
  b.Group({});
  // Row 0 holds the headers; ClearParameterDisplay resets rows 1 to 4, columns 0 to 2.
  b.Grid(kGridTemp, 3, 5, GridHeaders(kGridTemp)).caption = "Temperature calibration";
  b.Group("Extrapolation");
  b.Radio("temp_linear", "temp_extrapolation", "linear  extrapolation", true).visible = false;
  b.Radio("temp_limited", "temp_extrapolation", "limited extrapolation").visible = false;
  {
    b.Page("Manufacture / Test parameters");
    b.Group({});
    // A check list named kTestParameterList, whose items come from TestParameterItems().
    ControlSpec& s = b.Add(kTestParameterList, ControlKind::CheckList);
    s.items = TestParameterItems();
    s.caption = "Test parameters";
  }

  // "VARME": lists and grid of the flow range and energy unit coefficients; the hidden
  // auto-configuration group with the production options.
  b.Page("VARME");
  b.Group("Flow range and energy unit");
  Caption(b.Combo("comboBoxQP", NominalFlowItems(), 0), "qp", "lbcomboBoxQP");
  // Starts on the second item (index 1), unlike the other lists on this page.
  Caption(b.Combo("comboBoxEnergyUnit", EnergyUnitItems(), 1), "energy unit",
          "lbcomboBoxEnergyUnit");
  Caption(b.Combo("cbDinamicRange", DynamicRangeItems(), 0), "Dinamic range", "lbDinamicRange");
  {
    // No header row. Column 0 of each row carries the label of the matching AdvancedRows() entry,
    // and AddParameterControls writes those labels.
    ControlSpec& s = b.Grid(kAdvancedGrid, 2, kAdvancedRows);
    for (const auto& r : AdvancedRows()) s.label_column.emplace_back(r.label);
  }
  b.Group("Auto configuration");
  // The text stays empty and only the caption is set afterwards, so a form built from the list
  // gets no text for these boxes while the layout still names them.
  for (auto [n, c] : {std::pair{"cbSwicthLCD", "Switch LCD"}, {"cbScrollLCD", "Scroll LCD"}}) {
    ControlSpec& s = b.Check(n, "");
    s.visible = false;
    s.caption = c;
  }
  // The hidden production options, all set by ShowProductionOptions. The list items must keep the
  // index order it relies on: "From TOFF" is 1 and "With termpmeter" is 2; "15 year" is 1 and "16
  // year" is 2.
  b.Check("cbImpuls_outpts_On_Off", "Impuls outpts On/Off:", true).visible = false;
  Caption(b.Combo("cbMeasuringTemperatures", {"Off", "From TOFF", "With termpmeter"}, 0),
          "Measuring temperatures", "lbMeasuringTemperatures")
      .visible = false;
  b.Check("cbLCDmask", "LCD mask:", true).visible = false;
  b.Check("cbBatteryErrorOff", "Battery error On/off:", true).visible = false;
  Caption(b.Combo("cbBatteryLifeTime", {"11 year", "15 year", "16 year"}, 0), "Battery life time",
          "lbBatteryLifeTime")
      .visible = false;
  b.Check("cbReverseMeasuring", "Reverse measuring On/Off:", true).visible = false;
  return b.Take();
}

}  // namespace

const std::vector<ControlSpec>& ParameterControls() {
  // Built on the first call only, as a function-local static; every call returns that same list.
  static const std::vector<ControlSpec> specs = Build();
  return specs;
}

// Linear search of a fixed table. A name not in it comes back unchanged: "rho" gives "Density
// from", but "xyz" gives "xyz".
std::string RadioGroupCaption(const std::string& g) {
  static const std::pair<const char*, const char*> kCaptions[] = {
      {"gbTarifftype", "Tariff type"},
      {"gbTarifftype2", "Tariff type 2"},
      {"gbPulsChannel1", "Direction"},
      {"gbPulsChannel2", "Direction"},
      {"gbOutputSourceX1", "Output source"},
      {"gbOutputSourceX2", "Output source"},
      {"gbDisableMBusCredits", "M-Bus credits"},
      {"rho", "Density from"},
      {"flow_extrapolation", "Extrapolation"},
      {"temp_extrapolation", "Extrapolation"},
  };
  for (auto [name, caption] : kCaptions)
    if (g == name) return caption;
  return g;
}

// Creates each control in list order through the form method for its kind. Radio buttons get their
// radio group, checked state and text; lists get their items and start index; grids get their
// size; any other kind gets its text and checked state. Page, group, caption and label are not
// passed to the form.
void AddParameterControls(MemoryForm& form) {
  for (const auto& s : ParameterControls()) {
    MemoryForm::Control* c = nullptr;
    switch (s.kind) {
      case ControlKind::RadioButton: c = &form.AddRadio(s.name, s.radio_group, s.checked, s.text); break;
      case ControlKind::ComboBox: c = &form.AddCombo(s.name, s.items, s.index); break;
      case ControlKind::Grid: c = &form.AddGrid(s.name, s.cols, s.rows); break;
      case ControlKind::CheckList: c = &form.AddCheckList(s.name, s.items); break;
      default:
        c = &form.Add(s.name, s.kind, s.text);
        c->checked = s.checked;
        break;
    }
    c->enabled = s.enabled;
    c->visible = s.visible;
    c->read_only = s.read_only;
    // Non-grid specs have empty header and label vectors, so these loops do nothing for them;
    // headers go to row 0, labels to column 0.
    for (std::size_t col = 0; col < s.header_row.size(); ++col)
      form.SetCell(s.name, static_cast<int>(col), 0, s.header_row[col]);
    for (std::size_t row = 0; row < s.label_column.size(); ++row)
      form.SetCell(s.name, 0, static_cast<int>(row), s.label_column[row]);
  }
}

// Returns the missing names in list order; a form holding every name gives an empty vector.
std::vector<std::string> MissingParameterControls(const FormView& form) {
  std::vector<std::string> missing;
  for (const auto& s : ParameterControls())
    if (!form.Has(s.name)) missing.push_back(s.name);
  return missing;
}

}  // namespace nord5
