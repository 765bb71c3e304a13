// The default legacy device order arranged for the devices there are now: the default
// groups follow the current groups' order, a hard-disk group must agree on whether it
// leads with a USB device, and a damaged or mismatched default gives nothing.
#include <cstring>

#include "common/pool.h"
#include "engine/defaults.h"
#include "engine/legacy_order.h"
#include "tests/support/setup_driver.h"

using namespace setup_test;

namespace {

using Value = std::vector<uint8_t>;

const EFI_GUID kLegacyGuid = {0xA56074DB, 0x65FE, 0x45F7, {0xBD, 0x21, 0x2D, 0x2B, 0xDD, 0x8E, 0x96, 0x52}};

// One group: u32 type, u16 length (2 + 2 per device), the devices.
Value Group(uint32_t type, std::vector<uint16_t> devices) {
  Value g(6);
  memcpy(g.data(), &type, 4);
  // The length counts itself and the devices but not the four type bytes: Group(2, {0x0000,
  // 0x0002}) has length 6 and takes 10 bytes, and a group without devices has length 2 and takes
  // 6.
  uint16_t length = uint16_t(2 + 2 * devices.size());
  memcpy(g.data() + 4, &length, 2);
  for (uint16_t d : devices) g.push_back(uint8_t(d)), g.push_back(uint8_t(d >> 8));
  return g;
}
// The groups are joined without a count or separator, so where one ends is known only from its
// length field. That is why a length of 0 in a case below damages the whole order.
Value Order(std::vector<Value> groups) {
  Value out;
  for (const Value &g : groups) out.insert(out.end(), g.begin(), g.end());
  return out;
}

BBS_TABLE gBbs[4];
// Hands out the static table itself, so writing to gBbs changes what the engine sees. The count is
// fixed at 4, which puts index 0x00F0 of the last case past the end.
EFI_STATUS EFIAPI FakeGetBbsInfo(EFI_LEGACY_BIOS_PROTOCOL *, UINT16 *HddCount, HDD_INFO **Hdd, UINT16 *Count,
                                 BBS_TABLE **Table) {
  *HddCount = 0;
  *Hdd = nullptr;
  *Count = 4;
  *Table = gBbs;
  return EFI_SUCCESS;
}

}  // namespace

class LegacyDefaultOrderTest : public SetupDriverTest {
 protected:
  void SetUp() override {
    SetupDriverTest::SetUp();
    ASSERT_TRUE(InstallHii());
    ASSERT_EQ(StartDriver(DriverImage{}), EFI_SUCCESS);
    memset(gBbs, 0, sizeof(gBbs));
    // BBS entry 1 is a USB stick: its handle's path has a USB messaging node.
    static const uint8_t kUsbPath[] = {0x01, 0x01, 0x06, 0x00, 0x00, 0x14,  // PCI 14.0
                                       0x03, 0x05, 0x06, 0x00, 0x02, 0x00,  // USB port 2
                                       0x7F, 0xFF, 0x04, 0x00};
    usb_handle = nullptr;
    ASSERT_EQ(bs->InstallProtocolInterface(&usb_handle, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
                                           (void *)kUsbPath),
              EFI_SUCCESS);
    // The entry carries the handle as two 32-bit halves, the low one in IBV1 and the high one in
    // IBV2. The handle exists only after the install above, so the order of these steps matters.
    UINT64 h = (UINT64)(UINTN)usb_handle;
    gBbs[1].IBV1 = UINT32(h);
    gBbs[1].IBV2 = UINT32(h >> 32);
    fake.GetBbsInfo = FakeGetBbsInfo;
    gLegacyBios = &fake;
  }
  void TearDown() override {
    // The global points into this fixture object, so it is cleared before the object goes away.
    gLegacyBios = nullptr;
    SetupDriverTest::TearDown();
  }
  void SetCurrent(const Value &order) {
    ASSERT_EQ(rt->SetVariable((CHAR16 *)u"LegacyDevOrder", (EFI_GUID *)&kLegacyGuid, 7, order.size(),
                              (void *)order.data()),
              EFI_SUCCESS);
  }
  // The conversion's result; "none" when it gives nothing.
  Value Convert(const Value &default_order, bool *none) {
    UINT8 *out = ConvertDefaultLegacyDevOrder(default_order.data(), default_order.size());
    *none = out == nullptr;
    // The result comes without a size, so it is read as default_order.size() bytes, and copied out
    // before the pool buffer is released.
    Value v = out ? Value(out, out + default_order.size()) : Value{};
    FreePoolBuffer(out);
    return v;
  }

  EFI_LEGACY_BIOS_PROTOCOL fake = {};
  EFI_HANDLE usb_handle = nullptr;
};

TEST_F(LegacyDefaultOrderTest, DefaultGroupsFollowTheCurrentDevices) {
  const Value current = Order({Group(2, {0x0000, 0x0002}), Group(3, {0x0003})});
  const Value plain = Order({Group(2, {0x0000}), Group(3, {0x0003})});
  // In the USB case both current groups have type 2, so the type alone cannot pair them: the one
  // leading with device 1, the USB stick, gets the default group leading with 1. In the
  // overfilling case the default group of type 3 takes 10 bytes; used for both current groups it
  // would need 20 where the order has 16.
  struct Case {
    const char *what;
    Value current, default_order;
    bool none;
    Value expected;
  } cases[] = {
      {"the default groups in the current groups' order", current,
       Order({Group(3, {0xFF03}), Group(2, {0x0002, 0x0000})}), false,
       Order({Group(2, {0x0002, 0x0000}), Group(3, {0xFF03})})},
      {"a hard-disk group leading with a USB device is no default for another", plain,
       Order({Group(2, {0x0001}), Group(3, {0x0003})}), false, plain},
      {"a USB hard disk takes the USB default group", Order({Group(2, {0x0001, 0x0003}), Group(2, {0x0000, 0x0002})}),
       Order({Group(2, {0x0002, 0x0000}), Group(2, {0x0001, 0x0000})}), false,
       Order({Group(2, {0x0001, 0x0000}), Group(2, {0x0002, 0x0000})})},
      {"a default that does not fill the order gives the current order", plain,
       Order({Group(2, {0x0000}), Group(5, {0x0003})}), false, plain},
      {"a default that would overfill the order gives the current order",
       Order({Group(3, {0x0003}), Group(3, {0x0001})}), Order({Group(3, {0x0003, 0x0001}), Group(5, {})}), false,
       Order({Group(3, {0x0003}), Group(3, {0x0001})})},
      {"a damaged default length gives nothing", current, Order({Group(3, {0x0003}), Value{2, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
       true, {}},
      {"a BBS index past the table is no USB device", Order({Group(2, {0x00F0}), Group(3, {0x0003})}),
       Order({Group(3, {0x0003}), Group(2, {0x00F1})}), false, Order({Group(2, {0x00F1}), Group(3, {0x0003})})},
  };
  for (const Case &c : cases) {
    // A default of another size is refused outright, so a case with unequal sizes would never
    // reach the rule it is about.
    ASSERT_EQ(c.current.size(), c.default_order.size()) << c.what;
    SetCurrent(c.current);
    bool none = false;
    Value out = Convert(c.default_order, &none);
    EXPECT_EQ(none, c.none) << c.what;
    if (!c.none) {
      EXPECT_EQ(out, c.expected) << c.what;
    }
  }

  // A default of another size than the current order converts to nothing.
  SetCurrent(current);
  bool none = false;
  // The current order is 10 + 8 = 18 bytes, this default only 10.
  Convert(Order({Group(2, {0x0000, 0x0002})}), &none);
  EXPECT_TRUE(none);
}
