// The gallery's Drag screen.
#include "sim/toolkit_demo/gallery.h"

EFI_STATUS BuildDragScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen) {
  (VOID)Gallery;
  return GalleryAddLabel(Screen->Panel, 16, 16, 600, 28, u"Drag", 0xFFF0F0F0u, 18) == nullptr
             ? EFI_OUT_OF_RESOURCES
             : EFI_SUCCESS;
}
