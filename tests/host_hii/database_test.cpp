// The HII database: registration, notifications in the order the form browser relies
// on, listing and export, handles, and refusal of malformed package lists.
#include <algorithm>
#include <cstring>

#include "hii_fixture.h"

namespace {

// What one notification saw.
struct Seen {
  EFI_HII_DATABASE_NOTIFY_TYPE type;
  UINT8 package_type;
  std::string what;    // the language of a string package, "guid" for a GUID package
  bool in_export;      // the package was part of ExportPackageLists called from the notify
  EFI_HII_HANDLE handle;
};

// What OnPackage needs and what it collects during one test; seen keeps the entries in the order
// the notifications came.
struct Recorder {
  EFI_HII_DATABASE_PROTOCOL *db = nullptr;
  std::vector<Seen> seen;
  EFI_HANDLE unregister_me = nullptr;  // a notification that unregisters itself
};
// The notify function gets no context argument, so it finds the running test's recorder through
// this pointer, which the fixture sets and clears.
Recorder *g_recorder = nullptr;

// Reduces a package to a short text that a test can compare. For a GUID package it checks the GUID
// passed to the notification, so a wrong or null one shows up as "bad guid".
std::string Describe(const EFI_HII_PACKAGE_HEADER *p, const EFI_GUID *guid) {
  if (p->Type == EFI_HII_PACKAGE_STRINGS)
    return reinterpret_cast<const char *>(p) + offsetof(EFI_HII_STRING_PACKAGE_HDR, Language);
  if (p->Type == EFI_HII_PACKAGE_TYPE_GUID) return guid && EfiGuidEqual(guid, &kVendorGuid) ? "guid" : "bad guid";
  return "type " + std::to_string(p->Type);
}

// Calls back into the database while the database is notifying: it exports the list and looks for
// the announced package in the result. This makes each test that uses it also a test of reentrant
// calls.
EFI_STATUS EFIAPI OnPackage(UINT8 type, CONST EFI_GUID *guid, CONST EFI_HII_PACKAGE_HEADER *package,
                            EFI_HII_HANDLE handle, EFI_HII_DATABASE_NOTIFY_TYPE notify) {
  Recorder *r = g_recorder;
  UINTN size = 0;
  bool in_export = false;
  // The first call only asks for the size. If either call fails, in_export stays false and the
  // entry is still recorded.
  if (r->db->ExportPackageLists(r->db, handle, &size, nullptr) == EFI_BUFFER_TOO_SMALL) {
    std::vector<uint8_t> buf(size);
    if (r->db->ExportPackageLists(r->db, handle, &size, (EFI_HII_PACKAGE_LIST_HEADER *)buf.data()) == EFI_SUCCESS) {
      auto *p = reinterpret_cast<const uint8_t *>(package);
      // Compares the whole package, header included, so it must stand in the export byte for byte.
      in_export = std::search(buf.begin(), buf.end(), p, p + package->Length) != buf.end();
    }
  }
  r->seen.push_back({notify, type, Describe(package, guid), in_export, handle});
  // Runs after the entry is stored and clears the handle, so only the first notification
  // unregisters. The database has to cope with a registration vanishing while it goes through
  // them.
  if (r->unregister_me) {
    r->db->UnregisterPackageNotify(r->db, r->unregister_me);
    r->unregister_me = nullptr;
  }
  return EFI_SUCCESS;
}

// Lends its recorder to OnPackage for the length of one test, so entries cannot carry over from
// one test to the next.
class DatabaseTest : public HiiTest {
 protected:
  void SetUp() override {
    HiiTest::SetUp();
    recorder.db = db;
    g_recorder = &recorder;
  }
  void TearDown() override {
    g_recorder = nullptr;
    HiiTest::TearDown();
  }
  // Uses a non-fatal check because fatal ones need a function that returns void; after a failure
  // the test goes on with whatever handle it has.
  EFI_HANDLE Watch(UINT8 type, const EFI_GUID *guid, EFI_HII_DATABASE_NOTIFY_TYPE kinds) {
    EFI_HANDLE h = nullptr;
    EXPECT_EQ(db->RegisterPackageNotify(db, type, guid, OnPackage, kinds, &h), EFI_SUCCESS);
    return h;
  }
  Recorder recorder;
};

// The kinds are single bits, so one registration can ask for several at once, as in kNew | kRemove
// | kAdd.
constexpr EFI_HII_DATABASE_NOTIFY_TYPE kNew = EFI_HII_DATABASE_NOTIFY_NEW_PACK;
constexpr EFI_HII_DATABASE_NOTIFY_TYPE kRemove = EFI_HII_DATABASE_NOTIFY_REMOVE_PACK;
constexpr EFI_HII_DATABASE_NOTIFY_TYPE kAdd = EFI_HII_DATABASE_NOTIFY_ADD_PACK;

TEST_F(DatabaseTest, NotificationsComeInPackageOrderAndSeeThePackageInTheDatabase) {
  Watch(EFI_HII_PACKAGE_STRINGS, nullptr, kNew | kRemove | kAdd);
  Watch(EFI_HII_PACKAGE_TYPE_GUID, &kVendorGuid, kNew | kRemove | kAdd);
  Watch(EFI_HII_PACKAGE_FORMS, nullptr, kAdd);  // a kind of notification this test never causes for forms

  // The list also holds a forms package, but that type is watched only for kAdd, so its
  // registration and removal must not leave any entry.
  EFI_HII_HANDLE h = MustRegister(fwtools::HiiPackageList(
      kListGuidA, {Strings("en-US", {u"English"}), GuidPackage(kVendorGuid), Strings("fr-FR", {u"Français"}),
                   fwtools::HiiPackage(EFI_HII_PACKAGE_FORMS, {0x0E, 0x02})}));
  // Replacing strings: the old string packages leave (each announced while still there),
  // then the new one arrives; the GUID package is not of a replaced kind and stays.
  ASSERT_EQ(db->UpdatePackageList(db, h, (EFI_HII_PACKAGE_LIST_HEADER *)fwtools::HiiPackageList(
                                              kListGuidA, {Strings("de-DE", {u"Deutsch"})}).data()),
            EFI_SUCCESS);
  ASSERT_EQ(db->RemovePackageList(db, h), EFI_SUCCESS);

  struct Expect {
    EFI_HII_DATABASE_NOTIFY_TYPE type;
    std::string what;
  };
  // The GUID package survives the update in its place and the new strings go behind it, so the
  // removal announces "guid" before "de-DE".
  const std::vector<Expect> expected = {
      {kNew, "en-US"},    {kNew, "guid"},      {kNew, "fr-FR"},  // registration, in list order
      {kRemove, "en-US"}, {kRemove, "fr-FR"},  {kAdd, "de-DE"},  // update
      {kRemove, "guid"},  {kRemove, "de-DE"},                    // removal, in list order
  };
  // Fatal, because the loop indexes seen by the expected count.
  ASSERT_EQ(recorder.seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recorder.seen[i].type, expected[i].type);
    EXPECT_EQ(recorder.seen[i].what, expected[i].what);
    // Holds for all kinds: an added package is already in the database when announced, and a
    // removed one has not left it yet.
    EXPECT_TRUE(recorder.seen[i].in_export);
    // New packages are announced before registration returns, yet already with the handle the
    // caller will get.
    EXPECT_EQ(recorder.seen[i].handle, h);
  }
}

TEST_F(DatabaseTest, NotificationsFollowRegistrationChanges) {
  EFI_HANDLE first = Watch(EFI_HII_PACKAGE_STRINGS, nullptr, kNew);
  Watch(EFI_HII_PACKAGE_STRINGS, nullptr, kNew);
  // OnPackage acts on this at its first call, in the middle of announcing en-US; the second
  // registration must still get that package.
  recorder.unregister_me = first;  // the first notification takes itself away
  MustRegister(fwtools::HiiPackageList(kListGuidA, {Strings("en-US", {u"a"}), Strings("fr-FR", {u"b"})}));
  // en-US: both registrations; fr-FR: only the second.
  EXPECT_EQ(recorder.seen.size(), 3u);
  // The handle died inside the notification, so a second unregistration finds nothing.
  EXPECT_EQ(db->UnregisterPackageNotify(db, first), EFI_NOT_FOUND);

  // Four ways to be refused: the GUID type without a GUID, another type with one, a notification
  // kind outside the defined bits, and no function to call.
  EFI_HANDLE h;
  EXPECT_EQ(db->RegisterPackageNotify(db, EFI_HII_PACKAGE_TYPE_GUID, nullptr, OnPackage, kNew, &h),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(db->RegisterPackageNotify(db, EFI_HII_PACKAGE_FORMS, &kVendorGuid, OnPackage, kNew, &h),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(db->RegisterPackageNotify(db, EFI_HII_PACKAGE_FORMS, nullptr, OnPackage, 0x10, &h),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(db->RegisterPackageNotify(db, EFI_HII_PACKAGE_FORMS, nullptr, nullptr, kNew, &h),
            EFI_INVALID_PARAMETER);
}

TEST_F(DatabaseTest, ExportNotifiesEachExportedPackageOnce) {
  EFI_HII_HANDLE h = MustRegister(fwtools::HiiPackageList(kListGuidA, {Strings("en-US", {u"a"}), Strings("fr-FR", {u"b"})}));
  // The notify function exports the list itself: that export announces nothing again.
  Watch(EFI_HII_PACKAGE_STRINGS, nullptr, EFI_HII_DATABASE_NOTIFY_EXPORT_PACK);
  Export(h);  // the size probe announces nothing, the export both packages
  // OnPackage makes a full export for each announcement. If that one announced too, there would be
  // more than two entries, or no end to the recursion.
  ASSERT_EQ(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen[0].type, EFI_HII_DATABASE_NOTIFY_EXPORT_PACK);
  EXPECT_EQ(recorder.seen[0].what, "en-US");
  EXPECT_EQ(recorder.seen[1].what, "fr-FR");
}

TEST_F(DatabaseTest, HandlesAreNeverReservedValuesAndNeverReused) {
  std::vector<EFI_HII_HANDLE> given;
  // Each round removes its list before the next registers, so a database that handed out freed
  // handles again would be caught.
  for (int i = 0; i < 50; i++) {
    EFI_HII_HANDLE h = MustRegister(fwtools::HiiPackageList(kListGuidA, {Strings("en-US", {u"x"})}));
    // Null cannot name a list, as the export service takes it to mean all lists.
    EXPECT_NE(h, nullptr);
    EXPECT_NE((uintptr_t)h, 0xFFFFu);
    EXPECT_NE((uintptr_t)h, ~uintptr_t(0));
    EXPECT_EQ(std::find(given.begin(), given.end(), h), given.end());
    given.push_back(h);
    ASSERT_EQ(db->RemovePackageList(db, h), EFI_SUCCESS);
  }
  // A removed list's handle is dead for every service.
  EFI_HII_HANDLE dead = given.back();
  UINTN size = 0;
  EFI_HANDLE driver;
  EXPECT_EQ(db->RemovePackageList(db, dead), EFI_NOT_FOUND);
  // For a live list a zero size with no buffer would be a size probe, answered with
  // EFI_BUFFER_TOO_SMALL; here the handle is refused first.
  EXPECT_EQ(db->ExportPackageLists(db, dead, &size, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(db->GetPackageListHandle(db, dead, &driver), EFI_NOT_FOUND);
  std::u16string text;
  EXPECT_EQ(Get(dead, "en-US", 1, &text), EFI_NOT_FOUND);
}

TEST_F(DatabaseTest, ListsByTypeAndGuidWithTheSizeProbe) {
  EFI_HII_HANDLE a = MustRegister(fwtools::HiiPackageList(kListGuidA, {Strings("en-US", {u"x"})}));
  EFI_HII_HANDLE b = MustRegister(fwtools::HiiPackageList(
      kListGuidB, {GuidPackage(kVendorGuid), fwtools::HiiPackage(EFI_HII_PACKAGE_FORMS, {0x0E, 0x02})}));
  struct Case {
    UINT8 type;
    const EFI_GUID *guid;
    std::vector<EFI_HII_HANDLE> expected;  // empty: EFI_NOT_FOUND
  };
  // Both lists are found in registration order. A GUID package is matched by its own GUID, so
  // kListGuidA, which names a list and not a package, finds nothing.
  const Case cases[] = {
      {EFI_HII_PACKAGE_TYPE_ALL, nullptr, {a, b}},
      {EFI_HII_PACKAGE_STRINGS, nullptr, {a}},
      {EFI_HII_PACKAGE_FORMS, nullptr, {b}},
      {EFI_HII_PACKAGE_TYPE_GUID, &kVendorGuid, {b}},
      {EFI_HII_PACKAGE_TYPE_GUID, &kListGuidA, {}},
      {EFI_HII_PACKAGE_SIMPLE_FONTS, nullptr, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.type));
    UINTN length = 0;
    EFI_STATUS s = db->ListPackageLists(db, c.type, c.guid, &length, nullptr);
    if (c.expected.empty()) {
      EXPECT_EQ(s, EFI_NOT_FOUND);
      continue;
    }
    ASSERT_EQ(s, EFI_BUFFER_TOO_SMALL);
    // The length counts bytes, not handles: two handles take 16 bytes on a 64-bit host.
    ASSERT_EQ(length, c.expected.size() * sizeof(EFI_HII_HANDLE));
    std::vector<EFI_HII_HANDLE> handles(c.expected.size());
    ASSERT_EQ(db->ListPackageLists(db, c.type, c.guid, &length, handles.data()), EFI_SUCCESS);
    EXPECT_EQ(handles, c.expected);
  }
  // Leaving out the buffer is allowed with a length of 0, the size probe; a nonzero length claims
  // room that is not there.
  UINTN length = 8;
  EXPECT_EQ(db->ListPackageLists(db, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &length, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(db->ListPackageLists(db, EFI_HII_PACKAGE_TYPE_GUID, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(DatabaseTest, ExportGivesTheListsBackWithTheDriversDevicePath) {
  // A driver handle with a device path: registration adds the path as a package.
  std::vector<uint8_t> path = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 20, 0};
  path.insert(path.end(), (const uint8_t *)&kVendorGuid, (const uint8_t *)&kVendorGuid + 16);
  path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  EFI_HANDLE driver = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&driver, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE, path.data()),
            EFI_SUCCESS);
  fwtools::Bytes strings = Strings("en-US", {u"one", u"two"});
  fwtools::Bytes plain = fwtools::HiiPackageList(kListGuidA, {strings});
  EFI_HII_HANDLE a = MustRegister(plain);
  EFI_HII_HANDLE b = MustRegister(plain, driver);  // the same list for another driver is fine
  EFI_HII_HANDLE again;
  EXPECT_EQ(Register(plain, &again, driver), EFI_INVALID_PARAMETER);  // but not twice for one driver

  // Starts as a non-null value, so that the null below can only come from the call: list a was
  // registered without a driver.
  EFI_HANDLE found = (EFI_HANDLE)1;
  ASSERT_EQ(db->GetPackageListHandle(db, a, &found), EFI_SUCCESS);
  EXPECT_EQ(found, nullptr);
  ASSERT_EQ(db->GetPackageListHandle(db, b, &found), EFI_SUCCESS);
  EXPECT_EQ(found, driver);

  // Without a driver handle nothing is added, so the export equals the registered bytes.
  EXPECT_EQ(Export(a), plain);
  // The device path package goes behind the packages the caller supplied.
  fwtools::Bytes with_path = fwtools::HiiPackageList(kListGuidA, {strings, fwtools::HiiPackage(EFI_HII_PACKAGE_DEVICE_PATH, path)});
  EXPECT_EQ(Export(b), with_path);
  // All lists: one after the other, in registration order.
  fwtools::Bytes all = Export(nullptr);
  fwtools::Bytes both = plain;
  both.insert(both.end(), with_path.begin(), with_path.end());
  EXPECT_EQ(all, both);
  // The buffer really has 10 bytes. The call has to refuse it and give back the size needed for
  // both lists together.
  UINTN small = 10;
  std::vector<uint8_t> buf(10);
  EXPECT_EQ(db->ExportPackageLists(db, nullptr, &small, (EFI_HII_PACKAGE_LIST_HEADER *)buf.data()),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(small, both.size());
}

// Package lists broken in the few bytes each case is about. Every one is refused whole:
// nothing is registered.
TEST_F(DatabaseTest, MalformedPackageListsAreRefused) {
  auto list = [](const fwtools::Bytes &package) { return fwtools::HiiPackageList(kListGuidA, {package}); };
  // Takes the bytes by value and returns the patched copy, so good and font stay intact for the
  // other cases. In a list, offset 16 is the total length and 20 the first package's header; in a
  // string package, 4 is HdrSize and 8 StringInfoOffset.
  auto set32 = [](fwtools::Bytes b, size_t at, uint32_t v) {
    memcpy(b.data() + at, &v, 4);
    return b;
  };
  const fwtools::Bytes good = Strings("en-US", {u"x"});
  auto with_blocks = [&](const fwtools::Bytes &raw) {  // a string package of raw blocks, no END added
    fwtools::StringPackageWriter w("en-US");
    w.Raw(raw);
    w.LeaveUnended();
    return w.Finish();
  };
  // The list length is corrected after the cut, so the missing END package is the only thing
  // wrong.
  auto truncated_list = [&]() {
    fwtools::Bytes b = list(good);
    b.resize(b.size() - 4);  // END package cut off
    return set32(b, 16, uint32_t(b.size()));
  };
  struct Case {
    const char *what;
    const char *reason;  // in the machine's log line
    fwtools::Bytes bytes;
  };
  // The duplicate block comes first and names id 2, which belongs to the string after it; a
  // duplicate may only point backwards.
  fwtools::StringPackageWriter dup_later("en-US");
  dup_later.Duplicate(2);
  dup_later.Ucs2(u"x");
  // Ids start at 1 and have 16 bits. Skipping 65535 of them leaves the next string needing id
  // 65536.
  fwtools::StringPackageWriter skip_far("en-US");
  skip_far.Skip2(0xFFFF);
  skip_far.Ucs2(u"x");
  fwtools::StringPackageWriter scsu("en-US");
  // The literal is split because a hex escape takes every hex digit that follows: written as one,
  // 'a' and 'b' would become part of the escape.
  scsu.Scsu("\x0F" "ab");  // SCSU tag SCU
  fwtools::Bytes font = fwtools::SimpleFontPackage({fwtools::GlyphFromPicture(u'A', {"#"})});
  // The package header packs a 24-bit length with the type in the top byte, so patched lengths
  // have to put the type back. The STRINGS block counts 3 but holds "a" and one stray byte. The
  // unterminated language fills HdrSize with 'a' bytes too, so the language has to be reported
  // ahead of that field. The font's count word claims two narrow glyphs where one is held.
  // StringInfoOffset equal to the package size is the first value out of range.
  const std::vector<Case> cases = {
      {"list length below its header", "PackageLength 8", set32(list(good), 16, 8)},
      {"no END package", "without an END package", truncated_list()},
      {"package length past the list", "runs past the list's end", set32(list(good), 20, uint32_t(good.size() + 64) | (EFI_HII_PACKAGE_STRINGS << 24))},
      {"package length below 4", "shorter than its header", set32(list(good), 20, 2u | (EFI_HII_PACKAGE_STRINGS << 24))},
      {"unknown string block type", "unknown string block type 85", list(with_blocks({0x55, 0x00}))},
      {"string without its terminator", "runs past the package's end", list(with_blocks({EFI_HII_SIBT_STRING_UCS2, 'a', 0}))},
      {"string blocks without END", "without an END block", list(with_blocks({EFI_HII_SIBT_SKIP1, 1}))},
      {"STRINGS count past the blocks", "runs past the package's end", list(with_blocks({EFI_HII_SIBT_STRINGS_UCS2, 3, 0, 'a', 0, 0, 0, 0}))},
      {"EXT2 length below its header", "extended block shorter", list(with_blocks({EFI_HII_SIBT_EXT2, 0x77, 2, 0, 0}))},
      {"EXT4 length past the package", "runs past the package's end", list(with_blocks({EFI_HII_SIBT_EXT4, 0x77, 0xFF, 0xFF, 0, 0, 0}))},
      {"FONT block cut inside its name", "font block shorter", list(with_blocks({EFI_HII_SIBT_EXT1, EFI_HII_SIBT_FONT, 10, 1, 19, 0, 0, 0, 0, 0, 'A', 0}))},
      {"DUPLICATE of a later id", "duplicate of string id 2", list(dup_later.Finish())},
      {"ids past 65535", "more than 65535", list(skip_far.Finish())},
      {"SCSU with tag bytes", "SCSU string with tag bytes", list(scsu.Finish())},
      {"HdrSize past the package", "HdrSize 4096", list(set32(good, 4, 4096))},
      {"StringInfoOffset past the package", "StringInfoOffset", list(set32(good, 8, uint32_t(good.size())))},
      {"language not terminated", "language is not terminated", list(fwtools::HiiPackage(EFI_HII_PACKAGE_STRINGS, fwtools::Bytes(44, 'a')))},
      {"more glyphs counted than held", "fewer glyphs than it counts", list(set32(font, 4, 0x00000002))},
      {"device path node past the package", "well-formed device path", list(fwtools::HiiPackage(EFI_HII_PACKAGE_DEVICE_PATH, {1, 4, 40, 0, 0x7F, 0xFF, 4, 0}))},
      {"GUID package without its GUID", "shorter than its GUID", list(fwtools::HiiPackage(EFI_HII_PACKAGE_TYPE_GUID, {1, 2, 3}))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EFI_HII_HANDLE h = nullptr;
    EXPECT_EQ(Register(c.bytes, &h), EFI_INVALID_PARAMETER);
    // Reads the last log line, so it has to come before the update below, which is refused as
    // well.
    EXPECT_NE(machine->log.lines().back().text.find(c.reason), std::string::npos)
        << machine->log.lines().back().text;
    // The same bytes must also be refused as an update of a good list registered just for this
    // call.
    EXPECT_EQ(db->UpdatePackageList(db, MustRegister(list(good)), (EFI_HII_PACKAGE_LIST_HEADER *)c.bytes.data()),
              EFI_INVALID_PARAMETER);
    UINTN length = 0;
    // Room for four handles, so a bad list that slipped in would show as a larger length and not
    // as a buffer error.
    EFI_HII_HANDLE handles[4];
    length = sizeof(handles);
    ASSERT_EQ(db->ListPackageLists(db, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &length, handles), EFI_SUCCESS);
    EXPECT_EQ(length, sizeof(EFI_HII_HANDLE));  // only the good list just registered
    // Leaves the database empty for the next case, whose length check counts on exactly one list.
    ASSERT_EQ(db->RemovePackageList(db, handles[0]), EFI_SUCCESS);
  }
  // Even a good list is refused if there is nowhere to put its handle.
  EXPECT_EQ(Register(list(good), nullptr), EFI_INVALID_PARAMETER);
  EFI_HII_HANDLE h;
  EXPECT_EQ(db->NewPackageList(db, nullptr, nullptr, &h), EFI_INVALID_PARAMETER);
}

TEST_F(DatabaseTest, KeyboardLayoutsAreNotOffered) {
  UINT16 length = 0;
  // Zero length with no buffer is how the other services are probed for a size; here the answer is
  // that the service does not exist.
  EXPECT_EQ(db->FindKeyboardLayouts(db, &length, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(db->SetKeyboardLayout(db, &kVendorGuid), EFI_UNSUPPORTED);
}

}  // namespace
