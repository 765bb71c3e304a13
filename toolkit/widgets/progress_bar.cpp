// The progress bar: the box, the bar and the width that a value gives it.
#include "toolkit/widgets/progress_bar.h"

#include <string.h>

CProgressBar::CProgressBar(CWidget *Parent) : CWidgetBase(Parent), Bar(nullptr) {
  if (Widget == nullptr || ContentWidget == nullptr) return;
  Widget->SetBackgroundColor(PROGRESS_BOX_COLOR);
  Bar = CreateWidget(ContentWidget);
  if (Bar == nullptr) return;
  Bar->SetX(1);
  Bar->SetY(1);
  Bar->SetWidth(2);
  Bar->SetVisible(1);
}

INTN CProgressBar::OnWidthChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  ContentWidget->SetWidth(Widget->GetWidth() - 2 * PaddingX);
  if (Bar != nullptr) Bar->SetWidth(ContentWidget->GetWidth() - 1);
  return 0;
}

INTN CProgressBar::OnHeightChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  ContentWidget->SetHeight(Widget->GetHeight() - 2 * PaddingY);
  if (Bar != nullptr) Bar->SetHeight(ContentWidget->GetHeight() - 2);
  return 0;
}

VOID CProgressBar::ApplyProperties(PROPERTY_RECORD *List) {
  CWidgetBase::ApplyProperties(List);
  if (Bar != nullptr && BackgroundColor != 0) Bar->SetBackgroundColor(BackgroundColor);
}

INT32 CProgressBar::BarWidthFor(UINT32 Value, UINT32 Maximum, INT32 BoxWidth) {
  if (Maximum == 0) Maximum = PROGRESS_DEFAULT_MAXIMUM;
  if (BoxWidth <= 0) return 0;
  // Wide arithmetic, so that large values do not wrap, and a value past the maximum
  // fills the box without leaving it.
  if (Value > Maximum) Value = Maximum;
  const UINT64 Percent = (UINT64)Value * 100 / Maximum;
  return (INT32)((UINT64)BoxWidth * Percent / 100);
}

VOID CProgressBar::SetValueText(CHAR16 *Text, UINTN Maximum) {
  CWidgetBase::SetValueText(Text, Maximum);
  if (ValueText == nullptr || Bar == nullptr || Widget == nullptr) return;
  UINT32 Value = 0;
  memcpy(&Value, ValueText, sizeof(Value));
  // A maximum wider than 32 bits cannot come from a 32-bit value record: the box is full
  // only at the largest value.
  const UINT32 Max = Maximum > 0xFFFFFFFFu ? 0xFFFFFFFFu : (UINT32)Maximum;
  Bar->SetVisible(1);
  Bar->SetWidth(BarWidthFor(Value, Max, Widget->GetWidth() - 2));
  Bar->SetBackgroundColor(PROGRESS_BAR_COLOR);
}

VOID CProgressBar::SetState(INT32 NewState) {
  CWidgetBase::SetState(NewState);
  if (NewState == WIDGET_STATE_DISABLED && Bar != nullptr && DisabledBackgroundColor != 0) {
    Bar->SetBackgroundColor(DisabledBackgroundColor);
  }
}

CWidget *CProgressBar::GetChildParent() {
  return Widget;
}
