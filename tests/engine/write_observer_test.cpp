// What the engine tells the meter history: one outcome per writing operation whose exchange
// began, with its result, reason and the bytes the meter acknowledged; nothing for reads and for
// operations refused before anything was sent.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "sim/virtual_meter.h"

namespace nord5::test {
namespace {

// Keeps every outcome in the order it arrives and counts configuration reads, so the test can
// require exactly one outcome per write and no separate read for a read-back.
class RecordingObserver final : public WriteObserver {
 public:
  void ConfigurationRead(const MeterImage&) override { ++reads; }
  void WriteEnded(const WriteOutcome& o) override { outcomes.push_back(o); }
  int reads = 0;
  std::vector<WriteOutcome> outcomes;
};

// One row of the table: the meter's options, a setup that fills the host inputs or the wire before
// the call, and the operation to start; the expected fields below are checked only when reported
// is true.
struct OutcomeCase {
  const char* name;
  sim::MeterOptions meter;
  std::function<void(EngineBench&)> setup;
  std::function<void(TProtocolEngine&)> start;
  // Expected: no outcome at all, or one with these fields.
  bool reported;
  bool done;
  std::string reason;
  std::string detail;
  std::vector<AcknowledgedBytes> applied;
  bool read_back;
};

TEST(WriteObserverTest, EachWritingOperationEndsWithOneOutcome) {
  sim::MeterOptions user_mode;
  user_mode.mode = 0x00;
  sim::MeterOptions mute;
  // A meter that never answers, which the table expects to end the full write with "Device can't
  // answer".
  mute.mute = true;
  auto none = [](EngineBench&) {};
  const OutcomeCase cases[] = {
      {"read configuration is no write", {}, none,
       [](TProtocolEngine& e) { e.ReadConfiguration(); }, false, false, "", "", {}, false},
      {"primary address", {},
       [](EngineBench& b) { b.host.inputs.MBusAddrText = "17"; },
       [](TProtocolEngine& e) { e.SetPrimaryAddress(); }, true, true, "", "address 17",
       {{0x10E5, {17}}}, false},
      {"identification", {},
       [](EngineBench& b) { b.host.inputs.DeviceIdText = "87654321"; },
       [](TProtocolEngine& e) { e.SetIdentification(); }, true, true, "", "87654321",
       {{0x10E0, {0x21, 0x43, 0x65, 0x87}}}, false},
      {"raw memory, 2 bytes", {},
       [](EngineBench& b) {
         // Address and value are both read as hex: 1234h over 2 bytes reaches the meter low byte
         // first, as {0x34, 0x12} at 10E4h.
         b.host.inputs.MemAddrText = "10E4";
         b.host.inputs.MemAddrHex = true;
         b.host.inputs.MemBytes = 2;
         b.host.inputs.MemValueText = "1234";
         b.host.inputs.MemDataHex = true;
       },
       [](TProtocolEngine& e) { e.WriteMemory(); }, true, true, "", "2 bytes at 10E4h: 1234h",
       {{0x10E4, {0x34, 0x12}}}, false},
      {"set time reads the configuration back", {},
       [](EngineBench& b) { b.host.inputs.TimeCorrection = 1; },
       [](TProtocolEngine& e) { e.SetTime(); }, true, true, "", "local time", {}, true},
      {"full write reads back", {}, none,
       [](TProtocolEngine& e) { e.WriteConfigurationWithModeCheck(); }, true, true, "", "", {},
       true},
      {"mode check answered No", user_mode, none,
       [](TProtocolEngine& e) { e.WriteConfigurationWithModeCheck(); }, true, false,
       "Check manufacturer jumper", "", {}, false},
      {"silent meter", mute, none,
       [](TProtocolEngine& e) { e.WriteConfigurationWithModeCheck(); }, true, false,
       "Device can't answer", "", {}, false},
      {"identification refused before sending", {},
       [](EngineBench& b) { b.host.inputs.DeviceIdText = "xyz"; },
       [](TProtocolEngine& e) { e.SetIdentification(); }, false, false, "", "", {}, false},
      {"port that cannot be opened", {},
       [](EngineBench& b) {
         // Opening fails before anything is sent, so this case expects no outcome at all.
         b.wire.can_open = false;
         b.host.inputs.MBusAddrText = "17";
       },
       [](TProtocolEngine& e) { e.SetPrimaryAddress(); }, false, false, "", "", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineBench bench;
    // A new bench and meter for each case, so an outcome or an open port from one case cannot
    // carry into the next.
    sim::VirtualMeter meter(c.meter, bench.clock);
    bench.wire.responder = MeterResponder(meter);
    RecordingObserver observer;
    bench.engine->SetWriteObserver(&observer);
    // Queued before the operation starts so that a mode-check question finds its answer; cases
    // that never ask leave it unused.
    bench.host.dialogs.QueueAnswer(MsgResult::No);  // the mode check question, if asked
    c.setup(bench);
    c.start(*bench.engine);
    bench.RunUntilIdle();
    // Every case, including refusals and a silent meter, must leave the port closed once the
    // engine is idle.
    ASSERT_FALSE(bench.port->IsOpen());
    if (!c.reported) {
      EXPECT_TRUE(observer.outcomes.empty());
      continue;
    }
    // Exactly one, so an operation that reports twice fails here.
    ASSERT_EQ(observer.outcomes.size(), 1u);
    const WriteOutcome& o = observer.outcomes[0];
    EXPECT_EQ(o.done, c.done);
    EXPECT_EQ(o.reason, c.reason);
    EXPECT_EQ(o.detail, c.detail);
    // Sizes are asserted before the loop indexes both vectors with the same i.
    ASSERT_EQ(o.applied.size(), c.applied.size());
    for (std::size_t i = 0; i < c.applied.size(); ++i) {
      EXPECT_EQ(o.applied[i].address, c.applied[i].address);
      EXPECT_EQ(o.applied[i].bytes, c.applied[i].bytes);
    }
    // A read-back is expected only where the case sets read_back, here after setting the time and
    // after the full write.
    EXPECT_EQ(o.read_back.has_value(), c.read_back);
    // A read-back is reported with the write, not as a read of its own.
    EXPECT_EQ(observer.reads, 0);
  }
}

}  // namespace
}  // namespace nord5::test
