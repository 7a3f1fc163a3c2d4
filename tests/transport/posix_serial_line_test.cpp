// The termios line over a real pseudo-terminal pair: the test holds the master side, the line
// under test opens the slave by its path.
#include "transport/platform/posix/posix_serial_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/settings.h"
#include "foundation/timers.h"
#include "temp_dir.h"
#include "transport/comm_port.h"
#include "transport/port_list.h"

namespace nord5 {
namespace {

// Holds the master side of a fresh pseudo-terminal pair for each test; each PosixSerialLine under
// test opens the slave through slave_path_, so the test can see everything the line sends and
// inject what it receives.
class PtyLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The master is non-blocking so ReadMaster's read returns at once when nothing is waiting, and
    // O_NOCTTY keeps the test process from taking the terminal as its controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master_, 0);
    // grantpt and unlockpt must both succeed before the slave path can be opened at all.
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    // ptsname returns a static buffer, so the path is copied into a string at once.
    slave_path_ = ::ptsname(master_);
  }
  void TearDown() override {
    // A test may close the master itself and set master_ to -1, which skips the second close here.
    if (master_ >= 0) ::close(master_);
  }

  // Waits (bounded) until `fd` is readable; the pty moves bytes to the other side asynchronously.
  static bool WaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    // A two-second bound keeps a missing byte from hanging the test; a timeout or error returns
    // false.
    return ::poll(&p, 1, 2000) == 1 && (p.revents & POLLIN) != 0;
  }
  std::vector<std::uint8_t> ReadMaster(std::size_t want) {
    std::vector<std::uint8_t> got;
    std::uint8_t buf[4096];
    // Reading stops at want bytes or at the first two-second gap, so a short delivery shows up as
    // a failed comparison rather than a hang.
    while (got.size() < want && WaitReadable(master_)) {
      const ssize_t n = ::read(master_, buf, sizeof buf);
      // With the master non-blocking, a read that finds nothing gives -1, which also ends the
      // loop.
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
    }
    return got;
  }

  int master_ = -1;
  std::string slave_path_;
};

TEST_F(PtyLineTest, AppliesEverySettingInRawModeWithoutFlowControl) {
  PosixSerialLine line;
  ASSERT_TRUE(line.Open(slave_path_));
  // A pseudo-terminal has no modem lines, and the line reports that.
  EXPECT_TRUE(line.NoModemLines());

  struct Case {
    LineSettings settings;
    speed_t speed;
    // The expected termios values: the speed constant, whether CSTOPB is set, and the parity bits.
    bool two_stop;
    tcflag_t parity_flags;  // PARODD | CMSPAR as they must read back
  };
  // A pseudo-terminal always reports 8 data bits without parity enable; the odd and constant
  // parity bits are kept as written and show which parity was chosen.
  const Case cases[] = {
      {{TBaudRate::br_2400, TBits::bt_8, TStopBits::sb_1, TParity::pr_Even}, B2400, false, 0},
      {{TBaudRate::br_300, TBits::bt_7, TStopBits::sb_2, TParity::pr_Odd}, B300, true, PARODD},
      {{TBaudRate::br_9600, TBits::bt_5, TStopBits::sb_1, TParity::pr_Mark},
       B9600,
       false,
       PARODD | CMSPAR},
      {{TBaudRate::br_115200, TBits::bt_8, TStopBits::sb_2, TParity::pr_Space},
       B115200,
       true,
       CMSPAR},
      {{TBaudRate::br_57600, TBits::bt_6, TStopBits::sb_1, TParity::pr_None}, B57600, false, 0},
  };
  for (const Case& c : cases) {
    // The baud ordinal labels each case in failure output.
    SCOPED_TRACE(static_cast<int>(c.settings.BaudRate));
    ASSERT_TRUE(line.Apply(c.settings));
    termios t{};
    // One Apply after another on the same open line, so each case also checks that nothing from
    // the case before it is left over.
    ASSERT_EQ(::tcgetattr(master_, &t), 0);  // the slave's settings
    EXPECT_EQ(::cfgetospeed(&t), c.speed);
    EXPECT_EQ(::cfgetispeed(&t), c.speed);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parity_flags);
    // Every case must come out raw: no hardware or software flow control, modem status ignored
    // through CLOCAL, no input translation, canonical mode, echo or signals, and no output
    // processing.
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | INPCK | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
  }
}

TEST_F(PtyLineTest, RefusesOneAndAHalfStopBitsAndKeepsUnknownOrdinalsAsTheLineHasThem) {
  PosixSerialLine line;
  ASSERT_TRUE(line.Open(slave_path_));
  LineSettings s;
  s.BaudRate = TBaudRate::br_4800;
  // 4800 is applied first, so it is the speed the later checks expect to find unchanged.
  ASSERT_TRUE(line.Apply(s));

  s.StopBits = TStopBits::sb_1_5;
  // termios offers only one or two stop bits (CSTOPB), so one and a half is refused.
  EXPECT_FALSE(line.Apply(s));

  s.StopBits = TStopBits::sb_1;
  s.BaudRate = static_cast<TBaudRate>(42);  // a stored ordinal outside the enumeration
  // Ordinal 42 matches no known speed, yet Apply still succeeds and leaves the speed at the B4800
  // set above.
  EXPECT_TRUE(line.Apply(s));
  termios t{};
  ASSERT_EQ(::tcgetattr(master_, &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), B4800);
}

TEST_F(PtyLineTest, OpensExclusivelyUntilClosed) {
  PosixSerialLine first, second;
  ASSERT_TRUE(first.Open(slave_path_));
  // The second refusal shows that a failed open leaves nothing behind that would change the next
  // attempt.
  EXPECT_FALSE(second.Open(slave_path_));
  EXPECT_FALSE(second.Open(slave_path_));
  first.Close();
  EXPECT_FALSE(first.IsOpen());
  // After Close, queue queries report -1 and writes fail rather than touching a stale descriptor.
  EXPECT_EQ(first.InQueue(), -1);
  EXPECT_FALSE(first.Write(reinterpret_cast<const std::uint8_t*>("x"), 1));
  EXPECT_TRUE(second.Open(slave_path_));
}

TEST_F(PtyLineTest, OpenFailsForWhatIsNotATerminal) {
  test::TempDir dir;
  std::ofstream(dir / "plain") << "x";
  PosixSerialLine line;
  // A regular file opens but is no terminal, and a missing path does not open at all; both leave
  // the line closed.
  EXPECT_FALSE(line.Open(dir / "plain"));
  EXPECT_FALSE(line.Open(dir / "missing"));
  EXPECT_FALSE(line.IsOpen());
}

// What the user reads under "Can't open COM port".
TEST_F(PtyLineTest, OpenErrorGivesTheReason) {
  test::TempDir dir;
  std::ofstream(dir / "plain") << "x";
  PosixSerialLine first, second;
  ASSERT_TRUE(first.Open(slave_path_));
  // A successful open leaves the error text empty.
  EXPECT_EQ(first.OpenError(), "");
  EXPECT_FALSE(second.Open(slave_path_));
  EXPECT_EQ(second.OpenError(), std::strerror(EBUSY));
  EXPECT_FALSE(second.Open(dir / "missing"));
  EXPECT_EQ(second.OpenError(), std::strerror(ENOENT));
  EXPECT_FALSE(second.Open(dir / "plain"));
  EXPECT_EQ(second.OpenError(), std::strerror(ENOTTY));
  first.Close();
  EXPECT_TRUE(second.Open(slave_path_));
  // A later success clears the text left by the earlier failures.
  EXPECT_EQ(second.OpenError(), "");

  // Serial ports belong to the group dialout; root passes every permission check, so the words
  // for a refusal are checked directly.
  for (int err : {EACCES, EPERM})
    EXPECT_EQ(DescribeOpenError(err), "Permission denied: add your user to the dialout group");
  // Errors other than the two permission codes fall back to the system's own strerror text.
  EXPECT_EQ(DescribeOpenError(EIO), std::strerror(EIO));
}

TEST_F(PtyLineTest, SendsAndReceivesBothWaysAndIgnoresModemLines) {
  PosixSerialLine line;
  ASSERT_TRUE(line.Open(slave_path_));
  ASSERT_TRUE(line.Apply(LineSettings{}));
  // Both calls report success even though the pseudo-terminal has no modem lines to set.
  EXPECT_TRUE(line.SetDTR(true));
  EXPECT_TRUE(line.SetRTS(false));

  // Bytes that a cooked terminal would translate or swallow: CR, LF, XON/XOFF, ^C, DEL.
  const std::vector<std::uint8_t> out = {0x10, 0x0D, 0x0A, 0x11, 0x13, 0x03, 0x7F, 0xFF, 0x16};
  ASSERT_TRUE(line.Write(out.data(), out.size()));
  EXPECT_EQ(ReadMaster(out.size()), out);

  const std::vector<std::uint8_t> in = {0xE5, 0x0D, 0x00, 0x13, 0x68};
  ASSERT_EQ(::write(master_, in.data(), in.size()), static_cast<ssize_t>(in.size()));
  // The bytes reach the slave asynchronously, so the test waits on the line's own descriptor
  // before it asks for the queue length.
  ASSERT_TRUE(WaitReadable(line.PollFd()));
  EXPECT_EQ(line.InQueue(), static_cast<long>(in.size()));
  std::vector<std::uint8_t> got(64);
  const long n = line.Read(got.data(), got.size());
  ASSERT_EQ(n, static_cast<long>(in.size()));
  got.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(got, in);
  // A second read with nothing queued must return 0 at once instead of blocking.
  EXPECT_EQ(line.Read(got.data(), got.size()), 0);  // nothing waiting: no blocking
}

TEST_F(PtyLineTest, AWriteLargerThanTheDriverTakesGoesOutLaterInOrder) {
  PosixSerialLine line;
  ASSERT_TRUE(line.Open(slave_path_));
  ASSERT_TRUE(line.Apply(LineSettings{}));
  std::vector<std::uint8_t> big(200000);
  // The i/256 term shifts each 256-byte block, so a dropped, doubled or reordered block changes
  // the content the final comparison sees.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  const std::vector<std::uint8_t> tail = {0xAA, 0xBB, 0xCC};

  ASSERT_TRUE(line.Write(big.data(), big.size()));  // returns at once
  // Write hands the kernel only what it accepts at once and keeps the rest, which OutQueue counts.
  EXPECT_GT(line.OutQueue(), 0);                    // the rest is kept
  // The tail is written while bytes are still kept, so it must come out after all of big.
  ASSERT_TRUE(line.Write(tail.data(), tail.size()));

  std::vector<std::uint8_t> got;
  std::uint8_t buf[8192];
  const std::size_t want = big.size() + tail.size();
  while (got.size() < want) {
    line.OutQueue();  // hands over what is kept, as the driver's tick does
    if (!WaitReadable(master_)) break;
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  std::vector<std::uint8_t> expected = big;
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(got, expected);
  // Once everything has been handed over and read, nothing is left in the queue.
  EXPECT_EQ(line.OutQueue(), 0);
}

TEST_F(PtyLineTest, PurgeDropsWaitingAndKeptBytes) {
  PosixSerialLine line;
  ASSERT_TRUE(line.Open(slave_path_));
  ASSERT_TRUE(line.Apply(LineSettings{}));
  const std::uint8_t in[] = {1, 2, 3, 4};
  ASSERT_EQ(::write(master_, in, sizeof in), 4);
  ASSERT_TRUE(WaitReadable(line.PollFd()));
  ASSERT_GT(line.InQueue(), 0);
  std::vector<std::uint8_t> big(200000, 0x55);
  ASSERT_TRUE(line.Write(big.data(), big.size()));
  // Now there are bytes waiting on both sides: received bytes in the input queue and kept bytes in
  // the output queue.
  ASSERT_GT(line.OutQueue(), 0);

  // Purge must drop both the bytes received and the bytes still kept for sending.
  EXPECT_TRUE(line.Purge());
  EXPECT_EQ(line.InQueue(), 0);
  EXPECT_EQ(line.OutQueue(), 0);
  std::uint8_t buf[16];
  EXPECT_EQ(line.Read(buf, sizeof buf), 0);

  ASSERT_TRUE(line.Write(big.data(), big.size()));
  // PurgeOutput alone also empties the output queue, the kept bytes included.
  EXPECT_TRUE(line.PurgeOutput());
  EXPECT_EQ(line.OutQueue(), 0);
}

TEST_F(PtyLineTest, ReadReportsAnErrorWhenTheOtherSideHasGone) {
  PosixSerialLine line;
  ASSERT_TRUE(line.Open(slave_path_));
  ::close(master_);
  // The master is marked closed so TearDown does not close it a second time.
  master_ = -1;
  std::uint8_t buf[16];
  // With the master gone, Read reports -1 instead of 0, so a hung-up line is not mistaken for a
  // quiet one.
  EXPECT_EQ(line.Read(buf, sizeof buf), -1);
  line.Close();
  EXPECT_FALSE(line.IsOpen());
}

// The driver on the real line, woken by the descriptor as the desktop program does it: the M-Bus
// line format must be accepted by a pseudo-terminal (the virtual meter runs on one).
TEST_F(PtyLineTest, DriverExchangesATelegramOverThePseudoTerminal) {
  test::TempDir dir;
  // The port reads and stores its settings in a file, so it is pointed at the temporary directory
  // and switched back at the end.
  SetSettingsFileForTesting(dir / "settings.ini");
  ManualClock clock;
  ManualTimers timers(clock);
  PortDiscovery where;
  where.SysTtyRoot = dir / "none";
  where.WithVirtualPorts = false;
  auto list = std::make_unique<TPortList>(where);
  list->AddExtraPort(slave_path_);
  {
    // The port lives in its own block so it is destroyed, and stores its settings, before the
    // settings file is switched back.
    TCommPort port(clock, timers, PosixSerialLineFactory(), std::move(list));
    port.SetPort(slave_path_);
    // In on-demand mode the port exposes the line's descriptor, and the test calls Tick itself
    // when that descriptor is readable.
    port.SetTickMode(TCommPort::TickMode::OnDemand);
    std::vector<std::uint8_t> received;
    port.SetCommEvent([&](TCommPort&, const std::uint8_t* d, std::size_t n) {
      received.insert(received.end(), d, d + n);
      return 0;
    });
    ASSERT_TRUE(port.Open());
    ASSERT_GE(port.PollFd(), 0);

    const std::vector<std::uint8_t> snd_nke = {0x10, 0x40, 0xFE, 0x3E, 0x16};
    ASSERT_TRUE(port.OutPort(snd_nke.data(), snd_nke.size()));
    EXPECT_EQ(ReadMaster(snd_nke.size()), snd_nke);

    const std::uint8_t ack = 0xE5;
    ASSERT_EQ(::write(master_, &ack, 1), 1);
    ASSERT_TRUE(WaitReadable(port.PollFd()));
    // The test stands in for the owner's watch: the descriptor is readable, so one Tick delivers
    // the acknowledgement byte.
    port.Tick();
    EXPECT_EQ(received, std::vector<std::uint8_t>{0xE5});

    port.Close();
    // Once closed, the port no longer offers a descriptor to watch.
    EXPECT_EQ(port.PollFd(), -1);
  }
  SetSettingsFileForTesting("");
}

}  // namespace
}  // namespace nord5
