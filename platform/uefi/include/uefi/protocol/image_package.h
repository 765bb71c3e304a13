// IMAGE_PACKAGE_PROTOCOL: the images of the graphical setup (pointer pictures, button
// states, tiles, backgrounds), served by another driver of the board from an image package
// it carries. The toolkit's image cache asks it for an image by source and id and decodes
// the file image it answers with (PNG, JPEG or BMP); the graphical setup opens the source
// before it starts and closes it afterwards.
//
// The table is one function pointer per 8-byte word, word n at byte offset 8 n. The source
// argument is handed over as the caller got it (in this system a pointer to the 16-byte
// image-source GUID); the returned data stays the provider's and lives as long as the
// protocol.
#pragma once

#include "uefi/base.h"

inline EFI_GUID gImagePackageProtocolGuid = {
    0xDE97C321, 0x8C29, 0x4AA7, {0x85, 0x43, 0x18, 0xF4, 0xC3, 0x94, 0x9A, 0x18}};

// The image set that GetIndexedImage serves: the numbered tiles, two rows of 30 images
// (ids 2385-2414 and 2415-2444), each row indexed from 0.
#define IMAGE_PACKAGE_TILE_SET 28u
#define IMAGE_PACKAGE_TILE_ROW_LENGTH 30u
#define IMAGE_PACKAGE_TILE_FIRST_ROW_ID 2385u
#define IMAGE_PACKAGE_TILE_SECOND_ROW_ID 2415u
#define IMAGE_PACKAGE_TILE_LAST_ID 2444u

struct IMAGE_PACKAGE_PROTOCOL;

typedef EFI_STATUS(EFIAPI *IMAGE_PACKAGE_RESERVED)(IMAGE_PACKAGE_PROTOCOL *This);
// Opens or closes the use of a source (before and after the graphical setup runs).
typedef EFI_STATUS(EFIAPI *IMAGE_PACKAGE_SOURCE_OPERATION)(IMAGE_PACKAGE_PROTOCOL *This,
                                                          const VOID *Source);
// The file image of image ImageId of the source: *Data and *Size. EFI_NOT_FOUND for an id
// the source does not hold.
typedef EFI_STATUS(EFIAPI *IMAGE_PACKAGE_GET_IMAGE)(IMAGE_PACKAGE_PROTOCOL *This, const VOID *Source,
                                                   UINT16 ImageId, VOID **Data, UINTN *Size);
// The same for an image of an indexed set: image ImageId, which is entry Index of set SetId.
typedef EFI_STATUS(EFIAPI *IMAGE_PACKAGE_GET_INDEXED_IMAGE)(IMAGE_PACKAGE_PROTOCOL *This,
                                                           const VOID *Source, UINT16 ImageId,
                                                           UINT32 SetId, UINT32 Index, VOID **Data,
                                                           UINTN *Size);

// The ReservedN words are entries of the provider's table that this system never calls;
// they keep the used entries at their offsets.
struct IMAGE_PACKAGE_PROTOCOL {
  IMAGE_PACKAGE_RESERVED Reserved0;
  IMAGE_PACKAGE_RESERVED Reserved1;
  IMAGE_PACKAGE_RESERVED Reserved2;
  IMAGE_PACKAGE_RESERVED Reserved3;
  IMAGE_PACKAGE_RESERVED Reserved4;
  IMAGE_PACKAGE_RESERVED Reserved5;
  IMAGE_PACKAGE_RESERVED Reserved6;
  IMAGE_PACKAGE_RESERVED Reserved7;
  IMAGE_PACKAGE_RESERVED Reserved8;
  IMAGE_PACKAGE_RESERVED Reserved9;
  IMAGE_PACKAGE_RESERVED Reserved10;
  IMAGE_PACKAGE_RESERVED Reserved11;
  IMAGE_PACKAGE_RESERVED Reserved12;
  IMAGE_PACKAGE_RESERVED Reserved13;
  IMAGE_PACKAGE_RESERVED Reserved14;
  IMAGE_PACKAGE_RESERVED Reserved15;
  IMAGE_PACKAGE_SOURCE_OPERATION OpenSource;        // 16: the caller starts using a source
  IMAGE_PACKAGE_GET_IMAGE GetImage;                 // 17
  IMAGE_PACKAGE_SOURCE_OPERATION CloseSource;       // 18: the caller is done with a source
  IMAGE_PACKAGE_GET_INDEXED_IMAGE GetIndexedImage;  // 19
};
static_assert(offsetof(IMAGE_PACKAGE_PROTOCOL, OpenSource) == 16 * 8);
static_assert(offsetof(IMAGE_PACKAGE_PROTOCOL, GetImage) == 17 * 8);
static_assert(offsetof(IMAGE_PACKAGE_PROTOCOL, CloseSource) == 18 * 8);
static_assert(offsetof(IMAGE_PACKAGE_PROTOCOL, GetIndexedImage) == 19 * 8);
static_assert(sizeof(IMAGE_PACKAGE_PROTOCOL) == 20 * 8);
