// FAT volumes over partition bytes: every type formats and mounts, files and directories
// keep their bytes and names (long names, short names, any case), the allocation table
// stays consistent through writes, resizes, deletes and renames, and a volume whose boot
// sector or chains are damaged is refused with a reason instead of being read outside
// its bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/host/byte_store.h"
#include "platform/host/fat_volume.h"

namespace {

using host::FatNode;
using host::FatType;
using host::FatVolume;
using host::SparseStore;

// 13 * 512 is a multiple of 256, so without the i >> 9 term every 512-byte sector would hold the
// same bytes. With it, byte 0 is seed and byte 512 is seed + 1, and a swapped or repeated sector
// shows up in a comparison.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> b(size);
  for (size_t i = 0; i < size; i++) b[i] = (uint8_t)(seed + i * 13 + (i >> 9));
  return b;
}

// The store is shared with the mounted volume, so a test can mount the same bytes a second time or
// patch them behind the volume's back.
struct Volume {
  std::shared_ptr<SparseStore> store;
  std::unique_ptr<FatVolume> fat;
};

// Zero for bits or spc leaves the choice to Format. The false given to Mount asks for a writable
// volume; the read-only mounts in these tests pass true. A failure is recorded but does not stop
// the caller, and fat may then be null.
Volume Make(uint64_t sectors, int bits = 0, std::u16string label = u"", uint32_t spc = 0) {
  Volume v;
  v.store = std::make_shared<SparseStore>(sectors * 512);
  host::FatFormatOptions options;
  options.fat_bits = bits;
  options.label = label;
  options.sectors_per_cluster = spc;
  std::string error;
  EXPECT_TRUE(FatVolume::Format(*v.store, options, &error)) << error;
  v.fat = FatVolume::Mount(v.store, false, &error);
  EXPECT_NE(v.fat, nullptr) << error;
  return v;
}

// NextEntry moves the cursor on by itself, and the loop ends at the first status other than
// success. A subdirectory's list includes "." and ".."; the root's does not.
std::vector<std::u16string> Names(FatVolume &fat, const std::shared_ptr<FatNode> &dir) {
  std::vector<std::u16string> names;
  uint64_t cursor = 0;
  FatNode entry;
  while (fat.NextEntry(dir, &cursor, &entry) == EFI_SUCCESS) names.push_back(entry.name);
  return names;
}

// The buffer is cut to the count Read reports, so a short read shows up as a size mismatch in the
// caller's comparison.
std::vector<uint8_t> ReadAll(FatVolume &fat, const std::shared_ptr<FatNode> &file) {
  std::vector<uint8_t> out(file->size);
  size_t done = 0;
  EXPECT_EQ(fat.Read(file, 0, out.size(), out.data(), &done), EFI_SUCCESS);
  out.resize(done);
  return out;
}

}  // namespace

TEST(FatVolume, EachTypeFormatsMountsAndKeepsFiles) {
  struct Case {
    uint64_t sectors;
    int bits;
    FatType type;
  } cases[] = {{2880, 12, FatType::Fat12},   {8000, 0, FatType::Fat12},
               {65536, 16, FatType::Fat16},  {200000, 0, FatType::Fat16},
               {1048576, 0, FatType::Fat32}, {140000, 32, FatType::Fat32}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sectors);
    Volume v = Make(c.sectors, c.bits, u"ZEPDISK");
    ASSERT_TRUE(v.fat);
    EXPECT_EQ(v.fat->type(), c.type);
    EXPECT_EQ(v.fat->label(), u"ZEPDISK");
    std::shared_ptr<FatNode> dir, file;
    ASSERT_EQ(v.fat->Create(v.fat->root(), u"EFI", true, 0, &dir), EFI_SUCCESS);
    ASSERT_EQ(v.fat->Create(dir, u"osloader.efi", false, 0, &file), EFI_SUCCESS);
    // Three clusters and 17 bytes need a fourth, partly filled cluster, so the data crosses chain
    // links and ends inside a cluster.
    std::vector<uint8_t> data = Pattern(3 * v.fat->cluster_size() + 17, (uint8_t)c.sectors);
    ASSERT_EQ(v.fat->Write(file, 0, data.data(), data.size()), EFI_SUCCESS);
    uint32_t free_after = v.fat->free_clusters();

    // A second mount sees the same tree, bytes and free space.
    std::string error;
    // The first volume is still mounted and was never flushed, so this mount finds only what the
    // calls above have already put in the store.
    auto again = FatVolume::Mount(v.store, true, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->free_clusters(), free_after);
    EXPECT_EQ(again->label(), u"ZEPDISK");
    std::shared_ptr<FatNode> d2, f2;
    // Both lookups use another case than the one created, while the node must still report the
    // name as it was written.
    ASSERT_EQ(again->Lookup(again->root(), u"efi", &d2), EFI_SUCCESS);
    ASSERT_EQ(again->Lookup(d2, u"OSLOADER.EFI", &f2), EFI_SUCCESS);
    EXPECT_EQ(f2->name, u"osloader.efi");
    EXPECT_EQ(ReadAll(*again, f2), data);
    EXPECT_EQ(Names(*again, d2), (std::vector<std::u16string>{u".", u"..", u"osloader.efi"}));
  }
}

TEST(FatVolume, SizesThatCannotHoldTheTypeAreRefused) {
  struct Case {
    uint64_t sectors;
    int bits;
    uint32_t spc;
  } cases[] = {{20000, 32, 0}, {4000000, 12, 0}, {32, 0, 0}, {65536, 16, 3}};
  for (const Case &c : cases) {
    SparseStore store(c.sectors * 512);
    host::FatFormatOptions options;
    options.fat_bits = c.bits;
    options.sectors_per_cluster = c.spc;
    std::string error;
    EXPECT_FALSE(FatVolume::Format(store, options, &error)) << c.sectors;
    EXPECT_FALSE(error.empty());
  }
}

TEST(FatVolume, NamesAreFoundInAnyCaseAndGetShortNames) {
  Volume v = Make(65536, 16);
  auto root = v.fat->root();
  std::shared_ptr<FatNode> a, b, c, found;
  ASSERT_EQ(v.fat->Create(root, u"Screenshot 2026-12-26.png", false, 0, &a), EFI_SUCCESS);
  ASSERT_EQ(v.fat->Create(root, u"Screenshot 2026-12-27.png", false, 0, &b), EFI_SUCCESS);
  ASSERT_EQ(v.fat->Create(root, u"readme.txt", false, 0, &c), EFI_SUCCESS);
  // The same name in another case is taken.
  EXPECT_EQ(v.fat->Create(root, u"README.TXT", false, 0, &found), EFI_ACCESS_DENIED);
  ASSERT_EQ(v.fat->Lookup(root, u"SCREENSHOT 2026-12-27.PNG", &found), EFI_SUCCESS);
  // This compares pointers: Lookup has to return the very node Create handed out, so that all
  // users of an entry share one state.
  EXPECT_EQ(found, b);
  // Generated short names with numeric tails also find the entries.
  ASSERT_EQ(v.fat->Lookup(root, u"SCREEN~1.PNG", &found), EFI_SUCCESS);
  EXPECT_EQ(found, a);
  ASSERT_EQ(v.fat->Lookup(root, u"screen~2.png", &found), EFI_SUCCESS);
  EXPECT_EQ(found, b);
  EXPECT_EQ(Names(*v.fat, root),
            (std::vector<std::u16string>{u"Screenshot 2026-12-26.png", u"Screenshot 2026-12-27.png",
                                         u"readme.txt"}));

  // A colon, a star, an empty name, a name of dots only and a control character. The first
  // character is printed as a number because it may be unprintable, or the terminator of the empty
  // name.
  for (const char16_t *bad : {u"a:b", u"x*", u"", u"...", u"tab\there"}) {
    EXPECT_EQ(v.fat->Create(root, bad, false, 0, &found), EFI_INVALID_PARAMETER) << (int)bad[0];
  }
  // 255 characters is the longest name a FAT long entry can carry, so the pair tests both sides of
  // the limit.
  std::u16string long_name(255, u'n'), too_long(256, u'n');
  EXPECT_EQ(v.fat->Create(root, long_name, false, 0, &found), EFI_SUCCESS);
  EXPECT_EQ(v.fat->Create(root, too_long, false, 0, &found), EFI_INVALID_PARAMETER);
}

TEST(FatVolume, WritesResizesAndDeletesKeepTheTableConsistent) {
  Volume v = Make(65536, 16);
  auto root = v.fat->root();
  // The baseline for the counts below. Entries in the root do not change it, because a FAT16 root
  // has its own fixed area outside the clusters.
  uint32_t empty = v.fat->free_clusters();
  uint32_t cs = v.fat->cluster_size();
  std::shared_ptr<FatNode> f;
  ASSERT_EQ(v.fat->Create(root, u"data.bin", false, 0, &f), EFI_SUCCESS);
  std::vector<uint8_t> head = Pattern(100, 1);
  ASSERT_EQ(v.fat->Write(f, 0, head.data(), head.size()), EFI_SUCCESS);
  // A write past the end leaves zeros in the gap, even where the cluster held old bytes.
  std::vector<uint8_t> junk(cs, 0xEE);
  std::shared_ptr<FatNode> scratch;
  ASSERT_EQ(v.fat->Create(root, u"scratch", false, 0, &scratch), EFI_SUCCESS);
  ASSERT_EQ(v.fat->Write(scratch, 0, junk.data(), junk.size()), EFI_SUCCESS);
  ASSERT_EQ(v.fat->Delete(scratch), EFI_SUCCESS);
  std::vector<uint8_t> tail = Pattern(10, 9);
  // Ten bytes at 5 * cs + 3 end at 5 * cs + 13, in the sixth cluster. FAT has no sparse files, so
  // the clusters of the gap are allocated too and the free count drops by six.
  ASSERT_EQ(v.fat->Write(f, 5 * cs + 3, tail.data(), tail.size()), EFI_SUCCESS);
  std::vector<uint8_t> all = ReadAll(*v.fat, f);
  ASSERT_EQ(all.size(), 5 * cs + 13);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), all.begin()));
  EXPECT_TRUE(
      std::all_of(all.begin() + 100, all.begin() + 5 * cs + 3, [](uint8_t x) { return x == 0; }));
  EXPECT_EQ(v.fat->free_clusters(), empty - 6);

  // One byte more than a cluster keeps two clusters; the other four must return to the free count.
  ASSERT_EQ(v.fat->Resize(f, cs + 1), EFI_SUCCESS);
  EXPECT_EQ(v.fat->free_clusters(), empty - 2);
  ASSERT_EQ(v.fat->Resize(f, 0), EFI_SUCCESS);
  // An empty file owns no cluster, and FAT marks that with first cluster 0.
  EXPECT_EQ(f->first_cluster, 0u);
  EXPECT_EQ(v.fat->free_clusters(), empty);

  // A directory with an entry cannot go; empty, it can.
  std::shared_ptr<FatNode> dir, inner;
  ASSERT_EQ(v.fat->Create(root, u"logs", true, 0, &dir), EFI_SUCCESS);
  ASSERT_EQ(v.fat->Create(dir, u"boot.log", false, 0, &inner), EFI_SUCCESS);
  // The directory's own "." and ".." do not count as entries, as the successful delete after inner
  // is gone shows.
  EXPECT_EQ(v.fat->Delete(dir), EFI_ACCESS_DENIED);
  ASSERT_EQ(v.fat->Delete(inner), EFI_SUCCESS);
  // The caller's node outlives its directory entry, so the flag is how a holder learns that the
  // file is gone.
  EXPECT_TRUE(inner->deleted);
  ASSERT_EQ(v.fat->Delete(dir), EFI_SUCCESS);
  ASSERT_EQ(v.fat->Delete(f), EFI_SUCCESS);
  // Back at the baseline, so the clusters of the directory and of its file were released as well.
  EXPECT_EQ(v.fat->free_clusters(), empty);
  EXPECT_EQ(Names(*v.fat, root), std::vector<std::u16string>{});
  EXPECT_EQ(v.fat->Delete(root), EFI_ACCESS_DENIED);
}

TEST(FatVolume, DirectoriesGrowAndTheFixedRootFillsUp) {
  Volume v = Make(2880, 12);  // 224 root entries
  auto root = v.fat->root();
  std::shared_ptr<FatNode> n;
  int made = 0;
  EFI_STATUS s = EFI_SUCCESS;
  // The bound of 300 lies above the expected 224, so the loop ends by a refusal, and made then
  // counts the successful creates.
  for (; made < 300; made++) {
    // Names run FAA, FBA and on to FZA, then FAB. They are upper case and fit a short name, so
    // each takes one root entry, and no label takes one either; that is why exactly 224 fit.
    s = v.fat->Create(root,
                      u"F" + std::u16string(1, (char16_t)('A' + made % 26)) +
                          std::u16string(1, (char16_t)('A' + made / 26)),
                      false, 0, &n);
    if (s != EFI_SUCCESS) break;
  }
  EXPECT_EQ(s, EFI_VOLUME_FULL);
  EXPECT_EQ(made, 224);

  Volume w = Make(65536, 16);
  std::shared_ptr<FatNode> dir;
  ASSERT_EQ(w.fat->Create(w.fat->root(), u"many", true, 0, &dir), EFI_SUCCESS);
  // Each name has 33 characters. At 13 per long-name entry that is three entries plus the short
  // one, 128 bytes, so 200 files need 25600 bytes and the directory has to grow.
  for (int i = 0; i < 200; i++) {
    ASSERT_EQ(w.fat->Create(dir,
                            u"a rather long file name number " +
                                std::u16string(1, (char16_t)('a' + i % 26)) +
                                std::u16string(1, (char16_t)('a' + i / 26)),
                            false, 0, &n),
              EFI_SUCCESS)
        << i;
  }
  // The 200 files plus "." and "..".
  EXPECT_EQ(Names(*w.fat, dir).size(), 202u);
  uint64_t bytes = 0;
  w.fat->AllocatedBytes(*dir, &bytes);
  EXPECT_GT(bytes, w.fat->cluster_size());
}

TEST(FatVolume, RenameMovesEntriesAndFixesTheParentLink) {
  Volume v = Make(140000, 32);
  auto root = v.fat->root();
  std::shared_ptr<FatNode> a, b, sub, file, found;
  ASSERT_EQ(v.fat->Create(root, u"a", true, 0, &a), EFI_SUCCESS);
  ASSERT_EQ(v.fat->Create(root, u"b", true, 0, &b), EFI_SUCCESS);
  ASSERT_EQ(v.fat->Create(a, u"sub", true, 0, &sub), EFI_SUCCESS);
  ASSERT_EQ(v.fat->Create(sub, u"file.txt", false, 0, &file), EFI_SUCCESS);
  std::vector<uint8_t> data = Pattern(777, 3);
  ASSERT_EQ(v.fat->Write(file, 0, data.data(), data.size()), EFI_SUCCESS);

  // Moving a directory below its own child would cut the pair off from the root as a closed loop.
  EXPECT_EQ(v.fat->Rename(a, sub, u"loop"), EFI_ACCESS_DENIED);  // into itself
  ASSERT_EQ(v.fat->Rename(sub, b, u"Moved Here"), EFI_SUCCESS);
  EXPECT_EQ(Names(*v.fat, a), (std::vector<std::u16string>{u".", u".."}));
  // The new name matches the entry's own name when case is ignored, so the check for a taken name
  // must not count the entry itself. The call also shows that file's node still works after its
  // parent directory has moved.
  ASSERT_EQ(v.fat->Rename(file, sub, u"File.TXT"), EFI_SUCCESS);  // a change of case only

  std::string error;
  // The checks from here on use a fresh mount, so they test what Rename stored and not what the
  // first volume keeps in memory.
  auto again = FatVolume::Mount(v.store, true, &error);
  ASSERT_TRUE(again) << error;
  std::shared_ptr<FatNode> b2, moved, f2, up;
  ASSERT_EQ(again->Lookup(again->root(), u"b", &b2), EFI_SUCCESS);
  ASSERT_EQ(again->Lookup(b2, u"moved here", &moved), EFI_SUCCESS);
  ASSERT_EQ(again->Lookup(moved, u"file.txt", &f2), EFI_SUCCESS);
  EXPECT_EQ(f2->name, u"File.TXT");
  EXPECT_EQ(ReadAll(*again, f2), data);
  // The moved directory's ".." entry names its new parent's cluster.
  uint64_t cursor = 0;
  FatNode dot, dotdot;
  // A directory's first two entries are "." and "..", in that order, so the second read delivers
  // the parent link.
  ASSERT_EQ(again->NextEntry(moved, &cursor, &dot), EFI_SUCCESS);
  ASSERT_EQ(again->NextEntry(moved, &cursor, &dotdot), EFI_SUCCESS);
  EXPECT_EQ(dotdot.name, u"..");
  EXPECT_EQ(dotdot.first_cluster, b2->first_cluster);
}

TEST(FatVolume, FullVolumeWritesNothing) {
  Volume v = Make(8000, 12);
  std::shared_ptr<FatNode> f;
  ASSERT_EQ(v.fat->Create(v.fat->root(), u"big", false, 0, &f), EFI_SUCCESS);
  // Taken after Create, so it is the room left for data. The cast makes the product 64 bits wide.
  uint64_t room = (uint64_t)v.fat->free_clusters() * v.fat->cluster_size();
  std::vector<uint8_t> data(room + 1, 0x5A);
  // One byte too many refuses the whole write, not just the last byte. The write of exactly room
  // bytes below succeeds only if this attempt kept no cluster.
  EXPECT_EQ(v.fat->Write(f, 0, data.data(), data.size()), EFI_VOLUME_FULL);
  EXPECT_EQ(f->size, 0u);
  EXPECT_EQ(v.fat->Write(f, 0, data.data(), room), EFI_SUCCESS);
  EXPECT_EQ(v.fat->free_clusters(), 0u);
}

TEST(FatVolume, LabelsAreSetAndCleared) {
  Volume v = Make(65536, 16);
  EXPECT_EQ(v.fat->label(), u"");
  ASSERT_EQ(v.fat->SetLabel(u"usb stick"), EFI_SUCCESS);
  // Labels are stored in upper case, and a FAT label holds 11 characters, so the 12 of the next
  // one are refused.
  EXPECT_EQ(v.fat->label(), u"USB STICK");
  EXPECT_EQ(v.fat->SetLabel(u"TWELVE CHARS"), EFI_INVALID_PARAMETER);
  std::string error;
  auto again = FatVolume::Mount(v.store, false, &error);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->label(), u"USB STICK");
  ASSERT_EQ(again->SetLabel(u""), EFI_SUCCESS);
  // The cleared label has to be in the store already, since the volume that cleared it is still
  // mounted. This mount is read-only, hence the refusal below.
  auto third = FatVolume::Mount(v.store, true, &error);
  EXPECT_EQ(third->label(), u"");
  EXPECT_EQ(third->SetLabel(u"X"), EFI_WRITE_PROTECTED);
}

TEST(FatVolume, DamagedBootSectorsAreRefusedWithTheReason) {
  struct Patch {
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  // Each case damages one rule and names a piece of the expected message, so a refusal for another
  // reason fails the test.
  struct Case {
    const char *what;
    std::vector<Patch> patches;
    const char *reason;
  } cases[] = {
      {"signature", {{510, {0x00, 0x00}}}, "55 AA"},
      {"jump", {{0, {0x00}}}, "jump"},
      {"bytes per sector", {{11, {0x00, 0x03}}}, "bytes per sector"},
      {"sectors per cluster", {{13, {3}}}, "power of two"},
      {"reserved sectors", {{14, {0, 0}}}, "reserved"},
      {"FAT count", {{16, {0}}}, "FAT count"},
      {"sector count beyond the partition", {{32, {0x00, 0x00, 0x02, 0x00}}}, "do not fit"},
      {"FAT size zero", {{22, {0, 0}}, {36, {0, 0, 0, 0}}}, "FAT size is 0"},
      {"FAT too small", {{22, {1, 0}}}, "cannot hold"},
      {"FATs fill the volume", {{22, {0xFF, 0x7F}}}, "no room"},
      {"no root entries", {{17, {0, 0}}}, "root entries"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh store for each case keeps the damage from adding up.
    auto store = std::make_shared<SparseStore>(65536ull * 512);
    host::FatFormatOptions options;
    options.fat_bits = 16;
    std::string error;
    ASSERT_TRUE(FatVolume::Format(*store, options, &error));
    // The patches go straight into the boot sector. Bytes 00 03 at offset 11 mean 768 bytes per
    // sector, and 00 00 02 00 at offset 32 mean 131072 sectors, twice what the store has. The zero
    // FAT size clears both the 16-bit field at 22 and the 32-bit one at 36. One FAT sector holds
    // just 256 FAT16 entries.
    for (const Patch &p : c.patches) store->Write(p.offset, p.bytes.data(), p.bytes.size());
    EXPECT_EQ(FatVolume::Mount(store, false, &error), nullptr);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // FAT32-only rules.
  auto store = std::make_shared<SparseStore>(140000ull * 512);
  host::FatFormatOptions options;
  options.fat_bits = 32;
  std::string error;
  ASSERT_TRUE(FatVolume::Format(*store, options, &error));
  // Little-endian 0x0FFFFFFF at the root-cluster field: an end-of-chain mark, not a cluster that
  // could hold the root.
  uint8_t root_cluster[4] = {0xFF, 0xFF, 0xFF, 0x0F};
  store->Write(44, root_cluster, 4);
  EXPECT_EQ(FatVolume::Mount(store, false, &error), nullptr);
  EXPECT_NE(error.find("root directory"), std::string::npos) << error;
  // 100 bytes are less than one sector, so there is no whole boot sector to read.
  EXPECT_EQ(FatVolume::Mount(std::make_shared<SparseStore>(100), false, &error), nullptr);
}

TEST(FatVolume, BrokenChainsReadAsCorruptNotBeyondTheVolume) {
  Volume v = Make(65536, 16);
  std::shared_ptr<FatNode> f;
  ASSERT_EQ(v.fat->Create(v.fat->root(), u"chain", false, 0, &f), EFI_SUCCESS);
  // Three clusters make the read follow the first cluster's table entry, which is the one the
  // cases damage.
  std::vector<uint8_t> data = Pattern(3 * v.fat->cluster_size(), 5);
  ASSERT_EQ(v.fat->Write(f, 0, data.data(), data.size()), EFI_SUCCESS);
  uint32_t first = f->first_cluster;
  uint64_t fat = 512;  // one reserved sector: the first FAT copy follows
  struct Case {
    const char *what;
    uint16_t value;
  } cases[] = {{"loop to itself", (uint16_t)first},
               {"free cluster", 0},
               {"beyond the data area", 0xFFF0},
               {"bad", 0xFFF7}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t entry[2] = {(uint8_t)c.value, (uint8_t)(c.value >> 8)};
    // A FAT16 entry takes two bytes, so cluster n's entry is at 512 + 2 * n; cluster 2 would be at
    // 516. Each case overwrites the same entry, so only one kind of damage is present at a time.
    v.store->Write(fat + 2ull * first, entry, 2);
    std::string error;
    auto damaged = FatVolume::Mount(v.store, false, &error);
    // Mounting succeeds in spite of the damage; a broken file chain is reported when the file is
    // used.
    ASSERT_TRUE(damaged) << error;
    std::shared_ptr<FatNode> g;
    ASSERT_EQ(damaged->Lookup(damaged->root(), u"chain", &g), EFI_SUCCESS);
    std::vector<uint8_t> out(data.size());
    size_t done = 0;
    EXPECT_EQ(damaged->Read(g, 0, out.size(), out.data(), &done), EFI_VOLUME_CORRUPTED);
    // Ten bytes would fit in the first cluster, yet the write is refused as well, so the damage is
    // noticed even where the bad link need not be followed.
    EXPECT_EQ(damaged->Write(g, 0, out.data(), 10), EFI_VOLUME_CORRUPTED);
  }
}

TEST(FatVolume, TimeStampsRoundTrip) {
  struct Case {
    EFI_TIME in;
    EFI_TIME out;
  } cases[] = {
      {{2026, 12, 26, 9, 30, 15, 0, 0, 0, 0, 0},
       {2026, 12, 26, 9, 30, 15, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0}},
      {{2026, 1, 2, 3, 4, 5, 0, 990000000, 0, 0, 0},
       {2026, 1, 2, 3, 4, 5, 0, 990000000, EFI_UNSPECIFIED_TIMEZONE, 0, 0}},
      {{1970, 6, 1, 0, 0, 0, 0, 0, 0, 0, 0},
       {1980, 6, 1, 0, 0, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0}},
  };
  for (const Case &c : cases) {
    uint16_t date, time;
    uint8_t tenths;
    host::EfiTimeToFat(c.in, &date, &time, &tenths);
    EFI_TIME back = host::FatToEfiTime(date, time, tenths);
    // memcmp covers the two pad bytes too, so the conversion has to set them to zero.
    EXPECT_EQ(memcmp(&back, &c.out, sizeof(EFI_TIME)), 0) << c.in.Year << " " << (int)back.Second;
  }
  // A zero date field means that no date was stored, and it must not turn into a day in 1980.
  EFI_TIME none = host::FatToEfiTime(0, 0, 0);
  EXPECT_EQ(none.Year, 0);
}
