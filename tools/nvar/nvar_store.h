// Builder of firmware variable store images in the "NVAR" record format, as other
// firmware leaves them in "StdDefaults" and "MfgDefaults": records from the image's start
// (each a variable's first record with its GUID and name, or a data-only record with a
// later value of a variable), free space, and the GUID table at the image's end (index n
// at end - 16 - 16n).
//
// Record layout (little-endian): "NVAR", u16 size (header included), u24 offset to the
// variable's next record (0xFFFFFF: none), u8 flags (0x02 ASCII name, 0x04 GUID inline,
// 0x08 data-only, 0x10 extended header, 0x80 valid), then the GUID (16 bytes inline or a
// 1-byte table index) and the zero-terminated name (data-only records have neither), the
// data, and with flag 0x10 the extended header: an attribute byte (bit 0: checksum), the
// checksum byte when asked for, and the header's own u16 size last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "uefi/uefi.h"

namespace fwtools {

using NvarBytes = std::vector<uint8_t>;

struct NvarFormat {
  bool ascii_name = false;   // 8-bit name characters instead of UCS-2
  bool inline_guid = false;  // the GUID in the record instead of a table index
  bool ext_header = false;   // an extended header ends the record
  bool checksum = false;     // with ext_header: a checksum byte makes the record sum to 0
  bool valid = true;         // flag 0x80
};

struct NvarImage {
  NvarBytes bytes;
  std::vector<size_t> record_offsets;  // in the order the records were added
  size_t guid_table_offset = 0;        // the lowest table entry (the image's size without one)
};

class NvarStoreBuilder {
 public:
  // A variable's first record; returns its record number.
  size_t AddVariable(const std::u16string &name, const EFI_GUID &guid, const NvarBytes &data, NvarFormat format = {});
  // A data-only record holding a later value of the variable whose first record is
  // `head`; it becomes the last record of that variable's chain.
  size_t AddData(size_t head, const NvarBytes &data, NvarFormat format = {});
  // Erased bytes (0xFF) between the last record and the GUID table.
  void SetFreeSpace(size_t bytes) { free_space_ = bytes; }
  NvarImage Build() const;

 private:
  struct Record {
    bool data_only = false;
    std::u16string name;
    EFI_GUID guid{};
    NvarBytes data;
    NvarFormat format;
    long next = -1;  // record number of the chain's next record
  };
  std::vector<Record> records_;
  std::vector<size_t> chain_tail_;  // per record: the last record of its chain (heads only)
  size_t free_space_ = 0;
};

// The checksum byte that makes flags + the two size bytes + bytes 10.. of a record sum to
// zero modulo 256 (the checksum byte itself counted as 0).
uint8_t NvarChecksum(const uint8_t *record, size_t size);

}  // namespace fwtools
