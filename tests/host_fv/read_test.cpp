// Volumes built by the tools, read back through the firmware-volume protocols as drivers
// read them: sections by type and instance (into LZMA and compression encapsulations),
// the two buffer conventions, files by type, the block view and the device path.
#include <cstring>

#include "fv_fixture.h"
#include "platform/host/device_path_text.h"
#include "tools/fv/guid_text.h"

using namespace fvtest;

namespace {

// Publishes volumes built by fwtools and compares what the firmware-volume, block and device-path
// protocols return with the bytes the builder was given. Most section reads go through
// ReadSection, which lets the protocol allocate the buffer, copies the result into a SectionRead
// and frees the pool memory; after an error the data stays empty. Freeform and Ucs2 rebuild the
// section contents to expect. Tests about caller buffers, leaks or in/out parameters call the
// protocol directly, and they must reset sizes and types between calls because the protocol
// overwrites them.
struct SectionRead {
  EFI_STATUS status;
  Bytes data;
};

SectionRead ReadSection(EFI_BOOT_SERVICES *bs, EFI_FIRMWARE_VOLUME2_PROTOCOL *fv,
                        const EFI_GUID &file, EFI_SECTION_TYPE type, UINTN instance) {
  // A null buffer pointer asks the protocol to allocate, so size is purely an output here.
  void *buffer = nullptr;
  UINTN size = 0;
  UINT32 auth = 0xFFFF;
  SectionRead r;
  r.status = fv->ReadSection(fv, &file, type, instance, &buffer, &size, &auth);
  if (!EFI_ERROR(r.status)) {
    // Copied before FreePool, so the result outlives the protocol's buffer.
    r.data.assign(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + size);
    EXPECT_EQ(bs->FreePool(buffer), EFI_SUCCESS) << "the buffer is pool memory the caller frees";
  } else {
    // After a failure the pointer must still be null, which shows that there is nothing for the
    // caller to free.
    EXPECT_EQ(buffer, nullptr);
  }
  return r;
}

// Gives the section contents as read back: 16 GUID bytes, then the data. A 40-byte pattern yields
// 56 bytes.
Bytes Freeform(const EFI_GUID &guid, const Bytes &data) {
  Bytes out(sizeof(EFI_GUID));
  memcpy(out.data(), &guid, sizeof(guid));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Stores each character low byte first and ends with a 16-bit zero, so the 12 characters of
// "FvTestDriver" become 26 bytes.
Bytes Ucs2(const std::u16string &s) {
  Bytes out;
  for (char16_t c : s) out.push_back((uint8_t)c), out.push_back((uint8_t)(c >> 8));
  out.push_back(0), out.push_back(0);
  return out;
}

}  // namespace

TEST_F(VolumeTest, SectionsByTypeAndInstanceSearchIntoEncapsulations) {
  EFI_FIRMWARE_VOLUME2_PROTOCOL *fv = Publish(fwtools::BuildVolume(StandardVolume()));
  ASSERT_NE(fv, nullptr);
  struct Case {
    const char *what;
    EFI_SECTION_TYPE type;
    // Counts from zero over matching sections, continuing through encapsulations: raw instance 0
    // lies in the LZMA section and instance 1 in the compression section after it.
    UINTN instance;
    EFI_STATUS status;
    Bytes data;  // checked when not empty
  } cases[] = {
      {"freeform data begins with its sub-type GUID", EFI_SECTION_FREEFORM_SUBTYPE_GUID, 0,
       EFI_SUCCESS, Freeform(kOtherData, Pattern(40, 1))},
      {"second freeform lies inside the LZMA section", EFI_SECTION_FREEFORM_SUBTYPE_GUID, 1,
       EFI_SUCCESS, Freeform(kEngineData, Pattern(3000, 2))},
      {"no third freeform", EFI_SECTION_FREEFORM_SUBTYPE_GUID, 2, EFI_NOT_FOUND, {}},
      {"first raw is extracted from LZMA", EFI_SECTION_RAW, 0, EFI_SUCCESS, Pattern(9000, 3)},
      {"second raw is inside the compression section", EFI_SECTION_RAW, 1, EFI_SUCCESS,
       Pattern(77, 4)},
      {"user-interface name without its header", EFI_SECTION_USER_INTERFACE, 0, EFI_SUCCESS,
       Ucs2(u"FvTestDriver")},
      {"PE32 image", EFI_SECTION_PE32, 0, EFI_SUCCESS,
       fwtools::BuildPe32Image({"FvTestDriver", EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER})},
      {"no TE section", EFI_SECTION_TE, 0, EFI_NOT_FOUND, {}},
      // Depth-first, left to right, an encapsulation before its contents:
      // PE32, freeform, GUID-defined, freeform, raw, compression, raw, user interface.
      {"any type, instance 3: the freeform inside LZMA", EFI_SECTION_ALL, 3, EFI_SUCCESS,
       Freeform(kEngineData, Pattern(3000, 2))},
      {"any type, instance 7: the user interface", EFI_SECTION_ALL, 7, EFI_SUCCESS,
       Ucs2(u"FvTestDriver")},
      {"any type, instance 8: past the end", EFI_SECTION_ALL, 8, EFI_NOT_FOUND, {}},
  };
  for (const Case &c : cases) {
    SectionRead r = ReadSection(bs, fv, kDriverFile, c.type, c.instance);
    EXPECT_EQ(r.status, c.status) << c.what;
    if (!c.data.empty()) {
      EXPECT_EQ(r.data, c.data) << c.what;
    }
  }
  // The GUID-defined section itself: its GUID, data offset and attributes follow the header.
  SectionRead guided = ReadSection(bs, fv, kDriverFile, EFI_SECTION_GUID_DEFINED, 0);
  // Must stop the test on failure, because the data would then be empty and the comparison below
  // reads 16 bytes from it.
  ASSERT_EQ(guided.status, EFI_SUCCESS);
  EXPECT_EQ(memcmp(guided.data.data(), &gLzmaCustomDecompressGuid, sizeof(EFI_GUID)), 0);
}

TEST_F(VolumeTest, FreeformSectionsAreTriedInstanceByInstanceUntilTheSubTypeMatches) {
  // The engine's search: freeform instance i until the sub-type GUID matches.
  EFI_FIRMWARE_VOLUME2_PROTOCOL *fv = Publish(fwtools::BuildVolume(StandardVolume()));
  ASSERT_NE(fv, nullptr);
  // Taken after publishing, so only buffers left over from the search can change the count.
  size_t outstanding = machine->pool.Outstanding().size();
  // A value no matching instance has, so a search that finds nothing cannot look like a hit.
  UINTN found = 99;
  // Has no upper bound of its own: it ends at the match or at the first error status, which the
  // protocol gives once the instances run out.
  for (UINTN i = 0;; i++) {
    void *buffer = nullptr;
    UINTN size = 0;
    UINT32 auth;
    EFI_STATUS s = fv->ReadSection(fv, &kDriverFile, EFI_SECTION_FREEFORM_SUBTYPE_GUID, i, &buffer,
                                   &size, &auth);
    if (EFI_ERROR(s)) break;
    // The size is tested first so that the comparison never reads past a short section. The result
    // is kept because the buffer is freed before it is used.
    bool match = size >= 16 && memcmp(buffer, &kEngineData, 16) == 0;
    bs->FreePool(buffer);
    if (match) {
      found = i;
      break;
    }
  }
  // Instance 0 carries kOtherData; instance 1, inside the LZMA section, carries kEngineData.
  EXPECT_EQ(found, 1u);
  EXPECT_EQ(machine->pool.Outstanding().size(), outstanding);
}

TEST_F(VolumeTest, CallerBufferIsFilledOrTruncatedWithTheNeededSize) {
  EFI_FIRMWARE_VOLUME2_PROTOCOL *fv = Publish(fwtools::BuildVolume(StandardVolume()));
  ASSERT_NE(fv, nullptr);
  Bytes expected = Pattern(77, 4);
  UINT32 auth;
  // The filler makes stray writes visible: 77 bytes of data go into 200, so index 77 is the first
  // that must keep 0xEE.
  Bytes big(200, 0xEE);
  void *buffer = big.data();
  UINTN size = big.size();
  EXPECT_EQ(fv->ReadSection(fv, &kDriverFile, EFI_SECTION_RAW, 1, &buffer, &size, &auth),
            EFI_SUCCESS);
  EXPECT_EQ(buffer, big.data());
  EXPECT_EQ(size, expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), big.begin()));
  EXPECT_EQ(big[77], 0xEE) << "nothing written past the data";

  Bytes small(10, 0xEE);
  buffer = small.data();
  // The size is both input and output and now holds 77 from the last call. Left alone, it would
  // claim more room than the 10 bytes of small.
  size = small.size();
  // The status is a warning, which EFI_ERROR does not report as a failure. A caller has to compare
  // the status or the returned size to notice that only 10 of 77 bytes arrived.
  EXPECT_EQ(fv->ReadSection(fv, &kDriverFile, EFI_SECTION_RAW, 1, &buffer, &size, &auth),
            EFI_WARN_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, expected.size()) << "the size the whole section needs";
  EXPECT_TRUE(std::equal(small.begin(), small.end(), expected.begin()))
      << "the buffer holds the first bytes";

  // ReadFile follows the same rules, and with no buffer at all it only reports.
  EFI_FV_FILETYPE type = 0;
  EFI_FV_FILE_ATTRIBUTES attributes = 0;
  size = 0;
  // Here the buffer argument itself is null, which asks for size, type and attributes only.
  // Further down, the address of a null pointer is passed instead, and that makes the protocol
  // allocate.
  EXPECT_EQ(fv->ReadFile(fv, &kRawFile, nullptr, &size, &type, &attributes, &auth), EFI_SUCCESS);
  EXPECT_EQ(size, 123u);
  EXPECT_EQ(type, EFI_FV_FILETYPE_RAW);
  buffer = small.data();
  size = small.size();
  EXPECT_EQ(fv->ReadFile(fv, &kRawFile, &buffer, &size, &type, &attributes, &auth),
            EFI_WARN_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 123u);
  buffer = nullptr;
  EXPECT_EQ(fv->ReadFile(fv, &kRawFile, &buffer, &size, &type, &attributes, &auth), EFI_SUCCESS);
  EXPECT_EQ(Bytes(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + size),
            Pattern(123, 6));
  EXPECT_EQ(bs->FreePool(buffer), EFI_SUCCESS);
}

TEST_F(VolumeTest, MissingFilesAndSectionlessFilesAnswerNotFound) {
  EFI_FIRMWARE_VOLUME2_PROTOCOL *fv = Publish(fwtools::BuildVolume(StandardVolume()));
  ASSERT_NE(fv, nullptr);
  // kOtherData is the sub-type GUID of a section, not the name of a file, so the lookup fails at
  // the file. The raw file in the next check exists but has no sections, and the answer is the
  // same.
  EXPECT_EQ(ReadSection(bs, fv, kOtherData, EFI_SECTION_RAW, 0).status, EFI_NOT_FOUND);
  EXPECT_EQ(ReadSection(bs, fv, kRawFile, EFI_SECTION_RAW, 0).status, EFI_NOT_FOUND);
  UINT32 auth;
  UINTN size = 0;
  EFI_FV_FILETYPE type;
  EFI_FV_FILE_ATTRIBUTES attributes;
  EXPECT_EQ(fv->ReadFile(fv, &kOtherData, nullptr, &size, &type, &attributes, &auth),
            EFI_NOT_FOUND);
  EXPECT_EQ(fv->WriteFile(fv, 0, EFI_FV_RELIABLE_WRITE, nullptr), EFI_WRITE_PROTECTED);
  EXPECT_EQ(fv->GetInfo(fv, &kOtherData, &size, nullptr), EFI_UNSUPPORTED);
  // The copy has the same contents and function pointers, so only its address sets it apart from
  // the published interface.
  EFI_FIRMWARE_VOLUME2_PROTOCOL forged = *fv;
  EXPECT_EQ(ReadSection(bs, &forged, kDriverFile, EFI_SECTION_RAW, 0).status, EFI_INVALID_PARAMETER)
      << "an interface that is not the volume's";
}

TEST_F(VolumeTest, GetNextFileWalksAllFilesOrOneTypeThenNotFound) {
  EFI_FIRMWARE_VOLUME2_PROTOCOL *fv = Publish(fwtools::BuildVolume(StandardVolume()));
  ASSERT_NE(fv, nullptr);
  ASSERT_GE(fv->KeySize, sizeof(uint64_t));
  auto walk = [&](EFI_FV_FILETYPE wanted) {
    std::vector<std::pair<std::string, UINTN>> seen;
    // An all-zero key starts the walk. The same buffer goes into every call, as the protocol keeps
    // its position there between calls.
    std::vector<uint8_t> key(fv->KeySize, 0);
    // Bounds the walk, so a protocol that never answers EFI_NOT_FOUND fails the count checks
    // instead of hanging the test.
    for (int guard = 0; guard < 20; guard++) {
      // Set again in each round because the call replaces it with the type of the file found.
      // Otherwise a walk over all types would look only for drivers once it had returned the
      // driver.
      EFI_FV_FILETYPE type = wanted;
      EFI_GUID name;
      EFI_FV_FILE_ATTRIBUTES attributes;
      UINTN size;
      EFI_STATUS s = fv->GetNextFile(fv, key.data(), &type, &name, &attributes, &size);
      if (s == EFI_NOT_FOUND) break;
      EXPECT_EQ(s, EFI_SUCCESS);
      if (wanted != EFI_FV_FILETYPE_ALL) {
        EXPECT_EQ(type, wanted);
      }
      seen.push_back({fwtools::GuidText(name), size});
    }
    return seen;
  };
  auto all = walk(EFI_FV_FILETYPE_ALL);
  // Stops on a wrong count, since the checks below index into the list. The order expected is that
  // of the files in the volume.
  ASSERT_EQ(all.size(), 4u) << "pad files are not listed";
  EXPECT_EQ(all[0].first, fwtools::GuidText(kDriverFile));
  EXPECT_EQ(all[2].first, fwtools::GuidText(kRawFile));
  EXPECT_EQ(all[2].second, 123u);
  auto drivers = walk(EFI_FV_FILETYPE_DRIVER);
  ASSERT_EQ(drivers.size(), 1u);
  EXPECT_EQ(drivers[0].first, fwtools::GuidText(kDriverFile));
  EXPECT_TRUE(walk(EFI_FV_FILETYPE_PEIM).empty());
}

TEST_F(VolumeTest, FileAttributesReportAlignmentAndTheVolumeIsReadOnly) {
  EFI_FIRMWARE_VOLUME2_PROTOCOL *fv = Publish(fwtools::BuildVolume(StandardVolume()));
  ASSERT_NE(fv, nullptr);
  UINT32 auth;
  UINTN size = 0;
  EFI_FV_FILETYPE type;
  EFI_FV_FILE_ATTRIBUTES attributes;
  ASSERT_EQ(fv->ReadFile(fv, &kFontFile, nullptr, &size, &type, &attributes, &auth), EFI_SUCCESS);
  // The attribute holds the exponent, not the byte count: 2 to the power 12 is 4096.
  EXPECT_EQ(attributes & EFI_FV_FILE_ATTRIB_ALIGNMENT, 12u) << "log2 of the 4 KiB data alignment";
  EXPECT_TRUE(attributes & EFI_FV_FILE_ATTRIB_MEMORY_MAPPED);
  // The aligned file data is aligned in memory too.
  const host::ParsedFile *font = machine->volumes.parsed(0).FindFile(kFontFile);
  ASSERT_NE(font, nullptr);
  // An aligned offset within the volume is not enough for this; the volume's own copy in memory
  // must start on a suitable boundary as well.
  EXPECT_EQ((uintptr_t)font->data % 4096, 0u);

  EFI_FV_ATTRIBUTES va = 0;
  ASSERT_EQ(fv->GetVolumeAttributes(fv, &va), EFI_SUCCESS);
  EXPECT_TRUE(va & EFI_FV2_READ_STATUS);
  EXPECT_FALSE(va & EFI_FV2_WRITE_STATUS);
  // The volume keeps its alignment exponent from bit 16 upward, hence the shift. It is 12 too,
  // matching the 4 KiB the font file needs.
  EXPECT_EQ((va & EFI_FV2_ALIGNMENT) >> 16, 12u);
}

TEST_F(VolumeTest, BlockProtocolMapsTheVolumeAndReadsWithinOneBlock) {
  Bytes bytes = fwtools::BuildVolume(StandardVolume());
  ASSERT_NE(Publish(bytes), nullptr);
  void *p = nullptr;
  ASSERT_EQ(bs->HandleProtocol(handle, &gEfiFirmwareVolumeBlock2ProtocolGuid, &p), EFI_SUCCESS);
  auto *fvb = static_cast<EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *>(p);

  EFI_PHYSICAL_ADDRESS address = 0;
  ASSERT_EQ(fvb->GetPhysicalAddress(fvb, &address), EFI_SUCCESS);
  ASSERT_NE(address, 0u);
  EXPECT_EQ(memcmp(reinterpret_cast<void *>((uintptr_t)address), bytes.data(), bytes.size()), 0)
      << "the whole volume is readable at its address";

  UINTN block_size = 0, blocks = 0;
  ASSERT_EQ(fvb->GetBlockSize(fvb, 0, &block_size, &blocks), EFI_SUCCESS);
  EXPECT_EQ(block_size, 0x1000u);
  EXPECT_EQ(blocks * block_size, bytes.size());
  // The count runs from the block asked about to the end of the equally sized run, so starting at
  // block 1 gives one block less than starting at block 0.
  ASSERT_EQ(fvb->GetBlockSize(fvb, 1, &block_size, &blocks), EFI_SUCCESS);
  EXPECT_EQ(blocks * block_size, bytes.size() - 0x1000);
  // Size divided by block size is the number of blocks, and therefore the first index past the
  // last block.
  EXPECT_EQ(fvb->GetBlockSize(fvb, bytes.size() / 0x1000, &block_size, &blocks),
            EFI_INVALID_PARAMETER);

  uint8_t buffer[64];
  UINTN n = sizeof(buffer);
  // Block 1 plus offset 0x10 is byte 0x1000 + 0x10 = 0x1010 of the volume.
  ASSERT_EQ(fvb->Read(fvb, 1, 0x10, &n, buffer), EFI_SUCCESS);
  EXPECT_EQ(memcmp(buffer, bytes.data() + 0x1010, sizeof(buffer)), 0);
  n = sizeof(buffer);
  // Only 16 bytes remain in block 0 from this offset, while 64 are asked for. The call returns an
  // error status but still delivers those 16 and reports the count in n, so the data is usable
  // despite the status.
  EXPECT_EQ(fvb->Read(fvb, 0, 0x1000 - 16, &n, buffer), EFI_BAD_BUFFER_SIZE)
      << "stops at the block's end";
  EXPECT_EQ(n, 16u);
  EXPECT_EQ(memcmp(buffer, bytes.data() + 0x1000 - 16, 16), 0);
  n = 1;
  EXPECT_EQ(fvb->Write(fvb, 0, 0, &n, buffer), EFI_ACCESS_DENIED);
}

TEST_F(VolumeTest, DevicePathNamesTheVolumeOrItsMemoryRange) {
  ASSERT_NE(Publish(fwtools::BuildVolume(StandardVolume())), nullptr);
  void *dp = nullptr;
  ASSERT_EQ(bs->HandleProtocol(handle, &gEfiDevicePathProtocolGuid, &dp), EFI_SUCCESS);
  EXPECT_EQ(host::DevicePathText(dp), "Fv(" + fwtools::GuidText(kVolumeName) + ")");

  fwtools::VolumeSpec unnamed = StandardVolume();
  // Without a name there is no GUID to put into the path, so the volume is identified by its
  // memory range.
  unnamed.name.reset();
  std::string error;
  EFI_HANDLE second = machine->volumes.AddVolume(fwtools::BuildVolume(unnamed), &error);
  ASSERT_NE(second, nullptr) << error;
  ASSERT_EQ(bs->HandleProtocol(second, &gEfiDevicePathProtocolGuid, &dp), EFI_SUCCESS);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The addresses after the prefix depend on where the volume was placed.
  EXPECT_EQ(host::DevicePathText(dp).rfind("MemoryMapped(0xB,0x", 0), 0u)
      << host::DevicePathText(dp);

  // The same name twice is the same device: refused.
  EXPECT_EQ(machine->volumes.AddVolume(fwtools::BuildVolume(StandardVolume()), &error), nullptr);
  EXPECT_NE(error.find("already published"), std::string::npos) << error;
}

TEST_F(VolumeTest, LargeSectionsAndFilesUseTheExtendedHeaders) {
  // A section of 16 MiB needs EFI_COMMON_SECTION_HEADER2, its file EFI_FFS_FILE_HEADER2,
  // and a volume holding a large file is an FFS3 volume.
  Bytes payload = Pattern(0x1000000, 9);
  Bytes section = fwtools::RawSection(payload);
  ASSERT_EQ(section.size(), payload.size() + sizeof(EFI_COMMON_SECTION_HEADER2));
  // The short size field holds its largest value as a marker, and the true size follows in the
  // extended header.
  EXPECT_EQ(FfsSize24(section.data()), FFS_MAX_SIZE24);
  fwtools::VolumeSpec spec;
  spec.block_size = 0x10000;
  spec.files.push_back({kFontFile, EFI_FV_FILETYPE_FREEFORM, fwtools::SectionStream({section})});
  // An ordinary file after the large one means the reader must step over it by its extended size
  // to reach this one.
  spec.files.push_back({kRawFile, EFI_FV_FILETYPE_RAW, Pattern(10, 1)});
  Bytes bytes = fwtools::BuildVolume(spec);
  EXPECT_EQ(memcmp(bytes.data() + 16, &gEfiFirmwareFileSystem3Guid, 16), 0);
  EFI_FIRMWARE_VOLUME2_PROTOCOL *fv = Publish(bytes);
  ASSERT_NE(fv, nullptr);
  SectionRead r = ReadSection(bs, fv, kFontFile, EFI_SECTION_RAW, 0);
  ASSERT_EQ(r.status, EFI_SUCCESS);
  EXPECT_TRUE(r.data == payload);
  // The font file was added first, so it is files[0].
  EXPECT_EQ(machine->volumes.parsed(0).files[0].header_size, sizeof(EFI_FFS_FILE_HEADER2));
}

TEST_F(VolumeTest, ErasePolarityZeroVolumesReadTheSame) {
  fwtools::VolumeSpec spec = StandardVolume();
  // Erased bytes are now 0x00 instead of 0xFF, and the file state bits are stored with the
  // opposite sense, so the reader has to take the polarity from the volume header.
  spec.erase_polarity = false;
  EFI_FIRMWARE_VOLUME2_PROTOCOL *fv = Publish(fwtools::BuildVolume(spec));
  ASSERT_NE(fv, nullptr);
  EXPECT_EQ(ReadSection(bs, fv, kDriverFile, EFI_SECTION_RAW, 1).data, Pattern(77, 4));
  // The same four files as with the usual polarity: zero-filled free space must not be taken for
  // another file.
  EXPECT_EQ(machine->volumes.parsed(0).files.size(), 4u);
}
