// The drop-down selector of one-of questions: the text of the selected option, a button at
// its right edge that opens and closes the list, and a popup option list that drops below
// the selector (or above it, when there is no room below) and reports the chosen option.
//
// The selector and its list share one option-list data item and one value; the list owns
// both. An option text may carry colour markup:
// - a colour code at its start (the option list's "[:C" code): the selector shows that
//   code's text in its colours;
// - a status markup as the third of exactly three options, "[:" at 0, "]" at 12:
//       [ : P _ N N _ C _ _ _ _ ] text...
//   P 'N' means plain (the selector looks normal), anything else coloured; NN is the
//   length of the text shown (two hexadecimal digits); C 'R' gives red, anything else
//   white. A coloured markup turns the selector into a read-only display of that text:
//   no button, no frame shadow or border.
#pragma once

#include "toolkit/data_items.h"
#include "toolkit/widgets/option_list.h"
#include "toolkit/widgets/push_button.h"
#include "toolkit/widgets/text_element.h"
#include "toolkit/widgets/widget_base.h"

// Property ids of the selector (applied after the base's; several go to its parts).
#define PROP_DROPDOWN_TEXT_X 333         // u32: the text element's x
#define PROP_DROPDOWN_TEXT_Y 334         // u32: the text element's y
#define PROP_DROPDOWN_FLIP 391           // u8: open upwards when the list does not fit below
#define PROP_DROPDOWN_BUTTON_HEIGHT 512  // u32
#define PROP_DROPDOWN_BUTTON_WIDTH 513   // u32
// 1010-1023 are the list's own colours and its rows' colours (option_list.h).

#define DROPDOWN_TEXT_FONT_SIZE 20
#define DROPDOWN_TEXT_WIDTH 300
#define DROPDOWN_TEXT_COLOR 0xFF404040u
#define DROPDOWN_BORDER_COLOR 0xFFFFFFFFu
// Rows counted into the list's height at most.
#define DROPDOWN_MAX_ROWS 10
// Design pixels between the selector and its list.
#define DROPDOWN_LIST_GAP 2.0

// The status markup (UCS-2 positions).
#define DROPDOWN_STATUS_MODE_AT 2
#define DROPDOWN_STATUS_LENGTH_AT 4
#define DROPDOWN_STATUS_COLOR_AT 7
#define DROPDOWN_STATUS_CLOSE_AT 12
#define DROPDOWN_STATUS_TEXT_AT 13
#define DROPDOWN_STATUS_MAX_TEXT 128
#define DROPDOWN_STATUS_RED 0xFFFF0037u
#define DROPDOWN_STATUS_WHITE 0xFFFFFFFFu

// What a status markup says.
typedef struct {
  BOOLEAN Coloured;     // false: plain
  UINT32 Color;         // text colour of a coloured markup
  const CHAR16 *Text;   // the characters shown (inside the option text)
  UINTN Length;         // how many: the markup's length, never past the option text's end
} DROPDOWN_STATUS_MARKUP;

// Reads a status markup. False (and *Out cleared) when Text is null, ends before the
// closing bracket, or is no status markup; nothing past the terminator is read.
BOOLEAN ParseDropDownStatusMarkup(const CHAR16 *Text, DROPDOWN_STATUS_MARKUP *Out);

class CDropDownSelector : public CWidgetBase {
 public:
  explicit CDropDownSelector(CWidget *Parent);

  // A release anywhere but on the button or a row of the list closes an open list.
  VOID OnPointerUpElsewhere(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;  // 6
  // Opens a closed list, closes an open one.
  VOID OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;         // 7
  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;   // 15
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;  // 16
  BOOLEAN HandleKey(UINT32 Action) override;   // 21
  VOID OnFocusIn() override;                   // 22
  // Losing the focus closes the list.
  VOID OnFocusOut() override;                  // 23
  INTN OnWidthChanged() override;              // 26
  INTN OnHeightChanged() override;             // 27
  // Commands from below are not passed on.
  VOID OnCommand(UINT32 Code) override;        // 33
  VOID DeletingDestructor(UINT32 Flags) override;
  VOID ApplyProperties(PROPERTY_RECORD *List) override;  // 41
  VOID SetValueKind(UINT32 Kind) override;               // 44
  VOID SetDataItemKind(UINT32 Kind) override;            // 45
  // Shares the value with the list (which owns it) and shows the selected option.
  VOID SetValueText(CHAR16 *Text, UINTN Length) override;  // 47
  VOID SetState(INT32 NewState) override;                  // 48
  // Shares the item with the list (which owns it).
  VOID BindDataItem(VOID *Item) override;  // 50
  CWidget *GetChildParent() override;      // 53
  VOID RefreshColors() override;           // 61

  VOID OpenList();
  VOID CloseList();
  // The button's and the list's activate callbacks; the binding is the selector.
  static VOID OnButtonEvent(VOID *Binding, INT32 *EventCode, VOID *Data);
  static VOID OnListEvent(VOID *Binding, INT32 *EventCode, VOID *Data);

  CTextElement *TextElement;  // belongs to its widget under the content widget
  CPushButton *Button;        // belongs to its widget under the content widget
  COptionList *List;          // belongs to its widget under the visual widget
  CHAR16 *DisplayText;        // owned
  UINT8 Open;
  UINT8 ColourMode;
  // The normal, focused, disabled and pointer-over text colours of the properties.
  UINT32 SavedColors[4];
  UINT8 Flip;
  CWidget *ScrollAncestor;
  // The text element's typeface key: a copy of the applied font, so that the element never
  // points at a copy the base frees when the selector is configured again.
  EFI_GUID TextFont;

 protected:
  ~CDropDownSelector() override;

 private:
  VOID ApplyOwnProperty(const PROPERTY_RECORD *Record);
  VOID PlaceParts();
  // The selected option of the bound item, or null (with no item, an index past the
  // options, or an option without text).
  const DATA_ITEM_OPTION_RECORD *SelectedOption() const;
  VOID ShowStatusMarkup(const DATA_ITEM_OPTION_LIST_RECORD *Item, BOOLEAN *Coloured);
  VOID ShowColorCode(const DATA_ITEM_OPTION_RECORD *Option);
  VOID SetFrameLook(BOOLEAN On);
  VOID SetTextColor(UINT32 Color);
};
