// The option list: rows from a bound option-list record, highlight, selection, scrolling
// and the reports of a choice.
#include "toolkit/widgets/option_list.h"

#include <string.h>

#include "common/pool.h"
#include "common/strings.h"
#include "toolkit/event_loop.h"

// Turns a bound option-list record into rows inside a scrolling view, and turns keys and clicks
// into a reported choice. The frame holds an inner widget, that one a clipping viewport, and the
// viewport the content with the rows; the geometry hooks keep them in step. BindDataItem must fill
// the rows before a value can select one, because indexes are checked against OptionCount. A
// choice runs from a row's Activate through its callback to HandleChoice, which either stores it
// for an open box or calls ActivateCallback. The highlight follows the navigation keys, while the
// selection follows the value and the plus and minus keys.
UINT8 gBoxActive = 0;
// HandleChoice writes this for every choice that passes its checks; the confirmed flag below is
// set only while a box is active.
UINT16 gChosenIndex = 0;
UINT8 gChoiceConfirmed = 0;

// --- Option texts -----------------------------------------------------------------------------

// The characters of Text before its terminator, counting no further than Limit.
static UINTN BoundedLength(const CHAR16 *Text, UINTN Limit) {
  // Count is compared with Limit before the character is read, so nothing at or past Limit is
  // touched.
  UINTN Count = 0;
  while (Count < Limit && Text[Count] != 0) Count++;
  return Count;
}

// One hexadecimal digit; any other character counts as 0.
static UINT32 HexDigit(CHAR16 Char) {
  if (Char >= u'0' && Char <= u'9') return (UINT32)(Char - u'0');
  if (Char >= u'A' && Char <= u'F') return (UINT32)(Char - u'A' + 10);
  // Lower-case a to f end here as well, so only capitals carry a value.
  return 0;
}

static UINT32 HexNumber(const CHAR16 *Digits, UINTN Count) {
  UINT32 Value = 0;
  // Each digit shifts the earlier ones up by four bits: 1F gives 1, then 16 + 15 = 31. Eight
  // digits fill the 32 bits exactly.
  for (UINTN Index = 0; Index < Count; Index++) Value = (Value << 4) | HexDigit(Digits[Index]);
  return Value;
}

BOOLEAN ParseOptionColorCode(const CHAR16 *Text, OPTION_COLOR_CODE *Out) {
  if (Out == nullptr) return FALSE;
  // The result is cleared before any check, so a text that is no colour code leaves zeros and not
  // old values.
  memset(Out, 0, sizeof(*Out));
  if (Text == nullptr) return FALSE;
  // The whole header, up to and including the separator before the text, must be there
  // before any of its fixed positions is read.
  if (BoundedLength(Text, OPTION_COLOR_CODE_TEXT_AT) < OPTION_COLOR_CODE_TEXT_AT) return FALSE;
  if (Text[0] != u'[' || Text[1] != u':' || Text[2] != u'C') return FALSE;
  // Two digits can ask for at most 255 characters, and the text itself may shorten that: 0A asks
  // for ten, but four remaining characters give a Length of 4.
  UINTN Wanted = HexNumber(Text + OPTION_COLOR_CODE_LENGTH_AT, 2);
  const CHAR16 *Shown = Text + OPTION_COLOR_CODE_TEXT_AT;
  // Never more than the text holds.
  Out->Length = BoundedLength(Shown, Wanted);
  // This points into the caller's string, so it is valid only as long as that string, and Length
  // marks its end.
  Out->Text = Shown;
  Out->TextColor = HexNumber(Text + OPTION_COLOR_CODE_TEXT_COLOR_AT, 8);
  Out->BackgroundColor = HexNumber(Text + OPTION_COLOR_CODE_BACKGROUND_AT, 8);
  return TRUE;
}

BOOLEAN IsOptionStatusMarkup(const CHAR16 *Text) {
  if (Text == nullptr) return FALSE;
  // One more than the bracket's position is needed, so that the bracket itself can be read below.
  if (BoundedLength(Text, OPTION_STATUS_MARKUP_CLOSE_AT + 1) < OPTION_STATUS_MARKUP_CLOSE_AT + 1) return FALSE;
  return Text[0] == u'[' && Text[1] == u':' && Text[OPTION_STATUS_MARKUP_CLOSE_AT] == u']';
}

// --- The choice callback ----------------------------------------------------------------------

VOID COptionChoiceCallback::OnActivate(UINT32 Index) {
  if (Owner != nullptr) Owner->HandleChoice(Index);
}

// --- Construction -----------------------------------------------------------------------------

COptionList::COptionList(CWidget *Parent)
    : CWidgetBase(Parent),
      ListView(nullptr),
      Content(nullptr),
      ListLayout(nullptr),
      SelectedIndex(0),
      HighlightedIndex(0),
      VisibleRows(OPTION_LIST_MAX_VISIBLE_ROWS),
      OptionCount(0),
      Items(nullptr),
      ItemColors(),
      ReportReleaseElsewhere(0),
      StatusRowHidden(0) {
  if (Widget == nullptr || ContentWidget == nullptr) return;
  // The frame: fill, border and shadow, white on black.
  Widget->SetAuxFlag4(1);
  Widget->SetAuxFlag3(1);
  Widget->SetGlow(1);
  FrameBorderColor = 0xFFFFFFFFu;
  FrameFillColor = 0xFF000000u;
  ListView = new CListView(ContentWidget, LIST_VIEW_VERTICAL);
  if (ListView == nullptr) return;
  CWidget *Viewport = ListView->Widget;
  // The viewport holds the list view from here on.
  ListView->SetWidget(nullptr);
  // Without a viewport the list view pointer is dropped too, so ViewportOf returns null and the
  // geometry hooks pass over it.
  if (Viewport == nullptr) {
    ListView = nullptr;
    return;
  }
  Content = CreateWidget(Viewport);
  if (Content == nullptr) return;
  // Automatic height is the starting state. BindDataItem reads it to choose how the frame gets its
  // height, and the auto-height property switches both settings together.
  Content->SetAutoHeight(1);
  Content->SetAutoSize(1);
  // A non-zero direction stacks the rows downwards; with offset and gap at 0 each visible row
  // starts where the one before it ends.
  ListLayout = new CListLayout(1);
  if (ListLayout != nullptr) {
    ListLayout->SetStartOffset(0);
    ListLayout->SetGap(0);
    Content->SetLayout(ListLayout);
    ListLayout->Release();  // the content widget holds it
  }
  // From here on the scroll bounds and the thumb follow the content's size and position. This call
  // also creates the thumb and keeps it above the rows.
  ListView->SetContent(Content);
}

COptionList::~COptionList() {
  // Only the array is freed here; the rows in it are held by the content widget.
  FreeAndNullPointer(&Items);
  OptionCount = 0;
}

VOID COptionList::DeletingDestructor(UINT32 Flags) {
  this->~COptionList();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

CWidget *COptionList::GetChildParent() {
  // Children belong in the scrolled content and not in the frame: BindDataItem looks there for
  // rows it can use again.
  return Content;
}

// --- Geometry ---------------------------------------------------------------------------------

static CWidget *ViewportOf(CListView *ListView) {
  return ListView != nullptr ? ListView->Widget : nullptr;
}

// The parts under the visual exist: a visual being destroyed has lost its children (and
// the pointers to them are stale) before it leaves its own parent, which moves it.
static BOOLEAN PartsAlive(CWidget *Visual, CWidget *Inner) {
  return Visual != nullptr && Inner != nullptr && Visual->GetFirstChild() != nullptr;
}

INTN COptionList::OnXChanged() {
  if (!PartsAlive(Widget, ContentWidget)) return 0;
  const INT32 X = ContentWidget->GetX() + 1;
  if (CWidget *Viewport = ViewportOf(ListView)) Viewport->SetX(X);
  if (Content != nullptr) Content->SetX(X);
  return 0;
}

INTN COptionList::OnYChanged() {
  if (!PartsAlive(Widget, ContentWidget)) return 0;
  // The content's Y is also its scroll position in the list view, so a change of the list's Y
  // replaces the current scrolling.
  if (Content != nullptr) Content->SetY(ContentWidget->GetY());
  if (CWidget *Viewport = ViewportOf(ListView)) Viewport->SetY(ContentWidget->GetY() + FrameInset);
  return 0;
}

INTN COptionList::OnWidthChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  // Padding comes off both sides: a width of 200 with PaddingX 8 gives 184 for the inner widget
  // and 180 for the viewport. A content widget with automatic width keeps its own.
  const INT32 Inner = Widget->GetWidth() - 2 * PaddingX;
  ContentWidget->SetWidth(Inner);
  if (Content != nullptr && !Content->GetAutoWidth()) Content->SetWidth(Inner - 4);
  if (CWidget *Viewport = ViewportOf(ListView)) Viewport->SetWidth(Inner - 4);
  return 0;
}

INTN COptionList::OnHeightChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  // A height of 100 with PaddingY 5 and FrameInset 3 gives 90 for the inner widget and 84 for the
  // viewport, which leaves the inset free above and below it.
  const INT32 Inner = Widget->GetHeight() - 2 * PaddingY;
  ContentWidget->SetHeight(Inner);
  if (Content != nullptr && !Content->GetAutoHeight()) Content->SetHeight(Inner);
  if (CWidget *Viewport = ViewportOf(ListView)) Viewport->SetHeight(Inner - 2 * FrameInset);
  return 0;
}

// --- Properties -------------------------------------------------------------------------------

VOID COptionList::ApplyOwnProperty(const PROPERTY_RECORD *Record) {
  UINT8 Flag = 0;
  UINT32 Value = 0;
  const UINT32 Id = Record->Id;
  // An id in this range is an index into ItemColors: the first id plus 2 fills slot 2. The id at
  // first plus count is already outside and goes on to the switch.
  if (Id >= PROP_OPTION_ITEM_COLOR_FIRST && Id < PROP_OPTION_ITEM_COLOR_FIRST + OPTION_ITEM_COLOR_COUNT) {
    // A record whose value cannot be read leaves the earlier setting in place, here and in the
    // cases below.
    if (ReadPropertyU32(Record, &Value)) ItemColors[Id - PROP_OPTION_ITEM_COLOR_FIRST] = Value;
    return;
  }
  switch (Id) {
    case PROP_OPTION_LIST_AUTO_HEIGHT:
      if (Content != nullptr && ReadPropertyFlag(Record, &Flag)) {
        Content->SetAutoHeight(Flag != 0);
        Content->SetAutoSize(Flag != 0);
      }
      break;
    case PROP_OPTION_LIST_REPORT_RELEASE:
      if (ReadPropertyFlag(Record, &Flag)) ReportReleaseElsewhere = Flag;
      break;
    case PROP_OPTION_LIST_TEXT_COLOR: if (ReadPropertyU32(Record, &Value)) TextColor = Value; break;
    case PROP_OPTION_LIST_BACKGROUND_COLOR: if (ReadPropertyU32(Record, &Value)) BackgroundColor = Value; break;
    case PROP_OPTION_LIST_FOCUSED_TEXT_COLOR: if (ReadPropertyU32(Record, &Value)) FocusedTextColor = Value; break;
    case PROP_OPTION_LIST_FOCUSED_BACKGROUND_COLOR: if (ReadPropertyU32(Record, &Value)) FocusedBackgroundColor = Value; break;
    case PROP_OPTION_LIST_HOVER_TEXT_COLOR: if (ReadPropertyU32(Record, &Value)) HoverTextColor = Value; break;
    case PROP_OPTION_LIST_HOVER_BACKGROUND_COLOR: if (ReadPropertyU32(Record, &Value)) HoverBackgroundColor = Value; break;
    default:
      break;
  }
}

VOID COptionList::ApplyProperties(PROPERTY_RECORD *List) {
  // The base sees the whole list first, then each record is offered to this class. Rows copy their
  // colours when MakeItem builds them, so properties have to be applied before the binding that
  // creates the rows.
  CWidgetBase::ApplyProperties(List);
  for (const PROPERTY_RECORD *Record = List; Record != nullptr; Record = Record->Next) ApplyOwnProperty(Record);
}

// --- Rows -------------------------------------------------------------------------------------

COptionItem *COptionList::ItemAt(INT32 Index) const {
  // An empty list and an index out of range both give null, and callers rely on that instead of
  // checking the bounds themselves.
  if (Items == nullptr || Index < 0 || Index >= OptionCount) return nullptr;
  return Items[Index];
}

// The row's colour of a role when set, else the list's own.
static UINT32 RoleColor(UINT32 ItemColor, UINT32 ListColor) {
  // Zero means not set, so a row colour of 0 falls back to the list's colour.
  return ItemColor != 0 ? ItemColor : ListColor;
}

// Makes one row under the content widget with its colours, font and a callback bound to Index. It
// returns null when the row or its widget cannot be made, and BindDataItem then stops adding rows.
COptionItem *COptionList::MakeItem(INT32 Index) {
  COptionItem *Item = new COptionItem(Content, Content->GetWidth());
  if (Item == nullptr) return nullptr;
  if (Item->Widget == nullptr) {
    Item->DeletingDestructor(1);
    return nullptr;
  }
  // The content widget holds the row from here on.
  Item->SetWidget(nullptr);
  Item->TextColor = RoleColor(ItemColors[OPTION_ITEM_NORMAL_TEXT], TextColor);
  Item->BackgroundColor = RoleColor(ItemColors[OPTION_ITEM_NORMAL_BACKGROUND], BackgroundColor);
  Item->FocusedTextColor = RoleColor(ItemColors[OPTION_ITEM_FOCUSED_TEXT], FocusedTextColor);
  Item->FocusedBackgroundColor = RoleColor(ItemColors[OPTION_ITEM_FOCUSED_BACKGROUND], FocusedBackgroundColor);
  Item->HoverTextColor = RoleColor(ItemColors[OPTION_ITEM_HOVER_TEXT], HoverTextColor);
  Item->HoverBackgroundColor = RoleColor(ItemColors[OPTION_ITEM_HOVER_BACKGROUND], HoverBackgroundColor);
  Item->HoverFocusedTextColor = RoleColor(ItemColors[OPTION_ITEM_HOVER_FOCUSED_TEXT], HoverFocusedTextColor);
  Item->HoverFocusedBackgroundColor =
      RoleColor(ItemColors[OPTION_ITEM_HOVER_FOCUSED_BACKGROUND], HoverFocusedBackgroundColor);
  // There is no row colour for this role, so with 0 in the list the row keeps the colour it was
  // built with.
  if (DisabledTextColor != 0) Item->DisabledTextColor = DisabledTextColor;
  if (Item->TextElement != nullptr) {
    if (FontSize != 0) Item->TextElement->FontSize = (INT32)FontSize;
    if (Font != nullptr) {
      // The font is copied into the row and the key points at that copy, so the text does not
      // depend on the list's own font record.
      memcpy(&Item->LabelFont, Font, sizeof(Item->LabelFont));
      Item->TextElement->FontKey = &Item->LabelFont;
    }
  }
  // The callback keeps a plain pointer to this list. If it cannot be allocated the row is still
  // shown, but activating it does nothing.
  COptionChoiceCallback *Choice = new COptionChoiceCallback(this);
  if (Choice != nullptr) {
    Item->SetItemCallback(Choice, (UINT32)Index);
    Choice->Release();  // the row holds it
  }
  // The row shows the colours it was given from the start.
  Item->RefreshColors();
  return Item;
}

// Runs for new and reused rows alike, so what depends on the option is set here. The index is not:
// a reused row keeps the one it got when it was made.
VOID COptionList::SetUpItem(COptionItem *Item, const DATA_ITEM_OPTION_RECORD *Option) {
  if (Item->Widget == nullptr || Content == nullptr) return;
  Item->SetValueKind(Option->ValueKind);
  Item->Widget->SetWidth(Content->GetWidth() - OPTION_ITEM_WIDTH_INSET);
  if (CWidget *Text = Item->TextWidget()) Text->SetAutoHeight(1);
  OPTION_COLOR_CODE Code;
  if (ParseOptionColorCode(Option->Text, &Code)) {
    if (Code.Length > 0) {
      Item->SetItemText(Code.Text, Code.Length);
      // Colours from the text's own code replace the ones MakeItem chose, for this row alone.
      Item->TextColor = Code.TextColor;
      Item->BackgroundColor = Code.BackgroundColor;
      // Shows the new normal colours at once.
      Item->OnFocusIn();
      Item->OnFocusOut();
    }
  } else {
    // A missing text gives an empty row, so the later rows keep their indexes. SetItemText makes a
    // copy, so the row does not point into the record.
    const CHAR16 *Text = Option->Text != nullptr ? Option->Text : u"";
    Item->SetItemText(Text, WideStringLength(Text));
  }
  Item->Widget->SetX(OPTION_ITEM_X);
}

// Works in passes: take or make the rows, hide the ones left over, fill each from its option, then
// size the frame. A record of another kind, or one without options, is still bound by the base but
// leaves the present rows as they are.
VOID COptionList::BindDataItem(VOID *Item) {
  CWidgetBase::BindDataItem(Item);
  const DATA_ITEM_OPTION_LIST_RECORD *Record = (const DATA_ITEM_OPTION_LIST_RECORD *)Item;
  if (Record == nullptr || Record->Kind != DATA_ITEM_OPTION_LIST || Record->Options == nullptr) return;
  if (Widget == nullptr || Content == nullptr) return;

  // The rows of an earlier binding are used again below; the old array goes.
  FreeAndNullPointer(&Items);
  OptionCount = 0;
  StatusRowHidden = 0;
  INT32 Count = Record->Count;
  // A third entry that is status markup is not an option: three entries then give two rows, and
  // the flag turns off the page keys.
  if (Count == 3 && IsOptionStatusMarkup(Record->Options[2].Text)) {
    Count = 2;
    StatusRowHidden = 1;
  }
  // The number of rows in view is capped here; the frame's height and the page keys both use it.
  VisibleRows = (INT16)(Count < OPTION_LIST_MAX_VISIBLE_ROWS ? Count : OPTION_LIST_MAX_VISIBLE_ROWS);
  if (Count > 0) {
    Items = (COptionItem **)AllocateZeroedPoolBuffer((UINTN)Count * sizeof(COptionItem *));
    // OptionCount is still 0 here, so ItemAt returns null and the list behaves as empty.
    if (Items == nullptr) return;
  }

  // Rows already in the content widget come first, in child order; only option rows
  // qualify, any other child is left alone.
  CWidget *Next = Content->GetFirstChild();
  INT32 Made = 0;
  for (INT32 Index = 0; Index < Count; Index++) {
    COptionItem *Row = nullptr;
    // Next carries on from one option to the next and never goes back, so no row is taken twice.
    // With a plain label and one old row as children and two options, the first option skips the
    // label and takes the old row, and the second finds nothing and gets a new one.
    while (Next != nullptr && Row == nullptr) {
      CElement *Handler = Next->GetEventHandler();
      if (ElementHasClassTag(Handler, &gOptionItemTag)) Row = (COptionItem *)Handler;
      Next = Next->GetNextSibling();
    }
    if (Row == nullptr) Row = MakeItem(Index);
    if (Row == nullptr) break;
    if (Row->Widget != nullptr) Row->Widget->SetVisible(1);
    Items[Made++] = Row;
  }
  // Counts only the rows that exist, so Items has no gaps: if the third of five cannot be made,
  // the list has two options.
  OptionCount = Made;
  // Rows of a longer earlier binding are not options any more: they are hidden, so that
  // they neither show stale texts nor report an index outside the options.
  for (; Next != nullptr; Next = Next->GetNextSibling()) {
    if (ElementHasClassTag(Next->GetEventHandler(), &gOptionItemTag)) Next->SetVisible(0);
  }
  // An index that the new, shorter list no longer has goes back to the first row: highlight 4 with
  // three options becomes 0.
  if (HighlightedIndex >= OptionCount) HighlightedIndex = 0;
  if (SelectedIndex >= OptionCount) SelectedIndex = 0;

  INT32 Sum = 0;
  for (INT32 Index = 0; Index < OptionCount; Index++) {
    SetUpItem(Items[Index], &Record->Options[Index]);
    CWidget *Text = Items[Index]->TextWidget();
    // The height is read after SetUpItem has given the text its width, kind and content. Only rows
    // in view count: three of 20 pixels each give 60, however many follow.
    if (Index < VisibleRows && Text != nullptr) Sum += Text->GetHeight();
  }
  if (Content->GetAutoHeight()) {
    // A sum of 0 means no visible text has a height yet, and the frame then keeps its present one.
    if (Sum > 0) Widget->SetHeight(Sum + OPTION_LIST_EXTRA_HEIGHT);
  } else {
    Widget->SetHeight(ContentWidget->GetHeight() + OPTION_LIST_EXTRA_HEIGHT);
  }
}

// --- Value ------------------------------------------------------------------------------------

VOID COptionList::SetValueText(CHAR16 *Text, UINTN Length) {
  CWidgetBase::SetValueText(Text, Length);
  if (ValueText == nullptr || ValueKind != VALUE_KIND_OPTION) return;
  // The index is the numeric value of the first character, not a digit: the character with value 2
  // selects row 2, while a printed 2 would mean 50. Going through UINT16 keeps it from being
  // negative.
  const INT32 Index = (INT32)(UINT16)ValueText[0];
  if (Index >= OptionCount) return;
  SelectedIndex = (INT16)Index;
  // The old row loses its highlight look here; the new one gets it when the list next takes the
  // focus.
  if (COptionItem *Old = ItemAt(HighlightedIndex)) Old->OnFocusOut();
  HighlightedIndex = SelectedIndex;
}

// --- Choice and reports -----------------------------------------------------------------------

VOID COptionList::HandleChoice(UINT32 Index) {
  // A list that is not focusable reports nothing, which is why StepChoice makes it focusable for
  // the length of its call.
  if (ActivateCallback == nullptr || Widget == nullptr || Widget->GetFocusable() == 0) return;
  if (Index >= (UINT32)OptionCount) return;
  gChosenIndex = (UINT16)Index;
  // While a box is active the choice leaves through the globals and the modal loop is told to end;
  // ActivateCallback is not called, although the check above still requires one.
  if (gBoxActive) {
    gChoiceConfirmed = 1;
    GetEventLoop()->ModalExit = 1;
    return;
  }
  INT32 Code = WIDGET_EVENT_ACTIVATE;
  // The callback gets the address of this local, so the value can be read only during the call.
  UINT32 Value = Index;
  ActivateCallback(Binding, &Code, &Value);
}

// Event 13 without data, with a callback and a focusable visual.
static VOID ReportDismissed(COptionList *List) {
  if (List->ActivateCallback == nullptr || List->Widget == nullptr || List->Widget->GetFocusable() == 0) return;
  INT32 Code = WIDGET_EVENT_LIST_DISMISSED;
  List->ActivateCallback(List->Binding, &Code, nullptr);
}

VOID COptionList::OnPointerUpElsewhere(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (ReportReleaseElsewhere) ReportDismissed(this);
}

// --- Focus ------------------------------------------------------------------------------------

VOID COptionList::OnFocusIn() {
  CWidgetBase::OnFocusIn();
  // The list itself has the focus; the row is told directly and only changes its own flag and
  // colours.
  if (COptionItem *Row = ItemAt(HighlightedIndex)) Row->OnFocusIn();
}

VOID COptionList::OnFocusOut() {
  CWidgetBase::OnFocusOut();
  if (COptionItem *Row = ItemAt(HighlightedIndex)) Row->OnFocusOut();
}

// --- Highlight and scrolling ------------------------------------------------------------------

BOOLEAN COptionList::IsAboveView(INT32 Index) {
  COptionItem *Row = ItemAt(Index);
  CWidget *Text = Row != nullptr ? Row->TextWidget() : nullptr;
  if (Text == nullptr || ContentWidget == nullptr) return FALSE;
  // A row that is partly cut off counts as above: text at 95 with the frame's top at 100 does. A
  // missing row counts as in view, so nothing scrolls for it.
  return Text->GetScreenY() < ContentWidget->GetScreenY();
}

BOOLEAN COptionList::IsBelowView(INT32 Index) {
  COptionItem *Row = ItemAt(Index);
  CWidget *Text = Row != nullptr ? Row->TextWidget() : nullptr;
  if (Text == nullptr || ContentWidget == nullptr) return FALSE;
  // Compares the bottom edges: text at 180 with height 25 ends at 205 and is below a frame that
  // ends at 200, while one that ends exactly at 200 is not.
  return Text->GetScreenY() + Text->GetHeight() > ContentWidget->GetScreenY() + ContentWidget->GetHeight();
}

VOID COptionList::ScrollIntoView(INT32 Index, INT32 Mode) {
  COptionItem *Row = ItemAt(Index);
  if (Row == nullptr || Content == nullptr) return;
  // Mode 1 scrolls only for a row above the view, and any other mode only for one below it; a row
  // already in view causes no scroll.
  if (Mode == 1 ? !IsAboveView(Index) : !IsBelowView(Index)) return;
  // The inset is scaled to the screen and cut to whole pixels: 3 at a scale of 1.5 gives 4.
  ScrollItemIntoFrame(Content, Row->TextWidget(), ContentWidget, (INT32)((float)FrameInset * gScaleY), 0, Mode);
}

// Moves the highlight without choosing: SelectedIndex stays and nothing is reported. An index past
// either end is clamped, so callers may overshoot, and the old row is turned off before the new
// one is turned on.
VOID COptionList::MoveHighlight(INT32 NewIndex, INT32 ScrollMode) {
  if (OptionCount == 0) return;
  if (NewIndex < 0) NewIndex = 0;
  if (NewIndex >= OptionCount) NewIndex = OptionCount - 1;
  if (COptionItem *Old = ItemAt(HighlightedIndex)) Old->OnFocusOut();
  HighlightedIndex = (INT16)NewIndex;
  if (COptionItem *Row = ItemAt(HighlightedIndex)) Row->OnFocusIn();
  ScrollIntoView(HighlightedIndex, ScrollMode);
}

// Unlike MoveHighlight this wraps around, selects and reports at once: with five options, plus on
// row 4 goes to row 0 and minus on row 0 goes to row 4.
VOID COptionList::StepChoice(INT32 Direction) {
  if (OptionCount == 0) return;
  INT32 Index = HighlightedIndex + Direction;
  if (Index >= OptionCount) Index = 0;
  if (Index < 0) Index = OptionCount - 1;
  HighlightedIndex = (INT16)Index;
  SelectedIndex = (INT16)Index;
  COptionItem *Row = ItemAt(Index);
  if (Row == nullptr || Widget == nullptr) return;
  // The choice is reported as from a focusable list; the list's own setting comes back
  // afterwards, so that a list that takes the focus keeps taking it.
  const UINT8 WasFocusable = Widget->GetFocusable();
  Widget->SetFocusable(1);
  Row->Activate();
  // The callback has run in between, so the widget is tested again before its setting is put back.
  if (Widget != nullptr) Widget->SetFocusable(WasFocusable);
}

// Keys the list knows are consumed even when it has no rows. The next-item key is left to the
// base, and an unknown key returns FALSE.
BOOLEAN COptionList::HandleKey(UINT32 Action) {
  switch (Action) {
    case ACTION_UP:
      if (OptionCount == 0) return TRUE;
      MoveHighlight(HighlightedIndex > 0 ? HighlightedIndex - 1 : 0, 1);
      return TRUE;
    case ACTION_DOWN:
      if (OptionCount == 0) return TRUE;
      MoveHighlight(HighlightedIndex < OptionCount - 1 ? HighlightedIndex + 1 : HighlightedIndex, 2);
      return TRUE;
    case ACTION_PAGE_UP: {
      if (StatusRowHidden || OptionCount == 0) return TRUE;
      INT32 Found = -1;
      // Looks from the highlight towards the top for the nearest row that is cut off or out of
      // view; when there is none, the key does nothing.
      for (INT32 Index = HighlightedIndex; Index >= 0; Index--) {
        if (IsAboveView(Index)) {
          Found = Index;
          break;
        }
      }
      if (Found < 0) return TRUE;
      // The row found becomes the last of the new page: with row 6 found and four rows in view the
      // highlight goes to row 3, and rows 3 to 6 make up the page.
      const INT32 NewIndex = Found - VisibleRows + 1;
      MoveHighlight(NewIndex < 0 ? 0 : NewIndex, 1);
      return TRUE;
    }
    case ACTION_PAGE_DOWN: {
      if (StatusRowHidden || OptionCount == 0) return TRUE;
      INT32 Found = -1;
      for (INT32 Index = HighlightedIndex; Index < OptionCount; Index++) {
        if (IsBelowView(Index)) {
          Found = Index;
          break;
        }
      }
      if (Found < 0) return TRUE;
      // The mirror of page up, with the row found as the first of the page: row 4 with four rows
      // in view gives 7, cut to 5 when there are six options.
      const INT32 NewIndex = Found + VisibleRows - 1;
      MoveHighlight(NewIndex > OptionCount - 1 ? OptionCount - 1 : NewIndex, 2);
      return TRUE;
    }
    case ACTION_NEXT_ITEM:
      return CWidgetBase::HandleKey(Action);
    case ACTION_SELECT:
      // Activating reports the row but does not touch SelectedIndex; that changes when
      // SetValueText receives the new value.
      if (COptionItem *Row = ItemAt(HighlightedIndex)) Row->Activate();
      return TRUE;
    case ACTION_PLUS:
      StepChoice(1);
      return TRUE;
    case ACTION_MINUS:
      StepChoice(-1);
      return TRUE;
    case ACTION_ABORT:
      ReportDismissed(this);
      if (OptionCount > 0) {
        // The order matters when both indexes name the same row: off and then on leaves it lit,
        // the other way round it would end dark.
        if (COptionItem *Row = ItemAt(HighlightedIndex)) Row->OnFocusOut();
        if (COptionItem *Row = ItemAt(SelectedIndex)) Row->OnFocusIn();
      }
      return TRUE;
    case ACTION_HOME:
      // Mode 1 fits here because the first row can only be hidden above the view; the end key uses
      // mode 2 because the last row can only be hidden below it.
      if (OptionCount > 0) MoveHighlight(0, 1);
      return TRUE;
    case ACTION_END:
      if (OptionCount > 0) MoveHighlight(OptionCount - 1, 2);
      return TRUE;
    default:
      return FALSE;
  }
}
