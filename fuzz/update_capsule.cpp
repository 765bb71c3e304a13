// Fuzz target: one capsule block as an earlier boot phase leaves it in memory, searched for
// the firmware-update capsule, bare or inside an outer capsule. The block is copied into a
// buffer of exactly its size, so AddressSanitizer sees a read past it; a capsule found must
// lie inside the block and hold its own header and image.
//
// Input: the first byte picks the outer capsule's GUID (even: the default one, odd: the
// update capsule's own, so that both headers can be one), the rest is the block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frontend/front_utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const EFI_GUID *outer = (data[0] & 1) ? &gUpdateCapsuleGuid : &gOuterCapsuleGuid;
  std::vector<uint8_t> block(data + 1, data + size);
  const uint8_t *start = block.empty() ? nullptr : block.data();
  const UINT8 *image = nullptr;
  UINT64 found = 0;
  if (!start) return 0;
  if (!FindUpdateCapsuleInBlock(start, block.size(), outer, &image, &found)) return 0;
  if (image < start || image > start + block.size()) __builtin_trap();
  if (found != (UINT64)(start + block.size() - image) || found < 28) __builtin_trap();
  UINT32 image_size;
  memcpy(&image_size, image + 24, 4);
  if (image_size > found) __builtin_trap();
  if (memcmp(image, &gUpdateCapsuleGuid, 16) != 0) __builtin_trap();
  return 0;
}
