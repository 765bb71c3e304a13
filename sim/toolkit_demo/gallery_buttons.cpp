// The gallery's push-button screen: one button in each look (normal, disabled, dimmed,
// focused, hovered), buttons with an icon left of, right of and above the label, and a
// "Press me" button whose activation (ENTER or a click) counts up the line beside it.
//
// The buttons are configured the way the front end configures them: a property list with
// the geometry, the looks' colours and the icon, applied once, then the label text.
#include "sim/toolkit_demo/gallery.h"

#include "toolkit/event_loop.h"
#include "toolkit/widgets/push_button.h"

const GALLERY_BUTTON_LOOKS gGalleryButtonLooks = {
    0xFFF0F0F0u, 0xFF3A4A66u,  // normal
    0xFF1A1A1Au, 0xFFFFA000u,  // focused
    0xFF4A6A9Cu, 0xFFFFC850u,  // hovered, hovered and focused
    0xFF8088A0u, 0xFF262C38u,  // disabled (and dimmed)
};

namespace {

#define TEXT_COLOUR 0xFFF0F0F0u

// The binding the "Press me" button reports with (a node's binding record: its second
// word is the node's id).
UINT32 gPressBinding[2] = {0, 0x5052};

// The counter line: "Presses: N".
VOID ShowPresses(GALLERY *G) {
  const CHAR16 Prefix[] = u"Presses: ";
  UINT32 At = 0;
  for (; Prefix[At] != 0; At++) G->State.CounterText[At] = Prefix[At];
  CHAR16 Digits[12];
  UINT32 Count = 0, Value = G->State.Presses;
  do {
    Digits[Count++] = (CHAR16)(u'0' + Value % 10);
    Value /= 10;
  } while (Value != 0 && Count < ARRAY_SIZE(Digits));
  while (Count != 0) G->State.CounterText[At++] = Digits[--Count];
  G->State.CounterText[At] = 0;
  if (G->State.CounterLabel != nullptr) G->State.CounterLabel->LayoutText(G->State.CounterText);
}

// The owner's side of the "Press me" button: each activation counts.
VOID OnPressMe(VOID *Binding, INT32 *EventCode, VOID *Data) {
  if (gGallery == nullptr || EventCode == nullptr || Binding != gPressBinding) return;
  if (*EventCode != WIDGET_EVENT_ACTIVATE) return;
  gGallery->State.Presses++;
  ShowPresses(gGallery);
}

typedef struct {
  const CHAR16 *Text;
  UINT32 Look;  // what the gallery sets: 0 normal, 1 disabled, 2 dimmed, 3 focused, 4 hovered
} LOOK_SAMPLE;

const LOOK_SAMPLE kLooks[] = {
    {u"Normal", 0}, {u"Disabled", 1}, {u"Dimmed", 2}, {u"Focused", 3}, {u"Hovered", 4},
};

typedef struct {
  const CHAR16 *Text;
  UINT8 Layout;
  UINT16 Icon;
} ICON_SAMPLE;

const ICON_SAMPLE kIcons[] = {
    {u"Icon left", BUTTON_LAYOUT_ICON_LEFT, POINTER_IMAGE_NORMAL},
    {u"Icon right", BUTTON_LAYOUT_ICON_RIGHT, 522},
    {u"Icon above", BUTTON_LAYOUT_ICON_ABOVE, POINTER_IMAGE_HOVER},
};

// Focuses the "Focused" button whenever the screen is shown, so that look is on view.
CWidget *gFocusedSample = nullptr;
VOID FocusSample(GALLERY *G) {
  if (gFocusedSample != nullptr) GetEventLoop()->SetFocusWidget(gFocusedSample);
}

}  // namespace

CPushButton *GalleryAddButton(CWidget *Parent, GALLERY_SCREEN *Screen, INT32 X, INT32 Y,
                              INT32 Width, INT32 Height, const CHAR16 *Text, const CHAR16 *Name,
                              UINT8 LayoutMode, UINT16 IconId) {
  CPushButton *Button = new CPushButton(Parent);
  if (Button == nullptr) return nullptr;
  if (Button->Widget == nullptr) {
    Button->DeletingDestructor(1);
    return nullptr;
  }
  const GALLERY_BUTTON_LOOKS &L = gGalleryButtonLooks;
  PROPERTY_RECORD *List = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  GalleryAppendU32(&List, PROP_X, (UINT32)GalleryX(X), &Status);
  GalleryAppendU32(&List, PROP_Y, (UINT32)GalleryY(Y), &Status);
  GalleryAppendU32(&List, PROP_WIDTH, (UINT32)GalleryX(Width), &Status);
  GalleryAppendU32(&List, PROP_HEIGHT, (UINT32)GalleryY(Height), &Status);
  GalleryAppendU32(&List, PROP_BUTTON_WIDTH, (UINT32)GalleryX(Width), &Status);
  GalleryAppendU32(&List, PROP_TEXT_COLOR, L.Text, &Status);
  GalleryAppendU32(&List, PROP_BACKGROUND_COLOR, L.Background, &Status);
  GalleryAppendU32(&List, PROP_FOCUSED_TEXT_COLOR, L.FocusedText, &Status);
  GalleryAppendU32(&List, PROP_FOCUSED_BACKGROUND_COLOR, L.FocusedBackground, &Status);
  GalleryAppendU32(&List, PROP_HOVER_TEXT_COLOR, L.Text, &Status);
  GalleryAppendU32(&List, PROP_HOVER_BACKGROUND_COLOR, L.HoverBackground, &Status);
  GalleryAppendU32(&List, PROP_HOVER_FOCUSED_TEXT_COLOR, L.FocusedText, &Status);
  GalleryAppendU32(&List, PROP_HOVER_FOCUSED_BACKGROUND_COLOR, L.HoverFocusedBackground, &Status);
  GalleryAppendU32(&List, PROP_DISABLED_TEXT_COLOR, L.DisabledText, &Status);
  GalleryAppendU32(&List, PROP_DISABLED_BACKGROUND_COLOR, L.DisabledBackground, &Status);
  GalleryAppendU32(&List, PROP_FONT_SIZE, 18, &Status);
  GalleryAppendFlag(&List, PROP_BUTTON_LABEL_HALIGN, WIDGET_ALIGN_CENTRE, &Status);
  GalleryAppendFlag(&List, PROP_BUTTON_LABEL_VALIGN, WIDGET_ALIGN_CENTRE, &Status);
  if (IconId != 0) {
    GalleryAppendFlag(&List, PROP_BUTTON_LAYOUT, LayoutMode, &Status);
    GalleryAppendU32(&List, PROP_BUTTON_ICON_SIZE, (UINT32)GalleryY(32), &Status);
    for (UINT32 Look = 0; Look < 5; Look++) {
      if (!EFI_ERROR(Status))
        Status = AppendWidgetProperty(&List, PROP_ICON_SOURCE + Look, sizeof(EFI_GUID), &gToolkitImageSourceGuid);
      GalleryAppendU16(&List, PROP_ICON_ID + Look, IconId, &Status);
    }
  }
  if (EFI_ERROR(Status)) {
    // The unconfigured button stays in the tree, which frees it at the end.
    FreeWidgetProperties(&List);
    Button->SetWidget(nullptr);
    return nullptr;
  }
  if (!GalleryKeepProperties(List)) {
    Button->SetWidget(nullptr);
    return nullptr;
  }
  Button->ApplyProperties(List);
  // Shown and enabled: the focus searches of the containers take only enabled widgets.
  Button->SetState(WIDGET_STATE_NORMAL);
  Button->SetLabelText(Text);
  // An icon row is placed by the full layout (the label text's own keeps the sizes).
  if (IconId != 0 && Button->DisplayText != nullptr) Button->LayoutButtonText(Button->DisplayText, FALSE);
  Button->RefreshColors();
  CWidget *Visual = Button->Widget;
  // The visual widget holds the button from here on.
  Button->SetWidget(nullptr);
  if (Screen != nullptr) GalleryAddFocusTarget(Screen, Visual, Name);
  return Button;
}

EFI_STATUS BuildButtonsScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen) {
  CWidget *Panel = Screen->Panel;
  if (GalleryAddLabel(Panel, 16, 0, 992, 24, u"Looks: normal, disabled, dimmed, focused, hovered", TEXT_COLOUR,
                      20) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINT32 i = 0; i < ARRAY_SIZE(kLooks); i++) {
    BOOLEAN Focusable = kLooks[i].Look != 1;
    CPushButton *Button = GalleryAddButton(Panel, Focusable ? Screen : nullptr, 16 + (INT32)i * 198, 36, 180, 44,
                                           kLooks[i].Text, kLooks[i].Text, BUTTON_LAYOUT_TEXT, 0);
    if (Button == nullptr) return EFI_OUT_OF_RESOURCES;
    switch (kLooks[i].Look) {
      case 1:
        Button->SetState(WIDGET_STATE_DISABLED);
        break;
      case 2:
        Button->Dimmed = 1;
        Button->RefreshColors();
        break;
      case 3:
        gFocusedSample = Button->Widget;
        break;
      case 4:
        // Shown as the pointer leaves it; the pointer's own hover changes it too.
        Button->Hovered = 1;
        Button->RefreshColors();
        break;
      default:
        break;
    }
  }
  if (GalleryAddLabel(Panel, 16, 110, 992, 24, u"Icons: left of, right of and above the label", TEXT_COLOUR, 20) ==
      nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINT32 i = 0; i < ARRAY_SIZE(kIcons); i++) {
    BOOLEAN Above = kIcons[i].Layout == BUTTON_LAYOUT_ICON_ABOVE;
    if (GalleryAddButton(Panel, Screen, 16 + (INT32)i * 240, 146, 220, Above ? 80 : 48, kIcons[i].Text,
                         kIcons[i].Text, kIcons[i].Layout, kIcons[i].Icon) == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  if (GalleryAddLabel(Panel, 16, 260, 992, 24, u"ENTER or a click on the button below counts", TEXT_COLOUR, 20) ==
      nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CPushButton *Press = GalleryAddButton(Panel, Screen, 16, 296, 200, 48, u"Press me", u"Press me",
                                        BUTTON_LAYOUT_TEXT, 0);
  if (Press == nullptr) return EFI_OUT_OF_RESOURCES;
  Press->SetBinding(gPressBinding);
  Press->SetActivateCallback(OnPressMe);
  Gallery->State.CounterLabel = GalleryAddLabel(Panel, 240, 296, 300, 48, u"Presses: 0", TEXT_COLOUR, 20);
  if (Gallery->State.CounterLabel == nullptr) return EFI_OUT_OF_RESOURCES;
  ShowPresses(Gallery);
  Screen->OnShow = FocusSample;
  return EFI_SUCCESS;
}
