// The firmware variable store walk: which records count, which value a variable has, and
// that nothing of a damaged image is read outside it. Images are built with the NVAR
// builder; a case damages only the bytes it is about.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/defaults.h"
#include "tools/nvar/nvar_store.h"

namespace {

using fwtools::NvarBytes;
using fwtools::NvarFormat;
using fwtools::NvarImage;
using fwtools::NvarStoreBuilder;

const EFI_GUID kSetup = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
const EFI_GUID kOther = {0x6D2E3F41, 0x8A17, 0x4C53, {0xB2, 0x90, 0x5E, 0x61, 0x0C, 0x7A, 0x44, 0x1A}};

// Each helper changes only the flags it sets and leaves the rest at the defaults, a UCS-2 name and
// a GUID from the table. Ascii() therefore still uses the GUID table, and Inline() still has a
// UCS-2 name.
NvarFormat Ascii() { NvarFormat f; f.ascii_name = true; return f; }
NvarFormat Inline() { NvarFormat f; f.inline_guid = true; return f; }
// The checksum belongs to the extended header, so both flags are set together; Unchecked() has the
// header alone.
NvarFormat Checked() { NvarFormat f; f.ext_header = true; f.checksum = true; return f; }
NvarFormat Unchecked() { NvarFormat f; f.ext_header = true; return f; }

// Both writers store the low byte first, as the record fields are laid out, and do not check
// bounds: the caller keeps the whole field inside the image.
void Put16(NvarBytes &b, size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
void Put24(NvarBytes &b, size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8), b[at + 2] = uint8_t(v >> 16); }

// The lookup's result over an image held in a buffer of exactly its size.
struct Found {
  EFI_STATUS status;
  NvarBytes data;
};
Found Look(const NvarBytes &image, const char16_t *name, const EFI_GUID &guid, uint64_t start = 0) {
  // The copy is a heap block of exactly the image's size, so a read past the image also leaves the
  // allocation, where a memory checker can notice it.
  std::vector<uint8_t> exact(image);
  NVRAM_STORE_CURSOR cursor;
  InitNvramStoreCursor(&cursor, exact.empty() ? nullptr : exact.data(), exact.size(), start);
  UINT64 size = 0;
  // The first call asks with size 0 and no buffer. A variable with data answers
  // EFI_BUFFER_TOO_SMALL and its size; any other status is the final result. The second call
  // reuses the same cursor, so a lookup must not use up the walk for the next one.
  EFI_STATUS status = FindNvramVariable((const CHAR16 *)name, &guid, &size, nullptr, &cursor);
  if (status != EFI_BUFFER_TOO_SMALL) return {status, {}};
  NvarBytes data(size);
  status = FindNvramVariable((const CHAR16 *)name, &guid, &size, data.data(), &cursor);
  return {status, data};
}

struct Case {
  const char *what;
  // A function rather than a finished image, so each case damages an image of its own.
  std::function<NvarImage()> build;
  std::function<void(NvarImage &)> damage;  // may be empty
  const char16_t *name;
  EFI_GUID guid;
  EFI_STATUS status;
  NvarBytes data;
};

// An image of one store: "A" (other GUID) before "Setup", so that a walk has to get past
// the first record to find the second.
NvarImage TwoVariables(NvarFormat first = {}, NvarFormat second = {}) {
  // The order of the calls fixes the indexes the cases rely on: record_offsets[0] is "A" and
  // record_offsets[1] is "Setup".
  NvarStoreBuilder s;
  s.AddVariable(u"A", kOther, {0xA0}, first);
  s.AddVariable(u"Setup", kSetup, {1, 2, 3}, second);
  return s.Build();
}

}  // namespace

TEST(NvarStoreTest, WhichRecordsNameAVariableAndWhichValueItHas) {
  // The damage functions address fields from a record's start: signature at 0, 16-bit size at 4,
  // 24-bit next link at 6, flags at 9 with 0x80 as the valid bit, GUID index at 10, name from 11.
  // The size leads to the following record, so a broken signature or flags byte can be stepped
  // over while a broken size ends the walk. The next link counts from its own record, so 5 points
  // back inside it.
  auto first = [](NvarImage &i) -> size_t { return i.record_offsets[0]; };
  const Case cases[] = {
      {"UCS-2 name, GUID from the table", [] { return TwoVariables(); }, {}, u"Setup", kSetup, EFI_SUCCESS, {1, 2, 3}},
      {"ASCII name, inline GUID", [] { return TwoVariables(Ascii(), Inline()); }, {}, u"Setup", kSetup, EFI_SUCCESS, {1, 2, 3}},
      {"ASCII name with the GUID from the table", [] { return TwoVariables(Inline(), Ascii()); }, {}, u"Setup", kSetup,
       EFI_SUCCESS, {1, 2, 3}},
      {"another GUID", [] { return TwoVariables(); }, {}, u"Setup", kOther, EFI_NOT_FOUND, {}},
      {"a name that is only the start of the stored one", [] { return TwoVariables(); }, {}, u"Setu", kSetup,
       EFI_NOT_FOUND, {}},
      {"a name longer than the stored one", [] { return TwoVariables(Ascii(), Ascii()); }, {}, u"SetupX", kSetup,
       EFI_NOT_FOUND, {}},
      {"a good checksum", [] { return TwoVariables({}, Checked()); }, {}, u"Setup", kSetup, EFI_SUCCESS, {1, 2, 3}},
      {"an extended header without checksum", [] { return TwoVariables({}, Unchecked()); }, {}, u"Setup", kSetup,
       EFI_SUCCESS, {1, 2, 3}},
      {"a damaged first record with a sane size is stepped over", [] { return TwoVariables(); },
       [&](NvarImage &i) { i.bytes[first(i)] = 'X'; }, u"Setup", kSetup, EFI_SUCCESS, {1, 2, 3}},
      {"an erased flags byte is stepped over", [] { return TwoVariables(); },
       [&](NvarImage &i) { i.bytes[first(i) + 9] = 0xFF; }, u"Setup", kSetup, EFI_SUCCESS, {1, 2, 3}},
      {"an erased size ends the walk", [] { return TwoVariables(); },
       [&](NvarImage &i) { Put16(i.bytes, first(i) + 4, 0xFFFF); }, u"Setup", kSetup, EFI_NOT_FOUND, {}},
      {"a size of 10 ends the walk", [] { return TwoVariables(); },
       [&](NvarImage &i) { Put16(i.bytes, first(i) + 4, 10); }, u"Setup", kSetup, EFI_NOT_FOUND, {}},
      {"a size past the store ends the walk", [] { return TwoVariables(); },
       [&](NvarImage &i) { Put16(i.bytes, i.record_offsets[1] + 4, uint16_t(i.bytes.size())); }, u"Setup", kSetup,
       EFI_NOT_FOUND, {}},
      {"a record without the valid flag is no variable", [] { return TwoVariables(); },
       [](NvarImage &i) { i.bytes[i.record_offsets[1] + 9] &= 0x7F; }, u"Setup", kSetup, EFI_NOT_FOUND, {}},
      {"a next link inside the record", [] { return TwoVariables(); },
       [](NvarImage &i) { Put24(i.bytes, i.record_offsets[1] + 6, 5); }, u"Setup", kSetup, EFI_NOT_FOUND, {}},
      {"a next link past the store", [] { return TwoVariables(); },
       [](NvarImage &i) { Put24(i.bytes, i.record_offsets[1] + 6, uint32_t(i.bytes.size())); }, u"Setup", kSetup,
       EFI_NOT_FOUND, {}},
      {"a GUID index below the store's start", [] { return TwoVariables(); },
       [](NvarImage &i) { i.bytes[i.record_offsets[1] + 10] = 200; }, u"Setup", kSetup, EFI_NOT_FOUND, {}},
      {"a GUID index naming the other table entry", [] { return TwoVariables(); },
       [](NvarImage &i) { i.bytes[i.record_offsets[1] + 10] = 0; }, u"Setup", kSetup, EFI_NOT_FOUND, {}},
      {"a name without terminator inside the record",
       [] {
         NvarStoreBuilder s;
         // The data is left empty on purpose: the five letters start at offset 11, so the
         // terminator at 11 + 5 = 16 is the record's last byte. Overwriting it leaves no zero
         // before the record ends.
         s.AddVariable(u"Setup", kSetup, {}, Ascii());
         return s.Build();
       },
       [](NvarImage &i) { i.bytes[i.record_offsets[0] + 11 + 5] = 'X'; }, u"Setup", kSetup, EFI_NOT_FOUND, {}},
      {"an extended header larger than the record's data", [] { return TwoVariables({}, Unchecked()); },
       [](NvarImage &i) {
         // The record's end is its start plus the little-endian size at offsets 4 and 5. The last
         // two bytes before that end hold the extended header's size, so writing 40 there claims
         // more bytes than the record has after its name.
         size_t end = i.record_offsets[1] + (i.bytes[i.record_offsets[1] + 4] | (i.bytes[i.record_offsets[1] + 5] << 8));
         Put16(i.bytes, end - 2, 40);
       },
       u"Setup", kSetup, EFI_NOT_FOUND, {}},
  };
  for (const Case &c : cases) {
    NvarImage image = c.build();
    if (c.damage) c.damage(image);
    Found f = Look(image.bytes, c.name, c.guid);
    EXPECT_EQ(f.status, c.status) << c.what;
    if (c.status == EFI_SUCCESS) {
      EXPECT_EQ(f.data, c.data) << c.what;
    }
  }
}

TEST(NvarStoreTest, TheLastSoundRecordOfAChainHoldsTheValue) {
  NvarStoreBuilder s;
  // AddVariable and AddData return a record's index, not its offset. Both later links are added
  // through the head's index, with "A" lying between them in the store.
  size_t head = s.AddVariable(u"Setup", kSetup, {1});
  s.AddVariable(u"A", kOther, {0xA0});
  s.AddData(head, {2, 2});
  // Only this link carries a checksum, which is what lets a single flipped bit below make it
  // unsound.
  size_t third = s.AddData(head, {3, 3, 3}, Checked());
  NvarImage image = s.Build();
  EXPECT_EQ(Look(image.bytes, u"Setup", kSetup).data, (NvarBytes{3, 3, 3}));

  // A broken checksum in the last record leaves the one before it as the value.
  image.bytes[image.record_offsets[third] + NVAR_HEADER_SIZE] ^= 1;
  // With the third link refused the value falls back to the second, not to the head's {1}.
  Found f = Look(image.bytes, u"Setup", kSetup);
  EXPECT_EQ(f.status, EFI_SUCCESS);
  EXPECT_EQ(f.data, (NvarBytes{2, 2}));
  // The other variable between the links is untouched by the chain.
  EXPECT_EQ(Look(image.bytes, u"A", kOther).data, (NvarBytes{0xA0}));
}

TEST(NvarStoreTest, ARecordWithABadChecksumIsIgnoredAndTheSearchGoesOn) {
  NvarStoreBuilder s;
  s.AddVariable(u"Setup", kSetup, {0xEE}, Checked());
  s.AddVariable(u"Setup", kSetup, {7, 7}, Checked());
  NvarImage image = s.Build();
  EXPECT_EQ(Look(image.bytes, u"Setup", kSetup).data, (NvarBytes{0xEE}));
  // Past the header come one byte of GUID index and the name, six UCS-2 characters with the
  // terminator, 12 bytes. The flip turns 0xEE into 0xAE, so a lookup that ignored the checksum
  // would return that instead of {7, 7}.
  image.bytes[image.record_offsets[0] + NVAR_HEADER_SIZE + 1 + 12] ^= 0x40;  // its data byte
  Found f = Look(image.bytes, u"Setup", kSetup);
  EXPECT_EQ(f.status, EFI_SUCCESS);
  EXPECT_EQ(f.data, (NvarBytes{7, 7}));
  // Without the valid flag the checksum is not asked for, but the record names nothing.
  image.bytes[image.record_offsets[0] + 9] &= 0x7F;
  // The data byte is still damaged here, so the first record now fails on the flag and must not
  // stop the search either.
  EXPECT_EQ(Look(image.bytes, u"Setup", kSetup).data, (NvarBytes{7, 7}));
}

TEST(NvarStoreTest, SizeQueriesAndRefusals) {
  NvarImage image = TwoVariables();
  NVRAM_STORE_CURSOR cursor;
  InitNvramStoreCursor(&cursor, image.bytes.data(), image.bytes.size(), 0);
  const CHAR16 *name = (const CHAR16 *)u"Setup";
  UINT64 size = 0;
  EXPECT_EQ(FindNvramVariable(name, &kSetup, &size, nullptr, &cursor), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 3u);
  // The filler differs from the stored 1, 2, 3, so any stray write shows.
  uint8_t buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  size = 2;
  EXPECT_EQ(FindNvramVariable(name, &kSetup, &size, buffer, &cursor), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(buffer[0], 0xEE);  // nothing copied into a buffer that is too small
  size = sizeof(buffer);
  EXPECT_EQ(FindNvramVariable(name, &kSetup, &size, buffer, &cursor), EFI_SUCCESS);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(buffer[3], 0xEE);

  size = 1;
  EXPECT_EQ(FindNvramVariable(name, &kSetup, &size, nullptr, &cursor), EFI_INVALID_PARAMETER);
  // A null buffer is allowed only with size 0. The size is set back to 0 so that each refusal
  // below comes from the one null argument it tests, not from the missing buffer.
  size = 0;
  EXPECT_EQ(FindNvramVariable(nullptr, &kSetup, &size, nullptr, &cursor), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FindNvramVariable(name, nullptr, &size, nullptr, &cursor), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FindNvramVariable(name, &kSetup, nullptr, nullptr, &cursor), EFI_INVALID_PARAMETER);
}

TEST(NvarStoreTest, TheWalkStartsAtTheGivenOffset) {
  NvarImage image = TwoVariables();
  uint64_t second = image.record_offsets[1];
  EXPECT_EQ(Look(image.bytes, u"A", kOther, second).status, EFI_NOT_FOUND);
  EXPECT_EQ(Look(image.bytes, u"Setup", kSetup, second).data, (NvarBytes{1, 2, 3}));

  // Nothing valid at or after the start: the store counts as empty from there.
  NvarBytes garbage(40, 0x5A);
  NVRAM_STORE_CURSOR cursor;
  // The 32 bytes from offset 8 hold no record, so End falls back to the start and the range to
  // walk is empty.
  InitNvramStoreCursor(&cursor, garbage.data(), garbage.size(), 8);
  EXPECT_EQ(cursor.End, 8u);
  EXPECT_EQ(cursor.Current, 8u);
  // A start past the image is the same.
  InitNvramStoreCursor(&cursor, image.bytes.data(), image.bytes.size(), image.bytes.size() + 100);
  // Only the bound matters here: End must not follow the start beyond the image.
  EXPECT_LE(cursor.End, image.bytes.size());
  EXPECT_EQ(Look(image.bytes, u"Setup", kSetup, image.bytes.size() + 100).status, EFI_NOT_FOUND);
  // An image too small for a header names nothing.
  EXPECT_EQ(Look(NvarBytes{'N', 'V', 'A', 'R', 20}, u"Setup", kSetup).status, EFI_NOT_FOUND);
  EXPECT_EQ(Look(NvarBytes{}, u"Setup", kSetup).status, EFI_NOT_FOUND);
}
