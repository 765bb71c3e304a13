// The drop-down selector: its three parts, the markups of the option texts, opening and
// closing the list, and the keys.
#include "toolkit/widgets/drop_down.h"

#include <string.h>

#include "common/pool.h"
#include "toolkit/event_loop.h"
#include "toolkit/widgets/list_view.h"
#include "toolkit/widgets/page_container.h"

// --- Markups --------------------------------------------------------------------------------

// The units before the terminator, counting no further than Limit.
static UINTN BoundedLength(const CHAR16 *Text, UINTN Limit) {
  // The limit is tested before the unit is read, so Text[Limit] itself is never touched. A result
  // equal to Limit means that the first Limit units hold no terminator.
  UINTN Length = 0;
  while (Length < Limit && Text[Length] != 0) Length++;
  return Length;
}

// Anything but 0-9 and upper-case A-F counts as zero, lower-case letters included, so a malformed
// digit gives a smaller length and not an error.
static UINT32 HexDigit(CHAR16 Character) {
  if (Character >= u'0' && Character <= u'9') return (UINT32)(Character - u'0');
  if (Character >= u'A' && Character <= u'F') return (UINT32)(Character - u'A' + 10);
  return 0;
}

BOOLEAN ParseDropDownStatusMarkup(const CHAR16 *Text, DROPDOWN_STATUS_MARKUP *Out) {
  if (Out == nullptr) return FALSE;
  memset(Out, 0, sizeof(*Out));
  if (Text == nullptr) return FALSE;
  // Every fixed position is read only once the text is known to reach past it.
  const UINTN Header = BoundedLength(Text, DROPDOWN_STATUS_TEXT_AT);
  // A header of 13 units means that none of positions 0 to 12 is the terminator. Position 13 can
  // then be read as well, and may be the terminator itself, which gives a markup with an empty
  // text.
  if (Header < DROPDOWN_STATUS_TEXT_AT) return FALSE;
  if (Text[0] != u'[' || Text[1] != u':' || Text[DROPDOWN_STATUS_CLOSE_AT] != u']') return FALSE;
  Out->Coloured = Text[DROPDOWN_STATUS_MODE_AT] != u'N';
  Out->Color = Text[DROPDOWN_STATUS_COLOR_AT] == u'R' ? DROPDOWN_STATUS_RED : DROPDOWN_STATUS_WHITE;
  // The digits '1' and 'A' give 1 * 16 + 10 = 26. With 9 units left in the option text the length
  // becomes 9; two digits reach 255 at most, and over a long text that is cut to 128.
  const UINTN Wanted = HexDigit(Text[DROPDOWN_STATUS_LENGTH_AT]) * 16 + HexDigit(Text[DROPDOWN_STATUS_LENGTH_AT + 1]);
  Out->Text = Text + DROPDOWN_STATUS_TEXT_AT;
  const UINTN Available = BoundedLength(Out->Text, DROPDOWN_STATUS_MAX_TEXT);
  Out->Length = Wanted < Available ? Wanted : Available;
  return TRUE;
}

// A terminated pool copy of Length units of Text.
static CHAR16 *CopyUnits(const CHAR16 *Text, UINTN Length) {
  // The extra zeroed unit is the terminator, so a Length of zero yields an empty string and not
  // null. Null means that the allocation failed. The caller owns the copy.
  CHAR16 *Copy = (CHAR16 *)AllocateZeroedPoolBuffer((Length + 1) * sizeof(CHAR16));
  if (Copy != nullptr && Length != 0) memcpy(Copy, Text, Length * sizeof(CHAR16));
  return Copy;
}

// --- Construction ---------------------------------------------------------------------------

CDropDownSelector::CDropDownSelector(CWidget *Parent)
    : CWidgetBase(Parent),
      TextElement(nullptr),
      Button(nullptr),
      List(nullptr),
      DisplayText(nullptr),
      Open(0),
      ColourMode(0),
      SavedColors(),
      Flip(1),
      ScrollAncestor(nullptr),
      TextFont() {
  // Without its widgets the selector stays an empty shell: the three parts remain null, which is
  // why the methods below test a part before they use it.
  if (Widget == nullptr || ContentWidget == nullptr) return;
  TextElement = new CTextElement(ContentWidget);
  // A part that could not create its widget is destroyed and released at once. The rest of the
  // class goes straight from a part to its Widget, so a part that is kept must have one.
  if (TextElement != nullptr && TextElement->Widget == nullptr) {
    TextElement->DeletingDestructor(1);
    TextElement = nullptr;
  }
  if (TextElement != nullptr) {
    CWidget *TextWidget = TextElement->Widget;
    TextElement->SetWidget(nullptr);  // its widget holds it
    TextElement->FontSize = ScaleY(DROPDOWN_TEXT_FONT_SIZE);
    TextElement->HorizontalMode = 1;
    // With automatic width off and automatic height on, OnWidthChanged sets the text's width while
    // OnHeightChanged leaves its height alone. PlaceParts takes that height as the height of one
    // list row.
    TextWidget->SetAutoSize(0);
    TextWidget->SetAutoWidth(0);
    TextWidget->SetAutoHeight(1);
    TextWidget->SetWidth(DROPDOWN_TEXT_WIDTH);
    TextWidget->SetForegroundColor(DROPDOWN_TEXT_COLOR);
  }
  Button = new CPushButton(ContentWidget);
  if (Button != nullptr && Button->Widget == nullptr) {
    Button->DeletingDestructor(1);
    Button = nullptr;
  }
  if (Button != nullptr) {
    Button->SetWidget(nullptr);
    Button->SetBinding(this);
    Button->SetActivateCallback(OnButtonEvent);
  }
  // The list hangs from the visual widget itself, so that it may lie outside the frame.
  List = new COptionList(Widget);
  if (List != nullptr && List->Widget == nullptr) {
    List->DeletingDestructor(1);
    List = nullptr;
  }
  if (List != nullptr) {
    CWidget *ListWidget = List->Widget;
    List->SetWidget(nullptr);
    List->SetBinding(this);
    List->SetActivateCallback(OnListEvent);
    ListWidget->SendToBack();
    ListWidget->SetVisible(0);
    ListWidget->SetFocusable(0);
    ListWidget->SetAcceptsPointer(0);
    ListWidget->SetHeight(0);
  }
  ContentWidget->SetClipChildren(0);
  FrameBorderColor = DROPDOWN_BORDER_COLOR;
  SetFrameLook(TRUE);
  Widget->SetAuxFlag4(1);
}

CDropDownSelector::~CDropDownSelector() {
  FreeAndNullPointer(&DisplayText);
  // The list owns the shared value and data item.
  DataItem = nullptr;
  // The base destructor runs after this body. With both pointers null it finds nothing of the
  // list's to release.
  ValueText = nullptr;
}

// The storage goes back to the pool when bit 0 is set; without it the object is destroyed in place
// and its memory stays with the caller.
VOID CDropDownSelector::DeletingDestructor(UINT32 Flags) {
  this->~CDropDownSelector();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

CWidget *CDropDownSelector::GetChildParent() {
  return TextElement != nullptr ? TextElement->Widget : nullptr;
}

VOID CDropDownSelector::OnCommand(UINT32 Code) {}

// --- Properties -----------------------------------------------------------------------------

VOID CDropDownSelector::ApplyOwnProperty(const PROPERTY_RECORD *Record) {
  CWidget *TextWidget = TextElement != nullptr ? TextElement->Widget : nullptr;
  UINT32 Value = 0;
  UINT8 Flag = 0;
  const UINT32 Id = Record->Id;
  if (List != nullptr && Id >= PROP_OPTION_LIST_TEXT_COLOR && Id < PROP_OPTION_ITEM_COLOR_FIRST + OPTION_ITEM_COLOR_COUNT) {
    if (!ReadPropertyU32(Record, &Value)) return;
    switch (Id) {
      case PROP_OPTION_LIST_TEXT_COLOR: List->TextColor = Value; break;
      case PROP_OPTION_LIST_BACKGROUND_COLOR: List->BackgroundColor = Value; break;
      case PROP_OPTION_LIST_FOCUSED_TEXT_COLOR: List->FocusedTextColor = Value; break;
      case PROP_OPTION_LIST_FOCUSED_BACKGROUND_COLOR: List->FocusedBackgroundColor = Value; break;
      case PROP_OPTION_LIST_HOVER_TEXT_COLOR: List->HoverTextColor = Value; break;
      case PROP_OPTION_LIST_HOVER_BACKGROUND_COLOR: List->HoverBackgroundColor = Value; break;
      // PROP_OPTION_ITEM_COLOR_FIRST + 3 goes to ItemColors[3]. An id added between the list's
      // colours and the first row colour needs a case of its own, or the subtraction would wrap.
      default: List->ItemColors[Id - PROP_OPTION_ITEM_COLOR_FIRST] = Value; break;
    }
    return;
  }
  switch (Id) {
    case PROP_FONT:
      if (List != nullptr) List->SetFont(Record->Length, PropertyValue(Record));
      break;
    case PROP_FONT_SIZE:
      if (List != nullptr && ReadPropertyU32(Record, &Value)) List->FontSize = Value;
      break;
    case PROP_TEXT_STYLE:
      if (TextWidget != nullptr && ReadPropertyU32(Record, &Value)) {
        TextElement->HorizontalMode = (INT32)Value;
        TextWidget->Invalidate();
      }
      break;
    case PROP_IMAGE:
      // A file GUID is read as 16 bytes: a shorter value is no image.
      if (Button != nullptr && Record->Length >= sizeof(EFI_GUID)) {
        FreeAndNullPointer(&Button->ImageFile);
        Button->ImageFile = (EFI_GUID *)AllocateCopyPool(sizeof(EFI_GUID), PropertyValue(Record));
      }
      break;
    case PROP_DISABLED_TEXT_COLOR:
      if (List != nullptr && ReadPropertyU32(Record, &Value)) List->DisabledTextColor = Value;
      break;
    case PROP_FOCUSED_IMAGE:
      if (Button != nullptr && Record->Length >= sizeof(EFI_GUID)) {
        Button->SetFocusImage(sizeof(EFI_GUID), PropertyValue(Record), 0);
      }
      break;
    case PROP_HOVER_IMAGE:
      if (Button != nullptr && Record->Length >= sizeof(EFI_GUID)) {
        Button->SetHoverImage(sizeof(EFI_GUID), PropertyValue(Record), 0);
      }
      break;
    case PROP_DROPDOWN_TEXT_X:
      if (TextWidget != nullptr && ReadPropertyU32(Record, &Value)) TextWidget->SetX((INT32)Value);
      break;
    case PROP_DROPDOWN_TEXT_Y:
      if (TextWidget != nullptr && ReadPropertyU32(Record, &Value)) TextWidget->SetY((INT32)Value);
      break;
    case PROP_FOCUSABLE:
      if (ReadPropertyFlag(Record, &Flag) && Flag != 0) {
        if (Button != nullptr) Button->Widget->SetFocusable(1);
        if (List != nullptr) List->Widget->SetFocusable(1);
      }
      break;
    case PROP_DROPDOWN_FLIP:
      if (ReadPropertyFlag(Record, &Flag)) Flip = Flag;
      break;
    case PROP_DROPDOWN_BUTTON_HEIGHT:
      if (Button != nullptr && ReadPropertyU32(Record, &Value)) Button->Widget->SetHeight((INT32)Value);
      break;
    case PROP_DROPDOWN_BUTTON_WIDTH:
      if (Button != nullptr && ReadPropertyU32(Record, &Value)) {
        Button->ButtonWidth = (INT32)Value;
        Button->Widget->SetWidth((INT32)Value);
      }
      break;
    default:
      break;
  }
}

// The text element, the button and the list by the visual's size and content insets.
VOID CDropDownSelector::PlaceParts() {
  const INT32 W = Widget->GetWidth();
  const INT32 H = Widget->GetHeight();
  const INT32 Cx = Widget->GetHorizontalOffset();
  const INT32 Cy = Widget->GetVerticalOffset();
  const INT32 ButtonWidth = Button != nullptr ? Button->Widget->GetWidth() : 0;
  const INT32 ButtonHeight = Button != nullptr ? Button->Widget->GetHeight() : 0;
  CWidget *TextWidget = TextElement != nullptr ? TextElement->Widget : nullptr;
  // With W = 400, Cx = 10 and a button 40 wide, the text gets 400 - 60 - 40 = 300 and the button
  // stands at x = 400 - 30 - 40 = 330. A missing button counts as zero wide.
  if (TextWidget != nullptr) TextWidget->SetWidth(W - 6 * Cx - ButtonWidth);
  if (Button != nullptr) {
    Button->Widget->SetX(W - 3 * Cx - ButtonWidth);
    // Centred in the visual, less the content inset, since the button's y counts from the content
    // widget: H = 60, a button 40 high and Cy = 5 give 10 - 5 = 5.
    Button->Widget->SetY((H - ButtonHeight) / 2 - Cy);
  }
  if (List == nullptr) return;
  CWidget *ListWidget = List->Widget;
  ListWidget->SetX(0);
  ListWidget->SetY((INT32)(gScaleY * DROPDOWN_LIST_GAP + H));
  ListWidget->SetWidth(W);
  INT32 Rows = 0;
  const DATA_ITEM_OPTION_LIST_RECORD *Item = (const DATA_ITEM_OPTION_LIST_RECORD *)DataItem;
  // Options past the tenth do not make the list taller: 14 options over a text 30 high give 300.
  // Without an item or a text element the height is zero, so the item has to be bound by the time
  // this runs.
  if (Item != nullptr) Rows = Item->Count < DROPDOWN_MAX_ROWS ? Item->Count : DROPDOWN_MAX_ROWS;
  ListWidget->SetHeight(TextWidget != nullptr ? TextWidget->GetHeight() * Rows : 0);
}

VOID CDropDownSelector::ApplyProperties(PROPERTY_RECORD *Properties) {
  // The base goes first: the font, size and colours used below are fields that it fills from the
  // same records.
  CWidgetBase::ApplyProperties(Properties);
  if (Widget == nullptr) return;
  for (const PROPERTY_RECORD *Record = Properties; Record != nullptr; Record = Record->Next) ApplyOwnProperty(Record);
  if (TextElement != nullptr) {
    if (Font != nullptr) {
      memcpy(&TextFont, Font, sizeof(TextFont));
      TextElement->FontKey = &TextFont;
    } else {
      TextElement->FontKey = nullptr;
    }
    if (FontSize != 0) TextElement->FontSize = (INT32)FontSize;
    if (BackgroundColor != 0) TextElement->Widget->SetBackgroundColor(BackgroundColor);
  }
  PlaceParts();
  // A copy of the configured colours, taken because markups overwrite the live fields.
  // ShowStatusMarkup restores from it by the same indexes, so both places have to change together.
  SavedColors[0] = TextColor;
  SavedColors[1] = FocusedTextColor;
  SavedColors[2] = DisabledTextColor;
  SavedColors[3] = HoverTextColor;
}

VOID CDropDownSelector::SetValueKind(UINT32 Kind) {
  CWidgetBase::SetValueKind(Kind);
  if (List != nullptr) List->SetValueKind(Kind);
}

VOID CDropDownSelector::SetDataItemKind(UINT32 Kind) {
  CWidgetBase::SetDataItemKind(Kind);
  if (List != nullptr) List->SetDataItemKind(Kind);
}

VOID CDropDownSelector::BindDataItem(VOID *Item) {
  // The list releases the item it had, which is the one shared with the selector.
  DataItem = nullptr;
  CWidgetBase::BindDataItem(Item);
  if (List != nullptr) List->BindDataItem(Item);
}

// --- The value and its markups --------------------------------------------------------------

const DATA_ITEM_OPTION_RECORD *CDropDownSelector::SelectedOption() const {
  const DATA_ITEM_OPTION_LIST_RECORD *Item = (const DATA_ITEM_OPTION_LIST_RECORD *)DataItem;
  if (Item == nullptr || Item->Kind != DATA_ITEM_OPTION_LIST || Item->Options == nullptr) return nullptr;
  UINT16 Index = 0;
  // For an option value the buffer holds a raw 16-bit index, not characters, hence the memcpy.
  // Without such a value the index stays 0 and the first option counts as selected.
  if (ValueKind == VALUE_KIND_OPTION && ValueText != nullptr) memcpy(&Index, ValueText, sizeof(Index));
  if (Index >= Item->Count) return nullptr;
  const DATA_ITEM_OPTION_RECORD *Option = &Item->Options[Index];
  return Option->Text != nullptr ? Option : nullptr;
}

VOID CDropDownSelector::SetFrameLook(BOOLEAN On) {
  if (Widget == nullptr) return;
  Widget->SetGlow(On ? 1 : 0);
  Widget->SetAuxFlag3(On ? 1 : 0);
}

VOID CDropDownSelector::ShowStatusMarkup(const DATA_ITEM_OPTION_LIST_RECORD *Item, BOOLEAN *Coloured) {
  DROPDOWN_STATUS_MARKUP Markup;
  *Coloured = FALSE;
  // The caller has made sure that there are exactly three options, so index 2 exists. The markup
  // is read from the third option whichever one is selected.
  if (ParseDropDownStatusMarkup(Item->Options[2].Text, &Markup) && Markup.Coloured) {
    CHAR16 *Shown = CopyUnits(Markup.Text, Markup.Length);
    // The text is copied before the old one is freed. If the copy fails, DisplayText keeps what
    // SetValueText formatted, while the colours below still change.
    if (Shown != nullptr) {
      FreeAndNullPointer(&DisplayText);
      DisplayText = Shown;
    }
    // Remembered so that a later SetState leaves the button hidden and the frame off.
    ColourMode = 1;
    TextColor = Markup.Color;
    HoverTextColor = Markup.Color;
    FocusedTextColor = Markup.Color;
    SetFrameLook(FALSE);
    if (Button != nullptr) Button->Widget->SetVisible(0);
    *Coloured = TRUE;
    return;
  }
  // A plain markup, or none, undoes an earlier coloured one: the configured colours, the frame and
  // the button come back.
  ColourMode = 0;
  TextColor = SavedColors[0];
  FocusedTextColor = SavedColors[1];
  DisabledTextColor = SavedColors[2];
  HoverTextColor = SavedColors[3];
  SetFrameLook(TRUE);
  if (Button != nullptr) Button->Widget->SetVisible(1);
}

VOID CDropDownSelector::ShowColorCode(const DATA_ITEM_OPTION_RECORD *Option) {
  OPTION_COLOR_CODE Code;
  if (!ParseOptionColorCode(Option->Text, &Code) || Code.Length == 0 || Code.Text == nullptr) return;
  // Never more than the option text holds after the code, whatever the code's length says.
  const UINTN Available = BoundedLength(Code.Text, Code.Length);
  CHAR16 *Shown = CopyUnits(Code.Text, Available);
  if (Shown == nullptr) return;
  FreeAndNullPointer(&DisplayText);
  DisplayText = Shown;
  TextColor = Code.TextColor;
  FocusedTextColor = Code.TextColor;
  HoverTextColor = Code.TextColor;
  HoverFocusedTextColor = Code.TextColor;
  // StateColors keeps the border colours of the looks first and their fill colours from index 5
  // on, so these three are fills. RefreshColors reads them with the same offset.
  StateColors[5 + WIDGET_LOOK_NORMAL] = Code.BackgroundColor;
  StateColors[5 + WIDGET_LOOK_FOCUSED] = Code.BackgroundColor;
  StateColors[5 + WIDGET_LOOK_HOVER_FOCUSED] = Code.BackgroundColor;
}

VOID CDropDownSelector::SetValueText(CHAR16 *Text, UINTN Length) {
  // The list owns the value: the selector only points at it.
  ValueText = nullptr;
  CWidgetBase::SetValueText(Text, Length);
  if (List != nullptr) List->SetValueText(Text, Length);
  const DATA_ITEM_OPTION_RECORD *Option = SelectedOption();
  if (Option == nullptr) return;
  const DATA_ITEM_OPTION_LIST_RECORD *Item = (const DATA_ITEM_OPTION_LIST_RECORD *)DataItem;
  FreeAndNullPointer(&DisplayText);
  // The item's title, when it has one, takes the place of the option's text. This is the first
  // choice for DisplayText; a coloured status markup or a colour code may replace it below.
  Formatter.FormatDataItemValue(Item->Title != nullptr ? Item->Title : Option->Text, &DisplayText, VALUE_KIND_TEXT, 0);
  BOOLEAN Coloured = FALSE;
  if (ValueKind == VALUE_KIND_OPTION && Item->Count == 3) ShowStatusMarkup(Item, &Coloured);
  // A coloured status markup wins over a colour code: the selected option's own code is then not
  // looked at.
  if (!Coloured) ShowColorCode(Option);
  if (TextElement != nullptr && DisplayText != nullptr && DisplayText[0] != 0) TextElement->LayoutText(DisplayText);
}

// --- Opening and closing --------------------------------------------------------------------

VOID CDropDownSelector::OpenList() {
  if (Widget == nullptr || List == nullptr) return;
  CWidget *ListWidget = List->Widget;
  const float Gap = gScaleY * (float)DROPDOWN_LIST_GAP;
  ListWidget->SetX(0);
  // Set anew at each opening, because an earlier one may have left the list above the selector.
  ListWidget->SetY((INT32)((float)Widget->GetHeight() + Gap));
  ListWidget->SetVisible(1);
  ListWidget->BringToFront();
  if (List->OptionCount > 0) {
    COptionItem *Highlighted = List->ItemAt(List->HighlightedIndex);
    // Focus leaves the old row before it enters the selected one. When both are the same row, this
    // order leaves it focused.
    if (Highlighted != nullptr) Highlighted->OnFocusOut();
    COptionItem *Selected = List->ItemAt(List->SelectedIndex);
    if (Selected != nullptr) Selected->OnFocusIn();
    List->HighlightedIndex = List->SelectedIndex;
  }
  ListWidget->SetFocusable(1);
  ListWidget->SetAcceptsPointer(1);
  CWidget *Holder = FindHandlingAncestor(Widget);
  // The open list reaches outside the selector, so raising it among its own siblings is not enough
  // to put it above what lies beside the holder.
  if (Holder != nullptr) Holder->BringToFront();
  CWidget *ListHolder = FindHandlingAncestor(ListWidget);
  if (ListHolder != nullptr) ListHolder->BringToFront();
  // The second handling ancestor up from the selector is the area whose bottom edge limits the
  // list. Without one the list opens downwards.
  ScrollAncestor = Holder != nullptr ? FindHandlingAncestor(Holder) : nullptr;
  if (Flip && ScrollAncestor != nullptr) {
    const INT32 ListHeight = ListWidget->GetHeight();
    // Both edges are in screen coordinates. A selector 40 high at y 500, a gap of 2 and a list 300
    // high end at 842; an ancestor 700 high at y 100 ends at 800. The list then goes to y = -300 -
    // 6 = -306, which leaves three gaps between it and the selector's top.
    const float Bottom = (float)(Widget->GetHeight() + Widget->GetScreenY()) + Gap + (float)ListHeight;
    const float Limit = (float)(ScrollAncestor->GetHeight() + ScrollAncestor->GetScreenY());
    // The list is the selector's own child: above the selector is a negative y of the
    // list's height and the gap, wherever the selector stands in its holder.
    if (Bottom > Limit) ListWidget->SetY((INT32)((float)(0 - ListHeight) - Gap * 3.0f));
  }
  Open = 1;
  gLiveRefreshAllowed = 0;
}

VOID CDropDownSelector::CloseList() {
  // Cleared before the widget calls: a loss of focus or a dismissal that arrives while they run
  // finds the list closed and does not start a second closing.
  Open = 0;
  if (Widget == nullptr) return;
  if (List != nullptr) {
    CWidget *ListWidget = List->Widget;
    ListWidget->SetVisible(0);
    ListWidget->SendToBack();
    ListWidget->SetFocusable(0);
    ListWidget->SetAcceptsPointer(0);
  }
  CWidget *Parent = Widget->GetParent();
  // OpenList raised widgets to the front, which changes the order of children. Where the parent
  // has a layout, that order is put back from it.
  if (Parent != nullptr && Parent->GetLayout() != nullptr) ReorderChildrenFromLayout(Parent);
  CWidget *Holder = FindHandlingAncestor(Widget);
  if (Holder != nullptr) {
    Holder->OnCommand(CMD_RELAYOUT);
    Holder->OnCommand(CMD_REPAINT_UP);
  }
  gLiveRefreshAllowed = 1;
}

VOID CDropDownSelector::OnButtonEvent(VOID *Binding, INT32 *EventCode, VOID *Data) {
  CDropDownSelector *Selector = (CDropDownSelector *)Binding;
  if (Selector == nullptr || EventCode == nullptr || *EventCode != WIDGET_EVENT_ACTIVATE) return;
  if (Selector->Open) {
    Selector->CloseList();
    return;
  }
  // The selector itself takes the focus, not its button: the keys then go to HandleKey, and losing
  // the focus later closes the list through OnFocusOut.
  if (Selector->Widget != nullptr) GetEventLoop()->SetFocusWidget(Selector->Widget);
  Selector->OpenList();
}

VOID CDropDownSelector::OnListEvent(VOID *Binding, INT32 *EventCode, VOID *Data) {
  CDropDownSelector *Selector = (CDropDownSelector *)Binding;
  if (Selector == nullptr || EventCode == nullptr) return;
  if (*EventCode == WIDGET_EVENT_ACTIVATE) {
    // Closed before the owner is told, so the callback finds the list already shut and live
    // refresh allowed again.
    Selector->CloseList();
    if (Selector->ActivateCallback != nullptr) {
      INT32 Event = *EventCode;
      Selector->ActivateCallback(Selector->Binding, &Event, Data);
    }
    return;
  }
  if (*EventCode == WIDGET_EVENT_LIST_DISMISSED && Selector->Open) Selector->CloseList();
}

// --- Input ----------------------------------------------------------------------------------

BOOLEAN CDropDownSelector::HandleKey(UINT32 Action) {
  if (!Open) {
    if (Action == ACTION_SELECT) {
      OpenList();
      return TRUE;
    }
    // With the list closed, plus and minus go to it all the same, without opening it. The other
    // keys are left to the base.
    if ((Action == ACTION_PLUS || Action == ACTION_MINUS) && List != nullptr) return List->HandleKey(Action);
    return CWidgetBase::HandleKey(Action);
  }
  // While the list is open, left and right close it without a report to the owner. The remaining
  // keys go to the list and not to the base.
  if (Action == ACTION_LEFT || Action == ACTION_RIGHT) {
    CloseList();
    return TRUE;
  }
  return List != nullptr ? List->HandleKey(Action) : FALSE;
}

VOID CDropDownSelector::OnPointerUpElsewhere(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN || Target == nullptr) return;
  // The button closes the list through its own event. Closing it here as well would leave Open at
  // zero, and that event would open the list again.
  if (Button != nullptr && Target == Button->Widget) return;
  // The rows are children of the list's child parent. A release on one is left to OnListEvent,
  // which closes the list when the option is reported.
  if (List != nullptr && Target->GetParent() == List->GetChildParent()) return;
  if (Open) CloseList();
}

VOID CDropDownSelector::OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  RefreshColors();
  if (Open) CloseList();
  else OpenList();
}

VOID CDropDownSelector::OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  // Only the entry of the pointer changes the look.
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN || Hovered == 1) return;
  CWidgetBase::OnPointerMove(X, Y, Flags, Target);
  // Set before RefreshColors, which reads it to choose the look; it also makes further moves
  // return early until the pointer leaves.
  Hovered = 1;
  RefreshColors();
}

VOID CDropDownSelector::OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  CWidgetBase::OnPointerLeave(X, Y, Flags, Target);
  Hovered = 0;
  RefreshColors();
}

VOID CDropDownSelector::OnFocusIn() {
  CWidgetBase::OnFocusIn();
  RefreshColors();
}

VOID CDropDownSelector::OnFocusOut() {
  CWidgetBase::OnFocusOut();
  if (Open) CloseList();
  RefreshColors();
}

// --- Geometry, state and looks --------------------------------------------------------------

INTN CDropDownSelector::OnWidthChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  ContentWidget->SetWidth(Widget->GetWidth() - 2 * PaddingX);
  if (TextElement != nullptr && !TextElement->Widget->GetAutoWidth()) {
    TextElement->Widget->SetWidth(ContentWidget->GetWidth());
  }
  return 0;
}

INTN CDropDownSelector::OnHeightChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  ContentWidget->SetHeight(Widget->GetHeight() - 2 * PaddingY);
  if (TextElement != nullptr && !TextElement->Widget->GetAutoHeight()) {
    TextElement->Widget->SetHeight(ContentWidget->GetHeight());
  }
  return 0;
}

VOID CDropDownSelector::SetState(INT32 NewState) {
  CWidgetBase::SetState(NewState);
  if (Widget == nullptr) return;
  CWidget *TextWidget = TextElement != nullptr ? TextElement->Widget : nullptr;
  CWidget *ListWidget = List != nullptr ? List->Widget : nullptr;
  if (NewState == WIDGET_STATE_HIDDEN) {
    Widget->SetVisible(0);
    if (TextWidget != nullptr) TextWidget->SetVisible(0);
    if (Button != nullptr) Button->Widget->SetVisible(0);
    if (ListWidget != nullptr) {
      ListWidget->SetVisible(0);
      ListWidget->SendToBack();
      ListWidget->SetFocusable(0);
    }
    return;
  }
  Widget->SetVisible(1);
  if (TextWidget != nullptr) TextWidget->SetVisible(1);
  if (Button != nullptr) Button->Widget->SetVisible(1);
  if (ListWidget != nullptr) {
    // Still hidden until it opens.
    ListWidget->BringToFront();
    ListWidget->SetFocusable(1);
  }
  RefreshColors();
  // The button was made visible above, so this has to come last: in colour mode it is hidden again
  // and the frame stays off.
  if (!ColourMode) {
    if (Button != nullptr) Button->SetState(NewState);
    SetFrameLook(TRUE);
  } else {
    SetFrameLook(FALSE);
    if (Button != nullptr) Button->SetState(WIDGET_STATE_HIDDEN);
  }
}

VOID CDropDownSelector::SetTextColor(UINT32 Color) {
  if (Color == 0 || TextElement == nullptr) return;
  CWidget *TextWidget = TextElement->Widget;
  if (TextWidget->GetForegroundColor() != Color) TextWidget->SetForegroundColor(Color);
}

VOID CDropDownSelector::RefreshColors() {
  UINT32 Look = WIDGET_LOOK_NORMAL;
  UINT32 Text = TextColor;
  // The cases are tried in the order disabled, pointer over, focused, normal, and each of the
  // first three counts only if its text colour is set. A disabled selector without a disabled
  // colour can thus take the pointer-over or the focused look.
  if (State == WIDGET_STATE_DISABLED && DisabledTextColor != 0) {
    Look = WIDGET_LOOK_DISABLED;
    Text = DisabledTextColor;
  } else if (Hovered != 0 && HoverTextColor != 0) {
    Look = Focused ? WIDGET_LOOK_HOVER_FOCUSED : WIDGET_LOOK_HOVER;
    Text = Focused && HoverFocusedTextColor != 0 ? HoverFocusedTextColor : HoverTextColor;
  } else if (Focused && FocusedTextColor != 0) {
    Look = WIDGET_LOOK_FOCUSED;
    Text = FocusedTextColor;
  }
  SetTextColor(Text);
  const UINT32 Border = StateColors[Look];
  const UINT32 Fill = StateColors[5 + Look];
  // Zero keeps the frame colour in use, and the comparison avoids a repaint when nothing changes.
  // The fill follows the same rule.
  if (Border != 0 && Border != FrameBorderColor) {
    FrameBorderColor = Border;
    if (Widget != nullptr) Widget->Invalidate();
  }
  if (Fill != 0 && Fill != FrameFillColor) {
    FrameFillColor = Fill;
    if (Widget != nullptr) Widget->Invalidate();
  }
}
