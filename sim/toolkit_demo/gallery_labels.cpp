// The gallery's Labels screen: text labels, selectable rows and option lists.
//
// Left: text labels sized to their text, one of fixed height 40, three alignments in
// boxes of the same width, a label whose clicks are counted (event 32) and a disabled one.
// Middle: a column of selectable rows; ENTER on one (or a click) shows which was
// activated. Right: an option list of twelve options (the sixth in the colours of its
// colour code) and a list of three options whose third is a status markup, so it shows two
// rows. UP, DOWN, PGUP, PGDN, HOME and END move the highlight, + and - step the choice,
// ENTER chooses, a click on a row chooses it; the line under the lists shows the last
// choice. TAB walks the screen's widgets; UP and DOWN do so outside the lists.
#include "sim/toolkit_demo/gallery.h"

#include <string.h>

#include "common/pool.h"
#include "common/strings.h"
#include "toolkit/event_loop.h"
#include "toolkit/input_router.h"
#include "toolkit/widgets/option_list.h"

namespace {

#define TEXT_COLOUR 0xFFF0F0F0u
#define DIM_COLOUR 0xFF8088A0u
#define BOX_COLOUR 0xFF2D3A52u
#define FOCUS_COLOUR 0xFFFFA000u
#define FOCUS_TEXT 0xFF1A1A1Au
#define HOVER_COLOUR 0xFF3A4A66u
#define HOVER_FOCUS_COLOUR 0xFFFFC850u

#define BIG_OPTIONS 12
#define SMALL_OPTIONS 3
#define ITEM_ROWS 4
#define MAX_ORDER 16

const CHAR16 *const kBigNames[BIG_OPTIONS] = {
    u"Option 1", u"Option 2", u"Option 3",  u"Option 4",  u"Option 5",  u"Option 6",
    u"Option 7", u"Option 8", u"Option 9", u"Option 10", u"Option 11", u"Option 12"};
// What the big list's options carry: the sixth begins with a colour code giving its row
// dark text on gold and using the code's eight characters only.
const CHAR16 *const kBigTexts[BIG_OPTIONS] = {
    u"Option 1", u"Option 2", u"Option 3", u"Option 4", u"Option 5",
    u"[:C 08 FF1A1A1A FFFFC850 Option 6 (not shown)",
    u"Option 7", u"Option 8", u"Option 9", u"Option 10", u"Option 11", u"Option 12"};
const CHAR16 *const kSmallTexts[SMALL_OPTIONS] = {u"Enabled", u"Disabled", u"[:Firmware  ] status line"};
const CHAR16 *const kItemNames[ITEM_ROWS] = {u"Item A", u"Item B", u"Item C", u"Item D"};

// Bindings the widgets report with (their addresses tell the owner who reported).
UINT32 gBigBinding[2] = {0, 0x4C31};
UINT32 gSmallBinding[2] = {0, 0x4C32};
UINT32 gClickBinding[2] = {0, 0x4C33};
UINT32 gItemBindings[ITEM_ROWS][2] = {{0, 0x4C41}, {0, 0x4C42}, {0, 0x4C43}, {0, 0x4C44}};

// The screen's own state (pool), given back when the gallery ends.
typedef struct {
  DATA_ITEM_OPTION_LIST_RECORD *Big;
  DATA_ITEM_OPTION_LIST_RECORD *Small;
  CTextLabel *Chosen;
  CTextLabel *Activated;
  CTextLabel *Clicks;
  UINT32 ClickCount;
  CWidget *BigList;
  CWidget *Order[MAX_ORDER];  // the TAB order
  UINT32 OrderCount;
} LABELS_STATE;

LABELS_STATE *gState = nullptr;
GALLERY_SCREEN *gScreen = nullptr;

// Shows Prefix followed by Name (or a number when Name is null) in Label.
VOID ShowLine(CTextLabel *Label, const CHAR16 *Prefix, const CHAR16 *Name, UINT32 Number) {
  if (Label == nullptr) return;
  CHAR16 Line[64];
  UINTN At = 0;
  for (UINTN i = 0; Prefix[i] != 0 && At < 40; i++) Line[At++] = Prefix[i];
  if (Name != nullptr) {
    for (UINTN i = 0; Name[i] != 0 && At < 62; i++) Line[At++] = Name[i];
  } else {
    CHAR16 Digits[12];
    UINTN Count = 0;
    do {
      Digits[Count++] = (CHAR16)(u'0' + Number % 10);
      Number /= 10;
    } while (Number != 0 && Count < ARRAY_SIZE(Digits));
    while (Count != 0 && At < 62) Line[At++] = Digits[--Count];
  }
  Line[At] = 0;
  CHAR16 *Copy = (CHAR16 *)AllocateCopyPool((At + 1) * sizeof(CHAR16), Line);
  if (Copy != nullptr) Label->SetValueText(Copy, At);
}

// The owner's side of the two lists: event 9 with the chosen index, 13 when dismissed.
VOID OnListReport(VOID *Binding, INT32 *EventCode, VOID *Data) {
  if (gState == nullptr || EventCode == nullptr) return;
  if (*EventCode == WIDGET_EVENT_LIST_DISMISSED) {
    ShowLine(gState->Chosen, u"Chosen: ", u"dismissed", 0);
    return;
  }
  if (*EventCode != WIDGET_EVENT_ACTIVATE || Data == nullptr) return;
  UINT32 Index = *(const UINT32 *)Data;
  if (Binding == gBigBinding && Index < BIG_OPTIONS) ShowLine(gState->Chosen, u"Chosen: ", kBigNames[Index], 0);
  if (Binding == gSmallBinding && Index < SMALL_OPTIONS) ShowLine(gState->Chosen, u"Chosen: ", kSmallTexts[Index], 0);
}

VOID OnItemReport(VOID *Binding, INT32 *EventCode, VOID *Data) {
  if (gState == nullptr || EventCode == nullptr || *EventCode != WIDGET_EVENT_ACTIVATE) return;
  for (UINT32 i = 0; i < ITEM_ROWS; i++) {
    if (Binding == gItemBindings[i]) ShowLine(gState->Activated, u"Activated: ", kItemNames[i], 0);
  }
}

VOID OnLabelClicked(VOID *Binding, INT32 *EventCode, VOID *Data) {
  if (gState == nullptr || EventCode == nullptr || *EventCode != WIDGET_EVENT_LABEL_CLICKED) return;
  gState->ClickCount++;
  ShowLine(gState->Clicks, u"Label clicks: ", nullptr, gState->ClickCount);
}

// Moves the focus along the screen's TAB order from the focused widget.
VOID StepFocus(INT32 Direction) {
  if (gState == nullptr || gState->OrderCount == 0) return;
  CWidget *Focused = GetInputRouter()->FocusManager->GetFocusedWidget();
  UINT32 At = 0;
  for (UINT32 i = 0; i < gState->OrderCount; i++) {
    if (gState->Order[i] == Focused) At = i;
  }
  const UINT32 Count = gState->OrderCount;
  At = Direction > 0 ? (At + 1) % Count : (At + Count - 1) % Count;
  GetEventLoop()->SetFocusWidget(gState->Order[At]);
  GalleryRefreshStatus();
}

// The element of the widget that holds the screen's widgets: TAB (a key nobody consumed,
// or the command the widgets send up) walks the order, UP and DOWN step it outside the
// lists.
class CLabelsHolder final : public CElement {
 public:
  BOOLEAN HandleKey(UINT32 Action) override {
    if (Action == ACTION_NEXT_ITEM) {
      StepFocus(1);
      return TRUE;
    }
    return FALSE;
  }
  VOID OnCommand(UINT32 Code) override {
    if (Code == WIDGET_CMD_TAB || Code == WIDGET_CMD_DOWN) StepFocus(1);
    if (Code == WIDGET_CMD_UP) StepFocus(-1);
  }
};

VOID AddToOrder(CWidget *Widget) {
  if (gState != nullptr && Widget != nullptr && gState->OrderCount < MAX_ORDER) gState->Order[gState->OrderCount++] = Widget;
}

// The colours of the looks every widget of the screen shares.
VOID AppendLooks(PROPERTY_RECORD **List, UINT32 Background, EFI_STATUS *Status) {
  GalleryAppendU32(List, PROP_TEXT_COLOR, TEXT_COLOUR, Status);
  GalleryAppendU32(List, PROP_BACKGROUND_COLOR, Background, Status);
  GalleryAppendU32(List, PROP_FOCUSED_TEXT_COLOR, FOCUS_TEXT, Status);
  GalleryAppendU32(List, PROP_FOCUSED_BACKGROUND_COLOR, FOCUS_COLOUR, Status);
  GalleryAppendU32(List, PROP_HOVER_TEXT_COLOR, TEXT_COLOUR, Status);
  GalleryAppendU32(List, PROP_HOVER_BACKGROUND_COLOR, HOVER_COLOUR, Status);
  GalleryAppendU32(List, PROP_HOVER_FOCUSED_TEXT_COLOR, FOCUS_TEXT, Status);
  GalleryAppendU32(List, PROP_HOVER_FOCUSED_BACKGROUND_COLOR, HOVER_FOCUS_COLOUR, Status);
  GalleryAppendU32(List, PROP_DISABLED_TEXT_COLOR, DIM_COLOUR, Status);
  GalleryAppendU32(List, PROP_DISABLED_BACKGROUND_COLOR, 0xFF262C38u, Status);
}

// Applies a finished property list (kept until the end); false when it could not be.
BOOLEAN ApplyKept(CWidgetBase *Widget, PROPERTY_RECORD *List, EFI_STATUS Status) {
  if (EFI_ERROR(Status)) {
    FreeWidgetProperties(&List);
    return FALSE;
  }
  if (!GalleryKeepProperties(List)) return FALSE;
  Widget->ApplyProperties(List);
  return TRUE;
}

// A text label at the design geometry (Height 0 with AutoSize: sized to its text), in
// the alignment, showing Text. Null when the pool is exhausted.
CTextLabel *AddTextLabel(CWidget *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, UINT16 Fixed, UINT8 AutoSize,
                         UINT8 Align, UINT32 Background, const CHAR16 *Text, UINT8 Focusable) {
  CTextLabel *Label = new CTextLabel(Parent);
  if (Label == nullptr) return nullptr;
  if (Label->Widget == nullptr) {
    Label->DeletingDestructor(1);
    return nullptr;
  }
  PROPERTY_RECORD *List = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  GalleryAppendU32(&List, PROP_X, (UINT32)GalleryX(X), &Status);
  GalleryAppendU32(&List, PROP_Y, (UINT32)GalleryY(Y), &Status);
  GalleryAppendU32(&List, PROP_WIDTH, (UINT32)GalleryX(Width), &Status);
  if (Height != 0) GalleryAppendU32(&List, PROP_HEIGHT, (UINT32)GalleryY(Height), &Status);
  AppendLooks(&List, Background, &Status);
  GalleryAppendU32(&List, PROP_FONT_SIZE, (UINT32)GalleryY(18), &Status);
  GalleryAppendFlag(&List, PROP_AUTO_HEIGHT, 1, &Status);
  GalleryAppendFlag(&List, PROP_AUTO_WIDTH, AutoSize, &Status);
  GalleryAppendFlag(&List, PROP_LABEL_ALIGN, Align, &Status);
  GalleryAppendFlag(&List, PROP_FOCUSABLE, Focusable, &Status);
  if (Fixed != 0) GalleryAppendU16(&List, PROP_LABEL_HEIGHT, (UINT16)GalleryY(Fixed), &Status);
  if (!ApplyKept(Label, List, Status)) {
    Label->SetWidget(nullptr);
    return nullptr;
  }
  Label->SetValueKind(VALUE_KIND_TEXT);
  Label->SetState(WIDGET_STATE_NORMAL);
  ShowLine(Label, Text, u"", 0);
  // The visual widget holds the label from here on.
  Label->SetWidget(nullptr);
  return Label;
}

// An option-list record over the texts (pool; the texts are the screen's constants).
DATA_ITEM_OPTION_LIST_RECORD *MakeRecord(const CHAR16 *const *Texts, UINT8 Count) {
  DATA_ITEM_OPTION_LIST_RECORD *Record =
      (DATA_ITEM_OPTION_LIST_RECORD *)AllocateZeroedPoolBuffer(sizeof(DATA_ITEM_OPTION_LIST_RECORD));
  if (Record == nullptr) return nullptr;
  Record->Options = (DATA_ITEM_OPTION_RECORD *)AllocateZeroedPoolBuffer(Count * sizeof(DATA_ITEM_OPTION_RECORD));
  if (Record->Options == nullptr) {
    FreePoolBuffer(Record);
    return nullptr;
  }
  Record->Kind = DATA_ITEM_OPTION_LIST;
  Record->Count = Count;
  for (UINT8 i = 0; i < Count; i++) {
    Record->Options[i].Kind = DATA_ITEM_OPTION;
    Record->Options[i].ValueKind = VALUE_KIND_TEXT;
    Record->Options[i].Text = (CHAR16 *)Texts[i];
  }
  return Record;
}

VOID FreeRecord(DATA_ITEM_OPTION_LIST_RECORD **Record) {
  if (*Record == nullptr) return;
  FreeAndNullPointer(&(*Record)->Options);
  FreeAndNullPointer(Record);
}

// An option list at the design position and width bound to Record, reporting with
// Binding. Null when the pool is exhausted.
COptionList *AddOptionList(CWidget *Parent, INT32 X, INT32 Y, INT32 Width, DATA_ITEM_OPTION_LIST_RECORD *Record,
                           VOID *Binding) {
  COptionList *List = new COptionList(Parent);
  if (List == nullptr) return nullptr;
  if (List->Widget == nullptr) {
    List->DeletingDestructor(1);
    return nullptr;
  }
  PROPERTY_RECORD *Props = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  GalleryAppendU32(&Props, PROP_X, (UINT32)GalleryX(X), &Status);
  GalleryAppendU32(&Props, PROP_Y, (UINT32)GalleryY(Y), &Status);
  GalleryAppendU32(&Props, PROP_WIDTH, (UINT32)GalleryX(Width), &Status);
  GalleryAppendU32(&Props, PROP_FONT_SIZE, (UINT32)GalleryY(18), &Status);
  GalleryAppendFlag(&Props, PROP_FOCUSABLE, 1, &Status);
  GalleryAppendU32(&Props, PROP_OPTION_LIST_TEXT_COLOR, TEXT_COLOUR, &Status);
  GalleryAppendU32(&Props, PROP_OPTION_LIST_FOCUSED_TEXT_COLOR, FOCUS_TEXT, &Status);
  GalleryAppendU32(&Props, PROP_OPTION_LIST_FOCUSED_BACKGROUND_COLOR, FOCUS_COLOUR, &Status);
  GalleryAppendU32(&Props, PROP_OPTION_LIST_HOVER_TEXT_COLOR, TEXT_COLOUR, &Status);
  GalleryAppendU32(&Props, PROP_OPTION_LIST_HOVER_BACKGROUND_COLOR, HOVER_COLOUR, &Status);
  GalleryAppendU32(&Props, PROP_OPTION_ITEM_COLOR_FIRST + OPTION_ITEM_HOVER_FOCUSED_TEXT, FOCUS_TEXT, &Status);
  GalleryAppendU32(&Props, PROP_OPTION_ITEM_COLOR_FIRST + OPTION_ITEM_HOVER_FOCUSED_BACKGROUND, HOVER_FOCUS_COLOUR,
                   &Status);
  if (!ApplyKept(List, Props, Status)) {
    List->SetWidget(nullptr);
    return nullptr;
  }
  List->SetState(WIDGET_STATE_NORMAL);
  List->SetBinding(Binding);
  List->SetActivateCallback(OnListReport);
  List->BindDataItem(Record);
  List->SetWidget(nullptr);
  return List;
}

VOID FocusBigList(GALLERY *G) {
  if (gState != nullptr && gState->BigList != nullptr) GetEventLoop()->SetFocusWidget(gState->BigList);
}

VOID ReleaseLabels(GALLERY *G) {
  if (gScreen != nullptr) {
    LABELS_STATE *State = (LABELS_STATE *)gScreen->Data;
    if (State != nullptr) {
      FreeRecord(&State->Big);
      FreeRecord(&State->Small);
      FreePoolBuffer(State);
    }
    gScreen->Data = nullptr;
  }
  gScreen = nullptr;
  gState = nullptr;
}

}  // namespace

EFI_STATUS BuildLabelsScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen) {
  LABELS_STATE *State = (LABELS_STATE *)AllocateZeroedPoolBuffer(sizeof(LABELS_STATE));
  if (State == nullptr) return EFI_OUT_OF_RESOURCES;
  Screen->Data = State;
  gScreen = Screen;
  Screen->OnRelease = ReleaseLabels;
  Screen->OnShow = FocusBigList;
  gState = State;
  State->Big = MakeRecord(kBigTexts, BIG_OPTIONS);
  State->Small = MakeRecord(kSmallTexts, SMALL_OPTIONS);
  if (State->Big == nullptr || State->Small == nullptr) return EFI_OUT_OF_RESOURCES;

  CLabelsHolder *HolderElement = new CLabelsHolder();
  if (HolderElement == nullptr) return EFI_OUT_OF_RESOURCES;
  CWidget *Holder = GalleryAddWidget(Screen->Panel, 0, 0, 1024, 600, 0, HolderElement);
  if (Holder == nullptr) return EFI_OUT_OF_RESOURCES;

  // --- Text labels -----------------------------------------------------------------------
  if (GalleryAddLabel(Holder, 16, 0, 460, 24, u"Text labels", TEXT_COLOUR, 18) == nullptr) return EFI_OUT_OF_RESOURCES;
  CTextLabel *Auto = AddTextLabel(Holder, 16, 32, 300, 0, 0, 1, 0, BOX_COLOUR, u"Auto-sized label", 1);
  CTextLabel *Fixed = AddTextLabel(Holder, 16, 72, 300, 0, 40, 0, 0, BOX_COLOUR, u"Fixed height 40", 1);
  CTextLabel *Left = AddTextLabel(Holder, 16, 124, 300, 0, 30, 0, 0, BOX_COLOUR, u"Left aligned", 0);
  CTextLabel *Centre = AddTextLabel(Holder, 16, 162, 300, 0, 30, 0, 1, BOX_COLOUR, u"Centred", 0);
  CTextLabel *Right = AddTextLabel(Holder, 16, 200, 300, 0, 30, 0, 2, BOX_COLOUR, u"Right aligned", 0);
  CTextLabel *Click = AddTextLabel(Holder, 16, 252, 200, 0, 36, 0, 1, HOVER_COLOUR, u"Click me", 1);
  State->Clicks = AddTextLabel(Holder, 232, 252, 240, 0, 36, 0, 0, 0, u"Label clicks: 0", 0);
  CTextLabel *Disabled = AddTextLabel(Holder, 16, 304, 300, 0, 36, 0, 0, BOX_COLOUR, u"Disabled label", 1);
  if (Auto == nullptr || Fixed == nullptr || Left == nullptr || Centre == nullptr || Right == nullptr ||
      Click == nullptr || State->Clicks == nullptr || Disabled == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Click->SetBinding(gClickBinding);
  Click->SetActivateCallback(OnLabelClicked);
  Click->Widget->SetAcceptsPointer(1);
  Disabled->SetState(WIDGET_STATE_DISABLED);
  Disabled->Widget->SetAcceptsPointer(1);
  GalleryAddFocusTarget(Screen, Auto->Widget, u"Auto-sized label");
  GalleryAddFocusTarget(Screen, Fixed->Widget, u"Fixed height label");
  GalleryAddFocusTarget(Screen, Click->Widget, u"Click me");
  AddToOrder(Auto->Widget);
  AddToOrder(Fixed->Widget);
  AddToOrder(Click->Widget);
  if (GalleryAddLabel(Holder, 16, 372, 460, 28, u"Clicks count on the label above, not on the disabled one", DIM_COLOUR,
                      14) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }

  // --- Selectable rows ------------------------------------------------------------------
  if (GalleryAddLabel(Holder, 500, 0, 220, 24, u"Selectable items", TEXT_COLOUR, 18) == nullptr)
    return EFI_OUT_OF_RESOURCES;
  CWidget *Column = GalleryAddPlain(Holder, 500, 32, 220, 4 * 40, BOX_COLOUR);
  if (Column == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINT32 i = 0; i < ITEM_ROWS; i++) {
    CSelectableItem *Item = CreateSelectableItem(Column);
    if (Item == nullptr) return EFI_OUT_OF_RESOURCES;
    PROPERTY_RECORD *List = nullptr;
    EFI_STATUS Status = EFI_SUCCESS;
    GalleryAppendU32(&List, PROP_Y, (UINT32)GalleryY(4 + (INT32)i * 40), &Status);
    AppendLooks(&List, 0, &Status);
    GalleryAppendU32(&List, PROP_FONT_SIZE, (UINT32)GalleryY(18), &Status);
    GalleryAppendU16(&List, PROP_LABEL_HEIGHT, (UINT16)GalleryY(34), &Status);
    if (!ApplyKept(Item, List, Status)) {
      Item->SetWidget(nullptr);
      return EFI_OUT_OF_RESOURCES;
    }
    Item->SetValueKind(VALUE_KIND_TEXT);
    Item->SetState(WIDGET_STATE_NORMAL);
    Item->SetBinding(gItemBindings[i]);
    Item->SetActivateCallback(OnItemReport);
    ShowLine(Item, kItemNames[i], u"", 0);
    CWidget *Visual = Item->Widget;
    Item->SetWidget(nullptr);
    GalleryAddFocusTarget(Screen, Visual, kItemNames[i]);
    AddToOrder(Visual);
  }
  State->Activated = AddTextLabel(Holder, 500, 204, 220, 0, 30, 0, 0, 0, u"Activated: none", 0);
  if (State->Activated == nullptr) return EFI_OUT_OF_RESOURCES;
  if (GalleryAddLabel(Holder, 500, 240, 220, 48, u"ENTER or a click activates", DIM_COLOUR,
                      14) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }

  // --- Option lists ---------------------------------------------------------------------
  if (GalleryAddLabel(Holder, 740, 0, 268, 24, u"Option list (12 options)", TEXT_COLOUR, 18) == nullptr)
    return EFI_OUT_OF_RESOURCES;
  COptionList *Big = AddOptionList(Holder, 740, 32, 268, State->Big, gBigBinding);
  if (Big == nullptr) return EFI_OUT_OF_RESOURCES;
  State->BigList = Big->Widget;
  const INT32 BigBottom = 32 + Big->Widget->GetHeight();
  State->Chosen = AddTextLabel(Holder, 740, BigBottom + 6, 268, 0, 30, 0, 0, 0, u"Chosen: none", 0);
  if (State->Chosen == nullptr) return EFI_OUT_OF_RESOURCES;
  if (GalleryAddLabel(Holder, 740, BigBottom + 40, 268, 24, u"Status markup list (2 rows)", TEXT_COLOUR, 18) == nullptr)
    return EFI_OUT_OF_RESOURCES;
  COptionList *Small = AddOptionList(Holder, 740, BigBottom + 70, 268, State->Small, gSmallBinding);
  if (Small == nullptr) return EFI_OUT_OF_RESOURCES;
  GalleryAddFocusTarget(Screen, Big->Widget, u"Option list");
  GalleryAddFocusTarget(Screen, Small->Widget, u"Status list");
  AddToOrder(Big->Widget);
  AddToOrder(Small->Widget);
  if (GalleryAddLabel(Holder, 16, 560, 992, 24,
                      u"Lists: UP DOWN PGUP PGDN HOME END move, + and - choose the next or previous, ENTER or a "
                      u"click chooses, ESC leaves the gallery",
                      DIM_COLOUR, 14) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}
