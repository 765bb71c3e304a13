// The gallery's Dates screen (F9): a date picker and a time picker bound to the screen's
// own clock records, each with the lines of what it reported last, and two list
// containers of push buttons laid out in wrapping rows by the flow layout, one in
// navigation mode 1 and one in mode 2.
//
// ENTER opens a picker; in its popup LEFT and RIGHT move between the fields, UP and DOWN
// (or the + and - buttons) step them, ENTER or "Set" writes the value, ESC or "Cancel"
// closes it, and so does a click outside the picker. TAB and DOWN move on from a closed
// picker to the next control, UP back. In the mode 1 list LEFT, RIGHT and TAB move among
// the buttons (wrapping at the ends); in the mode 2 list LEFT and RIGHT do, and TAB goes on
// to the next control.
#include "sim/toolkit_demo/gallery.h"

#include <string.h>

#include "common/format.h"
#include "common/pool.h"
#include "toolkit/deferred_updates.h"
#include "toolkit/event_loop.h"
#include "toolkit/input_router.h"
#include "toolkit/pool_object.h"
#include "toolkit/widgets/date_picker.h"
#include "toolkit/widgets/list_container.h"
#include "toolkit/widgets/push_button.h"
#include "uefi/protocol/simple_text_in.h"

namespace {

#define TEXT_COLOUR 0xFFF0F0F0u
#define HELP_COLOUR 0xFFB8C4D8u
#define LIST_COLOUR 0xFF263248u
#define REPORT_CHARS 40
#define LIST_BUTTONS 7
#define NAV_GROUPS 4

// The ESC that closed a popup is spent there: the frame would end the gallery on it, so
// this node, run late in the same pass, keeps the gallery open.
class CKeepGalleryOpen : public CDeferredUpdate {
 public:
  VOID Handler() override { GetEventLoop()->MainLoopExit = 0; }
};

// What the screen keeps (pool, the screen's Data).
typedef struct {
  EFI_TIME Date;  // the screen's clock: what the pickers wrote last
  EFI_TIME Time;
  CDateTimePicker *Pickers[2];
  CTextElement *ValueLabels[2];
  CTextElement *PopupLabels[2];
  CHAR16 ValueTexts[2][REPORT_CHARS];
  CWidget *Groups[NAV_GROUPS];  // what TAB, DOWN and UP move between
  CListContainer *Lists[2];
  CWidget *FirstButtons[2];
  CKeepGalleryOpen *KeepOpen;  // held by the navigator's widget
} DATES_STATE;

DATES_STATE *gDates = nullptr;

// The owner's side of both pickers; the binding is the screen's record of the picker.
VOID OnPickerEvent(VOID *Binding, INT32 *EventCode, VOID *Data) {
  DATES_STATE *S = gDates;
  if (S == nullptr || EventCode == nullptr) return;
  UINT32 Which = Binding == &S->Date ? 0 : Binding == &S->Time ? 1 : 2;
  if (Which > 1) return;
  if (*EventCode == WIDGET_EVENT_ACTIVATE) {
    CHAR16 *Text = S->ValueTexts[Which];
    if (Data == nullptr) {
      FormatWideStringFromAscii(Text, sizeof(S->ValueTexts[Which]), Which == 0 ? "Date: cancelled" : "Time: cancelled");
    } else {
      EFI_TIME *Record = Which == 0 ? &S->Date : &S->Time;
      memcpy(Record, Data, sizeof(EFI_TIME));
      if (Which == 0) {
        FormatWideStringFromAscii(Text, sizeof(S->ValueTexts[0]), "Date set: %02d/%02d/%04d", Record->Month,
                                  Record->Day, Record->Year);
      } else {
        FormatWideStringFromAscii(Text, sizeof(S->ValueTexts[1]), "Time set: %02d:%02d:%02d", Record->Hour,
                                  Record->Minute, Record->Second);
      }
    }
    if (S->ValueLabels[Which] != nullptr) S->ValueLabels[Which]->LayoutText(Text);
    return;
  }
  if (*EventCode != EVENT_POPUP || Data == nullptr) return;
  const INT32 Code = *(const INT32 *)Data;
  if (S->PopupLabels[Which] != nullptr) {
    S->PopupLabels[Which]->LayoutText(Code == POPUP_OPENED ? u"Popup opened" : u"Popup closed");
  }
  KEY_RECORD *Key = &GetEventLoop()->KeyRecord;
  if (Code == POPUP_CLOSED && Key->ScanCode == SCAN_ESC) {
    Key->ScanCode = 0;
    if (S->KeepOpen != nullptr) S->KeepOpen->Schedule();
  }
}

// The screen's navigator: the element of the widget every control of the screen lies
// under. The controls send it the navigation commands they do not use themselves.
class CDatesNavigator : public CElement {
 public:
  VOID OnCommand(UINT32 Code) override {
    if (Code == WIDGET_CMD_TAB || Code == WIDGET_CMD_DOWN) Move(1);
    if (Code == WIDGET_CMD_UP) Move(NAV_GROUPS - 1);
  }

 private:
  VOID Move(UINT32 Step) {
    DATES_STATE *S = gDates;
    if (S == nullptr) return;
    CWidget *Focused = GetInputRouter()->FocusManager->GetFocusedWidget();
    UINT32 Current = 0;
    for (UINT32 g = 0; g < NAV_GROUPS; g++) {
      for (CWidget *W = Focused; W != nullptr; W = W->Parent) {
        if (W == S->Groups[g]) Current = g;
      }
    }
    UINT32 Next = (Current + Step) % NAV_GROUPS;
    CWidget *Target = S->Groups[Next];
    if (Next >= 2) {
      // A list gives the focus back to the button that had it last.
      CWidget *Remembered = Target != nullptr ? Target->GetFocusProxy() : nullptr;
      Target = Remembered != nullptr ? Remembered : S->FirstButtons[Next - 2];
    }
    if (Target != nullptr) GetEventLoop()->SetFocusWidget(Target);
  }
};

// A picker at the design geometry, configured as the front end configures one, bound to
// a pool copy of Record (the picker owns its copy).
CDateTimePicker *AddPicker(CWidget *Parent, GALLERY_SCREEN *Screen, BOOLEAN Date, EFI_TIME *Record, INT32 X,
                           INT32 Y, PROPERTY_RECORD *StepLooks) {
  CDateTimePicker *Picker = Date ? (CDateTimePicker *)new CDatePicker(Parent) : new CTimePicker(Parent);
  if (Picker == nullptr) return nullptr;
  if (Picker->Widget == nullptr) {
    Picker->DeletingDestructor(1);
    return nullptr;
  }
  // The step buttons: a column of the field's width above and below each field.
  const CHAR16 *const Signs[2] = {u"+", u"-"};
  for (UINT32 Row = 0; Row < 2; Row++) {
    for (UINT32 i = 0; i < PICKER_FIELDS; i++) {
      CPushButton *Button = Row == 0 ? Picker->IncreaseButtons[i] : Picker->DecreaseButtons[i];
      if (Button == nullptr || StepLooks == nullptr) continue;
      Button->ApplyProperties(StepLooks);
      Button->Widget->SetWidth(GalleryX(90));
      Button->Widget->SetHeight(GalleryY(26));
      Button->ButtonWidth = GalleryX(90);
      Button->SetLabelText(Signs[Row]);
    }
  }
  const GALLERY_BUTTON_LOOKS &L = gGalleryButtonLooks;
  PROPERTY_RECORD *List = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  GalleryAppendU32(&List, PROP_X, (UINT32)GalleryX(X), &Status);
  GalleryAppendU32(&List, PROP_Y, (UINT32)GalleryY(Y), &Status);
  GalleryAppendU32(&List, PROP_WIDTH, (UINT32)GalleryX(290), &Status);
  GalleryAppendU32(&List, PROP_TEXT_COLOR, TEXT_COLOUR, &Status);
  GalleryAppendU32(&List, PROP_BACKGROUND_COLOR, L.Background, &Status);
  GalleryAppendU32(&List, PROP_FOCUSED_TEXT_COLOR, L.FocusedBackground, &Status);
  GalleryAppendU32(&List, PROP_HOVER_TEXT_COLOR, L.HoverFocusedBackground, &Status);
  GalleryAppendU32(&List, PROP_FONT_SIZE, 18, &Status);
  GalleryAppendU32(&List, PROP_PICKER_FIELD_WIDTH, (UINT32)GalleryX(90), &Status);
  GalleryAppendU32(&List, PROP_PICKER_FIELD_HEIGHT, (UINT32)GalleryY(30), &Status);
  GalleryAppendU32(&List, PROP_MARGIN_TOP, 4, &Status);
  GalleryAppendU32(&List, PROP_MARGIN_RIGHT, 10, &Status);
  GalleryAppendU32(&List, PROP_MARGIN_BOTTOM, 4, &Status);
  GalleryAppendFlag(&List, PROP_AUTO_HEIGHT, 1, &Status);
  GalleryAppendFlag(&List, PROP_DRAW_BACKGROUND, 1, &Status);
  if (EFI_ERROR(Status) || !GalleryKeepProperties(List)) {
    if (EFI_ERROR(Status)) FreeWidgetProperties(&List);
    Picker->SetWidget(nullptr);
    return nullptr;
  }
  Picker->SetBinding(Record);
  Picker->ApplyProperties(List);
  Picker->SetActivateCallback(OnPickerEvent);
  Picker->SetValueKind(Date ? VALUE_KIND_DATE : VALUE_KIND_TIME);
  EFI_TIME *Copy = (EFI_TIME *)AllocateCopyPool(sizeof(EFI_TIME), Record);
  if (Copy != nullptr) Picker->SetValueText((CHAR16 *)Copy, sizeof(EFI_TIME));
  Picker->SetFocusable(1);
  Picker->SetState(WIDGET_STATE_NORMAL);
  static const CHAR16 *const kDateFields[PICKER_FIELDS] = {u"Day", u"Month", u"Year"};
  static const CHAR16 *const kTimeFields[PICKER_FIELDS] = {u"Hour", u"Minute", u"Second"};
  for (UINT32 i = 0; i < PICKER_FIELDS; i++) {
    GalleryNameWidget(Picker->FocusGroup[i], Date ? kDateFields[i] : kTimeFields[i]);
  }
  CWidget *Visual = Picker->Widget;
  Picker->SetWidget(nullptr);  // the visual widget holds it
  GalleryAddFocusTarget(Screen, Visual, Date ? u"Date picker" : u"Time picker");
  return Picker;
}

// A list container in the navigation mode at the design geometry, with buttons of
// several widths that the flow layout wraps into rows.
CListContainer *AddList(CWidget *Parent, GALLERY_SCREEN *Screen, INT32 Mode, INT32 X, INT32 Y, CWidget **First,
                        PROPERTY_RECORD *ButtonLooks) {
  CListContainer *List = new CListContainer(Parent);
  if (List == nullptr) return nullptr;
  if (List->Widget == nullptr) {
    List->DeletingDestructor(1);
    return nullptr;
  }
  PROPERTY_RECORD *Properties = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  GalleryAppendU32(&Properties, PROP_X, (UINT32)GalleryX(X), &Status);
  GalleryAppendU32(&Properties, PROP_Y, (UINT32)GalleryY(Y), &Status);
  GalleryAppendU32(&Properties, PROP_WIDTH, (UINT32)GalleryX(460), &Status);
  GalleryAppendU32(&Properties, PROP_HEIGHT, (UINT32)GalleryY(112), &Status);
  GalleryAppendU32(&Properties, PROP_BACKGROUND_COLOR, LIST_COLOUR, &Status);
  GalleryAppendU32(&Properties, PROP_FOCUSED_BACKGROUND_COLOR, 0x40FFA000u, &Status);
  GalleryAppendU32(&Properties, PROP_HOVER_BACKGROUND_COLOR, 0x30FFFFFFu, &Status);
  GalleryAppendU32(&Properties, PROP_MARGIN_LEFT, 8, &Status);
  GalleryAppendU32(&Properties, PROP_MARGIN_TOP, 8, &Status);
  GalleryAppendU32(&Properties, PROP_MARGIN_RIGHT, 8, &Status);
  GalleryAppendU32(&Properties, PROP_MARGIN_BOTTOM, 8, &Status);
  GalleryAppendU32(&Properties, PROP_LIST_NAV_MODE, (UINT32)Mode, &Status);
  if (EFI_ERROR(Status) || !GalleryKeepProperties(Properties)) {
    if (EFI_ERROR(Status)) FreeWidgetProperties(&Properties);
    List->SetWidget(nullptr);
    return nullptr;
  }
  List->ApplyProperties(Properties);
  List->Widget->SetHasContent(1);
  static const CHAR16 *const kMode1[LIST_BUTTONS] = {u"Alpha", u"Bravo", u"Charlie", u"Delta",
                                                     u"Echo",  u"Foxtrot", u"Golf"};
  static const CHAR16 *const kMode2[LIST_BUTTONS] = {u"One", u"Two", u"Three", u"Four",
                                                     u"Five", u"Six", u"Seven"};
  static const INT32 kWidths[LIST_BUTTONS] = {90, 110, 130, 100, 80, 120, 90};
  *First = nullptr;
  for (UINT32 i = 0; i < LIST_BUTTONS && ButtonLooks != nullptr; i++) {
    const CHAR16 *Text = Mode == 1 ? kMode1[i] : kMode2[i];
    CPushButton *Button = new CPushButton(List->GetChildParent());
    if (Button == nullptr) continue;
    if (Button->Widget == nullptr) {
      Button->DeletingDestructor(1);
      continue;
    }
    Button->ApplyProperties(ButtonLooks);
    Button->ButtonWidth = GalleryX(kWidths[i]);
    Button->Widget->SetWidth(GalleryX(kWidths[i]));
    Button->Widget->SetHeight(GalleryY(36));
    Button->SetState(WIDGET_STATE_NORMAL);
    Button->SetLabelText(Text);
    Button->RefreshColors();
    CWidget *Visual = Button->Widget;
    Button->SetWidget(nullptr);  // the visual widget holds it
    GalleryAddFocusTarget(Screen, Visual, Text);
    if (*First == nullptr) *First = Visual;
  }
  List->SetWidget(nullptr);  // the visual widget holds it
  return List;
}

// The looks the screen's buttons share (one kept list for all of them); null when it
// cannot be made or kept.
PROPERTY_RECORD *SharedButtonLooks() {
  PROPERTY_RECORD *List = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  GalleryAppendButtonLooks(&List, FALSE, &Status);
  GalleryAppendU32(&List, PROP_FONT_SIZE, 18, &Status);
  GalleryAppendFlag(&List, PROP_BUTTON_LABEL_HALIGN, WIDGET_ALIGN_CENTRE, &Status);
  GalleryAppendFlag(&List, PROP_BUTTON_LABEL_VALIGN, WIDGET_ALIGN_CENTRE, &Status);
  if (EFI_ERROR(Status)) {
    FreeWidgetProperties(&List);
    return nullptr;
  }
  return GalleryKeepProperties(List) ? List : nullptr;
}

VOID ReleaseDates(GALLERY *Gallery) {
  (VOID)Gallery;
  // The node went with the navigator's widget.
  FreeAndNullPointer(&gDates);
}

BOOLEAN AddLabels(CWidget *Panel) {
  const struct {
    INT32 X, Y, W;
    const CHAR16 *Text;
    UINT32 Colour;
  } kLabels[] = {
      {16, 0, 290, u"Date picker", TEXT_COLOUR},
      {16, 210, 290, u"Time picker", TEXT_COLOUR},
      {16, 430, 500, u"ENTER opens a picker; LEFT and RIGHT move between fields,", HELP_COLOUR},
      {16, 454, 500, u"UP and DOWN (or + and -) step them; ENTER writes the value.", HELP_COLOUR},
      {16, 478, 500, u"ESC drops it; the popup's two buttons do the same by pointer.", HELP_COLOUR},
      {16, 502, 500, u"A click outside the open picker closes it too.", HELP_COLOUR},
      {16, 526, 500, u"TAB or DOWN moves on to the next control, UP back.", HELP_COLOUR},
      {540, 0, 470, u"List container, mode 1: LEFT, RIGHT and TAB", TEXT_COLOUR},
      {540, 24, 470, u"move among the buttons, wrapping at the ends", HELP_COLOUR},
      {540, 200, 470, u"List container, mode 2: LEFT and RIGHT move", TEXT_COLOUR},
      {540, 224, 470, u"among the buttons, TAB goes on to the next control", HELP_COLOUR},
      {540, 400, 470, u"The rows wrap: the flow layout places the buttons", HELP_COLOUR},
      {540, 424, 470, u"left to right and starts a new row when one is full.", HELP_COLOUR},
  };
  for (const auto &L : kLabels) {
    if (GalleryAddLabel(Panel, L.X, L.Y, L.W, 24, L.Text, L.Colour, 16) == nullptr) return FALSE;
  }
  return TRUE;
}

}  // namespace

EFI_STATUS BuildDatesScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen) {
  (VOID)Gallery;
  DATES_STATE *S = (DATES_STATE *)AllocateZeroedPoolBuffer(sizeof(DATES_STATE));
  if (S == nullptr) return EFI_OUT_OF_RESOURCES;
  gDates = S;
  Screen->Data = S;
  Screen->OnRelease = ReleaseDates;
  S->Date.Year = 2024;
  S->Date.Month = 2;
  S->Date.Day = 28;
  S->Time.Hour = 23;
  S->Time.Minute = 59;
  S->Time.Second = 30;

  CDatesNavigator *Navigator = NewPoolObject<CDatesNavigator>();
  if (Navigator == nullptr) return EFI_OUT_OF_RESOURCES;
  CWidget *Holder = GalleryAddWidget(Screen->Panel, 0, 0, 1024, 600, 0, Navigator);
  if (Holder == nullptr) return EFI_OUT_OF_RESOURCES;
  S->KeepOpen = new CKeepGalleryOpen();
  if (S->KeepOpen != nullptr) {
    // The navigator's widget holds the node (a mask no event shares: only scheduled here).
    if (Holder->AddListener(S->KeepOpen, 0) == nullptr) {
      S->KeepOpen->Release();
      S->KeepOpen = nullptr;
    } else {
      S->KeepOpen->Release();
    }
  }
  if (!AddLabels(Holder)) return EFI_OUT_OF_RESOURCES;

  PROPERTY_RECORD *Looks = SharedButtonLooks();
  if (Looks == nullptr) return EFI_OUT_OF_RESOURCES;
  S->Pickers[0] = AddPicker(Holder, Screen, TRUE, &S->Date, 16, 28, Looks);
  S->Pickers[1] = AddPicker(Holder, Screen, FALSE, &S->Time, 16, 238, Looks);
  if (S->Pickers[0] == nullptr || S->Pickers[1] == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINT32 i = 0; i < 2; i++) {
    INT32 Y = i == 0 ? 28 : 238;
    S->ValueLabels[i] = GalleryAddLabel(Holder, 320, Y, 210, 26, i == 0 ? u"Date set: none" : u"Time set: none",
                                        TEXT_COLOUR, 16);
    S->PopupLabels[i] = GalleryAddLabel(Holder, 320, Y + 28, 210, 26, u"Popup: not opened", HELP_COLOUR, 16);
    if (S->ValueLabels[i] == nullptr || S->PopupLabels[i] == nullptr) return EFI_OUT_OF_RESOURCES;
    S->Groups[i] = S->Pickers[i]->Widget;
  }
  S->Lists[0] = AddList(Holder, Screen, LIST_NAV_MODE_ARROWS_TAB, 540, 56, &S->FirstButtons[0], Looks);
  S->Lists[1] = AddList(Holder, Screen, LIST_NAV_MODE_ARROWS, 540, 256, &S->FirstButtons[1], Looks);
  if (S->Lists[0] == nullptr || S->Lists[1] == nullptr) return EFI_OUT_OF_RESOURCES;
  S->Groups[2] = S->Lists[0]->Widget;
  S->Groups[3] = S->Lists[1]->Widget;
  return EFI_SUCCESS;
}
