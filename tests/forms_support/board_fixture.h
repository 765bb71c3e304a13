// The board's own form sets for tests that build on the forms fixture: the board's engine
// template with its form sets derived (once per test program), the board fresh from the
// factory (its NVRAM seed and its platform driver), and the comparison of a text with a
// reviewed golden file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "boards/x120m/forms/board_forms.h"
#include "boards/x120m/forms/platform_driver.h"
#include "boards/x120m/tools/engine_data.h"
#include "platform/host/board.h"
#include "platform/host/machine.h"
#include "tools/ifr/model/form_template.h"

namespace forms_test {

inline std::string SourcePath(const std::string &relative) {
  const char *root = getenv("FW_SOURCE_DIR");
  return std::string(root ? root : FW_SOURCE_DIR) + "/" + relative;
}

inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The board's template with its form sets described, derived once; null (and a failure)
// when the board's form sets do not fit it.
inline const fwtools::TemplateModel *BoardFormsTemplate() {
  static fwtools::TemplateModel *model = [] {
    auto *m = new fwtools::TemplateModel(x120m::BoardTemplateModel());
    std::string error;
    if (!fwtools::DeriveFormTemplate(m, x120m::BoardTemplatePackageLists(), &error)) {
      ADD_FAILURE() << error;
      delete m;
      return (fwtools::TemplateModel *)nullptr;
    }
    return m;
  }();
  return model;
}

// The board fresh from the factory on the machine: its NVRAM seed, then its platform driver,
// which publishes the board's form sets.
inline void StartBoard(host::Machine &machine) {
  std::vector<host::SeedVariable> seed;
  std::string error;
  ASSERT_TRUE(host::ParseNvramSeed(ReadFile(SourcePath("boards/x120m/nvram-seed.txt")), "nvram-seed.txt", &seed,
                                   &error))
      << error;
  for (const host::SeedVariable &v : seed)
    ASSERT_EQ(machine.variables.Set((const CHAR16 *)v.name.c_str(), &v.guid, v.attributes, v.data.size(),
                                    (void *)v.data.data()),
              EFI_SUCCESS);
  ASSERT_EQ(x120m::PlatformDriverEntry(machine.firmware_image_handle(), machine.system_table()), EFI_SUCCESS);
}

// Compares Text with the golden file line by line, so a difference names its line. With
// FW_UPDATE_GOLDEN set the file is written instead and the test is skipped.
#define EXPECT_MATCHES_GOLDEN(text, relative_path)                                     \
  do {                                                                                 \
    std::string golden_path_ = ::forms_test::SourcePath(relative_path);                \
    if (getenv("FW_UPDATE_GOLDEN")) {                                                  \
      std::ofstream(golden_path_, std::ios::binary) << (text);                         \
      GTEST_SKIP() << "wrote " << golden_path_;                                        \
    }                                                                                  \
    std::string golden_ = ::forms_test::ReadFile(golden_path_);                        \
    ASSERT_FALSE(golden_.empty()) << golden_path_;                                     \
    std::istringstream a_(text), b_(golden_);                                          \
    std::string la_, lb_;                                                              \
    for (int line_ = 1;; line_++) {                                                    \
      bool more_a_ = bool(std::getline(a_, la_)), more_b_ = bool(std::getline(b_, lb_)); \
      if (!more_a_ && !more_b_) break;                                                 \
      ASSERT_EQ(la_, lb_) << "line " << line_ << " of " << golden_path_;               \
    }                                                                                  \
  } while (0)

}  // namespace forms_test
