// The gallery's push-button screen: one button in each look (normal, disabled, dimmed,
// focused, hovered), buttons with an icon left of, right of and above the label, and a
// "Press me" button whose activation (ENTER or a click) counts up the line beside it.
// Below them, a column of composite buttons (favourite entries with a delete icon): F4 or
// the middle pointer button activates an entry, DEL or a click on its delete icon deletes
// (hides) it, and the line beside them tells which happened.
//
// The buttons are configured the way the front end configures them: a property list with
// the geometry, the looks' colours and the icon, applied once, then the label text.
#include "sim/toolkit_demo/gallery.h"

#include "toolkit/event_loop.h"
#include "toolkit/input_router.h"
#include "common/pool.h"
#include "toolkit/widgets/composite_button.h"
#include "toolkit/widgets/push_button.h"
#include "uefi/protocol/simple_text_in.h"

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

// --- Composite buttons ---------------------------------------------------------------------

#define COMPOSITE_ENTRIES 3
#define COMPOSITE_REPORT_CHARS 48

// One favourite entry: its name for the report line and the status line, and its button.
// The entry's binding is its record.
typedef struct {
  const CHAR16 *Name;
  const CHAR16 *Text;
  UINT16 IconId;  // an icon left of the text, 0 none
  CCompositeButton *Button;
  BOOLEAN Deleted;
} COMPOSITE_ENTRY;

// What the screen keeps of its entries (pool, the screen's Data; freed at release).
typedef struct {
  COMPOSITE_ENTRY Entries[COMPOSITE_ENTRIES];
  GALLERY_SCREEN *Screen;
  CWidget *Fallback;  // takes the focus when the last entry went
  CTextElement *Report;
  CHAR16 ReportText[COMPOSITE_REPORT_CHARS];
} COMPOSITE_STATE;

COMPOSITE_STATE *gComposite = nullptr;

const COMPOSITE_ENTRY kEntries[COMPOSITE_ENTRIES] = {
    {u"CPU Ratio", u"Favourite: CPU Ratio", 522, nullptr, FALSE},
    {u"Memory Profile", u"Favourite: Memory Profile", 0, nullptr, FALSE},
    {u"Fan Mode", u"Favourite: Fan Mode", 0, nullptr, FALSE},
};

// The delete icon and its look while the pointer is on it (the packaged "collapse" images).
#define ENTRY_DELETE_ICON 525
#define ENTRY_DELETE_ZONE_ICON 526

// The report line: the verb, then the entry's name, cut to the line's room.
VOID ShowReport(COMPOSITE_STATE *State, const CHAR16 *Verb, const CHAR16 *Name) {
  const CHAR16 *Words[] = {Verb, Name};
  UINT32 At = 0;
  for (const CHAR16 *Word : Words) {
    while (Word != nullptr && *Word != 0 && At + 1 < COMPOSITE_REPORT_CHARS) State->ReportText[At++] = *Word++;
  }
  State->ReportText[At] = 0;
  if (State->Report != nullptr) State->Report->LayoutText(State->ReportText);
}

// A deleted entry hides and leaves the focus chain (now and whenever the screen is shown
// again); the focus goes to the next entry left, else to the fallback.
VOID RemoveEntry(COMPOSITE_STATE *State, COMPOSITE_ENTRY *Entry) {
  Entry->Deleted = TRUE;
  CWidget *Visual = Entry->Button->Widget;
  Entry->Button->SetState(WIDGET_STATE_HIDDEN);
  GALLERY_SCREEN *Screen = State->Screen;
  UINT32 Kept = 0;
  for (UINT32 i = 0; i < Screen->TargetCount; i++) {
    if (Screen->Targets[i] != Visual) Screen->Targets[Kept++] = Screen->Targets[i];
  }
  Screen->TargetCount = Kept;
  CEventLoop *Loop = GetEventLoop();
  Loop->RegisterFocusTarget(Visual, FALSE);
  CWidget *Next = State->Fallback;
  const UINT32 Index = (UINT32)(Entry - State->Entries);
  for (UINT32 Step = 1; Step < COMPOSITE_ENTRIES; Step++) {
    COMPOSITE_ENTRY *Other = &State->Entries[(Index + Step) % COMPOSITE_ENTRIES];
    if (!Other->Deleted && Other->Button != nullptr) {
      Next = Other->Button->Widget;
      break;
    }
  }
  if (Next != nullptr) Loop->SetFocusWidget(Next);
}

// The column that holds the entries: UP and DOWN, which an entry sends up as commands,
// move the focus to the entry above or below that is still there.
class CEntryColumn final : public CElement {
 public:
  VOID OnCommand(UINT32 Code) override {
    COMPOSITE_STATE *State = gComposite;
    if (State == nullptr || (Code != WIDGET_CMD_UP && Code != WIDGET_CMD_DOWN)) return;
    CWidget *Focused = GetInputRouter()->FocusManager->GetFocusedWidget();
    INT32 At = -1;
    for (UINT32 i = 0; i < COMPOSITE_ENTRIES; i++) {
      if (State->Entries[i].Button != nullptr && State->Entries[i].Button->Widget == Focused) At = (INT32)i;
    }
    if (At < 0) return;
    const INT32 Step = Code == WIDGET_CMD_DOWN ? 1 : -1;
    for (INT32 i = At + Step; i >= 0 && i < COMPOSITE_ENTRIES; i += Step) {
      COMPOSITE_ENTRY *Entry = &State->Entries[i];
      if (!Entry->Deleted && Entry->Button != nullptr) {
        GetEventLoop()->SetFocusWidget(Entry->Button->Widget);
        return;
      }
    }
  }
};

// The owner's side of the entries: event 9 with 3 activates, with 0 deletes.
VOID OnEntryEvent(VOID *Binding, INT32 *EventCode, VOID *Data) {
  COMPOSITE_STATE *State = gComposite;
  if (State == nullptr || EventCode == nullptr || Data == nullptr || *EventCode != WIDGET_EVENT_ACTIVATE) return;
  COMPOSITE_ENTRY *Entry = nullptr;
  for (UINT32 i = 0; i < COMPOSITE_ENTRIES; i++) {
    if (Binding == &State->Entries[i]) Entry = &State->Entries[i];
  }
  if (Entry == nullptr || Entry->Deleted || Entry->Button == nullptr) return;
  const INT32 Action = *(const INT32 *)Data;
  KEY_RECORD *Key = &GetEventLoop()->KeyRecord;
  if (Action == COMPOSITE_ACTION_ACTIVATE) {
    // The frame's key listener sees every key after the entry took it: the F4 spent here
    // must not also switch to screen 4.
    if (Key->ScanCode == SCAN_F4) Key->ScanCode = 0;
    ShowReport(State, u"Activated: ", Entry->Name);
  } else if (Action == COMPOSITE_ACTION_DELETE) {
    ShowReport(State, u"Deleted: ", Entry->Name);
    RemoveEntry(State, Entry);
  }
}

// One entry: the gallery's button looks, the delete icons, the label left in the entry;
// with an icon, the icon left of the text and the entry as wide as both.
CCompositeButton *AddEntry(CWidget *Parent, GALLERY_SCREEN *Screen, COMPOSITE_ENTRY *Entry, INT32 X, INT32 Y) {
  CCompositeButton *Button = new CCompositeButton(Parent);
  if (Button == nullptr) return nullptr;
  if (Button->Widget == nullptr) {
    Button->DeletingDestructor(1);
    return nullptr;
  }
  PROPERTY_RECORD *List = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  GalleryAppendU32(&List, PROP_X, (UINT32)GalleryX(X), &Status);
  GalleryAppendU32(&List, PROP_Y, (UINT32)GalleryY(Y), &Status);
  GalleryAppendU32(&List, PROP_WIDTH, (UINT32)GalleryX(300), &Status);
  GalleryAppendU32(&List, PROP_HEIGHT, (UINT32)GalleryY(28), &Status);
  GalleryAppendU32(&List, PROP_BUTTON_WIDTH, (UINT32)GalleryX(300), &Status);
  GalleryAppendButtonLooks(&List, TRUE, &Status);
  GalleryAppendU32(&List, PROP_FONT_SIZE, 16, &Status);
  GalleryAppendFlag(&List, PROP_BUTTON_LABEL_VALIGN, WIDGET_ALIGN_CENTRE, &Status);
  GalleryAppendU16(&List, PROP_COMPOSITE_DELETE_ICON, ENTRY_DELETE_ICON, &Status);
  GalleryAppendU16(&List, PROP_COMPOSITE_DELETE_ZONE_ICON, ENTRY_DELETE_ZONE_ICON, &Status);
  if (Entry->IconId != 0) {
    GalleryAppendFlag(&List, PROP_BUTTON_LAYOUT, BUTTON_LAYOUT_ICON_LEFT, &Status);
    GalleryAppendFlag(&List, PROP_BUTTON_AREA_AUTO_SIZE, 1, &Status);
    GalleryAppendU32(&List, PROP_BUTTON_ICON_SIZE, (UINT32)GalleryY(24), &Status);
    for (UINT32 Look = 0; Look < 5; Look++) GalleryAppendU16(&List, PROP_ICON_ID + Look, Entry->IconId, &Status);
  } else {
    GalleryAppendU32(&List, PROP_BUTTON_LABEL_X, (UINT32)GalleryX(8), &Status);
  }
  if (EFI_ERROR(Status)) {
    FreeWidgetProperties(&List);
    Button->SetWidget(nullptr);
    return nullptr;
  }
  if (!GalleryKeepProperties(List)) {
    Button->SetWidget(nullptr);
    return nullptr;
  }
  Button->ApplyProperties(List);
  Button->SetState(WIDGET_STATE_NORMAL);
  Button->SetBinding(Entry);
  Button->SetActivateCallback(OnEntryEvent);
  // The value text as the front end gives it: a pool copy the entry takes over.
  UINTN Units = 0;
  while (Entry->Text[Units] != 0) Units++;
  CHAR16 *Value = (CHAR16 *)AllocateCopyPool((Units + 1) * sizeof(CHAR16), Entry->Text);
  if (Value != nullptr) {
    Button->SetValueKind(VALUE_KIND_TEXT);
    Button->SetValueText(Value, Units);
  }
  // An entry sized to its icon and text has its delete icon over the text's end: this one
  // gets room for it.
  if (Entry->IconId != 0) {
    Button->Widget->SetWidth(Button->Widget->GetWidth() + GalleryX(16));
    Button->PlaceDeleteIcon();
  }
  Button->RefreshColors();
  CWidget *Visual = Button->Widget;
  Button->SetWidget(nullptr);
  GalleryAddFocusTarget(Screen, Visual, Entry->Name);
  Entry->Button = Button;
  return Button;
}

VOID ReleaseComposite(GALLERY *G) {
  GALLERY_SCREEN *Screen = gComposite != nullptr ? gComposite->Screen : nullptr;
  if (Screen != nullptr) FreeAndNullPointer(&Screen->Data);
  gComposite = nullptr;
}

// The entries' column in the free area at the bottom of the screen (design y 470-590).
EFI_STATUS BuildCompositeEntries(GALLERY_SCREEN *Screen, CWidget *Fallback) {
  CWidget *Panel = Screen->Panel;
  COMPOSITE_STATE *State = (COMPOSITE_STATE *)AllocateZeroedPoolBuffer(sizeof(COMPOSITE_STATE));
  if (State == nullptr) return EFI_OUT_OF_RESOURCES;
  Screen->Data = State;
  Screen->OnRelease = ReleaseComposite;
  gComposite = State;
  State->Screen = Screen;
  State->Fallback = Fallback;
  if (GalleryAddLabel(Panel, 16, 470, 992, 24,
                      u"Composite buttons: F4 or the middle button activates, DEL or a click on the icon at the right "
                      u"deletes, UP and DOWN move",
                      TEXT_COLOUR, 16) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CEntryColumn *ColumnElement = new CEntryColumn();
  if (ColumnElement == nullptr) return EFI_OUT_OF_RESOURCES;
  CWidget *Column = GalleryAddWidget(Panel, 16, 498, 320, 92, 0, ColumnElement);
  if (Column == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINT32 i = 0; i < COMPOSITE_ENTRIES; i++) {
    State->Entries[i] = kEntries[i];
    if (AddEntry(Column, Screen, &State->Entries[i], 0, (INT32)i * 31) == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  State->Report = GalleryAddLabel(Panel, 340, 498, 400, 28, State->ReportText, TEXT_COLOUR, 20);
  if (State->Report == nullptr) return EFI_OUT_OF_RESOURCES;
  ShowReport(State, u"Last action: ", u"none");
  return EFI_SUCCESS;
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
  PROPERTY_RECORD *List = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  GalleryAppendU32(&List, PROP_X, (UINT32)GalleryX(X), &Status);
  GalleryAppendU32(&List, PROP_Y, (UINT32)GalleryY(Y), &Status);
  GalleryAppendU32(&List, PROP_WIDTH, (UINT32)GalleryX(Width), &Status);
  GalleryAppendU32(&List, PROP_HEIGHT, (UINT32)GalleryY(Height), &Status);
  GalleryAppendU32(&List, PROP_BUTTON_WIDTH, (UINT32)GalleryX(Width), &Status);
  GalleryAppendButtonLooks(&List, TRUE, &Status);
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
  return BuildCompositeEntries(Screen, Press->Widget);
}
