// The image cache: three hash tables (paths, packaged ids, 16-byte GUIDs and pixel names)
// of bitmaps decoded once and kept for the driver's life, and the placeholder that answers
// every failed load.
//
// The tables are uthash tables (Jenkins hash over the key bytes) whose buckets come from
// the pool. An insertion that finds the pool exhausted is reported back here instead of
// ending the program, and the load then answers with the placeholder.
#include "toolkit/image_cache.h"

#include <string.h>

#include "common/globals.h"
#include "common/pool.h"
#include "engine/utilities.h"
#include "gfx/image_decoder.h"
#include "gfx/stream.h"
#include "toolkit/files/file_access.h"
#include "toolkit/pool_object.h"
#include "toolkit/widget.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/image_package.h"

namespace {
// Set when uthash could not get memory for an insertion (the entry is then not in the
// table).
BOOLEAN gImageTableOutOfMemory;
}  // namespace

#define HASH_NONFATAL_OOM 1
#define uthash_malloc(Size) AllocatePoolBuffer((UINTN)(Size))
#define uthash_free(Pointer, Size) FreePoolBuffer((VOID *)(Pointer))
#define uthash_nonfatal_oom(Element) (gImageTableOutOfMemory = TRUE)
#include <uthash.h>

struct IMAGE_PATH_ENTRY {
  CHAR8 Path[IMAGE_CACHE_PATH_MAX + 1];  // the path and its terminating zero
  SkBitmap *Bitmap;
  UT_hash_handle hh;
};

struct IMAGE_ID_ENTRY {
  UINT32 Id;  // the 16-bit packaged image id
  SkBitmap *Bitmap;
  UT_hash_handle hh;
};

struct IMAGE_GUID_ENTRY {
  UINT8 Key[16];  // a firmware-volume file GUID or the name of a pixel image
  SkBitmap *Bitmap;
  UT_hash_handle hh;
};

namespace {

SINGLETON_STORAGE<CImageCache> gImageCache;

constexpr UINTN kGuidKeyBytes = 16;

// --- Decoding ----------------------------------------------------------------------------

// The kit's decoder for the stream, run into a new ARGB 8888 bitmap; null when no decoder
// takes the data or it does not decode.
SkBitmap *DecodeStreamToBitmap(SkStream *Stream) {
  SkImageDecoder *Decoder = SkImageDecoder::Factory(Stream);
  if (Decoder == nullptr) return nullptr;
  SkBitmap *Bitmap = NewPoolObject<SkBitmap>();
  bool Decoded = Bitmap != nullptr && Decoder->decode(Stream, Bitmap, SkBitmap::kARGB_8888_Config,
                                                      SkImageDecoder::kDecodePixels_Mode);
  delete Decoder;
  if (!Decoded || !Bitmap->readyToDraw()) {
    ReleaseCachedBitmap(Bitmap);
    return nullptr;
  }
  return Bitmap;
}

// Decodes bytes the caller keeps alive (the stream does not copy them).
SkBitmap *DecodeMemory(const VOID *Data, UINTN Size) {
  if (Data == nullptr || Size == 0) return nullptr;
  SkMemoryStream Stream(Data, (size_t)Size, false);
  return DecodeStreamToBitmap(&Stream);
}

// Length of Path when it fits a path entry (terminator included), else MAX_UINTN.
UINTN BoundedPathLength(const CHAR8 *Path) {
  for (UINTN i = 0; i <= IMAGE_CACHE_PATH_MAX; i++) {
    if (Path[i] == '\0') return i;
  }
  return MAX_UINTN;
}

// The numbered tiles are two rows of one indexed set: the index of Id within its row, or
// MAX_UINT32 for an id that is asked for alone.
UINT32 TileIndexOf(UINT16 Id) {
  if (Id >= IMAGE_PACKAGE_TILE_FIRST_ROW_ID && Id < IMAGE_PACKAGE_TILE_SECOND_ROW_ID) {
    return (UINT32)(Id - IMAGE_PACKAGE_TILE_FIRST_ROW_ID);
  }
  if (Id >= IMAGE_PACKAGE_TILE_SECOND_ROW_ID && Id <= IMAGE_PACKAGE_TILE_LAST_ID) {
    return (UINT32)(Id - IMAGE_PACKAGE_TILE_SECOND_ROW_ID);
  }
  return MAX_UINT32;
}

// Keeps a new bitmap in a new entry of the GUID table under the 16 bytes at Key; null
// (the bitmap released) when there is no bitmap or no memory for the entry.
SkBitmap *KeepUnderGuid(IMAGE_GUID_ENTRY **Table, const VOID *Key, SkBitmap *Bitmap) {
  if (Bitmap == nullptr) return nullptr;
  IMAGE_GUID_ENTRY *Entry = (IMAGE_GUID_ENTRY *)AllocateZeroedPoolBuffer(sizeof(IMAGE_GUID_ENTRY));
  if (Entry == nullptr) {
    ReleaseCachedBitmap(Bitmap);
    return nullptr;
  }
  memcpy(Entry->Key, Key, kGuidKeyBytes);
  Entry->Bitmap = Bitmap;
  gImageTableOutOfMemory = FALSE;
  HASH_ADD(hh, *Table, Key, (unsigned)kGuidKeyBytes, Entry);
  if (gImageTableOutOfMemory) {
    ReleaseCachedBitmap(Bitmap);
    FreePoolBuffer(Entry);
    return nullptr;
  }
  return Bitmap;
}

// The same for the package table and an image id.
SkBitmap *KeepUnderId(IMAGE_ID_ENTRY **Table, UINT32 Id, SkBitmap *Bitmap) {
  if (Bitmap == nullptr) return nullptr;
  IMAGE_ID_ENTRY *Entry = (IMAGE_ID_ENTRY *)AllocateZeroedPoolBuffer(sizeof(IMAGE_ID_ENTRY));
  if (Entry == nullptr) {
    ReleaseCachedBitmap(Bitmap);
    return nullptr;
  }
  Entry->Id = Id;
  Entry->Bitmap = Bitmap;
  gImageTableOutOfMemory = FALSE;
  HASH_ADD(hh, *Table, Id, (unsigned)sizeof(UINT32), Entry);
  if (gImageTableOutOfMemory) {
    ReleaseCachedBitmap(Bitmap);
    FreePoolBuffer(Entry);
    return nullptr;
  }
  return Bitmap;
}

// --- Widget loader -------------------------------------------------------------------------

SkBitmap *WidgetLoadByPath(const CHAR16 *Path) {
  CImageCache *Cache = GetImageCache();
  // The file-access layer takes ASCII paths: a path of other characters, or one that
  // does not fit an entry, names no file the cache can keep.
  CHAR8 Narrow[IMAGE_CACHE_PATH_MAX + 1];
  if (Path == nullptr) return Cache->Placeholder;
  UINTN i = 0;
  for (; Path[i] != 0; i++) {
    if (i >= IMAGE_CACHE_PATH_MAX || Path[i] > 0x7F) return Cache->Placeholder;
    Narrow[i] = (CHAR8)Path[i];
  }
  Narrow[i] = '\0';
  return Cache->LoadByPath(Narrow);
}

SkBitmap *WidgetLoadPackaged(const EFI_GUID *Source, UINT16 ImageId) {
  return GetImageCache()->LoadPackaged(Source, 1, ImageId);
}

SkBitmap *WidgetLoadFromPixels(const VOID *Pixels, UINTN Length, INT32 Width, INT32 Height,
                               const VOID *Name) {
  return GetImageCache()->LoadFromPixels(Pixels, Length, Width, Height, Name);
}

}  // namespace

VOID ReleaseCachedBitmap(SkBitmap *Bitmap) {
  DeletePoolObject(Bitmap);
}

SkBitmap *DecodeImageFile(const CHAR8 *Path) {
  if (Path == nullptr) return nullptr;
  // The kit's file stream reads through the file-access layer ("file://" URLs, volume and
  // firmware-volume paths).
  SkFILEStream Stream(Path);
  if (!Stream.isValid()) return nullptr;
  return DecodeStreamToBitmap(&Stream);
}

SkBitmap *DecodeFirmwareVolumeImage(const EFI_GUID *FileGuid) {
  if (FileGuid == nullptr) return nullptr;
  UINTN Size = 0;
  VOID *Data = ReadFirmwareVolumeFile(FileGuid, &Size);
  if (Data == nullptr) return nullptr;
  SkBitmap *Bitmap = DecodeMemory(Data, Size);
  FreePoolBuffer(Data);
  return Bitmap;
}

SkBitmap *DecodePackagedImage(const VOID *Source, UINT16 Id) {
  if (gBS == nullptr) return nullptr;
  IMAGE_PACKAGE_PROTOCOL *Package = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gImagePackageProtocolGuid, nullptr, (VOID **)&Package)) ||
      Package == nullptr) {
    return nullptr;
  }
  VOID *Data = nullptr;
  UINTN Size = 0;
  EFI_STATUS Status;
  UINT32 Index = TileIndexOf(Id);
  if (Index != MAX_UINT32) {
    if (Package->GetIndexedImage == nullptr) return nullptr;
    Status = Package->GetIndexedImage(Package, Source, Id, IMAGE_PACKAGE_TILE_SET, Index, &Data, &Size);
  } else {
    if (Package->GetImage == nullptr) return nullptr;
    Status = Package->GetImage(Package, Source, Id, &Data, &Size);
  }
  // The data stays the provider's. An answer without bytes, or with a size but no data,
  // is no image.
  if (EFI_ERROR(Status) || Data == nullptr || Size == 0) return nullptr;
  return DecodeMemory(Data, Size);
}

// --- The cache -------------------------------------------------------------------------------

CImageCache *GetImageCache() {
  if (gImageCache.Instance != nullptr) return gImageCache.Instance;
  memset(gImageCache.Bytes, 0, sizeof(gImageCache.Bytes));
  CImageCache *Cache = new (gImageCache.Bytes) CImageCache();
  gImageCache.Instance = Cache;
  // Images by path are read through the file-access layer; a program that installed its
  // own file access for the kit keeps it.
  if (SkFileSystem::Get() == nullptr) InstallToolkitFileSystem();
  InstallWidgetImageLoader();
  Cache->Placeholder = DecodeImageFile(IMAGE_CACHE_PLACEHOLDER_PATH);
  return Cache;
}

VOID ReleaseImageCache() {
  CImageCache *Cache = gImageCache.Instance;
  if (Cache == nullptr) return;
  IMAGE_PATH_ENTRY *PathEntry, *NextPath;
  HASH_ITER(hh, Cache->PathTable, PathEntry, NextPath) {
    HASH_DEL(Cache->PathTable, PathEntry);
    ReleaseCachedBitmap(PathEntry->Bitmap);
    FreePoolBuffer(PathEntry);
  }
  IMAGE_ID_ENTRY *IdEntry, *NextId;
  HASH_ITER(hh, Cache->PackageTable, IdEntry, NextId) {
    HASH_DEL(Cache->PackageTable, IdEntry);
    ReleaseCachedBitmap(IdEntry->Bitmap);
    FreePoolBuffer(IdEntry);
  }
  IMAGE_GUID_ENTRY *GuidEntry, *NextGuid;
  HASH_ITER(hh, Cache->GuidTable, GuidEntry, NextGuid) {
    HASH_DEL(Cache->GuidTable, GuidEntry);
    ReleaseCachedBitmap(GuidEntry->Bitmap);
    FreePoolBuffer(GuidEntry);
  }
  ReleaseCachedBitmap(Cache->Placeholder);
  Cache->~CImageCache();
  gImageCache.Instance = nullptr;
}

VOID InstallWidgetImageLoader() {
  gWidgetImageLoader.LoadByPath = WidgetLoadByPath;
  gWidgetImageLoader.LoadPackaged = WidgetLoadPackaged;
  gWidgetImageLoader.LoadFromPixels = WidgetLoadFromPixels;
}

SkBitmap *CImageCache::LoadByPath(const CHAR8 *Path) {
  if (Path == nullptr) return Placeholder;
  UINTN Length = BoundedPathLength(Path);
  if (Length == MAX_UINTN) return Placeholder;
  IMAGE_PATH_ENTRY *Entry = nullptr;
  HASH_FIND(hh, PathTable, Path, (unsigned)Length, Entry);
  if (Entry != nullptr) return Entry->Bitmap;

  Entry = (IMAGE_PATH_ENTRY *)AllocateZeroedPoolBuffer(sizeof(IMAGE_PATH_ENTRY));
  if (Entry == nullptr) return Placeholder;
  memcpy(Entry->Path, Path, Length);
  Entry->Path[Length] = '\0';
  Entry->Bitmap = DecodeImageFile(Entry->Path);
  if (Entry->Bitmap == nullptr) {
    FreePoolBuffer(Entry);
    return Placeholder;
  }
  gImageTableOutOfMemory = FALSE;
  HASH_ADD(hh, PathTable, Path, (unsigned)Length, Entry);
  if (gImageTableOutOfMemory) {
    ReleaseCachedBitmap(Entry->Bitmap);
    FreePoolBuffer(Entry);
    return Placeholder;
  }
  return Entry->Bitmap;
}

SkBitmap *CImageCache::LoadPackaged(const VOID *Source, UINT8 Flag, UINT16 Id) {
  if (Id == 0) {
    // The source is a firmware-volume file GUID.
    if (Source == nullptr) return Placeholder;
    IMAGE_GUID_ENTRY *Entry = nullptr;
    HASH_FIND(hh, GuidTable, Source, (unsigned)kGuidKeyBytes, Entry);
    if (Entry != nullptr) return Entry->Bitmap;
    SkBitmap *Bitmap = KeepUnderGuid(&GuidTable, Source, DecodeFirmwareVolumeImage((const EFI_GUID *)Source));
    return Bitmap != nullptr ? Bitmap : Placeholder;
  }
  // The key is the id alone: the same id of another source answers with this bitmap.
  UINT32 Key = Id;
  IMAGE_ID_ENTRY *Entry = nullptr;
  HASH_FIND(hh, PackageTable, &Key, (unsigned)sizeof(Key), Entry);
  if (Entry != nullptr) return Entry->Bitmap;
  SkBitmap *Bitmap = KeepUnderId(&PackageTable, Key, DecodePackagedImage(Source, Id));
  return Bitmap != nullptr ? Bitmap : Placeholder;
}

SkBitmap *CImageCache::LoadFromPixels(const VOID *Pixels, UINTN Length, INT32 Width, INT32 Height,
                                      const VOID *Name) {
  if (Pixels == nullptr || Length == 0 || Name == nullptr || Width <= 0 || Height <= 0) {
    return Placeholder;
  }
  SkBitmap *Bitmap = NewPoolObject<SkBitmap>();
  if (Bitmap == nullptr) return Placeholder;
  Bitmap->setConfig(SkBitmap::kARGB_8888_Config, Width, Height);
  if (!Bitmap->allocPixels()) {
    ReleaseCachedBitmap(Bitmap);
    return Placeholder;
  }
  Bitmap->eraseColor(0);
  // Packed rows of the caller, never more than the bitmap holds nor than the caller gave.
  UINT64 Capacity = Bitmap->getSize64();
  UINTN Copy = (UINT64)Length < Capacity ? Length : (UINTN)Capacity;
  memcpy(Bitmap->getPixels(), Pixels, Copy);

  IMAGE_GUID_ENTRY *Entry = nullptr;
  HASH_FIND(hh, GuidTable, Name, (unsigned)kGuidKeyBytes, Entry);
  if (Entry != nullptr) {
    // The name now stands for these pixels. The entry keeps its bitmap object and takes the
    // new pixels into it, so every widget that still shows the name points at live pixels
    // (the old pixel block goes with its last user).
    *Entry->Bitmap = *Bitmap;
    ReleaseCachedBitmap(Bitmap);
    return Entry->Bitmap;
  }
  Bitmap = KeepUnderGuid(&GuidTable, Name, Bitmap);
  return Bitmap != nullptr ? Bitmap : Placeholder;
}
