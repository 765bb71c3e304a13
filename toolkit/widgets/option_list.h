// The option list: a framed, scrolling column of option rows.
//
// It shows the options of a bound DATA_ITEM_OPTION_LIST record as COptionItem rows in a
// clipping list view, keeps a highlighted option (the focus look, what Enter activates)
// and a selected one (the bound value), moves the highlight with the keys and scrolls it
// into view, and reports the chosen option as event 9 with a pointer to its index (u32),
// Escape and a release outside the list (property 408) as event 13. An option text may
// begin with a colour code giving its row its own colours:
//   "[:C" sep NN sep TTTTTTTT sep BBBBBBBB sep text
// NN is the length of the text used (hexadecimal), TTTTTTTT and BBBBBBBB the ARGB text and
// background colours. A list of three options whose third text is a "[:" ... "]" status
// markup (the "]" its 13th character) shows only the first two.
//
// While a front-end dialog runs modally the choice does not go to the callback: it is
// written to the toolkit's choice globals and ends the modal loop.
#pragma once

#include "toolkit/data_items.h"
#include "toolkit/widgets/list_view.h"
#include "toolkit/widgets/option_item.h"

// Property ids of the list (applied after the base's).
#define PROP_OPTION_LIST_AUTO_HEIGHT 390           // u8: content AutoHeight and AutoSize
#define PROP_OPTION_LIST_REPORT_RELEASE 408        // u8: event 13 on a release elsewhere
#define PROP_OPTION_LIST_TEXT_COLOR 1010
#define PROP_OPTION_LIST_BACKGROUND_COLOR 1011
#define PROP_OPTION_LIST_FOCUSED_TEXT_COLOR 1012
#define PROP_OPTION_LIST_FOCUSED_BACKGROUND_COLOR 1013
#define PROP_OPTION_LIST_HOVER_TEXT_COLOR 1014
#define PROP_OPTION_LIST_HOVER_BACKGROUND_COLOR 1015
// 1016-1023: the rows' colours, text then background, of the normal, focused, hover and
// hover-and-focused looks (ItemColors[0-7]).
#define PROP_OPTION_ITEM_COLOR_FIRST 1016
#define OPTION_ITEM_COLOR_COUNT 8
#define OPTION_ITEM_NORMAL_TEXT 0
#define OPTION_ITEM_NORMAL_BACKGROUND 1
#define OPTION_ITEM_FOCUSED_TEXT 2
#define OPTION_ITEM_FOCUSED_BACKGROUND 3
#define OPTION_ITEM_HOVER_TEXT 4
#define OPTION_ITEM_HOVER_BACKGROUND 5
#define OPTION_ITEM_HOVER_FOCUSED_TEXT 6
#define OPTION_ITEM_HOVER_FOCUSED_BACKGROUND 7

// Rows counted into the list's own height at most; the space added below them.
#define OPTION_LIST_MAX_VISIBLE_ROWS 10
#define OPTION_LIST_EXTRA_HEIGHT 8
// Rows stand this far from the content's left edge and are this much narrower.
#define OPTION_ITEM_X 10
#define OPTION_ITEM_WIDTH_INSET 10

// The colour code of an option text (UCS-2 positions).
#define OPTION_COLOR_CODE_LENGTH_AT 4
#define OPTION_COLOR_CODE_TEXT_COLOR_AT 7
#define OPTION_COLOR_CODE_BACKGROUND_AT 16
#define OPTION_COLOR_CODE_TEXT_AT 25
// The status markup that hides the third of three options: "[:" ... "]" at index 12.
#define OPTION_STATUS_MARKUP_CLOSE_AT 12

// The front end's message boxes run an option list in the modal loop. They set
// gBoxActive while the box runs; a choice in any option list then writes its index to
// gChosenIndex, sets gChoiceConfirmed and ends the modal loop instead of reporting. The
// box reads both when the loop returns and clears them. gChosenIndex takes the index of
// every handled choice, in a box or not.
extern UINT8 gBoxActive;
extern UINT16 gChosenIndex;
extern UINT8 gChoiceConfirmed;

// What a colour code at the start of an option text gives: Length characters of text
// starting at Text (0: no colour code, or one that gives no text).
typedef struct {
  UINTN Length;
  const CHAR16 *Text;
  UINT32 TextColor;
  UINT32 BackgroundColor;
} OPTION_COLOR_CODE;

// Reads the colour code at the start of Text. False (and *Out cleared) when Text is null
// or carries none; the length is never more than the characters before the terminator.
BOOLEAN ParseOptionColorCode(const CHAR16 *Text, OPTION_COLOR_CODE *Out);
// True when Text is the status markup that hides the third of three options.
BOOLEAN IsOptionStatusMarkup(const CHAR16 *Text);

class COptionList : public CWidgetBase {
 public:
  explicit COptionList(CWidget *Parent);

  // Event 13 with property 408, a callback and a focusable visual.
  VOID OnPointerUpElsewhere(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;  // 6
  BOOLEAN HandleKey(UINT32 Action) override;   // 21
  VOID OnFocusIn() override;                   // 22
  VOID OnFocusOut() override;                  // 23
  INTN OnXChanged() override;                  // 24
  INTN OnYChanged() override;                  // 25
  INTN OnWidthChanged() override;              // 26
  INTN OnHeightChanged() override;             // 27
  VOID DeletingDestructor(UINT32 Flags) override;  // 36
  VOID ApplyProperties(PROPERTY_RECORD *List) override;  // 41
  // A value of kind VALUE_KIND_OPTION selects (and highlights) the option whose index is
  // its first 16 bits; an index outside the options moves nothing.
  VOID SetValueText(CHAR16 *Text, UINTN Length) override;  // 47
  // Builds (or re-uses) the rows from a DATA_ITEM_OPTION_LIST record.
  VOID BindDataItem(VOID *Item) override;      // 50
  CWidget *GetChildParent() override;          // 53

  // A row's choice of Index: the modal box path or event 9 (see above). Nothing without
  // a callback or with an unfocusable visual.
  VOID HandleChoice(UINT32 Index);
  // Moves the highlight to Index (focus-out on the old row, focus-in on the new), then
  // scrolls it to the top (ScrollMode 1) or the bottom (2) when it lies outside.
  VOID MoveHighlight(INT32 NewIndex, INT32 ScrollMode);
  // The row of an index, null outside the options.
  COptionItem *ItemAt(INT32 Index) const;
  // Whether the row's text lies above the visible area's top / below its bottom.
  BOOLEAN IsAboveView(INT32 Index);
  BOOLEAN IsBelowView(INT32 Index);

  CListView *ListView;       // belongs to its viewport widget
  CWidget *Content;          // holds the rows, under the viewport
  CListLayout *ListLayout;   // held by the content widget
  INT16 SelectedIndex;
  INT16 HighlightedIndex;
  INT16 VisibleRows;
  INT32 OptionCount;
  COptionItem **Items;       // OptionCount entries, owned (the rows belong to Content)
  UINT32 ItemColors[OPTION_ITEM_COLOR_COUNT];
  UINT8 ReportReleaseElsewhere;
  // Set when a status markup hid the third of three options: page keys do nothing.
  UINT8 StatusRowHidden;

 protected:
  ~COptionList() override;

 private:
  VOID ApplyOwnProperty(const PROPERTY_RECORD *Record);
  COptionItem *MakeItem(INT32 Index);
  VOID SetUpItem(COptionItem *Item, const DATA_ITEM_OPTION_RECORD *Option);
  VOID ScrollIntoView(INT32 Index, INT32 Mode);
  VOID StepChoice(INT32 Direction);
};
