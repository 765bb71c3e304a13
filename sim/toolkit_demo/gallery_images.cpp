// The gallery's images screen: every way a widget gets its image from the image cache.
// Packaged images of the toolkit's image source (the two pointers and the six expand and
// collapse button states), an image named by a file path, one from a firmware-volume file
// GUID (the text post screen's logo), one made from pixels in memory, and a path that names
// no file, which shows the placeholder. Each image carries a caption that says where it
// comes from.
#include "sim/toolkit_demo/gallery.h"

#include "toolkit/pool_object.h"

namespace {

#define IMAGE_FRAME_COLOUR 0xFF2A3346u
#define CAPTION_COLOUR 0xFFB8C0D0u
#define TEXT_COLOUR 0xFFF0F0F0u

// The firmware-volume file of the board's text post-screen logo (a BMP in a raw section).
const EFI_GUID kTextLogoFile = {0x63819805, 0x67BB, 0x46EF, {0xAA, 0x8D, 0x15, 0x24, 0xA1, 0x9A, 0x01, 0xE4}};
// The name the pixel image is kept under in the cache.
const EFI_GUID kPixelImageName = {0x1C0FFEE5, 0x6A11, 0x4E27, {0x9B, 0x51, 0x3D, 0x8E, 0x44, 0x70, 0x12, 0x9A}};

// The file path: the board's quiet-boot logo, a raw section of firmware volume 0.
const CHAR16 kLogoPath[] = u"fv0:7BB28B99-61BB-11D5-9A5D-0090273FC14D";
const CHAR16 kMissingPath[] = u"file://no-such-image.png";

#define PIXEL_IMAGE_SIZE 64

typedef struct {
  UINT16 Id;
  const CHAR16 *Caption;
} PACKAGED_SAMPLE;

const PACKAGED_SAMPLE kPackaged[] = {
    {POINTER_IMAGE_NORMAL, u"2560 pointer"},
    {POINTER_IMAGE_HOVER, u"2561 pointer over"},
    {522, u"522"},
    {523, u"523"},
    {524, u"524"},
    {525, u"525"},
    {526, u"526"},
    {527, u"527"},
};

// A framed image of Width x Height with its caption below; the widget that shows it.
CWidget *AddImage(CWidget *Panel, INT32 X, INT32 Y, INT32 Width, INT32 Height, INT32 CaptionWidth,
                  const CHAR16 *Caption) {
  CWidget *Frame = GalleryAddPlain(Panel, X, Y, Width + 8, Height + 8, IMAGE_FRAME_COLOUR);
  if (Frame == nullptr) return nullptr;
  CWidget *Image = GalleryAddPlain(Frame, 4, 4, Width, Height, 0);
  if (Image == nullptr) return nullptr;
  Image->SetHasContent(1);
  Image->SetDrawImage(1);
  if (GalleryAddLabel(Panel, X, Y + Height + 10, CaptionWidth, 22, Caption, CAPTION_COLOUR, 14) == nullptr)
    return nullptr;
  return Image;
}

EFI_STATUS BuildPackaged(CWidget *Panel) {
  if (GalleryAddLabel(Panel, 16, 0, 992, 24, u"Packaged images of the toolkit's image source", TEXT_COLOUR,
                      20) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINT32 i = 0; i < ARRAY_SIZE(kPackaged); i++) {
    BOOLEAN Pointer = i < 2;
    INT32 X = Pointer ? 16 + (INT32)i * 170 : 356 + (INT32)(i - 2) * 108;
    CWidget *Image = AddImage(Panel, X, 34, Pointer ? 32 : 40, Pointer ? 32 : 40, Pointer ? 160 : 100,
                              kPackaged[i].Caption);
    if (Image == nullptr) return EFI_OUT_OF_RESOURCES;
    Image->SetImageFromPackage(&gToolkitImageSourceGuid, kPackaged[i].Id);
  }
  return EFI_SUCCESS;
}

// A small gradient square in 32-bit pixels (blue, green, red, alpha in memory).
UINT32 *MakePixels() {
  UINT32 *Pixels = (UINT32 *)AllocateZeroedPoolBuffer(PIXEL_IMAGE_SIZE * PIXEL_IMAGE_SIZE * 4);
  if (Pixels == nullptr) return nullptr;
  for (UINT32 Y = 0; Y < PIXEL_IMAGE_SIZE; Y++) {
    for (UINT32 X = 0; X < PIXEL_IMAGE_SIZE; X++) {
      UINT32 Red = X * 255 / (PIXEL_IMAGE_SIZE - 1), Green = Y * 255 / (PIXEL_IMAGE_SIZE - 1);
      Pixels[Y * PIXEL_IMAGE_SIZE + X] = 0xFF000000u | (Red << 16) | (Green << 8) | 0x80u;
    }
  }
  return Pixels;
}

EFI_STATUS BuildSources(GALLERY *G, CWidget *Panel) {
  if (GalleryAddLabel(Panel, 16, 140, 992, 24, u"Images by path, file GUID and pixels, and a missing one",
                      TEXT_COLOUR, 20) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CWidget *FromPath = AddImage(Panel, 16, 176, 320, 180, 330, u"From a file path (fv0: quiet-boot logo)");
  CWidget *FromGuid = AddImage(Panel, 360, 176, 256, 76, 300, u"From a firmware-volume file GUID");
  CWidget *FromPixels =
      AddImage(Panel, 680, 176, PIXEL_IMAGE_SIZE, PIXEL_IMAGE_SIZE, 160, u"From pixels");
  CWidget *Missing = AddImage(Panel, 360, 320, 64, 64, 300, u"Missing image: the placeholder");
  if (FromPath == nullptr || FromGuid == nullptr || FromPixels == nullptr || Missing == nullptr)
    return EFI_OUT_OF_RESOURCES;
  FromPath->SetImageFromPath(kLogoPath);
  FromGuid->SetImageFromPackage(&kTextLogoFile, 0);
  G->State.Pixels = MakePixels();
  if (G->State.Pixels == nullptr) return EFI_OUT_OF_RESOURCES;
  FromPixels->SetImageFromPixels(G->State.Pixels, PIXEL_IMAGE_SIZE * PIXEL_IMAGE_SIZE * 4, &kPixelImageName);
  Missing->SetImageFromPath(kMissingPath);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS BuildImagesScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen) {
  EFI_STATUS Status = BuildPackaged(Screen->Panel);
  if (!EFI_ERROR(Status)) Status = BuildSources(Gallery, Screen->Panel);
  return Status;
}
