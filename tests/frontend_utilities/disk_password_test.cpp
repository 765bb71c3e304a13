// The two disk-password steps behind the password popup: what the disk-security record
// allows, and that no drive step is ever reported as done when it did not happen.
#include <cstring>
#include <optional>
#include <vector>

#include "common/pool.h"
#include "engine/variable_cache.h"
#include "tests/frontend_utilities/controls_fixture.h"
#include "uefi/ifr.h"

namespace forms_test {
namespace {

// Checks which status the two disk-password steps return for different contents of the cached
// disk-security record. The fixture replaces that record directly in gVariableCache, and each case
// then calls UnlockHddFromPage with a hand-built password op or SetHddPasswordFromQuestion with a
// copied control. Success is expected only when the unlock step is asked for its checks alone; a
// request to unlock the drive or set its password must come back as an error.
class DiskPasswordTest : public ControlsTest {
 protected:
  // Puts a disk-security record into the cache (none: the variable is missing).
  void SetRecord(std::optional<std::vector<uint8_t>> bytes) {
    ASSERT_GT(GetVariableCount(), (UINT32)VARIABLE_INDEX_HDD_SECURITY);
    VALUE_BUFFER &entry = gVariableCache[VARIABLE_INDEX_HDD_SECURITY];
    // The cases of one test reuse this cache entry, so the previous record is freed first. With no
    // new record, the entry stays at a null buffer and size 0, which stands for the missing
    // variable.
    FreeAndNullPointer(&entry.Buffer);
    entry.Size = 0;
    if (!bytes) return;
    // Taken from the pool because the next call releases it with the pool's free helper; memory
    // from the vector itself could not be handed over.
    entry.Buffer = (UINT8 *)AllocateZeroedPoolBuffer(bytes->size());
    memcpy(entry.Buffer, bytes->data(), bytes->size());
    entry.Size = bytes->size();
  }

  // A record with the security-enabled field at +4 and the master field at +12.
  static std::vector<uint8_t> Record(uint32_t enabled, uint32_t master, size_t size = 32) {
    std::vector<uint8_t> b(size, 0);
    // Each field is written only if it fits completely. A record of 6 bytes has neither field, and
    // one of 14 bytes has the enabled field but only half of the master field.
    if (size >= 8) memcpy(b.data() + 4, &enabled, 4);
    if (size >= 16) memcpy(b.data() + 12, &master, 4);
    return b;
  }

  // A password question op at the given offset of the disk-security store.
  EFI_IFR_PASSWORD PasswordOp(uint16_t offset) {
    EFI_IFR_PASSWORD op{};
    op.Header.OpCode = EFI_IFR_PASSWORD_OP;
    op.Header.Length = sizeof(op);
    op.Question.QuestionId = 0x50;
    op.Question.VarStoreId = 0x77;
    op.Question.VarStoreInfo.VarOffset = offset;
    op.MaxSize = 32;
    return op;
  }
};

TEST_F(DiskPasswordTest, UnlockChecksTheRecordAndNeverClaimsAnUnlock) {
  // Only the exact user offset selects the user password. Any other offset used here counts as a
  // master password, as the kUser + 1 case shows.
  const uint16_t kUser = HDD_USER_PASSWORD_OFFSET, kMaster = 50;
  struct Case {
    const char *name;
    std::optional<std::vector<uint8_t>> record;
    uint16_t offset;
    bool unlock;
    EFI_STATUS expected;
  } cases[] = {
      {"no disk-security variable", std::nullopt, kUser, false, EFI_NOT_FOUND},
      {"security not enabled", Record(0, 1), kUser, false, EFI_UNSUPPORTED},
      {"user password: the checks pass", Record(1, 0), kUser, false, EFI_SUCCESS},
      {"master password while the master field is 0", Record(1, 0), kMaster, false, EFI_UNSUPPORTED},
      {"master password allowed", Record(1, 1), kMaster, false, EFI_SUCCESS},
      {"the question next to the user password is a master one", Record(1, 0), kUser + 1, false, EFI_UNSUPPORTED},
      {"a record too short for the enabled field", Record(1, 1, 6), kUser, false, EFI_UNSUPPORTED},
      {"a record too short for the master field", Record(1, 1, 14), kMaster, false, EFI_UNSUPPORTED},
      {"the drive cannot be unlocked here", Record(1, 1), kUser, true, EFI_UNSUPPORTED},
      {"nor with the master password", Record(1, 1), kMaster, true, EFI_UNSUPPORTED},
      {"the refusal of the record comes first", Record(0, 0), kUser, true, EFI_UNSUPPORTED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetRecord(c.record);
    EFI_IFR_PASSWORD op = PasswordOp(c.offset);
    // With unlock false the call only reports whether the record permits the attempt. With unlock
    // true even a record that passes those checks must give EFI_UNSUPPORTED.
    EXPECT_EQ(UnlockHddFromPage((const UINT8 *)&op, u"secret", c.unlock), c.expected);
  }
  EXPECT_EQ(UnlockHddFromPage(nullptr, u"secret", FALSE), EFI_INVALID_PARAMETER);
}

TEST_F(DiskPasswordTest, SettingAPasswordIsNeverReportedAsDone) {
  // A copy, so that changing VariableIndex for each case leaves the page's own control untouched.
  CONTROL_INFO control = *ControlOf(kNumericStill);
  struct Case {
    const char *name;
    UINT32 variable;
    std::optional<std::vector<uint8_t>> record;
    EFI_STATUS expected;
  } cases[] = {
      {"a question of another variable", VARIABLE_INDEX_PASSWORDS, Record(1, 1), EFI_UNSUPPORTED},
      {"a disk-security question without the variable", VARIABLE_INDEX_HDD_SECURITY, std::nullopt, EFI_NOT_FOUND},
      {"a disk-security question: the drive's password was not set", VARIABLE_INDEX_HDD_SECURITY, Record(1, 1),
       EFI_UNSUPPORTED},
      {"security off", VARIABLE_INDEX_HDD_SECURITY, Record(0, 0), EFI_UNSUPPORTED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetRecord(c.record);
    control.VariableIndex = c.variable;
    // No row expects EFI_SUCCESS, not even the one with security and master field both set, so a
    // caller can never take the drive's password as changed.
    EXPECT_EQ(SetHddPasswordFromQuestion(&control, u"secret"), c.expected);
  }
  EXPECT_EQ(SetHddPasswordFromQuestion(nullptr, u"secret"), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace forms_test
