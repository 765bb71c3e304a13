// The NVRAM file: settings survive a reset (save and load keep the non-volatile variables
// and their order), and a damaged file is reported, set aside as "<path>.bad" and
// replaced by an empty store instead of crashing the boot.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/log.h"
#include "platform/host/variables.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A variable is identified by its name and vendor GUID together. This is the UEFI global-variable
// GUID and the default of the fixture's Set; kBoard below gives the tests a second namespace, so
// that one name can be looked up under both.
constexpr EFI_GUID kGlobal = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
constexpr EFI_GUID kBoard = {
    0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2}};

// A file that cannot be opened reads as empty Bytes, so a missing file shows up as a failed
// comparison in the test and not as an exception.
Bytes ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is flushed and closed when the function returns, so a Load that follows sees the
// whole content. Empty bytes still create a zero-length file.
void WriteFile(const fs::path &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
}

// Copies with memcpy because a field behind a variable-length record may be unaligned. The value
// is in host byte order, and the caller must make sure that four bytes exist at the offset.
uint32_t Get32(const Bytes &b, size_t at) {
  uint32_t v;
  memcpy(&v, b.data() + at, 4);
  return v;
}

void Put32(Bytes *b, size_t at, uint32_t v) {
  memcpy(b->data() + at, &v, 4);
}

// Recomputes the trailer with zlib's CRC-32, so a test can damage one field only.
void FixCrc(Bytes *b) {
  // The checksum covers everything before the trailer, so this has to be the last edit to the
  // buffer. A buffer shorter than the trailer would make the subtraction wrap.
  size_t body = b->size() - host::nvram::kTrailerSize;
  Put32(b, body, (uint32_t)crc32(0, b->data(), (uInt)body));
}

// Records follow the header directly, and each starts where the previous one ends: the second is
// at kFirstRecord plus the first one's record_size.
constexpr size_t kFirstRecord = sizeof(host::nvram::FileHeader);

// Each boot is played by a new host::Variables on the same path. The log is shared by all stores
// of one test.
class NvramFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory carries the test's name, so tests do not share a file, and removing it first
    // clears what an aborted run left behind.
    dir = fs::path(::testing::TempDir()) /
          ("nvram_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "nvram.bin").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  // Empty data deletes the variable, as in UEFI SetVariable. The name goes through c_str(), so a
  // NUL inside it would cut it short; the test for such a name uses Put instead.
  EFI_STATUS Set(host::Variables &v, const std::u16string &name, UINT32 attributes,
                 const Bytes &data, const EFI_GUID &guid = kGlobal) {
    return v.Set(name.c_str(), &guid, attributes, data.size(), data.data());
  }
  // Gives the names in the store's own order, without their GUIDs, so one comparison checks both
  // content and order.
  static std::vector<std::u16string> Names(const host::Variables &v) {
    std::vector<std::u16string> names;
    for (const auto &var : v.all()) names.push_back(var.name);
    return names;
  }
  // A file written by the store itself: Setup (7), BootOrder (7), Flag (3).
  Bytes GoodFile() {
    // Load on the missing file gives the store its path, and the Set calls then save along the
    // way, so the bytes can be read back without an explicit save. Later cases rely on these
    // sizes: "Setup" with its terminator is 12 bytes, "BootOrder" 20, each with 4 bytes of data.
    host::Variables v(log);
    std::string error;
    EXPECT_TRUE(v.Load(path, &error));
    EXPECT_EQ(Set(v, u"Setup", 7, {1, 2, 3, 4}), EFI_SUCCESS);
    EXPECT_EQ(Set(v, u"BootOrder", 7, {0, 0, 1, 0}), EFI_SUCCESS);
    EXPECT_EQ(Set(v, u"Flag", 3, {9}, kBoard), EFI_SUCCESS);
    return ReadFile(path);
  }

  host::Log log;
  fs::path dir;
  std::string path;
};

// In the attribute values bit 1 is non-volatile, 2 boot-service access and 4 runtime access. So 7
// and 3 belong in the file, while 2 and 6 are lost with the reset.
TEST_F(NvramFileTest, SettingsSurviveAResetInTheirOrder) {
  host::Variables first(log);
  std::string error;
  ASSERT_TRUE(first.Load(path, &error)) << error;  // no file yet: an empty store
  EXPECT_TRUE(first.all().empty());
  ASSERT_EQ(Set(first, u"Setup", 7, {1, 2, 3}), EFI_SUCCESS);
  ASSERT_EQ(Set(first, u"BootFlow", 2, {7}), EFI_SUCCESS);
  ASSERT_EQ(Set(first, u"KOLLUXSetup", 3, {4}, kBoard), EFI_SUCCESS);
  ASSERT_EQ(Set(first, u"DynamicPageCount", 6, {2}), EFI_SUCCESS);
  ASSERT_EQ(Set(first, u"BootOrder", 7, {1, 0}), EFI_SUCCESS);
  ASSERT_EQ(Set(first, u"Setup", 7, {5, 6, 7, 8}), EFI_SUCCESS);  // rewrite keeps the place

  // The next boot reads the file written along the way; nothing was saved explicitly.
  host::Variables second(log);
  ASSERT_TRUE(second.Load(path, &error)) << error;
  // Of five names, BootFlow (2) and DynamicPageCount (6) drop out. Setup is still first although
  // it was written again last.
  EXPECT_EQ(Names(second), (std::vector<std::u16string>{u"Setup", u"KOLLUXSetup", u"BootOrder"}));
  const host::Variables::Variable *setup = second.Find(u"Setup", kGlobal);
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->attributes, 7u);
  EXPECT_EQ(setup->data, (Bytes{5, 6, 7, 8}));
  const host::Variables::Variable *engine = second.Find(u"KOLLUXSetup", kBoard);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->attributes, 3u);
  EXPECT_EQ(second.Find(u"KOLLUXSetup", kGlobal), nullptr);

  // A deletion reaches the file too.
  ASSERT_EQ(Set(second, u"Setup", 7, {}), EFI_SUCCESS);
  host::Variables third(log);
  ASSERT_TRUE(third.Load(path, &error)) << error;
  EXPECT_EQ(Names(third), (std::vector<std::u16string>{u"KOLLUXSetup", u"BootOrder"}));
}

TEST_F(NvramFileTest, VolatileChangesDoNotRewriteTheFile) {
  // The second store loads this file and then sets two variables without the non-volatile bit.
  // Equal bytes at the end show that neither one reached the file.
  Bytes before = GoodFile();
  host::Variables v(log);
  std::string error;
  ASSERT_TRUE(v.Load(path, &error));
  ASSERT_EQ(Set(v, u"BootFlow", 2, {7}), EFI_SUCCESS);
  ASSERT_EQ(Set(v, u"DynamicPageCount", 6, {1}), EFI_SUCCESS);
  EXPECT_EQ(ReadFile(path), before);
}

TEST_F(NvramFileTest, SavedFileIsCompleteAndCarriesAStandardCrc32) {
  Bytes file = GoodFile();
  // An ASSERT, because the header and trailer reads below have no bounds check of their own.
  ASSERT_GT(file.size(), kFirstRecord + host::nvram::kTrailerSize);
  EXPECT_EQ(memcmp(file.data(), host::nvram::kMagic, sizeof(host::nvram::kMagic)), 0);
  EXPECT_EQ(Get32(file, offsetof(host::nvram::FileHeader, record_count)), 3u);
  // The size in the header counts the whole file, trailer included, while the CRC below stops
  // before the trailer.
  EXPECT_EQ(Get32(file, offsetof(host::nvram::FileHeader, file_size)), file.size());
  size_t body = file.size() - host::nvram::kTrailerSize;
  EXPECT_EQ(Get32(file, body), (uint32_t)crc32(0, file.data(), (uInt)body));
  // Written through a temporary file that does not stay behind.
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(NvramFileTest, SeededVariablesSaveAndLoadAgain) {
  host::Variables v(log);
  std::string error;
  ASSERT_TRUE(v.Load(path, &error));
  // Seeds skip the access rules, but whatever is accepted must survive the file.
  EXPECT_TRUE(v.Put(u"NvOnly", kGlobal, EFI_VARIABLE_NON_VOLATILE, {1}));
  EXPECT_TRUE(v.Put(u"Signed", kGlobal, 0x27, {2}));  // kept as 7: no authenticated variables
  // An empty value is stored by Put and has to come back from the file as a variable with no data,
  // whereas Set with empty data deletes.
  EXPECT_TRUE(v.Put(u"Empty", kBoard, 7, {}));
  EXPECT_FALSE(v.Put(u"", kGlobal, 7, {3}));
  // The length 3 is given explicitly, since a string built from the bare literal would end at the
  // inner NUL and be the valid name "A".
  EXPECT_FALSE(v.Put(std::u16string(u"A\0B", 3), kGlobal, 7, {3}));
  // Data of exactly kMaxVariableSize bytes is already refused.
  EXPECT_FALSE(v.Put(u"Huge", kGlobal, 7, Bytes(host::Variables::kMaxVariableSize, 0)));
  EXPECT_EQ(v.Find(u"Signed", kGlobal)->attributes, 7u);
  // The accepted seeds must be in the file before the next store loads it; the three refused ones
  // must not appear there.
  v.Persist();
  host::Variables next(log);
  ASSERT_TRUE(next.Load(path, &error)) << error;
  EXPECT_EQ(Names(next), (std::vector<std::u16string>{u"NvOnly", u"Signed", u"Empty"}));
  EXPECT_TRUE(next.Find(u"Empty", kBoard)->data.empty());
}

TEST_F(NvramFileTest, SaveFailureIsReportedAndLogged) {
  host::Variables v(log);
  std::string error;
  EXPECT_FALSE(v.Save((dir / "missing" / "nvram.bin").string(), &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  // SetPath points the store at the unwritable place without a Load, so the Set below runs into
  // the same failure through its automatic save. The caller gets success, and the log is where the
  // failure shows.
  v.SetPath((dir / "missing" / "nvram.bin").string());
  EXPECT_EQ(Set(v, u"Setup", 7, {1}), EFI_SUCCESS);  // the variable is set even so
  EXPECT_TRUE(log.Contains("NVRAM not saved"));
}

// One way to break a good file. The reason ties the refusal to a particular check, so edits to a
// single field end with FixCrc; otherwise the CRC would be what rejects them. The empty, cut and
// oversized files skip it, because their size has to be refused before the CRC is looked at.
struct Damage {
  const char *what;
  std::function<void(Bytes *)> apply;
  const char *reason;  // part of the reported error
};

TEST_F(NvramFileTest, CorruptFileIsReportedSetAsideAndTheStoreStartsEmpty) {
  using host::nvram::RecordHeader;
  const size_t rec = kFirstRecord;
  const Damage damages[] = {
      {"empty file", [](Bytes *b) { b->clear(); }, "truncated"},
      {"cut inside the header", [](Bytes *b) { b->resize(10); }, "truncated"},
      {"cut inside a record", [](Bytes *b) { b->resize(b->size() - 9); }, "truncated"},
      {"wrong magic",
       [](Bytes *b) {
         (*b)[0] ^= 0x20;
         FixCrc(b);
       },
       "magic"},
      {"unknown version",
       [](Bytes *b) {
         Put32(b, offsetof(host::nvram::FileHeader, version), 7);
         FixCrc(b);
       },
       "version"},
      {"bad CRC", [](Bytes *b) { (*b)[b->size() - 6] ^= 0x01; }, "CRC"},
      {"record size disagrees with its parts",
       [&](Bytes *b) {
         // Reads the record size at the record's own offset, which works because record_size is
         // the first field of RecordHeader.
         Put32(b, rec + offsetof(RecordHeader, record_size), Get32(*b, rec) + 1);
         FixCrc(b);
       },
       "record 0"},
      {"name size odd",
       [&](Bytes *b) {
         size_t at = rec + offsetof(RecordHeader, name_size);
         // The name size goes from 12 to 13 and the record size grows by one with it. The parts
         // still add up, so the odd name size is what gets reported.
         Put32(b, at, Get32(*b, at) + 1);
         Put32(b, rec, Get32(*b, rec) + 1);
         FixCrc(b);
       },
       "name size"},
      {"data size runs past the file",
       [&](Bytes *b) {
         Put32(b, rec + offsetof(RecordHeader, data_size), 0x7FFFFFF0u);
         // The record size is raised to match: header, 12 name bytes and the huge data size. The
         // sum still fits in 32 bits, so the record agrees with itself and fails on the end of the
         // file.
         Put32(b, rec, (uint32_t)(sizeof(RecordHeader) + 12 + 0x7FFFFFF0u));
         FixCrc(b);
       },
       "past the end"},
      {"more records counted than present",
       [](Bytes *b) {
         size_t at = offsetof(host::nvram::FileHeader, record_count);
         // The count becomes 4. Records are numbered from 0, so the one not found is record 3.
         Put32(b, at, Get32(*b, at) + 1);
         FixCrc(b);
       },
       "record 3"},
      {"fewer records counted than present",
       [](Bytes *b) {
         size_t at = offsetof(host::nvram::FileHeader, record_count);
         // The count becomes 2, which leaves the bytes of Flag between the last counted record and
         // the trailer.
         Put32(b, at, Get32(*b, at) - 1);
         FixCrc(b);
       },
       "after the last"},
      {"name without terminator",
       [&](Bytes *b) {
         size_t name = rec + sizeof(RecordHeader);
         // For "Setup" this is 12 / 2 = 6 characters, so the byte overwritten is at name + 10, in
         // the terminator.
         size_t chars = Get32(*b, rec + offsetof(RecordHeader, name_size)) / 2;
         (*b)[name + 2 * (chars - 1)] = 'x';
         FixCrc(b);
       },
       "terminated"},
      {"the same variable twice",
       [&](Bytes *b) {
         // "BootOrder" (second record) renamed to "Setup\0...": its name bytes copied
         // from the first record's.
         size_t second = rec + Get32(*b, rec);
         memcpy(b->data() + second + sizeof(RecordHeader), b->data() + rec + sizeof(RecordHeader),
                12);
         Put32(b, second + offsetof(RecordHeader, name_size), 12);
         // The data size takes up what the shorter name gave back. The record holds 20 + 4 bytes
         // after its header, so a 12-byte name leaves 12 bytes of data and record_size stays
         // right. Both records use kGlobal, which makes the equal names a duplicate.
         Put32(b, second + offsetof(RecordHeader, data_size),
               Get32(*b, second) - (uint32_t)sizeof(RecordHeader) - 12);
         FixCrc(b);
       },
       "duplicate"},
      {"volatile attributes stored",
       [&](Bytes *b) {
         // Attribute 2 lacks the non-volatile bit, and a variable like that has no place in the
         // file.
         Put32(b, rec + offsetof(RecordHeader, attributes), 2);
         FixCrc(b);
       },
       "attributes"},
      {"larger than any store",
       [](Bytes *b) { b->resize(host::Variables::kStorageSize + 4096, 0); }, "larger"},
  };
  const Bytes good = GoodFile();
  for (const Damage &d : damages) {
    SCOPED_TRACE(d.what);
    // With the previous pass's file still there, this one would be kept as ".bad.1" and the
    // comparison below would read the wrong file.
    fs::remove(path + ".bad");
    Bytes bad = good;
    d.apply(&bad);
    WriteFile(path, bad);

    host::Variables v(log);
    // The store has no path yet and the variable is volatile, so this touches memory alone. It
    // shows that a failed Load also clears the store.
    ASSERT_EQ(Set(v, u"Stale", 2, {1}), EFI_SUCCESS);  // whatever was there goes
    std::string error;
    EXPECT_FALSE(v.Load(path, &error));
    EXPECT_NE(error.find(d.reason), std::string::npos) << error;
    EXPECT_NE(error.find(path + ".bad"), std::string::npos) << error;
    EXPECT_TRUE(v.all().empty());
    EXPECT_TRUE(log.Contains(error));
    // The bad file is kept aside untouched, and the boot goes on with a fresh file.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(ReadFile(path + ".bad"), bad);
    // The path stays set after a corrupt file, so this Set creates the new one. The next Load
    // finding Setup alone proves that nothing of the damaged content came along.
    ASSERT_EQ(Set(v, u"Setup", 7, {1}), EFI_SUCCESS);
    host::Variables next(log);
    EXPECT_TRUE(next.Load(path, &error)) << error;
    EXPECT_EQ(Names(next), std::vector<std::u16string>{u"Setup"});
  }
}

TEST_F(NvramFileTest, EachCorruptFileIsKeptAsideBesideTheEarlierOnes) {
  // Three boots in a row find a damaged file: none of the bad files replaces another.
  const Bytes good = GoodFile();
  const std::string kept[] = {path + ".bad", path + ".bad.1", path + ".bad.2"};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(kept[i]);
    Bytes bad = good;
    // The last byte lies in the CRC trailer. XOR with 1, 2 and 3 makes each file fail its CRC and
    // keeps the three distinguishable.
    bad[bad.size() - 1] ^= uint8_t(1 + i);  // each one its own bytes
    WriteFile(path, bad);
    host::Variables v(log);
    host::Variables::LoadReport report;
    std::string error;
    EXPECT_FALSE(v.Load(path, &error, &report));
    EXPECT_EQ(report.kind, host::Variables::LoadReport::Corrupt);
    EXPECT_EQ(report.kept_as, kept[i]);
    EXPECT_NE(report.reason.find("CRC"), std::string::npos) << report.reason;
    EXPECT_NE(error.find("kept as " + kept[i]), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(path));
    // Checks the earlier files again on each pass, so one overwritten by a later boot would be
    // noticed.
    for (int j = 0; j <= i; j++) {
      Bytes expected = good;
      expected[expected.size() - 1] ^= uint8_t(1 + j);
      EXPECT_EQ(ReadFile(kept[j]), expected) << kept[j];
    }
    // The next free name is still unused: after the first pass there is no ".bad.1", so one
    // damaged file gives one kept copy.
    EXPECT_FALSE(fs::exists(path + ".bad." + std::to_string(i + 1)));
    // The store saves a fresh file at the old path.
    ASSERT_EQ(Set(v, u"Setup", 7, {1}), EFI_SUCCESS);
    EXPECT_TRUE(fs::exists(path));
  }
}

TEST_F(NvramFileTest, APathThatIsNoRegularFileIsRefusedUnopenedAndNeverReplaced) {
  struct Case {
    const char *what;
    std::function<void(const std::string &)> make;
    const char *kind;
    // Tells whether the object is still what make created. The cases use symlink_status, which
    // looks at the link itself and not at its target.
    std::function<bool(const fs::path &)> still;
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "a FIFO",
       [](const fs::path &p) { return fs::is_fifo(fs::symlink_status(p)); }},
      {"a directory", [](const std::string &p) { fs::create_directories(p); }, "a directory",
       [](const fs::path &p) { return fs::is_directory(fs::symlink_status(p)); }},
      // A device through a link, so that nothing could ever replace the device itself.
      {"a character device", [](const std::string &p) { fs::create_symlink("/dev/null", p); },
       "a character device", [](const fs::path &p) { return fs::is_symlink(fs::symlink_status(p)); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous pass's object. For the link this removes the link and leaves its target
    // alone.
    fs::remove_all(path);
    c.make(path);
    host::Variables v(log);
    host::Variables::LoadReport report;
    std::string error;
    // Opening a FIFO for reading would wait for a writer: a hang ends the test program.
    alarm(10);
    EXPECT_FALSE(v.Load(path, &error, &report));
    // Cancels the alarm; left pending, it would end the test program during a later test.
    alarm(0);
    EXPECT_EQ(report.kind, host::Variables::LoadReport::NotAFile);
    EXPECT_NE(error.find(std::string("is ") + c.kind + ", not a regular file"), std::string::npos) << error;
    // Unlike a corrupt file, which is moved away and leaves the path usable, this drops the path,
    // so later writes stay in memory.
    EXPECT_TRUE(v.path().empty());
    // A write does not save over it.
    ASSERT_EQ(Set(v, u"Setup", 7, {1}), EFI_SUCCESS);
    EXPECT_TRUE(c.still(path));
    EXPECT_FALSE(fs::exists(path + ".bad"));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
  }
}

TEST_F(NvramFileTest, ThePathCheckSaysWhyAPathCannotHoldTheStore) {
  WriteFile(dir / "plain", {});
  // These three bytes are no valid store, yet the path passes below: the check is about the path,
  // not the content.
  WriteFile(dir / "existing.nvram", {1, 2, 3});
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir / "sub");
  struct Case {
    std::string path;
    const char *problem;  // null: fine
  };
  // The relative name has no directory part and is accepted. The trailing slash turns the existing
  // directory into a case with a message of its own.
  const Case cases[] = {
      {(dir / "new.nvram").string(), nullptr},
      {(dir / "existing.nvram").string(), nullptr},
      {"relative-in-the-current-directory.nvram", nullptr},
      {(dir / "no-such-dir" / "x.nvram").string(), "does not exist"},
      {(dir / "plain" / "x.nvram").string(), "is not a directory"},
      {(dir / "fifo").string(), "is a FIFO, not a regular file"},
      {(dir / "sub").string(), "is a directory, not a regular file"},
      {(dir / "sub").string() + "/", "names a directory"},
      {"", "empty"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    bool ok = host::CheckNvramPath(c.path, &error);
    if (!c.problem) {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
  }
  // Nothing was made or opened.
  EXPECT_FALSE(fs::exists(dir / "new.nvram"));
  // The check has to work without opening the FIFO, as an open for reading would block here with
  // no writer.
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
}

TEST_F(NvramFileTest, ASeedVariableTheStoreCannotHoldIsRefusedWithItsReason) {
  host::Variables v(log);
  struct Case {
    std::u16string name;
    size_t size;
    const char *reason;  // null: stored
  };
  const Case cases[] = {
      {u"Fits", 1000, nullptr},
      {u"Huge", host::Variables::kMaxVariableSize, "more than"},
      {u"", 4, "name is empty"},
  };
  for (const Case &c : cases) {
    std::string why;
    // The reason returned to the caller must also be found in the log.
    bool stored = v.Put(c.name, kBoard, 7, Bytes(c.size, 0x5A), &why);
    EXPECT_EQ(stored, c.reason == nullptr) << why;
    if (c.reason) {
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
      EXPECT_TRUE(log.Contains(why));
    }
  }
  // Filling the non-volatile class: the variable that does not fit says how much is left.
  size_t stored = 0;
  std::string why;
  // Stops at the first refusal, because a filled reason ends the loop. Ten rounds are the upper
  // bound and keep the suffix to one digit.
  for (int i = 0; i < 10 && why.empty(); i++) {
    std::u16string name = u"Fill" + std::u16string(1, char16_t(u'0' + i));
    if (v.Put(name, kBoard, 7, Bytes(60 * 1024, 1), &why)) stored++;
  }
  // Fill0 to Fill3 take 4 * 60 = 240 KiB on top of "Fits" from above. Fill4 would bring the data
  // to 300 KiB and is refused, so it is the name in the message.
  EXPECT_EQ(stored, 4u);
  EXPECT_NE(why.find("Fill4"), std::string::npos) << why;
  EXPECT_NE(why.find("non-volatile store has"), std::string::npos) << why;
}

TEST_F(NvramFileTest, UnreadablePathGivesAnEmptyStoreWithoutRenaming) {
  fs::create_directories(path);  // a directory where the file should be
  host::Variables v(log);
  std::string error;
  // The report argument is left out here, so the error text alone has to name the path.
  EXPECT_FALSE(v.Load(path, &error));
  EXPECT_NE(error.find(path), std::string::npos);
  EXPECT_TRUE(v.all().empty());
  EXPECT_TRUE(fs::is_directory(path));
  // Setting aside is for damaged files; a directory stays where it is under its own name.
  EXPECT_FALSE(fs::exists(path + ".bad"));
}

}  // namespace
