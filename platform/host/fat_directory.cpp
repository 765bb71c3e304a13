// FAT directories: 32-byte slots, long-name slot runs (13 UCS-2 characters each, checked
// by the checksum of their short entry), short names with generated numeric tails,
// lookup without regard to case, and the entry operations (create, delete, rename).
#include <algorithm>
#include <cstring>
#include <set>

#include "platform/host/byte_store.h"
#include "platform/host/fat_volume.h"
#include "platform/host/little_endian.h"

namespace host {

namespace {

// Finds, lists, creates, deletes and renames directory entries by working on the raw 32-byte slots
// of a FAT volume. View turns a directory into a slot count and a cluster chain, SlotAt maps a
// slot to a byte offset, and NextLocated joins long-name slots with their short entry for lookup,
// listing and the emptiness test. Create and Rename pick the short name before writing, because
// its checksum goes into each long-name slot. nodes_ maps an entry's byte offset to its live node
// without owning it, so an operation that moves or removes an entry must update that map too.
constexpr uint64_t kMaxDirectorySlots = 65536;  // the FAT specification's limit
// Set in the order byte of the slot that holds the end of the name, which lies first on disk: a
// run of three slots starts with 0x43.
constexpr uint8_t kLastLongSlot = 0x40;
// Bits in byte 12 of a short entry: the base or the extension is stored in capitals but shown in
// lower case.
constexpr uint8_t kLowerBase = 0x08, kLowerExtension = 0x10;

// Where the 13 characters of a long-name slot lie.
constexpr int kLongCharOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// Each step rotates the sum right by one bit and adds the next byte modulo 256; a sum of 0x01
// rotates to 0x80. It runs over the raw bytes, padding included.
uint8_t ShortNameChecksum(const uint8_t name[11]) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; i++) sum = (uint8_t)(((sum & 1) ? 0x80 : 0) + (sum >> 1) + name[i]);
  return sum;
}

// Case folding for name comparison: ASCII and Latin-1 letters.
char16_t Fold(char16_t c) {
  if (c >= 'a' && c <= 'z') return (char16_t)(c - 32);
  // 0xE9 becomes 0xC9. 0xF7 is the division sign, not a letter, and 0xDF and 0xFF lie outside the
  // range because their capitals are not in Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return (char16_t)(c - 32);
  return c;
}

bool SameName(const std::u16string &a, const std::u16string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool IsShortChar(char16_t c) {
  // Lower case is refused, so callers convert to capitals first. The test below 0x80 comes before
  // the cast, which would otherwise turn 0x121 into '!', and the test for zero is needed because
  // strchr also finds the terminator.
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c < 0x80 && c && strchr("!#$%&'()-@^_`{}~", (char)c));
}

// Text of an 11-byte short name with the lower-case flags of its entry. Bytes above 0x7F
// (an OEM code page) are taken as Latin-1.
std::u16string ShortNameText(const uint8_t raw[11], uint8_t case_flags) {
  uint8_t name[11];
  memcpy(name, raw, 11);
  // A first byte of 0xE5 marks a deleted slot, so a name that really starts with that character is
  // stored with 0x05; SetShortName does the reverse.
  if (name[0] == 0x05) name[0] = 0xE5;
  auto part = [&](int from, int count, bool lower) {
    std::u16string s;
    for (int i = from; i < from + count; i++) {
      char16_t c = name[i];
      if (lower && c >= 'A' && c <= 'Z') c = (char16_t)(c + 32);
      s.push_back(c);
    }
    while (!s.empty() && s.back() == u' ') s.pop_back();
    return s;
  };
  std::u16string base = part(0, 8, case_flags & kLowerBase);
  std::u16string ext = part(8, 3, case_flags & kLowerExtension);
  // "README  " and "TXT" give README.TXT, or readme.TXT when just the base flag is set. Without an
  // extension there is no dot.
  return ext.empty() ? base : base + u"." + ext;
}

void SetShortName(uint8_t out[11], const std::u16string &base, const std::u16string &ext) {
  memset(out, ' ', 11);
  for (size_t i = 0; i < base.size() && i < 8; i++) out[i] = (uint8_t)base[i];
  for (size_t i = 0; i < ext.size() && i < 3; i++) out[8 + i] = (uint8_t)ext[i];
  if (out[0] == 0xE5) out[0] = 0x05;
}

}  // namespace

// One entry as found on disk: its raw short entry, the name to show and its place. The slots from
// first_slot to entry_slot belong together and are deleted together; the two are equal when no
// long name applies. entry_offset is the volume offset of the short entry and the key into nodes_.
struct FatVolume::Located {
  uint8_t entry[32];
  std::u16string name;
  uint64_t first_slot = 0, entry_slot = 0, entry_offset = 0;
};

// Strips spaces and dots from the end, so "a.txt. " becomes "a.txt", while "." and ".." become
// empty and are refused. `out` is left alone on failure.
bool FatVolume::NormalizeName(const std::u16string &name, std::u16string *out) {
  std::u16string n = name;
  while (!n.empty() && (n.back() == u' ' || n.back() == u'.')) n.pop_back();
  if (n.empty() || n.size() > 255) return false;
  for (char16_t c : n) {
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
        c == u'<' || c == u'>' || c == u'|')
      return false;
  }
  *out = n;
  return true;
}

// ---------------------------------------------------------------------------------------
// Slots

EFI_STATUS FatVolume::View(const FatNode &dir, DirView *view) const {
  view->chain.clear();
  // The FAT12/16 root is a fixed area outside the clusters, so it has no chain. A FAT32 root is a
  // cluster chain like other directories.
  if (!dir.parent && type_ != FatType::Fat32) {
    view->fixed = true;
    view->slots = root_entries_;
    return EFI_SUCCESS;
  }
  view->fixed = false;
  EFI_STATUS s = Chain(dir.first_cluster, &view->chain);
  if (EFI_ERROR(s)) return s;
  if (view->chain.empty()) return EFI_VOLUME_CORRUPTED;  // a directory always has a cluster
  // Three clusters of 4096 bytes give 384 slots. The cap also bounds the scans when a chain is
  // longer than a directory may be.
  view->slots =
      std::min<uint64_t>((uint64_t)view->chain.size() * cluster_bytes_ / 32, kMaxDirectorySlots);
  return EFI_SUCCESS;
}

// The slot is not range-checked here; callers keep it below view.slots. With 2048-byte clusters,
// slot 70 is byte 2240, which is byte 192 of the second cluster in the chain.
uint64_t FatVolume::SlotAt(const DirView &view, uint64_t slot) const {
  if (view.fixed) return root_offset_ + slot * 32;
  uint64_t byte = slot * 32;
  return ClusterOffset(view.chain[byte / cluster_bytes_]) + byte % cluster_bytes_;
}

EFI_STATUS FatVolume::WriteSlot(const FatNode &dir, uint64_t slot, const uint8_t bytes[32]) {
  DirView view;
  EFI_STATUS s = View(dir, &view);
  if (EFI_ERROR(s)) return s;
  if (slot >= view.slots) return EFI_VOLUME_CORRUPTED;
  return WriteBytes(SlotAt(view, slot), bytes, 32) ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

// Sets what the 32 bytes hold; the name, parent and slot positions are left to the caller. The
// upper half of the cluster number is read on FAT32 alone, and a directory's size is reported as 0
// whatever the entry says.
void FatVolume::FillFromEntry(const uint8_t e[32], FatNode *node) const {
  node->attributes = e[11];
  node->directory = (e[11] & kFatDirectory) != 0;
  node->first_cluster =
      Get16(e + 26) | (type_ == FatType::Fat32 ? (uint32_t)Get16(e + 20) << 16 : 0);
  node->size = node->directory ? 0 : Get32(e + 28);
  node->create = FatToEfiTime(Get16(e + 16), Get16(e + 14), e[13]);
  node->access = FatToEfiTime(Get16(e + 18), 0, 0);
  node->modify = FatToEfiTime(Get16(e + 24), Get16(e + 22), 0);
}

EFI_STATUS FatVolume::WriteEntry(const FatNode &node) {
  if (!node.parent) return EFI_SUCCESS;  // the root has no entry
  uint8_t e[32];
  // The entry is read first and patched, so that the name bytes and the case flags in byte 12,
  // which the node does not supply here, survive. node.entry_offset must already point at the
  // entry.
  if (!ReadBytes(node.entry_offset, e, 32)) return EFI_DEVICE_ERROR;
  e[11] = node.attributes;
  uint16_t date, time;
  uint8_t tenths;
  EfiTimeToFat(node.create, &date, &time, &tenths);
  e[13] = tenths;
  Put16(e + 14, time);
  Put16(e + 16, date);
  EfiTimeToFat(node.access, &date, &time, nullptr);
  Put16(e + 18, date);
  Put16(e + 20, type_ == FatType::Fat32 ? (uint16_t)(node.first_cluster >> 16) : 0);
  EfiTimeToFat(node.modify, &date, &time, nullptr);
  Put16(e + 22, time);
  Put16(e + 24, date);
  Put16(e + 26, (uint16_t)node.first_cluster);
  Put32(e + 28, node.directory ? 0 : node.size);
  return WriteBytes(node.entry_offset, e, 32) ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

// The next short entry at or after *cursor with the long name whose slots precede it.
// Long-name slots out of order, with a wrong checksum or without their short entry are
// passed over (their short entry then shows its short name).
EFI_STATUS FatVolume::NextLocated(const FatNode &dir, uint64_t *cursor, Located *out) {
  DirView view;
  EFI_STATUS s = View(dir, &view);
  if (EFI_ERROR(s)) return s;
  std::vector<char16_t> chars;
  // The order number expected next, counting down to 0 over a run; 0 also means that no run is
  // open. The short entry may use the collected name when `complete` is set.
  int next_ord = 0;
  bool complete = false;
  uint8_t sum = 0;
  uint64_t first = 0;
  for (uint64_t slot = *cursor; slot < view.slots; slot++) {
    uint8_t e[32];
    if (!ReadBytes(SlotAt(view, slot), e, 32)) return EFI_DEVICE_ERROR;
    // A zero first byte ends the directory. The cursor then goes to the last position, so another
    // call also reports EFI_NOT_FOUND.
    if (e[0] == 0) break;
    // A deleted slot breaks a run: long-name slots before it cannot belong to an entry after it.
    if (e[0] == 0xE5) {
      next_ord = 0, complete = false;
      continue;
    }
    if ((e[11] & 0x3F) == kFatLongName) {
      int ord = e[0] & 0x1F;
      if (e[0] & kLastLongSlot) {
        // Twenty slots hold 260 characters, enough for the 255 that NormalizeName allows.
        if (ord < 1 || ord > 20) {
          next_ord = 0, complete = false;
          continue;
        }
        // An opening slot restarts the collection even when an earlier run was unfinished. Its
        // checksum is the one that the other slots and the short entry must match.
        next_ord = ord, sum = e[13], first = slot, complete = false;
        chars.assign((size_t)ord * 13, 0xFFFF);
      }
      if (next_ord == 0 || ord != next_ord || e[13] != sum) {
        next_ord = 0, complete = false;
        continue;
      }
      // Order numbers count from 1, so slot 2 fills characters 13 to 25.
      for (int i = 0; i < 13; i++)
        chars[(size_t)(ord - 1) * 13 + i] = Get16(e + kLongCharOffsets[i]);
      next_ord--;
      complete = next_ord == 0;
      continue;
    }
    if (e[11] & kFatVolumeId) {
      next_ord = 0, complete = false;
      continue;
    }
    std::u16string name;
    // The checksum ties the run to this entry. If the short entry was replaced without its
    // long-name slots, the sums will normally differ and the short name is shown.
    if (complete && ShortNameChecksum(e) == sum) {
      for (char16_t c : chars) {
        if (c == 0 || c == 0xFFFF) break;
        name.push_back(c);
      }
    }
    bool long_name = !name.empty();
    if (!long_name) name = ShortNameText(e, e[12]);
    memcpy(out->entry, e, 32);
    out->name = name;
    // Slots of a rejected long name are left out of the range, so deleting the entry does not
    // touch them.
    out->first_slot = long_name ? first : slot;
    out->entry_slot = slot;
    out->entry_offset = SlotAt(view, slot);
    *cursor = slot + 1;
    return EFI_SUCCESS;
  }
  *cursor = view.slots;
  return EFI_NOT_FOUND;
}

// Matches the long name or the short one, so an alias such as LONGFI~1.TXT also finds its file.
// The case flags are passed as 0 because the comparison ignores case. `out` is overwritten by
// entries that do not match, so it is meaningful on success alone.
EFI_STATUS FatVolume::FindByName(const FatNode &dir, const std::u16string &name, Located *out) {
  for (uint64_t cursor = 0;;) {
    EFI_STATUS s = NextLocated(dir, &cursor, out);
    if (EFI_ERROR(s)) return s;
    if (SameName(out->name, name) || SameName(ShortNameText(out->entry, 0), name))
      return EFI_SUCCESS;
  }
}

std::shared_ptr<FatNode> FatVolume::NodeFor(const std::shared_ptr<FatNode> &dir,
                                            const Located &located) {
  // Callers that open the same entry share one node while somebody holds it. An expired map entry
  // is replaced by a fresh node, which keeps its parent alive through `parent`.
  auto it = nodes_.find(located.entry_offset);
  if (it != nodes_.end()) {
    if (auto live = it->second.lock()) return live;
  }
  auto node = std::make_shared<FatNode>();
  FillFromEntry(located.entry, node.get());
  node->name = located.name;
  node->parent = dir;
  node->entry_offset = located.entry_offset;
  node->entry_slot = located.entry_slot;
  node->first_slot = located.first_slot;
  nodes_[located.entry_offset] = node;
  return node;
}

EFI_STATUS FatVolume::Lookup(const std::shared_ptr<FatNode> &dir, const std::u16string &name,
                             std::shared_ptr<FatNode> *out) {
  if (!dir->directory) return EFI_INVALID_PARAMETER;
  if (dir->deleted) return EFI_NOT_FOUND;
  // "." and ".." are answered from the nodes, not from the slots on disk, so "." works in the root
  // as well. The root has no parent, and ".." there gives EFI_NOT_FOUND.
  if (name == u".") {
    *out = dir;
    return EFI_SUCCESS;
  }
  if (name == u"..") {
    if (!dir->parent) return EFI_NOT_FOUND;
    *out = dir->parent;
    return EFI_SUCCESS;
  }
  Located found;
  EFI_STATUS s = FindByName(*dir, name, &found);
  if (EFI_ERROR(s)) return s;
  *out = NodeFor(dir, found);
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::NextEntry(const std::shared_ptr<FatNode> &dir, uint64_t *cursor,
                                FatNode *entry) {
  if (!dir->directory) return EFI_INVALID_PARAMETER;
  if (dir->deleted) return EFI_NOT_FOUND;
  Located found;
  EFI_STATUS s = NextLocated(*dir, cursor, &found);
  if (EFI_ERROR(s)) return s;
  *entry = FatNode{};
  // A live node is preferred to the bytes on disk, so a listing agrees with what holders of that
  // node see. Entries without one are decoded into the caller's copy and are not added to nodes_.
  auto it = nodes_.find(found.entry_offset);
  std::shared_ptr<FatNode> live = it == nodes_.end() ? nullptr : it->second.lock();
  if (live) {
    *entry = *live;
  } else {
    FillFromEntry(found.entry, entry);
    entry->name = found.name;
    entry->entry_offset = found.entry_offset;
    entry->entry_slot = found.entry_slot;
    entry->first_slot = found.first_slot;
  }
  entry->parent = dir;
  return EFI_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Short names

EFI_STATUS FatVolume::ShortNames(const FatNode &dir, std::set<std::string> *names) {
  DirView view;
  EFI_STATUS s = View(dir, &view);
  if (EFI_ERROR(s)) return s;
  names->clear();
  for (uint64_t slot = 0; slot < view.slots; slot++) {
    uint8_t e[32];
    if (!ReadBytes(SlotAt(view, slot), e, 32)) return EFI_DEVICE_ERROR;
    if (e[0] == 0) break;
    // A volume label is kept in the set, so a generated name will not equal its 11 bytes.
    if (e[0] == 0xE5 || (e[11] & 0x3F) == kFatLongName) continue;
    names->insert(std::string(reinterpret_cast<const char *>(e), 11));
  }
  return EFI_SUCCESS;
}

// The short name of a new entry. A name that is a valid 8.3 name with each part in one
// case is stored as that (lower-case parts through the entry's case flags) without a long
// name; any other gets a basis name from its characters and, when the basis lost
// characters or is taken, a numeric tail "~N".
EFI_STATUS FatVolume::MakeShortName(const FatNode &dir, const std::u16string &name, uint8_t out[11],
                                    uint8_t *case_flags, bool *needs_long) {
  *case_flags = 0;
  // The last dot splits the name: "a.b.txt" has the base "a.b", whose own dot then rules out a
  // plain 8.3 name.
  size_t dot = name.rfind(u'.');
  std::u16string base = dot == std::u16string::npos ? name : name.substr(0, dot);
  std::u16string ext = dot == std::u16string::npos ? u"" : name.substr(dot + 1);
  // Accepts a part whose characters all fit a short name and whose letters share one case. `lower`
  // is set when the part has lower-case letters; digits alone leave it false.
  auto one_case = [](const std::u16string &part, bool *lower) {
    bool upper_seen = false, lower_seen = false;
    for (char16_t c : part) {
      if (c >= 'a' && c <= 'z') lower_seen = true;
      if (c >= 'A' && c <= 'Z') upper_seen = true;
      char16_t u = (c >= 'a' && c <= 'z') ? (char16_t)(c - 32) : c;
      if (!IsShortChar(u)) return false;
    }
    *lower = lower_seen;
    return !(upper_seen && lower_seen);
  };
  bool lower_base = false, lower_ext = false;
  if (!base.empty() && base.size() <= 8 && ext.size() <= 3 &&
      base.find(u'.') == std::u16string::npos && one_case(base, &lower_base) &&
      one_case(ext, &lower_ext)) {
    auto upper = [](std::u16string s) {
      for (char16_t &c : s)
        if (c >= 'a' && c <= 'z') c = (char16_t)(c - 32);
      return s;
    };
    // "readme.TXT" is stored as README and TXT with just the base flag. The set of taken names is
    // not consulted on this path; Create and Rename have already searched for the name with
    // FindByName, which compares short names too.
    SetShortName(out, upper(base), upper(ext));
    *case_flags = (uint8_t)((lower_base ? kLowerBase : 0) | (lower_ext ? kLowerExtension : 0));
    *needs_long = false;
    return EFI_SUCCESS;
  }

  *needs_long = true;
  // Set as soon as the basis name no longer carries the whole name; it then gets a numeric tail
  // even when it is free.
  bool lossy = false;
  std::u16string cleaned;
  for (char16_t c : name) {
    // "My File.txt" loses its space and becomes MYFILE.TXT, which ends up as MYFILE~1.TXT when
    // that is free.
    if (c == u' ') {
      lossy = true;
      continue;
    }
    cleaned.push_back(c >= 'a' && c <= 'z' ? (char16_t)(c - 32) : c);
  }
  // Leading dots go first, or ".profile" would be all extension. It becomes PROFILE, then
  // PROFIL~1.
  size_t lead = 0;
  while (lead < cleaned.size() && cleaned[lead] == u'.') lead++;
  if (lead) lossy = true, cleaned.erase(0, lead);
  size_t last_dot = cleaned.rfind(u'.');
  std::u16string b = last_dot == std::u16string::npos ? cleaned : cleaned.substr(0, last_dot);
  std::u16string x = last_dot == std::u16string::npos ? u"" : cleaned.substr(last_dot + 1);
  auto clean = [&lossy](const std::u16string &part, size_t limit) {
    std::u16string r;
    for (char16_t c : part) {
      if (c == u'.') {
        lossy = true;
        continue;
      }
      // A character that a short name cannot hold becomes an underscore. The length test follows,
      // so a part that exactly fills its limit loses nothing.
      if (!IsShortChar(c)) c = u'_', lossy = true;
      if (r.size() == limit) {
        lossy = true;
        break;
      }
      r.push_back(c);
    }
    return r;
  };
  b = clean(b, 8);
  x = clean(x, 3);
  if (b.empty()) b = u"_", lossy = true;
  std::set<std::string> taken;
  EFI_STATUS s = ShortNames(dir, &taken);
  if (EFI_ERROR(s)) return s;
  auto free = [&taken](const uint8_t name[11]) {
    return !taken.count(std::string(reinterpret_cast<const char *>(name), 11));
  };
  // This serves names such as "ReadMe.txt", which need a long name just for their mixed case:
  // README.TXT is used without a tail if free.
  if (!lossy) {
    SetShortName(out, b, x);
    if (free(out)) return EFI_SUCCESS;
  }
  for (uint32_t n = 1; n < 1000000; n++) {
    std::u16string tail = u"~";
    for (char c : std::to_string(n)) tail.push_back((char16_t)c);
    // The stem shrinks as the tail grows, so both fit in eight characters: LONGFILE gives
    // LONGFI~1, and later LONGF~10. The longest tail, with six digits, still leaves one character
    // of the stem.
    std::u16string stem = b.substr(0, std::min(b.size(), 8 - tail.size()));
    SetShortName(out, stem + tail, x);
    if (free(out)) return EFI_SUCCESS;
  }
  return EFI_VOLUME_FULL;
}

// ---------------------------------------------------------------------------------------
// Entries

// A run of `count` free slots, growing a cluster directory when it has none (the fixed
// FAT12/16 root cannot grow).
EFI_STATUS FatVolume::FindFreeSlots(const std::shared_ptr<FatNode> &dir, size_t count,
                                    uint64_t *first) {
  DirView view;
  EFI_STATUS s = View(*dir, &view);
  if (EFI_ERROR(s)) return s;
  uint64_t run = 0, start = 0;
  for (uint64_t slot = 0; slot < view.slots; slot++) {
    uint8_t e[32];
    if (!ReadBytes(SlotAt(view, slot), e, 32)) return EFI_DEVICE_ERROR;
    if (e[0] == 0) {  // the end: every later slot is free
      if (!run) start = slot;
      // Deleted slots directly before the end marker join the free space behind it: with slots 5
      // and 6 deleted, the end at 7 and 16 slots in all, the run starts at 5 and has 11 slots.
      run += view.slots - slot;
      break;
    }
    if (e[0] == 0xE5) {
      if (!run) start = slot;
      if (++run == count) break;
    } else {
      run = 0;
    }
  }
  if (run >= count) {
    *first = start;
    return EFI_SUCCESS;
  }
  if (view.fixed) return EFI_VOLUME_FULL;
  // A free run at the very end of the directory continues into the new clusters, so only the rest
  // must be allocated. For 4 slots with 1 free, 96 bytes are missing, which is one 512-byte
  // cluster.
  if (!run) start = view.slots;
  uint64_t missing_bytes = (count - run) * 32;
  uint32_t clusters = (uint32_t)((missing_bytes + cluster_bytes_ - 1) / cluster_bytes_);
  if (view.slots + (uint64_t)clusters * cluster_bytes_ / 32 > kMaxDirectorySlots)
    return EFI_VOLUME_FULL;
  std::vector<uint32_t> fresh;
  s = Allocate(clusters, view.chain.back(), &fresh);
  if (EFI_ERROR(s)) return s;
  *first = start;
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::WriteNewEntry(const std::shared_ptr<FatNode> &dir, const std::u16string &name,
                                    bool with_long_name, const uint8_t entry[32],
                                    uint64_t *first_slot, uint64_t *short_slot,
                                    uint64_t *short_offset) {
  // Rounds up to whole slots: 13 characters take one, 14 take two.
  size_t longs = with_long_name ? (name.size() + 12) / 13 : 0;
  uint64_t start;
  EFI_STATUS s = FindFreeSlots(dir, longs + 1, &start);
  if (EFI_ERROR(s)) return s;
  // The view is taken after FindFreeSlots, which may have lengthened the chain; an earlier one
  // would lack the new clusters.
  DirView view;
  s = View(*dir, &view);
  if (EFI_ERROR(s)) return s;
  if (start + longs + 1 > view.slots) return EFI_VOLUME_CORRUPTED;
  // The short name must already be final in `entry`, since the long-name slots are bound to it by
  // this sum.
  uint8_t sum = ShortNameChecksum(entry);
  for (size_t i = 0; i < longs; i++) {
    size_t ord = longs - i;  // the last part of the name comes first
    uint8_t slot[32] = {};
    slot[0] = (uint8_t)(ord | (i == 0 ? kLastLongSlot : 0));
    slot[11] = kFatLongName;
    slot[13] = sum;
    for (int k = 0; k < 13; k++) {
      size_t at = (ord - 1) * 13 + k;
      // One zero ends the name and 0xFFFF fills the rest. A name whose length is a multiple of 13
      // has neither, so the reader must also stop at the end of its characters.
      uint16_t c = at < name.size() ? name[at] : at == name.size() ? 0x0000 : 0xFFFF;
      Put16(slot + kLongCharOffsets[k], c);
    }
    if (!WriteBytes(SlotAt(view, start + i), slot, 32)) return EFI_DEVICE_ERROR;
  }
  uint64_t at = SlotAt(view, start + longs);
  // The short entry is written last. If a write fails before it, what remains is long-name slots
  // without their entry, which NextLocated passes over.
  if (!WriteBytes(at, entry, 32)) return EFI_DEVICE_ERROR;
  *first_slot = start;
  *short_slot = start + longs;
  *short_offset = at;
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::MarkDeleted(const FatNode &parent, uint64_t first_slot, uint64_t entry_slot) {
  DirView view;
  EFI_STATUS s = View(parent, &view);
  if (EFI_ERROR(s)) return s;
  if (first_slot > entry_slot || entry_slot >= view.slots) return EFI_VOLUME_CORRUPTED;
  // Only the first byte of each slot changes. Long-name slots go before the short entry, so a
  // failure part-way leaves the entry reachable by its short name.
  for (uint64_t slot = first_slot; slot <= entry_slot; slot++) {
    uint8_t e[32];
    uint64_t at = SlotAt(view, slot);
    if (!ReadBytes(at, e, 32)) return EFI_DEVICE_ERROR;
    e[0] = 0xE5;
    if (!WriteBytes(at, e, 32)) return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

// Volume labels and stray long-name slots do not count as content, because NextLocated skips them.
// `empty` is set only when the result is EFI_SUCCESS.
EFI_STATUS FatVolume::IsEmptyDirectory(const std::shared_ptr<FatNode> &dir, bool *empty) {
  Located found;
  for (uint64_t cursor = 0;;) {
    EFI_STATUS s = NextLocated(*dir, &cursor, &found);
    if (s == EFI_NOT_FOUND) break;
    if (EFI_ERROR(s)) return s;
    if (memcmp(found.entry, ".          ", 11) == 0 || memcmp(found.entry, "..         ", 11) == 0)
      continue;
    *empty = false;
    return EFI_SUCCESS;
  }
  *empty = true;
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::Create(const std::shared_ptr<FatNode> &dir, const std::u16string &name,
                             bool directory, uint8_t attributes, std::shared_ptr<FatNode> *out) {
  EFI_STATUS s = CheckWritable();
  if (EFI_ERROR(s)) return s;
  if (!dir->directory) return EFI_INVALID_PARAMETER;
  if (dir->deleted) return EFI_NOT_FOUND;
  std::u16string clean;
  if (!NormalizeName(name, &clean)) return EFI_INVALID_PARAMETER;
  Located existing;
  // A name that exists, as a long or a short one and in whatever case, is refused. Errors other
  // than EFI_NOT_FOUND are passed on, since the search was then incomplete.
  s = FindByName(*dir, clean, &existing);
  if (s == EFI_SUCCESS) return EFI_ACCESS_DENIED;
  if (s != EFI_NOT_FOUND) return s;

  uint8_t entry[32] = {};
  uint8_t case_flags;
  bool needs_long;
  s = MakeShortName(*dir, clean, entry, &case_flags, &needs_long);
  if (EFI_ERROR(s)) return s;
  auto node = std::make_shared<FatNode>();
  node->name = clean;
  node->parent = dir;
  node->directory = directory;
  // The directory bit follows the `directory` argument; one given in `attributes` is masked off,
  // as is a volume label bit. A new file gets the archive bit in any case.
  node->attributes =
      (uint8_t)((attributes & (kFatReadOnly | kFatHidden | kFatSystem | kFatArchive)) |
                (directory ? kFatDirectory : kFatArchive));
  node->create = node->access = node->modify = Now();
  entry[12] = case_flags;

  std::vector<uint32_t> fresh;
  // The cluster is allocated and filled before an entry names it, so a failure up to here leaves
  // no entry pointing at an unprepared directory.
  if (directory) {
    s = Allocate(1, 0, &fresh);
    if (EFI_ERROR(s)) return s;
    node->first_cluster = fresh[0];
    // "." names the directory itself, ".." its parent (cluster 0 for the root).
    uint8_t dots[64] = {};
    memcpy(dots, ".          ", 11);
    memcpy(dots + 32, "..         ", 11);
    uint16_t date, time;
    uint8_t tenths;
    EfiTimeToFat(node->create, &date, &time, &tenths);
    for (int i = 0; i < 2; i++) {
      uint8_t *d = dots + 32 * i;
      uint32_t cluster = i == 0 ? node->first_cluster : (dir->parent ? dir->first_cluster : 0);
      d[11] = kFatDirectory;
      d[13] = tenths;
      Put16(d + 14, time), Put16(d + 16, date), Put16(d + 18, date);
      Put16(d + 20, type_ == FatType::Fat32 ? (uint16_t)(cluster >> 16) : 0);
      Put16(d + 22, time), Put16(d + 24, date), Put16(d + 26, (uint16_t)cluster);
    }
    if (!WriteBytes(ClusterOffset(node->first_cluster), dots, sizeof(dots))) {
      FreeChain(node->first_cluster);
      return EFI_DEVICE_ERROR;
    }
  }
  // WriteNewEntry stores just the name and case flags and reports the position; WriteEntry needs
  // that position to add attributes, times and the cluster.
  s = WriteNewEntry(dir, clean, needs_long, entry, &node->first_slot, &node->entry_slot,
                    &node->entry_offset);
  if (!EFI_ERROR(s)) s = WriteEntry(*node);
  if (EFI_ERROR(s)) {
    if (directory) FreeChain(node->first_cluster);
    return s;
  }
  nodes_[node->entry_offset] = node;
  WriteFsInfo();
  if (observer_) observer_->Created(*node);
  *out = node;
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::Delete(const std::shared_ptr<FatNode> &node) {
  EFI_STATUS s = CheckWritable();
  if (EFI_ERROR(s)) return s;
  if (!node->parent || node->deleted) return EFI_ACCESS_DENIED;
  if (node->directory) {
    bool empty = false;
    s = IsEmptyDirectory(node, &empty);
    if (EFI_ERROR(s)) return s;
    if (!empty) return EFI_ACCESS_DENIED;
  }
  // The path is taken while the node is still in place, for the observer call after the removal.
  std::vector<std::u16string> path = FatNodePath(*node);
  // The entry goes before its clusters. In the reverse order, a failed write here would leave an
  // entry naming clusters that are free for reuse.
  s = MarkDeleted(*node->parent, node->first_slot, node->entry_slot);
  if (EFI_ERROR(s)) return s;
  // An error here does not stop the clean-up, as the entry is already gone from disk; it is
  // returned at the end.
  s = FreeChain(node->first_cluster);
  nodes_.erase(node->entry_offset);
  node->deleted = true;
  WriteFsInfo();
  if (observer_) observer_->Removed(path, node->directory);
  return s;
}

EFI_STATUS FatVolume::Rename(const std::shared_ptr<FatNode> &node,
                             const std::shared_ptr<FatNode> &dir, const std::u16string &name) {
  EFI_STATUS s = CheckWritable();
  if (EFI_ERROR(s)) return s;
  if (!node->parent || node->deleted || dir->deleted) return EFI_ACCESS_DENIED;
  if (!dir->directory) return EFI_INVALID_PARAMETER;
  std::u16string clean;
  if (!NormalizeName(name, &clean)) return EFI_INVALID_PARAMETER;
  // Climbs from the target to the root. Moving a directory below itself would cut it off from the
  // tree.
  for (const FatNode *d = dir.get(); d; d = d->parent.get()) {
    if (d == node.get()) return EFI_ACCESS_DENIED;  // into itself
  }
  if (dir == node->parent && clean == node->name) return EFI_SUCCESS;
  Located existing;
  s = FindByName(*dir, clean, &existing);
  // Finding the node's own entry is no conflict: this lets "readme" be renamed to "README".
  if (s == EFI_SUCCESS && existing.entry_offset != node->entry_offset) return EFI_ACCESS_DENIED;
  if (s != EFI_SUCCESS && s != EFI_NOT_FOUND) return s;

  // Cluster numbers start at 2, so with 100 clusters the valid ones are 2 to 101. The test comes
  // before any write because the update of ".." below computes an offset from this number.
  if (node->directory && (node->first_cluster < 2 || node->first_cluster > cluster_count_ + 1))
    return EFI_VOLUME_CORRUPTED;
  uint8_t entry[32];
  // The old entry is the template for the new one, so size, times, attributes and first cluster
  // carry over; only the name and case flags are replaced.
  if (!ReadBytes(node->entry_offset, entry, 32)) return EFI_DEVICE_ERROR;
  // The old entry stays in place while the new one is written, so its short name counts
  // as taken; a new short name always follows from the new long name.
  uint8_t short_name[11];
  uint8_t case_flags;
  bool needs_long;
  s = MakeShortName(*dir, clean, short_name, &case_flags, &needs_long);
  if (EFI_ERROR(s)) return s;
  memcpy(entry, short_name, 11);
  entry[12] = case_flags;
  std::vector<std::u16string> from = FatNodePath(*node);
  std::shared_ptr<FatNode> old_parent = node->parent;
  uint64_t old_first = node->first_slot, old_slot = node->entry_slot,
           old_offset = node->entry_offset;
  // The new position is kept apart from the node until the disk is updated, so a failed write
  // leaves the node on its old entry.
  uint64_t first, slot, offset;
  s = WriteNewEntry(dir, clean, needs_long, entry, &first, &slot, &offset);
  if (EFI_ERROR(s)) return s;
  // The old entry is removed after the new one exists, so a failure in between leaves two entries
  // rather than none. Its slot numbers still hold, because a directory grows at the end.
  s = MarkDeleted(*old_parent, old_first, old_slot);
  if (EFI_ERROR(s)) return s;
  if (node->directory && dir != old_parent) {
    // The moved directory's ".." names its new parent.
    uint8_t dots[32];
    uint64_t at = ClusterOffset(node->first_cluster) + 32;
    if (!ReadBytes(at, dots, 32)) return EFI_DEVICE_ERROR;
    uint32_t cluster = dir->parent ? dir->first_cluster : 0;
    Put16(dots + 20, type_ == FatType::Fat32 ? (uint16_t)(cluster >> 16) : 0);
    Put16(dots + 26, (uint16_t)cluster);
    if (memcmp(dots, "..         ", 11) == 0 && !WriteBytes(at, dots, 32)) return EFI_DEVICE_ERROR;
  }
  // The node moves to a new key; under the old one, a later entry in the same slot would resolve
  // to this node. Nodes inside a moved directory keep their keys, since its clusters stay where
  // they are.
  nodes_.erase(old_offset);
  node->name = clean;
  node->parent = dir;
  node->first_slot = first;
  node->entry_slot = slot;
  node->entry_offset = offset;
  nodes_[offset] = node;
  if (observer_) observer_->Renamed(from, *node);
  return EFI_SUCCESS;
}

}  // namespace host
