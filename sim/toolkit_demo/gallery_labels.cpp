// The gallery's Labels screen.
#include "sim/toolkit_demo/gallery.h"

EFI_STATUS BuildLabelsScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen) {
  (VOID)Gallery;
  return GalleryAddLabel(Screen->Panel, 16, 16, 600, 28, u"Labels", 0xFFF0F0F0u, 18) == nullptr
             ? EFI_OUT_OF_RESOURCES
             : EFI_SUCCESS;
}
