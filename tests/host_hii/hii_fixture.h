// A fresh machine with its HII services per test, the protocols at hand, and small
// helpers around the HII package writers of tools/hii.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/hii_services.h"
#include "platform/host/machine.h"
#include "tools/hii/package_writer.h"
#include "tools/hii/simple_font.h"
#include "uefi/protocol/hii_config_access.h"

// Gives each test a machine of its own with the HII services installed, and checks at the end that
// the pool is empty. SetUp calls Start, which fills in the service and protocol pointers that the
// helpers use; a test may call Start again with other options. The helpers register, read and
// export package lists through the protocols themselves, and the functions after the class build
// packages to feed them.
class HiiTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(host::MachineOptions{}); }
  void TearDown() override {
    // Every buffer the services handed out was the caller's to free, and the tests free
    // them: nothing may be left in the pool.
    if (!machine) return;
    // Runs while the services are still installed, so memory that their removal might release
    // counts as well.
    EXPECT_EQ(machine->pool.OutstandingBytes(), 0u) << machine->pool.LeakReport();
    host::RemoveHiiServices(*machine);
    machine.reset();
  }

  // Takes the services off the old machine before destroying it. Handles and pointers obtained
  // earlier are stale after this, and the old machine's pool is not checked for leaks.
  void Start(host::MachineOptions options) {
    if (machine) host::RemoveHiiServices(*machine);
    machine.reset();
    machine = std::make_unique<host::Machine>(options);
    std::string error;
    services = host::InstallHiiServices(*machine, machine->options().board, &error);
    ASSERT_NE(services, nullptr) << error;
    bs = machine->boot_services();
    ASSERT_EQ(bs->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, (void **)&db), EFI_SUCCESS);
    ASSERT_EQ(bs->LocateProtocol(&gEfiHiiStringProtocolGuid, nullptr, (void **)&str), EFI_SUCCESS);
    ASSERT_EQ(bs->LocateProtocol(&gEfiHiiFontProtocolGuid, nullptr, (void **)&font), EFI_SUCCESS);
    ASSERT_EQ(bs->LocateProtocol(&gEfiHiiConfigRoutingProtocolGuid, nullptr, (void **)&routing), EFI_SUCCESS);
  }

  // Hands back the raw status, for tests that expect a refusal.
  EFI_STATUS Register(const fwtools::Bytes &list, EFI_HII_HANDLE *handle, EFI_HANDLE driver = nullptr) {
    return db->NewPackageList(db, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(list.data()), driver,
                              handle);
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
  // the test goes on with whatever handle it has.
  EFI_HII_HANDLE MustRegister(const fwtools::Bytes &list, EFI_HANDLE driver = nullptr) {
    EFI_HII_HANDLE h = nullptr;
    EXPECT_EQ(Register(list, &h, driver), EFI_SUCCESS);
    return h;
  }

  // GetString through the protocol with the size probe first.
  EFI_STATUS Get(EFI_HII_HANDLE h, const char *language, EFI_STRING_ID id, std::u16string *text) {
    UINTN size = 0;
    EFI_STATUS s = str->GetString(str, language, h, id, nullptr, &size, nullptr);
    // The probe with no room must say the buffer is too small; any other status, such as an
    // unknown id, goes straight to the caller and leaves `text` alone.
    if (s != EFI_BUFFER_TOO_SMALL) return s;
    // The size is in bytes: a two-letter string with its terminator takes 6, giving 4 elements.
    // The non-zero filler means that the terminator has to come from GetString.
    std::vector<CHAR16> buf(size / 2 + 1, 0xAAAA);
    s = str->GetString(str, language, h, id, buf.data(), &size, nullptr);
    if (s == EFI_SUCCESS) *text = std::u16string(buf.data());
    return s;
  }

  fwtools::Bytes Export(EFI_HII_HANDLE h) {
    UINTN size = 0;
    EXPECT_EQ(db->ExportPackageLists(db, h, &size, nullptr), EFI_BUFFER_TOO_SMALL);
    fwtools::Bytes out(size);
    EXPECT_EQ(db->ExportPackageLists(db, h, &size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(out.data())),
              EFI_SUCCESS);
    return out;
  }

  // Frees an image the font protocol allocated (bitmap, then the image).
  void FreeImage(EFI_IMAGE_OUTPUT *img) {
    if (!img) return;
    EXPECT_EQ(bs->FreePool(img->Image.Bitmap), EFI_SUCCESS);
    EXPECT_EQ(bs->FreePool(img), EFI_SUCCESS);
  }

  // Owns what the pointers below refer to; they are valid until the next Start or TearDown.
  std::unique_ptr<host::Machine> machine;
  host::HiiServices *services = nullptr;
  EFI_BOOT_SERVICES *bs = nullptr;
  EFI_HII_DATABASE_PROTOCOL *db = nullptr;
  EFI_HII_STRING_PROTOCOL *str = nullptr;
  EFI_HII_FONT_PROTOCOL *font = nullptr;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = nullptr;
};

inline constexpr EFI_GUID kListGuidA = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01}};
// Differs from the first only in its last byte, so both lists can be registered side by side.
inline constexpr EFI_GUID kListGuidB = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02}};
inline constexpr EFI_GUID kVendorGuid = {0xA0B1C2D3, 0xE4F5, 0x0617, {0x28, 0x39, 0x4A, 0x5B, 0x6C, 0x7D, 0x8E, 0x9F}};

// A string package of `language` with `texts` as ids 1, 2, ...
inline fwtools::Bytes Strings(const std::string &language, const std::vector<std::u16string> &texts) {
  fwtools::StringPackageWriter w(language, 1);
  for (const auto &t : texts) w.Ucs2(t);
  return w.Finish();
}

// The body is the 16 bytes of the GUID followed by the data, which may be empty.
inline fwtools::Bytes GuidPackage(const EFI_GUID &guid, const fwtools::Bytes &data = {}) {
  fwtools::Bytes body(reinterpret_cast<const uint8_t *>(&guid), reinterpret_cast<const uint8_t *>(&guid) + 16);
  body.insert(body.end(), data.begin(), data.end());
  return fwtools::HiiPackage(EFI_HII_PACKAGE_TYPE_GUID, body);
}

// Turns null into an empty string, so a missing name fails a comparison and does not crash the
// test.
inline std::u16string U16(const CHAR16 *s) { return s ? std::u16string(s) : std::u16string(); }
