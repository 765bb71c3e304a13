// Shared setup of the image-decoding fuzz targets: a pool over the host heap that refuses
// single allocations above 64 MiB (so huge sizes in headers take the out-of-memory paths
// instead of exhausting the fuzzer), a pixel limit for the kit's decoders, and decoding
// through the kit's decoder factory.
#pragma once

#include <cstdlib>

#include "common/globals.h"
#include "gfx/gfx.h"
#include "toolkit/imaging/image_decoders.h"

namespace fuzzimage {

inline EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE, UINTN size, VOID **buffer) {
  if (size > ((UINTN)64 << 20)) return EFI_OUT_OF_RESOURCES;
  *buffer = malloc(size == 0 ? 1 : size);
  return *buffer != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

inline EFI_STATUS EFIAPI FreePool(VOID *buffer) {
  free(buffer);
  return EFI_SUCCESS;
}

inline void Setup() {
  static EFI_BOOT_SERVICES services;
  if (gBS != nullptr) return;
  services.AllocatePool = AllocatePool;
  services.FreePool = FreePool;
  gBS = &services;
  SkImageDecoder::SetMaxPixels((uint64_t)1 << 22);
}

// Decodes through the factory at the given sample size; the result is thrown away.
inline void DecodeThroughFactory(const uint8_t *data, size_t size, int sampleSize) {
  SkMemoryStream stream(data, size);
  SkImageDecoder *decoder = SkImageDecoder::Factory(&stream);
  if (decoder == nullptr) return;
  decoder->setSampleSize(sampleSize);
  SkBitmap bitmap;
  decoder->decode(&stream, &bitmap, SkBitmap::kARGB_8888_Config,
                  SkImageDecoder::kDecodePixels_Mode);
  delete decoder;
}

}  // namespace fuzzimage
