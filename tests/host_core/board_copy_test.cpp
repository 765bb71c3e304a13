// The built board directory is whole on its own: a copy of it in another place builds
// the machine, its firmware volume and system font included, with nothing read from
// beside the original.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/host/board.h"
#include "platform/host/hii_services.h"
#include "platform/host/machine.h"

namespace {

namespace fs = std::filesystem;

TEST(BuiltBoardCopy, ACopyOfTheBuiltBoardElsewhereBuildsTheMachine) {
  fs::path built = fs::path(FW_BUILD_DIR) / "boards" / "x120m";
  ASSERT_TRUE(host::IsBuiltBoard(built.string()));
  std::string pattern = (fs::temp_directory_path() / "fw-board-copy-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  fs::path copy = fs::path(pattern) / "deep" / "x120m";
  fs::create_directories(copy);
  // The board's own files; the build's own leftovers (CMake's files, the board's tools)
  // are not part of it.
  for (const fs::directory_entry &e : fs::directory_iterator(built)) {
    std::string name = e.path().filename().string();
    if (name == "CMakeFiles" || e.path().extension() == ".a" || e.path().extension() == ".cmake" ||
        name.rfind("x120m-", 0) == 0 || name == "CTestTestfile.cmake")
      continue;
    fs::copy(e.path(), copy / name, fs::copy_options::recursive);
  }

  std::string missing;
  EXPECT_TRUE(host::IsBuiltBoard(copy.string(), &missing)) << missing;
  host::MachineOptions options;
  std::string error;
  ASSERT_TRUE(host::LoadBoardDescription(copy.string(), &options.board, &error)) << error;
  for (const std::string &volume : options.board.firmware_volumes)
    EXPECT_EQ(volume.rfind(copy.string(), 0), 0u) << volume << " lies outside the copy";
  {
    auto machine = std::make_unique<host::Machine>(options);
    ASSERT_TRUE(machine->Build(&error)) << error;
    EXPECT_NE(host::FindHiiServices(*machine), nullptr);
  }
  fs::remove_all(pattern);
}

}  // namespace
