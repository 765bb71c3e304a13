// Builder of "NVAR" variable store images (see nvar_store.h).
#include "tools/nvar/nvar_store.h"

#include <cstring>
#include <stdexcept>

namespace fwtools {

namespace {

constexpr uint8_t kAsciiName = 0x02;
constexpr uint8_t kGuidInline = 0x04;
constexpr uint8_t kDataOnly = 0x08;
constexpr uint8_t kExtHeader = 0x10;
constexpr uint8_t kValid = 0x80;
// Signature (4), size (2), link (3) and flags (1) add up to 10, so a record's variable part starts
// at byte 10.
constexpr size_t kHeader = 10;
constexpr uint32_t kLastLink = 0xFFFFFF;

void Put16(NvarBytes &b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

}  // namespace

// Sums flags, size and everything from byte 10 on, then returns the two's complement: a sum of
// 0x30 gives 0xD0, a sum of 0 gives 0. The signature and the link bytes 6 to 8 stay out, so a
// changed link leaves the checksum valid. The record must have at least 10 bytes.
uint8_t NvarChecksum(const uint8_t *record, size_t size) {
  uint8_t sum = uint8_t(record[9] + record[4] + record[5]);
  for (size_t i = kHeader; i < size; i++) sum = uint8_t(sum + record[i]);
  return uint8_t(0x100 - sum);
}

size_t NvarStoreBuilder::AddVariable(const std::u16string &name, const EFI_GUID &guid, const NvarBytes &data,
                                     NvarFormat format) {
  Record r;
  r.name = name;
  r.guid = guid;
  r.data = data;
  r.format = format;
  records_.push_back(r);
  // A new variable is its own tail until AddData extends its chain.
  chain_tail_.push_back(records_.size() - 1);
  return records_.size() - 1;
}

size_t NvarStoreBuilder::AddData(size_t head, const NvarBytes &data, NvarFormat format) {
  if (head >= records_.size() || records_[head].data_only) throw std::invalid_argument("AddData: not a variable");
  Record r;
  r.data_only = true;
  r.data = data;
  r.format = format;
  records_.push_back(r);
  size_t number = records_.size() - 1;
  // Links from the old tail, not from the head: with head 0 and two later values, record 0 points
  // to 1 and record 1 to 2.
  records_[chain_tail_[head]].next = long(number);
  chain_tail_[head] = number;
  // Keeps chain_tail_ as long as records_, so record numbers index both. This entry is never
  // followed, since a data-only head is rejected above.
  chain_tail_.push_back(number);
  return number;
}

// Works in passes because a link needs the offset of a later record, known only when every body
// has its final size. The builder itself is unchanged, so more records may be added and Build
// called again.
NvarImage NvarStoreBuilder::Build() const {
  // The GUID table: each distinct GUID of a record without an inline GUID, in first use.
  std::vector<EFI_GUID> table;
  std::vector<uint8_t> index(records_.size(), 0);
  for (size_t i = 0; i < records_.size(); i++) {
    const Record &r = records_[i];
    if (r.data_only || r.format.inline_guid) continue;
    size_t k = 0;
    while (k < table.size() && memcmp(&table[k], &r.guid, sizeof(EFI_GUID)) != 0) k++;
    if (k == table.size()) table.push_back(r.guid);
    // The index must fit one byte: 256 GUIDs use 0 to 255, and the 257th gets k = 256 and throws
    // before the cast could wrap it to 0.
    if (k > 0xFF) throw std::length_error("NVAR store: more than 256 GUIDs in the table");
    index[i] = uint8_t(k);
  }

  // Each record's bytes, links filled in once every offset is known.
  NvarImage image;
  std::vector<NvarBytes> bodies;
  for (size_t i = 0; i < records_.size(); i++) {
    const Record &r = records_[i];
    NvarBytes b(kHeader, 0);
    memcpy(b.data(), "NVAR", 4);
    uint8_t flags = r.format.valid ? kValid : 0;
    if (r.data_only) {
      flags |= kDataOnly;
    } else {
      if (r.format.inline_guid) {
        flags |= kGuidInline;
        const uint8_t *g = reinterpret_cast<const uint8_t *>(&r.guid);
        b.insert(b.end(), g, g + 16);
      } else {
        b.push_back(index[i]);
      }
      if (r.format.ascii_name) {
        flags |= kAsciiName;
        for (char16_t c : r.name) b.push_back(uint8_t(c));
        b.push_back(0);
      } else {
        for (char16_t c : r.name) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
        b.push_back(0), b.push_back(0);
      }
    }
    b.insert(b.end(), r.data.begin(), r.data.end());
    if (r.format.ext_header) {
      flags |= kExtHeader;
      // The extended header counts itself: attribute byte plus two size bytes make 3, the checksum
      // byte makes 4.
      uint16_t ext = r.format.checksum ? 4 : 3;
      b.push_back(r.format.checksum ? 1 : 0);
      if (r.format.checksum) b.push_back(0);  // the checksum, set below
      b.push_back(uint8_t(ext)), b.push_back(uint8_t(ext >> 8));
    }
    // Must come before the size is cast to 16 bits, which would silently truncate it.
    if (b.size() > 0xFFFE) throw std::length_error("NVAR store: record larger than 0xFFFE bytes");
    b[9] = flags;
    Put16(b, 4, uint16_t(b.size()));
    bodies.push_back(b);
  }
  size_t at = 0;
  for (const NvarBytes &b : bodies) {
    image.record_offsets.push_back(at);
    at += b.size();
  }
  for (size_t i = 0; i < records_.size(); i++) {
    uint32_t next = kLastLink;
    // The distance is relative to this record's own start: from offset 40 to a record at 100 it is
    // 60. Chains only run to later records, so the subtraction cannot go negative.
    if (records_[i].next >= 0) next = uint32_t(image.record_offsets[size_t(records_[i].next)] - image.record_offsets[i]);
    bodies[i][6] = uint8_t(next), bodies[i][7] = uint8_t(next >> 8), bodies[i][8] = uint8_t(next >> 16);
    if (records_[i].format.ext_header && records_[i].format.checksum) {
      NvarBytes &b = bodies[i];
      // Third byte from the end, just before the two size bytes. It still holds 0 here, as the sum
      // requires.
      b[b.size() - 3] = NvarChecksum(b.data(), b.size());
    }
    image.bytes.insert(image.bytes.end(), bodies[i].begin(), bodies[i].end());
  }
  image.bytes.insert(image.bytes.end(), free_space_, 0xFF);
  // Index 0 is the last 16 bytes of the image; later indexes grow downwards.
  image.guid_table_offset = image.bytes.size();
  NvarBytes guids(table.size() * 16);
  // With two GUIDs the table is 32 bytes: index 0 goes to byte 16 and index 1 to byte 0.
  for (size_t k = 0; k < table.size(); k++)
    memcpy(guids.data() + guids.size() - 16 * (k + 1), &table[k], 16);
  image.bytes.insert(image.bytes.end(), guids.begin(), guids.end());
  return image;
}

}  // namespace fwtools
