// Fuzz target: firmware variable store images ("StdDefaults", "MfgDefaults") through the
// engine's store walk. The first input byte picks the walk's start offset, the rest is the
// image, copied into a buffer of exactly its size so that any read past it is seen. Every
// variable the walk names is looked up by size query and then read into a buffer of the
// reported size; a few fixed names and GUIDs (ASCII and UCS-2, inline and table GUIDs) are
// looked up too. A crash, a hang or a size that the read does not honour is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/defaults.h"

namespace {

const EFI_GUID kSetupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
const EFI_GUID kZeroGuid = {};

void LookUp(const NVRAM_STORE_CURSOR &cursor, const CHAR16 *name, const EFI_GUID &guid) {
  UINT64 size = 0;
  EFI_STATUS status = FindNvramVariable(name, &guid, &size, nullptr, &cursor);
  if (status != EFI_BUFFER_TOO_SMALL && status != EFI_SUCCESS) return;
  if (size > cursor.End) __builtin_trap();  // a value larger than the store
  std::vector<uint8_t> data(size ? size : 1);
  UINT64 given = size;
  if (FindNvramVariable(name, &guid, &given, data.data(), &cursor) != EFI_SUCCESS || given != size) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  uint64_t start = data[0];
  std::vector<uint8_t> image(data + 1, data + size);
  NVRAM_STORE_CURSOR cursor;
  InitNvramStoreCursor(&cursor, image.empty() ? nullptr : image.data(), image.size(), start);
  if (cursor.End > image.size() || cursor.Current > cursor.End) __builtin_trap();

  // The names of the valid records anywhere in the image, each looked up with the GUIDs
  // it could carry.
  for (uint64_t at = 0; at + NVAR_HEADER_SIZE < image.size() && at < 4096; at++) {
    if (!IsValidNvramRecord(&cursor, at)) continue;
    CHAR16 name[64] = {};
    size_t inline_guid = (image[at + 9] & NVAR_FLAG_GUID_INLINE) ? 16 : 1;
    size_t from = at + NVAR_HEADER_SIZE + inline_guid;
    bool ascii = image[at + 9] & NVAR_FLAG_ASCII_NAME;
    for (size_t i = 0; i < 63 && from + (ascii ? i : 2 * i + 1) < image.size(); i++) {
      name[i] = ascii ? image[from + i] : CHAR16(image[from + 2 * i] | (image[from + 2 * i + 1] << 8));
      if (!name[i]) break;
    }
    EFI_GUID guid = kZeroGuid;
    if (inline_guid == 16 && at + 26 <= image.size()) memcpy(&guid, &image[at + 10], 16);
    LookUp(cursor, name, guid);
    if (image.size() >= 16) {
      memcpy(&guid, &image[image.size() - 16], 16);
      LookUp(cursor, name, guid);
    }
  }
  LookUp(cursor, u"Setup", kSetupGuid);
  LookUp(cursor, u"", kZeroGuid);

  // The refusals hold for any image.
  UINT64 one = 1;
  if (FindNvramVariable(u"Setup", &kSetupGuid, &one, nullptr, &cursor) != EFI_INVALID_PARAMETER) __builtin_trap();
  return 0;
}
