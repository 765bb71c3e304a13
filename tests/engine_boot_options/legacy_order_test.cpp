// Legacy device groups: how enumeration keeps them in line with the BBS table and the
// remembered disabled devices, setup's edits of one slot and their write-back, defaults,
// the device names, and the BBS priorities set before a legacy boot.
#include <cstring>

#include "tests/engine_boot_options/boot_fixture.h"

using namespace boottest;
using loadopt::Group;
using loadopt::LegacyPath;
using loadopt::LoadOption;

namespace {

// Widens the description one char at a time, which suits the plain ASCII names used here. The same
// text goes into the option and into its BBS path node.
Bytes LegacyOption(uint16_t type, const std::string &description) {
  std::u16string wide(description.begin(), description.end());
  return LoadOption(kActive, wide, LegacyPath(type, description));
}

// Context must point to an int that outlives the event; here it is the fixture's order_changes.
VOID EFIAPI CountSignal(EFI_EVENT, VOID *Context) {
  ++*(int *)Context;
}

}  // namespace

// Tests store options, BootOrder and groups, start the machine, enumerate, and then compare the
// stored variables, the cached copies and the option's device records. In the stored order a
// disabled device is 0xFF00 plus its index, while in the cached copy that setup edits it is a
// marker without an index. Several tests check the conversion between the two.
class LegacyOrderTest : public BootOptionsTest {
 protected:
  // Option 2: the hard-disk option; more options and the groups per test.
  void StartWith(const std::vector<Group> &groups, const std::vector<uint16_t> &order = {2}) {
    UseBoard();
    PutOption(2, LegacyOption(BBS_HARDDISK, "Hard Drive"));
    PutBootOrder(order);
    PutLegacyDevOrder(groups);
    // Started last, so that the option, the boot order and the groups are already stored when the
    // machine comes up.
    Start();
  }
  // The BBS indexes in record order, without the disabled flag. An unknown option gives an empty
  // list too, so an empty result alone does not prove that the option exists.
  std::vector<uint16_t> RecordIndexes(uint16_t option) {
    std::vector<uint16_t> out;
    BOOT_OPTION *o = FindBootOption(option);
    for (UINTN i = 0; o && i < o->LegacyDeviceCount; i++)
      out.push_back(o->LegacyDevices[i].BbsIndex);
    return out;
  }
  // Like RecordIndexes(), this returns an empty list for an option that is not found.
  std::vector<std::u16string> RecordNames(uint16_t option) {
    std::vector<std::u16string> out;
    BOOT_OPTION *o = FindBootOption(option);
    for (UINTN i = 0; o && i < o->LegacyDeviceCount; i++)
      out.push_back(Text(o->LegacyDevices[i].Name));
    return out;
  }
  // Counts the signals that the stored legacy device order changed.
  int *WatchOrderChanges() {
    // The change is announced by installing a protocol with this GUID, which signals the event.
    // Call it after the first enumeration, so that just later changes are counted, and once per
    // test: a second registration would count each signal twice.
    EFI_EVENT event = nullptr;
    VOID *registration = nullptr;
    EXPECT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountSignal, &order_changes, &event),
              EFI_SUCCESS);
    EXPECT_EQ(bs->RegisterProtocolNotify(&BOOT_ORDER_CHANGED_SIGNAL_GUID, event, &registration),
              EFI_SUCCESS);
    return &order_changes;
  }
  int order_changes = 0;
};

TEST_F(LegacyOrderTest, DisabledDevicesStayDisabledOnlyWhileRemembered) {
  StartWith({{BBS_HARDDISK, {0x0003, 0xFF05, 0x0004}}});
  // The path of the device at BBS index 5. It is checked for being non-empty, since an empty path
  // would remember nothing and the first case would fail for the wrong reason.
  Bytes sata2 = HandlePath(Disk("sata2"));
  ASSERT_FALSE(sata2.empty());
  struct Case {
    bool remembered;
    std::vector<uint16_t> group;
    std::vector<uint16_t> records;
  } cases[] = {
      // Disabled entries move behind the enabled ones.
      {true, {0x0003, 0x0004, 0xFF05}, {3, 4, 5}},
      {false, {0x0003, 0x0005, 0x0004}, {3, 5, 4}},
  };
  for (const Case &c : cases) {
    // Enumeration rewrites the stored order, so each case has to put back the same starting group
    // with 5 disabled in the middle.
    PutLegacyDevOrder({{BBS_HARDDISK, {0x0003, 0xFF05, 0x0004}}});
    if (c.remembered)
      Put(u"DisabledDevs", gDisabledDevsVariableGuid, sata2, 3);
    else
      Delete(u"DisabledDevs", gDisabledDevsVariableGuid);
    ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
    EXPECT_EQ(StoredGroups(), (std::vector<Group>{{BBS_HARDDISK, c.group}})) << c.remembered;
    // The records drop the 0xFF flag: the stored 0xFF05 appears as index 5. If the path is not
    // remembered, 5 is enabled in place and the group stays 3, 5, 4.
    EXPECT_EQ(RecordIndexes(2), c.records) << c.remembered;
    EXPECT_EQ(Word(u"LegacyDev", gLegacyDevOrderVariableGuid), 1);
    EXPECT_EQ(Word(u"LegacyGroup", gLegacyDevOrderVariableGuid), 0);
  }
}

TEST_F(LegacyOrderTest, EmbeddedNetworkDevicesAreAlwaysEnabledAgain) {
  UseBoard();
  PutOption(2, LegacyOption(BBS_HARDDISK, "Hard Drive"));
  PutOption(3, LegacyOption(BBS_EMBED_NETWORK, "Network"));
  PutBootOrder({3, 2});
  // Neither device has a handle, so neither is found among the remembered paths: only the
  // network device is enabled again.
  PutLegacyDevOrder({{BBS_HARDDISK, {0xFF07, 0x0003}}, {BBS_EMBED_NETWORK, {0xFF06}}});
  Start();
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  // The groups are rewritten in boot order, so the network group of option 3 comes first. Device 7
  // stays disabled and moves behind device 3.
  EXPECT_EQ(StoredGroups(),
            (std::vector<Group>{{BBS_EMBED_NETWORK, {0x0006}}, {BBS_HARDDISK, {0x0003, 0xFF07}}}));
  EXPECT_EQ(FindBootOption(3)->LegacyGroupOffset, 0u);
  // A group takes 4 bytes of type, 2 of length and 2 for each slot. The one-device network group
  // is therefore 4 + 2 + 2 = 8 bytes long, and the hard-disk group starts right after it.
  EXPECT_EQ(FindBootOption(2)->LegacyGroupOffset, 8u);
}

TEST_F(LegacyOrderTest, EachGroupServesOneOptionAndOptionsWithoutAGroupLeaveBootOrder) {
  UseBoard();
  PutOption(1, LoadOption(kActive, u"Shell", loadopt::FilePath(u"\\Shell.efi")));
  PutOption(2, LegacyOption(BBS_HARDDISK, "First"));
  PutOption(8, LegacyOption(BBS_HARDDISK, "Second"));
  PutOption(9, LegacyOption(BBS_HARDDISK, "Third"));
  PutOption(10, LegacyOption(BBS_CDROM, "CD"));
  PutBootOrder({2, 8, 9, 10, 1});
  PutLegacyDevOrder({{BBS_HARDDISK, {3}}, {BBS_HARDDISK, {4, 5}}});
  Start();
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  // Options 2 and 8 use up the two hard-disk groups in boot order. Nothing is left for 9, and 10
  // has no CD-ROM group, so both are dropped, while the shell option needs no group and stays.
  EXPECT_EQ(Words(u"BootOrder", gEfiGlobalVariableGuid), (std::vector<uint16_t>{2, 8, 1}));
  EXPECT_EQ(loadopt::Words({2, 8, 1}), Cached(VARIABLE_INDEX_BOOT_ORDER));
  EXPECT_EQ(StoredGroups(), (std::vector<Group>{{BBS_HARDDISK, {3}}, {BBS_HARDDISK, {4, 5}}}));
  EXPECT_EQ(RecordIndexes(2), (std::vector<uint16_t>{3}));
  EXPECT_EQ(RecordIndexes(8), (std::vector<uint16_t>{4, 5}));
  EXPECT_EQ(FindBootOption(8)->LegacyGroupOffset, 8u);
  EXPECT_TRUE(RecordIndexes(9).empty());
  EXPECT_TRUE(RecordIndexes(10).empty());
  EXPECT_EQ(Word(u"LegacyDev", gLegacyDevOrderVariableGuid), 2);
  // Devices are counted, not legacy options: one for {3}, two for {4, 5} and one for the shell.
  EXPECT_EQ(CountBootMenuEntries(), 4);
  EXPECT_EQ(Word(u"BootNowCount", gBootNowCountVariableGuid), 4);
}

TEST_F(LegacyOrderTest, ADamagedGroupLengthLeavesEveryVariableAsItWas) {
  UseBoard();
  PutOption(2, LegacyOption(BBS_HARDDISK, "First"));
  PutOption(8, LegacyOption(BBS_HARDDISK, "Second"));
  PutBootOrder({2, 8});
  // The second option's walk reaches a group whose length is 0.
  Bytes damaged = loadopt::LegacyDevOrder({{BBS_HARDDISK, {3}}});
  // Type 4 bytes, length 0, then one slot holding 4. The length counts its own two bytes, so 0 is
  // impossible and gives a walk no way to reach the next group.
  Bytes tail = {BBS_HARDDISK, 0, 0, 0, 0, 0, 4, 0};
  damaged.insert(damaged.end(), tail.begin(), tail.end());
  Put(u"LegacyDevOrder", gLegacyDevOrderVariableGuid, damaged);
  Start();
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  // Compared as raw bytes, to show that nothing was rewritten. Although option 2 had found the
  // intact group {3}, it gets no records either: one damaged group cancels the update for all
  // options.
  EXPECT_EQ(Get(u"LegacyDevOrder", gLegacyDevOrderVariableGuid), damaged);
  EXPECT_EQ(Words(u"BootOrder", gEfiGlobalVariableGuid), (std::vector<uint16_t>{2, 8}));
  EXPECT_FALSE(Exists(u"LegacyDev", gLegacyDevOrderVariableGuid));
  EXPECT_TRUE(RecordIndexes(2).empty());
}

TEST_F(LegacyOrderTest, DevicesAreNamedByDescriptionOrPathAndTheirDiskSize) {
  StartWith({{BBS_HARDDISK, {3, 4, 5, 7, 9}}});
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  // Names follow the slot order of the group. The size is added when the disk can be found; the
  // entry for index 9 has neither a description nor a size.
  EXPECT_EQ(RecordNames(2), (std::vector<std::u16string>{
                                u"P0: Disk A  (97MB)  ",
                                u"P1: Disk B  (146MB)  ",
                                u"USB SATA Device 2 HDD  (195MB)  ",
                                // No handle: the disk is found by its legacy-drive node.
                                u"Old Drive  (64MB)  ",
                                // An index beyond the BBS table: nothing to read there.
                                u"Unknown HDD",
                            }));
}

// An edit must not list a device twice. Writing 4 into slot 0 of {3, 4, 5} would give {4, 4, 5},
// so the displaced 3 moves to the old slot of 4 and the result is {4, 3, 5}.
TEST_F(LegacyOrderTest, ASlotEditKeepsTheGroupAPermutation) {
  StartWith({{BBS_HARDDISK, {3, 5, 4}}});
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  // Has to come before the edits: offsets are checked against CurrentLegacyGroup, the group
  // selected here.
  SelectLegacyGroup(0);
  ASSERT_EQ(CurrentLegacyGroup, FindBootOption(2));
  // The marker for "Disabled" in the cached order is the next free boot option number, so it is
  // read from the program after enumeration and not written as a constant.
  const UINT16 m = NextFreeBootOptionNumber;
  // The first slot lies 6 bytes into the group, behind the 4-byte type and the 2-byte length.
  // Valid offsets for three slots are slots + 0, + 2 and + 4.
  const UINT64 slots = CurrentLegacyGroup->LegacyGroupOffset + 6;
  struct Case {
    std::vector<uint16_t> before;
    UINT64 offset;
    uint16_t value;
    std::vector<uint16_t> after;  // empty: refused
  } cases[] = {
      {{3, 5, 4}, slots + 2, m, {3, 4, m}},  // "Disabled" for slot 1
      {{3, 4, m}, slots + 4, 5, {3, 4, 5}},  // a device for the disabled slot
      {{3, 4, m}, slots + 4, 3, {4, 3, m}},  // a listed device for it: moves behind the rest
      {{3, 4, 5}, slots + 0, 4, {4, 3, 5}},  // two devices trade places
      {{3, 4, 5}, slots + 2, 4, {3, 4, 5}},  // the same value
      {{3, 4, 5}, slots + 6, 4, {}},         // past the group
      {{3, 4, 5}, slots + 1, 4, {}},         // between two slots
      {{3, 4, 5}, slots - 2, 4, {}},         // the group's header
  };
  for (const Case &c : cases) {
    SetCached(VARIABLE_INDEX_LEGACY_ORDER, loadopt::LegacyDevOrder({{BBS_HARDDISK, c.before}}));
    // In and out: it goes in as the slot's offset and comes back as 0, because the returned data
    // is the whole new order and not just the changed slot.
    UINT64 offset = c.offset;
    VOID *data = nullptr;
    UINT64 size = 0;
    ApplyBbsPriorityChange(c.value, &offset, &data, &size);
    if (c.after.empty()) {
      // A refused edit is recognised by the data pointer staying null; there is nothing to free
      // then.
      EXPECT_EQ(data, nullptr) << c.offset;
      continue;
    }
    ASSERT_NE(data, nullptr) << c.offset;
    EXPECT_EQ(offset, 0u);
    Bytes result((uint8_t *)data, (uint8_t *)data + size);
    // The returned buffer is pool memory that the caller owns, so it is copied into result and
    // freed before the comparison.
    bs->FreePool(data);
    EXPECT_EQ(loadopt::ParseLegacyDevOrder(result), (std::vector<Group>{{BBS_HARDDISK, c.after}}))
        << c.offset;
  }

  // The neighbour of a slot (the text-mode order question's up and down).
  SetCached(VARIABLE_INDEX_LEGACY_ORDER, loadopt::LegacyDevOrder({{BBS_HARDDISK, {3, 4, m}}}));
  // Without a usable neighbour the call still succeeds and returns the slot's own value. Slot 0
  // has nothing earlier and gives 3; slot 1 has just the marker behind it and gives 4.
  struct Neighbour {
    UINT64 offset;
    BOOLEAN earlier;
    uint16_t value;
  } neighbours[] = {
      {slots + 0, TRUE, 3},  {slots + 2, TRUE, 3},
      {slots + 0, FALSE, 4}, {slots + 2, FALSE, 4},  // the later slot holds the marker
      {slots + 4, TRUE, m},                          // a marker slot keeps its value
  };
  for (const Neighbour &n : neighbours) {
    UINT16 value = 0;
    ASSERT_EQ(GetNeighbourBbsPriorityEntry(n.offset, n.earlier, &value), EFI_SUCCESS);
    EXPECT_EQ(value, n.value) << n.offset << " " << (int)n.earlier;
  }
  UINT16 value;
  // One slot past the end is an error, unlike a slot at the edge of the group, which returns its
  // own value.
  EXPECT_EQ(GetNeighbourBbsPriorityEntry(slots + 6, TRUE, &value), EFI_INVALID_PARAMETER);
}

TEST_F(LegacyOrderTest, TheOrderListTextFollowsTheFirstSlotOfTheCachedGroup) {
  StartWith({{BBS_HARDDISK, {3, 4}}});
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  BOOT_OPTION *o = FindBootOption(2);
  const UINT16 m = NextFreeBootOptionNumber;
  struct Case {
    Bytes cached;
    std::u16string text;
  } cases[] = {
      {loadopt::LegacyDevOrder({{BBS_HARDDISK, {4, 3}}}), u"P1: Disk B  (146MB)  "},
      {loadopt::LegacyDevOrder({{BBS_HARDDISK, {m, m}}}), u"Disabled in BBS Order"},
      {loadopt::LegacyDevOrder({{BBS_HARDDISK, {9, 3}}}), u"Hard Drive"},
      {loadopt::LegacyDevOrder({{BBS_HARDDISK, {}}}), u"<null>"},
      {Bytes{2, 0, 0, 0, 0, 0}, u"<null>"},  // damaged length
  };
  for (const Case &c : cases) {
    // Nothing is enumerated again, so the option's records still hold 3 and 4 in that order. The
    // text can follow the edit because it is looked up from the first cached slot. Index 9 has no
    // record, and the option's own description is used.
    SetCached(VARIABLE_INDEX_LEGACY_ORDER, c.cached);
    EXPECT_EQ(Text(GetLegacyDeviceOrderText(o)), c.text);
    EXPECT_EQ(Text(GetBootOptionName(o)), c.text);
  }
}

TEST_F(LegacyOrderTest, SavingWritesDisabledDevicesBackAndRemembersThem) {
  StartWith({{BBS_HARDDISK, {3, 5, 4}}});
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  int *changes = WatchOrderChanges();
  const UINT16 m = NextFreeBootOptionNumber;
  Bytes sata2 = HandlePath(Disk("sata2"));

  // Setup took device 5 out of the group.
  SetCached(VARIABLE_INDEX_LEGACY_ORDER, loadopt::LegacyDevOrder({{BBS_HARDDISK, {3, 4, m}}}));
  // The marker does not say which device it stands for. The group's records hold 3, 5 and 4, the
  // cached slots still name 3 and 4, and so the marker is written back as 0xFF05.
  CommitLegacyDeviceOrder(&gVariableCache[VARIABLE_INDEX_LEGACY_ORDER]);
  uint32_t attributes = 0;
  EXPECT_EQ(loadopt::ParseLegacyDevOrder(
                Get(u"LegacyDevOrder", gLegacyDevOrderVariableGuid, &attributes)),
            (std::vector<Group>{{BBS_HARDDISK, {3, 4, 0xFF05}}}));
  EXPECT_EQ(attributes, 7u);
  EXPECT_EQ(Get(u"DisabledDevs", gDisabledDevsVariableGuid, &attributes), sata2);
  EXPECT_EQ(attributes, 3u);
  // The cached copy must keep the marker after saving, as the setup edits work on that form and
  // not on 0xFF05.
  EXPECT_EQ(loadopt::ParseLegacyDevOrder(Cached(VARIABLE_INDEX_LEGACY_ORDER)),
            (std::vector<Group>{{BBS_HARDDISK, {3, 4, m}}}));
  EXPECT_EQ(*changes, 1);
  // The same order again is no change.
  CommitLegacyDeviceOrder(&gVariableCache[VARIABLE_INDEX_LEGACY_ORDER]);
  EXPECT_EQ(*changes, 1);

  // The next enumeration keeps the device disabled.
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  // This works because both variables were saved: 0xFF05 alone would be enabled again by
  // enumeration, as its path would not be remembered.
  EXPECT_EQ(StoredGroups(), (std::vector<Group>{{BBS_HARDDISK, {3, 4, 0xFF05}}}));

  // Enabled again: nothing is remembered any more.
  SetCached(VARIABLE_INDEX_LEGACY_ORDER, loadopt::LegacyDevOrder({{BBS_HARDDISK, {5, 3, 4}}}));
  CommitLegacyDeviceOrder(&gVariableCache[VARIABLE_INDEX_LEGACY_ORDER]);
  EXPECT_EQ(StoredGroups(), (std::vector<Group>{{BBS_HARDDISK, {5, 3, 4}}}));
  // With no disabled device left the variable is deleted, not stored empty.
  EXPECT_FALSE(Exists(u"DisabledDevs", gDisabledDevsVariableGuid));
  EXPECT_EQ(*changes, 2);
}

TEST_F(LegacyOrderTest, DefaultsGiveEachOptionTheDefaultGroupOfItsFirstDevice) {
  UseBoard();
  PutOption(2, LegacyOption(BBS_HARDDISK, "First"));
  PutOption(8, LegacyOption(BBS_HARDDISK, "Second"));
  PutBootOrder({2, 8});
  PutLegacyDevOrder({{BBS_HARDDISK, {3, 5, 4}}, {BBS_HARDDISK, {7}}});
  Start();
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  int *changes = WatchOrderChanges();
  // Option 2 starts with device 3, so it gets the hard-disk group that contains 3, namely {4, 3,
  // 5}. The CD-ROM group also holds a 3 but has the wrong type. Option 8 starts with device 7 and
  // gets {7}.
  Bytes defaults =
      loadopt::LegacyDevOrder({{BBS_HARDDISK, {7}}, {BBS_CDROM, {3}}, {BBS_HARDDISK, {4, 3, 5}}});
  VALUE_BUFFER fallback = {defaults.data(), defaults.size()};
  ApplyLegacyDeviceOrderDefaults(&gVariableCache[VARIABLE_INDEX_LEGACY_ORDER], &fallback);
  Bytes live = Cached(VARIABLE_INDEX_LEGACY_ORDER);
  // The cached value keeps the full size of the defaults, 8 + 8 + 12 = 28 bytes, although the two
  // groups in use take up just 20.
  ASSERT_EQ(live.size(), defaults.size());
  EXPECT_EQ(loadopt::ParseLegacyDevOrder(live),
            (std::vector<Group>{{BBS_HARDDISK, {4, 3, 5}}, {BBS_HARDDISK, {7}}}));
  EXPECT_EQ(FindBootOption(2)->LegacyGroupOffset, 0u);
  // The groups are laid out in option order, not in the order of the defaults, so the offsets are
  // renewed: three devices make the first group 4 + 2 + 6 = 12 bytes long.
  EXPECT_EQ(FindBootOption(8)->LegacyGroupOffset, 12u);
  EXPECT_EQ(*changes, 1);

  // Damaged defaults change nothing.
  Bytes before = Cached(VARIABLE_INDEX_LEGACY_ORDER);
  // The length 0x7FFF reaches far beyond the 8 bytes of the buffer.
  Bytes damaged = {BBS_HARDDISK, 0, 0, 0, 0xFF, 0x7F, 3, 0};
  VALUE_BUFFER bad = {damaged.data(), damaged.size()};
  ApplyLegacyDeviceOrderDefaults(&gVariableCache[VARIABLE_INDEX_LEGACY_ORDER], &bad);
  EXPECT_EQ(Cached(VARIABLE_INDEX_LEGACY_ORDER), before);
}

TEST_F(LegacyOrderTest, BootingOneDeviceOfAGroupPutsItFirstAndTheRestAfter) {
  StartWith({{BBS_HARDDISK, {3, 4, 5}}});
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  BOOT_OPTION *o = FindBootOption(2);
  // The second argument is a position in the option's records, not a BBS index: position 1 of {3,
  // 4, 5} is device 4. The others follow in their old order, and position 3 is past the end.
  ASSERT_EQ(PrioritizeSingleBbsEntry(o, 1), EFI_SUCCESS);
  EXPECT_EQ(Priority(4), 0);
  EXPECT_EQ(Priority(3), 1);
  EXPECT_EQ(Priority(5), 2);
  EXPECT_EQ(Priority(0), BBS_IGNORE_ENTRY);         // ignored entries stay ignored
  EXPECT_EQ(Priority(6), BBS_UNPRIORITIZED_ENTRY);  // in no group
  EXPECT_EQ(PrioritizeSingleBbsEntry(o, 3), EFI_INVALID_PARAMETER);
}

TEST_F(LegacyOrderTest, BootPrioritiesRunAcrossTheListedGroupsAndSkipDisabledDevices) {
  UseBoard();
  PutOption(2, LegacyOption(BBS_HARDDISK, "Hard Drive"));
  PutOption(3, LegacyOption(BBS_EMBED_NETWORK, "Network"));
  PutBootOrder({2, 3});
  PutLegacyDevOrder({{BBS_HARDDISK, {3, 0xFF05, 4}}, {BBS_EMBED_NETWORK, {6}}});
  Start();
  // Stored before the enumeration, which would otherwise enable device 5 again and give it a
  // priority below.
  Put(u"DisabledDevs", gDisabledDevsVariableGuid, HandlePath(Disk("sata2")), 3);
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  ASSERT_EQ(RecordIndexes(2), (std::vector<uint16_t>{3, 4, 5}));

  UINT16 list[] = {3, 1, 2};  // option 1 does not exist
  // The list's order decides, and numbering runs on from group to group: option 3 gives device 6
  // priority 0, the missing option 1 uses up no number, and option 2 gives devices 3 and 4
  // priorities 1 and 2.
  SetBbsPrioritiesForBoot(FindBootOption(3), list, 3);
  EXPECT_EQ(Priority(6), 0);
  EXPECT_EQ(Priority(3), 1);
  EXPECT_EQ(Priority(4), 2);
  EXPECT_EQ(Priority(5), BBS_DO_NOT_BOOT_FROM);

  // Without a list only the option's own group is numbered.
  SetBbsPrioritiesForBoot(FindBootOption(2), nullptr, 0);
  EXPECT_EQ(Priority(3), 0);
  EXPECT_EQ(Priority(4), 1);
  EXPECT_EQ(Priority(5), BBS_DO_NOT_BOOT_FROM);  // kept: not reset to unprioritised
  // Device 6 had priority 0 from the call before. Old numbers are cleared first, or two devices
  // would now share 0.
  EXPECT_EQ(Priority(6), BBS_UNPRIORITIZED_ENTRY);
}

TEST_F(LegacyOrderTest, WithoutTheLegacyBiosNothingIsTouched) {
  PutOption(2, LegacyOption(BBS_HARDDISK, "Hard Drive"));
  PutBootOrder({2});
  PutLegacyDevOrder({{BBS_HARDDISK, {3, 0xFF05}}});
  Start();
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  // Device 5 is not remembered as disabled, so with a legacy BIOS 0xFF05 would have become 0x0005.
  // UseBoard() is not called here, and the stored value stays.
  EXPECT_EQ(StoredGroups(), (std::vector<Group>{{BBS_HARDDISK, {3, 0xFF05}}}));
  EXPECT_EQ(Words(u"BootOrder", gEfiGlobalVariableGuid), (std::vector<uint16_t>{2}));
  EXPECT_FALSE(Exists(u"LegacyDev", gLegacyDevOrderVariableGuid));
  EXPECT_EQ(CountBootMenuEntries(), 0);
  EXPECT_EQ(PrioritizeSingleBbsEntry(FindBootOption(2), 0), EFI_NOT_FOUND);
}

TEST_F(LegacyOrderTest, DevicesAreNamedAfterTheLastMessagingNodeThatNamesThem) {
  Start();
  using loadopt::Fields;
  using loadopt::Node;
  Bytes pci = Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, {0, 0x1F});
  Bytes scsi = Node(MESSAGING_DEVICE_PATH, MSG_SCSI_DP, Fields<uint16_t, uint16_t>(1, 0));
  Bytes usb = Node(MESSAGING_DEVICE_PATH, MSG_USB_DP, {4, 0});
  Bytes mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  // The node's address field is 32 bytes wide whatever the address length, so the 6 bytes are
  // padded with zeros before the interface type.
  mac.resize(32, 0);
  mac.push_back(1);  // Ethernet
  // Local and remote address, local port 1234, remote port, protocol, static, gateway, mask.
  Bytes ipv4 =
      Fields<uint32_t, uint32_t, uint16_t, uint16_t, uint16_t, uint8_t, uint32_t, uint32_t>(
          0x0100000A, 0x0200000A, 1234, 80, 6, 0, 0, 0);
  // Entry 0 of the drive information, master drive: word 76 says SATA.
  HDD_INFO hdd[1] = {};
  UINT16 sata_word = 0x0004;
  // Word 76 starts at byte 152 of the identify data. The copy goes through bytes, so it does not
  // depend on how the structure declares that area.
  memcpy((uint8_t *)&hdd[0] + offsetof(HDD_INFO, IdentifyDrive) + 76 * 2, &sata_word, 2);
  struct Case {
    const char *what;
    std::vector<Bytes> nodes;
    UINT16 bbs_index;
    // Empty means that the function must return FALSE, and the buffer is then not read. The two
    // ATA cases share one node and differ in the BBS index: 1 reaches the drive information filled
    // in above, while 3 does not, and the name comes from the node's primary and slave fields.
    std::u16string name;  // empty: no name
  } cases[] = {
      {"fibre channel",
       {pci, Node(MESSAGING_DEVICE_PATH, 3, Fields<uint32_t, uint64_t, uint64_t>(0, 7, 2))},
       1,
       u"Fibre Channel 7 LUN 2"},
      {"scsi", {pci, scsi}, 1, u"SCSI 1 LUN 0"},
      {"the last named node decides", {pci, usb, scsi}, 1, u"SCSI 1 LUN 0"},
      {"usb port", {pci, scsi, usb}, 1, u"USB 4"},
      {"usb class",
       {pci, Node(MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP,
                  Fields<uint16_t, uint16_t, uint8_t, uint8_t, uint8_t>(1, 2, 8, 6, 0x50))},
       1,
       u"USB 8h - Mass Storage Device"},
      {"mac", {pci, Node(MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, mac)}, 1, u"Mac: 001122334455"},
      {"ipv4",
       {pci, Node(MESSAGING_DEVICE_PATH, MSG_IPv4_DP, ipv4)},
       1,
       u"Network IPv4 Device 1234"},
      {"uart",
       {pci, Node(MESSAGING_DEVICE_PATH, 14,
                  Fields<uint32_t, uint64_t, uint8_t, uint8_t, uint8_t>(0, 115200, 8, 1, 1))},
       1,
       u"UART Device (Baud Rate: 115200)"},
      {"ata drive without sata identify",
       {pci, Node(MESSAGING_DEVICE_PATH, MSG_ATAPI_DP, {0, 1, 0, 0})},
       3,
       u"Primary Slave"},
      {"ata drive that says sata",
       {pci, Node(MESSAGING_DEVICE_PATH, MSG_ATAPI_DP, {0, 1, 0, 0})},
       1,
       u"SATA 1"},
      {"no messaging node", {pci}, 1, u""},
      {"a node too short for its fields",
       {pci, Node(MESSAGING_DEVICE_PATH, MSG_SCSI_DP, {1, 0})},
       1,
       u""},
  };
  // The protocol interface is a pointer to these bytes, not a copy of them, so the paths are kept
  // outside the loop body to outlast each lookup.
  std::vector<Bytes> paths;
  paths.reserve(sizeof(cases) / sizeof(cases[0]));
  for (const Case &c : cases) {
    paths.push_back(loadopt::Path(c.nodes));
    // A null handle makes the install create a new one, so each case has a handle with just its
    // own path.
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(bs->InstallProtocolInterface(&handle, &gEfiDevicePathProtocolGuid,
                                           EFI_NATIVE_INTERFACE, paths.back().data()),
              EFI_SUCCESS);
    CHAR16 name[LEGACY_DEVICE_NAME_CHARS + 1];
    BOOLEAN named =
        GetLegacyDevicePathName(handle, c.bbs_index, hdd, 1, name, LEGACY_DEVICE_NAME_CHARS + 1);
    EXPECT_EQ(named, !c.name.empty()) << c.what;
    if (named) {
      EXPECT_EQ(Text(name), c.name) << c.what;
    }
  }
}

TEST_F(LegacyOrderTest, AnOptionWithASecondPathTakesTheGroupOfThatDevice) {
  UseBoard();
  // Started before anything is stored, because the option is built from a device path that has to
  // be read from a handle first.
  Start();
  // A CD-ROM option made for the device at sata1: its file-path list holds that device's
  // path after the BBS node.
  Bytes list = LegacyPath(BBS_CDROM, "CD");
  Bytes second = HandlePath(Disk("sata1"));
  list.insert(list.end(), second.begin(), second.end());
  PutOption(2, LoadOption(kActive, u"CD", list));
  PutBootOrder({2});
  PutLegacyDevOrder({{BBS_CDROM, {3}}, {BBS_CDROM, {4}}});
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  // By type alone the option would take the first CD-ROM group, {3}. The second path leads to the
  // device with BBS index 4, so {4} is chosen, and {3}, which then serves no option, is dropped
  // from the stored order.
  EXPECT_EQ(RecordIndexes(2), (std::vector<uint16_t>{4}));
  EXPECT_EQ(StoredGroups(), (std::vector<Group>{{BBS_CDROM, {4}}}));
}
