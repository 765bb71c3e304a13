// Fuzz target: PNG files through the graphics kit's decoder factory (libpng).
#include <cstddef>
#include <cstdint>

#include "image_decode_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzimage::Setup();
  fuzzimage::DecodeThroughFactory(data, size, size % 4 == 0 ? 2 : 1);
  return 0;
}
