// A board whose password record is missing boots with the record rebuilt from the
// defaults: each test boots the whole board in a child process and reads the NVRAM the
// boot left behind.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/boot_scenario.h"
#include "tools/nvar/form_default_stores.h"
#include "tools/nvar/nvar_store.h"

namespace {

const EFI_GUID kGlobal = boot_scenario::kGlobalVariable;
const EFI_GUID kKollux = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};

using Value = std::vector<uint8_t>;

class PasswordRebuildBootTest : public boot_scenario::BootScenarioTest {
 protected:
  PasswordRebuildBootTest() : BootScenarioTest("engine_defaults_") {}
};

}  // namespace

TEST_F(PasswordRebuildBootTest, AMissingPasswordRecordIsRebuiltBeforeTheBoot) {
  Value no_wait = {0, 0};
  Seed(u"Timeout", kGlobal, no_wait);
  Unseed(u"KOLLUXSetup", kKollux);
  sim::BootResult r = Boot("wait 5000\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  EXPECT_EQ(r.script_unfinished, "");
  EXPECT_TRUE(r.unexpected_leaks.empty());
  std::unique_ptr<Value> record = Stored(u"KOLLUXSetup", kKollux);
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->size(), 81u);
  // No password comes with the defaults.
  EXPECT_EQ(Value(record->begin(), record->begin() + 80), Value(80, 0));
}

TEST_F(PasswordRebuildBootTest, TheRebuiltRecordTakesTheStandardDefaultsButNoPasswordsFromThem) {
  // Other firmware's "StdDefaults" holds a password record with both passwords set and
  // quiet boot 2: the rebuilt record gets the quiet-boot byte, never the passwords.
  fwtools::NvarStoreBuilder store;
  Value with_passwords(80, 0x77);
  with_passwords.push_back(2);
  store.AddVariable(u"KOLLUXSetup", kKollux, with_passwords);
  Value image = store.Build().bytes;
  Value no_wait = {0, 0};
  Seed(u"Timeout", kGlobal, no_wait);
  Unseed(u"KOLLUXSetup", kKollux);
  Seed(u"StdDefaults", fwtools::kDefaultStoreVariableGuid, image, fwtools::kDefaultStoreAttributes);
  sim::BootResult r = Boot("wait 8000\n");
  EXPECT_EQ(r.end.kind, host::BootEnd::Booted) << r.end.detail;
  EXPECT_EQ(r.script_unfinished, "");
  std::unique_ptr<Value> record = Stored(u"KOLLUXSetup", kKollux);
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->size(), 81u);
  EXPECT_EQ(Value(record->begin(), record->begin() + 80), Value(80, 0));
  EXPECT_EQ((*record)[80], 2);
}
