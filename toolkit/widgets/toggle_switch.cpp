// The toggle switch: its image per look and value, its two labels, and the requests for a
// new value that go to its owner.
#include "toolkit/widgets/toggle_switch.h"

#include <string.h>

#include "common/pool.h"

// --- The change notifier -------------------------------------------------------------------

VOID CToggleChangeNotifier::AddRef() {
  // The count starts at 1 in the constructor, for the creator's own reference.
  RefCount++;
}

VOID CToggleChangeNotifier::Release() {
  // A count of 2 drops to 1 and the object stays; a count of 1 drops to 0 and the object is
  // destroyed and its pool memory returned. The caller must not use the pointer after its own
  // release.
  if (--RefCount > 0) return;
  this->~CToggleChangeNotifier();
  FreePoolBuffer(this);
}

VOID CToggleChangeNotifier::Notify(UINT32 RequestedValue) {
  // The notifier only forwards; RequestValue decides whether the request reaches the owner.
  if (Switch != nullptr) Switch->RequestValue(RequestedValue);
}

// --- Property ids to image table entries -----------------------------------------------------

// The entry of a look's image: on first, off second.
static inline UINT32 ImageIndex(UINT32 Look, BOOLEAN On) {
  // The hover look (2) has its on image at entry 4 and its off image at entry 5. All three image
  // tables share this layout.
  return Look * 2 + (On ? 0 : 1);
}

// File ids 501-510 run in the table's own order; the source and id ranges do not.
static INT32 FileIndexOf(UINT32 Id) {
  // The range is tested before the subtraction because the ids are unsigned: a smaller id would
  // wrap to a huge offset. The result -1 means that the id belongs to another range.
  if (Id < PROP_SWITCH_FILE_NORMAL_ON || Id > PROP_SWITCH_FILE_HOVER_FOCUSED_OFF) return -1;
  return (INT32)(Id - PROP_SWITCH_FILE_NORMAL_ON);
}

static INT32 SourceIndexOf(UINT32 Id) {
  // Lists the looks in the order of the id pairs, not of the SWITCH_LOOK_* values. It must stay in
  // step with the PROP_SWITCH_SOURCE_* defines.
  static const UINT8 kLooks[5] = {SWITCH_LOOK_NORMAL, SWITCH_LOOK_DISABLED, SWITCH_LOOK_HOVER,
                                  SWITCH_LOOK_HOVER_FOCUSED, SWITCH_LOOK_FOCUSED};
  if (Id < PROP_SWITCH_SOURCE_NORMAL_ON || Id > PROP_SWITCH_SOURCE_FOCUSED_OFF) return -1;
  const UINT32 Offset = Id - PROP_SWITCH_SOURCE_NORMAL_ON;
  // Id 545 has offset 6, so its pair is 3, the hover-focused look (4); the even offset means on,
  // which gives entry 8.
  return (INT32)ImageIndex(kLooks[Offset / 2], (Offset % 2) == 0);
}

static INT32 IdIndexOf(UINT32 Id) {
  // Here hover-focused comes before hover, the reverse of the source ids. Id 553 has offset 4 and
  // lands on entry 8, while id 555 has offset 6 and lands on entry 4.
  static const UINT8 kLooks[5] = {SWITCH_LOOK_NORMAL, SWITCH_LOOK_DISABLED, SWITCH_LOOK_HOVER_FOCUSED,
                                  SWITCH_LOOK_HOVER, SWITCH_LOOK_FOCUSED};
  if (Id < PROP_SWITCH_ID_NORMAL_ON || Id > PROP_SWITCH_ID_FOCUSED_OFF) return -1;
  const UINT32 Offset = Id - PROP_SWITCH_ID_NORMAL_ON;
  return (INT32)ImageIndex(kLooks[Offset / 2], (Offset % 2) == 0);
}

// --- Construction ---------------------------------------------------------------------------

static CTextElement *MakeLabel(CWidget *Parent) {
  // Returns null when either the element or its widget could not be made, so users of the two
  // labels test for null.
  CTextElement *Label = new CTextElement(Parent);
  if (Label == nullptr) return nullptr;
  if (Label->Widget == nullptr) {
    Label->DeletingDestructor(1);
    return nullptr;
  }
  // The label lives as long as its widget in the track: the creator's reference goes now.
  CWidget *LabelWidget = Label->Widget;
  // The widget pointer was saved above, and the colour and auto-size calls below go through it.
  Label->SetWidget(nullptr);
  Label->FontSize = ScaleY(SWITCH_LABEL_FONT_SIZE);
  LabelWidget->SetForegroundColor(SWITCH_LABEL_TEXT_COLOR);
  LabelWidget->SetAutoSize(1);
  LabelWidget->SetAutoHeight(1);
  return Label;
}

CToggleSwitch::CToggleSwitch(CWidget *Parent)
    : CWidgetBase(Parent),
      Mode(SWITCH_MODE_ON_OFF),
      FirstLabel(nullptr),
      SecondLabel(nullptr),
      FirstLabelText(nullptr),
      SecondLabelText(nullptr),
      Track(nullptr),
      ImageFiles(),
      ImageIds(),
      ImageSources(),
      Value(0),
      ChangeNotifier(nullptr) {
  static const EFI_GUID kToolkitSource = TOOLKIT_IMAGE_SOURCE_GUID;
  for (UINT32 Index = 0; Index < SWITCH_IMAGE_COUNT; Index++) {
    // Each entry gets its own copy of the toolkit's source GUID, so that a property can overwrite
    // one entry without changing the others. A failed allocation leaves null, which the later
    // users check.
    ImageSources[Index] = (EFI_GUID *)AllocateCopyPool(sizeof(EFI_GUID), &kToolkitSource);
  }
  // Made before the widget checks, so it exists even when the constructor returns early;
  // RequestValue tests the widget itself.
  ChangeNotifier = new CToggleChangeNotifier(this);
  if (Widget == nullptr || ContentWidget == nullptr) return;
  // Without padding the content widget, and the track in it, spans the whole switch.
  PaddingX = 0;
  PaddingY = 0;
  ContentWidget->SetX(0);
  ContentWidget->SetY(0);
  Track = CreateWidget(ContentWidget);
  // Without a track there are no labels either. The geometry and state methods test Track for this
  // case.
  if (Track == nullptr) return;
  Track->SetVisible(1);
  FirstLabel = MakeLabel(Track);
  SecondLabel = MakeLabel(Track);
}

CToggleSwitch::~CToggleSwitch() {
  // The notifier goes with the switch whatever its count: nobody else keeps it.
  if (ChangeNotifier != nullptr) {
    ChangeNotifier->~CToggleChangeNotifier();
    FreePoolBuffer(ChangeNotifier);
    ChangeNotifier = nullptr;
  }
  FreeAndNullPointer(&FirstLabelText);
  FreeAndNullPointer(&SecondLabelText);
  // Files and sources are owned copies, entry by entry; the image ids are plain numbers and need
  // no release.
  for (UINT32 Index = 0; Index < SWITCH_IMAGE_COUNT; Index++) {
    FreeAndNullPointer(&ImageFiles[Index]);
    FreeAndNullPointer(&ImageSources[Index]);
  }
}

VOID CToggleSwitch::DeletingDestructor(UINT32 Flags) {
  this->~CToggleSwitch();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

CWidget *CToggleSwitch::GetChildParent() {
  // Children go on the track; the result is null when the track could not be made.
  return Track;
}

// --- Value requests -------------------------------------------------------------------------

VOID CToggleSwitch::RequestValue(UINT32 RequestedValue) {
  // A request is dropped silently when no callback is set or the widget cannot take the focus.
  if (ActivateCallback == nullptr || Widget == nullptr || Widget->GetFocusable() == 0) return;
  INT32 Event = WIDGET_EVENT_ACTIVATE;
  // The owner gets pointers to locals that last only for the call. Value stays as it is until the
  // owner answers through SetValueText.
  UINT32 Requested = RequestedValue;
  ActivateCallback(Binding, &Event, &Requested);
}

VOID CToggleSwitch::Activate() {
  // Any non-zero Value asks for 0, and 0 asks for 1.
  if (ChangeNotifier != nullptr) ChangeNotifier->Notify(Value != 0 ? 0 : 1);
}

VOID CToggleSwitch::OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN || Widget == nullptr) return;
  const INT32 Half = Widget->GetWidth() / 2;
  // On a switch 100 wide, Half is 50. When it is on, a click at 70 asks for off and one at 30 does
  // nothing; when it is off, the click at 30 asks for on. A click at exactly 50 does nothing for
  // either value.
  if ((Value != 0 && X > Half) || (Value == 0 && X < Half)) Activate();
}

BOOLEAN CToggleSwitch::HandleKey(UINT32 Action) {
  if (Action == ACTION_SELECT) {
    Activate();
    // The key counts as handled even when RequestValue drops the request.
    return TRUE;
  }
  return CWidgetBase::HandleKey(Action);
}

// --- Pointer and focus ----------------------------------------------------------------------

VOID CToggleSwitch::OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  // Once Hovered is 1, further moves stop here, so the image is refreshed and the owner told once
  // per entry.
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN || Hovered == 1) return;
  CWidgetBase::OnPointerMove(X, Y, Flags, Target);
  // SelectSwitchLook reads this flag, so it has to be set before the refresh.
  Hovered = 1;
  RefreshColors();
  INT32 Data = 0;
  ReportToOwner(WIDGET_EVENT_POINTER_ENTERED, &Data);
}

VOID CToggleSwitch::OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  CWidgetBase::OnPointerLeave(X, Y, Flags, Target);
  // Cleared before the refresh, so that the look falls back to focused or normal. It also lets the
  // next pointer move count as a new entry.
  Hovered = 0;
  RefreshColors();
  INT32 Data = 1;
  ReportToOwner(WIDGET_EVENT_POINTER_LEFT, &Data);
}

VOID CToggleSwitch::OnFocusIn() {
  // This class does not set Focused itself, so the base handler has to run before the look is
  // selected.
  CWidgetBase::OnFocusIn();
  RefreshColors();
}

VOID CToggleSwitch::OnFocusOut() {
  CWidgetBase::OnFocusOut();
  RefreshColors();
}

// --- Geometry -------------------------------------------------------------------------------

BOOLEAN CToggleSwitch::HasLabels() const {
  // Guards each use of the label widgets in the geometry methods. In mode 0 it is false even
  // though the labels exist.
  return Mode != SWITCH_MODE_NONE && FirstLabel != nullptr && SecondLabel != nullptr &&
         FirstLabel->Widget != nullptr && SecondLabel->Widget != nullptr;
}

INTN CToggleSwitch::OnXChanged() {
  if (Track == nullptr) return 0;
  Track->SetX(0);
  if (!HasLabels()) return 0;
  const INT32 Width = Track->GetWidth();
  // The labels are centred on the first and third quarter of the track. On a track 200 wide,
  // labels 40 wide start at 30 and 130; labels of half the track, 100 each, start at 0 and 100.
  FirstLabel->Widget->SetX(Width / 4 - FirstLabel->Widget->GetWidth() / 2);
  SecondLabel->Widget->SetX(3 * Width / 4 - SecondLabel->Widget->GetWidth() / 2);
  return 0;
}

INTN CToggleSwitch::OnYChanged() {
  if (Track == nullptr) return 0;
  Track->SetY(0);
  if (!HasLabels()) return 0;
  const INT32 Height = Track->GetHeight();
  // Both labels are centred vertically: in a track 40 high, a label 16 high starts at 12.
  FirstLabel->Widget->SetY(Height / 2 - FirstLabel->Widget->GetHeight() / 2);
  SecondLabel->Widget->SetY(Height / 2 - SecondLabel->Widget->GetHeight() / 2);
  return 0;
}

INTN CToggleSwitch::OnWidthChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  ContentWidget->SetWidth(Widget->GetWidth() - 2 * PaddingX);
  if (Track == nullptr) return 0;
  Track->SetWidth(ContentWidget->GetWidth());
  if (!HasLabels()) return 0;
  // Each label is as wide as its half of the track.
  FirstLabel->Widget->SetWidth(Track->GetWidth() / 2);
  SecondLabel->Widget->SetWidth(Track->GetWidth() / 2);
  return 0;
}

INTN CToggleSwitch::OnHeightChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  ContentWidget->SetHeight(Widget->GetHeight() - 2 * PaddingY);
  // Only the track follows the height; the labels were made with auto height.
  if (Track != nullptr) Track->SetHeight(ContentWidget->GetHeight());
  return 0;
}

// --- Properties and value -------------------------------------------------------------------

VOID CToggleSwitch::ApplyOwnProperty(const PROPERTY_RECORD *Record) {
  const UINT32 Id = Record->Id;
  if (Id == PROP_SWITCH_MODE) {
    UINT8 Flag = 0;
    if (ReadPropertyFlag(Record, &Flag)) Mode = Flag;
    return;
  }
  // The three id ranges do not overlap, so at most one of the lookups below matches. An id outside
  // all of them is ignored.
  INT32 Index = FileIndexOf(Id);
  if (Index >= 0) {
    // The copy keeps the whole value and is never shorter than the GUID it is read as.
    FreeAndNullPointer(&ImageFiles[Index]);
    // A value of 4 bytes gets a 16-byte buffer whose other 12 bytes stay zero; a value of 40 bytes
    // gets 40.
    const UINTN Size = Record->Length > sizeof(EFI_GUID) ? Record->Length : sizeof(EFI_GUID);
    EFI_GUID *Copy = (EFI_GUID *)AllocateZeroedPoolBuffer(Size);
    if (Copy != nullptr) memcpy(Copy, PropertyValue(Record), Record->Length);
    // A failed allocation stores null, and the entry then counts as having no file.
    ImageFiles[Index] = Copy;
    return;
  }
  Index = SourceIndexOf(Id);
  if (Index >= 0) {
    if (ImageSources[Index] == nullptr) return;
    // The opposite of the file rule: the source buffer holds exactly one GUID, so a longer value
    // is cut to 16 bytes. A shorter one replaces only the leading bytes and leaves the rest of the
    // old GUID.
    const UINTN Size = Record->Length < sizeof(EFI_GUID) ? Record->Length : sizeof(EFI_GUID);
    memcpy(ImageSources[Index], PropertyValue(Record), Size);
    return;
  }
  Index = IdIndexOf(Id);
  if (Index >= 0) {
    UINT16 ImageId = 0;
    if (ReadPropertyU16(Record, &ImageId)) ImageIds[Index] = ImageId;
  }
}

// A look counts as provided when each of its two values has a file or an image id.
VOID CToggleSwitch::NoteProvidedLooks() {
  const UINT32 DisabledOn = ImageIndex(SWITCH_LOOK_DISABLED, TRUE);
  const UINT32 DisabledOff = ImageIndex(SWITCH_LOOK_DISABLED, FALSE);
  // A file for on together with an id for off is enough. The flag is only ever raised here, so a
  // later property list cannot withdraw a look. ShowLook tests the two flags before it uses the
  // disabled or hover images.
  if ((ImageFiles[DisabledOn] != nullptr || ImageIds[DisabledOn] != 0) &&
      (ImageFiles[DisabledOff] != nullptr || ImageIds[DisabledOff] != 0)) {
    HasDisabledImage = 1;
  }
  const UINT32 HoverOn = ImageIndex(SWITCH_LOOK_HOVER, TRUE);
  const UINT32 HoverOff = ImageIndex(SWITCH_LOOK_HOVER, FALSE);
  if ((ImageFiles[HoverOn] != nullptr || ImageIds[HoverOn] != 0) &&
      (ImageFiles[HoverOff] != nullptr || ImageIds[HoverOff] != 0)) {
    HasHoverImage = 1;
  }
}

static CHAR16 *MakeLabelText(const char *Ascii) {
  CHAR16 *Text = (CHAR16 *)AllocateZeroedPoolBuffer(SWITCH_LABEL_TEXT_BYTES);
  if (Text == nullptr) return nullptr;
  // The 100 bytes hold 50 characters. The loop copies at most 49, and the zeroed buffer supplies
  // the terminator.
  for (UINTN Index = 0; Ascii[Index] != 0 && Index + 1 < SWITCH_LABEL_TEXT_BYTES / sizeof(CHAR16); Index++) {
    Text[Index] = (CHAR16)Ascii[Index];
  }
  return Text;
}

VOID CToggleSwitch::PrepareLabels(BOOLEAN Capital) {
  // Both callers leave before this point in mode 0, so any mode other than 1 means "PWM" and "DC".
  const BOOLEAN OnOff = Mode == SWITCH_MODE_ON_OFF;
  // A text is made once and then kept, so the first caller settles the spelling: ApplyProperties
  // gives "On", while SetValueText gives "ON" if it comes first.
  if (FirstLabelText == nullptr) FirstLabelText = MakeLabelText(OnOff ? (Capital ? "ON" : "On") : "PWM");
  if (SecondLabelText == nullptr) SecondLabelText = MakeLabelText(OnOff ? (Capital ? "OFF" : "Off") : "DC");
  // The layout runs on every call, also when the text already existed.
  if (FirstLabel != nullptr && FirstLabelText != nullptr) FirstLabel->LayoutText(FirstLabelText);
  if (SecondLabel != nullptr && SecondLabelText != nullptr) SecondLabel->LayoutText(SecondLabelText);
}

VOID CToggleSwitch::ApplyProperties(PROPERTY_RECORD *List) {
  CWidgetBase::ApplyProperties(List);
  for (const PROPERTY_RECORD *Record = List; Record != nullptr; Record = Record->Next) {
    ApplyOwnProperty(Record);
    // Runs after each record, so the flags are up to date as soon as the second image of a look
    // arrives.
    NoteProvidedLooks();
  }
  if (Mode == SWITCH_MODE_NONE) {
    if (FirstLabel != nullptr && FirstLabel->Widget != nullptr) FirstLabel->Widget->SetVisible(0);
    if (SecondLabel != nullptr && SecondLabel->Widget != nullptr) SecondLabel->Widget->SetVisible(0);
    return;
  }
  // The texts are laid out before the geometry steps, which read the sizes of the labels.
  PrepareLabels(FALSE);
  RefreshColors();
  OnXChanged();
  OnYChanged();
  OnWidthChanged();
  OnHeightChanged();
}

VOID CToggleSwitch::SetValueText(CHAR16 *Text, UINTN Length) {
  CWidgetBase::SetValueText(Text, Length);
  // The buffer is read as a raw byte and not as a number in text: a first byte of 0 is off, while
  // 1, 2 or even the character "0" (0x30) is on. A null text keeps the current value.
  if (Text != nullptr) Value = *(const UINT8 *)Text != 0 ? 1 : 0;
  if (Mode == SWITCH_MODE_NONE) return;
  PrepareLabels(TRUE);
}

VOID CToggleSwitch::SetState(INT32 NewState) {
  CWidgetBase::SetState(NewState);
  if (Track == nullptr) return;
  if (NewState == WIDGET_STATE_HIDDEN) {
    // Only the track is hidden here, and the image and colours wait until a later state shows it
    // again.
    Track->SetVisible(0);
    return;
  }
  Track->SetVisible(1);
  RefreshColors();
}

// --- Looks ----------------------------------------------------------------------------------

UINT32 CToggleSwitch::SelectSwitchLook() const {
  // The order of the tests is the priority: a dimmed switch that is both hovered and focused still
  // looks disabled. The combined look has to be tested before the two single ones, or it would
  // never be reached.
  if (State == WIDGET_STATE_DISABLED || Dimmed != 0) return SWITCH_LOOK_DISABLED;
  if (Hovered == 1 && Focused != 0) return SWITCH_LOOK_HOVER_FOCUSED;
  if (Hovered == 1) return SWITCH_LOOK_HOVER;
  if (Focused != 0) return SWITCH_LOOK_FOCUSED;
  return SWITCH_LOOK_NORMAL;
}

BOOLEAN CToggleSwitch::ShowImage(const EFI_GUID *File, const EFI_GUID *Source, UINT16 Id) {
  if (Track == nullptr) return FALSE;
  // A file wins over the source and id. When FALSE is returned the track has not been touched, so
  // the image already shown remains.
  if (File != nullptr) {
    Track->SetDrawImage(1);
    Track->SetImageFromPackage(File, 0);
    return TRUE;
  }
  if (Source == nullptr || Id == 0) return FALSE;
  Track->SetDrawImage(1);
  Track->SetImageFromPackage(Source, Id);
  return TRUE;
}

// The image of a look, by the rules of each look; false when the look offers none.
BOOLEAN CToggleSwitch::ShowLook(UINT32 Look) {
  const BOOLEAN On = Value != 0;
  const UINT32 OnIndex = ImageIndex(Look, TRUE);
  const UINT32 OffIndex = ImageIndex(Look, FALSE);
  const UINT32 Index = ImageIndex(Look, On);
  // Outside the normal look, files are used only as a pair. With just the on file present, both
  // values use the packaged images, so one look does not mix the two kinds.
  const BOOLEAN BothFiles = ImageFiles[OnIndex] != nullptr && ImageFiles[OffIndex] != nullptr;
  switch (Look) {
    case SWITCH_LOOK_DISABLED:
      // This look needs the flag from NoteProvidedLooks; without it the image shown before stays.
      if (!HasDisabledImage) return FALSE;
      if (BothFiles) return ShowImage(ImageFiles[Index], nullptr, 0);
      if (ImageSources[OnIndex] == nullptr || ImageSources[OffIndex] == nullptr) return FALSE;
      return ShowImage(nullptr, ImageSources[Index], ImageIds[Index]);
    case SWITCH_LOOK_HOVER_FOCUSED:
      if (BothFiles) return ShowImage(ImageFiles[Index], nullptr, 0);
      // Both ids are required here, not only the one for the current value, so that the look is
      // offered for on and off or not at all.
      if (ImageIds[OnIndex] == 0 || ImageIds[OffIndex] == 0) return FALSE;
      return ShowImage(nullptr, ImageSources[Index], ImageIds[Index]);
    case SWITCH_LOOK_HOVER:
      if (!HasHoverImage) return FALSE;
      if (BothFiles) return ShowImage(ImageFiles[Index], nullptr, 0);
      // Only the current value's entry matters at this point: ShowImage refuses a null source or
      // an id of 0.
      return ShowImage(nullptr, ImageSources[Index], ImageIds[Index]);
    case SWITCH_LOOK_FOCUSED:
      // The focused look has no flag to pass; a missing image shows up only as FALSE from
      // ShowImage.
      if (BothFiles) return ShowImage(ImageFiles[Index], nullptr, 0);
      return ShowImage(nullptr, ImageSources[Index], ImageIds[Index]);
    default:
      // The normal look takes the off file for either value when the on file is missing.
      if (On && ImageFiles[OnIndex] != nullptr) return ShowImage(ImageFiles[OnIndex], nullptr, 0);
      if (ImageFiles[OffIndex] != nullptr) return ShowImage(ImageFiles[OffIndex], nullptr, 0);
      // Reached when no file fits. With only an on file and the value off, the packaged image of
      // entry 1 is tried.
      return ShowImage(nullptr, ImageSources[Index], ImageIds[Index]);
  }
}

VOID CToggleSwitch::ColorLabels(UINT32 Color) {
  // A colour of 0 means that the look sets none, and the labels keep the colour they have.
  if (Color == 0) return;
  CTextElement *Labels[2] = {FirstLabel, SecondLabel};
  for (CTextElement *Label : Labels) {
    if (Label == nullptr || Label->Widget == nullptr) continue;
    // The comparison avoids setting a colour that is already in place.
    if (Label->Widget->GetForegroundColor() != Color) Label->Widget->SetForegroundColor(Color);
  }
}

VOID CToggleSwitch::RefreshColors() {
  CWidgetBase::RefreshColors();
  // Selected once and used for both the image and the text colour, so that the two agree.
  const UINT32 Look = SelectSwitchLook();
  // A look without an image keeps the image shown; its text colour applies all the same.
  ShowLook(Look);
  // Only the label colours are set here; the background colours of the looks are not used in this
  // method.
  switch (Look) {
    case SWITCH_LOOK_DISABLED:
      ColorLabels(DisabledTextColor);
      break;
    case SWITCH_LOOK_HOVER_FOCUSED:
      ColorLabels(HoverFocusedTextColor);
      break;
    case SWITCH_LOOK_HOVER:
      ColorLabels(HoverTextColor);
      break;
    case SWITCH_LOOK_FOCUSED:
      ColorLabels(FocusedTextColor);
      break;
    default:
      ColorLabels(TextColor);
      break;
  }
}
