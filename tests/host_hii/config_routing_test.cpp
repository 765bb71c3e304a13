// Configuration routing: requests and responses routed by <ConfigHdr> to a test driver's
// configuration access (and EFI varstores to their variables), the block codecs, and
// alternate configurations.
#include <cstring>

#include "hii_fixture.h"

namespace {

// Drives configuration routing against one fake driver and one EFI variable. The GUID, NAME and
// PATH at the head of a request select the target among the varstores that the fixture declares in
// a forms package: requests for the first end in DriverExtract or DriverRoute, those for the
// second read or write the variable. The driver functions pass the string on to the block codecs,
// which the vector tests also call directly with small blocks. Progress is compared as an offset
// into the input string, and values are hex numbers whose last two digits are the lowest byte.
const EFI_GUID kStoreGuid = {0x5A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
const EFI_GUID kEfiStoreGuid = {0x0F1E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};

// A driver with one buffer varstore of 16 bytes, served the way drivers do it: through
// the routing protocol's block codecs.
struct TestDriver {
  // Must stay the first member: Self casts the protocol pointer straight back to the TestDriver
  // around it, which works only at offset 0.
  EFI_HII_CONFIG_ACCESS_PROTOCOL access;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing;
  uint8_t data[16];
  // The string exactly as the router delivered it, from either an extract or a route call, so
  // tests can check that the header was passed along.
  std::u16string last_request;
  int calls = 0;
};

// The protocol functions receive a const pointer, but the driver records calls and changes its
// data, so constness is dropped here.
TestDriver *Self(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This) {
  return reinterpret_cast<TestDriver *>(const_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(This));
}

EFI_STATUS EFIAPI DriverExtract(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, CONST EFI_STRING Request,
                                EFI_STRING *Progress, EFI_STRING *Results) {
  TestDriver *d = Self(This);
  d->calls++;
  d->last_request = Request;
  std::u16string request = Request;
  // A bare header means the whole block. WIDTH=10 is hex, that is 16 bytes, and has to follow the
  // size of data.
  if (request.find(u"&OFFSET=") == std::u16string::npos) request += u"&OFFSET=0&WIDTH=10";
  // BlockToConfig sets this to a place in the local copy, which dies on return, so its offset is
  // carried over to Request. The copy may be 18 characters longer because of the added element;
  // the cap keeps the result from going past the end of the caller's string.
  EFI_STRING progress = nullptr;
  EFI_STATUS s = d->routing->BlockToConfig(d->routing, (EFI_STRING)request.c_str(), d->data, sizeof(d->data),
                                           Results, &progress);
  *Progress = Request + std::min<size_t>(progress - request.c_str(), d->last_request.size());
  return s;
}

EFI_STATUS EFIAPI DriverRoute(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, CONST EFI_STRING Configuration,
                              EFI_STRING *Progress) {
  TestDriver *d = Self(This);
  d->calls++;
  d->last_request = Configuration;
  // In: the room in the block. Out: a value ConfigToBlock sets, which the driver drops. Elements
  // ahead of a faulty one are already in data when the call fails, so a refused configuration can
  // still change the driver.
  UINTN size = sizeof(d->data);
  return d->routing->ConfigToBlock(d->routing, Configuration, d->data, &size, Progress);
}

// Fills the third slot of the access protocol; extracting and routing go through the other two.
EFI_STATUS EFIAPI DriverCallback(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, EFI_BROWSER_ACTION, EFI_QUESTION_ID, UINT8,
                                 EFI_IFR_TYPE_VALUE *, EFI_BROWSER_ACTION_REQUEST *) {
  return EFI_UNSUPPORTED;
}

// The IFR bytes this test is about: varstore opcodes of a forms package.
fwtools::Bytes VarstoreOp(const EFI_GUID &guid, uint16_t size, const std::string &name) {
  // The second byte is the op's length, known only once the name is in, so it is patched at the
  // end. "TestConfig" gives 2 + 16 + 2 + 2 + 11 = 33 bytes.
  fwtools::Bytes op = {0x24, 0};
  op.insert(op.end(), (const uint8_t *)&guid, (const uint8_t *)&guid + 16);
  fwtools::PutU16(&op, 1);
  fwtools::PutU16(&op, size);
  op.insert(op.end(), name.begin(), name.end());
  op.push_back(0);
  // Bit 7 of this byte is the scope flag in IFR, so an op built here has to stay below 128 bytes,
  // which bounds the name.
  op[1] = uint8_t(op.size());
  return op;
}
// The field order differs from VarstoreOp: the id comes before the GUID, and the attributes stand
// between the GUID and the size. "EfiConf" gives 2 + 2 + 16 + 4 + 2 + 8 = 34 bytes.
fwtools::Bytes EfiVarstoreOp(const EFI_GUID &guid, uint16_t size, const std::string &name) {
  fwtools::Bytes op = {0x26, 0};
  fwtools::PutU16(&op, 2);
  op.insert(op.end(), (const uint8_t *)&guid, (const uint8_t *)&guid + 16);
  fwtools::PutU32(&op, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS);
  fwtools::PutU16(&op, size);
  op.insert(op.end(), name.begin(), name.end());
  op.push_back(0);
  op[1] = uint8_t(op.size());
  return op;
}

// Writes bytes in memory order, two lower-case digits each. A GUID starting with 0x5A1B2C3D
// therefore begins with "3d2c1b5a".
std::u16string Hex(const void *p, size_t n) {
  static const char16_t d[] = u"0123456789abcdef";
  std::u16string s;
  for (size_t i = 0; i < n; i++) {
    uint8_t b = static_cast<const uint8_t *>(p)[i];
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

// Puts the fake driver on a handle with a device path and configuration access, registers both
// varstores for that handle and stores the variable behind the second. The helpers build matching
// headers and turn returned pointers into offsets.
class RoutingTest : public HiiTest {
 protected:
  void SetUp() override {
    HiiTest::SetUp();
    // A vendor node of 20 bytes, the 4-byte header plus the GUID, then an end node. Header writes
    // these same 24 bytes as the PATH value.
    path = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 20, 0};
    path.insert(path.end(), (const uint8_t *)&kVendorGuid, (const uint8_t *)&kVendorGuid + 16);
    path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
    driver.access = {DriverExtract, DriverRoute, DriverCallback};
    driver.routing = routing;
    // Each byte tells its own index: data[2] is 0x12, data[15] is 0x1F.
    for (int i = 0; i < 16; i++) driver.data[i] = uint8_t(0x10 + i);
    // The null handle makes this call create one, and the next adds to it. The installed interface
    // is the vector's own buffer, so path must not be resized afterwards.
    ASSERT_EQ(bs->InstallProtocolInterface(&handle, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE, path.data()),
              EFI_SUCCESS);
    ASSERT_EQ(bs->InstallProtocolInterface(&handle, &gEfiHiiConfigAccessProtocolGuid, EFI_NATIVE_INTERFACE,
                                           &driver.access),
              EFI_SUCCESS);
    fwtools::Bytes ifr = {0x0E, 0x02};  // a form set op stands first in a forms package
    fwtools::Bytes a = VarstoreOp(kStoreGuid, 16, "TestConfig"), b = EfiVarstoreOp(kEfiStoreGuid, 4, "EfiConf");
    ifr.insert(ifr.end(), a.begin(), a.end());
    ifr.insert(ifr.end(), b.begin(), b.end());
    MustRegister(fwtools::HiiPackageList(kListGuidA, {fwtools::HiiPackage(EFI_HII_PACKAGE_FORMS, ifr)}), handle);
    // Name, GUID, attributes and size agree with the EFI varstore op above. Read as one
    // little-endian number these bytes are d4c3b2a1, the value the tests expect.
    uint8_t value[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    ASSERT_EQ(machine->variables.Set(u"EfiConf", &kEfiStoreGuid,
                                     EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, 4, value),
              EFI_SUCCESS);
  }

  // <ConfigHdr> of a varstore of this driver.
  std::u16string Header(const EFI_GUID &guid, const std::u16string &name) {
    std::u16string h = u"GUID=" + Hex(&guid, 16) + u"&NAME=";
    for (char16_t c : name) {
      // Name characters go high byte first, so 'A' becomes 0041, unlike the GUID and the path,
      // which are written in memory order.
      uint8_t be[2] = {uint8_t(c >> 8), uint8_t(c)};
      h += Hex(be, 2);
    }
    return h + u"&PATH=" + Hex(path.data(), path.size());
  }

  // Gives tests plain values: progress as an offset, or SIZE_MAX if the call left it null, and the
  // results as a copy, or an empty string if there are none. The returned string is pool memory
  // owned by the caller, so it is freed after copying.
  EFI_STATUS Extract(const std::u16string &request, std::u16string *results, size_t *progress) {
    EFI_STRING p = nullptr, r = nullptr;
    EFI_STATUS s = routing->ExtractConfig(routing, (EFI_STRING)request.c_str(), &p, &r);
    *progress = p ? size_t(p - request.c_str()) : SIZE_MAX;
    *results = r ? std::u16string(r) : u"";
    if (r) bs->FreePool(r);
    return s;
  }
  // As Extract, but routing returns no string to free.
  EFI_STATUS Route(const std::u16string &config, size_t *progress) {
    EFI_STRING p = nullptr;
    EFI_STATUS s = routing->RouteConfig(routing, (EFI_STRING)config.c_str(), &p);
    *progress = p ? size_t(p - config.c_str()) : SIZE_MAX;
    return s;
  }

  std::vector<uint8_t> path;
  TestDriver driver{};
  EFI_HANDLE handle = nullptr;
};

TEST_F(RoutingTest, RequestReachesTheOwningDriverAndTheAnswerComesBack) {
  const std::u16string hdr = Header(kStoreGuid, u"TestConfig");
  std::u16string results;
  size_t progress;
  ASSERT_EQ(Extract(hdr + u"&OFFSET=2&WIDTH=3", &results, &progress), EFI_SUCCESS);
  EXPECT_EQ(driver.last_request, hdr + u"&OFFSET=2&WIDTH=3");
  // Bytes 2 to 4 hold 12, 13, 14 and are printed as one number with the highest byte first:
  // 141312.
  EXPECT_EQ(results, hdr + u"&OFFSET=2&WIDTH=3&VALUE=141312");
  EXPECT_EQ(progress, (hdr + u"&OFFSET=2&WIDTH=3").size());

  // beef puts EF at offset 0 and BE at offset 1. OFFSET=f is hex for 15, the last byte of the
  // block.
  const std::u16string config = hdr + u"&OFFSET=0&WIDTH=2&VALUE=beef&OFFSET=f&WIDTH=1&VALUE=5a";
  ASSERT_EQ(Route(config, &progress), EFI_SUCCESS);
  EXPECT_EQ(driver.data[0], 0xEF);
  EXPECT_EQ(driver.data[1], 0xBE);
  EXPECT_EQ(driver.data[15], 0x5A);
  EXPECT_EQ(progress, config.size());

  // Two requests in one string, the second for an EFI varstore served from its variable.
  const std::u16string efi = Header(kEfiStoreGuid, u"EfiConf");
  ASSERT_EQ(Extract(hdr + u"&OFFSET=0&WIDTH=1&" + efi, &results, &progress), EFI_SUCCESS);
  // The first value is ef because of the routing just above. The bare EFI header is answered with
  // the whole 4-byte variable.
  EXPECT_EQ(results, hdr + u"&OFFSET=0&WIDTH=1&VALUE=ef&" + efi + u"&OFFSET=0&WIDTH=4&VALUE=d4c3b2a1");
  // Only bytes 1 and 2 are given, so the router has to merge them into the stored variable. The
  // size check with an 8-byte buffer shows that the variable still has 4 bytes.
  ASSERT_EQ(Route(efi + u"&OFFSET=1&WIDTH=2&VALUE=0102", &progress), EFI_SUCCESS);
  uint8_t value[8];
  UINTN size = sizeof(value);
  ASSERT_EQ(machine->variables.Get(u"EfiConf", &kEfiStoreGuid, nullptr, &size, value), EFI_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(value[1], 0x02);
  EXPECT_EQ(value[2], 0x01);

  // A bare header asks the driver for everything it has.
  ASSERT_EQ(Extract(hdr, &results, &progress), EFI_SUCCESS);
  // The header arrives without any added elements; it is DriverExtract that widens it to the full
  // block.
  EXPECT_EQ(driver.last_request, hdr);
  EXPECT_EQ(results.find(hdr + u"&OFFSET=0&WIDTH=10&VALUE="), 0u);
}

TEST_F(RoutingTest, UnroutableRequestsNameWhereTheyFailed) {
  const std::u16string hdr = Header(kStoreGuid, u"TestConfig");
  const std::u16string good = hdr + u"&OFFSET=0&WIDTH=1";
  std::u16string wrong_path = hdr;
  // Changes the last digit of the end node's length, making it 0x0104 instead of 4.
  wrong_path.back() = wrong_path.back() == u'0' ? u'1' : u'0';  // an end node that is no end node
  struct Case {
    const char *what;
    std::u16string request;
    EFI_STATUS status;
    size_t progress;
  };
  // A header that matches no varstore gives the offset where that request starts: 0 for the first,
  // good.size() + 1 for the second, just after the '&'. OFFSET=10 is 16, one past the driver's
  // last byte; there the error and the position come from the driver, at the '&' after the header.
  const Case cases[] = {
      {"unknown GUID", Header(kListGuidB, u"TestConfig") + u"&OFFSET=0&WIDTH=1", EFI_NOT_FOUND, 0},
      {"unknown name", Header(kStoreGuid, u"Other") + u"&OFFSET=0&WIDTH=1", EFI_NOT_FOUND, 0},
      {"second request fails", good + u"&" + Header(kListGuidB, u"X"), EFI_NOT_FOUND, good.size() + 1},
      // A bad pair of the header: progress at the '&' before it.
      {"malformed path", wrong_path, EFI_INVALID_PARAMETER, hdr.find(u"&PATH=")},
      {"short GUID", u"GUID=1234&NAME=00&PATH=7fff0400", EFI_INVALID_PARAMETER, 0},
      {"no header", u"OFFSET=0&WIDTH=1", EFI_INVALID_PARAMETER, 0},
      {"past the driver's block", hdr + u"&OFFSET=10&WIDTH=1", EFI_DEVICE_ERROR, hdr.size()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string results = u"unchanged";
    size_t progress;
    EXPECT_EQ(Extract(c.request, &results, &progress), c.status);
    EXPECT_EQ(progress, c.progress);
    // Extract turns null results into an empty string, so a failed call must have given back no
    // text.
    EXPECT_EQ(results, u"");
  }
  // A driver handle without configuration access has nothing to route to.
  ASSERT_EQ(bs->UninstallProtocolInterface(handle, &gEfiHiiConfigAccessProtocolGuid, &driver.access), EFI_SUCCESS);
  size_t progress;
  // The varstore is still registered here; only the protocol that would take the configuration is
  // gone.
  EXPECT_EQ(Route(hdr + u"&OFFSET=0&WIDTH=1&VALUE=00", &progress), EFI_NOT_FOUND);
  EXPECT_EQ(progress, 0u);
}

TEST_F(RoutingTest, ExportConfigCollectsEveryVarstore) {
  EFI_STRING results = nullptr;
  ASSERT_EQ(routing->ExportConfig(routing, &results), EFI_SUCCESS);
  std::u16string all = results;
  bs->FreePool(results);
  // Sections follow the order of the varstore ops and are joined by '&'. The driver's bytes 0x10
  // to 0x1F appear as one 16-byte number, so the last byte is printed first.
  EXPECT_EQ(all, Header(kStoreGuid, u"TestConfig") + u"&OFFSET=0&WIDTH=10&VALUE=" +
                     u"1f1e1d1c1b1a19181716151413121110" + u"&" + Header(kEfiStoreGuid, u"EfiConf") +
                     u"&OFFSET=0&WIDTH=4&VALUE=d4c3b2a1");
}

// The block codecs as vectors: requests and responses without a header, as BlockToConfig
// and ConfigToBlock take them; progress is an offset into the input.
TEST_F(HiiTest, BlockToConfigVectors) {
  const uint8_t block[6] = {0x34, 0x12, 0xAB, 0xCD, 0xEF, 0x01};
  struct Case {
    std::u16string request;
    EFI_STATUS status;
    std::u16string config;
    size_t progress;
  };
  const std::u16string hdr = u"GUID=00112233445566778899aabbccddeeff&NAME=0041&PATH=7fff0400";
  // Success leaves progress at the end of the input; failure leaves it at the element that failed,
  // at its leading '&' if it has one. LABEL is an element of its own, so progress is 16, the
  // length of the good element before it; a VALUE belongs to the element it follows, so that whole
  // element fails at 0. The digits of OFFSET and WIDTH are echoed as written: 0002 keeps its
  // zeros.
  const Case cases[] = {
      {u"OFFSET=0&WIDTH=2", EFI_SUCCESS, u"OFFSET=0&WIDTH=2&VALUE=1234", 16},
      {u"OFFSET=0002&WIDTH=0003", EFI_SUCCESS, u"OFFSET=0002&WIDTH=0003&VALUE=efcdab", 22},
      {u"OFFSET=0&WIDTH=1&OFFSET=5&WIDTH=1", EFI_SUCCESS, u"OFFSET=0&WIDTH=1&VALUE=34&OFFSET=5&WIDTH=1&VALUE=01", 33},
      {hdr + u"&OFFSET=a&WIDTH=1", EFI_DEVICE_ERROR, u"", 61},  // numbers are hex: 10 is past the block
      {u"GUID=00112233445566778899aabbccddeeff&NAME=0041&PATH=7fff0400&OFFSET=1&WIDTH=1", EFI_SUCCESS,
       u"GUID=00112233445566778899aabbccddeeff&NAME=0041&PATH=7fff0400&OFFSET=1&WIDTH=1&VALUE=12", 78},
      {u"OFFSET=5&WIDTH=2", EFI_DEVICE_ERROR, u"", 0},                 // past the block
      {u"OFFSET=0&WIDTH=1&LABEL", EFI_INVALID_PARAMETER, u"", 16},     // not a block element
      {u"OFFSET=0&WIDTH=1&VALUE=00", EFI_INVALID_PARAMETER, u"", 0},   // a response is no request
      {u"OFFSET=x&WIDTH=1", EFI_INVALID_PARAMETER, u"", 0},
      {u"OFFSET=0", EFI_INVALID_PARAMETER, u"", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.request.begin(), c.request.end()));
    EFI_STRING config = nullptr, progress = nullptr;
    EXPECT_EQ(routing->BlockToConfig(routing, (EFI_STRING)c.request.c_str(), block, sizeof(block), &config, &progress),
              c.status);
    // Progress has to be set on failure as well, since the offset is computed for every case.
    EXPECT_EQ(size_t(progress - c.request.c_str()), c.progress);
    EXPECT_EQ(config ? std::u16string(config) : u"", c.config);
    if (config) bs->FreePool(config);
  }
}

TEST_F(HiiTest, ConfigToBlockVectors) {
  struct Case {
    std::u16string response;
    UINTN block_size;
    EFI_STATUS status;
    std::vector<uint8_t> block;  // after the call
    UINTN size_after;
    size_t progress;
  };
  // On success the size becomes the index of the last byte written: offset 1 with width 2 gives 2.
  // A block that is too small gives the size needed instead, 3 + 2 = 5, with progress at the end
  // of the input. A format error leaves the size at 4, and elements before the faulty one stay
  // written, as the 0x11 shows.
  const Case cases[] = {
      {u"OFFSET=0&WIDTH=2&VALUE=1234", 4, EFI_SUCCESS, {0x34, 0x12, 0xEE, 0xEE}, 1, 27},
      {u"OFFSET=2&WIDTH=2&VALUE=abcd", 4, EFI_SUCCESS, {0xEE, 0xEE, 0xCD, 0xAB}, 3, 27},
      {u"OFFSET=1&WIDTH=2&VALUE=123", 4, EFI_SUCCESS, {0xEE, 0x23, 0x01, 0xEE}, 2, 26},  // odd digit count
      {u"OFFSET=0&WIDTH=3&VALUE=7", 4, EFI_SUCCESS, {0x07, 0x00, 0x00, 0xEE}, 2, 24},    // zero-extended
      {u"OFFSET=0&WIDTH=1&VALUE=11&OFFSET=3&WIDTH=1&VALUE=44", 4, EFI_SUCCESS, {0x11, 0xEE, 0xEE, 0x44}, 3, 51},
      {u"OFFSET=3&WIDTH=2&VALUE=0102", 4, EFI_BUFFER_TOO_SMALL, {0xEE, 0xEE, 0xEE, 0xEE}, 5, 27},
      {u"OFFSET=0&WIDTH=1&VALUE=123", 4, EFI_INVALID_PARAMETER, {0xEE, 0xEE, 0xEE, 0xEE}, 4, 0},  // too many digits
      {u"OFFSET=0&WIDTH=1&VALUE=11&NAME1=22", 4, EFI_INVALID_PARAMETER, {0x11, 0xEE, 0xEE, 0xEE}, 4, 25},
      {u"OFFSET=0&WIDTH=1", 4, EFI_INVALID_PARAMETER, {0xEE, 0xEE, 0xEE, 0xEE}, 4, 0},  // no value
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.response.begin(), c.response.end()));
    // The 0xEE fill makes bytes the call did not touch visible in the comparison.
    std::vector<uint8_t> block(4, 0xEE);
    UINTN size = c.block_size;
    EFI_STRING progress = nullptr;
    EXPECT_EQ(routing->ConfigToBlock(routing, (EFI_STRING)c.response.c_str(), block.data(), &size, &progress), c.status);
    EXPECT_EQ(block, c.block);
    EXPECT_EQ(size, c.size_after);
    EXPECT_EQ(size_t(progress - c.response.c_str()), c.progress);
  }
}

TEST_F(HiiTest, GetAltConfigPicksTheSectionAsked) {
  const std::u16string a = u"GUID=00112233445566778899aabbccddeeff&NAME=0041&PATH=7fff0400";
  const std::u16string b = u"GUID=ffeeddccbbaa99887766554433221100&NAME=0042&PATH=7fff0400";
  // Four sections: the current values for a, two alternates of a marked ALTCFG 0000 and 0001, and
  // one section for b. Their values 01 to 04 tell which one was picked.
  const std::u16string resp = a + u"&OFFSET=0&WIDTH=1&VALUE=01&" + a + u"&ALTCFG=0000&OFFSET=0&WIDTH=1&VALUE=02&" + a +
                              u"&ALTCFG=0001&OFFSET=0&WIDTH=1&VALUE=03&" + b + u"&OFFSET=0&WIDTH=1&VALUE=04";
  // The same GUID as in a: the first three fields are little-endian in memory, so 0x33221100 is
  // written as 00112233.
  const EFI_GUID guid_a = {0x33221100, 0x5544, 0x7766, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  const uint8_t end[4] = {0x7F, 0xFF, 4, 0};
  struct Case {
    const EFI_GUID *guid;
    const char16_t *name;
    const UINT16 *alt;
    EFI_STATUS status;
    std::u16string expected;
  };
  const UINT16 standard = 0, manufacturing = 1, safe = 2;
  // A null id selects the section without ALTCFG, and an id selects its alternate, returned
  // without the ALTCFG element. A null GUID leaves the choice to the other criteria, here name and
  // path. Id 2 has no section, and name B does not occur under guid_a, so both give nothing.
  const Case cases[] = {
      {&guid_a, u"A", nullptr, EFI_SUCCESS, a + u"&OFFSET=0&WIDTH=1&VALUE=01"},
      {&guid_a, u"A", &standard, EFI_SUCCESS, a + u"&OFFSET=0&WIDTH=1&VALUE=02"},
      {&guid_a, u"A", &manufacturing, EFI_SUCCESS, a + u"&OFFSET=0&WIDTH=1&VALUE=03"},
      {nullptr, u"B", nullptr, EFI_SUCCESS, b + u"&OFFSET=0&WIDTH=1&VALUE=04"},
      {&guid_a, u"A", &safe, EFI_NOT_FOUND, u""},
      {&guid_a, u"B", nullptr, EFI_NOT_FOUND, u""},
  };
  for (const Case &c : cases) {
    // The index comes from the element's address, so c has to stay a reference into the array.
    SCOPED_TRACE(int(&c - cases));
    EFI_STRING out = nullptr;
    EXPECT_EQ(routing->GetAltConfig(routing, (EFI_STRING)resp.c_str(), c.guid, (EFI_STRING)c.name,
                                    (const EFI_DEVICE_PATH_PROTOCOL *)end, c.alt, &out),
              c.status);
    EXPECT_EQ(out ? std::u16string(out) : u"", c.expected);
    if (out) bs->FreePool(out);
  }
}

}  // namespace
