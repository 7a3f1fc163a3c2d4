// nord5-cli as a program: decode on recorded frames (plain and JSON), show on configuration
// files, the refusals with their messages and exit statuses, and the usage errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "foundation/meter_image.h"
#include "sim/meter_memory.h"

extern char** environ;

namespace nord5 {
namespace {

namespace fs = std::filesystem;

// Exit statuses the tests expect from nord5-cli: success, a usage error, and a refused input.
// Other statuses, such as 6 for diff, are written where they are checked.
constexpr int kOk = 0, kUsage = 1, kRefused = 4;

// What one run of the program left behind: its exit status, or 128 plus the signal number when a
// signal ended it, and the whole of its standard output and error. status stays -1 when the spawn
// itself failed.
struct Result {
  int status = -1;
  std::string out, err;
};

// Reads the whole file as bytes. A file that can't be opened gives an empty string, so a missing
// output reads like an empty one.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test a fresh folder under the test temp directory, named after the process id. The
// folder is emptied before the test and removed after it, and Run points the program's data and
// home folders at it, so no settings of the user running the tests reach the program.
class CliTest : public ::testing::Test {
 protected:
  CliTest() {
    dir_ = fs::path(::testing::TempDir()) / ("nord5_cli_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~CliTest() override { fs::remove_all(dir_); }

  fs::path Path(const std::string& name) const { return dir_ / name; }

  // Runs nord5-cli with `args`, `input` on its standard input; the settings live in the test's
  // own folder.
  Result Run(const std::vector<std::string>& args, const std::string& input = {}) {
    // The three standard streams go through files in the test folder. Each call truncates them,
    // and Result keeps copies read after the child has ended.
    const fs::path in = Path("stdin"), out = Path("stdout"), err = Path("stderr");
    // The temporary ofstream is destroyed at the end of the statement, which flushes and closes
    // the file before the child opens it, so the child sees all of `input`.
    std::ofstream(in, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The program path is fixed at build time. posix_spawn also uses argv[0] as the path to run,
    // with no PATH search.
    std::vector<std::string> all = {NORD5_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into `all` and `env`, which must stay alive and unchanged until
    // posix_spawn returns.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Only these three variables reach the child, so its data and home folders both resolve into
    // dir_.
    std::vector<std::string> env = {"XDG_DATA_HOME=" + dir_.string(), "HOME=" + dir_.string(),
                                    "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    Result r;
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // When the spawn fails, the Result keeps status -1 and empty texts.
    if (spawned != 0) return r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal reports 128 plus the signal, e.g. SIGSEGV (11) gives 139.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadText(out);
    r.err = ReadText(err);
    return r;
  }

  fs::path dir_;
};

// ---- a small JSON reader, enough for the decoder's output ------------------------------------

struct Json;
using JsonObject = std::map<std::string, Json>;
using JsonArray = std::vector<Json>;
// A parsed JSON value. Asking for the wrong kind throws std::bad_variant_access, and operator[]
// throws std::out_of_range for a missing key, so an output of the wrong shape fails the test
// instead of reading a default.
struct Json {
  std::variant<std::nullptr_t, bool, double, std::string, JsonArray, JsonObject> v;
  const Json& operator[](const std::string& k) const { return std::get<JsonObject>(v).at(k); }
  const JsonArray& Array() const { return std::get<JsonArray>(v); }
  const std::string& Text() const { return std::get<std::string>(v); }
  double Number() const { return std::get<double>(v); }
  // Truncates toward zero, e.g. 2.9 gives 2. Every JSON number is held as a double.
  int Int() const { return static_cast<int>(Number()); }
};

// Parses by recursive descent over a borrowed string. It keeps only a reference, so the string
// must outlive the reader. i_ is the one cursor that every helper reads and advances.
class JsonReader {
 public:
  explicit JsonReader(const std::string& s) : s_(s) {}
  // Throws std::runtime_error on anything that is not one JSON value with blanks around it.
  Json Document() {
    Json j = Value();
    Blank();
    // Anything but blanks after the first value, such as a second value, is an error.
    if (i_ != s_.size()) Fail();
    return j;
  }

 private:
  // The message gives the cursor position and up to 20 characters from it.
  [[noreturn]] void Fail() const {
    throw std::runtime_error("bad JSON at " + std::to_string(i_) + ": " + s_.substr(i_, 20));
  }
  void Blank() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  // Skips blanks first, so callers need not call Blank before punctuation.
  bool Eat(char c) {
    Blank();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Eat(c)) Fail();
  }
  // Matches a literal at the cursor without skipping blanks, since Value has already skipped them.
  // Only the prefix is compared, so the text after the word is left for the caller to check.
  bool Word(const char* w) {
    const std::string word(w);
    if (s_.compare(i_, word.size(), word) != 0) return false;
    i_ += word.size();
    return true;
  }
  // Reads a quoted string and turns the accepted escapes into characters. A raw control character
  // below 0x20 is refused, as JSON requires.
  std::string String() {
    Expect('"');
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (static_cast<unsigned char>(c) < 0x20) Fail();
      if (c == '\\') {
        if (i_ >= s_.size()) Fail();
        c = s_[i_++];
        switch (c) {
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u':
            if (i_ + 4 > s_.size()) Fail();
            out += static_cast<char>(std::stoi(s_.substr(i_, 4), nullptr, 16));
            i_ += 4;
            break;
          case '"': case '\\': case '/': out += c; break;
          default: Fail();
        }
      } else {
        out += c;
      }
    }
    // The loop also stops at the end of the text, so an unclosed string fails here.
    Expect('"');
    return out;
  }
  // Chooses the kind from the first non-blank character. Anything that is not an object, array,
  // string or literal word is tried as a number.
  Json Value() {
    Blank();
    if (i_ >= s_.size()) Fail();
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      JsonObject o;
      if (!Eat('}')) {
        do {
          Blank();
          std::string k = String();
          Expect(':');
          // A key that appears twice keeps its last value.
          o[k] = Value();
        } while (Eat(','));
        Expect('}');
      }
      return {o};
    }
    if (c == '[') {
      ++i_;
      JsonArray a;
      if (!Eat(']')) {
        do a.push_back(Value());
        while (Eat(','));
        Expect(']');
      }
      return {a};
    }
    if (c == '"') return {String()};
    if (Word("null")) return {nullptr};
    if (Word("true")) return {true};
    if (Word("false")) return {false};
    std::size_t used = 0;
    double d = 0;
    try {
      // Converts at most 40 characters. `used` tells how far the number went, e.g. "12, " gives 12
      // with used 2, and the cursor moves by exactly that much. Text that stod can't convert
      // throws, and the throw becomes Fail.
      d = std::stod(s_.substr(i_, 40), &used);
    } catch (const std::exception&) {
      Fail();
    }
    i_ += used;
    return {d};
  }
  const std::string& s_;
  std::size_t i_ = 0;
};

// ---- decode ----------------------------------------------------------------------------------

std::vector<std::uint8_t> Bytes(const std::string& hex) {
  // Each blank-separated token is one byte in hex, e.g. "68 AE" gives {0x68, 0xAE}. A token that
  // isn't hexadecimal makes stoi throw.
  std::vector<std::uint8_t> out;
  std::istringstream in(hex);
  std::string pair;
  while (in >> pair) out.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
  return out;
}

// Finds the first <tag>text</tag> in the XML with a regular expression, with no nesting or
// entities. An absent tag gives an empty string.
std::string XmlField(const std::string& xml, const std::string& tag) {
  std::smatch m;
  if (!std::regex_search(xml, m, std::regex("<" + tag + ">([^<]*)</" + tag + ">"))) return {};
  return m[1];
}

// Recorded frames of other meters (libmbus corpus) and what libmbus reads from their headers.
const char* const kFrames[] = {"EDC", "kamstrup_382_005", "landis+gyr_ultraheat_t230",
                               "abb_delta", "filler"};

// For each recorded frame, the plain output is checked against the header fields of the reference
// XML, then the JSON output is checked record by record against the reference data records.
TEST_F(CliTest, DecodeShowsTheHeaderAndRecordsOfRecordedFrames) {
  for (const char* name : kFrames) {
    SCOPED_TRACE(name);
    // Each frame comes as NAME.hex, the bytes as hex text, and NAME.norm.xml, the reference
    // reading, in the test data folder.
    const fs::path base = fs::path(NORD5_TEST_DATA) / "frames" / "real" / name;
    const std::string hex = ReadText(base.string() + ".hex");
    const std::string xml = ReadText(base.string() + ".norm.xml");
    const std::vector<std::uint8_t> frame = Bytes(hex);
    const std::string id = XmlField(xml, "Id");
    ASSERT_FALSE(id.empty());

    // Plain text, the frame on standard input.
    const Result plain = Run({"decode", "-"}, hex);
    ASSERT_EQ(plain.status, kOk) << plain.err;
    // The plain output pads the identification to eight digits, e.g. an Id of 1234 must appear as
    // 00001234.
    EXPECT_NE(plain.out.find("Identification: " + std::string(8 - id.size(), '0') + id + "\n"),
              std::string::npos)
        << plain.out;
    EXPECT_NE(plain.out.find("Manufacturer: " + XmlField(xml, "Manufacturer") + "\n"),
              std::string::npos);
    EXPECT_NE(plain.out.find("Access number: " + XmlField(xml, "AccessNumber") + "\n"),
              std::string::npos);
    EXPECT_NE(plain.out.find("Index\tName\tValue\tUnits\n"), std::string::npos);

    // JSON, the frame as arguments.
    std::vector<std::string> args = {"decode", "--json"};
    std::istringstream pairs(hex);
    // The same hex pairs, given one per argument instead of on standard input.
    for (std::string p; pairs >> p;) args.push_back(p);
    const Result json = Run(args);
    ASSERT_EQ(json.status, kOk) << json.err;
    Json doc;
    ASSERT_NO_THROW(doc = JsonReader(json.out).Document()) << json.out;
    // Compared as numbers, so leading zeros in either text don't matter.
    EXPECT_EQ(std::stoul(doc["id"].Text()), std::stoul(id));
    EXPECT_EQ(doc["manufacturer"].Text(), XmlField(xml, "Manufacturer"));
    EXPECT_EQ(doc["version"].Int(), std::stoi(XmlField(xml, "Version")));
    EXPECT_EQ(doc["access"].Int(), std::stoi(XmlField(xml, "AccessNumber")));
    // The medium is checked against the frame byte itself, not against the XML.
    EXPECT_EQ(doc["medium"].Int(), frame[14]);
    const JsonArray& records = doc["records"].Array();
    ASSERT_GE(records.size(), 2u);
    // The identification entry points at its four bytes of the fixed header.
    EXPECT_EQ(records[0]["name"].Text(), "DeviceID");
    EXPECT_EQ(records[0]["offset"].Int(), 7);
    EXPECT_EQ(records[0]["length"].Int(), 4);
    // libmbus's records in the same order, after the identification entry: storage number,
    // tariff and subunit (the last two left out when 0). libmbus also lists the manufacturer
    // data behind 0Fh or 1Fh, which is not a record here.
    struct Place {
      int storage, tariff, subunit;
    };
    std::vector<Place> xml_records;
    // Captures each record's function and storage number, and its tariff and device (subunit) when
    // present. An absent optional group is unmatched and becomes 0 below.
    const std::regex record_re(
        "<DataRecord id=\"\\d+\">\\s*<Function>([^<]*)</Function>\\s*"
        "<StorageNumber>(\\d+)</StorageNumber>\\s*(?:<Tariff>(\\d+)</Tariff>\\s*)?"
        "(?:<Device>(\\d+)</Device>)?");
    for (std::sregex_iterator it(xml.begin(), xml.end(), record_re), end; it != end; ++it) {
      const std::smatch& m = *it;
      // Skipped so that the two lists line up one to one.
      if (m[1] == "Manufacturer specific" || m[1] == "More records follow") continue;
      xml_records.push_back({std::stoi(m[2]), m[3].matched ? std::stoi(m[3]) : 0,
                             m[4].matched ? std::stoi(m[4]) : 0});
    }
    // One more on the decoder's side: its identification entry.
    ASSERT_EQ(records.size(), xml_records.size() + 1);
    // Every record lies inside the user data and starts with the header bytes it reports.
    int previous_end = 19;
    for (std::size_t i = 1; i < records.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i));
      const int offset = records[i]["offset"].Int();
      const int length = records[i]["length"].Int();
      const std::vector<std::uint8_t> dif = Bytes(records[i]["dif"].Text());
      ASSERT_GE(offset, previous_end);
      // The last two bytes, check sum and stop byte, lie outside every record.
      ASSERT_LE(offset + length, static_cast<int>(frame.size()) - 2);
      ASSERT_GE(length, static_cast<int>(dif.size()));
      // The reported DIF bytes must be the frame's bytes at the offset, e.g. a dif of "04 13"
      // needs 0x04 then 0x13 there.
      EXPECT_TRUE(std::equal(dif.begin(), dif.end(), frame.begin() + offset));
      previous_end = offset + length;
      EXPECT_EQ(records[i]["storage"].Int(), xml_records[i - 1].storage);
      EXPECT_EQ(records[i]["tariff"].Int(), xml_records[i - 1].tariff);
      EXPECT_EQ(records[i]["subunit"].Int(), xml_records[i - 1].subunit);
    }
  }
}

// Each bad input is run twice, plain and with --json. Both runs must fail the same way, with the
// message on stderr and nothing on stdout.
TEST_F(CliTest, DecodeRefusesWhatIsNotAGoodLongFrame) {
  std::string good = ReadText(fs::path(NORD5_TEST_DATA) / "frames" / "real" / "EDC.hex");
  while (!good.empty() && std::isspace(static_cast<unsigned char>(good.back()))) good.pop_back();
  std::string bad_sum = good;
  // size()-5 is then the first digit of the check sum pair: in text ending "2F 16", those are the
  // last five characters.
  bad_sum.replace(bad_sum.size() - 5, 2, "00");  // the check sum 2F
  // In the first case the X is the fourteenth character, counting from one. The cut-off case drops
  // the last nine characters, a blank and three byte pairs, so the text loses its last data byte,
  // check sum and stop byte and is shorter than its length field says.
  const struct {
    const char* what;
    std::string input;
    int status;
    std::string message;
  } cases[] = {
      {"not hexadecimal", "68 AE AE 68 2X", kRefused, "not hexadecimal text (character 14)"},
      {"odd digit count", "68 AE A", kRefused, "not hexadecimal text"},
      {"wrong check sum", bad_sum, kRefused, "refused: check sum is 2F, the frame says 00"},
      {"short frame", "68 03 03 68 08 01 72 7B 16", kRefused,
       "refused: too short for a long frame with a fixed header"},
      {"cut off", good.substr(0, good.size() - 9), kRefused, "refused: length field L=174"},
      {"nothing", "  \n", kUsage, "no frame given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool json : {false, true}) {
      const Result r = Run(json ? std::vector<std::string>{"decode", "--json"}
                                : std::vector<std::string>{"decode"},
                           c.input);
      EXPECT_EQ(r.status, c.status);
      EXPECT_NE(r.err.find("nord5-cli decode: " + c.message), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
}

// ---- show ------------------------------------------------------------------------------------

std::vector<std::uint8_t> FactoryFile() {
  // The bytes SaveMeterImageFile is expected to write for the default image: the image bytes with
  // the image CRC stored at kImageCrcOffset.
  const MeterImage image = sim::DefaultMeterImage(kFirmware17042702);
  std::vector<std::uint8_t> bytes(image.bytes.begin(), image.bytes.end());
  const std::uint16_t crc = ImageCrc(image);
  // Low byte first, e.g. a CRC of 0x1234 is stored as 34 12.
  bytes[kImageCrcOffset] = static_cast<std::uint8_t>(crc & 0xFF);
  bytes[kImageCrcOffset + 1] = static_cast<std::uint8_t>(crc >> 8);
  return bytes;
}

// Writes the bytes unchanged. An empty vector gives an empty file.
void WriteBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Checks the saved file byte for byte. Then, with and without --advanced, show must print one
// name, caption and value line per control, each name once.
TEST_F(CliTest, ShowPrintsEveryFilledControlOfAFactoryFile) {
  const fs::path file = Path("factory.meterConfig");
  ASSERT_TRUE(sim::SaveMeterImageFile(file.string(), sim::DefaultMeterImage(kFirmware17042702)));
  const std::vector<std::uint8_t> expected = FactoryFile();
  // Pins the file contents before show reads them, so a failure below comes from show, not from
  // saving.
  ASSERT_EQ(ReadText(file), std::string(expected.begin(), expected.end()));
  for (const bool advanced : {false, true}) {
    SCOPED_TRACE(advanced ? "advanced" : "plain");
    const Result r = Run(advanced ? std::vector<std::string>{"show", file.string(), "--advanced"}
                                  : std::vector<std::string>{"show", file.string()});
    ASSERT_EQ(r.status, kOk) << r.err;
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    std::map<std::string, std::string> shown;
    int count = 0;
    std::map<std::string, std::string> captions;
    // count grows once per line, so it ends as the number of lines printed.
    for (std::string line; std::getline(lines, line); ++count) {
      // name, caption, value
      const auto tab = line.find('\t');
      ASSERT_NE(tab, std::string::npos) << line;
      ASSERT_GT(tab, 0u) << line;
      const auto tab2 = line.find('\t', tab + 1);
      ASSERT_NE(tab2, std::string::npos) << line;
      // Exactly two tabs per line, so name, caption and value split without doubt.
      ASSERT_EQ(line.find('\t', tab2 + 1), std::string::npos) << line;
      captions[line.substr(0, tab)] = line.substr(tab + 1, tab2 - tab - 1);
      // emplace returns false for a name seen before, so a control printed twice fails.
      EXPECT_TRUE(shown.emplace(line.substr(0, tab), line.substr(tab2 + 1)).second)
          << "twice: " << line;
    }
    EXPECT_EQ(captions["PulseValuetextBox1"], "Pulse value");
    EXPECT_EQ(captions["checkBox1_1"], "1.1 Error code && Time");
    EXPECT_GT(count, 100);
    // The output must not be empty and must end with a newline.
    EXPECT_FALSE(r.out.empty() || r.out.back() != '\n');
    // The identity fields come from the file's bytes.
    const MeterImage image = sim::DefaultMeterImage(kFirmware17042702);
    char id[16];
    // The identification is expected as eight upper-case hex digits, e.g. 0x1234ABCD as 1234ABCD.
    std::snprintf(id, sizeof id, "%08X", image.Cfg<std::uint32_t>(sim::kCfgIdentification));
    EXPECT_EQ(shown["textActDeviceID"], id);
    // The primary address is expected in decimal.
    EXPECT_EQ(shown["textActMBusAddr"],
              std::to_string(image.Cfg<std::uint8_t>(sim::kCfgPrimaryAddress)));
  }
}

// Each damaged file must be refused with status 4, exactly one message line on stderr and nothing
// on stdout. A length other than the factory file's gets the length message. A file of the right
// length with one changed bit gets the CRC message.
TEST_F(CliTest, ShowRefusesDamagedFiles) {
  std::vector<std::uint8_t> flipped = FactoryFile();
  // One bit changes and the length stays right, so only the CRC can catch it.
  flipped[300] ^= 0x08;
  std::vector<std::uint8_t> short_file = FactoryFile();
  short_file.pop_back();
  std::vector<std::uint8_t> long_file = FactoryFile();
  long_file.push_back(0);
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"flipped.meterConfig", flipped, "Bad file CRC\n"},
      {"short.meterConfig", short_file, "Wrong file length\n"},
      {"long.meterConfig", long_file, "Wrong file length\n"},
      {"empty.meterConfig", {}, "Wrong file length\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path(c.name), c.bytes);
    const Result r = Run({"show", Path(c.name).string()});
    EXPECT_EQ(r.status, kRefused);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
  // A file that isn't there gets the same message as one of the wrong length.
  const Result missing = Run({"show", Path("missing.meterConfig").string()});
  EXPECT_EQ(missing.status, kRefused);
  EXPECT_EQ(missing.err, "Wrong file length\n");
}

// A FIFO without a writer, a device or a folder given as a configuration file is refused at once
// like a file of the wrong length: nothing waits on it, nothing reads it to its (missing) end.
TEST_F(CliTest, FilesThatAreNoFilesAreRefusedWithoutWaiting) {
  // Run has no time limit, so a program that opened this writerless FIFO for reading and blocked
  // would hang the test.
  ASSERT_EQ(::mkfifo(Path("fifo.meterConfig").c_str(), 0600), 0);
  fs::create_directory(Path("folder.meterConfig"));
  // /dev/zero never ends and /dev/null is empty. Both must be refused like the folder.
  for (const std::string& file :
       {Path("fifo.meterConfig").string(), Path("folder.meterConfig").string(),
        std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE(file);
    const Result show = Run({"show", file});
    EXPECT_EQ(show.status, kRefused);
    EXPECT_EQ(show.err, "Wrong file length\n");
    // Refused before the port is opened (the port named does not exist).
    const Result write =
        Run({"write-config", "--in", file, "--port", Path("no-such-port").string()});
    EXPECT_EQ(write.status, kRefused);
    EXPECT_EQ(write.err, "Wrong file length\n");
  }
}

// ---- diff and history ------------------------------------------------------------------------

TEST_F(CliTest, DiffNamesTheFieldsThatDifferAndSaysSoInItsStatus) {
  // Saves the default image as a, switches on one LCD menu bit and saves b. Then it checks diff's
  // text and JSON forms, the status 6 when the files differ, and its refusals.
  const fs::path a = Path("a.meterConfig"), b = Path("b.meterConfig");
  MeterImage image = sim::DefaultMeterImage(kFirmware17042702);
  ASSERT_TRUE(sim::SaveMeterImageFile(a.string(), image));
  // LCD menu item 1.16 (user mask at Cfg 192, group 1 item 16: byte 1, bit 7) switched on.
  ASSERT_EQ(image.Cfg<std::uint8_t>(193) & 0x80, 0);
  image.SetCfg<std::uint8_t>(193, static_cast<std::uint8_t>(image.Cfg<std::uint8_t>(193) | 0x80));
  ASSERT_TRUE(sim::SaveMeterImageFile(b.string(), image));

  const Result same = Run({"diff", a.string(), a.string()});
  EXPECT_EQ(same.status, kOk) << same.err;
  EXPECT_EQ(same.out, "The configurations are equal.\n");
  const Result differ = Run({"diff", a.string(), b.string()});
  EXPECT_EQ(differ.status, 6) << differ.err;
  // regex_match must match the whole output, so only one differing line passes.
  EXPECT_TRUE(std::regex_match(differ.out, std::regex("LCD Menu / Actual / 1\\.16 [^\n]*: off -> on\n")))
      << differ.out;
  // The files are given in the other order, so "a" is now the file with the bit on.
  const Result json = Run({"diff", "--json", b.string(), a.string()});
  EXPECT_EQ(json.status, 6);
  EXPECT_NE(json.out.find("\"equal\": false"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"page\": \"LCD Menu\", \"group\": \"Actual\", \"caption\": \"1.16"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"a\": \"on\", \"b\": \"off\""), std::string::npos) << json.out;

  // Three bytes are far too short, so diff refuses them with the length message.
  WriteBytes(Path("short.meterConfig"), {1, 2, 3});
  const Result bad = Run({"diff", a.string(), Path("short.meterConfig").string()});
  EXPECT_EQ(bad.status, kRefused);
  EXPECT_NE(bad.err.find("Wrong file length"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.out, "");
  // A single file, or an unknown option after two files, is a usage error.
  for (const auto& args : {std::vector<std::string>{"diff", a.string()},
                           std::vector<std::string>{"diff", a.string(), a.string(), "--frob"}})
    EXPECT_EQ(Run(args).status, kUsage);
}

// Writes a journal of two entries with an unfinished line between them. history must still
// succeed, list the later entry first, and filter by identification.
TEST_F(CliTest, HistoryListsTheJournalNewestFirst) {
  // The journal lives under the data folder that Run sets through XDG_DATA_HOME.
  const fs::path folder = Path("VARMELINOX_NORD5_User_config/history");
  fs::create_directories(folder);
  // The middle line "{"cut": " is an unfinished object. Both whole entries must still be shown.
  std::ofstream(folder / "journal.jsonl")
      << R"({"time": "2026-12-13T06:00:00Z", "program": "1.0.0.0", "port": "/dev/ttyUSB0", )"
         R"("address_mode": "primary", "address": "254", "id_before": "12345678", )"
         R"("id_after": "12345678", "firmware": 17042702, "operation": "primary address", )"
         R"("detail": "address 5", "result": "done", "reason": "", "before": "a", )"
         R"("before_source": "read", "after": "b", "after_source": "computed"})"
         "\n{\"cut\": \n"
         R"({"time": "2026-12-13T07:00:00Z", "port": "/dev/ttyUSB0", "id_before": "87654321", )"
         R"("operation": "full configuration", "result": "failed", "reason": "Device can't answer"})"
         "\n";
  const Result all = Run({"history"});
  EXPECT_EQ(all.status, kOk) << all.err;
  // The later entry, id 87654321, must come before the earlier one.
  const auto first = all.out.find("87654321"), second = all.out.find("12345678");
  EXPECT_TRUE(first != std::string::npos && second != std::string::npos && first < second)
      << all.out;
  // A failed entry shows its result and reason joined by a colon.
  EXPECT_NE(all.out.find("failed: Device can't answer"), std::string::npos) << all.out;
  // --id keeps only the entries for that identification, and --json prints them as a JSON array.
  const Result one = Run({"history", "--id", "12345678", "--json"});
  EXPECT_EQ(one.status, kOk);
  EXPECT_EQ(one.out.find("87654321"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("\"detail\": \"address 5\""), std::string::npos) << one.out;
  EXPECT_EQ(one.out.front(), '[');
  // A four-digit id, a missing id value and an extra argument are all usage errors.
  for (const auto& args : {std::vector<std::string>{"history", "--id", "1234"},
                           std::vector<std::string>{"history", "--id"},
                           std::vector<std::string>{"history", "extra"}})
    EXPECT_EQ(Run(args).status, kUsage);
}

// ---- usage -----------------------------------------------------------------------------------

TEST_F(CliTest, UnknownCommandsAndOptionsEndWithStatusOne) {
  // Each case must end with status 1 and its message on stderr. An unknown option before the
  // command still gives that command's usage. The read-config case names a port that doesn't
  // exist, so status 1 shows the option was refused before any port error.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"frobnicate"}, "nord5-cli: unknown command \"frobnicate\""},
      {{}, "usage: nord5-cli COMMAND"},
      {{"decode", "--frob", "68"}, "nord5-cli decode: unknown option --frob"},
      {{"show", "a.meterConfig", "--frob"}, "usage: nord5-cli show FILE [--advanced]"},
      {{"show"}, "usage: nord5-cli show FILE [--advanced]"},
      {{"show", "a", "b"}, "usage: nord5-cli show FILE [--advanced]"},
      {{"--frob", "show", "a"}, "usage: nord5-cli show FILE [--advanced]"},
      {{"read-config", "--port", "/nonexistent", "--frob"}, "nord5-cli: unknown option \"--frob\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, kUsage);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace nord5

namespace nord5 {
namespace {

// Every command listed by --help answers --help and -h with its own usage on stdout, status 0,
// before it looks at anything else (no port is opened, no option checked).
TEST_F(CliTest, EveryCommandAnswersHelp) {
  // Command names are read from --help: each line after "commands:" that is indented by two spaces
  // starts with a name.
  const Result list = Run({"--help"});
  ASSERT_EQ(list.status, kOk);
  std::vector<std::string> names;
  std::istringstream in(list.out.substr(list.out.find("commands:")));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line))
    if (line.rfind("  ", 0) == 0) names.push_back(line.substr(2, line.find(' ', 2) - 2));
  // At least ten names are required, so a help layout that this reading can't follow fails here
  // instead of passing with nothing checked.
  ASSERT_GE(names.size(), 10u) << list.out;
  for (const std::string& name : names) {
    for (const char* flag : {"--help", "-h"}) {
      SCOPED_TRACE(name + " " + flag);
      // A missing port before the command and an unknown option before the flag. Help must win
      // over both, with status 0, the usage on stdout and nothing on stderr.
      const Result r = Run({"--port", "/nonexistent", name, "--bogus", flag});
      EXPECT_EQ(r.status, kOk) << r.err;
      // rfind at position 0 checks that the output starts with the command's usage line.
      EXPECT_EQ(r.out.rfind("usage: nord5-cli " + name, 0), 0u) << r.out;
      EXPECT_EQ(r.err, "");
    }
  }
  // Spot checks of two usage texts: scan's --wait option, and the line of common options that
  // read-config shows.
  EXPECT_NE(Run({"scan", "-h"}).out.find("--wait MS  the longest wait"), std::string::npos);
  EXPECT_NE(Run({"read-config", "-h"}).out.find("COMMON: [--port PATH]"), std::string::npos);
}

}  // namespace
}  // namespace nord5
