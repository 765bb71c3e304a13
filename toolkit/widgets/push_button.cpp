// The push button: label and icon layout, the look of each state, activation and the
// reports to the owner.
#include "toolkit/widgets/push_button.h"

#include <string.h>

#include "common/pool.h"

// Reports an event whose data points at a value (a fresh one each time, so that an owner
// that writes through the pointer changes nothing of the button's).
static VOID ReportValue(CWidgetBase *Button, INT32 Event, INT32 Value) {
  // The value lives on the stack, so the pointer is good only during the call; an owner that needs
  // it later has to copy the value.
  Button->ReportToOwner(Event, &Value);
}

// Null comes back both for a null text and for a failed allocation. An empty text gives a real
// copy of one terminator, so callers can tell it from a failure.
static CHAR16 *CopyText(const CHAR16 *Text) {
  if (Text == nullptr) return nullptr;
  UINTN Units = 0;
  while (Text[Units] != 0) Units++;
  // The buffer is zeroed and one unit longer than the text, so copying the units alone leaves it
  // terminated.
  CHAR16 *Copy = (CHAR16 *)AllocateZeroedPoolBuffer((Units + 1) * sizeof(CHAR16));
  if (Copy != nullptr) memcpy(Copy, Text, Units * sizeof(CHAR16));
  return Copy;
}

CPushButton::CPushButton(CWidget *Parent)
    : CWidgetBase(Parent),
      DisplayText(nullptr),
      Label(nullptr),
      LabelArea(nullptr),
      Icon(nullptr),
      LayoutMode(BUTTON_LAYOUT_TEXT),
      ButtonWidth(BUTTON_DEFAULT_WIDTH),
      ActivateOnFocus(0),
      FocusedLabelBackground(0),
      NormalLabelBackground(0),
      SavedLabelAreaAlpha(0),
      ActivateUnfocusable(0),
      ExtendedEvents(0),
      LabelFont() {
  if (Widget == nullptr || ContentWidget == nullptr) return;
  // The icon comes first, so the face and its label are drawn over it where they meet.
  Icon = CreateWidget(ContentWidget);
  LabelArea = CreateWidget(ContentWidget);
  if (LabelArea != nullptr) {
    Label = new CTextElement(LabelArea);
    // An element without a widget is useless here, because the rest of the button reaches the
    // label through Label->Widget.
    if (Label != nullptr && Label->Widget == nullptr) {
      // No widget holds it: the element goes at once.
      Label->DeletingDestructor(1);
      Label = nullptr;
    }
  }
  if (Label != nullptr) {
    // The label lives as long as its widget in the label area: the creator's reference
    // goes now.
    Label->FontSize = ScaleY(BUTTON_LABEL_FONT_SIZE);
    Label->HorizontalMode = 1;
    CWidget *LabelWidget = Label->Widget;
    Label->SetWidget(nullptr);
    LabelWidget->SetForegroundColor(BUTTON_LABEL_TEXT_COLOR);
    LabelWidget->SetAutoSize(1);
    LabelWidget->SetAutoHeight(1);
  }
  Widget->SetFocusable(1);
  // RefreshColors puts this alpha back after most looks, so it must hold the area's normal value.
  if (LabelArea != nullptr) SavedLabelAreaAlpha = LabelArea->GetAlpha();
}

CPushButton::~CPushButton() {
  // Only the text is freed here; the label lives and dies with its widget.
  FreeAndNullPointer(&DisplayText);
}

// --- Activation and input ------------------------------------------------------------------

VOID CPushButton::RunActivation() {
  // An owner with extended events hears that the pointer left before it hears of the activation,
  // so it can drop its hover display before acting.
  if (ExtendedEvents) ReportValue(this, WIDGET_EVENT_POINTER_LEFT, 1);
  ReportToOwner(WIDGET_EVENT_ACTIVATE, nullptr, ActivateUnfocusable != 0);
}

// The colours are refreshed after the report, so a state the owner sets while handling it is
// already shown. The button is used again at that point and must still exist.
VOID CPushButton::Activate() {
  RunActivation();
  RefreshColors();
}

VOID CPushButton::OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  // A button that activates on focus already did so when the press gave it the focus.
  if (ActivateOnFocus) return;
  Activate();
}

// Returning TRUE marks the select key as used; other keys are left to the base.
BOOLEAN CPushButton::HandleKey(UINT32 Action) {
  if (Action == ACTION_SELECT) {
    Activate();
    return TRUE;
  }
  return CWidgetBase::HandleKey(Action);
}

// With ActivateOnFocus the activation replaces the focus-gained report, and a disabled or hidden
// button then reports neither. Without it the gain is reported in each state.
VOID CPushButton::OnFocusIn() {
  CWidgetBase::OnFocusIn();
  if (ActivateOnFocus) {
    if (State != WIDGET_STATE_DISABLED && State != WIDGET_STATE_HIDDEN) RunActivation();
  } else {
    ReportValue(this, WIDGET_EVENT_FOCUS_GAINED, 1);
  }
  RefreshColors();
}

VOID CPushButton::OnFocusOut() {
  CWidgetBase::OnFocusOut();
  // Cleared by hand because the pointer may still rest on the button. The look then falls back
  // from hover, and the next move counts as a new entry.
  Hovered = 0;
  if (ExtendedEvents) ReportValue(this, WIDGET_EVENT_POINTER_LEFT, 1);
  ReportValue(this, WIDGET_EVENT_FOCUS_LOST, 0);
  RefreshColors();
}

VOID CPushButton::OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  // Once Hovered is set further moves stop here, so the parent and the owner are told of an entry
  // once and not for each move.
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN || Hovered != 0) return;
  CWidgetBase::OnPointerMove(X, Y, Flags, Target);
  RefreshColors();
  if (Widget != nullptr && Widget->Parent != nullptr) Widget->Parent->OnPointerMove(X, Y, Flags, Target);
  if (ExtendedEvents) ReportValue(this, WIDGET_EVENT_POINTER_ENTERED, 0);
}

VOID CPushButton::OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  CWidgetBase::OnPointerLeave(X, Y, Flags, Target);
  RefreshColors();
  // The parent widget is called directly, so that it can follow the pointer across its buttons.
  if (Widget != nullptr && Widget->Parent != nullptr) Widget->Parent->OnPointerLeave(X, Y, Flags, Target);
  if (ExtendedEvents) ReportValue(this, WIDGET_EVENT_POINTER_LEFT, 1);
}

VOID CPushButton::OnHighlightChanged() {
  CWidgetBase::OnHighlightChanged();
  RefreshColors();
}

VOID CPushButton::SetState(INT32 NewState) {
  CWidgetBase::SetState(NewState);
  if (NewState == WIDGET_STATE_HIDDEN) {
    if (Widget != nullptr) Widget->SetVisible(0);
    // A hidden button needs no new colours; it is taken off the screen and left alone.
    return;
  }
  RefreshColors();
}

// The label area is stretched over the whole content, but the label's own width is not touched;
// FinishProperties and the layout methods set that.
INTN CPushButton::OnWidthChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  ContentWidget->SetWidth(Widget->GetWidth() - 2 * PaddingX);
  if (LabelArea != nullptr) LabelArea->SetWidth(ContentWidget->GetWidth());
  return 0;
}

INTN CPushButton::OnHeightChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  ContentWidget->SetHeight(Widget->GetHeight() - 2 * PaddingY);
  if (LabelArea != nullptr) LabelArea->SetHeight(ContentWidget->GetHeight());
  return 0;
}

CWidget *CPushButton::GetChildParent() {
  return LabelArea;
}

// --- Properties -------------------------------------------------------------------------------

VOID CPushButton::ApplyOwnProperty(const PROPERTY_RECORD *Record) {
  CWidget *LabelWidget = Label != nullptr ? Label->Widget : nullptr;
  UINT8 Flag = 0;
  UINT32 Value = 0;
  // A record whose value cannot be read leaves its setting unchanged, and ids not listed here are
  // passed over, since the base has already been given the same list.
  switch (Record->Id) {
    case PROP_BUTTON_LABEL_HALIGN:
      if (LabelWidget != nullptr && ReadPropertyFlag(Record, &Flag)) LabelWidget->SetHorizontalAlign(Flag);
      break;
    case PROP_BUTTON_LABEL_VALIGN:
      if (LabelWidget != nullptr && ReadPropertyFlag(Record, &Flag)) LabelWidget->SetVerticalAlign(Flag);
      break;
    // The mere presence of this record counts; its value is not read.
    case PROP_BUTTON_LABEL_FIXED_AREA_AUTO:
      if (LabelWidget != nullptr) LabelWidget->SetAutoSize(0);
      if (LabelArea != nullptr) LabelArea->SetAutoHeight(1);
      break;
    case PROP_BUTTON_LABEL_AUTO_SIZE:
      if (LabelWidget != nullptr && ReadPropertyFlag(Record, &Flag)) LabelWidget->SetAutoSize(Flag);
      break;
    case PROP_BUTTON_LABEL_X:
      if (LabelWidget != nullptr && ReadPropertyU32(Record, &Value)) LabelWidget->SetX((INT32)Value);
      break;
    case PROP_BUTTON_AREA_AUTO_SIZE:
      if (LabelArea != nullptr && ReadPropertyFlag(Record, &Flag)) LabelArea->SetAutoSize(Flag);
      break;
    case PROP_BUTTON_ICON_SIZE:
      if (Icon != nullptr && ReadPropertyU32(Record, &Value)) {
        Icon->SetWidth((INT32)Value);
        Icon->SetHeight((INT32)Value);
      }
      break;
    // The width is also kept in ButtonWidth, because the layouts may later shrink the widget to
    // its text and still need the configured width as the room for the next one.
    case PROP_BUTTON_WIDTH:
      if (ReadPropertyU32(Record, &Value)) {
        ButtonWidth = (INT32)Value;
        if (Widget != nullptr) Widget->SetWidth((INT32)Value);
      }
      break;
    case PROP_BUTTON_LAYOUT:
      if (ReadPropertyFlag(Record, &Flag)) LayoutMode = Flag;
      break;
    case PROP_BUTTON_ACTIVATE_ON_FOCUS:
      if (ReadPropertyFlag(Record, &Flag)) ActivateOnFocus = Flag;
      break;
    case PROP_BUTTON_LABEL_BACKGROUND:
      if (ReadPropertyU32(Record, &Value)) NormalLabelBackground = Value;
      break;
    case PROP_BUTTON_FOCUSED_LABEL_BACKGROUND:
      if (ReadPropertyU32(Record, &Value)) FocusedLabelBackground = Value;
      break;
    case PROP_BUTTON_ACTIVATE_UNFOCUSABLE:
      if (ReadPropertyFlag(Record, &Flag)) ActivateUnfocusable = Flag;
      break;
    case PROP_BUTTON_EXTENDED_EVENTS:
      if (ReadPropertyFlag(Record, &Flag)) ExtendedEvents = Flag;
      break;
    // Takes no value either: the width becomes fixed while the height still follows the text.
    case PROP_BUTTON_LABEL_FIXED_WIDTH:
      if (LabelWidget != nullptr) {
        LabelWidget->SetAutoSize(0);
        LabelWidget->SetAutoHeight(1);
      }
      break;
    default:
      break;
  }
}

VOID CPushButton::FinishProperties() {
  // These flags are worked out anew from the file or image id, so they can go back to 0 here,
  // whereas SetHoverImage and SetFocusImage only ever raise them.
  HasHoverImage = HoverImageFile != nullptr || ImageSlots[WIDGET_IMAGE_SLOT_HOVER].Id != 0;
  HasDisabledImage = DisabledImageFile != nullptr || ImageSlots[WIDGET_IMAGE_SLOT_DISABLED].Id != 0;
  HasFocusedImage = FocusedImageFile != nullptr || ImageSlots[WIDGET_IMAGE_SLOT_FOCUSED].Id != 0;
  HasHoverFocusedImage = HoverFocusedImageFile != nullptr || ImageSlots[WIDGET_IMAGE_SLOT_HOVER_FOCUSED].Id != 0;
  CWidget *LabelWidget = Label != nullptr ? Label->Widget : nullptr;
  if (Label != nullptr) {
    // The label follows the list's typeface (none: the first font) through its own copy.
    if (Font != nullptr) {
      // The label holds a pointer to its font key, so the key has to sit in a member that outlasts
      // this call.
      memcpy(&LabelFont, Font, sizeof(LabelFont));
      Label->FontKey = &LabelFont;
    } else {
      Label->FontKey = nullptr;
    }
    // A size of 0 means none was given, and the scaled default from the constructor stays.
    if (FontSize != 0) {
      Label->FontSize = ScaleY((INT32)FontSize);
      if (LabelWidget != nullptr) LabelWidget->Invalidate();
    }
  }
  // A colour of 0 counts as not set and is filled with what the widget shows now, so the normal
  // look has something to return to after a hover or focus colour.
  if (Widget != nullptr && BackgroundColor == 0) BackgroundColor = Widget->GetBackgroundColor();
  if (LabelWidget != nullptr && NormalLabelBackground == 0) NormalLabelBackground = LabelWidget->GetBackgroundColor();
  // Read again because the properties may have changed the area since construction.
  if (LabelArea != nullptr) SavedLabelAreaAlpha = LabelArea->GetAlpha();
  if (LabelWidget != nullptr && Widget != nullptr) {
    LabelWidget->SetHeight(Widget->GetHeight());
    // The label ends at the button's right edge: a button width of 120 and a label X of 10 give
    // 110.
    LabelWidget->SetWidth(ButtonWidth - LabelWidget->GetX());
  }
}

// The order matters: the base fills the shared fields first, the button's own records follow, and
// the last step derives flags, fonts and sizes from both. It runs for an empty list as well.
VOID CPushButton::ApplyProperties(PROPERTY_RECORD *List) {
  CWidgetBase::ApplyProperties(List);
  for (const PROPERTY_RECORD *Record = List; Record != nullptr; Record = Record->Next) ApplyOwnProperty(Record);
  FinishProperties();
}

VOID CPushButton::SetHoverImage(UINTN Length, const VOID *Data, UINT16 Id) {
  CWidgetBase::SetHoverImage(Length, Data, Id);
  // The flag makes the hover look use an image instead of a colour from the next refresh on.
  if (HoverImageFile != nullptr || ImageSlots[WIDGET_IMAGE_SLOT_HOVER].Id != 0) HasHoverImage = 1;
}

VOID CPushButton::SetFocusImage(UINTN Length, const VOID *Data, UINT16 Id) {
  CWidgetBase::SetFocusImage(Length, Data, Id);
  if (FocusedImageFile != nullptr || ImageSlots[WIDGET_IMAGE_SLOT_FOCUSED].Id != 0) HasFocusedImage = 1;
}

// --- Text and layout --------------------------------------------------------------------------

VOID CPushButton::SetValueText(CHAR16 *Text, UINTN Length) {
  // The base has to store the text first, because the formatting below reads ValueText and
  // ValueKind from the widget and not the argument.
  CWidgetBase::SetValueText(Text, Length);
  if (ValueText == nullptr) return;
  CHAR16 *Formatted = nullptr;
  Formatter.FormatDataItemValue(ValueText, &Formatted, ValueKind, 0);
  // A kind that has no display form leaves the label (and the text it points at) as it
  // was.
  if (Formatted == nullptr) return;
  // The old text goes only once its replacement exists, and the layout that follows hands the new
  // pointer to the label. The button owns the formatted text from here on.
  FreeAndNullPointer(&DisplayText);
  DisplayText = Formatted;
  LayoutButtonText(DisplayText, FALSE);
}

VOID CPushButton::SetLabelText(const CHAR16 *Text) {
  // The label keeps a pointer to the text it shows: the button holds its own copy, so a
  // caller may free or reuse its buffer.
  CHAR16 *Copy = CopyText(Text);
  // Null text or a failed copy leaves the present label in place.
  if (Copy == nullptr) return;
  FreeAndNullPointer(&DisplayText);
  DisplayText = Copy;
  LayoutButtonText(DisplayText, TRUE);
}

// One icon for a single state is enough to reserve the room. The loop relies on the icon slots
// being numbered without a gap from normal to disabled.
BOOLEAN CPushButton::HasIcon() const {
  for (UINT32 Slot = WIDGET_ICON_SLOT_NORMAL; Slot <= WIDGET_ICON_SLOT_DISABLED; Slot++) {
    if (ImageSlots[Slot].Id != 0) return TRUE;
  }
  return FALSE;
}

VOID CPushButton::LayoutIconRow(const CHAR16 *Text, BOOLEAN FromLabelText) {
  CWidget *LabelWidget = Label->Widget;
  const BOOLEAN WithIcon = HasIcon() && Icon != nullptr;
  // The icon widget's width is taken off even when no icon image is set; WithIcon decides only
  // about placing it.
  const INT32 IconWidth = Icon != nullptr ? Icon->GetWidth() : 0;
  if (LabelArea->GetAutoSize()) {
    // The label first gets the full button width as room, and its real size is read only after
    // LayoutText has run.
    LabelWidget->SetWidth(ButtonWidth);
    Label->LayoutText(Text);
    // An icon of 16 and a label of 60 give 85: 2 before the icon, 3 between the two and 4 after
    // the label.
    if (WithIcon) Widget->SetWidth(IconWidth + LabelWidget->GetWidth() + 9);
  } else {
    if (FromLabelText) {
      // A label of fixed width keeps its sizes: only the text changes.
      Label->LayoutText(Text);
      return;
    }
    // A button of 100 with an icon of 16 leaves 79 for the text.
    const INT32 Width = Widget->GetWidth() - IconWidth - 5;
    LabelArea->SetWidth(Width);
    LabelWidget->SetWidth(Width);
    Label->LayoutText(Text);
  }
  // Without an icon the button takes the label's width, and neither widget is moved.
  if (!WithIcon) {
    Widget->SetWidth(LabelWidget->GetWidth());
    return;
  }
  // Set after the button's width, since changing that stretches the label area over the content
  // again.
  LabelArea->SetWidth(LabelWidget->GetWidth());
  if (LayoutMode == BUTTON_LAYOUT_ICON_LEFT) {
    Icon->SetX(2);
    // With an icon of 16 the label starts at 21, which is 3 pixels past the icon's end at 18. The
    // other order uses the same margins mirrored.
    LabelArea->SetX(IconWidth + 5);
  } else {
    LabelArea->SetX(2);
    Icon->SetX(LabelArea->GetWidth() + 5);
  }
  const INT32 Height = Widget->GetHeight();
  // Both halves are rounded down: a button of 30 and a label of 16 give 15 - 8 = 7.
  LabelWidget->SetY(Height / 2 - LabelWidget->GetHeight() / 2);
  // An icon as tall as the button or taller keeps its Y, so it is not pushed above the top edge.
  if (Icon->GetHeight() < Height) Icon->SetY(Height / 2 - Icon->GetHeight() / 2);
}

VOID CPushButton::LayoutIconAbove(const CHAR16 *Text) {
  CWidget *LabelWidget = Label->Widget;
  LabelWidget->SetWidth(ButtonWidth);
  Label->LayoutText(Text);
  // Without an icon only the text is laid out; the button and the label area keep their sizes.
  if (!HasIcon() || Icon == nullptr) return;
  const INT32 IconWidth = Icon->GetWidth();
  const INT32 IconHeight = Icon->GetHeight();
  const INT32 LabelHeight = LabelWidget->GetHeight();
  // For a button width of 100, an icon of 32 x 32 and a label of 40 x 16, the button becomes 48
  // high, the icon goes to X 34, the label area to Y 32 and the label to X 30.
  Widget->SetWidth(ButtonWidth);
  Widget->SetHeight(IconHeight + LabelHeight);
  Icon->SetX(ButtonWidth / 2 - IconWidth / 2);
  Icon->SetY(0);
  LabelArea->SetX(0);
  LabelArea->SetY(IconHeight);
  LabelArea->SetWidth(ButtonWidth);
  LabelArea->SetHeight(LabelHeight);
  LabelWidget->SetX(ButtonWidth / 2 - LabelWidget->GetWidth() / 2);
  LabelWidget->SetY(0);
}

VOID CPushButton::LayoutTextOnly(const CHAR16 *Text, BOOLEAN GrowHeight) {
  CWidget *LabelWidget = Label->Widget;
  if (!LabelArea->GetAutoSize()) {
    Label->LayoutText(Text);
    // The button only grows, and only with automatic height: a label of 20 in a button of 18 makes
    // it 24, while a button of 20 stays as it is.
    if (GrowHeight && Widget->GetAutoHeight() && Widget->GetHeight() < LabelWidget->GetHeight()) {
      LabelArea->SetHeight(LabelWidget->GetHeight() + 4);
      Widget->SetHeight(LabelWidget->GetHeight() + 4);
    }
    return;
  }
  LabelWidget->SetWidth(ButtonWidth);
  Label->LayoutText(Text);
  // Area and button both shrink or grow to the laid-out text, so the button's width follows its
  // content in this mode.
  LabelArea->SetWidth(LabelWidget->GetWidth());
  Widget->SetWidth(LabelWidget->GetWidth());
}

VOID CPushButton::LayoutButtonText(const CHAR16 *Text, BOOLEAN FromLabelText) {
  // The layout helpers use these pointers without checks of their own, so they must be reached
  // through here. Only the icon may still be null.
  if (Text == nullptr || Widget == nullptr || Label == nullptr || Label->Widget == nullptr || LabelArea == nullptr) {
    return;
  }
  switch (LayoutMode) {
    case BUTTON_LAYOUT_ICON_LEFT:
    case BUTTON_LAYOUT_ICON_RIGHT:
      LayoutIconRow(Text, FromLabelText);
      break;
    case BUTTON_LAYOUT_ICON_ABOVE:
      if (!FromLabelText) {
        LayoutIconAbove(Text);
        break;
      }
      // Text from SetLabelText does not rearrange the icon and the area; it only replaces the
      // words, without growing the height.
      LayoutTextOnly(Text, FALSE);
      break;
    // Unknown layout values end up here too and are treated as plain text. Only a formatted value
    // may raise the button's height.
    default:
      LayoutTextOnly(Text, !FromLabelText);
      break;
  }
}

// --- Looks ------------------------------------------------------------------------------------

UINT32 CPushButton::SelectButtonLook() const {
  // The first match wins, so the order is the priority: a disabled button under the pointer still
  // looks disabled, and one that is both hovered and focused gets the combined look.
  if (State == WIDGET_STATE_DISABLED || Dimmed != 0) return BUTTON_LOOK_DISABLED;
  if (Hovered != 0 && Focused == 0) return BUTTON_LOOK_HOVER;
  if (Hovered != 0) return BUTTON_LOOK_HOVER_FOCUSED;
  if (Focused != 0) return BUTTON_LOOK_FOCUSED;
  if (Highlighted != 0) return BUTTON_LOOK_HIGHLIGHTED;
  return BUTTON_LOOK_NORMAL;
}

// The face (the label area) shows the look's image: its file by name, else its image id.
VOID CPushButton::ShowFace(UINT8 HasImage, const EFI_GUID *File, UINT32 Slot) {
  if (!HasImage) return;
  LabelArea->SetDrawImage(1);
  // A file goes before a slot and is asked for with id 0; a slot counts only with both its source
  // and its id.
  if (File != nullptr) {
    LabelArea->SetImageFromPackage(File, 0);
  } else if (ImageSlots[Slot].Source != nullptr && ImageSlots[Slot].Id != 0) {
    LabelArea->SetImageFromPackage(ImageSlots[Slot].Source, ImageSlots[Slot].Id);
  }
}

VOID CPushButton::SetFaceColor(UINT32 Color, BOOLEAN EvenZero) {
  // An unchanged colour is not set again. A colour of 0 normally means none was configured, so the
  // present one stays unless the caller insists.
  if (Color == Widget->GetBackgroundColor()) return;
  if (Color == 0 && !EvenZero) return;
  Widget->SetBackgroundColor(Color);
}

// Background rules of the label: -1 unchanged, 0 only a non-zero colour, 1 even 0.
VOID CPushButton::SetLabelColors(UINT32 Text, UINT32 Background, INT32 BackgroundRule) {
  CWidget *LabelWidget = Label->Widget;
  // A text colour of 0 is taken as not configured in each look, so the label keeps the colour of
  // the look before.
  if (Text != 0 && Text != LabelWidget->GetForegroundColor()) LabelWidget->SetForegroundColor(Text);
  if (BackgroundRule < 0 || Background == LabelWidget->GetBackgroundColor()) return;
  if (Background == 0 && BackgroundRule == 0) return;
  LabelWidget->SetBackgroundColor(Background);
}

VOID CPushButton::ShowIcon(UINT32 Slot) {
  // The range test relies on the three icon layouts having consecutive values. In the text layout
  // no icon is drawn even if a slot is filled.
  if (Icon == nullptr || LayoutMode < BUTTON_LAYOUT_ICON_LEFT || LayoutMode > BUTTON_LAYOUT_ICON_ABOVE) return;
  const WIDGET_IMAGE_SLOT &Image = ImageSlots[Slot];
  // A state without an icon of its own keeps the one shown last.
  if (Image.Source == nullptr || Image.Id == 0) return;
  Icon->SetDrawImage(1);
  Icon->SetImageFromPackage(Image.Source, Image.Id);
}

VOID CPushButton::ShowLookFace(UINT32 Look) {
  switch (Look) {
    case BUTTON_LOOK_DISABLED:
      if (HasDisabledImage) ShowFace(1, DisabledImageFile, WIDGET_IMAGE_SLOT_DISABLED);
      else SetFaceColor(DisabledBackgroundColor, FALSE);
      break;
    case BUTTON_LOOK_HOVER:
      if (HasHoverImage) ShowFace(1, HoverImageFile, WIDGET_IMAGE_SLOT_HOVER);
      else SetFaceColor(HoverBackgroundColor, FALSE);
      break;
    case BUTTON_LOOK_HOVER_FOCUSED:
      if (HasHoverFocusedImage) ShowFace(1, HoverFocusedImageFile, WIDGET_IMAGE_SLOT_HOVER_FOCUSED);
      else SetFaceColor(HoverFocusedBackgroundColor, FALSE);
      break;
    case BUTTON_LOOK_FOCUSED:
      if (HasFocusedImage) ShowFace(1, FocusedImageFile, WIDGET_IMAGE_SLOT_FOCUSED);
      else SetFaceColor(FocusedBackgroundColor, FALSE);
      break;
    case BUTTON_LOOK_HIGHLIGHTED:
      // The remembered focus of a container that lost the focus: the focused face, faint.
      if (HasFocusedImage) {
        ShowFace(1, FocusedImageFile, WIDGET_IMAGE_SLOT_FOCUSED);
      } else if (FocusedBackgroundColor != 0) {
        // The top byte is replaced: 0xFFF08040 is masked to 0x00F08040 before the alpha goes in.
        // The test for 0 has to come first, because with the alpha added an unset colour would no
        // longer be 0.
        SetFaceColor((FocusedBackgroundColor & 0x00FFFFFFu) | (BUTTON_HIGHLIGHT_ALPHA << 24), FALSE);
      }
      break;
    default:
      if (ImageFile != nullptr || ImageSlots[WIDGET_IMAGE_SLOT_NORMAL].Id != 0) {
        ShowFace(1, ImageFile, WIDGET_IMAGE_SLOT_NORMAL);
      } else {
        // Drawing is switched off so that an image left by an earlier look does not cover the
        // colour.
        LabelArea->SetDrawImage(0);
        // Here even 0 is applied, so the colour of another look cannot linger.
        SetFaceColor(BackgroundColor, TRUE);
      }
      break;
  }
}

VOID CPushButton::RefreshColors() {
  CWidgetBase::RefreshColors();
  // The helpers below use the label and its area unchecked, so a button that was only partly built
  // stops after the base's refresh.
  if (Widget == nullptr || LabelArea == nullptr || Label == nullptr || Label->Widget == nullptr) return;
  const UINT32 Look = SelectButtonLook();
  ShowLookFace(Look);
  switch (Look) {
    case BUTTON_LOOK_DISABLED:
      // The label background is left as it is; the 0 passed along is not used under this rule.
      SetLabelColors(DisabledTextColor, 0, -1);
      ShowIcon(WIDGET_ICON_SLOT_DISABLED);
      break;
    case BUTTON_LOOK_HOVER:
      // Hover returns the label to its normal background, even 0, so a focused background does not
      // remain. The focused looks instead skip a background of 0.
      SetLabelColors(HoverTextColor, NormalLabelBackground, 1);
      ShowIcon(WIDGET_ICON_SLOT_HOVER);
      break;
    case BUTTON_LOOK_HOVER_FOCUSED:
      SetLabelColors(HoverFocusedTextColor, FocusedLabelBackground, 0);
      ShowIcon(WIDGET_ICON_SLOT_HOVER_FOCUSED);
      break;
    case BUTTON_LOOK_FOCUSED:
      SetLabelColors(FocusedTextColor, FocusedLabelBackground, 0);
      ShowIcon(WIDGET_ICON_SLOT_FOCUSED);
      break;
    case BUTTON_LOOK_HIGHLIGHTED:
      SetLabelColors(HighlightTextColor, FocusedLabelBackground, 0);
      ShowIcon(WIDGET_ICON_SLOT_FOCUSED);
      // The label area's alpha stays as it is in this look.
      return;
    default:
      SetLabelColors(TextColor, NormalLabelBackground, 1);
      ShowIcon(WIDGET_ICON_SLOT_NORMAL);
      break;
  }
  // Restores the alpha for the remaining looks, in case it was changed since it was saved.
  LabelArea->SetAlpha((UINT8)SavedLabelAreaAlpha);
}
