// The firmware-update capsule that an earlier boot phase left in memory: found through
// the capsule blocks of the machine's hand-off list, unwrapped from its outer capsule, and
// refused where the sizes it carries do not fit the block.
#include <cstring>
#include <string>
#include <vector>

#include "engine/utilities.h"
#include "frontend/front_utilities.h"
#include "tests/forms_support/forms_fixture.h"
#include "uefi/pi/hob.h"

namespace forms_test {
namespace {

constexpr EFI_GUID kOtherOuterGuid = {0x13579BDF, 0x2468, 0x4ACE, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};

// A capsule header (GUID, u32 header size at +16, u32 flags, u32 image size at +24) and
// `payload` bytes after it.
Bytes Capsule(const EFI_GUID &guid, uint32_t header_size, uint32_t image_size, size_t payload) {
  Bytes b(28 + payload, 0xA5);
  memcpy(b.data(), &guid, 16);
  memcpy(b.data() + 16, &header_size, 4);
  memset(b.data() + 20, 0, 4);
  memcpy(b.data() + 24, &image_size, 4);
  return b;
}

// The same with another header size written into it than the one it has.
Bytes Declaring(Bytes capsule, uint32_t header_size) {
  memcpy(capsule.data() + 16, &header_size, 4);
  return capsule;
}

Bytes Wrapped(const EFI_GUID &outer, uint32_t header_size, const Bytes &inner) {
  Bytes b = Capsule(outer, header_size, 0, header_size > 28 ? header_size - 28 : 0);
  b.resize(header_size >= 28 ? header_size : 28);
  b.insert(b.end(), inner.begin(), inner.end());
  return b;
}

class UpdateCapsuleTest : public FormsTest {
 protected:
  // Installs a hand-off list whose capsule blocks describe `blocks` (each kept in its own
  // exactly sized buffer, so a read past a block's end is caught).
  void InstallBlocks(const std::vector<Bytes> &blocks, std::vector<uint64_t> lengths = {}) {
    memory = blocks;
    std::vector<uint8_t> list;
    auto append = [&list](const void *p, size_t n) {
      const uint8_t *b = static_cast<const uint8_t *>(p);
      list.insert(list.end(), b, b + n);
    };
    EFI_HOB_HANDOFF_INFO_TABLE handoff{};
    handoff.Header.HobType = EFI_HOB_TYPE_HANDOFF;
    handoff.Header.HobLength = sizeof(handoff);
    handoff.Version = EFI_HOB_HANDOFF_TABLE_VERSION;
    append(&handoff, sizeof(handoff));
    for (size_t i = 0; i < memory.size(); i++) {
      EFI_HOB_UEFI_CAPSULE hob{};
      hob.Header.HobType = EFI_HOB_TYPE_UEFI_CAPSULE;
      hob.Header.HobLength = sizeof(hob);
      hob.BaseAddress = (uint64_t)(uintptr_t)memory[i].data();
      hob.Length = i < lengths.size() ? lengths[i] : memory[i].size();
      append(&hob, sizeof(hob));
    }
    EFI_HOB_GENERIC_HEADER end{EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER), 0};
    append(&end, sizeof(end));
    storage.assign((list.size() + 7) / 8, 0);
    memcpy(storage.data(), list.data(), list.size());
    auto *installed = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE *>(storage.data());
    installed->EfiEndOfHobList = (uint64_t)(uintptr_t)((uint8_t *)storage.data() + list.size() - sizeof(end));
    ASSERT_EQ(machine->InstallConfigurationTable(&gEfiHobListGuid, storage.data()), EFI_SUCCESS);
    ForgetCachedConfigurationTable();
  }

  void SetOuterGuidVariable(const void *data, size_t size) {
    gRT->SetVariable((CHAR16 *)FW_UPD_CAP_GUID_NAME, &gFwUpdCapGuidVariableGuid,
                     EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, size,
                     (void *)data);
  }

  void TearDown() override {
    ForgetCachedConfigurationTable();
    FormsTest::TearDown();
  }

  std::vector<Bytes> memory;
  std::vector<uint64_t> storage;
};

TEST_F(UpdateCapsuleTest, CapsuleIsFoundUnwrappedAndRefusedWhereItsSizesDoNotFit) {
  const Bytes plain = Capsule(gUpdateCapsuleGuid, 28, 64, 100);  // 128 bytes
  struct Case {
    const char *name;
    std::vector<Bytes> blocks;
    bool other_outer_named;  // "FwUpdCapGuid" names kOtherOuterGuid
    int block;               // the block found, -1 none
    size_t offset;           // of the image in it
  } cases[] = {
      {"unwrapped, found as it is", {plain}, false, 0, 0},
      {"wrapped in the default outer capsule: the outer header is stepped over",
       {Wrapped(gOuterCapsuleGuid, 48, plain)}, false, 0, 48},
      {"wrapped in the outer capsule the variable names", {Wrapped(kOtherOuterGuid, 40, plain)}, true, 0, 40},
      {"once the variable names another, the default outer capsule is not unwrapped",
       {Wrapped(gOuterCapsuleGuid, 48, plain)}, true, -1, 0},
      {"outer header larger than its block: refused, the next block is taken",
       {Declaring(Wrapped(gOuterCapsuleGuid, 48, plain), 0xFFFFFF00u), plain}, false, 1, 0},
      {"outer header one byte larger than its block",
       {Declaring(Wrapped(gOuterCapsuleGuid, 48, plain), 48 + 128 + 1)}, false, -1, 0},
      {"outer header as large as its block leaves nothing", {Capsule(gOuterCapsuleGuid, 28, 0, 0)}, false, -1, 0},
      {"image larger than what remains", {Capsule(gUpdateCapsuleGuid, 28, 129, 100)}, false, -1, 0},
      {"image exactly what remains", {Capsule(gUpdateCapsuleGuid, 28, 128, 100)}, false, 0, 0},
      {"image larger than what remains after the outer header",
       {Wrapped(gOuterCapsuleGuid, 48, Capsule(gUpdateCapsuleGuid, 28, 129, 100))}, false, -1, 0},
      {"another capsule first, then the update", {Capsule(kOtherOuterGuid, 28, 0, 4), plain}, false, 1, 0},
      {"the first of two updates", {plain, Capsule(gUpdateCapsuleGuid, 28, 16, 8)}, false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.other_outer_named) SetOuterGuidVariable(&kOtherOuterGuid, sizeof(kOtherOuterGuid));
    InstallBlocks(c.blocks);
    VOID *image = (VOID *)0x1234;
    UINT64 size = 77;
    FindUpdateCapsuleRegion(&image, &size);
    if (c.block < 0) {
      EXPECT_EQ(image, (VOID *)0x1234);
      EXPECT_EQ(size, 77u);
    } else {
      EXPECT_EQ(image, memory[c.block].data() + c.offset);
      EXPECT_EQ(size, memory[c.block].size() - c.offset);
    }
    SetOuterGuidVariable(nullptr, 0);  // deletes it
  }
}

TEST_F(UpdateCapsuleTest, BlocksTooShortForTheFieldsReadAreNeverReadPast) {
  // Each block's buffer is exactly its length: the address sanitizer catches a read of a
  // GUID, header size or image size beyond it.
  struct Case {
    const char *name;
    Bytes block;
  } cases[] = {
      {"fewer bytes than a GUID", Bytes(10, 0)},
      {"the update GUID but no image size", Bytes((const uint8_t *)&gUpdateCapsuleGuid,
                                                  (const uint8_t *)&gUpdateCapsuleGuid + 16)},
      {"the update GUID and 8 bytes more", [] {
         Bytes b((const uint8_t *)&gUpdateCapsuleGuid, (const uint8_t *)&gUpdateCapsuleGuid + 16);
         b.resize(24, 0);
         return b;
       }()},
      {"the outer GUID but no header size", Bytes((const uint8_t *)&gOuterCapsuleGuid,
                                                  (const uint8_t *)&gOuterCapsuleGuid + 18)},
      {"an outer header followed by a cut update header", [] {
         Bytes inner((const uint8_t *)&gUpdateCapsuleGuid, (const uint8_t *)&gUpdateCapsuleGuid + 16);
         inner.resize(20, 0);
         return Wrapped(gOuterCapsuleGuid, 28, inner);
       }()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    InstallBlocks({c.block});
    VOID *image = nullptr;
    UINT64 size = 0;
    FindUpdateCapsuleRegion(&image, &size);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(size, 0u);
  }
}

TEST_F(UpdateCapsuleTest, OuterGuidVariableCountsOnlyWithSixteenBytes) {
  // A value of another size names nothing: the default outer capsule is still unwrapped.
  const Bytes plain = Capsule(gUpdateCapsuleGuid, 28, 64, 100);
  uint8_t longer[20] = {};
  memcpy(longer, &kOtherOuterGuid, 16);
  for (size_t size : {size_t(8), sizeof(longer)}) {
    SCOPED_TRACE(size);
    SetOuterGuidVariable(longer, size);
    InstallBlocks({Wrapped(gOuterCapsuleGuid, 48, plain)});
    VOID *image = nullptr;
    UINT64 found = 0;
    FindUpdateCapsuleRegion(&image, &found);
    EXPECT_EQ(image, memory[0].data() + 48);
    EXPECT_EQ(found, plain.size());
  }
}

TEST_F(UpdateCapsuleTest, NoHandOffListOrNoCapsuleBlockLeavesTheOutputsAlone) {
  InstallBlocks({});
  VOID *image = (VOID *)0x10;
  UINT64 size = 5;
  FindUpdateCapsuleRegion(&image, &size);
  EXPECT_EQ(image, (VOID *)0x10);
  EXPECT_EQ(size, 5u);
  // A block that says it holds more than the address space has left.
  Bytes plain = Capsule(gUpdateCapsuleGuid, 28, 0, 4);
  InstallBlocks({plain}, {MAX_UINT64});
  FindUpdateCapsuleRegion(&image, &size);
  EXPECT_EQ(image, (VOID *)0x10);
}

}  // namespace
}  // namespace forms_test
