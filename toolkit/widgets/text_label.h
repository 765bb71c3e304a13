// The text label: the most common widget of the setup pages.
//
// A label shows its bound value, formatted by its value kind, in one text element under
// its content widget. When its visual widget is auto-sized it takes the size of that text
// plus its padding; with a fixed height (PROP_LABEL_HEIGHT) it is at least that high. Its
// text and background colours follow the five looks (disabled, hovered and focused,
// hovered, focused, normal); a click on a label in the normal or focused state reports
// event 32 to its owner. The option-list rows are text labels too (option_item.h).
#pragma once

#include "toolkit/widgets/text_element.h"
#include "toolkit/widgets/widget_base.h"

// Property ids of the label (applied after the base's). PROP_TEXT_STYLE (base) also sets
// the text's vertical alignment.
#define PROP_LABEL_ALIGN 328   // u8: horizontal alignment of the text (0 left, 1 centred, 2 right)
#define PROP_LABEL_HEIGHT 402  // u16: fixed height

// Defaults of a new label's text.
#define LABEL_FONT_SIZE 20
#define LABEL_TEXT_WIDTH 300
#define LABEL_TEXT_COLOR 0xFF404040u

class CTextLabel : public CWidgetBase {
 public:
  explicit CTextLabel(CWidget *Parent);

  // Nothing in the disabled or hidden state; else the look, then event 32 to the owner
  // when a callback is set (with or without a binding).
  VOID OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;          // 7
  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;    // 15
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;   // 16
  VOID OnFocusIn() override;                                                      // 22
  VOID OnFocusOut() override;                                                     // 23
  INTN OnWidthChanged() override;                                                 // 26
  INTN OnHeightChanged() override;                                                // 27
  VOID DeletingDestructor(UINT32 Flags) override;                                 // 36
  VOID ApplyProperties(PROPERTY_RECORD *List) override;                           // 41
  // The base keeps the value; the label formats it, lays it out and sizes itself.
  VOID SetValueText(CHAR16 *Text, UINTN Length) override;                         // 47
  // State 2 hides the label; any other state shows it and refreshes the look.
  VOID SetState(INT32 NewState) override;                                         // 48
  // The text's own widget.
  CWidget *GetChildParent() override;                                             // 53
  VOID RefreshColors() override;                                                  // 61

  // The widget of the text element (null when it could not be made).
  CWidget *TextWidget() const { return TextElement != nullptr ? TextElement->Widget : nullptr; }

  CHAR16 *DisplayText;  // owned: the formatted value
  INT16 DisplayLength;  // characters of DisplayText
  CTextElement *TextElement;
  UINT16 LabelHeight;   // PROP_LABEL_HEIGHT, 0 none
  // The text's typeface key: a copy of the applied font, so the text never points at a
  // copy the base frees when the label is configured again.
  EFI_GUID LabelFont;

 protected:
  ~CTextLabel() override;

  // The label's properties and the steps that follow them, for the row classes.
  VOID ApplyLabelProperties(PROPERTY_RECORD *List);
  // The value-text steps after the base's, shared with the rows.
  VOID ShowValueText();
  // Gives a colour to the text (0 keeps the current one) and a background to the visual
  // (0 keeps it unless EvenZero).
  VOID ApplyLookColors(UINT32 Text, UINT32 Background, BOOLEAN EvenZero);
};
