// The composite button: the delete zone, the keys and pointer buttons that activate or
// delete the entry, its text layout and the look of each state.
#include "toolkit/widgets/composite_button.h"

#include "common/pool.h"
#include "uefi/protocol/simple_text_in.h"

CCompositeButton::CCompositeButton(CWidget *Parent)
    : CPushButton(Parent),
      DeleteIcon(nullptr),
      DeleteIconId(0),
      DeleteZoneIconId(0),
      DeleteZoneEnabled(0),
      PointerOnZone(0) {
  if (Widget == nullptr || ContentWidget == nullptr) return;
  // Made after the icon and the label area, so it is drawn over the face.
  DeleteIcon = CreateWidget(ContentWidget);
}

CCompositeButton::~CCompositeButton() {}

// --- Reports and activation ------------------------------------------------------------------

// Event 9 with a fresh pointer to the argument each time, so that an owner writing through
// it changes nothing of the entry's.
VOID CCompositeButton::ReportAction(INT32 Argument) {
  ReportToOwner(WIDGET_EVENT_ACTIVATE, &Argument);
}

VOID CCompositeButton::Activate() {
  ReportAction(COMPOSITE_ACTION_ACTIVATE);
  RefreshColors();
}

// --- The delete zone ---------------------------------------------------------------------------

BOOLEAN CCompositeButton::InClickZone(INT32 X, INT32 Y) const {
  if (ContentWidget == nullptr) return FALSE;
  const INT32 W = ContentWidget->Width;
  const INT32 H = ContentWidget->Height;
  return X > W - COMPOSITE_CLICK_ZONE_WIDTH && X <= W && Y > 0 && Y <= H;
}

BOOLEAN CCompositeButton::InPointerZone(INT32 X, INT32 Y) const {
  if (ContentWidget == nullptr) return FALSE;
  const INT32 W = ContentWidget->Width;
  const INT32 H = ContentWidget->Height;
  return X > W - 15 && X <= W - 5 && Y > H / 2 - 5 && Y <= H / 2 + 10;
}

// --- Input ---------------------------------------------------------------------------------------

VOID CCompositeButton::OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  if (InClickZone(X, Y)) ReportAction(COMPOSITE_ACTION_DELETE);
}

VOID CCompositeButton::OnMiddleButton(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  // The third button on the delete icon neither activates nor deletes.
  if (!InClickZone(X, Y)) ReportAction(COMPOSITE_ACTION_ACTIVATE);
  RefreshColors();
}

BOOLEAN CCompositeButton::HandleKey(UINT32 Action) {
  if (Action == ACTION_SELECT) return TRUE;
  switch (GetLastKeyScanCode()) {
    case SCAN_F4:
      ReportAction(COMPOSITE_ACTION_ACTIVATE);
      return TRUE;
    case SCAN_DELETE:
      ReportAction(COMPOSITE_ACTION_DELETE);
      return TRUE;
    default:
      return CWidgetBase::HandleKey(Action);
  }
}

VOID CCompositeButton::OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  const UINT8 OnZone = InPointerZone(X, Y) ? 1 : 0;
  const BOOLEAN Changed = OnZone != PointerOnZone;
  PointerOnZone = OnZone;
  if (!Changed && Hovered != 0) return;
  CWidgetBase::OnPointerMove(X, Y, Flags, Target);
  RefreshColors();
  if (Widget != nullptr && Widget->Parent != nullptr) Widget->Parent->OnPointerMove(X, Y, Flags, Target);
}

VOID CCompositeButton::OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  CWidgetBase::OnPointerLeave(X, Y, Flags, Target);
  PointerOnZone = 0;
  RefreshColors();
  if (Widget != nullptr && Widget->Parent != nullptr) Widget->Parent->OnPointerLeave(X, Y, Flags, Target);
}

VOID CCompositeButton::OnFocusIn() {
  CWidgetBase::OnFocusIn();
  RefreshColors();
}

VOID CCompositeButton::OnFocusOut() {
  CWidgetBase::OnFocusOut();
  PointerOnZone = 0;
  RefreshColors();
}

// --- Properties ------------------------------------------------------------------------------------

VOID CCompositeButton::ApplyEntryProperty(const PROPERTY_RECORD *Record) {
  CWidget *LabelWidget = Label != nullptr ? Label->Widget : nullptr;
  UINT8 Flag = 0;
  UINT16 Id = 0;
  switch (Record->Id) {
    case PROP_COMPOSITE_LABEL_AUTO_HEIGHT:
      if (LabelWidget != nullptr && ReadPropertyFlag(Record, &Flag)) LabelWidget->SetAutoHeight(Flag);
      break;
    case PROP_COMPOSITE_DELETE_ICON:
      if (ReadPropertyU16(Record, &Id)) DeleteIconId = Id;
      break;
    case PROP_COMPOSITE_DELETE_ZONE_ICON:
      if (ReadPropertyU16(Record, &Id)) {
        DeleteZoneIconId = Id;
        if (DeleteIcon != nullptr) {
          DeleteIcon->SetWidth(COMPOSITE_DELETE_ICON_SIZE);
          DeleteIcon->SetHeight(COMPOSITE_DELETE_ICON_SIZE);
        }
      }
      break;
    case PROP_BUTTON_LABEL_HALIGN:
    case PROP_BUTTON_LABEL_VALIGN:
    case PROP_BUTTON_LABEL_AUTO_SIZE:
    case PROP_BUTTON_LABEL_X:
    case PROP_BUTTON_AREA_AUTO_SIZE:
    case PROP_BUTTON_ICON_SIZE:
    case PROP_BUTTON_WIDTH:
    case PROP_BUTTON_LAYOUT:
    case PROP_BUTTON_FOCUSED_LABEL_BACKGROUND:
      ApplyOwnProperty(Record);
      break;
    case PROP_BUTTON_ACTIVATE_ON_FOCUS:
      // Kept as the push button keeps it; the entry's focus and clicks do not look at it.
      if (ReadPropertyFlag(Record, &Flag)) ActivateOnFocus = Flag;
      break;
    default:
      // The push button's other ids (normal label background, activation and pointer
      // reports, the fixed-width label) are not the entry's.
      break;
  }
}

VOID CCompositeButton::ApplyProperties(PROPERTY_RECORD *List) {
  CWidgetBase::ApplyProperties(List);
  for (const PROPERTY_RECORD *Record = List; Record != nullptr; Record = Record->Next) ApplyEntryProperty(Record);
  FinishProperties();
  // The label spans the whole visual (the push button's starts at its own X).
  CWidget *LabelWidget = Label != nullptr ? Label->Widget : nullptr;
  if (LabelWidget != nullptr && Widget != nullptr) LabelWidget->SetWidth(Widget->GetWidth());
  DeleteZoneEnabled = DeleteIconId != 0 && DeleteZoneIconId != 0;
}

// --- Text and layout -------------------------------------------------------------------------------

VOID CCompositeButton::SetValueText(CHAR16 *Text, UINTN Length) {
  CWidgetBase::SetValueText(Text, Length);
  if (ValueText == nullptr) return;
  CHAR16 *Formatted = nullptr;
  Formatter.FormatDataItemValue(ValueText, &Formatted, ValueKind, 0);
  // A kind without a display form leaves the label and the text it points at as they are.
  if (Formatted == nullptr) return;
  FreeAndNullPointer(&DisplayText);
  DisplayText = Formatted;
  LayoutEntryText(DisplayText);
}

BOOLEAN CCompositeButton::HasEntryIcon() const {
  return ImageSlots[WIDGET_ICON_SLOT_NORMAL].Id != 0 || ImageSlots[WIDGET_ICON_SLOT_FOCUSED].Id != 0 ||
         ImageSlots[WIDGET_ICON_SLOT_HOVER].Id != 0 || ImageSlots[WIDGET_ICON_SLOT_DISABLED].Id != 0;
}

VOID CCompositeButton::LayoutEntryIconRow(const CHAR16 *Text) {
  CWidget *LabelWidget = Label->Widget;
  LabelWidget->SetWidth(ButtonWidth);
  Label->LayoutText(Text);
  if (!HasEntryIcon() || Icon == nullptr) {
    Widget->SetWidth(LabelWidget->GetWidth());
    return;
  }
  const INT32 IconWidth = Icon->GetWidth();
  Widget->SetWidth(LabelWidget->GetWidth() + IconWidth + 9);
  LabelArea->SetWidth(LabelWidget->GetWidth());
  if (LayoutMode == BUTTON_LAYOUT_ICON_LEFT) {
    Icon->SetX(2);
    LabelArea->SetX(IconWidth + 5);
  } else {
    LabelArea->SetX(2);
    Icon->SetX(LabelArea->GetWidth() + 5);
  }
  const INT32 Height = Widget->GetHeight();
  LabelWidget->SetY(Height / 2 - LabelWidget->GetHeight() / 2);
  if (Icon->GetHeight() < Height) Icon->SetY(Height / 2 - Icon->GetHeight() / 2);
}

VOID CCompositeButton::PlaceDeleteIcon() {
  if (DeleteIcon == nullptr || ContentWidget == nullptr) return;
  DeleteIcon->SetX(ContentWidget->GetWidth() - DeleteIcon->GetWidth() - COMPOSITE_DELETE_ICON_MARGIN);
  DeleteIcon->SetY(ContentWidget->GetHeight() / 2 - DeleteIcon->GetHeight() / 2);
}

VOID CCompositeButton::LayoutEntryText(const CHAR16 *Text) {
  if (Text == nullptr || Widget == nullptr || Label == nullptr || Label->Widget == nullptr || LabelArea == nullptr) {
    return;
  }
  const BOOLEAN IconRow = LayoutMode == BUTTON_LAYOUT_ICON_LEFT || LayoutMode == BUTTON_LAYOUT_ICON_RIGHT;
  if (IconRow && LabelArea->GetAutoSize()) {
    LayoutEntryIconRow(Text);
  } else {
    // A side-by-side entry whose label area keeps its size shows its text in place, as
    // the text-only layouts do: the label must never keep pointing at the text just
    // replaced.
    LayoutTextOnly(Text, FALSE);
  }
  PlaceDeleteIcon();
}

// --- Looks -----------------------------------------------------------------------------------------

VOID CCompositeButton::ShowEntryIcon(UINT32 Slot) {
  if (LayoutMode != BUTTON_LAYOUT_ICON_LEFT && LayoutMode != BUTTON_LAYOUT_ICON_RIGHT) return;
  ShowIcon(Slot);
}

// In the hover looks the delete icon shows the on-zone image while the pointer is on it,
// else the plain one, both from the hover icon's image source; other looks hide it.
VOID CCompositeButton::ShowDeleteIcon(BOOLEAN HoverLook) {
  if (!DeleteZoneEnabled || DeleteIcon == nullptr) return;
  const EFI_GUID *Source = ImageSlots[WIDGET_ICON_SLOT_HOVER].Source;
  if (!HoverLook || Source == nullptr) {
    DeleteIcon->SetDrawImage(0);
    return;
  }
  DeleteIcon->SetDrawImage(1);
  DeleteIcon->SetImageFromPackage(Source, PointerOnZone ? DeleteZoneIconId : DeleteIconId);
}

// The push button's rows, except that the disabled look is state 1 alone: the dimmed flag
// of a page's current choice does not apply to list entries.
UINT32 CCompositeButton::SelectEntryLook() const {
  if (State == WIDGET_STATE_DISABLED) return BUTTON_LOOK_DISABLED;
  if (Hovered != 0 && Focused == 0) return BUTTON_LOOK_HOVER;
  if (Hovered != 0) return BUTTON_LOOK_HOVER_FOCUSED;
  if (Focused != 0) return BUTTON_LOOK_FOCUSED;
  if (Highlighted != 0) return BUTTON_LOOK_HIGHLIGHTED;
  return BUTTON_LOOK_NORMAL;
}

VOID CCompositeButton::RefreshColors() {
  if (Widget == nullptr || LabelArea == nullptr || Label == nullptr || Label->Widget == nullptr) return;
  const UINT32 Look = SelectEntryLook();
  UINT8 Alpha = (UINT8)SavedLabelAreaAlpha;
  ShowLookFace(Look);
  switch (Look) {
    case BUTTON_LOOK_DISABLED:
      SetLabelColors(DisabledTextColor, 0, -1);
      ShowEntryIcon(WIDGET_ICON_SLOT_DISABLED);
      break;
    case BUTTON_LOOK_HOVER:
      SetLabelColors(HoverTextColor, NormalLabelBackground, 1);
      ShowEntryIcon(WIDGET_ICON_SLOT_HOVER);
      break;
    case BUTTON_LOOK_HOVER_FOCUSED:
      SetLabelColors(HoverFocusedTextColor, FocusedLabelBackground, 1);
      ShowEntryIcon(WIDGET_ICON_SLOT_HOVER);
      break;
    case BUTTON_LOOK_FOCUSED:
      SetLabelColors(FocusedTextColor, FocusedLabelBackground, 1);
      ShowEntryIcon(WIDGET_ICON_SLOT_FOCUSED);
      break;
    case BUTTON_LOOK_HIGHLIGHTED:
      // The remembered focus of a list that lost the focus: the focused face, faint, and the
      // label area fainter still.
      SetLabelColors(FocusedTextColor, FocusedLabelBackground, 1);
      ShowEntryIcon(WIDGET_ICON_SLOT_FOCUSED);
      Alpha = COMPOSITE_HIGHLIGHT_ALPHA;
      break;
    default:
      SetLabelColors(TextColor, NormalLabelBackground, 1);
      ShowEntryIcon(WIDGET_ICON_SLOT_NORMAL);
      break;
  }
  LabelArea->SetAlpha(Alpha);
  ShowDeleteIcon(Look == BUTTON_LOOK_HOVER || Look == BUTTON_LOOK_HOVER_FOCUSED);
}
