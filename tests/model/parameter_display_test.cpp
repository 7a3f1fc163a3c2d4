/*
 * Tests ShowMeterImage and ClearParameterDisplay against a form fixture: each case builds an image
 * with SampleImage, patches configuration or coefficient values at fixed offsets, shows it, and
 * reads controls, grid cells, handler state and shared state flags back from the form. ShowAsRead
 * shows an image as read from the meter, while direct ShowMeterImage calls with ctx show other
 * images, such as one loaded from a file. Order matters: handlers are attached by the first show,
 * and a failed show keeps what an earlier show wrote into the later steps.
 */
#include "model/parameter_display.h"

#include <set>

#include "fixture.h"
#include "model/user_configuration.h"

namespace nord5 {
namespace {

using testing::FormFixture;
using testing::SampleImage;

class ShowMeterImageTest : public FormFixture {};

// "Nominal flow qp" of the "Actual" tab follows the meter's nominal flow code, on every firmware.
TEST_F(ShowMeterImageTest, ActualTabShowsTheNominalFlowCode) {
  // Both firmware values run the same checks, so the mapping from code to flow text must not
  // depend on firmware; the firmware goes into each failure message to tell the runs apart.
  for (const std::uint32_t firmware : {16051016u, 17042702u}) {
    MeterImage m = SampleImage(firmware);
    m.SetCfg<std::uint8_t>(231, 3);
    ShowAsRead(m);
    EXPECT_EQ(form.Text("cbFlowrateqQp"), "1.5 m3/h") << firmware;
    m.SetCfg<std::uint8_t>(231, 9);
    ShowAsRead(m);
    EXPECT_EQ(form.Text("cbFlowrateqQp"), "10.0 m3/h") << firmware;
  }
}

// Every expected text comes from the values SampleImage stores, so one show is checked across
// identity, masks, display, flow, dates, M-Bus, grids and temperature fields.
TEST_F(ShowMeterImageTest, FillsEveryGroupAndMarksTheConfigurationShown) {
  ShowAsRead(SampleImage());
  EXPECT_TRUE(state.NoConfiguration);
  EXPECT_EQ(form.Text("edManufactureNumber"), "0000ABCD");
  EXPECT_EQ(form.Text("textActDeviceID"), "12345678");
  EXPECT_EQ(form.Text("textActMBusAddr"), "17");
  EXPECT_TRUE(form.Checked("checkBox1_1"));   // user mask bit
  EXPECT_TRUE(form.Checked("checkBox1_9"));   // manufacturer mask bit (0x0105: items 1, 3, 9)
  EXPECT_TRUE(form.Checked("checkBox1_3"));
  EXPECT_FALSE(form.Checked("checkBox1_4"));
  EXPECT_TRUE(form.Checked("cbSwicthLCD"));
  EXPECT_FALSE(form.Checked("cbScrollLCD"));
  EXPECT_EQ(form.Text("comboBoxQP"), "1.5 m3/h");
  EXPECT_EQ(form.Text("textBoxP1D"), "0.976");
  EXPECT_EQ(form.Text("numericUpDown_yMonth"), "12");
  EXPECT_EQ(form.Text("numericUpDown_yDay"), "31");
  EXPECT_EQ(form.Text("numericUpDown_mDay"), "1");
  EXPECT_TRUE(form.Checked("cbMBusCreditsOff"));
  EXPECT_FALSE(form.Checked("cbMBusCreditsOn"));
  EXPECT_EQ(form.Cell("dataGridView_Q", 0, 1), "1.000E+2");
  EXPECT_EQ(form.Text("textBoxT0"), "-1234");
  EXPECT_EQ(form.Text("textBoxN"), "-3");
  EXPECT_EQ(form.Text("textBoxR1lo"), "1000.25");
  // 0.00385 has no exact float32 form, so the stored value prints as 0.00384999998; rounding it
  // for display would break this check.
  EXPECT_EQ(form.Cell("tempDataGridView", 1, 1), "0.00384999998") << "a float32 as it is";
}

// The hidden production options are applied by a save in advanced mode; a configuration shown
// while advanced mode was off must not leave them with their design-time values for that save.
TEST_F(ShowMeterImageTest, ProductionOptionsFollowEveryShow) {
  MeterImage m = SampleImage();
  m.SetCfg<std::uint16_t>(84, 0x01E2);
  // The point of the case is that the show happens with advanced mode off, so the test stops if
  // the fixture ever starts with it on.
  ASSERT_FALSE(ctx.advanced);
  ShowAsRead(m);
  EXPECT_FALSE(form.Checked("cbReverseMeasuring"));
  EXPECT_EQ(form.Text("cbBatteryLifeTime"), "15 year");
  EXPECT_EQ(form.Text("cbMeasuringTemperatures"), "From TOFF");
  EXPECT_TRUE(form.Checked("cbImpuls_outpts_On_Off"));
  EXPECT_TRUE(form.Checked("cbLCDmask"));
  EXPECT_FALSE(form.Checked("cbBatteryErrorOff"));
}

TEST_F(ShowMeterImageTest, AFileImageIsShownWithoutTouchingTheWorkingImage) {
  ShowAsRead(SampleImage());
  // The working image is copied before the file is shown, so any write-back into it from a control
  // handler shows up in the final comparison.
  const MeterImage before = image;
  MeterImage file = SampleImage();
  file.SetCfg<std::uint16_t>(186, 250);   // another increment, shown through the value field
  file.SetCfg<std::uint16_t>(84, 0x01E2);
  ctx.advanced = true;
  ASSERT_TRUE(ShowMeterImage(ctx, file));
  // The stored 250 appears as 0.25 in the value field.
  EXPECT_EQ(form.Text("PulseValuetextBox1"), "0.25");
  EXPECT_FALSE(form.Checked("cbReverseMeasuring")) << "the file's state, not the working image's";
  EXPECT_EQ(image, before) << "no handler ran while the show set the pulse controls";
}

TEST_F(ShowMeterImageTest, PulseHandlersComeWithTheFirstShow) {
  const auto& ch1 = PulseChannel(1);
  // Before any show the pulse handlers are not attached, so a click runs nothing.
  form.UserClick(ch1.out);
  EXPECT_EQ(form.Get(ch1.out).handler_runs, 0);
  ShowAsRead(SampleImage());
  form.UserClick(ch1.out);
  EXPECT_EQ(form.Get(ch1.out).handler_runs, 1);
}

TEST_F(ShowMeterImageTest, OldFirmwareKeepsTheListsAndTheirHandlers) {
  // The index set before the show must survive it, because an old firmware image does not refill
  // the flow list.
  form.SetItemIndex("comboBoxQP", 7);
  ShowAsRead(SampleImage(16010526));
  EXPECT_EQ(form.ItemIndex("comboBoxQP"), 7);
  EXPECT_TRUE(form.HandlerAttached("comboBoxQP"));
  EXPECT_TRUE(form.HandlerAttached("comboBoxEnergyUnit"));
  // Picking item 3 by hand runs the handler, which recalculates the grid to 1.500.
  form.UserSelect("comboBoxQP", 3);
  EXPECT_EQ(form.Cell("dataGridView3", 1, 1), "1.500") << "the grid is recalculated";
}

TEST_F(ShowMeterImageTest, AnUnshowableFlowTableEndsTheShowSilently) {
  MeterImage m = SampleImage();
  // This coefficient is set on m only, while the show just below uses a fresh SampleImage, so the
  // form is first filled by an image that can be shown.
  m.SetCoef<float>(0, 0.0f);  // Qx 0: the error 0/0 cannot be computed
  ShowAsRead(SampleImage());
  // The flag is cleared by hand so the failed show can be seen not to set it again.
  state.NoConfiguration = false;
  m.SetCfg<float>(4, 5.0f);
  EXPECT_FALSE(ShowMeterImage(ctx, m));
  EXPECT_FALSE(state.NoConfiguration);
  // No dialog may appear for this failure; the show just returns false.
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(form.Text("textBoxR1lo"), "1000.25") << "later steps keep their contents";
  EXPECT_TRUE(form.HandlerAttached(PulseChannel(1).vif)) << "step 12 already ran";
}

TEST_F(ShowMeterImageTest, ResetWritesPlaceholders) {
  ShowAsRead(SampleImage());
  // A mask stays on the field so the reset has to remove it before the placeholder text can be
  // written.
  form.Get("textBoxThreshold1").mask = "!00:00-00:00;1;_";
  int manufacturer_runs = 0;
  // The counter shows whether the reset writes its placeholder with the handler running or
  // detached.
  form.SetHandler("edManufacture1", [&] { ++manufacturer_runs; });
  state.DeviceJumper = 0x22;
  ClearParameterDisplay(ctx);
  EXPECT_FALSE(state.NoConfiguration);
  EXPECT_EQ(state.DeviceJumper, 0);
  EXPECT_EQ(form.Text("edManufacture1"), "XXX");
  EXPECT_EQ(manufacturer_runs, 0);
  EXPECT_TRUE(form.HandlerAttached("edManufacture1"));
  EXPECT_EQ(form.EditMask("textBoxThreshold1"), "");
  for (const char* name : {"textBoxThreshold1", "edPulseOutputValue", "textBoxR2hi",
                           "textBoxRref1_R1", "textActDeviceID", "textBoxTdw_Tup"})
    EXPECT_EQ(form.Text(name), "XXXXXX") << name;
  // Data rows of the flow grid get the placeholder, while row 0 keeps its header text.
  EXPECT_EQ(form.Cell("dataGridView_Q", 4, 17), "XXXXXX");
  EXPECT_EQ(form.Cell("dataGridViewCor", 0, 1), "XXXXXX");
  EXPECT_EQ(form.Cell("dataGridView_Q", 0, 0), "Qx") << "header row kept";
  EXPECT_EQ(form.Cell("tempDataGridView", 2, 4), "XXXXXX");
}

TEST(ParameterControls, EveryNameOnce) {
  std::set<std::string> seen;
  // insert returns false for a name already seen, which points the failure at the duplicate.
  for (const auto& s : ParameterControls()) EXPECT_TRUE(seen.insert(s.name).second) << s.name;
  MemoryForm form;
  AddParameterControls(form);
  EXPECT_TRUE(MissingParameterControls(form).empty());
}

}  // namespace
}  // namespace nord5
