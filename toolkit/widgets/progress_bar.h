// The progress bar: a white box with an orange bar inside whose width shows a value as a
// share of a maximum (the updater's flashing page drives one while the flash is written).
#pragma once

#include "toolkit/widgets/widget_base.h"

#define PROGRESS_BOX_COLOR 0xFFFFFFFFu
#define PROGRESS_BAR_COLOR 0xFFF08040u
// The maximum that a maximum of 0 stands for.
#define PROGRESS_DEFAULT_MAXIMUM 100

class CProgressBar : public CWidgetBase {
 public:
  explicit CProgressBar(CWidget *Parent);

  INTN OnWidthChanged() override;   // 26
  INTN OnHeightChanged() override;  // 27
  // The base's properties; a non-zero normal background colour also colours the bar.
  VOID ApplyProperties(PROPERTY_RECORD *List) override;  // 41
  // Text points at the 32-bit value (ownership passes to the widget like any value text);
  // Maximum is the value of a full bar, 0 meaning 100. A value above the maximum fills
  // the box and no more.
  VOID SetValueText(CHAR16 *Text, UINTN Maximum) override;  // 47
  // In the disabled state a non-zero disabled background colour colours the bar.
  VOID SetState(INT32 NewState) override;  // 48
  CWidget *GetChildParent() override;      // 53

  // The bar's width for a value of a maximum inside a box of BoxWidth pixels.
  static INT32 BarWidthFor(UINT32 Value, UINT32 Maximum, INT32 BoxWidth);

  CWidget *Bar;

 protected:
  ~CProgressBar() override {}
};
