// Fuzz target: JPEG files through both front ends of the firmware's decoder (the logo
// code's pixel buffer and the graphics kit's decoder chosen by the factory).
#include <cstddef>
#include <cstdint>

#include "common/pool.h"
#include "image_decode_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzimage::Setup();
  VOID *pixels = nullptr;
  UINT32 bufferSize = 0, height = 0, info = 0, width = 0;
  if (ConvertJpegToPixelBuffer((VOID *)data, size, &pixels, &bufferSize, &height, &info, &width) ==
      EFI_SUCCESS) {
    volatile uint8_t sink = ((uint8_t *)pixels)[bufferSize - 1];
    (void)sink;
  }
  FreeAndNullPointer(&pixels);
  fuzzimage::DecodeThroughFactory(data, size, size % 3 == 0 ? 2 : 1);
  return 0;
}
