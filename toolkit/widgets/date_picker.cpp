// The date and time pickers: the closed value line, the popup with its fields and buttons,
// the steps of each field and the reports to the owner.
#include "toolkit/widgets/date_picker.h"

#include <string.h>

#include "common/format.h"
#include "common/pool.h"
#include "toolkit/event_loop.h"


// --- Calendar ----------------------------------------------------------------------------------

BOOLEAN IsLeapYear(UINT32 Year) {
  // Century years are leap years only when 400 divides them: 2000 passes by the last test, 1900
  // fails both. Year 0, which a popup without a record starts from, counts as a leap year because
  // 400 divides 0.
  return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
}

// The month counts from 1. Anything outside 1 to 12 lands in the default and gets 31 days, so a
// popup that starts with month 0 still has a usable day range.
UINT8 DaysInMonth(UINT32 Month, UINT32 Year) {
  switch (Month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return IsLeapYear(Year) ? 29 : 28;
    default: return 31;
  }
}

// One step through [Low, High], wrapping at both ends. A value outside the range (a record
// from a clock that holds nonsense) steps to the end it would enter from.
static INT32 StepInRange(INT32 Value, INT32 Low, INT32 High, BOOLEAN Up) {
  // With the range 1 to 12, stepping up turns 12 into 1 and 5 into 6, while a nonsense 0 or 40
  // enters at 1.
  if (Up) return (Value >= High || Value < Low) ? Low : Value + 1;
  // The mirror case: with 1 to 12, stepping down turns 1 into 12, and both 0 and 40 enter at 12.
  return (Value <= Low || Value > High) ? High : Value - 1;
}

// The range of a field: date fields day, month, year; time fields hour, minute, second.
static VOID FieldRange(BOOLEAN Date, UINT32 Field, const INT32 *Working, INT32 *Low, INT32 *High) {
  if (Date) {
    switch (Field) {
      // The top of the day range depends on the month and year now being edited, not on those in
      // the record. With month 2 and year 2024 it is 29, so a step up from 29 wraps to 1.
      case 0: *Low = 1; *High = DaysInMonth((UINT32)Working[1], (UINT32)Working[2]); return;
      case 1: *Low = 1; *High = 12; return;
      default: *Low = DATE_PICKER_FIRST_YEAR; *High = DATE_PICKER_LAST_YEAR; return;
    }
  }
  *Low = 0;
  *High = Field == 0 ? 23 : 59;
}

// --- The panel's height listener ---------------------------------------------------------------

CPickerHeightUpdate::~CPickerHeightUpdate() {
  // The panel holds this listener and the picker only points at it, so either may go first. The
  // comparison leaves the picker's pointer alone when it was never set to this node, as happens
  // when adding the listener failed.
  if (Owner != nullptr && Owner->HeightUpdate == this) Owner->HeightUpdate = nullptr;
}

// Runs on the panel's notifications. Owner is null once the picker has been destroyed, and the
// call then does nothing. Otherwise the picker first recomputes its sizes, and only then are the
// two heights compared, so the picker takes over the new panel height.
VOID CPickerHeightUpdate::Handler() {
  if (Owner == nullptr) return;
  Owner->OnHeightChanged();
  // An open popup that changed its height takes the picker with it.
  if (Owner->Open && Owner->Widget != nullptr && Owner->Panel != nullptr &&
      Owner->Widget->Height != Owner->Panel->Height) {
    Owner->Widget->SetHeight(Owner->Panel->Height);
  }
}

// --- Button callbacks (the binding is the picker) ----------------------------------------------

template <UINT32 Field, BOOLEAN Up>
static VOID OnStepButton(VOID *Binding, INT32 *Event, VOID *Data) {
  (VOID)Data;
  // Field and direction are template arguments because a callback receives nothing but the
  // binding, the event and its data. Each button therefore needs a function of its own, and events
  // other than activation are ignored.
  if (Binding == nullptr || Event == nullptr || *Event != WIDGET_EVENT_ACTIVATE) return;
  static_cast<CDateTimePicker *>(Binding)->StepField(Field, Up);
}

static VOID OnSetButton(VOID *Binding, INT32 *Event, VOID *Data) {
  (VOID)Data;
  // Confirm reads the working values and the bound record itself, so the event's data is not
  // needed here.
  if (Binding == nullptr || Event == nullptr || *Event != WIDGET_EVENT_ACTIVATE) return;
  static_cast<CDateTimePicker *>(Binding)->Confirm();
}

static VOID OnCancelButton(VOID *Binding, INT32 *Event, VOID *Data) {
  (VOID)Data;
  if (Binding == nullptr || Event == nullptr || *Event != WIDGET_EVENT_ACTIVATE) return;
  static_cast<CDateTimePicker *>(Binding)->CancelFromButton();
}

// Indexed by field, in the same order as Working and FieldTexts, so entry 1 steps the month or the
// minute. The decrease table below must keep the same order.
static const WIDGET_ACTIVATE_CALLBACK kIncreaseCallbacks[PICKER_FIELDS] = {
    OnStepButton<0, TRUE>, OnStepButton<1, TRUE>, OnStepButton<2, TRUE>};
static const WIDGET_ACTIVATE_CALLBACK kDecreaseCallbacks[PICKER_FIELDS] = {
    OnStepButton<0, FALSE>, OnStepButton<1, FALSE>, OnStepButton<2, FALSE>};

// --- Construction ------------------------------------------------------------------------------

// A text element under Parent that its widget holds (null when either cannot be made).
static CTextElement *NewHeldText(CWidget *Parent) {
  CTextElement *Text = new CTextElement(Parent);
  if (Text == nullptr) return nullptr;
  // A text element without a visual widget is of no use to the callers, which read Widget without
  // testing it. It is destroyed here and null is returned instead.
  if (Text->Widget == nullptr) {
    Text->DeletingDestructor(1);
    return nullptr;
  }
  // Only the hold changes hands: callers go on reaching the visual through the element's Widget
  // field after this call.
  Text->SetWidget(nullptr);  // its widget holds it from here on
  return Text;
}

// A popup button under Parent bound to the picker, hidden until the popup opens.
static CPushButton *NewPopupButton(CWidget *Parent, CDateTimePicker *Picker, WIDGET_ACTIVATE_CALLBACK Callback,
                                   INT32 Width, INT32 Height) {
  CPushButton *Button = new CPushButton(Parent);
  if (Button == nullptr) return nullptr;
  if (Button->Widget == nullptr) {
    Button->DeletingDestructor(1);
    return nullptr;
  }
  // The binding goes through an untyped pointer and the callbacks cast it back to CDateTimePicker.
  // It must therefore be set from a pointer of exactly that type, not from one to another base.
  Button->SetBinding(Picker);
  Button->SetActivateCallback(Callback);
  Button->Widget->SetAcceptsPointer(1);
  Button->Widget->SetWidth(Width);
  Button->Widget->SetHeight(Height);
  // ShowPopupParts later moves the button between this state and the normal one. The closed picker
  // shows no trace of it.
  Button->SetState(WIDGET_STATE_HIDDEN);
  Button->SetWidget(nullptr);
  return Button;
}

// Builds all parts once, hidden, so that opening the popup only shows and fills them. When a
// widget cannot be made the constructor returns early and leaves the remaining pointers null,
// which is why the other methods test each part before using it.
CDateTimePicker::CDateTimePicker(CWidget *Parent, UINT32 PickerKind)
    : CWidgetBase(Parent),
      Kind(PickerKind),
      ValueLabel(nullptr),
      Panel(nullptr),
      PanelLayout(nullptr),
      IncreaseButtons(),
      FieldTexts(),
      DecreaseButtons(),
      SetButton(nullptr),
      CancelButton(nullptr),
      FormattedValue(nullptr),
      ValueLength(0),
      Open(0),
      CachedContentHeight(-1),
      ClosedHeight(0),
      Working(),
      FieldBuffers(),
      LabelBuffers(),
      FocusGroup(),
      ImageSources(),
      ImageIds(),
      ButtonProperties(),
      HeightUpdate(nullptr),
      ValueFont() {
  for (UINT32 i = 0; i < PICKER_IMAGE_ENTRIES; i++) {
    // Each entry is a separate copy because a source property later overwrites it in place.
    // Pointing at the shared GUID would change the default for every other user of it.
    ImageSources[i] = (EFI_GUID *)AllocateCopyPool(sizeof(EFI_GUID), &gToolkitImageSourceGuid);
  }
  if (Widget == nullptr || ContentWidget == nullptr) return;
  ValueLabel = NewHeldText(ContentWidget);
  if (ValueLabel != nullptr) {
    ValueLabel->FontSize = ScaleY(PICKER_TEXT_FONT_SIZE);
    ValueLabel->HorizontalMode = 1;
    ValueLabel->MultiLine = 0;
    ValueLabel->WordWrap = 0;
    CWidget *Text = ValueLabel->Widget;
    // The width is fixed by the next calls while the height follows the text. SetValueText relies
    // on that when it derives the picker's height from the label's.
    Text->SetAutoSize(0);
    Text->SetAutoHeight(1);
    Text->SetWidth(PICKER_TEXT_WIDTH);
    Text->SetForegroundColor(IsDate() ? DATE_PICKER_TEXT_COLOR : TIME_PICKER_TEXT_COLOR);
    Text->SetVisible(1);
  }
  Panel = CreateWidget(ContentWidget);
  if (Panel == nullptr) return;
  PanelLayout = new CFlowLayout();
  if (PanelLayout != nullptr) {
    Panel->SetLayout(PanelLayout);
    PanelLayout->Release();  // the panel holds it
  }
  // The panel stays hidden until OpenPopup. Its children are still created now, because the image
  // and colour properties are handed to them while the popup is closed.
  Panel->SetVisible(0);
  BuildPopup();
}

VOID CDateTimePicker::BuildPopup() {
  // The order of the children is the order the flow layout places them in: the increase
  // buttons, the fields, the decrease buttons, then Set and Cancel.
  const INT32 StepWidth = ScaleX(PICKER_STEP_BUTTON_WIDTH);
  const INT32 StepHeight = ScaleY(PICKER_STEP_BUTTON_HEIGHT);
  for (UINT32 i = 0; i < PICKER_FIELDS; i++) {
    IncreaseButtons[i] = NewPopupButton(Panel, this, kIncreaseCallbacks[i], StepWidth, StepHeight);
  }
  for (UINT32 i = 0; i < PICKER_FIELDS; i++) {
    CTextElement *Field = NewHeldText(Panel);
    // Stored even when null, so that the index keeps matching the field number. The matching
    // FocusGroup entry then stays null as well.
    FieldTexts[i] = Field;
    if (Field == nullptr) continue;
    Field->FontSize = ScaleY(PICKER_TEXT_FONT_SIZE);
    Field->HorizontalMode = 1;
    Field->VerticalMode = 1;
    Field->MultiLine = 0;
    Field->WordWrap = 0;
    CWidget *Text = Field->Widget;
    // The fields have no size of their own until the field width and height properties give them
    // one.
    Text->SetWidth(0);
    Text->SetHeight(0);
    Text->SetForegroundColor(PICKER_FIELD_TEXT_COLOR);
    // The fields take the keyboard focus while the popup is open.
    Text->SetFocusable(1);
    Text->SetEnabled(1);
    Text->SetVisible(0);
    // The same widget is reachable through FieldTexts and through FocusGroup. The second array is
    // what the focus chain calls take and what FieldOf searches to turn a focused widget back into
    // a field number.
    FocusGroup[i] = Text;
  }
  for (UINT32 i = 0; i < PICKER_FIELDS; i++) {
    DecreaseButtons[i] = NewPopupButton(Panel, this, kDecreaseCallbacks[i], StepWidth, StepHeight);
  }
  const INT32 ActionWidth = ScaleX(PICKER_ACTION_BUTTON_WIDTH);
  const INT32 ActionHeight = ScaleY(PICKER_ACTION_BUTTON_HEIGHT);
  // Both action buttons come after the three rows of fields and step buttons, and are told apart
  // by their callbacks alone.
  SetButton = NewPopupButton(Panel, this, OnSetButton, ActionWidth, ActionHeight);
  CancelButton = NewPopupButton(Panel, this, OnCancelButton, ActionWidth, ActionHeight);
}

CDateTimePicker::~CDateTimePicker() {
  // The parts were children of the visual widget and went with it.
  FreeAndNullPointer(&FormattedValue);
  for (UINT32 i = 0; i < PICKER_FIELDS; i++) FreeAndNullPointer(&FieldBuffers[i]);
  for (UINT32 i = 0; i < 2; i++) {
    FreeAndNullPointer(&LabelBuffers[i]);
    FreeWidgetProperties(&ButtonProperties[i]);
  }
  for (UINT32 i = 0; i < PICKER_IMAGE_ENTRIES; i++) FreeAndNullPointer(&ImageSources[i]);
  // The bound item belongs to the owner.
  DataItem = nullptr;
  // The listener may still be held by the panel, so it is cut loose here. A later notification
  // then finds no owner instead of a destroyed picker.
  if (HeightUpdate != nullptr) HeightUpdate->Owner = nullptr;
  HeightUpdate = nullptr;
}

// Bit 0 of Flags decides whether the memory is freed after the destructor has run. With the bit
// clear the object is only torn down and its storage stays with the caller. The derived pickers
// repeat this with their own destructors.
VOID CDateTimePicker::DeletingDestructor(UINT32 Flags) {
  this->~CDateTimePicker();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

CDatePicker::CDatePicker(CWidget *Parent) : CDateTimePicker(Parent, VALUE_KIND_DATE) {}
CDatePicker::~CDatePicker() {}
VOID CDatePicker::DeletingDestructor(UINT32 Flags) {
  this->~CDatePicker();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}
BOOLEAN CDatePicker::HandleKey(UINT32 Action) {
  return HandlePickerKey(Action);
}

CTimePicker::CTimePicker(CWidget *Parent) : CDateTimePicker(Parent, VALUE_KIND_TIME) {}
CTimePicker::~CTimePicker() {}
VOID CTimePicker::DeletingDestructor(UINT32 Flags) {
  this->~CTimePicker();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}
BOOLEAN CTimePicker::HandleKey(UINT32 Action) {
  return HandlePickerKey(Action);
}

BOOLEAN CDateTimePicker::HandleKey(UINT32 Action) {
  return HandlePickerKey(Action);
}

// --- Plain operations --------------------------------------------------------------------------

CWidget *CDateTimePicker::GetChildParent() {
  return ValueLabel != nullptr ? ValueLabel->Widget : nullptr;
}

VOID CDateTimePicker::BindDataItem(VOID *Item) {
  DataItem = nullptr;  // forgotten, not released
  CWidgetBase::BindDataItem(Item);
}

// The look is refreshed after the base has stored the new state, since RefreshColors picks the
// disabled colour by it. A hidden picker is skipped.
VOID CDateTimePicker::SetState(INT32 NewState) {
  CWidgetBase::SetState(NewState);
  if (Widget != nullptr && NewState != WIDGET_STATE_HIDDEN) RefreshColors();
}

// The result selects the format of the closed line only. The popup's fields follow IsDate instead.
UINT32 CDateTimePicker::ShownKind() const {
  // The owner's value kind when it is one the formatter shows a record in, else the
  // picker's own.
  if (ValueKind == VALUE_KIND_DATE || ValueKind == VALUE_KIND_TIME || ValueKind == VALUE_KIND_TIME_HM) return ValueKind;
  return Kind;
}

EFI_TIME *CDateTimePicker::BoundRecord() const {
  // The value \"text\" of a picker is really an EFI_TIME record, and the length is compared in
  // bytes. A missing or too short value yields null, which callers treat as an empty value;
  // Confirm writes its result through the returned pointer.
  if (ValueText == nullptr || ValueLength < sizeof(EFI_TIME)) return nullptr;
  return (EFI_TIME *)ValueText;
}

VOID CDateTimePicker::Report(INT32 Event, VOID *Data) {
  // The owner hears every report, whatever the binding holds.
  if (ActivateCallback == nullptr) return;
  // The callback takes a pointer to the event code, so a local copy is passed and nothing the
  // owner writes there comes back into the picker.
  INT32 Code = Event;
  ActivateCallback(Binding, &Code, Data);
}

// --- Value text and sizes ----------------------------------------------------------------------

VOID CDateTimePicker::SetValueText(CHAR16 *Text, UINTN Length) {
  CWidgetBase::SetValueText(Text, Length);
  // Set before BoundRecord is called below, because that test reads it. A null value always gets
  // length 0, whatever length came with it.
  ValueLength = Text != nullptr ? Length : 0;
  if (ValueLabel == nullptr || Widget == nullptr) return;
  CHAR16 *Formatted = nullptr;
  const EFI_TIME *Record = BoundRecord();
  if (Record != nullptr) Formatter.FormatDataItemValue(Record, &Formatted, ShownKind(), 0);
  // The value text keeps a pointer to what it shows: it gets the new text (or an empty
  // one) before the old text goes.
  BOOLEAN Empty = Formatted == nullptr || Formatted[0] == 0;
  ValueLabel->LayoutText(Empty ? u"" : Formatted);
  FreeAndNullPointer(&FormattedValue);
  FormattedValue = Formatted;
  CWidget *TextWidget = ValueLabel->Widget;
  // An automatic size wraps the label plus the padding on both sides: a label 20 high with
  // PaddingY 4 gives 28. An empty value collapses the picker to 0 rather than leaving bare
  // padding.
  if (Widget->AutoHeight) Widget->SetHeight(Empty ? 0 : TextWidget->Height + 2 * PaddingY);
  if (TextWidget->AutoWidth) Widget->SetWidth(Empty ? 0 : TextWidget->Width + 2 * PaddingX);
}

INTN CDateTimePicker::OnWidthChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  // A picker 200 wide with PaddingX 10 leaves 180 for the content. The panel gets the same width
  // while closed too, so its layout is ready before the popup opens.
  INT32 Inner = Widget->Width - 2 * PaddingX;
  ContentWidget->SetWidth(Inner);
  if (ValueLabel != nullptr && !ValueLabel->Widget->AutoWidth) ValueLabel->Widget->SetWidth(Inner);
  if (Panel != nullptr) Panel->SetWidth(Inner);
  return 0;
}

// Three cases share this handler. Closed, the content follows the picker's height. Open with an
// automatic panel height, the direction turns round and the layout's content decides. Open with a
// fixed height, content, label and panel all follow the picker again.
INTN CDateTimePicker::OnHeightChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  CWidget *TextWidget = ValueLabel != nullptr ? ValueLabel->Widget : nullptr;
  if (!Open) {
    INT32 Inner = Widget->Height - 2 * PaddingY;
    ContentWidget->SetHeight(Inner);
    if (TextWidget != nullptr && !TextWidget->AutoHeight) TextWidget->SetHeight(Inner);
    return 0;
  }
  if (Panel != nullptr && Panel->AutoHeight) {
    // A content height of -1 stands for not measured and is applied as height 0 below.
    INT32 Content = PanelLayout != nullptr ? PanelLayout->ContentHeight : -1;
    if (Content != CachedContentHeight) {
      // Stored before the heights are set, so that a call coming back in through the panel's
      // listener finds the same value and goes no further.
      CachedContentHeight = Content;
      INT32 Height = Content == -1 ? 0 : Content;
      ContentWidget->SetHeight(Height);
      Panel->SetHeight(Height);
    }
    return 0;
  }
  INT32 Inner = Widget->Height - 2 * PaddingY;
  ContentWidget->SetHeight(Inner);
  if (TextWidget != nullptr) TextWidget->SetHeight(Inner);
  if (Panel != nullptr) Panel->SetHeight(Inner);
  return 0;
}

// --- Properties --------------------------------------------------------------------------------

// The button group and look of an image property, by its id; false for other ids.
static BOOLEAN ImagePropertyEntry(UINT32 Id, const UINT32 *Ids, UINT32 *Group, UINT32 *Look) {
  // Position in the table encodes both answers. With three looks to a group, index 7 gives group 2
  // and look 1, the hover image of the Set button.
  for (UINT32 i = 0; i < PICKER_IMAGE_ENTRIES; i++) {
    if (Ids[i] == Id) {
      *Group = i / PICKER_LOOKS;
      *Look = i % PICKER_LOOKS;
      return TRUE;
    }
  }
  return FALSE;
}

// This table and the two below must list the same groups and looks in the same order. Their index
// is shared with ImageSources and ImageIds, so one entry out of place would send an image to the
// wrong button or look.
static const UINT32 kImageFileIds[PICKER_IMAGE_ENTRIES] = {
    PROP_PICKER_INCREASE_IMAGE, PROP_PICKER_INCREASE_HOVER_IMAGE, PROP_PICKER_INCREASE_FOCUS_IMAGE,
    PROP_PICKER_DECREASE_IMAGE, PROP_PICKER_DECREASE_HOVER_IMAGE, PROP_PICKER_DECREASE_FOCUS_IMAGE,
    PROP_PICKER_SET_IMAGE,      PROP_PICKER_SET_HOVER_IMAGE,      PROP_PICKER_SET_FOCUS_IMAGE,
    PROP_PICKER_CANCEL_IMAGE,   PROP_PICKER_CANCEL_HOVER_IMAGE,   PROP_PICKER_CANCEL_FOCUS_IMAGE};
static const UINT32 kImageSourceIds[PICKER_IMAGE_ENTRIES] = {
    PROP_PICKER_INCREASE_SOURCE, PROP_PICKER_INCREASE_HOVER_SOURCE, PROP_PICKER_INCREASE_FOCUS_SOURCE,
    PROP_PICKER_DECREASE_SOURCE, PROP_PICKER_DECREASE_HOVER_SOURCE, PROP_PICKER_DECREASE_FOCUS_SOURCE,
    PROP_PICKER_SET_SOURCE,      PROP_PICKER_SET_HOVER_SOURCE,      PROP_PICKER_SET_FOCUS_SOURCE,
    PROP_PICKER_CANCEL_SOURCE,   PROP_PICKER_CANCEL_HOVER_SOURCE,   PROP_PICKER_CANCEL_FOCUS_SOURCE};
static const UINT32 kImageIdIds[PICKER_IMAGE_ENTRIES] = {
    PROP_PICKER_INCREASE_ID, PROP_PICKER_INCREASE_HOVER_ID, PROP_PICKER_INCREASE_FOCUS_ID,
    PROP_PICKER_DECREASE_ID, PROP_PICKER_DECREASE_HOVER_ID, PROP_PICKER_DECREASE_FOCUS_ID,
    PROP_PICKER_SET_ID,      PROP_PICKER_SET_HOVER_ID,      PROP_PICKER_SET_FOCUS_ID,
    PROP_PICKER_CANCEL_ID,   PROP_PICKER_CANCEL_HOVER_ID,   PROP_PICKER_CANCEL_FOCUS_ID};

// Gives one look's image to a button: normal through SetImage, hover and focus through the
// button's own setters (which also mark the look as having an image).
static VOID GiveButtonImage(CPushButton *Button, UINT32 Look, const VOID *Data, UINT16 Id) {
  // Groups are passed on without checking which buttons could be created, so a missing one is
  // dropped here.
  if (Button == nullptr) return;
  switch (Look) {
    case PICKER_LOOK_NORMAL: Button->SetImage(sizeof(EFI_GUID), Data, Id); break;
    case PICKER_LOOK_HOVER: Button->SetHoverImage(sizeof(EFI_GUID), Data, Id); break;
    default: Button->SetFocusImage(sizeof(EFI_GUID), Data, Id); break;
  }
}

// The buttons of a group (three step buttons, or one action button); the count returned.
static UINT32 GroupButtons(CDateTimePicker *Picker, UINT32 Group, CPushButton **Out) {
  switch (Group) {
    case PICKER_GROUP_INCREASE:
      for (UINT32 i = 0; i < PICKER_FIELDS; i++) Out[i] = Picker->IncreaseButtons[i];
      return PICKER_FIELDS;
    case PICKER_GROUP_DECREASE:
      for (UINT32 i = 0; i < PICKER_FIELDS; i++) Out[i] = Picker->DecreaseButtons[i];
      return PICKER_FIELDS;
    case PICKER_GROUP_SET: Out[0] = Picker->SetButton; return 1;
    default: Out[0] = Picker->CancelButton; return 1;
  }
}

VOID CDateTimePicker::HandImageToButtons(UINT32 Entry) {
  // An image needs both a source and an id, and the two properties can come in either order.
  // Nothing is handed over while the id is 0; since the sources start with a default, an id alone
  // is enough.
  if (Entry >= PICKER_IMAGE_ENTRIES || ImageIds[Entry] == 0 || ImageSources[Entry] == nullptr) return;
  CPushButton *Buttons[PICKER_FIELDS] = {};
  UINT32 Count = GroupButtons(this, Entry / PICKER_LOOKS, Buttons);
  for (UINT32 i = 0; i < Count; i++) {
    GiveButtonImage(Buttons[i], Entry % PICKER_LOOKS, ImageSources[Entry], ImageIds[Entry]);
  }
}

VOID CDateTimePicker::ApplyImageFile(UINT32 Group, UINT32 Look, const PROPERTY_RECORD *Record) {
  // A record too short to hold a GUID is ignored and the buttons keep the image they had. A file
  // image goes out with id 0 and bypasses the stored sources and ids.
  if (Record->Length < sizeof(EFI_GUID)) return;
  CPushButton *Buttons[PICKER_FIELDS] = {};
  UINT32 Count = GroupButtons(this, Group, Buttons);
  for (UINT32 i = 0; i < Count; i++) GiveButtonImage(Buttons[i], Look, PropertyValue(Record), 0);
}

VOID CDateTimePicker::ApplyImageProperty(const PROPERTY_RECORD *Record) {
  UINT32 Group = 0, Look = 0;
  if (ImagePropertyEntry(Record->Id, kImageFileIds, &Group, &Look)) {
    ApplyImageFile(Group, Look, Record);
    return;
  }
  if (ImagePropertyEntry(Record->Id, kImageSourceIds, &Group, &Look)) {
    UINT32 Entry = Group * PICKER_LOOKS + Look;
    if (Record->Length < sizeof(EFI_GUID) || ImageSources[Entry] == nullptr) return;
    // Overwrites the picker's own copy in place. If the id came earlier, the call below gives the
    // buttons the image again with the new source.
    memcpy(ImageSources[Entry], PropertyValue(Record), sizeof(EFI_GUID));
    HandImageToButtons(Entry);
    return;
  }
  if (ImagePropertyEntry(Record->Id, kImageIdIds, &Group, &Look)) {
    UINT32 Entry = Group * PICKER_LOOKS + Look;
    UINT16 Id = 0;
    if (!ReadPropertyU16(Record, &Id)) return;
    ImageIds[Entry] = Id;
    HandImageToButtons(Entry);
  }
}

// The records the Set and Cancel buttons take over from the picker's list.
static BOOLEAN IsButtonProperty(UINT32 Id) {
  switch (Id) {
    case PROP_TEXT_COLOR:
    case PROP_BACKGROUND_COLOR:
    case PROP_FONT:
    case PROP_FONT_SIZE:
    case PROP_FOCUSED_TEXT_COLOR:
    case PROP_DISABLED_TEXT_COLOR:
    case PROP_HOVER_TEXT_COLOR:
      return TRUE;
    default:
      return FALSE;
  }
}

// Each button gets a list of its own, filtered from the picker's, so that sizes, margins and
// images meant for the picker do not reach it. A list with no matching records leaves Copy null,
// and the button is then given an empty list.
VOID CDateTimePicker::ApplyButtonProperties(PROPERTY_RECORD *List) {
  CPushButton *const Buttons[2] = {SetButton, CancelButton};
  for (UINT32 b = 0; b < 2; b++) {
    // Each button keeps a pointer to the list it applied: a new list replaces the old one
    // only after the button took it.
    PROPERTY_RECORD *Copy = nullptr;
    for (const PROPERTY_RECORD *Record = List; Record != nullptr; Record = Record->Next) {
      if (IsButtonProperty(Record->Id)) AppendWidgetProperty(&Copy, Record->Id, Record->Length, PropertyValue(Record));
    }
    if (Buttons[b] != nullptr) Buttons[b]->ApplyProperties(Copy);
    FreeWidgetProperties(&ButtonProperties[b]);
    ButtonProperties[b] = Copy;
  }
}

VOID CDateTimePicker::ApplyProperties(PROPERTY_RECORD *List) {
  // The base goes first: Font, FontSize, BackgroundColor and the margins are read further down but
  // not set here, so they must hold their values by then.
  CWidgetBase::ApplyProperties(List);
  if (Widget == nullptr || ContentWidget == nullptr) return;
  ApplyButtonProperties(List);
  CWidget *TextWidget = ValueLabel != nullptr ? ValueLabel->Widget : nullptr;
  UINT32 Value = 0;
  for (const PROPERTY_RECORD *Record = List; Record != nullptr; Record = Record->Next) {
    switch (Record->Id) {
      case PROP_TEXT_STYLE:
        // Only the modes 0 to 2 are accepted. A larger value leaves the present alignment in
        // place.
        if (ValueLabel != nullptr && ReadPropertyU32(Record, &Value) && Value <= 2) ValueLabel->HorizontalMode = (INT32)Value;
        break;
      case PROP_PICKER_TEXT_X:
        if (TextWidget != nullptr && ReadPropertyU32(Record, &Value)) TextWidget->SetX((INT32)Value);
        break;
      case PROP_PICKER_TEXT_INSET:
        if (ValueLabel != nullptr && ReadPropertyU32(Record, &Value)) ValueLabel->RightMargin = (INT32)Value;
        break;
      case PROP_PICKER_FIELD_WIDTH:
      case PROP_PICKER_FIELD_HEIGHT:
        if (!ReadPropertyU32(Record, &Value)) break;
        for (UINT32 i = 0; i < PICKER_FIELDS; i++) {
          if (FieldTexts[i] == nullptr) continue;
          CWidget *Field = FieldTexts[i]->Widget;
          // Automatic sizing is switched off first, so that the given width or height is kept when
          // ShowField lays out a new text.
          Field->SetAutoSize(0);
          if (Record->Id == PROP_PICKER_FIELD_WIDTH) {
            Field->SetWidth((INT32)Value);
          } else {
            Field->SetHeight((INT32)Value);
          }
        }
        break;
      default:
        // Ids not listed above are offered to the three image tables. An id found in none of them
        // has no effect here.
        ApplyImageProperty(Record);
        break;
    }
  }
  // The popup's buttons show the looks they were given.
  CPushButton *Buttons[PICKER_FIELDS] = {};
  for (UINT32 Group = 0; Group < PICKER_GROUPS; Group++) {
    UINT32 Count = GroupButtons(this, Group, Buttons);
    for (UINT32 i = 0; i < Count; i++) {
      if (Buttons[i] != nullptr) Buttons[i]->RefreshColors();
    }
  }
  if (ValueLabel != nullptr) {
    if (Font != nullptr) {
      // The label keeps a pointer to its font key, so the picker passes its own member copy, which
      // lives as long as the picker. Without a font the pointer is cleared and the label no longer
      // refers to the copy.
      memcpy(&ValueFont, Font, sizeof(ValueFont));
      ValueLabel->FontKey = &ValueFont;
    } else {
      ValueLabel->FontKey = nullptr;
    }
    if (FontSize != 0) ValueLabel->FontSize = ScaleY((INT32)FontSize);
  }
  if (BackgroundColor != 0) {
    if (TextWidget != nullptr) TextWidget->SetBackgroundColor(BackgroundColor);
    for (UINT32 i = 0; i < PICKER_FIELDS; i++) {
      if (FieldTexts[i] != nullptr) FieldTexts[i]->Widget->SetBackgroundColor(BackgroundColor);
    }
  }
  if (TextWidget != nullptr) TextWidget->SetWidth(Widget->Width);
  if (PanelLayout != nullptr && Panel != nullptr) {
    // The four margin properties are used in two ways: left and top are the panel's outer margins,
    // while right and bottom become the gaps between its parts. The margins must be set before
    // Layout runs, as it places the children by them.
    PanelLayout->SetLeftMargin(ScaleX(MarginLeft));
    PanelLayout->SetTopMargin(ScaleY(MarginTop));
    PanelLayout->SetHorizontalGap(ScaleX(MarginRight));
    PanelLayout->SetVerticalGap(ScaleY(MarginBottom));
    PanelLayout->Layout(Panel);
  }
  if (Panel == nullptr) return;
  if (Widget->AutoHeight) {
    Panel->SetAutoHeight(1);
    // One listener is enough for the picker's life, so applying properties again adds no second
    // one. HeightUpdate is set only when the panel accepted the node; otherwise the release below
    // drops it and the next call tries again.
    if (HeightUpdate == nullptr) {
      CPickerHeightUpdate *Node = new CPickerHeightUpdate(this);
      if (Node != nullptr) {
        if (Panel->AddListener(Node, PICKER_PANEL_LISTENER_MASK) != nullptr) HeightUpdate = Node;
        Node->Release();  // the panel holds it
      }
    }
    OnHeightChanged();
  } else {
    ContentWidget->SetHeight(Widget->Height);
    Panel->SetHeight(Widget->Height);
  }
}

// --- Colours -----------------------------------------------------------------------------------

VOID CDateTimePicker::SetTextColors(UINT32 Color) {
  // Compared first, so that a refresh with an unchanged colour does not touch the widget.
  if (ValueLabel != nullptr && ValueLabel->Widget->ForegroundColor != Color) ValueLabel->Widget->SetForegroundColor(Color);
  for (UINT32 i = 0; i < PICKER_FIELDS; i++) {
    if (FieldTexts[i] == nullptr) continue;
    CWidget *Field = FieldTexts[i]->Widget;
    if (Field->ForegroundColor != Color) Field->SetForegroundColor(Color);
  }
}

VOID CDateTimePicker::RefreshColors() {
  // An open popup colours its fields one by one through MarkField. A refresh on a focus change
  // would give all of them the same colour and hide which one is being edited.
  if (Open) return;
  CWidgetBase::RefreshColors();
  UINT32 Color = 0;
  // The order is disabled, hover, focus, normal, and a colour of 0 counts as not given. A hovered
  // and focused picker with no hover colour therefore takes the focus colour, and if no colour
  // applies the present one stays.
  if (State == WIDGET_STATE_DISABLED && DisabledTextColor != 0) {
    Color = DisabledTextColor;
  } else if (Hovered != 0 && HoverTextColor != 0) {
    Color = HoverTextColor;
  } else if (Focused != 0 && FocusedTextColor != 0) {
    Color = FocusedTextColor;
  } else if (TextColor != 0) {
    Color = TextColor;
  }
  if (Color != 0) SetTextColors(Color);
}

VOID CDateTimePicker::OnFocusIn() {
  CWidgetBase::OnFocusIn();
  RefreshColors();
}

VOID CDateTimePicker::OnFocusOut() {
  CWidgetBase::OnFocusOut();
  RefreshColors();
}

// --- The popup ---------------------------------------------------------------------------------

VOID CDateTimePicker::ShowField(UINT32 Field) {
  if (Field >= PICKER_FIELDS) return;
  // Day and month (hour and minute) stand between blanks; the year (second) does not.
  const CHAR8 *Format = Field == 2 ? (IsDate() ? "%04d" : "%02d") : " %02d ";
  // A new buffer is made for each change instead of writing into the old one, which the field text
  // still points to. A day of 5 becomes \"05\" between blanks, a year of 2024 becomes \"2024\"
  // without them.
  CHAR16 *Buffer = (CHAR16 *)AllocateZeroedPoolBuffer(PICKER_FIELD_BUFFER_UNITS * sizeof(CHAR16));
  // Without a buffer the value still changed; the field keeps its old text.
  if (Buffer == nullptr) return;
  FormatWideStringFromAscii(Buffer, PICKER_FIELD_TEXT_LIMIT * sizeof(CHAR16), Format, Working[Field]);
  // The field text keeps a pointer to its text: it takes the new one before the old goes.
  if (FieldTexts[Field] != nullptr) FieldTexts[Field]->LayoutText(Buffer);
  FreeAndNullPointer(&FieldBuffers[Field]);
  FieldBuffers[Field] = Buffer;
}

VOID CDateTimePicker::MarkField(UINT32 Field, BOOLEAN Marked) {
  if (Field >= PICKER_FIELDS || FieldTexts[Field] == nullptr) return;
  CWidget *Text = FieldTexts[Field]->Widget;
  // The glow marks the field even when no colours were given. A colour of 0 leaves the text colour
  // as it is.
  Text->SetGlow(Marked ? 1 : 0);
  UINT32 Color = Marked ? FocusedTextColor : TextColor;
  if (Color != 0) Text->SetForegroundColor(Color);
}

VOID CDateTimePicker::ShowPopupParts(BOOLEAN Shown) {
  // Buttons are switched through their state and fields through visibility. The panel comes last,
  // so it is shown or hidden with its children already in place.
  const INT32 ButtonState = Shown ? WIDGET_STATE_NORMAL : WIDGET_STATE_HIDDEN;
  for (UINT32 i = 0; i < PICKER_FIELDS; i++) {
    if (IncreaseButtons[i] != nullptr) IncreaseButtons[i]->SetState(ButtonState);
    if (DecreaseButtons[i] != nullptr) DecreaseButtons[i]->SetState(ButtonState);
  }
  if (SetButton != nullptr) SetButton->SetState(ButtonState);
  if (CancelButton != nullptr) CancelButton->SetState(ButtonState);
  for (UINT32 i = 0; i < PICKER_FIELDS; i++) {
    if (FieldTexts[i] != nullptr) FieldTexts[i]->Widget->SetVisible(Shown ? 1 : 0);
  }
  if (Panel != nullptr) Panel->SetVisible(Shown ? 1 : 0);
}

// Gives an action button its label, placed at X and centred vertically.
static VOID LabelActionButton(CPushButton *Button, CHAR16 **Buffer, const CHAR16 *Text, INT32 X) {
  if (Button == nullptr || Button->Label == nullptr) return;
  // The copy is made at the first opening and reused at later ones; the picker frees it in its
  // destructor. \"Set\" takes four units, the terminating zero included.
  if (*Buffer == nullptr) {
    UINTN Units = 0;
    while (Text[Units] != 0) Units++;
    *Buffer = (CHAR16 *)AllocateCopyPool((Units + 1) * sizeof(CHAR16), Text);
    if (*Buffer == nullptr) return;
  }
  CWidget *LabelWidget = Button->Label->Widget;
  LabelWidget->SetX(X);
  LabelWidget->SetVerticalAlign(WIDGET_ALIGN_CENTRE);
  LabelWidget->SetAutoSize(1);
  Button->SetLabelText(*Buffer);
}

VOID CDateTimePicker::OpenPopup() {
  if (Open || Widget == nullptr || Panel == nullptr) return;
  // Has to come before Open is set, since RefreshColors does nothing in an open picker.
  RefreshColors();
  // Set before the report, so that an owner calling back into OpenPopup returns at once, and so
  // that OnHeightChanged takes the popup's branch below.
  Open = 1;
  // A fresh value each time, so that an owner writing through the pointer changes nothing.
  INT32 Opened = POPUP_OPENED;
  Report(EVENT_POPUP, &Opened);
  if (ValueLabel != nullptr) ValueLabel->Widget->SetVisible(0);
  // Remembered before the picker grows to the panel's height. ClosePopup puts it back.
  ClosedHeight = Widget->Height;
  OnHeightChanged();
  Widget->SetHeight(Panel->Height);

  ShowPopupParts(TRUE);
  // The fields are edited in Working, and the record stays untouched until Confirm. Without a
  // record all three start at 0, and the first step brings a day or month into range.
  const EFI_TIME *Record = BoundRecord();
  if (IsDate()) {
    Working[0] = Record != nullptr ? Record->Day : 0;
    Working[1] = Record != nullptr ? Record->Month : 0;
    Working[2] = Record != nullptr ? Record->Year : 0;
  } else {
    Working[0] = Record != nullptr ? Record->Hour : 0;
    Working[1] = Record != nullptr ? Record->Minute : 0;
    Working[2] = Record != nullptr ? Record->Second : 0;
  }
  for (UINT32 i = 0; i < PICKER_FIELDS; i++) ShowField(i);
  LabelActionButton(SetButton, &LabelBuffers[0], u"Set", PICKER_SET_LABEL_X);
  LabelActionButton(CancelButton, &LabelBuffers[1], u"Cancel", PICKER_CANCEL_LABEL_X);
  // The shown parts are laid out now: the panel and the picker take their height.
  if (PanelLayout != nullptr) PanelLayout->Layout(Panel);
  // The first pass above ran while the parts were still hidden. After the layout the content
  // height can differ, so the panel and then the picker are sized once more.
  OnHeightChanged();
  Widget->SetHeight(Panel->Height);

  // The fields join the focus chain only while the popup is open. Editing starts at field 0, the
  // day or the hour, and only that one is marked.
  InsertIntoFocusChain(Widget, FocusGroup, PICKER_FIELDS);
  MarkField(0, TRUE);
  MarkField(1, FALSE);
  MarkField(2, FALSE);
  if (FocusGroup[0] != nullptr) GetEventLoop()->SetFocusWidget(FocusGroup[0]);
}

VOID CDateTimePicker::ClosePopup() {
  if (!Open) return;
  // Cleared first: the focus and height changes below can then refresh the colours and take the
  // closed branch of OnHeightChanged, both of which depend on it.
  Open = 0;
  ShowPopupParts(FALSE);
  // The focus goes back to the picker before the fields leave the chain, so that it does not rest
  // on a widget that is being taken out.
  GetEventLoop()->SetFocusWidget(Widget);
  RemoveFromFocusChain(Widget, FocusGroup, PICKER_FIELDS);
  if (ValueLabel != nullptr) ValueLabel->Widget->SetVisible(1);
  // Closing shrinks the content widget again. Without this reset the next opening would find the
  // same content height, take it for unchanged and leave the content at its closed size.
  CachedContentHeight = -1;
  if (Widget != nullptr) Widget->SetHeight(ClosedHeight);
  INT32 Closed = POPUP_CLOSED;
  // Reported last, when the picker is back in its closed form. A handler that opens the popup
  // again therefore starts from a finished close.
  Report(EVENT_POPUP, &Closed);
}

VOID CDateTimePicker::Confirm() {
  if (!Open) return;
  EFI_TIME *Record = BoundRecord();
  // Without a record there is nothing to write, so no activation is reported and the popup just
  // closes.
  if (Record != nullptr) {
    if (IsDate()) {
      // Only the three edited members are written. A date picker leaves the time in the record
      // alone, and a time picker leaves the date.
      Record->Day = (UINT8)Working[0];
      Record->Month = (UINT8)Working[1];
      Record->Year = (UINT16)Working[2];
    } else {
      Record->Hour = (UINT8)Working[0];
      Record->Minute = (UINT8)Working[1];
      Record->Second = (UINT8)Working[2];
    }
    // The closed picker shows what its record now holds.
    CHAR16 *Formatted = nullptr;
    Formatter.FormatDataItemValue(Record, &Formatted, ShownKind(), 0);
    // The old text is released only after the label has taken the new one. If formatting fails,
    // the label keeps its former text although the record has changed.
    if (Formatted != nullptr && ValueLabel != nullptr) {
      ValueLabel->LayoutText(Formatted);
      FreeAndNullPointer(&FormattedValue);
      FormattedValue = Formatted;
    } else {
      FreeAndNullPointer(&Formatted);
    }
    // The owner receives the new value before it hears that the popup has closed.
    Report(WIDGET_EVENT_ACTIVATE, Record);
  }
  ClosePopup();
}

VOID CDateTimePicker::CancelFromButton() {
  if (!Open) return;
  // An activation with null data tells the owner about a cancel by button. The abort key and a
  // click elsewhere send only the closing report. The record is not touched in either case.
  Report(WIDGET_EVENT_ACTIVATE, nullptr);
  ClosePopup();
}

VOID CDateTimePicker::StepField(UINT32 Field, BOOLEAN Up) {
  if (Field >= PICKER_FIELDS) return;
  INT32 Low = 0, High = 0;
  // The range is taken from the values before the step. Only the day's range depends on the other
  // two fields.
  FieldRange(IsDate(), Field, Working, &Low, &High);
  Working[Field] = StepInRange(Working[Field], Low, High, Up);
  ShowField(Field);
  // A month or year step keeps the day inside the new month.
  if (IsDate() && Field != 0) {
    INT32 Last = DaysInMonth((UINT32)Working[1], (UINT32)Working[2]);
    // From 31 January 2023 a month step up gives 28 February, and from 29 February 2024 a year
    // step up gives 28 February 2025. The day is only ever lowered here; stepping back to January
    // does not restore 31.
    if (Working[0] > Last) {
      Working[0] = Last;
      ShowField(0);
    }
  }
}

// --- Keys and pointer --------------------------------------------------------------------------

INT32 CDateTimePicker::FieldOf(const CWidget *Candidate) const {
  // Null is refused first because a field that could not be made leaves a null entry in
  // FocusGroup, which would otherwise match.
  if (Candidate == nullptr) return -1;
  for (UINT32 i = 0; i < PICKER_FIELDS; i++) {
    if (FocusGroup[i] == Candidate) return (INT32)i;
  }
  return -1;
}

// Left and right move within two separate rings. Set and Cancel swap with each other in either
// direction, and the three fields wrap among themselves; no step here leads from one ring to the
// other.
VOID CDateTimePicker::MoveFieldFocus(CWidget *Focused, BOOLEAN Right) {
  CWidget *SetWidget = SetButton != nullptr ? SetButton->Widget : nullptr;
  CWidget *CancelWidget = CancelButton != nullptr ? CancelButton->Widget : nullptr;
  if (Focused != nullptr && Focused == SetWidget) {
    if (CancelWidget != nullptr) GetEventLoop()->SetFocusWidget(CancelWidget);
    return;
  }
  if (Focused != nullptr && Focused == CancelWidget) {
    if (SetWidget != nullptr) GetEventLoop()->SetFocusWidget(SetWidget);
    return;
  }
  INT32 From = FieldOf(Focused);
  if (From < 0) return;
  // Going left from field 0 gives (0 + 3 - 1) % 3 = 2, and going right from 2 gives 0. Adding the
  // count first keeps the unsigned subtraction from falling below zero.
  UINT32 To = Right ? ((UINT32)From + 1) % PICKER_FIELDS : ((UINT32)From + PICKER_FIELDS - 1) % PICKER_FIELDS;
  MarkField((UINT32)From, FALSE);
  MarkField(To, TRUE);
  if (FocusGroup[To] != nullptr) GetEventLoop()->SetFocusWidget(FocusGroup[To]);
}

BOOLEAN CDateTimePicker::HandlePickerKey(UINT32 Action) {
  // A closed picker handles only the select key itself. Abort is left untaken without asking the
  // base, and all other keys go to the base's handling.
  if (!Open) {
    if (Action == ACTION_SELECT) {
      if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return FALSE;
      OpenPopup();
      return TRUE;
    }
    if (Action == ACTION_ABORT) return FALSE;
    return CWidgetBase::HandleKey(Action);
  }
  CWidget *Focused = nullptr;
  FindFocusTarget(7, &Focused);
  switch (Action) {
    case ACTION_LEFT:
    case ACTION_RIGHT:
      if (Focused == nullptr) return FALSE;
      MoveFieldFocus(Focused, Action == ACTION_RIGHT);
      return TRUE;
    case ACTION_UP:
    case ACTION_DOWN: {
      if (Focused == nullptr) return FALSE;
      INT32 Field = FieldOf(Focused);
      // Up and down change the value of a focused field. On an action button they move to the
      // other button instead, and on anything else the key is taken without effect.
      if (Field >= 0) {
        StepField((UINT32)Field, Action == ACTION_UP);
      } else {
        CWidget *SetWidget = SetButton != nullptr ? SetButton->Widget : nullptr;
        CWidget *CancelWidget = CancelButton != nullptr ? CancelButton->Widget : nullptr;
        if (Focused == SetWidget || Focused == CancelWidget) MoveFieldFocus(Focused, TRUE);
      }
      return TRUE;
    }
    case ACTION_SELECT:
      // Select confirms from any part whose key press reaches this method, a field as well as a
      // button.
      Confirm();
      return TRUE;
    case ACTION_ABORT:
      ClosePopup();
      return TRUE;
    default:
      // While the popup is open, other keys are not passed to the base, unlike in the closed
      // picker.
      return FALSE;
  }
}

BOOLEAN CDateTimePicker::IsOwnPart(const CWidget *Candidate) const {
  // The picker's own widget and everything inside it (panel, buttons, fields).
  for (const CWidget *W = Candidate; W != nullptr; W = W->Parent) {
    if (W == Widget) return TRUE;
  }
  return FALSE;
}

VOID CDateTimePicker::OnPointerUpElsewhere(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  // A release inside the popup belongs to its buttons and fields and must not close it. Without a
  // target there is no telling where the release went, so the popup stays open.
  if (Target == nullptr || IsOwnPart(Target)) return;
  // Closes without an activation report, so the edited values are dropped.
  if (Open) ClosePopup();
}
