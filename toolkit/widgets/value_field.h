// The value field: the in-place entry box of numeric, text and password questions.
//
// It shows the bound value in a framed box, takes typed digits (and A-F for hexadecimal
// items), steps a number with "+" and "-", erases with Backspace and commits with Enter.
// A committed number is checked against the item's minimum and maximum and snapped to its
// step before the owner hears of it (event 9 with the parsed value); an out-of-range
// number calls the range-error hook that the front end installs (it shows the "ERROR" box)
// and puts the committed text back. A text field reports its text; a password field shows
// one mask character per typed character, lets the owner filter each character, and wipes
// what was typed from every buffer it frees or replaces. A click brings up the on-screen
// input panel (toolkit/input_panel.h) in decimal or text mode.
//
// Lengths: a number field takes at most as many characters as the longer of its minimum's
// and maximum's display texts (the sign counted) and at least one; whether the number fits
// the item is then the range check's business. Text fields take the item's lengths.
#pragma once

#include "toolkit/widgets/text_element.h"
#include "toolkit/widgets/widget_base.h"

// Property ids of the value field (applied after the base's).
#define PROP_VALUE_FIELD_TEXT_ALIGN 312       // u8: the text's horizontal mode
#define PROP_VALUE_FIELD_TEXT_X 333           // i32: the text widget's X
#define PROP_VALUE_FIELD_COMMIT_ON_CHANGE 355 // any: commit when the focus or pointer leaves

#define VALUE_FIELD_MASK_CHARACTER 0x002A     // "*"
#define VALUE_FIELD_FONT_SIZE 20
#define VALUE_FIELD_FILL_COLOR 0x33FFFFFFu
// The owner's answers to a typed password character that reject it.
#define VALUE_FIELD_REJECT_CHARACTER 0x0000
#define VALUE_FIELD_REJECT_CHARACTER_ALT 0x2000
// The id word of the password node that reports its text on Enter.
#define VALUE_FIELD_PASSWORD_REPORT_ID 0x1003A

// Bits of gEditTriggerFlags: which key opened the editing of a text field.
#define EDIT_TRIGGER_PLUS 0x1
#define EDIT_TRIGGER_MINUS 0x2
extern UINT64 gEditTriggerFlags;

class CValueField;
// Called when Enter commits a number outside the item's range, before the committed text
// comes back; the front end shows its "ERROR" / "Invalid Input Range" box and the page
// again. Null: nothing is shown.
typedef VOID (*VALUE_FIELD_RANGE_ERROR)(CValueField *Field);
extern VALUE_FIELD_RANGE_ERROR gValueFieldRangeError;

// The numeric item a field reads: the bounds widened to 64 bits (as signed numbers for the
// signed kinds), the step and the display format.
typedef struct {
  BOOLEAN Valid;
  BOOLEAN Signed;
  UINT64 Minimum;
  UINT64 Maximum;
  UINT64 Step;
  UINT8 DisplayFormat;
} VALUE_FIELD_RANGE;

class CValueField : public CWidgetBase {
 public:
  explicit CValueField(CWidget *Parent);

  VOID OnPointerUpElsewhere(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;  // 6
  VOID OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;               // 7
  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;         // 15
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;        // 16
  BOOLEAN HandleKey(UINT32 Action) override;                                            // 21
  VOID OnFocusIn() override;                                                            // 22
  VOID OnFocusOut() override;                                                           // 23
  INTN OnWidthChanged() override;                                                       // 26
  INTN OnHeightChanged() override;                                                      // 27
  VOID DeletingDestructor(UINT32 Flags) override;                                       // 36
  VOID ApplyProperties(PROPERTY_RECORD *List) override;                                 // 41
  VOID SetValueKind(UINT32 Kind) override;                                              // 44
  VOID SetValueText(CHAR16 *Text, UINTN Length) override;                               // 47
  VOID SetState(INT32 NewState) override;                                               // 48
  // The lengths follow a newly bound item too.
  VOID BindDataItem(VOID *Item) override;                                               // 50
  CWidget *GetChildParent() override;                                                   // 53
  VOID RefreshColors() override;                                                        // 61

  // Reports the edited number to the owner (event 9 with the parsed value) and makes the
  // edit the committed text.
  VOID Commit();

  // The item's numeric range (Valid false for other kinds or a mismatched item).
  VALUE_FIELD_RANGE ReadRange() const;
  // What the field shows: the edit (or, without one, the committed text), or the mask.
  const CHAR16 *ShownText() const;
  BOOLEAN IsPassword() const { return ValueKind == VALUE_KIND_PASSWORD; }
  BOOLEAN IsText() const { return ValueKind == VALUE_KIND_TEXT; }
  BOOLEAN IsNumber() const;

  CHAR16 *CommittedText;
  CHAR16 MaskCharacter;
  CHAR16 *EditBuffer;  // MaximumLength + 1 units
  CHAR16 *MaskBuffer;  // MaximumLength + 1 units, password fields only
  UINT16 Length;
  UINT16 MinimumLength;
  UINT16 MaximumLength;
  UINT8 DisplayFormat;
  CTextElement *Text;
  UINT8 CommitOnChange;
  UINT8 Edited;
  EFI_GUID TextFont;
  UINTN EditBufferUnits;  // units of EditBuffer (and MaskBuffer)

 protected:
  ~CValueField() override;

 private:
  VOID DeriveLengths();
  VOID ShowCurrent();
  VOID TerminateAndShow();
  VOID FreeEditBuffers();
  VOID ReplaceCommitted(CHAR16 *Text);
  BOOLEAN RestoreFromCommitted();
  VOID NotifyOwner(INT32 Event, VOID *Data);
  BOOLEAN HandleEnter();
  BOOLEAN EnterPassword();
  BOOLEAN EnterNumber();
  BOOLEAN HandleStep(UINT32 Action);
  BOOLEAN HandleBackspace();
  BOOLEAN HandleTyped(UINT32 Action);
  BOOLEAN AskOwnerForCharacter(UINT32 Action, CHAR16 *Character);
  VOID AppendCharacter(CHAR16 Character);
  BOOLEAN SetNumberText(UINT64 Value);
};

// One step of a number: Up adds the step only when the sum stays at or below the maximum,
// else subtracts it only when the difference stays at or above the minimum; otherwise the
// value stays. Never wraps (signed ranges compare signed).
UINT64 StepRangeValue(const VALUE_FIELD_RANGE *Range, UINT64 Value, BOOLEAN Up);
// True when the value lies within the range (signed comparison for signed ranges).
BOOLEAN RangeHoldsValue(const VALUE_FIELD_RANGE *Range, UINT64 Value);
// The value snapped down to the step grid that starts at the minimum (a value in range).
UINT64 SnapRangeValue(const VALUE_FIELD_RANGE *Range, UINT64 Value);
