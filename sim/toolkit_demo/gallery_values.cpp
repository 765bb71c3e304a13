// The gallery's Values screen: value fields of each kind, as the front end binds them.
//
// Decimal 1-255 in steps of 1, 0-100 in steps of 5 (a typed number snaps down to the
// step), a signed byte -128..127 ("-" in an empty field starts a negative number), a
// hexadecimal word, a text of 2 to 12 characters, a password of up to 8 (shown masked),
// and a field that commits as soon as the focus leaves it. Digits type, "+" and "-" step,
// Backspace erases, Enter commits; each field's line tells its last committed value. A
// number outside the range shows the "ERROR" box until the next edit. A click on a field
// brings up the on-screen input panel, whose keys type into the focused field; the
// "Input panel" button shows or hides it.
#include "sim/toolkit_demo/gallery.h"

#include <string.h>

#include "common/pool.h"
#include "toolkit/data_items.h"
#include "toolkit/input_panel.h"
#include "toolkit/value_formatter.h"
#include "toolkit/widgets/push_button.h"
#include "toolkit/widgets/value_field.h"

namespace {

#define TEXT_COLOUR 0xFFF0F0F0u
#define DIM_COLOUR 0xFFA8B0C0u
#define FIELD_COUNT 7
#define COMMITTED_UNITS 48
#define ROW_Y(Index) (16 + (INT32)(Index) * 54)

typedef struct {
  const CHAR16 *Caption;
  const CHAR16 *Name;  // for the status line
  UINT32 ValueKind;
  INT64 Minimum, Maximum;
  UINT32 Step;
  UINT8 DisplayFormat;
  INT64 Initial;              // numbers
  const CHAR16 *InitialText;  // texts and passwords
  UINT8 CommitOnChange;
} FIELD_SAMPLE;

const FIELD_SAMPLE kFields[FIELD_COUNT] = {
    {u"Decimal 1-255, step 1", u"Decimal field", VALUE_KIND_UINT8, 1, 255, 1, DISPLAY_BASE_UNSIGNED_DECIMAL, 5,
     nullptr, 0},
    {u"0-100, step 5", u"Step field", VALUE_KIND_UINT8, 0, 100, 5, DISPLAY_BASE_UNSIGNED_DECIMAL, 50, nullptr, 0},
    {u"Signed -128..127", u"Signed field", VALUE_KIND_INT8, -128, 127, 1, DISPLAY_BASE_SIGNED_DECIMAL, -1,
     nullptr, 0},
    {u"Hexadecimal 0-FFFF", u"Hex field", VALUE_KIND_UINT16, 0, 0xFFFF, 1, DISPLAY_BASE_HEX, 0x1A, nullptr, 0},
    {u"Text, 2-12 characters", u"Text field", VALUE_KIND_TEXT, 2, 12, 0, 0, 0, u"Board", 0},
    {u"Password, up to 8", u"Password field", VALUE_KIND_PASSWORD, 0, 8, 0, 0, 0, u"", 0},
    {u"Commits on leaving, 0-999", u"Commit-on-change field", VALUE_KIND_UINT16, 0, 999, 1,
     DISPLAY_BASE_UNSIGNED_DECIMAL, 100, nullptr, 1},
};
#define PASSWORD_INDEX 5

typedef struct {
  GALLERY_SCREEN *Screen;
  CValueField *Fields[FIELD_COUNT];
  CTextElement *Committed[FIELD_COUNT];
  CHAR16 CommittedText[FIELD_COUNT][COMMITTED_UNITS];
  UINT32 Bindings[FIELD_COUNT][2];  // a node's binding: its second word is the node's id
  CWidget *ErrorBox;
  UINT32 ButtonBinding[2];
  // The fields' property lists (each field points at its own), freed after the widgets.
  PROPERTY_RECORD *Lists[FIELD_COUNT];
} VALUES_STATE;

VALUES_STATE *gValues = nullptr;

// "Committed: " and the text (cut to the line's room).
VOID ShowCommitted(UINT32 Index, const CHAR16 *Text) {
  const CHAR16 Prefix[] = u"Committed: ";
  CHAR16 *Line = gValues->CommittedText[Index];
  UINT32 At = 0;
  for (; Prefix[At] != 0; At++) Line[At] = Prefix[At];
  for (UINT32 i = 0; Text != nullptr && Text[i] != 0 && At < COMMITTED_UNITS - 1; i++) Line[At++] = Text[i];
  Line[At] = 0;
  if (gValues->Committed[Index] != nullptr) gValues->Committed[Index]->LayoutText(Line);
}

// A password is never shown: its line tells only how many characters it has.
VOID ShowCommittedMask(UINT32 Index, const CHAR16 *Secret) {
  CHAR16 Mask[COMMITTED_UNITS] = {0};
  UINT32 Count = 0;
  while (Secret != nullptr && Secret[Count] != 0 && Count < COMMITTED_UNITS - 1) {
    Mask[Count] = u'*';
    Count++;
  }
  ShowCommitted(Index, Count == 0 ? u"(empty)" : Mask);
}

VOID ShowError(BOOLEAN Shown) {
  if (gValues != nullptr && gValues->ErrorBox != nullptr) {
    gValues->ErrorBox->SetVisible(Shown ? 1 : 0);
    if (Shown) gValues->ErrorBox->BringToFront();
  }
}

// What the front end does for an out-of-range number: the "ERROR" box. The gallery has no
// string package of the driver's, so the box holds the texts themselves.
VOID OnRangeError(CValueField *Field) {
  ShowError(TRUE);
}

// The owner's side of every field.
VOID OnFieldEvent(VOID *Binding, INT32 *EventCode, VOID *Data) {
  if (gValues == nullptr || EventCode == nullptr) return;
  UINT32 Index = 0;
  while (Index < FIELD_COUNT && Binding != gValues->Bindings[Index]) Index++;
  if (Index == FIELD_COUNT) return;
  if (*EventCode == WIDGET_EVENT_EDIT_STARTED) {
    ShowError(FALSE);
    return;
  }
  if (*EventCode != WIDGET_EVENT_ACTIVATE || Data == nullptr) return;
  ShowError(FALSE);
  const FIELD_SAMPLE &Sample = kFields[Index];
  if (Sample.ValueKind == VALUE_KIND_PASSWORD) {
    ShowCommittedMask(Index, (const CHAR16 *)Data);
  } else if (Sample.ValueKind == VALUE_KIND_TEXT) {
    ShowCommitted(Index, (const CHAR16 *)Data);
  } else {
    CValueFormatter Formatter;
    CHAR16 *Text = nullptr;
    Formatter.FormatDataItemValue(Data, &Text, Sample.ValueKind, Sample.DisplayFormat);
    ShowCommitted(Index, Text);
    FreeAndNullPointer(&Text);
  }
}

VOID OnPanelButton(VOID *Binding, INT32 *EventCode, VOID *Data) {
  if (gValues == nullptr || EventCode == nullptr || Binding != gValues->ButtonBinding) return;
  if (*EventCode == WIDGET_EVENT_ACTIVATE) ToggleInputPanel();
}

template <typename R, typename T, typename S>
VOID *NewRange(UINT32 ItemKind, const FIELD_SAMPLE &Sample) {
  R *Range = (R *)AllocateZeroedPoolBuffer(sizeof(R));
  if (Range == nullptr) return nullptr;
  Range->Kind = ItemKind;
  Range->Minimum = (T)Sample.Minimum;
  Range->Maximum = (T)Sample.Maximum;
  Range->Step = (S)Sample.Step;
  Range->DisplayBase = Sample.DisplayFormat;
  return Range;
}

// The item the field is bound to, as the front end builds it from the question.
VOID *NewItem(const FIELD_SAMPLE &Sample, UINT32 *ItemKind) {
  switch (Sample.ValueKind) {
    case VALUE_KIND_UINT8:
      *ItemKind = DATA_ITEM_UINT_RANGE8;
      return NewRange<DATA_ITEM_UINT_RANGE8_RECORD, UINT8, UINT8>(*ItemKind, Sample);
    case VALUE_KIND_INT8:
      *ItemKind = DATA_ITEM_INT_RANGE8;
      return NewRange<DATA_ITEM_INT_RANGE8_RECORD, INT8, UINT8>(*ItemKind, Sample);
    case VALUE_KIND_UINT16:
      *ItemKind = DATA_ITEM_UINT_RANGE16;
      return NewRange<DATA_ITEM_UINT_RANGE16_RECORD, UINT16, UINT8>(*ItemKind, Sample);
    default: {
      *ItemKind = DATA_ITEM_STRING_LIMITS;
      DATA_ITEM_STRING_LIMITS_RECORD *Limits =
          (DATA_ITEM_STRING_LIMITS_RECORD *)AllocateZeroedPoolBuffer(sizeof(DATA_ITEM_STRING_LIMITS_RECORD));
      if (Limits == nullptr) return nullptr;
      Limits->Kind = DATA_ITEM_STRING_LIMITS;
      Limits->MinimumLength = (UINT16)Sample.Minimum;
      Limits->MaximumLength = (UINT16)Sample.Maximum;
      return Limits;
    }
  }
}

// The field's first value: a number of its width, or a copy of the text.
CHAR16 *NewValue(const FIELD_SAMPLE &Sample, UINTN *Bytes) {
  if (Sample.InitialText != nullptr) {
    UINTN Units = 0;
    while (Sample.InitialText[Units] != 0) Units++;
    *Bytes = (Units + 1) * sizeof(CHAR16);
    return (CHAR16 *)AllocateCopyPool(*Bytes, Sample.InitialText);
  }
  *Bytes = sizeof(UINT64);
  return (CHAR16 *)AllocateCopyPool(sizeof(INT64), &Sample.Initial);
}

CValueField *AddField(GALLERY_SCREEN *Screen, UINT32 Index) {
  const FIELD_SAMPLE &Sample = kFields[Index];
  CValueField *Field = new CValueField(Screen->Panel);
  if (Field == nullptr) return nullptr;
  if (Field->Widget == nullptr) {
    Field->DeletingDestructor(1);
    return nullptr;
  }
  PROPERTY_RECORD *Properties = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  GalleryAppendU32(&Properties, PROP_X, (UINT32)GalleryX(300), &Status);
  GalleryAppendU32(&Properties, PROP_Y, (UINT32)GalleryY(ROW_Y(Index)), &Status);
  GalleryAppendU32(&Properties, PROP_WIDTH, (UINT32)GalleryX(180), &Status);
  GalleryAppendU32(&Properties, PROP_HEIGHT, (UINT32)GalleryY(38), &Status);
  GalleryAppendU32(&Properties, PROP_TEXT_COLOR, 0xFFF0F0F0u, &Status);
  GalleryAppendU32(&Properties, PROP_BACKGROUND_COLOR, 0xFF2A3650u, &Status);
  GalleryAppendU32(&Properties, PROP_FOCUSED_BACKGROUND_COLOR, 0xFF3A5A8Cu, &Status);
  GalleryAppendU32(&Properties, PROP_FOCUSED_TEXT_COLOR, 0xFFFFFFFFu, &Status);
  GalleryAppendU32(&Properties, PROP_HOVER_BACKGROUND_COLOR, 0xFF34466Au, &Status);
  GalleryAppendU32(&Properties, PROP_HOVER_TEXT_COLOR, 0xFFFFFFFFu, &Status);
  GalleryAppendU32(&Properties, PROP_VALUE_FIELD_TEXT_X, 8, &Status);
  if (Sample.CommitOnChange) GalleryAppendFlag(&Properties, PROP_VALUE_FIELD_COMMIT_ON_CHANGE, 1, &Status);
  gValues->Lists[Index] = Properties;
  if (EFI_ERROR(Status)) {
    Field->SetWidget(nullptr);
    return nullptr;
  }
  Field->ApplyProperties(Properties);
  Field->Widget->SetFocusable(1);
  Field->Widget->SetAcceptsPointer(1);
  Field->Widget->SetHasContent(1);
  Field->SetBinding(gValues->Bindings[Index]);
  UINT32 ItemKind = 0;
  VOID *Item = NewItem(Sample, &ItemKind);
  Field->SetDataItemKind(ItemKind);
  Field->BindDataItem(Item);
  Field->SetActivateCallback(OnFieldEvent);
  Field->SetValueKind(Sample.ValueKind);
  UINTN Bytes = 0;
  CHAR16 *Value = NewValue(Sample, &Bytes);
  if (Value != nullptr) Field->SetValueText(Value, Bytes);
  GalleryAddFocusTarget(Screen, Field->Widget, Sample.Name);
  // The panel holds the field from here on.
  Field->SetWidget(nullptr);
  return Field;
}

// The "Input panel" button, in the gallery's button looks.
CPushButton *AddPanelButton(GALLERY_SCREEN *Screen, INT32 X, INT32 Y, INT32 Width, INT32 Height) {
  CPushButton *Button = GalleryAddButton(Screen->Panel, Screen, X, Y, Width, Height, u"Input panel",
                                         u"Input panel button", 0, 0);
  if (Button == nullptr) return nullptr;
  Button->Widget->SetHasContent(1);
  Button->Widget->SetAcceptsPointer(1);
  return Button;
}

VOID ReleaseValues(GALLERY *G) {
  if (gValueFieldRangeError == OnRangeError) gValueFieldRangeError = nullptr;
  if (gValues == nullptr) return;
  for (UINT32 i = 0; i < FIELD_COUNT; i++) FreeWidgetProperties(&gValues->Lists[i]);
  if (gValues->Screen != nullptr) FreeAndNullPointer(&gValues->Screen->Data);
  gValues = nullptr;
}

EFI_STATUS BuildErrorBox(CWidget *Panel) {
  CWidget *Box = GalleryAddPlain(Panel, 640, 260, 340, 96, 0xFF5A1E1Eu);
  if (Box == nullptr) return EFI_OUT_OF_RESOURCES;
  Box->SetHasContent(1);
  if (GalleryAddLabel(Box, 16, 8, 300, 32, u"ERROR", 0xFFFFD0D0u, 20) == nullptr ||
      GalleryAddLabel(Box, 16, 48, 300, 32, u"Invalid Input Range", TEXT_COLOUR, 18) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Box->SetVisible(0);
  gValues->ErrorBox = Box;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS BuildValuesScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen) {
  (VOID)Gallery;
  CWidget *Panel = Screen->Panel;
  VALUES_STATE *State = (VALUES_STATE *)AllocateZeroedPoolBuffer(sizeof(VALUES_STATE));
  if (State == nullptr) return EFI_OUT_OF_RESOURCES;
  Screen->Data = State;
  Screen->OnRelease = ReleaseValues;
  gValues = State;
  State->Screen = Screen;
  State->ButtonBinding[1] = 0x5650;
  gValueFieldRangeError = OnRangeError;

  for (UINT32 i = 0; i < FIELD_COUNT; i++) {
    State->Bindings[i][0] = i;
    State->Bindings[i][1] = i == PASSWORD_INDEX ? VALUE_FIELD_PASSWORD_REPORT_ID : 0x5600 + i;
    if (GalleryAddLabel(Panel, 16, ROW_Y(i), 270, 38, kFields[i].Caption, TEXT_COLOUR, 18) == nullptr)
      return EFI_OUT_OF_RESOURCES;
    if (AddField(Screen, i) == nullptr) return EFI_OUT_OF_RESOURCES;
    State->Committed[i] = GalleryAddLabel(Panel, 500, ROW_Y(i), 330, 38, u"", DIM_COLOUR, 18);
    if (State->Committed[i] == nullptr) return EFI_OUT_OF_RESOURCES;
    ShowCommitted(i, u"(none yet)");
  }
  CPushButton *Button = AddPanelButton(Screen, 16, ROW_Y(FIELD_COUNT) + 6, 200, 44);
  if (Button == nullptr) return EFI_OUT_OF_RESOURCES;
  Button->SetBinding(State->ButtonBinding);
  Button->SetActivateCallback(OnPanelButton);
  if (GalleryAddLabel(Panel, 240, ROW_Y(FIELD_COUNT) + 6, 780, 44,
                      u"Shows or hides the on-screen input panel; its keys type into the focused field.",
                      DIM_COLOUR, 16) == nullptr ||
      GalleryAddLabel(Panel, 16, ROW_Y(FIELD_COUNT) + 60, 700, 30,
                      u"Digits type, + and - step, Backspace erases, Enter commits.", DIM_COLOUR, 16) == nullptr ||
      GalleryAddLabel(Panel, 16, ROW_Y(FIELD_COUNT) + 90, 700, 30,
                      u"A click on a field shows the input panel; a number out of range, an error box.", DIM_COLOUR,
                      16) == nullptr ||
      GalleryAddLabel(Panel, 16, ROW_Y(FIELD_COUNT) + 120, 700, 30,
                      u"\"-\" in an empty signed field starts a negative number.", DIM_COLOUR, 16) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  return BuildErrorBox(Panel);
}
