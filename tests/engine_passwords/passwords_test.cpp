// The password encoding, the match rules of the prompt, the text entry and the access
// level each password decides, on a started driver with its consoles connected.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/hooks.h"
#include "engine/passwords.h"
#include "engine/utilities.h"
#include "engine/post_to_boot.h"
#include "platform/host/consoles.h"
#include "tests/support/setup_driver.h"
#include "uefi/ifr.h"

using namespace setup_test;

namespace {

// The board's encoding key. Stored records depend on it: a build that changes it can no
// longer read the passwords of the boards in the field.
constexpr UINT16 kBoardKey = 0x6B2D;

std::vector<uint8_t> Utf16Bytes(const std::u16string &text, size_t size) {
  std::vector<uint8_t> bytes(size, 0);
  for (size_t i = 0; i < text.size() && 2 * i + 1 < size; i++) {
    bytes[2 * i] = uint8_t(text[i]);
    bytes[2 * i + 1] = uint8_t(text[i] >> 8);
  }
  return bytes;
}

// The encoding written out independently of the product: upper case, then XOR with
// (j * K) & 0xFFFF for character j - 1.
std::vector<uint8_t> Encoded(const std::u16string &text, size_t size = PASSWORD_FIELD_SIZE) {
  std::vector<uint8_t> bytes = Utf16Bytes(text, size);
  for (size_t j = 1; j <= size / 2; j++) {
    uint16_t c = uint16_t(bytes[2 * (j - 1)] | (bytes[2 * (j - 1) + 1] << 8));
    if (c >= 'a' && c <= 'z') c = uint16_t(c - 32);
    c ^= uint16_t(j * kBoardKey);
    bytes[2 * (j - 1)] = uint8_t(c);
    bytes[2 * (j - 1) + 1] = uint8_t(c >> 8);
  }
  return bytes;
}

TEST(PasswordEncoding, TheKeyIsTheBoardsAndStaysFixed) { EXPECT_EQ(gPasswordEncodingKey, kBoardKey); }

TEST(PasswordEncoding, HandComputedBytes) {
  struct Case {
    std::u16string text;
    size_t size;
    std::vector<uint8_t> expected;
  } cases[] = {
      // 'A' ^ 0x6B2D, 'B' (from 'b') ^ 0xD65A, padding 0 ^ 0x4187 (3 * K carries out of 16 bits).
      {u"Ab", 6, {0x6C, 0x6B, 0x18, 0xD6, 0x87, 0x41}},
      // 'z' becomes 'Z'; '`' and '{' (beside the letters) and digits stay as they are.
      {u"z`{1", 8, {0x77, 0x6B, 0x3A, 0xD6, 0xFC, 0x41, 0x85, 0xAC}},
      // An odd size encodes the whole characters only; the last byte is left alone.
      {u"a", 5, {0x6C, 0x6B, 0x5A, 0xD6, 0x00}},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> buffer = Utf16Bytes(c.text, c.size);
    EncodePassword(buffer.data(), buffer.size());
    EXPECT_EQ(buffer, c.expected) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(PasswordEncoding, EveryPositionOfAFieldIsEncodedIncludingThePadding) {
  std::vector<uint8_t> field = Utf16Bytes(u"secret", PASSWORD_FIELD_SIZE);
  EncodePassword(field.data(), field.size());
  EXPECT_EQ(field, Encoded(u"SECRET"));
  // Character 20 of the padding: 20 * K = 0x85F84, low 16 bits 0x5F84.
  EXPECT_EQ(field[38], 0x84);
  EXPECT_EQ(field[39], 0x5F);
  for (size_t i = 12; i < field.size(); i += 2) EXPECT_NE(field[i] | field[i + 1], 0) << i;
}

TEST(PasswordEncoding, AnUnalignedBufferIsEncodedTheSame) {
  std::vector<uint8_t> raw(PASSWORD_FIELD_SIZE + 1, 0);
  std::vector<uint8_t> text = Utf16Bytes(u"pass", PASSWORD_FIELD_SIZE);
  memcpy(raw.data() + 1, text.data(), text.size());
  EncodePassword(raw.data() + 1, PASSWORD_FIELD_SIZE);
  EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 1, raw.end()), Encoded(u"pass"));
  EXPECT_EQ(raw[0], 0);
}

fwtools::Bytes DriverStrings() {
  std::ifstream in(std::string(FW_BUILD_DIR) + "/resources/driver_strings.hpk", std::ios::binary);
  return fwtools::Bytes(std::istreambuf_iterator<char>(in), {});
}

class PasswordTest : public SetupDriverTest {
 protected:
  void Boot() {
    ASSERT_TRUE(InstallHii());
    ASSERT_TRUE(SetPlatformLang("en-US"));
    ASSERT_TRUE(LoadSystemFont());
    std::string error;
    DriverImage image;
    image.package_list = DriverStrings();
    ASSERT_FALSE(image.package_list.empty());
    ASSERT_EQ(StartDriver(image), EFI_SUCCESS);
    ASSERT_TRUE(host::ConnectConsoles(*machine, &error)) << error;
    consoles = host::FindConsoles(*machine);
    ASSERT_NE(consoles, nullptr);
    machine->clock.AddListener(
        [this] {
          if (later.empty() || machine->clock.NowNs() < later_at) return;
          for (const host::HostKey &k : later) machine->input.keys.push_back(k);
          later.clear();
        },
        [this] { return later.empty() ? UINT64_MAX : later_at; });
  }
  // The record in the live cache: each field given as its 40 bytes (empty: not installed).
  void SetRecord(const std::vector<uint8_t> &user, const std::vector<uint8_t> &administrator) {
    UINT8 record[PASSWORD_RECORD_SIZE] = {};
    std::copy_n(user.begin(), std::min(user.size(), size_t(PASSWORD_FIELD_SIZE)), record);
    std::copy_n(administrator.begin(), std::min(administrator.size(), size_t(PASSWORD_FIELD_SIZE)),
                record + PASSWORD_FIELD_SIZE);
    ASSERT_EQ(SetQuestionValueQuiet(VARIABLE_INDEX_PASSWORDS, 0, sizeof(record), record), EFI_SUCCESS);
  }
  // Keys reach the machine a little later than now, as typed by a user who sees the
  // prompt: the prompt empties the console input when it starts, and keys typed before
  // that are gone.
  void Press(UINT16 scan, CHAR16 ch) {
    host::HostKey key;
    key.scan_code = scan;
    key.unicode = ch;
    if (later.empty()) later_at = machine->clock.NowNs() + 200'000'000;
    later.push_back(key);
  }
  void Type(const std::u16string &text) {
    for (char16_t c : text) Press(0, c);
  }
  void Enter() { Press(0, CHAR_CARRIAGE_RETURN); }
  // "SystemAccess" as the variable store holds it: its value, or -1 when it is absent or
  // not the one boot-services-only byte it must be.
  int SystemAccess() {
    UINT8 value = 0xEE;
    UINT32 attributes = 0;
    UINTN size = sizeof(value);
    if (rt->GetVariable((CHAR16 *)u"SystemAccess", &gSystemAccessVariableGuid, &attributes, &size, &value) !=
        EFI_SUCCESS)
      return -1;
    if (attributes != EFI_VARIABLE_BOOTSERVICE_ACCESS || size != 1) return -2;
    return value;
  }
  UINT32 Prompt(UINTN tries) {
    gAccessLevel = ACCESS_LEVEL_UNDECIDED;
    return PromptSetupPassword(nullptr, &tries);
  }

  host::Consoles *consoles = nullptr;
  std::vector<host::HostKey> later;
  uint64_t later_at = 0;
};

TEST_F(PasswordTest, WhichPasswordOpensWhichLevel) {
  Boot();
  const std::vector<uint8_t> none;
  struct Case {
    const char *what;
    std::vector<uint8_t> user, administrator;
    std::u16string typed;
    UINT32 level;
  } cases[] = {
      {"user only, typed: no administrator exists", Encoded(u"USER"), none, u"user", ACCESS_LEVEL_ADMINISTRATOR},
      {"both, user typed", Encoded(u"USER"), Encoded(u"ADMIN"), u"user", ACCESS_LEVEL_USER},
      {"both, administrator typed", Encoded(u"USER"), Encoded(u"ADMIN"), u"admin", ACCESS_LEVEL_ADMINISTRATOR},
      {"both, wrong", Encoded(u"USER"), Encoded(u"ADMIN"), u"nobody", 0},
      {"both the same: the administrator's field wins", Encoded(u"SAME"), Encoded(u"SAME"), u"same",
       ACCESS_LEVEL_ADMINISTRATOR},
      {"stored plain in upper case, typed in lower case", Utf16Bytes(u"PLAIN", 40), none, u"plain",
       ACCESS_LEVEL_ADMINISTRATOR},
      {"stored plain, typed in mixed case", Utf16Bytes(u"USER", 40), Utf16Bytes(u"ADMIN", 40), u"aDmIn",
       ACCESS_LEVEL_ADMINISTRATOR},
      {"stored encoded, typed in upper case", Encoded(u"user"), Encoded(u"admin"), u"USER", ACCESS_LEVEL_USER},
      // An empty entry equals the empty administrator field; a field not installed opens nothing.
      {"empty entry against an empty field", Encoded(u"USER"), none, u"", 0},
      {"a prefix is not the password", Encoded(u"USER"), none, u"use", 0},
      {"a longer text is not the password", Encoded(u"USER"), none, u"users", 0},
  };
  for (const Case &c : cases) {
    SetRecord(c.user, c.administrator);
    Type(c.typed);
    Enter();
    EXPECT_EQ(Prompt(1), c.level) << c.what;
    EXPECT_EQ(gAccessLevel, c.level) << c.what;
    if (c.level) {
      EXPECT_EQ(SystemAccess(), c.level == ACCESS_LEVEL_USER ? 1 : 0) << c.what;
    }
    consoles->keys().Pump();
    EXPECT_EQ(consoles->keys().buffered(), 0u) << c.what;
  }
}

TEST_F(PasswordTest, AWrongTryCostsOneAndTheMessageWaitsForEnterBeforeTheNext) {
  Boot();
  SetRecord(Encoded(u"USER"), {});
  // Two wrong tries, each message dismissed with Enter (other keys do not dismiss it),
  // then the right one.
  Type(u"bad");
  Enter();
  Type(u"xy");
  Enter();
  Type(u"worse");
  Enter();
  Enter();
  Type(u"user");
  Enter();
  UINTN tries = 3;
  gAccessLevel = ACCESS_LEVEL_UNDECIDED;
  EXPECT_EQ(PromptSetupPassword(nullptr, &tries), (UINT32)ACCESS_LEVEL_ADMINISTRATOR);
  EXPECT_EQ(tries, 1u);
  consoles->keys().Pump();
  EXPECT_EQ(consoles->keys().buffered(), 0u);

  // Out of tries: nothing is granted, and the last message does not wait for a key.
  Type(u"bad");
  Enter();
  Type(u"user");
  Enter();
  tries = 1;
  gAccessLevel = ACCESS_LEVEL_UNDECIDED;
  EXPECT_EQ(PromptSetupPassword(nullptr, &tries), 0u);
  EXPECT_EQ(tries, 0u);
  EXPECT_EQ(gAccessLevel, (UINT32)ACCESS_LEVEL_UNDECIDED);
  consoles->keys().Pump();
  EXPECT_EQ(consoles->keys().buffered(), 5u);  // "user" and Enter stay unread
}

TEST_F(PasswordTest, EscapeStartsTheSameTryAgainWithAnEmptyField) {
  Boot();
  SetRecord(Encoded(u"USER"), {});
  // "wrong" is thrown away by Escape, so "user" alone is the text; the try is not spent.
  Type(u"wrong");
  Press(SCAN_ESC, 0);
  Type(u"user");
  Enter();
  UINTN tries = 1;
  gAccessLevel = ACCESS_LEVEL_UNDECIDED;
  EXPECT_EQ(PromptSetupPassword(nullptr, &tries), (UINT32)ACCESS_LEVEL_ADMINISTRATOR);
  EXPECT_EQ(tries, 1u);
}

TEST_F(PasswordTest, TheEntryField) {
  Boot();
  struct Case {
    const char *what;
    std::vector<UINT16> scans;  // pressed before the text (0: none)
    std::u16string keys;        // characters; '\b' is Backspace
    std::u16string text;
  } cases[] = {
      {"21 characters keep the first 20", {}, u"ABCDEFGHIJKLMNOPQRSTU", u"ABCDEFGHIJKLMNOPQRST"},
      {"Backspace at an empty field does nothing", {}, u"\b\bok", u"ok"},
      {"Backspace removes the last character", {}, u"abx\bc", u"abc"},
      {"a full field takes a character again after Backspace", {}, u"ABCDEFGHIJKLMNOPQRSTU\bZ",
       u"ABCDEFGHIJKLMNOPQRSZ"},
      {"keys without a character are ignored", {SCAN_UP, SCAN_F2}, u"a", u"a"},
      {"control and non-ASCII characters are not taken", {}, u"a\tb\x00e9\x7f" u"c", u"abc"},
  };
  for (const Case &c : cases) {
    for (UINT16 scan : c.scans) Press(scan, 0);
    Type(c.keys);
    Enter();
    CHAR16 buffer[PASSWORD_MAX_CHARACTERS + 1];
    memset(buffer, 0xAB, sizeof(buffer));
    ASSERT_EQ(ReadPasswordText(buffer, PASSWORD_MAX_CHARACTERS, 10, 10), EFI_SUCCESS) << c.what;
    EXPECT_EQ(std::u16string((const char16_t *)buffer), c.text) << c.what;
    EXPECT_EQ(buffer[PASSWORD_MAX_CHARACTERS], 0) << c.what;
    // The field shows one "*" per character and blanks to its end, never the characters.
    std::u16string field = consoles->text().RowText(10).substr(10, PASSWORD_MAX_CHARACTERS);
    EXPECT_EQ(field, std::u16string(c.text.size(), u'*') + std::u16string(PASSWORD_MAX_CHARACTERS - c.text.size(), u' '))
        << c.what;
  }
  // Escape empties what was typed.
  Type(u"abc");
  Press(SCAN_ESC, 0);
  CHAR16 buffer[PASSWORD_MAX_CHARACTERS + 1];
  EXPECT_EQ(ReadPasswordText(buffer, PASSWORD_MAX_CHARACTERS, 10, 10), EFI_ABORTED);
  for (CHAR16 c : buffer) EXPECT_EQ(c, 0);
}

TEST_F(PasswordTest, EncodePasswordCopyLeavesTheTextAndAnEmptyTextIsNotCopied) {
  Boot();
  CHAR16 empty[PASSWORD_MAX_CHARACTERS + 1] = {};
  EXPECT_EQ(EncodePasswordCopy(empty, PASSWORD_FIELD_SIZE), empty);
  CHAR16 text[PASSWORD_MAX_CHARACTERS + 1] = {u'a', u'b', 0};
  CHAR16 *copy = EncodePasswordCopy(text, PASSWORD_FIELD_SIZE);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, text);
  EXPECT_EQ(std::vector<uint8_t>((uint8_t *)copy, (uint8_t *)copy + PASSWORD_FIELD_SIZE), Encoded(u"ab"));
  EXPECT_EQ(std::u16string((const char16_t *)text), u"ab");
  WipeAndFreeBuffer((VOID **)&copy, PASSWORD_FIELD_SIZE);
  EXPECT_EQ(copy, nullptr);
}

TEST_F(PasswordTest, TheInstalledStateComesFromAComplete81ByteRecordOnly) {
  Boot();
  struct Case {
    std::vector<uint8_t> user, administrator;
    UINT8 bits;
  } cases[] = {
      {{}, {}, 0},
      {Encoded(u"U"), {}, PASSWORD_INSTALLED_USER},
      {{}, Encoded(u"A"), PASSWORD_INSTALLED_ADMINISTRATOR},
      {Encoded(u"U"), Encoded(u"A"), PASSWORD_INSTALLED_USER | PASSWORD_INSTALLED_ADMINISTRATOR},
  };
  for (const Case &c : cases) {
    SetRecord(c.user, c.administrator);
    EXPECT_EQ(GetPasswordInstalledBits(), c.bits);
    PASSWORD_INSTALLED_STATE state = GetPasswordInstalledState();
    EXPECT_EQ(state.User, (c.bits & PASSWORD_INSTALLED_USER) != 0);
    EXPECT_EQ(state.Administrator, (c.bits & PASSWORD_INSTALLED_ADMINISTRATOR) != 0);
  }
  // One non-zero byte at the end of a field is enough.
  std::vector<uint8_t> last(PASSWORD_FIELD_SIZE, 0);
  last[PASSWORD_FIELD_SIZE - 1] = 1;
  SetRecord({}, last);
  EXPECT_EQ(GetPasswordInstalledBits(), PASSWORD_INSTALLED_ADMINISTRATOR);
}

TEST_F(PasswordTest, SetupEntryAsksOnlyWhenAnAdministratorPasswordExists) {
  Boot();
  // No administrator password: the administrator level without a prompt.
  SetRecord(Encoded(u"USER"), {});
  gAccessLevel = ACCESS_LEVEL_UNDECIDED;
  CheckPasswordOnSetupEntry();
  EXPECT_EQ(gAccessLevel, (UINT32)ACCESS_LEVEL_ADMINISTRATOR);
  EXPECT_EQ(SystemAccess(), 0);

  // A level already decided at power-on is kept; nothing is asked.
  SetRecord(Encoded(u"USER"), Encoded(u"ADMIN"));
  gAccessLevel = ACCESS_LEVEL_USER;
  CheckPasswordOnSetupEntry();
  EXPECT_EQ(gAccessLevel, (UINT32)ACCESS_LEVEL_USER);

  // The administrator password typed at setup entry.
  Type(u"admin");
  Enter();
  gAccessLevel = ACCESS_LEVEL_UNDECIDED;
  CheckPasswordOnSetupEntry();
  EXPECT_EQ(gAccessLevel, (UINT32)ACCESS_LEVEL_ADMINISTRATOR);
  EXPECT_EQ(SystemAccess(), 0);
}

const EFI_GUID kKollux = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};

TEST_F(PasswordTest, ARecordOfTheWrongSizeOpensSetupForTheUserLevelOnlyAndAMissingOneForTheAdministrator) {
  Boot();
  struct Case {
    const char *what;
    size_t size;  // 0: no record at all
    UINT32 level;
    int system_access;
  } cases[] = {
      {"missing: a board fresh from the factory", 0, ACCESS_LEVEL_ADMINISTRATOR, 0},
      {"the administrator half lost", 40, ACCESS_LEVEL_USER, 1},
      {"one byte short", 80, ACCESS_LEVEL_USER, 1},
      {"one byte long", 82, ACCESS_LEVEL_USER, 1},
  };
  for (const Case &c : cases) {
    // The stored record only: the cache holds no complete copy.
    std::vector<uint8_t> record(c.size, 0);
    std::vector<uint8_t> admin = Encoded(u"ADMIN");
    for (size_t i = 0; i < admin.size() && PASSWORD_FIELD_SIZE + i < record.size(); i++)
      record[PASSWORD_FIELD_SIZE + i] = admin[i];
    EFI_STATUS stored = rt->SetVariable((CHAR16 *)u"KOLLUXSetup", (EFI_GUID *)&kKollux, 7, record.size(),
                                        record.empty() ? nullptr : record.data());
    if (c.size) {
      ASSERT_EQ(stored, EFI_SUCCESS) << c.what;
    }
    if (gVariableCache) gVariableCache[VARIABLE_INDEX_PASSWORDS].Size = 0;
    UINT64 size = 0;
    UINT8 *read = ReadPasswordRecord(&size);
    EXPECT_EQ(size, c.size) << c.what;
    WipeAndFreeBuffer((VOID **)&read, (UINTN)size);
    EXPECT_EQ(GetPasswordInstalledBits(), 0) << c.what;
    gAccessLevel = ACCESS_LEVEL_UNDECIDED;
    CheckPasswordOnSetupEntry();
    EXPECT_EQ(gAccessLevel, c.level) << c.what;
    EXPECT_EQ(SystemAccess(), c.system_access) << c.what;
  }
}

TEST_F(PasswordTest, APasswordQuestionIsSetWhenItsStoredValueStartsWithACharacter) {
  Boot();
  // A password question of 20 characters over the administrator field.
  UINT8 op[17] = {};
  op[0] = EFI_IFR_PASSWORD_OP;
  op[1] = sizeof(op);
  op[10] = PASSWORD_FIELD_SIZE;  // its offset in the record
  op[15] = PASSWORD_MAX_CHARACTERS;
  CONTROL_INFO question{};
  question.VariableIndex = VARIABLE_INDEX_PASSWORDS;
  question.QuestionOp = op;
  SetRecord(Encoded(u"USER"), {});
  EXPECT_FALSE(IsPasswordQuestionSet(&question));
  // Only the first character counts: one later in the field does not make it set.
  std::vector<uint8_t> late(PASSWORD_FIELD_SIZE, 0);
  late[2] = 'X';
  SetRecord({}, late);
  EXPECT_FALSE(IsPasswordQuestionSet(&question));
  SetRecord({}, Encoded(u"ADMIN"));
  EXPECT_TRUE(IsPasswordQuestionSet(&question));
  op[10] = 0;
  EXPECT_FALSE(IsPasswordQuestionSet(&question));
  EXPECT_FALSE(IsPasswordQuestionSet(nullptr));
}

TEST_F(PasswordTest, ThePowerOnCheckAsksOnlyForAnInstalledUserPassword) {
  Boot();
  SetRecord({}, Encoded(u"ADMIN"));
  gAccessLevel = ACCESS_LEVEL_UNDECIDED;
  EXPECT_EQ(CheckPasswordAtPost(), 0);
  EXPECT_EQ(gAccessLevel, (UINT32)ACCESS_LEVEL_UNDECIDED);

  SetRecord(Encoded(u"USER"), Encoded(u"ADMIN"));
  gAccessLevel = ACCESS_LEVEL_ADMINISTRATOR;
  EXPECT_EQ(CheckPasswordAtPost(), 0);  // decided already

  Type(u"user");
  Enter();
  gAccessLevel = ACCESS_LEVEL_UNDECIDED;
  EXPECT_EQ(CheckUserPasswordAtPost(), 1);  // no platform data block: the engine asks
  EXPECT_EQ(gAccessLevel, (UINT32)ACCESS_LEVEL_USER);
  EXPECT_EQ(SystemAccess(), 1);

  // The platform data block can leave the power-on prompt out, unless "CheckUserPSW" or
  // its own byte 69 asks for it.
  struct Case {
    UINT8 enable, always;
    int check_user;  // -1: absent
    bool asks;
  } cases[] = {
      {1, 0, -1, false}, {0, 0, -1, true}, {1, 1, -1, true}, {1, 0, 1, true}, {1, 0, 0, false},
  };
  for (const Case &c : cases) {
    UINT8 block[70] = {};
    block[0] = c.enable;
    block[69] = c.always;
    gPlatformDataBlock = block;
    if (c.check_user >= 0) {
      UINT8 v = (UINT8)c.check_user;
      ASSERT_EQ(rt->SetVariable((CHAR16 *)u"CheckUserPSW", &gCheckUserPasswordVariableGuid, 7, 1, &v), EFI_SUCCESS);
    } else {
      rt->SetVariable((CHAR16 *)u"CheckUserPSW", &gCheckUserPasswordVariableGuid, 7, 0, nullptr);
    }
    if (c.asks) {
      Type(u"admin");
      Enter();
    }
    gAccessLevel = ACCESS_LEVEL_UNDECIDED;
    EXPECT_EQ(CheckUserPasswordAtPost(), c.asks ? 1 : 0) << int(c.enable) << int(c.always) << c.check_user;
    EXPECT_EQ(gAccessLevel, c.asks ? (UINT32)ACCESS_LEVEL_ADMINISTRATOR : 0u);
    gPlatformDataBlock = nullptr;
  }
}

}  // namespace
