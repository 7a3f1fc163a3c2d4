// What the engine tells an observer about the operations that change a meter: every whole
// configuration it reads, and how each writing operation ended. The meter history is built on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/meter_image.h"

namespace nord5 {

// The operations that write to a meter.
enum class MeterWrite : std::uint8_t {
  FullConfiguration = 0,
  UserConfiguration = 1,
  UserMenu = 2,
  PrimaryAddress = 3,
  Identification = 4,
  Time = 5,
  PulseStartValue1 = 6,
  PulseStartValue2 = 7,
  TestMode = 8,
  Memory = 9,
};

// "full configuration", "primary address", ...: the words the history uses for it.
const char* MeterWriteName(MeterWrite kind);
std::optional<MeterWrite> MeterWriteFromName(const std::string& name);

// Bytes the meter acknowledged at a memory address of its own (the configuration block starts at
// 1000h, the calibration block at FC00h): the primary address is one byte at 10E5h.
struct AcknowledgedBytes {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;
};

struct WriteOutcome {
  MeterWrite kind = MeterWrite::FullConfiguration;
  // Everything the operation sends was acknowledged.
  bool done = false;
  // Why not: the message the user saw ("Device can't answer"); empty when done.
  std::string reason;
  // What was written, in words ("address 17", "1250 counts", "2 bytes at 1080h").
  std::string detail;
  // The configuration read back at the end of the operation (full write, user configuration,
  // LCD menu, set time), when that read came in.
  std::optional<MeterImage> read_back;
  // A full configuration write: the image whose every byte was acknowledged.
  std::optional<MeterImage> written;
  // The single writes: the bytes they changed in the configuration.
  std::vector<AcknowledgedBytes> applied;
};

class WriteObserver {
 public:
  virtual ~WriteObserver() = default;
  // A whole configuration was read ("Read configuration"), outside any writing operation.
  virtual void ConfigurationRead(const MeterImage& image) = 0;
  // A writing operation has ended; its exchange had begun (the port was open).
  virtual void WriteEnded(const WriteOutcome& outcome) = 0;
};

}  // namespace nord5
