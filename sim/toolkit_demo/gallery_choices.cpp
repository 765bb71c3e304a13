// The gallery's Choices screen: drop-down selectors, toggle switches and a progress bar.
//
// Left: a small drop-down ("Fan profile", four options), a read-only status display (a
// three-option selector whose third option is a red "Error" status markup: no button), and
// a long drop-down of fourteen entries near the bottom of the panel, whose list opens above
// it. ENTER or a click opens a list, UP and DOWN move in it, ENTER or a click chooses, '+'
// and '-' choose the next or previous option at once, LEFT and RIGHT close it (ESC would
// too, but the gallery ends on ESC). The
// line "Chosen: ..." shows the last choice reported; the owner hands each choice back as
// the selector's new value.
//
// Right: toggle switches without labels, with "On"/"Off" and with "PWM"/"DC". ENTER or a
// click on the half that does not show the value asks the owner, which stores the new value
// and hands it back; a shaded half marks the value, and a line beside each switch says it
// ("Switch: On"). Below them a progress bar with its "Progress" button: '+' and '-' on the
// focused button step by 10 percent, ENTER or a click adds 10 (after 100 it starts at 0).
//
// UP, DOWN, LEFT, RIGHT and TAB on a closed selector, a switch or the button move the focus
// from one to the next.
#include <string.h>

#include "sim/toolkit_demo/gallery.h"
#include "toolkit/data_items.h"
#include "toolkit/event_loop.h"
#include "toolkit/widgets/drop_down.h"
#include "toolkit/widgets/progress_bar.h"
#include "toolkit/widgets/push_button.h"
#include "toolkit/widgets/toggle_switch.h"

namespace {

#define TEXT_COLOUR 0xFFF0F0F0u
#define DIM_COLOUR 0xFFB0B8C8u
#define SWITCH_COLOUR 0xFF2A3448u
#define KNOB_COLOUR 0x60FFA000u
#define SELECTORS 3
#define SWITCHES 3
#define PROGRESS_STEP 10
#define CHOICES_PROPERTY_LISTS 8

typedef struct {
  const CHAR16 *const *Texts;
  UINT8 Count;
  UINT16 Selected;
  INT32 X, Y, Width;
  const CHAR16 *Name;
} SELECTOR_SAMPLE;

const CHAR16 *const kFanProfiles[] = {u"Silent", u"Standard", u"Performance", u"Full speed"};
const CHAR16 *const kStatus[] = {u"Idle", u"Busy", u"[:R 05 R    ]Error"};
const CHAR16 *const kEntries[] = {u"Entry 1", u"Entry 2",  u"Entry 3",  u"Entry 4",  u"Entry 5",
                                  u"Entry 6", u"Entry 7",  u"Entry 8",  u"Entry 9",  u"Entry 10",
                                  u"Entry 11", u"Entry 12", u"Entry 13", u"Entry 14"};

const SELECTOR_SAMPLE kSelectors[SELECTORS] = {
    {kFanProfiles, 4, 1, 200, 40, 300, u"Small list"},
    {kStatus, 3, 0, 200, 130, 300, u"Status display"},
    {kEntries, 14, 0, 220, 540, 300, u"Long list"},
};

typedef struct {
  UINT8 Mode;
  UINT8 Value;
  INT32 Y;
  const CHAR16 *Caption;
  const CHAR16 *Name;
  const CHAR16 *OnText;   // the line beside the switch, by value
  const CHAR16 *OffText;
} SWITCH_SAMPLE;

const SWITCH_SAMPLE kSwitches[SWITCHES] = {
    {0, 0, 40, u"No labels", u"Plain switch", u"Plain: On", u"Plain: Off"},
    {1, 1, 90, u"On / Off", u"On/Off switch", u"Switch: On", u"Switch: Off"},
    {2, 1, 140, u"PWM / DC", u"PWM/DC switch", u"Fan: PWM", u"Fan: DC"},
};

// What the screen keeps (its Data), given back when the gallery ends.
typedef struct {
  CDropDownSelector *Selectors[SELECTORS];
  UINT32 SelectorBindings[SELECTORS];
  CTextElement *ChoiceLabel;
  CHAR16 ChoiceText[48];
  CToggleSwitch *Switches[SWITCHES];
  CWidget *Knobs[SWITCHES];
  UINT32 SwitchBindings[SWITCHES];
  UINT8 SwitchValues[SWITCHES];
  CTextElement *SwitchLabels[SWITCHES];
  CProgressBar *Bar;
  UINT32 ProgressBinding;
  UINT32 Percent;
  CTextElement *ProgressLabel;
  CHAR16 ProgressText[24];
  CWidget *FirstTarget;
  // The property lists of the screen's widgets, kept until the gallery ends (the widgets
  // point at them), apart from the gallery's shared store.
  PROPERTY_RECORD *Lists[CHOICES_PROPERTY_LISTS];
  UINT32 ListCount;
} CHOICES_STATE;

CHOICES_STATE *gChoices = nullptr;

// Keeps List in the screen's store; false, with the list freed, when there is no room.
BOOLEAN KeepList(CHOICES_STATE *S, PROPERTY_RECORD *List) {
  if (S->ListCount >= CHOICES_PROPERTY_LISTS) {
    FreeWidgetProperties(&List);
    return FALSE;
  }
  S->Lists[S->ListCount++] = List;
  return TRUE;
}

// Copies Text after Prefix into Buffer (Units long, terminated).
VOID JoinText(CHAR16 *Buffer, UINTN Units, const CHAR16 *Prefix, const CHAR16 *Text) {
  UINTN At = 0;
  const CHAR16 *Parts[2] = {Prefix, Text};
  for (const CHAR16 *Part : Parts) {
    for (UINTN i = 0; Part != nullptr && Part[i] != 0 && At + 1 < Units; i++) Buffer[At++] = Part[i];
  }
  Buffer[At] = 0;
}

// The area and the rows: a holder element that, as the screen's area, moves the focus on
// the navigation commands and, as a selector's row, hands them on to the area.
class CChoicesHolder final : public CWidgetBase {
 public:
  CChoicesHolder(CWidget *Parent, BOOLEAN Navigates) : CWidgetBase(Parent), Navigates(Navigates) {}

  VOID OnCommand(UINT32 Code) override {
    if (!Navigates) {
      CWidget *Area = FindHandlingAncestor(Widget);
      if (Area != nullptr) Area->OnCommand(Code);
      return;
    }
    // The chain runs from the target registered last: the screen's order is backwards.
    UINT32 Step = 0, Wrap = 0;
    if (Code == WIDGET_CMD_DOWN || Code == WIDGET_CMD_RIGHT || Code == WIDGET_CMD_TAB) {
      Step = 2;
      Wrap = 6;
    } else if (Code == WIDGET_CMD_UP || Code == WIDGET_CMD_LEFT) {
      Step = 1;
      Wrap = 5;
    } else {
      return;
    }
    CWidget *Next = nullptr;
    FindFocusTarget(Step, &Next);
    if (Next == nullptr) FindFocusTarget(Wrap, &Next);
    if (Next != nullptr) GetEventLoop()->SetFocusWidget(Next);
  }

  BOOLEAN Navigates;
};

CWidget *AddHolder(CWidget *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, BOOLEAN Navigates) {
  CChoicesHolder *Holder = new CChoicesHolder(Parent, Navigates);
  if (Holder == nullptr) return nullptr;
  CWidget *Visual = Holder->Widget;
  if (Visual == nullptr) {
    Holder->DeletingDestructor(1);
    return nullptr;
  }
  Visual->SetX(GalleryX(X));
  Visual->SetY(GalleryY(Y));
  Visual->SetWidth(GalleryX(Width));
  Visual->SetHeight(GalleryY(Height));
  Holder->SetWidget(nullptr);
  return Visual;
}

// --- Drop-down selectors ------------------------------------------------------------------

VOID OnChoice(VOID *Binding, INT32 *EventCode, VOID *Data) {
  CHOICES_STATE *S = gChoices;
  if (S == nullptr || EventCode == nullptr || *EventCode != WIDGET_EVENT_ACTIVATE || Data == nullptr) return;
  for (UINT32 i = 0; i < SELECTORS; i++) {
    if (Binding != &S->SelectorBindings[i] || S->Selectors[i] == nullptr) continue;
    UINT32 Index = *(const UINT32 *)Data;
    if (Index >= kSelectors[i].Count) return;
    // The owner keeps the choice and hands it back as the selector's value.
    UINT16 *Value = (UINT16 *)AllocateZeroedPoolBuffer(8);
    if (Value == nullptr) return;
    Value[0] = (UINT16)Index;
    S->Selectors[i]->SetValueText((CHAR16 *)Value, 8);
    S->Selectors[i]->SetState(WIDGET_STATE_NORMAL);
    JoinText(S->ChoiceText, ARRAY_SIZE(S->ChoiceText), u"Chosen: ", kSelectors[i].Texts[Index]);
    if (S->ChoiceLabel != nullptr) S->ChoiceLabel->LayoutText(S->ChoiceText);
    return;
  }
}

// An option-list record over the sample's texts (the selector's list owns it).
DATA_ITEM_OPTION_LIST_RECORD *MakeOptions(const SELECTOR_SAMPLE &Sample) {
  DATA_ITEM_OPTION_LIST_RECORD *Item =
      (DATA_ITEM_OPTION_LIST_RECORD *)AllocateZeroedPoolBuffer(sizeof(DATA_ITEM_OPTION_LIST_RECORD));
  if (Item == nullptr) return nullptr;
  Item->Options = (DATA_ITEM_OPTION_RECORD *)AllocateZeroedPoolBuffer(Sample.Count * sizeof(DATA_ITEM_OPTION_RECORD));
  if (Item->Options == nullptr) {
    FreePoolBuffer(Item);
    return nullptr;
  }
  Item->Kind = DATA_ITEM_OPTION_LIST;
  Item->Count = Sample.Count;
  for (UINT32 i = 0; i < Sample.Count; i++) {
    Item->Options[i].Kind = DATA_ITEM_OPTION;
    Item->Options[i].ValueKind = VALUE_KIND_TEXT;
    // The list only reads the texts.
    Item->Options[i].Text = (CHAR16 *)Sample.Texts[i];
  }
  return Item;
}

CDropDownSelector *AddSelector(CWidget *Area, GALLERY_SCREEN *Screen, CHOICES_STATE *S, UINT32 Index) {
  const SELECTOR_SAMPLE &Sample = kSelectors[Index];
  // Each selector stands at (0, 0) of a row of its own inside the area, which the list
  // must not leave when it opens.
  CWidget *Row = AddHolder(Area, Sample.X, Sample.Y, Sample.Width, 36, FALSE);
  if (Row == nullptr) return nullptr;
  CDropDownSelector *Selector = new CDropDownSelector(Row);
  if (Selector == nullptr) return nullptr;
  if (Selector->Widget == nullptr) {
    Selector->DeletingDestructor(1);
    return nullptr;
  }
  PROPERTY_RECORD *List = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  GalleryAppendU32(&List, PROP_WIDTH, (UINT32)GalleryX(Sample.Width), &Status);
  GalleryAppendU32(&List, PROP_HEIGHT, (UINT32)GalleryY(36), &Status);
  GalleryAppendU32(&List, PROP_TEXT_COLOR, TEXT_COLOUR, &Status);
  GalleryAppendU32(&List, PROP_FOCUSED_TEXT_COLOR, 0xFFFFC850u, &Status);
  GalleryAppendU32(&List, PROP_HOVER_TEXT_COLOR, 0xFFFFFFFFu, &Status);
  GalleryAppendU32(&List, PROP_FONT_SIZE, (UINT32)GalleryY(18), &Status);
  GalleryAppendU32(&List, PROP_DROPDOWN_TEXT_Y, (UINT32)GalleryY(6), &Status);
  GalleryAppendU32(&List, PROP_DROPDOWN_BUTTON_WIDTH, (UINT32)GalleryX(30), &Status);
  GalleryAppendU32(&List, PROP_DROPDOWN_BUTTON_HEIGHT, (UINT32)GalleryY(28), &Status);
  GalleryAppendU32(&List, PROP_OPTION_LIST_TEXT_COLOR, TEXT_COLOUR, &Status);
  GalleryAppendU32(&List, PROP_OPTION_LIST_BACKGROUND_COLOR, 0xFF202838u, &Status);
  GalleryAppendU32(&List, PROP_OPTION_LIST_FOCUSED_TEXT_COLOR, 0xFF1A1A1Au, &Status);
  GalleryAppendU32(&List, PROP_OPTION_LIST_FOCUSED_BACKGROUND_COLOR, 0xFFFFA000u, &Status);
  GalleryAppendU32(&List, PROP_OPTION_LIST_HOVER_TEXT_COLOR, 0xFFFFFFFFu, &Status);
  GalleryAppendU32(&List, PROP_OPTION_LIST_HOVER_BACKGROUND_COLOR, 0xFF3A4A66u, &Status);
  GalleryAppendFlag(&List, PROP_FOCUSABLE, 1, &Status);
  if (EFI_ERROR(Status) || !KeepList(S, List)) {
    if (EFI_ERROR(Status)) FreeWidgetProperties(&List);
    Selector->SetWidget(nullptr);
    return nullptr;
  }
  S->SelectorBindings[Index] = 0x5344 + Index;
  Selector->SetBinding(&S->SelectorBindings[Index]);
  Selector->ApplyProperties(List);
  Selector->SetActivateCallback(OnChoice);
  if (Selector->Button != nullptr) {
    CPushButton *Button = Selector->Button;
    Button->TextColor = TEXT_COLOUR;
    Button->BackgroundColor = 0xFF3A4A66u;
    Button->FocusedBackgroundColor = 0xFFFFA000u;
    Button->HoverBackgroundColor = 0xFF4A6A9Cu;
    Button->SetLabelText(u"v");
    Button->RefreshColors();
  }
  DATA_ITEM_OPTION_LIST_RECORD *Item = MakeOptions(Sample);
  UINT16 *Value = (UINT16 *)AllocateZeroedPoolBuffer(8);
  if (Item == nullptr || Value == nullptr) {
    if (Item != nullptr) {
      FreePoolBuffer(Item->Options);
      FreePoolBuffer(Item);
    }
    FreePoolBuffer(Value);
    Selector->SetWidget(nullptr);
    return nullptr;
  }
  Value[0] = Sample.Selected;
  Selector->SetDataItemKind(DATA_ITEM_OPTION_LIST);
  Selector->BindDataItem(Item);
  Selector->SetValueKind(VALUE_KIND_OPTION);
  Selector->SetValueText((CHAR16 *)Value, 8);
  Selector->SetFocusable(1);
  Selector->SetState(WIDGET_STATE_NORMAL);
  CWidget *Visual = Selector->Widget;
  Selector->SetWidget(nullptr);  // the visual holds it from here on
  GalleryAddFocusTarget(Screen, Visual, Sample.Name);
  S->Selectors[Index] = Selector;
  return Selector;
}

// --- Toggle switches ----------------------------------------------------------------------

// The shaded half shows the value: the left half ("On", "PWM") when on.
VOID ShowSwitchValue(CHOICES_STATE *S, UINT32 Index) {
  CToggleSwitch *Switch = S->Switches[Index];
  if (Switch == nullptr || Switch->Track == nullptr) return;
  const INT32 Half = Switch->Track->GetWidth() / 2;
  if (S->Knobs[Index] != nullptr) {
    S->Knobs[Index]->SetX(Switch->Value != 0 ? 0 : Half);
    S->Knobs[Index]->SetWidth(Half);
    S->Knobs[Index]->SetHeight(Switch->Track->GetHeight());
  }
  // The labels, laid out again with the value, stand centred in their halves.
  Switch->OnXChanged();
  Switch->OnYChanged();
  if (S->SwitchLabels[Index] != nullptr) {
    S->SwitchLabels[Index]->LayoutText(Switch->Value != 0 ? kSwitches[Index].OnText : kSwitches[Index].OffText);
  }
}

VOID HandBackSwitchValue(CHOICES_STATE *S, UINT32 Index) {
  UINT8 *Value = (UINT8 *)AllocateZeroedPoolBuffer(2);
  if (Value == nullptr) return;
  Value[0] = S->SwitchValues[Index];
  S->Switches[Index]->SetValueText((CHAR16 *)Value, 2);
  S->Switches[Index]->SetState(WIDGET_STATE_NORMAL);
  ShowSwitchValue(S, Index);
}

// The owner of the switches: it stores the value asked for and hands it back.
VOID OnSwitch(VOID *Binding, INT32 *EventCode, VOID *Data) {
  CHOICES_STATE *S = gChoices;
  if (S == nullptr || EventCode == nullptr || *EventCode != WIDGET_EVENT_ACTIVATE || Data == nullptr) return;
  for (UINT32 i = 0; i < SWITCHES; i++) {
    if (Binding != &S->SwitchBindings[i] || S->Switches[i] == nullptr) continue;
    S->SwitchValues[i] = *(const UINT32 *)Data != 0 ? 1 : 0;
    HandBackSwitchValue(S, i);
    return;
  }
}

CToggleSwitch *AddSwitch(CWidget *Area, GALLERY_SCREEN *Screen, CHOICES_STATE *S, UINT32 Index) {
  const SWITCH_SAMPLE &Sample = kSwitches[Index];
  if (GalleryAddLabel(Area, 560, Sample.Y, 130, 36, Sample.Caption, DIM_COLOUR, 16) == nullptr) return nullptr;
  CToggleSwitch *Switch = new CToggleSwitch(Area);
  if (Switch == nullptr) return nullptr;
  if (Switch->Widget == nullptr) {
    Switch->DeletingDestructor(1);
    return nullptr;
  }
  PROPERTY_RECORD *List = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  GalleryAppendU32(&List, PROP_X, (UINT32)GalleryX(700), &Status);
  GalleryAppendU32(&List, PROP_Y, (UINT32)GalleryY(Sample.Y), &Status);
  GalleryAppendU32(&List, PROP_WIDTH, (UINT32)GalleryX(120), &Status);
  GalleryAppendU32(&List, PROP_HEIGHT, (UINT32)GalleryY(36), &Status);
  GalleryAppendU32(&List, PROP_BACKGROUND_COLOR, SWITCH_COLOUR, &Status);
  GalleryAppendU32(&List, PROP_TEXT_COLOR, TEXT_COLOUR, &Status);
  GalleryAppendU32(&List, PROP_FOCUSED_TEXT_COLOR, 0xFFFFC850u, &Status);
  GalleryAppendU32(&List, PROP_HOVER_TEXT_COLOR, 0xFFFFFFFFu, &Status);
  GalleryAppendU32(&List, PROP_HOVER_FOCUSED_TEXT_COLOR, 0xFFFFC850u, &Status);
  GalleryAppendFlag(&List, PROP_DRAW_BORDER, 1, &Status);
  GalleryAppendFlag(&List, PROP_SWITCH_MODE, Sample.Mode, &Status);
  if (EFI_ERROR(Status) || !KeepList(S, List)) {
    if (EFI_ERROR(Status)) FreeWidgetProperties(&List);
    Switch->SetWidget(nullptr);
    return nullptr;
  }
  S->SwitchBindings[Index] = 0x5357 + Index;
  Switch->SetBinding(&S->SwitchBindings[Index]);
  Switch->ApplyProperties(List);
  Switch->SetActivateCallback(OnSwitch);
  Switch->SetFocusable(1);
  S->Switches[Index] = Switch;
  S->Knobs[Index] = GalleryAddPlain(Switch->GetChildParent(), 0, 0, 60, 36, KNOB_COLOUR);
  // Under the labels, so that they stay readable on the shaded half.
  if (S->Knobs[Index] != nullptr) Switch->GetChildParent()->MoveChildToStart(S->Knobs[Index]);
  S->SwitchLabels[Index] = GalleryAddLabel(Area, 840, Sample.Y, 170, 36, Sample.OffText, TEXT_COLOUR, 18);
  S->SwitchValues[Index] = Sample.Value;
  HandBackSwitchValue(S, Index);
  CWidget *Visual = Switch->Widget;
  Switch->SetWidget(nullptr);
  GalleryAddFocusTarget(Screen, Visual, Sample.Name);
  return Switch;
}

// --- Progress -----------------------------------------------------------------------------

VOID ShowProgress(CHOICES_STATE *S) {
  if (S->Bar != nullptr) {
    UINT32 *Value = (UINT32 *)AllocateZeroedPoolBuffer(sizeof(UINT32));
    if (Value != nullptr) {
      *Value = S->Percent;
      S->Bar->SetValueText((CHAR16 *)Value, 100);
    }
  }
  CHAR16 Digits[8];
  UINT32 Count = 0, Number = S->Percent;
  do {
    Digits[Count++] = (CHAR16)(u'0' + Number % 10);
    Number /= 10;
  } while (Number != 0 && Count < 4);
  CHAR16 Text[8];
  UINT32 At = 0;
  while (Count != 0) Text[At++] = Digits[--Count];
  Text[At++] = u'%';
  Text[At] = 0;
  JoinText(S->ProgressText, ARRAY_SIZE(S->ProgressText), u"Progress: ", Text);
  if (S->ProgressLabel != nullptr) S->ProgressLabel->LayoutText(S->ProgressText);
}

VOID StepProgress(INT32 Step) {
  CHOICES_STATE *S = gChoices;
  if (S == nullptr) return;
  INT32 Next = (INT32)S->Percent + Step;
  if (Step > 0 && S->Percent == 100) Next = 0;  // ENTER after a full bar starts again
  if (Next < 0) Next = 0;
  if (Next > 100) Next = 100;
  S->Percent = (UINT32)Next;
  ShowProgress(S);
}

// The button beside the bar: '+' and '-' step the bar; everything else is the button's.
class CProgressButton final : public CPushButton {
 public:
  explicit CProgressButton(CWidget *Parent) : CPushButton(Parent) {}
  BOOLEAN HandleKey(UINT32 Action) override {
    if (Action == ACTION_PLUS || Action == ACTION_MINUS) {
      StepProgress(Action == ACTION_PLUS ? PROGRESS_STEP : -PROGRESS_STEP);
      return TRUE;
    }
    return CPushButton::HandleKey(Action);
  }
};

VOID OnProgressButton(VOID *Binding, INT32 *EventCode, VOID *Data) {
  if (EventCode != nullptr && *EventCode == WIDGET_EVENT_ACTIVATE) StepProgress(PROGRESS_STEP);
}

EFI_STATUS AddProgress(CWidget *Area, GALLERY_SCREEN *Screen, CHOICES_STATE *S) {
  if (GalleryAddLabel(Area, 560, 300, 460, 24, u"Progress bar: + and - step 10, ENTER adds 10",
                      DIM_COLOUR, 16) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CProgressButton *Button = new CProgressButton(Area);
  if (Button == nullptr) return EFI_OUT_OF_RESOURCES;
  if (Button->Widget == nullptr) {
    Button->DeletingDestructor(1);
    return EFI_OUT_OF_RESOURCES;
  }
  const GALLERY_BUTTON_LOOKS &L = gGalleryButtonLooks;
  PROPERTY_RECORD *List = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  GalleryAppendU32(&List, PROP_X, (UINT32)GalleryX(560), &Status);
  GalleryAppendU32(&List, PROP_Y, (UINT32)GalleryY(336), &Status);
  GalleryAppendU32(&List, PROP_WIDTH, (UINT32)GalleryX(140), &Status);
  GalleryAppendU32(&List, PROP_HEIGHT, (UINT32)GalleryY(36), &Status);
  GalleryAppendU32(&List, PROP_BUTTON_WIDTH, (UINT32)GalleryX(140), &Status);
  GalleryAppendU32(&List, PROP_TEXT_COLOR, L.Text, &Status);
  GalleryAppendU32(&List, PROP_BACKGROUND_COLOR, L.Background, &Status);
  GalleryAppendU32(&List, PROP_FOCUSED_TEXT_COLOR, L.FocusedText, &Status);
  GalleryAppendU32(&List, PROP_FOCUSED_BACKGROUND_COLOR, L.FocusedBackground, &Status);
  GalleryAppendU32(&List, PROP_HOVER_BACKGROUND_COLOR, L.HoverBackground, &Status);
  GalleryAppendU32(&List, PROP_HOVER_FOCUSED_BACKGROUND_COLOR, L.HoverFocusedBackground, &Status);
  GalleryAppendU32(&List, PROP_FONT_SIZE, 18, &Status);
  GalleryAppendFlag(&List, PROP_BUTTON_LABEL_HALIGN, WIDGET_ALIGN_CENTRE, &Status);
  GalleryAppendFlag(&List, PROP_BUTTON_LABEL_VALIGN, WIDGET_ALIGN_CENTRE, &Status);
  if (EFI_ERROR(Status) || !KeepList(S, List)) {
    if (EFI_ERROR(Status)) FreeWidgetProperties(&List);
    Button->SetWidget(nullptr);
    return EFI_OUT_OF_RESOURCES;
  }
  Button->ApplyProperties(List);
  Button->SetState(WIDGET_STATE_NORMAL);
  Button->SetLabelText(u"Progress");
  S->ProgressBinding = 0x5042;
  Button->SetBinding(&S->ProgressBinding);
  Button->SetActivateCallback(OnProgressButton);
  Button->RefreshColors();
  CWidget *Visual = Button->Widget;
  Button->SetWidget(nullptr);
  GalleryAddFocusTarget(Screen, Visual, u"Progress");

  CProgressBar *Bar = new CProgressBar(Area);
  if (Bar == nullptr) return EFI_OUT_OF_RESOURCES;
  if (Bar->Widget == nullptr) {
    Bar->DeletingDestructor(1);
    return EFI_OUT_OF_RESOURCES;
  }
  Bar->Widget->SetX(GalleryX(720));
  Bar->Widget->SetY(GalleryY(342));
  Bar->Widget->SetWidth(GalleryX(280));
  Bar->Widget->SetHeight(GalleryY(24));
  Bar->SetState(WIDGET_STATE_NORMAL);
  S->Bar = Bar;
  Bar->SetWidget(nullptr);
  S->ProgressLabel = GalleryAddLabel(Area, 720, 372, 280, 28, u"Progress: 0%", TEXT_COLOUR, 18);
  if (S->ProgressLabel == nullptr) return EFI_OUT_OF_RESOURCES;
  S->Percent = 40;
  ShowProgress(S);
  return EFI_SUCCESS;
}

// --- The screen ---------------------------------------------------------------------------

VOID FocusFirst(GALLERY *G) {
  if (gChoices != nullptr && gChoices->FirstTarget != nullptr) GetEventLoop()->SetFocusWidget(gChoices->FirstTarget);
}

VOID ReleaseChoices(GALLERY *G) {
  GALLERY_SCREEN *Screen = nullptr;
  for (UINT32 i = 0; i < TOOLKIT_GALLERY_SCREENS; i++) {
    if (G->Screens[i].OnRelease == ReleaseChoices) Screen = &G->Screens[i];
  }
  if (Screen == nullptr) return;
  CHOICES_STATE *S = (CHOICES_STATE *)Screen->Data;
  if (S != nullptr) {
    for (UINT32 i = 0; i < S->ListCount; i++) FreeWidgetProperties(&S->Lists[i]);
  }
  FreeAndNullPointer(&Screen->Data);
  gChoices = nullptr;
}

}  // namespace

EFI_STATUS BuildChoicesScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen) {
  CHOICES_STATE *S = (CHOICES_STATE *)AllocateZeroedPoolBuffer(sizeof(CHOICES_STATE));
  if (S == nullptr) return EFI_OUT_OF_RESOURCES;
  Screen->Data = S;
  Screen->OnRelease = ReleaseChoices;
  gChoices = S;
  // The area is the scroll container the long list must not leave: it opens above.
  CWidget *Area = AddHolder(Screen->Panel, 0, 0, 1024, 600, TRUE);
  if (Area == nullptr) return EFI_OUT_OF_RESOURCES;
  const struct {
    INT32 X, Y, Width;
    const CHAR16 *Text;
  } kCaptions[] = {
      {16, 0, 520, u"Drop-downs: ENTER or a click opens; UP, DOWN, ENTER choose"},
      {16, 20, 520, u"+ and - choose at once; LEFT or RIGHT closes"},
      {16, 46, 180, u"Fan profile"},
      {16, 136, 180, u"Status (read-only)"},
      {16, 546, 200, u"Long list, opens above"},
      {560, 0, 460, u"Toggle switches: ENTER or a click on the other half"},
  };
  for (const auto &Caption : kCaptions) {
    if (GalleryAddLabel(Area, Caption.X, Caption.Y, Caption.Width, 24, Caption.Text, DIM_COLOUR, 16) == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  JoinText(S->ChoiceText, ARRAY_SIZE(S->ChoiceText), u"Chosen: ", u"none");
  S->ChoiceLabel = GalleryAddLabel(Area, 16, 86, 480, 28, S->ChoiceText, TEXT_COLOUR, 18);
  if (S->ChoiceLabel == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINT32 i = 0; i < SELECTORS; i++) {
    if (AddSelector(Area, Screen, S, i) == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  for (UINT32 i = 0; i < SWITCHES; i++) {
    if (AddSwitch(Area, Screen, S, i) == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = AddProgress(Area, Screen, S);
  if (EFI_ERROR(Status)) return Status;
  S->FirstTarget = S->Selectors[0] != nullptr ? S->Selectors[0]->Widget : nullptr;
  Screen->OnShow = FocusFirst;
  return EFI_SUCCESS;
}
