// Fuzz target: BMP files through the logo code's pixel-buffer conversion and through the
// graphics kit's decoder factory.
#include <cstddef>
#include <cstdint>

#include "common/pool.h"
#include "image_decode_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzimage::Setup();
  VOID *pixels = nullptr;
  UINTN bufferSize = 0, height = 0, width = 0;
  if (ConvertBmpToPixelBuffer((VOID *)data, size, &pixels, &bufferSize, &height, &width) ==
      EFI_SUCCESS) {
    // Every pixel the conversion reported is there to read.
    volatile uint8_t sink = ((uint8_t *)pixels)[width * height * 4 - 1];
    (void)sink;
  }
  FreeAndNullPointer(&pixels);
  fuzzimage::DecodeThroughFactory(data, size, 1);
  return 0;
}
