// The gallery's Drag screen: the drag-reorder containers.
//
// Left, a vertical drag list of twelve panels ("Panel 1" to "Panel 12") that the pointer
// drags to new places; the line "Order: ..." shows the order the list reports after each
// drop (the panels' ids are their numbers). Right, a horizontal strip of five tiles with
// its own report line, and a grid of eight tiles that swap when one is dragged over the
// middle of another. UP and DOWN move the focus along the column, LEFT and RIGHT along the
// strip and the grid; HOME and END go to the first and the last focus target.
#include "sim/toolkit_demo/gallery.h"

#include "toolkit/data_items.h"
#include "toolkit/widgets/drag_containers.h"

namespace {

#define TEXT_COLOUR 0xFFF0F0F0u
#define LIST_COLOUR 0xFF263248u
#define ITEM_COLOUR 0xFF3A4A66u
#define ITEM_BORDER 0xFF6A7C9Au
#define ITEM_FOCUS_BORDER 0xFFF2B700u
#define COLUMN_PANELS 12
#define STRIP_TILES 5
#define GRID_TILES 8
#define REPORT_CHARS 64

// One list's report line: the owner's binding points here.
typedef struct {
  CScrollListContainer *List;
  CTextElement *Label;
  const CHAR16 *Prefix;
  BOOLEAN Letters;  // ids shown as A, B, ... rather than numbers
  CHAR16 Text[REPORT_CHARS];
} DRAG_REPORT_LINE;

#define DRAG_PROPERTY_LISTS 3

typedef struct {
  // The containers' property lists, kept here (the widgets point at them) and freed once
  // every widget is gone.
  PROPERTY_RECORD *Lists[DRAG_PROPERTY_LISTS];
  UINT32 ListCount;
  DRAG_REPORT_LINE Column;
  DRAG_REPORT_LINE Strip;
  CHAR16 Names[COLUMN_PANELS + STRIP_TILES + GRID_TILES][12];
} DRAG_SCREEN_STATE;

// A widget item whose border shows the keyboard focus.
class CGalleryDragItem : public CWidgetBase {
 public:
  explicit CGalleryDragItem(CWidget *Parent) : CWidgetBase(Parent) {}
  VOID OnFocusIn() override {
    CWidgetBase::OnFocusIn();
    RefreshColors();
  }
  VOID OnFocusOut() override {
    CWidgetBase::OnFocusOut();
    RefreshColors();
  }
  VOID DeletingDestructor(UINT32 Flags) override {
    this->~CGalleryDragItem();
    if ((Flags & 1) != 0) FreePoolBuffer(this);
  }

 protected:
  ~CGalleryDragItem() override {}
};

// Appends Text at *At (up to the room of the line, which stays terminated).
VOID Append(CHAR16 *Line, UINT32 *At, const CHAR16 *Text) {
  for (UINT32 i = 0; Text[i] != 0 && *At + 1 < REPORT_CHARS; i++) Line[(*At)++] = Text[i];
  Line[*At] = 0;
}

VOID AppendNumber(CHAR16 *Line, UINT32 *At, UINT32 Value) {
  CHAR16 Digits[8];
  UINT32 Count = 0;
  do {
    Digits[Count++] = (CHAR16)(u'0' + Value % 10);
    Value /= 10;
  } while (Value != 0 && Count < 7);
  CHAR16 Text[8];
  for (UINT32 i = 0; i < Count; i++) Text[i] = Digits[Count - 1 - i];
  Text[Count] = 0;
  Append(Line, At, Text);
}

// Writes "<prefix> id id ..." from the ids of the list's children in child order.
VOID ShowOrder(DRAG_REPORT_LINE *Line, const UINT16 *Ids, UINT32 Count) {
  UINT32 At = 0;
  Line->Text[0] = 0;
  Append(Line->Text, &At, Line->Prefix);
  for (UINT32 i = 0; Ids != nullptr && i < Count; i++) {
    Append(Line->Text, &At, u" ");
    if (Line->Letters && Ids[i] >= 1 && Ids[i] <= 26) {
      CHAR16 Letter[2] = {(CHAR16)(u'A' + Ids[i] - 1), 0};
      Append(Line->Text, &At, Letter);
    } else {
      AppendNumber(Line->Text, &At, Ids[i]);
    }
  }
  if (Line->Label != nullptr) Line->Label->LayoutText(Line->Text);
}

// The lists' activate callback: the ids in the new order, as many as the list has children.
VOID OnOrderReported(VOID *Binding, INT32 *EventCode, VOID *Data) {
  DRAG_REPORT_LINE *Line = (DRAG_REPORT_LINE *)Binding;
  if (Line == nullptr || EventCode == nullptr || *EventCode != WIDGET_EVENT_ACTIVATE || Line->List == nullptr) return;
  ShowOrder(Line, (const UINT16 *)Data, Line->List->GetOrderCount());
}

VOID MakeName(CHAR16 *Name, const CHAR16 *Prefix, UINT32 Number, BOOLEAN Letter) {
  UINT32 At = 0;
  for (; Prefix[At] != 0; At++) Name[At] = Prefix[At];
  if (Letter) {
    Name[At++] = (CHAR16)(u'A' + Number - 1);
  } else {
    if (Number >= 10) Name[At++] = (CHAR16)(u'0' + Number / 10);
    Name[At++] = (CHAR16)(u'0' + Number % 10);
  }
  Name[At] = 0;
}

// Configures a container from a property list the screen keeps until the gallery ends.
BOOLEAN Configure(DRAG_SCREEN_STATE *State, CWidgetBase *Container, INT32 X, INT32 Y, INT32 Width, INT32 Height, UINT32 Orientation,
                  UINT32 Margin, UINT32 Gap, BOOLEAN Grid) {
  PROPERTY_RECORD *Properties = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  GalleryAppendU32(&Properties, PROP_X, (UINT32)GalleryX(X), &Status);
  GalleryAppendU32(&Properties, PROP_Y, (UINT32)GalleryY(Y), &Status);
  GalleryAppendU32(&Properties, PROP_WIDTH, (UINT32)GalleryX(Width), &Status);
  GalleryAppendU32(&Properties, PROP_HEIGHT, (UINT32)GalleryY(Height), &Status);
  GalleryAppendU32(&Properties, PROP_BACKGROUND_COLOR, LIST_COLOUR, &Status);
  if (Grid) {
    GalleryAppendU32(&Properties, PROP_MARGIN_LEFT, Margin, &Status);
    GalleryAppendU32(&Properties, PROP_MARGIN_TOP, Margin, &Status);
    GalleryAppendU32(&Properties, PROP_MARGIN_RIGHT, Gap, &Status);
    GalleryAppendU32(&Properties, PROP_MARGIN_BOTTOM, Gap, &Status);
  } else {
    GalleryAppendU32(&Properties, PROP_ORIENTATION, Orientation, &Status);
    GalleryAppendU32(&Properties, PROP_LIST_MARGIN, Margin, &Status);
    GalleryAppendU32(&Properties, PROP_LIST_GAP, Gap, &Status);
  }
  if (EFI_ERROR(Status) || State->ListCount >= DRAG_PROPERTY_LISTS) {
    FreeWidgetProperties(&Properties);
    return FALSE;
  }
  State->Lists[State->ListCount++] = Properties;
  Container->ApplyProperties(Properties);
  Container->Widget->SetHasContent(1);
  return TRUE;
}

CScrollListContainer *AddList(DRAG_SCREEN_STATE *State, CWidget *Panel, INT32 X, INT32 Y, INT32 Width, INT32 Height, UINT32 Orientation,
                              UINT32 Margin, UINT32 Gap, DRAG_REPORT_LINE *Line) {
  CScrollListContainer *List = new CScrollListContainer(Panel);
  if (List == nullptr) return nullptr;
  if (List->Widget == nullptr || List->GetChildParent() == nullptr) {
    List->DeletingDestructor(1);
    return nullptr;
  }
  if (!Configure(State, List, X, Y, Width, Height, Orientation, Margin, Gap, FALSE)) {
    List->SetWidget(nullptr);
    return nullptr;
  }
  Line->List = List;
  List->SetBinding(Line);
  List->SetActivateCallback(OnOrderReported);
  // The visual widget holds the list from here on.
  List->SetWidget(nullptr);
  return List;
}

// An item of the design size under Holder, labelled and made a focus target named Name.
CGalleryDragItem *AddItem(GALLERY_SCREEN *Screen, CWidget *Holder, INT32 Width, INT32 Height, const CHAR16 *Name) {
  CGalleryDragItem *Item = new CGalleryDragItem(Holder);
  if (Item == nullptr) return nullptr;
  CWidget *Visual = Item->Widget;
  if (Visual == nullptr) {
    Item->DeletingDestructor(1);
    return nullptr;
  }
  Visual->SetWidth(GalleryX(Width));
  Visual->SetHeight(GalleryY(Height));
  Visual->SetBackgroundColor(ITEM_COLOUR);
  Visual->SetAuxFlag3(1);
  Item->FrameInset = 1;
  Item->StateColors[WIDGET_LOOK_NORMAL] = ITEM_BORDER;
  Item->StateColors[WIDGET_LOOK_FOCUSED] = ITEM_FOCUS_BORDER;
  Item->StateColors[WIDGET_LOOK_HOVER] = ITEM_BORDER;
  Item->RefreshColors();
  Item->SetFocusable(1);
  Item->SetState(WIDGET_STATE_NORMAL);
  if (GalleryAddLabel(Visual, 12, 0, Width - 24, Height, Name, TEXT_COLOUR, 16) == nullptr) {
    Item->SetWidget(nullptr);
    return nullptr;
  }
  GalleryAddFocusTarget(Screen, Visual, Name);
  Item->SetWidget(nullptr);
  return Item;
}

// Gives the list's children the ids 1..Count (one pool block the list owns from here on).
BOOLEAN NumberItems(CScrollListContainer *List, UINT8 Count) {
  UINTN Bytes = sizeof(DRAG_LIST_ID_RECORD) + Count * sizeof(UINT16);
  DRAG_LIST_ID_RECORD *Record = (DRAG_LIST_ID_RECORD *)AllocateZeroedPoolBuffer(Bytes);
  if (Record == nullptr) return FALSE;
  Record->Kind = DATA_ITEM_OPTION_LIST;
  Record->Count = Count;
  Record->Ids = (UINT16 *)(Record + 1);
  for (UINT8 i = 0; i < Count; i++) Record->Ids[i] = (UINT16)(i + 1);
  List->SetValueText((CHAR16 *)Record, Bytes);
  return TRUE;
}

// Gives back the screen's state once every widget is gone.
VOID ReleaseDragScreen(GALLERY *Gallery) {
  for (UINT32 i = 0; i < TOOLKIT_GALLERY_SCREENS; i++) {
    if (Gallery->Screens[i].OnRelease != ReleaseDragScreen) continue;
    DRAG_SCREEN_STATE *State = (DRAG_SCREEN_STATE *)Gallery->Screens[i].Data;
    if (State != nullptr) {
      for (UINT32 l = 0; l < State->ListCount; l++) FreeWidgetProperties(&State->Lists[l]);
    }
    FreeAndNullPointer(&Gallery->Screens[i].Data);
  }
}

}  // namespace

EFI_STATUS BuildDragScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen) {
  (VOID)Gallery;
  DRAG_SCREEN_STATE *State = (DRAG_SCREEN_STATE *)AllocateZeroedPoolBuffer(sizeof(DRAG_SCREEN_STATE));
  if (State == nullptr) return EFI_OUT_OF_RESOURCES;
  Screen->Data = State;
  Screen->OnRelease = ReleaseDragScreen;
  CWidget *Panel = Screen->Panel;
  if (GalleryAddLabel(Panel, 340, 0, 670, 22, u"Left, a vertical drag list of 12 panels: drag a panel or a tile to reorder.", TEXT_COLOUR,
                      16) == nullptr ||
      GalleryAddLabel(Panel, 340, 22, 670, 22, u"UP/DOWN: the column, LEFT/RIGHT: strip and grid, HOME/END: first/last.",
                      TEXT_COLOUR, 16) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }

  // The column: twelve panels, more than ten on purpose.
  State->Column.Prefix = u"Order:";
  State->Column.Label = GalleryAddLabel(Panel, 340, 52, 670, 24, u"", 0xFFFFD24Au, 18);
  CScrollListContainer *Column = AddList(State, Panel, 16, 0, 300, 580, DRAG_LIST_VERTICAL, 4, 4, &State->Column);
  if (State->Column.Label == nullptr || Column == nullptr) return EFI_OUT_OF_RESOURCES;
  UINT32 Named = 0;
  for (UINT32 i = 0; i < COLUMN_PANELS; i++, Named++) {
    MakeName(State->Names[Named], u"Panel ", i + 1, FALSE);
    if (AddItem(Screen, Column->GetChildParent(), 268, 40, State->Names[Named]) == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  if (!NumberItems(Column, COLUMN_PANELS)) return EFI_OUT_OF_RESOURCES;

  // The strip: five tiles side by side.
  State->Strip.Prefix = u"Strip:";
  State->Strip.Letters = TRUE;
  if (GalleryAddLabel(Panel, 340, 84, 670, 22, u"A horizontal drag list:", TEXT_COLOUR, 16) == nullptr)
    return EFI_OUT_OF_RESOURCES;
  CScrollListContainer *Strip = AddList(State, Panel, 340, 110, 660, 64, DRAG_LIST_HORIZONTAL, 8, 8, &State->Strip);
  State->Strip.Label = GalleryAddLabel(Panel, 340, 180, 670, 24, u"", 0xFFFFD24Au, 18);
  if (Strip == nullptr || State->Strip.Label == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINT32 i = 0; i < STRIP_TILES; i++, Named++) {
    MakeName(State->Names[Named], u"Tile ", i + 1, TRUE);
    if (AddItem(Screen, Strip->GetChildParent(), 120, 64, State->Names[Named]) == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  if (!NumberItems(Strip, STRIP_TILES)) return EFI_OUT_OF_RESOURCES;

  // The grid: rows of tiles that swap places.
  if (GalleryAddLabel(Panel, 340, 214, 670, 22, u"A drag grid: a tile over the middle of the next swaps with it.",
                      TEXT_COLOUR, 16) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CDragGridContainer *Grid = new CDragGridContainer(Panel);
  if (Grid == nullptr) return EFI_OUT_OF_RESOURCES;
  if (Grid->Widget == nullptr || Grid->GetChildParent() == nullptr) {
    Grid->DeletingDestructor(1);
    return EFI_OUT_OF_RESOURCES;
  }
  if (!Configure(State, Grid, 340, 240, 660, 200, 0, 10, 10, TRUE)) {
    Grid->SetWidget(nullptr);
    return EFI_OUT_OF_RESOURCES;
  }
  CWidget *Tiles = Grid->GetChildParent();
  Grid->SetWidget(nullptr);
  for (UINT32 i = 0; i < GRID_TILES; i++, Named++) {
    MakeName(State->Names[Named], u"Grid ", i + 1, FALSE);
    if (AddItem(Screen, Tiles, 150, 60, State->Names[Named]) == nullptr) return EFI_OUT_OF_RESOURCES;
  }

  // The report lines start with the order as built.
  const UINT16 Numbers[COLUMN_PANELS] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ShowOrder(&State->Column, Numbers, COLUMN_PANELS);
  ShowOrder(&State->Strip, Numbers, STRIP_TILES);
  return EFI_SUCCESS;
}
