// Malformed volumes: each kind of damage is refused with a message naming what is wrong,
// nothing is published, and no damage makes the reader crash or loop.
#include <cstring>
#include <functional>

#include "fv_fixture.h"

using namespace fvtest;

namespace {

// Damages copies of well-formed volumes, or builds volumes from bad input, and checks that the
// reader refuses them with the expected words. Locate parses the good bytes once to find where
// files and sections start, and the damage functions patch a copy at those offsets. A patch inside
// a checksummed header is followed by FixVolumeChecksum or FixFileChecksum, unless the checksum is
// itself under test, since otherwise the checksum error would hide the intended one. The table
// tests go through AddVolume, while the closing byte sweep calls ParseFirmwareVolume directly.
constexpr size_t kHeaderChecksum = offsetof(EFI_FIRMWARE_VOLUME_HEADER, Checksum);

// Recomputes the volume header checksum after a header field was changed on purpose, so
// that the check under test is the one that trips.
void FixVolumeChecksum(Bytes &v) {
  // The length is taken from the header as it now stands, so a case that changes HeaderLength gets
  // a sum over the changed length. It must still lie within v.
  uint16_t length;
  memcpy(&length, v.data() + offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength), 2);
  // The checksum field lies inside the summed range, so the old value has to be cleared first or
  // it would be counted into the new one.
  v[kHeaderChecksum] = v[kHeaderChecksum + 1] = 0;
  uint16_t sum = fwtools::Checksum16(v.data(), length);
  memcpy(v.data() + kHeaderChecksum, &sum, 2);
}

// The same for a file header at `offset`.
void FixFileChecksum(Bytes &v, size_t offset) {
  EFI_FFS_FILE_HEADER h;
  memcpy(&h, v.data() + offset, sizeof(h));
  // Attributes is read after the damage: once a case sets the large-file bit, the sum covers 32
  // bytes instead of 24, even if the file was built with the short header.
  size_t size = (h.Attributes & FFS_ATTRIB_LARGE_FILE) ? sizeof(EFI_FFS_FILE_HEADER2) : sizeof(h);
  // Works on a copy because the header sum counts both IntegrityCheck bytes and State as zero,
  // while the volume must keep its own State and data checksum. Only the header checksum byte is
  // written back.
  Bytes copy(v.begin() + offset, v.begin() + offset + size);
  copy[offsetof(EFI_FFS_FILE_HEADER, IntegrityCheck)] = 0;
  copy[offsetof(EFI_FFS_FILE_HEADER, IntegrityCheck) + 1] = 0;
  copy[offsetof(EFI_FFS_FILE_HEADER, State)] = 0;
  v[offset + offsetof(EFI_FFS_FILE_HEADER, IntegrityCheck)] =
      fwtools::Checksum8(copy.data(), copy.size());
}

// Serves file and section headers alike. A section header begins with its size, so callers pass
// the section start itself; for a file they add the offset of Size.
void Put24(Bytes &v, size_t offset, uint32_t value) {
  FfsSetSize24(&v[offset], value);
}

// Where things are in the standard volume, found by reading the good bytes.
struct Layout {
  size_t driver = 0, font = 0, raw = 0;  // file header offsets
  size_t driver_data = 0;
  size_t first_section = 0, lzma_section = 0, compression_section = 0;
};

// The parsed pointers refer to the good bytes, so subtracting good.data() turns them into offsets
// that hold for every copy of the volume. A pointer into decompressed data would give a
// meaningless offset.
Layout Locate(const Bytes &good) {
  host::ParsedVolume pv;
  std::string error;
  EXPECT_TRUE(host::ParseFirmwareVolume(good.data(), good.size(), &pv, &error)) << error;
  Layout l;
  auto off = [&](const void *p) { return (size_t)(static_cast<const uint8_t *>(p) - good.data()); };
  const host::ParsedFile *d = pv.FindFile(kDriverFile);
  l.driver = d->offset;
  l.driver_data = off(d->data);
  l.first_section = off(d->sections[0].start);
  for (const host::ParsedSection &s : d->sections) {
    if (s.type == EFI_SECTION_GUID_DEFINED) l.lzma_section = off(s.start);
    if (s.type == EFI_SECTION_COMPRESSION) l.compression_section = off(s.start);
  }
  l.font = pv.FindFile(kFontFile)->offset;
  l.raw = pv.FindFile(kRawFile)->offset;
  return l;
}

// A volume of one freeform file with these sections.
Bytes OneFileVolume(const Bytes &data) {
  // The data goes in as the file's contents without passing through SectionStream, so a test can
  // hand over a stream that is malformed on purpose.
  fwtools::VolumeSpec spec;
  spec.files.push_back({kFontFile, EFI_FV_FILETYPE_FREEFORM, data});
  return fwtools::BuildVolume(spec);
}

}  // namespace

TEST_F(VolumeTest, EveryKindOfDamageIsRefusedWithAClearMessage) {
  const Bytes good = fwtools::BuildVolume(StandardVolume());
  const Layout at = Locate(good);
  struct Case {
    const char *what;
    std::function<void(Bytes &)> damage;
    // A fragment that must occur somewhere in the error text, so the wording around it can change
    // freely.
    const char *message;
  } cases[] = {
      {"cut short", [](Bytes &v) { v.resize(v.size() - 0x1000); }, "volume is truncated"},
      {"shorter than a header", [](Bytes &v) { v.resize(40); },
       "too few for a firmware volume header"},
      {"signature", [](Bytes &v) { v[40] = 'X'; }, "no volume signature \"_FVH\""},
      {"header checksum",
       [](Bytes &v) { v[offsetof(EFI_FIRMWARE_VOLUME_HEADER, Attributes)] ^= 0x01; },
       "volume header checksum is wrong"},
      {"length field smaller than the bytes",
       [](Bytes &v) {
         // The reverse of the "cut short" case: all bytes are present, but the header claims one
         // 0x1000 block less.
         uint64_t length = v.size() - 0x1000;
         memcpy(&v[offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength)], &length, 8);
         FixVolumeChecksum(v);
       },
       "differs from the"},
      {"block map",
       [](Bytes &v) {
         // The first map entry starts with its block count, so this makes the map cover one block
         // more than the volume has.
         v[offsetof(EFI_FIRMWARE_VOLUME_HEADER, BlockMap)] += 1;
         FixVolumeChecksum(v);
       },
       "block map covers"},
      {"header length",
       [](Bytes &v) {
         v[offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength)] = 0x41;
         FixVolumeChecksum(v);
       },
       "header length 0x41"},
      {"file system",
       [](Bytes &v) {
         // The file system GUID starts at byte 16, after the 16-byte zero vector.
         v[16] ^= 0xFF;
         FixVolumeChecksum(v);
       },
       "neither FFS2 nor FFS3"},
      {"extended header offset",
       [](Bytes &v) {
         uint16_t offset = 0xFFF0;
         memcpy(&v[offsetof(EFI_FIRMWARE_VOLUME_HEADER, ExtHeaderOffset)], &offset, 2);
         FixVolumeChecksum(v);
       },
       "extended header"},
      {"file header checksum", [&](Bytes &v) { v[at.raw + 3] ^= 0x10; }, "header checksum 0x"},
      {"file state", [&](Bytes &v) { v[at.raw + offsetof(EFI_FFS_FILE_HEADER, State)] = 0xFF; },
       "header is not valid"},
      {"file past the end of the volume",
       [&](Bytes &v) {
         Put24(v, at.driver + offsetof(EFI_FFS_FILE_HEADER, Size), 0xFFFFF0);
         FixFileChecksum(v, at.driver);
       },
       "runs past the end of the volume"},
      {"file smaller than its header",
       [&](Bytes &v) {
         Put24(v, at.raw + offsetof(EFI_FFS_FILE_HEADER, Size), 8);
         FixFileChecksum(v, at.raw);
       },
       "smaller than its 24-byte header"},
      {"large file in an FFS2 volume",
       [&](Bytes &v) {
         // The bit must be set before the checksum is redone, because FixFileChecksum picks the
         // header size from it.
         v[at.raw + offsetof(EFI_FFS_FILE_HEADER, Attributes)] |= FFS_ATTRIB_LARGE_FILE;
         FixFileChecksum(v, at.raw);
       },
       "large files need FFS3"},
      {"data alignment",
       [&](Bytes &v) {
         // The alignment code sits in bits 3 to 5: 0x28 >> 3 is 5, which stands for 4 KiB. The
         // file does not move, so its data now breaks the alignment it claims.
         v[at.raw + offsetof(EFI_FFS_FILE_HEADER, Attributes)] |= 0x28;  // 4 KiB
         FixFileChecksum(v, at.raw);
       },
       "is not on its 0x1000 boundary"},
      {"data checksum", [&](Bytes &v) { v[at.font + 40] ^= 0x01; }, "does not match the data"},
      {"fixed data checksum",
       [&](Bytes &v) { v[at.raw + offsetof(EFI_FFS_FILE_HEADER, IntegrityCheck) + 1] = 0x55; },
       "not the fixed 0xAA"},
      {"section past its file", [&](Bytes &v) { Put24(v, at.first_section, 0x10000); },
       "runs past the end of its file"},
      {"zero-size section", [&](Bytes &v) { Put24(v, at.first_section, 0); },
       "smaller than its 4-byte header"},
      {"corrupt LZMA stream",
       [&](Bytes &v) {
         // Skips the 24-byte GUID-defined header, the 13-byte LZMA header (5 property bytes, 8
         // size bytes) and 40 bytes of stream. Bytes 77 to 92 of the section change, so both
         // headers stay valid and the decoder itself has to fail.
         for (size_t i = 0; i < 16; i++) v[at.lzma_section + 24 + 13 + 40 + i] ^= 0x5A;
       },
       "LZMA section at offset"},
      {"LZMA stream without its size",
       [&](Bytes &v) { memset(&v[at.lzma_section + 24 + 5], 0xFF, 8); },
       "does not state its uncompressed size"},
      {"GUID-defined data offset", [&](Bytes &v) { v[at.lzma_section + 20] = 0x02; },
       "data offset 0x2 outside"},
      {"compression length", [&](Bytes &v) { v[at.compression_section + 4] ^= 0x01; }, "states 0x"},
      {"free space not erased", [](Bytes &v) { v.back() = 0x00; }, "is not erased"},
  };
  for (const Case &c : cases) {
    // A fresh copy for each case keeps the damages from adding up.
    Bytes bytes = good;
    c.damage(bytes);
    std::string error;
    EXPECT_EQ(machine->volumes.AddVolume(bytes, &error), nullptr) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": got \"" << error << "\"";
  }
  EXPECT_EQ(machine->volumes.count(), 0u);
}

TEST_F(VolumeTest, BadSectionStreamsAndFileSetsAreRefused) {
  using namespace fwtools;
  // Header and data make 8 bytes, already a multiple of 4, so the two extra bytes cannot pass as
  // padding and are too few for another section header.
  Bytes stray = RawSection(Pattern(4, 1));
  stray.push_back(0x11);
  stray.push_back(0x22);
  Bytes nested = SectionStream({RawSection(Pattern(8, 2))});
  // Each round wraps the previous result once more. The 20 layers must exceed the reader's nesting
  // limit, so raise the count if that limit grows past it.
  for (int i = 0; i < 20; i++) nested = CompressionSection(nested);
  // The contents differ (seeds 3 and 4), so the refusal has to come from the repeated name alone.
  fwtools::VolumeSpec twice;
  twice.files.push_back({kRawFile, EFI_FV_FILETYPE_RAW, Pattern(8, 3)});
  twice.files.push_back({kRawFile, EFI_FV_FILETYPE_RAW, Pattern(8, 4)});
  struct Case {
    const char *what;
    Bytes volume;
    const char *message;
  } cases[] = {
      {"bytes after the last section", OneFileVolume(stray), "2 stray bytes"},
      {"user-interface name without terminator",
       OneFileVolume(MakeSection(EFI_SECTION_USER_INTERFACE, {'A', 0, 'B', 0})),
       "null-terminated UCS-2"},
      {"freeform without its GUID",
       OneFileVolume(MakeSection(EFI_SECTION_FREEFORM_SUBTYPE_GUID, Pattern(8, 5))),
       "too short for its sub-type GUID"},
      {"encapsulations nested without end", OneFileVolume(nested), "nest deeper than"},
      {"the same file twice", BuildVolume(twice), "appears twice"},
  };
  for (const Case &c : cases) {
    std::string error;
    EXPECT_EQ(machine->volumes.AddVolume(c.volume, &error), nullptr) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": got \"" << error << "\"";
  }
}

TEST(VolumeReader, NoSingleByteDamageCrashesTheReader) {
  // Every byte of a small volume (headers, files, sections, an LZMA stream) changed in
  // turn: the reader accepts or refuses with a message, and never reads out of bounds.
  fwtools::VolumeSpec spec;
  spec.name = kVolumeName;
  // Small blocks keep the sweep short, as each byte costs three copies and parses: 0x200 bytes
  // already mean 1536 runs.
  spec.block_size = 0x200;
  spec.files.push_back(
      {kDriverFile, EFI_FV_FILETYPE_DRIVER,
       fwtools::SectionStream(
           {fwtools::FreeformSection(kOtherData, Pattern(12, 1)),
            fwtools::LzmaSection(fwtools::SectionStream({fwtools::RawSection(Pattern(64, 2))})),
            fwtools::UserInterfaceSection(u"X")})});
  spec.files.push_back({kRawFile, EFI_FV_FILETYPE_RAW, Pattern(16, 3)});
  const Bytes good = fwtools::BuildVolume(spec);
  for (size_t i = 0; i < good.size(); i++) {
    // Lowest bit, highest bit and all bits. XOR with a nonzero value always changes the byte, so
    // the good volume itself is never parsed here.
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes v = good;
      v[i] ^= flip;
      host::ParsedVolume pv;
      std::string error;
      // Either outcome is allowed, since not every byte needs to be covered by a check; only a
      // refusal without a message fails.
      if (!host::ParseFirmwareVolume(v.data(), v.size(), &pv, &error)) {
        EXPECT_FALSE(error.empty()) << "byte " << i;
      }
    }
  }
}
