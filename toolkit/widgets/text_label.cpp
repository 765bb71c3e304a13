// The text label: value text, sizing and the five looks.
#include "toolkit/widgets/text_label.h"

#include <string.h>

#include "common/pool.h"
#include "common/strings.h"

// The base constructor makes Widget and ContentWidget; this one adds the text element under the
// content widget. Each early return leaves TextElement null, so other methods must go through
// TextWidget() or test the pointer before they touch the text.
CTextLabel::CTextLabel(CWidget *Parent)
    : CWidgetBase(Parent), DisplayText(nullptr), DisplayLength(0), TextElement(nullptr), LabelHeight(0), LabelFont() {
  if (Widget == nullptr || ContentWidget == nullptr) return;
  TextElement = new CTextElement(ContentWidget);
  if (TextElement != nullptr && TextElement->Widget == nullptr) {
    // No widget holds it: the element goes at once.
    TextElement->DeletingDestructor(1);
    TextElement = nullptr;
  }
  if (TextElement == nullptr) return;
  // Only this default is scaled here; ApplyLabelProperties later stores a configured FontSize as
  // it stands.
  TextElement->FontSize = ScaleY(LABEL_FONT_SIZE);
  TextElement->HorizontalMode = 0;
  // The pointer is taken before SetWidget(nullptr), and the calls below use this local instead of
  // going through the element.
  CWidget *Text = TextElement->Widget;
  // The text lives as long as its widget under the content widget.
  TextElement->SetWidget(nullptr);
  // A starting width only: OnWidthChanged replaces it while the text is not auto-wide.
  Text->SetWidth(LABEL_TEXT_WIDTH);
  Text->SetAutoHeight(1);
  Text->SetForegroundColor(LABEL_TEXT_COLOR);
}

CTextLabel::~CTextLabel() {
  // The formatted text is the one buffer freed here. The text element is not deleted, because it
  // goes with its widget.
  FreeAndNullPointer(&DisplayText);
}

VOID CTextLabel::DeletingDestructor(UINT32 Flags) {
  this->~CTextLabel();
  // Bit 0 of Flags decides whether the memory goes too: 1 destroys and frees, 0 only destroys.
  // Nothing may touch the object after a call with 1.
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

// --- Pointer and focus --------------------------------------------------------------------

VOID CTextLabel::OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  RefreshColors();
  // A label reports its click with or without a binding.
  if (ActivateCallback != nullptr) {
    // The callback gets the address of this local, so the code is valid only during the call. The
    // call comes last, and no member is read after it returns.
    INT32 Code = WIDGET_EVENT_LABEL_CLICKED;
    ActivateCallback(Binding, &Code, nullptr);
  }
}

VOID CTextLabel::OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  // The Hovered test lets only the first move after an entry through; OnPointerLeave clears the
  // flag and so arms it again.
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN || Hovered == 1) return;
  CWidgetBase::OnPointerMove(X, Y, Flags, Target);
  // Set before the refresh, so that the colours are chosen with the new hover flag.
  Hovered = 1;
  RefreshColors();
}

VOID CTextLabel::OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  CWidgetBase::OnPointerLeave(X, Y, Flags, Target);
  Hovered = 0;
  RefreshColors();
}

VOID CTextLabel::OnFocusIn() {
  // The base handler runs first, so that the refresh works from the focus state it leaves.
  CWidgetBase::OnFocusIn();
  RefreshColors();
}

VOID CTextLabel::OnFocusOut() {
  CWidgetBase::OnFocusOut();
  RefreshColors();
}

// --- Geometry -----------------------------------------------------------------------------

INTN CTextLabel::OnWidthChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  // Padding counts on both sides: a widget 200 wide with PaddingX 10 gives a content width of 180,
  // and a text without auto width gets the same 180.
  ContentWidget->SetWidth(Widget->GetWidth() - 2 * PaddingX);
  CWidget *Text = TextWidget();
  // An auto-wide text keeps its own width; there the size flows the other way, from the text to
  // the widget, in ShowValueText.
  if (Text != nullptr && !Text->GetAutoWidth()) Text->SetWidth(ContentWidget->GetWidth());
  return 0;
}

INTN CTextLabel::OnHeightChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  ContentWidget->SetHeight(Widget->GetHeight() - 2 * PaddingY);
  CWidget *Text = TextWidget();
  if (Text != nullptr && !Text->GetAutoHeight()) Text->SetHeight(ContentWidget->GetHeight());
  return 0;
}

CWidget *CTextLabel::GetChildParent() {
  // Children go under the text and not under the content widget. The result is null when the label
  // has no text element.
  return TextWidget();
}

// --- Properties -----------------------------------------------------------------------------

VOID CTextLabel::ApplyLabelProperties(PROPERTY_RECORD *List) {
  // The base must go first: the steps after the loop read FontSize, Font and BackgroundColor as it
  // leaves them.
  CWidgetBase::ApplyProperties(List);
  CWidget *Text = TextWidget();
  UINT8 Flag = 0;
  UINT16 Height = 0;
  for (const PROPERTY_RECORD *Record = List; Record != nullptr; Record = Record->Next) {
    switch (Record->Id) {
      case PROP_TEXT_STYLE:
        // A record that cannot be read leaves the setting as it was. When an id occurs twice, the
        // later readable record wins.
        if (TextElement != nullptr && ReadPropertyFlag(Record, &Flag)) {
          TextElement->VerticalMode = Flag;
          if (Text != nullptr) Text->Invalidate();
        }
        break;
      case PROP_LABEL_ALIGN:
        if (TextElement != nullptr && ReadPropertyFlag(Record, &Flag)) {
          TextElement->HorizontalMode = Flag;
          if (Text != nullptr) Text->Invalidate();
        }
        break;
      case PROP_LABEL_HEIGHT:
        if (ReadPropertyU16(Record, &Height)) LabelHeight = Height;
        break;
      default:
        break;
    }
  }
  if (TextElement != nullptr) {
    // Zero means that no size was given, and the element keeps the size it has.
    if (FontSize != 0) {
      TextElement->FontSize = (INT32)FontSize;
      if (Text != nullptr) Text->Invalidate();
    }
    if (Font != nullptr) {
      memcpy(&LabelFont, Font, sizeof(LabelFont));
      TextElement->FontKey = &LabelFont;
    }
  }
  if (Widget == nullptr || Text == nullptr) return;
  if (BackgroundColor != 0) {
    Text->SetBackgroundColor(BackgroundColor);
  } else {
    // The widget's own colour is taken over because the normal look applies BackgroundColor even
    // when it is 0; without this step the next refresh would replace the widget's colour with 0.
    BackgroundColor = Widget->GetBackgroundColor();
  }
  // The text copies the widget's auto-size flags, and the sizing code then asks the text alone
  // which way sizes flow.
  Text->SetAutoHeight(Widget->GetAutoHeight());
  Text->SetAutoWidth(Widget->GetAutoWidth());
  // With a fixed height the widget's current height overrides the property read above: a property
  // of 40 on a widget 60 high leaves LabelHeight at 60.
  if (!Text->GetAutoHeight()) LabelHeight = (UINT16)Widget->GetHeight();
}

VOID CTextLabel::ApplyProperties(PROPERTY_RECORD *List) {
  ApplyLabelProperties(List);
}

// --- Value text -----------------------------------------------------------------------------

VOID CTextLabel::ShowValueText() {
  if (ValueText == nullptr || Widget == nullptr) return;
  // Starts null so that a formatter that delivers nothing counts as an empty value.
  CHAR16 *Formatted = nullptr;
  Formatter.FormatDataItemValue(ValueText, &Formatted, ValueKind, 0);
  UINTN Length = Formatted != nullptr ? WideStringLength(Formatted) : 0;
  // DisplayLength is a signed 16-bit field, so 40000 characters are cut to 32767 instead of
  // turning negative. The layout gets the same capped length.
  if (Length > 0x7FFF) Length = 0x7FFF;
  DisplayLength = (INT16)Length;
  CWidget *Text = TextWidget();
  const BOOLEAN Empty = Length == 0;
  if (Empty) {
    // The text element still shows the previous display text: that copy stays alive as
    // long as the element points at it; the empty one goes.
    FreeAndNullPointer(&Formatted);
  } else {
    // DisplayText takes over the formatted buffer after the old one is freed. LayoutText below
    // hands the new text to the element, so these steps belong together.
    FreeAndNullPointer(&DisplayText);
    DisplayText = Formatted;
    if (LabelHeight != 0) {
      if (Text != nullptr && !Text->GetAutoHeight()) Text->SetHeight(LabelHeight);
      Widget->SetHeight(LabelHeight);
    }
    // The layout has to come before the sizing below, which reads the text's resulting height and
    // width.
    if (TextElement != nullptr) TextElement->LayoutText(DisplayText, Length);
  }
  if (Text == nullptr) return;
  // With LabelHeight 40 and PaddingY 5, a text 50 high makes the widget 60 high, while a text 30
  // high leaves it at 40. An empty value collapses the widget to 0 whatever LabelHeight says.
  if (Text->GetAutoHeight()) {
    if (Empty) {
      Widget->SetHeight(0);
    } else if ((INT32)LabelHeight < Text->GetHeight()) {
      Widget->SetHeight(Text->GetHeight() + 2 * PaddingY);
    } else {
      Widget->SetHeight(LabelHeight);
    }
  }
  // A text 80 wide with PaddingX 6 gives a widget 92 wide; without auto width the widget's width
  // is left alone.
  if (Text->GetAutoWidth()) Widget->SetWidth(Empty ? 0 : Text->GetWidth() + 2 * PaddingX);
}

VOID CTextLabel::SetValueText(CHAR16 *Text, UINTN Length) {
  // The base stores the value first, because ShowValueText formats ValueText and not the argument.
  CWidgetBase::SetValueText(Text, Length);
  ShowValueText();
}

// --- State and looks ------------------------------------------------------------------------

VOID CTextLabel::SetState(INT32 NewState) {
  CWidgetBase::SetState(NewState);
  if (Widget == nullptr) return;
  if (NewState == WIDGET_STATE_HIDDEN) {
    // A hidden label skips the colour refresh; the refresh happens when a later state shows it
    // again.
    Widget->SetVisible(0);
    return;
  }
  Widget->SetVisible(1);
  RefreshColors();
}

VOID CTextLabel::ApplyLookColors(UINT32 Text, UINT32 Background, BOOLEAN EvenZero) {
  CWidget *TextVisual = TextWidget();
  // The text colour goes to the text's widget and the background to the outer widget. An unchanged
  // colour is not set again.
  if (TextVisual != nullptr && Text != 0 && Text != TextVisual->GetForegroundColor()) {
    TextVisual->SetForegroundColor(Text);
  }
  if (Widget != nullptr && (Background != 0 || EvenZero) && Background != Widget->GetBackgroundColor()) {
    Widget->SetBackgroundColor(Background);
  }
}

VOID CTextLabel::RefreshColors() {
  // A look whose colour is 0 inherits what is on screen: with HoverTextColor 0, the text keeps the
  // colour of the look before it.
  switch (CurrentLook(FALSE, FALSE)) {
    case WIDGET_LOOK_DISABLED:
      ApplyLookColors(DisabledTextColor, DisabledBackgroundColor, FALSE);
      break;
    case WIDGET_LOOK_HOVER_FOCUSED:
      ApplyLookColors(HoverFocusedTextColor, HoverFocusedBackgroundColor, FALSE);
      break;
    case WIDGET_LOOK_HOVER:
      ApplyLookColors(HoverTextColor, HoverBackgroundColor, FALSE);
      break;
    case WIDGET_LOOK_FOCUSED:
      ApplyLookColors(FocusedTextColor, FocusedBackgroundColor, FALSE);
      break;
    default:
      // The normal look applies its background even when it is transparent.
      ApplyLookColors(TextColor, BackgroundColor, TRUE);
      break;
  }
}
