// The machine's start with its NVRAM file: a corrupt file is set aside (each one kept)
// and the machine starts from the board's factory seed, saying so on standard error; a
// path that is no regular file is refused at once (a FIFO does not hold up the start); a
// seed variable the store cannot hold is named on standard error too.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/machine.h"

namespace {

namespace fs = std::filesystem;

constexpr EFI_GUID kBoardGuid = {0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2}};

class NvramStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("nvram_start_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "board.nvram").string();
  }
  void TearDown() override {
    machine.reset();
    fs::remove_all(dir);
  }

  // Builds a machine on a board whose factory seed is `seed`; the build's result, with
  // what it wrote on standard error in *err.
  bool Start(const std::vector<host::SeedVariable> &seed, std::string *err, std::string *error = nullptr) {
    machine.reset();
    host::MachineOptions options;
    options.board.seed_variables = seed;
    options.nvram_path = path;
    machine = std::make_unique<host::Machine>(options);
    std::string why;
    ::testing::internal::CaptureStderr();
    bool ok = machine->Build(&why);
    *err = ::testing::internal::GetCapturedStderr();
    if (error) *error = why;
    return ok;
  }
  std::vector<std::u16string> Names() const {
    std::vector<std::u16string> names;
    for (const auto &v : machine->variables.all()) names.push_back(v.name);
    return names;
  }
  static void Write(const std::string &p, const std::string &bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string Read(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  const std::vector<host::SeedVariable> factory = {{u"Setup", kBoardGuid, 7, {1, 2, 3}},
                                                   {u"Lang", kBoardGuid, 7, {'e', 'n'}}};
  fs::path dir;
  std::string path;
  std::unique_ptr<host::Machine> machine;
};

TEST_F(NvramStartTest, ACorruptFileIsKeptAsideAndTheBoardStartsFromItsFactorySettings) {
  std::string err;
  const std::string kept[] = {path + ".bad", path + ".bad.1"};
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(kept[i]);
    std::string garbage = "not an NVRAM file " + std::to_string(i);
    Write(path, garbage);
    ASSERT_TRUE(Start(factory, &err));
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Setup", u"Lang"}));
    EXPECT_NE(err.find("NVRAM file " + path + " is corrupt"), std::string::npos) << err;
    EXPECT_NE(err.find("kept as " + kept[i]), std::string::npos) << err;
    EXPECT_NE(err.find("factory settings"), std::string::npos) << err;
    EXPECT_EQ(Read(kept[i]), garbage);
    // The factory settings are the new file: the next start loads them without a word.
    machine.reset();
    ASSERT_TRUE(Start({}, &err));
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Setup", u"Lang"}));
    EXPECT_EQ(err, "");
  }
  EXPECT_EQ(Read(kept[0]), "not an NVRAM file 0");
}

TEST_F(NvramStartTest, NoFileStartsFromTheFactorySettingsAndWritesThem) {
  std::string err;
  ASSERT_TRUE(Start(factory, &err));
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Setup", u"Lang"}));
  EXPECT_EQ(err, "");
  EXPECT_TRUE(fs::is_regular_file(path));
}

TEST_F(NvramStartTest, APathThatIsNoRegularFileIsRefusedAtOnce) {
  struct Case {
    const char *what;
    std::function<void(const std::string &)> make;
    const char *said;
  };
  const Case cases[] = {
      {"FIFO", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "a FIFO"},
      {"directory", [](const std::string &p) { fs::create_directories(p); }, "a directory"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path);
    c.make(path);
    std::string err, error;
    alarm(10);  // a start that waits for a FIFO's writer ends the program instead
    EXPECT_FALSE(Start(factory, &err, &error));
    alarm(0);
    EXPECT_NE(error.find("NVRAM path " + path + " refused: it is " + c.said), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
    EXPECT_FALSE(fs::is_regular_file(path));
  }
}

TEST_F(NvramStartTest, ASeedVariableTheStoreCannotHoldIsNamedOnStandardError) {
  std::vector<host::SeedVariable> seed = factory;
  seed.insert(seed.begin() + 1, {u"Enormous", kBoardGuid, 7, std::vector<uint8_t>(host::Variables::kStorageSize, 0)});
  std::string err;
  ASSERT_TRUE(Start(seed, &err));
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Setup", u"Lang"}));
  EXPECT_NE(err.find("seed variable"), std::string::npos) << err;
  EXPECT_NE(err.find("Enormous dropped"), std::string::npos) << err;
}

}  // namespace
