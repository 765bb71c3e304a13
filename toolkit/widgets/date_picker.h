// The date picker (node type 1010) and the time picker (node type 1011).
//
// Closed, a picker shows its bound value (an EFI_TIME record) as one line of text. Enter
// opens a popup inside the widget: three number fields (day, month, year, or hour, minute,
// second) with an increase button above and a decrease button below each, and the buttons
// "Set" and "Cancel", placed in rows by a flow layout. While it is open the three fields
// join the focus chain right after the picker; Left and Right move between the fields, Up
// and Down step the focused field, Enter or "Set" writes the three values into the bound
// record and reports it, Escape, "Cancel" or a pointer release outside the picker close it
// without writing. The owner hears of the popup opening and closing (event 23 with 3001 or
// 3002) and of the written record (event 9).
//
// Dates: the year runs from 1990 to 2100 and wraps at both ends; February has 29 days in
// the years of the Gregorian rule (divisible by 4 and not by 100, or divisible by 400), and
// a month or year step brings the day down to the new month's length, so the popup never
// holds a date that does not exist.
//
// Both classes are one implementation (CDateTimePicker); they differ in their fields, their
// value text's colour, the bytes of the record they use and their steps.
#pragma once

#include "toolkit/deferred_updates.h"
#include "toolkit/widgets/flow_layout.h"
#include "toolkit/widgets/node_types.h"
#include "toolkit/widgets/push_button.h"
#include "toolkit/widgets/text_element.h"
#include "toolkit/widgets/widget_base.h"

// --- Property ids of the pickers (applied after the base's) ------------------------------------
// 305, 306, 309, 310 and 314-316 also go to the Set and Cancel buttons (text colour,
// background, font, font size, focused, disabled and hover text colours); 312 aligns the
// value text (0 left, 1 centred, 2 right).
#define PROP_PICKER_TEXT_X 333        // i32: x of the value text
#define PROP_PICKER_TEXT_INSET 334    // i32: right inset of the value text
// Image files (16-byte GUIDs) of the normal, hover and focus look of each button group.
#define PROP_PICKER_INCREASE_IMAGE 519
#define PROP_PICKER_INCREASE_HOVER_IMAGE 521
#define PROP_PICKER_INCREASE_FOCUS_IMAGE 522
#define PROP_PICKER_DECREASE_IMAGE 523
#define PROP_PICKER_DECREASE_HOVER_IMAGE 525
#define PROP_PICKER_DECREASE_FOCUS_IMAGE 526
#define PROP_PICKER_FIELD_WIDTH 527   // i32: width of the three field texts
#define PROP_PICKER_FIELD_HEIGHT 528  // i32: height of the three field texts
#define PROP_PICKER_SET_IMAGE 529
#define PROP_PICKER_SET_HOVER_IMAGE 531
#define PROP_PICKER_SET_FOCUS_IMAGE 532
#define PROP_PICKER_CANCEL_IMAGE 533
#define PROP_PICKER_CANCEL_HOVER_IMAGE 535
#define PROP_PICKER_CANCEL_FOCUS_IMAGE 536
// Image sources (16-byte GUIDs) of packaged images, by group and look.
#define PROP_PICKER_INCREASE_SOURCE 565
#define PROP_PICKER_INCREASE_HOVER_SOURCE 567
#define PROP_PICKER_INCREASE_FOCUS_SOURCE 568
#define PROP_PICKER_DECREASE_SOURCE 569
#define PROP_PICKER_DECREASE_HOVER_SOURCE 571
#define PROP_PICKER_DECREASE_FOCUS_SOURCE 573
#define PROP_PICKER_SET_SOURCE 574
#define PROP_PICKER_SET_HOVER_SOURCE 576
#define PROP_PICKER_SET_FOCUS_SOURCE 577
#define PROP_PICKER_CANCEL_SOURCE 578
#define PROP_PICKER_CANCEL_HOVER_SOURCE 580
#define PROP_PICKER_CANCEL_FOCUS_SOURCE 581
// Packaged image ids (u16), by group and look.
#define PROP_PICKER_INCREASE_ID 582
#define PROP_PICKER_INCREASE_HOVER_ID 584
#define PROP_PICKER_INCREASE_FOCUS_ID 585
#define PROP_PICKER_DECREASE_ID 586
#define PROP_PICKER_DECREASE_HOVER_ID 588
#define PROP_PICKER_DECREASE_FOCUS_ID 589
#define PROP_PICKER_SET_ID 590
#define PROP_PICKER_SET_HOVER_ID 592
#define PROP_PICKER_SET_FOCUS_ID 593
#define PROP_PICKER_CANCEL_ID 594
#define PROP_PICKER_CANCEL_HOVER_ID 596
#define PROP_PICKER_CANCEL_FOCUS_ID 597

// The button groups and their looks (index = group x 3 + look).
#define PICKER_GROUP_INCREASE 0
#define PICKER_GROUP_DECREASE 1
#define PICKER_GROUP_SET 2
#define PICKER_GROUP_CANCEL 3
#define PICKER_GROUPS 4
#define PICKER_LOOK_NORMAL 0
#define PICKER_LOOK_HOVER 1
#define PICKER_LOOK_FOCUS 2
#define PICKER_LOOKS 3
#define PICKER_IMAGE_ENTRIES (PICKER_GROUPS * PICKER_LOOKS)

// The range of years the date picker steps through (it wraps at both ends).
#define DATE_PICKER_FIRST_YEAR 1990
#define DATE_PICKER_LAST_YEAR 2100

#define PICKER_FIELDS 3
// A field's text: a buffer of 6 units, formatted with a limit of 5 units including the
// terminator (" 07 ", "2024").
#define PICKER_FIELD_BUFFER_UNITS 6
#define PICKER_FIELD_TEXT_LIMIT 5
// Design sizes of the popup's buttons and texts (scaled at construction).
#define PICKER_TEXT_FONT_SIZE 20
#define PICKER_TEXT_WIDTH 300
#define PICKER_STEP_BUTTON_WIDTH 60
#define PICKER_STEP_BUTTON_HEIGHT 28
#define PICKER_ACTION_BUTTON_WIDTH 100
#define PICKER_ACTION_BUTTON_HEIGHT 32
#define PICKER_SET_LABEL_X 30
#define PICKER_CANCEL_LABEL_X 15
#define DATE_PICKER_TEXT_COLOR 0xFFFFFFFFu
#define TIME_PICKER_TEXT_COLOR 0xFF404040u
#define PICKER_FIELD_TEXT_COLOR 0xFF404040u

// The listener mask by which the panel's layout reaches the picker's height handler.
#define PICKER_PANEL_LISTENER_MASK WIDGET_EVENT_LAYOUT

// Days of a month of the Gregorian calendar (31 for a month outside 1-12).
UINT8 DaysInMonth(UINT32 Month, UINT32 Year);
BOOLEAN IsLeapYear(UINT32 Year);

class CDateTimePicker;

// Runs the picker's height handler after the popup panel was laid out again.
class CPickerHeightUpdate : public CDeferredUpdate {
 public:
  explicit CPickerHeightUpdate(CDateTimePicker *Owner) : Owner(Owner) {}
  VOID Handler() override;

  CDateTimePicker *Owner;  // null once the picker is gone

 protected:
  ~CPickerHeightUpdate() override;
};

class CDateTimePicker : public CWidgetBase {
 public:
  // Value kind VALUE_KIND_DATE makes a date picker, VALUE_KIND_TIME a time picker.
  CDateTimePicker(CWidget *Parent, UINT32 Kind);

  VOID OnPointerUpElsewhere(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;  // 6
  BOOLEAN HandleKey(UINT32 Action) override;                                           // 21
  VOID OnFocusIn() override;                                                           // 22
  VOID OnFocusOut() override;                                                          // 23
  INTN OnWidthChanged() override;                                                      // 26
  INTN OnHeightChanged() override;                                                     // 27
  VOID DeletingDestructor(UINT32 Flags) override;                                      // 36
  VOID ApplyProperties(PROPERTY_RECORD *List) override;                                // 41
  // Keeps the record (ownership passes to the picker; Length counts bytes, and a value
  // shorter than an EFI_TIME is kept but neither shown nor read nor written) and shows it.
  VOID SetValueText(CHAR16 *Text, UINTN Length) override;  // 47
  VOID SetState(INT32 NewState) override;                  // 48
  // Forgets the previous item without releasing it (the owner keeps its items).
  VOID BindDataItem(VOID *Item) override;  // 50
  CWidget *GetChildParent() override;      // 53
  VOID RefreshColors() override;           // 61

  // The popup.
  VOID OpenPopup();
  VOID ClosePopup();
  // Writes the working values into the bound record, reports it (event 9) and closes.
  VOID Confirm();
  // Reports event 9 without data and closes.
  VOID CancelFromButton();
  // One step of a field (0-2) up or down; the field's text follows.
  VOID StepField(UINT32 Field, BOOLEAN Up);

  // The bound record, or null when none (or too short) is bound.
  EFI_TIME *BoundRecord() const;
  // The field whose text widget is Widget, or -1.
  INT32 FieldOf(const CWidget *Candidate) const;
  BOOLEAN IsDate() const { return Kind == VALUE_KIND_DATE; }
  // The value kind the closed picker formats its record by.
  UINT32 ShownKind() const;

  UINT32 Kind;
  CTextElement *ValueLabel;  // the value text (belongs to its widget)
  CWidget *Panel;            // the popup panel
  CFlowLayout *PanelLayout;  // held by the panel
  CPushButton *IncreaseButtons[PICKER_FIELDS];
  CTextElement *FieldTexts[PICKER_FIELDS];
  CPushButton *DecreaseButtons[PICKER_FIELDS];
  CPushButton *SetButton;
  CPushButton *CancelButton;
  CHAR16 *FormattedValue;  // owned
  UINTN ValueLength;       // bytes of the bound record
  UINT8 Open;
  INT32 CachedContentHeight;
  INT32 ClosedHeight;      // the picker's height before the popup opened
  INT32 Working[PICKER_FIELDS];  // day, month, year or hour, minute, second
  CHAR16 *FieldBuffers[PICKER_FIELDS];  // owned
  CHAR16 *LabelBuffers[2];              // owned: "Set" and "Cancel"
  CWidget *FocusGroup[PICKER_FIELDS];
  EFI_GUID *ImageSources[PICKER_IMAGE_ENTRIES];  // owned
  UINT16 ImageIds[PICKER_IMAGE_ENTRIES];
  PROPERTY_RECORD *ButtonProperties[2];  // owned: what the Set and Cancel buttons apply
  CPickerHeightUpdate *HeightUpdate;     // not counted; held by the panel
  // The value text's typeface key: a copy of the applied font, so that the text never
  // points at a copy the base has freed.
  EFI_GUID ValueFont;

 protected:
  ~CDateTimePicker() override;

  // The key handling both classes share.
  BOOLEAN HandlePickerKey(UINT32 Action);

 private:
  VOID BuildPopup();
  VOID ShowField(UINT32 Field);
  VOID MarkField(UINT32 Field, BOOLEAN Marked);
  VOID MoveFieldFocus(CWidget *Focused, BOOLEAN Right);
  VOID Report(INT32 Event, VOID *Data);
  VOID ShowPopupParts(BOOLEAN Shown);
  BOOLEAN IsOwnPart(const CWidget *Candidate) const;
  VOID ApplyButtonProperties(PROPERTY_RECORD *List);
  VOID ApplyImageProperty(const PROPERTY_RECORD *Record);
  VOID HandImageToButtons(UINT32 Entry);
  VOID ApplyImageFile(UINT32 Group, UINT32 Look, const PROPERTY_RECORD *Record);
  VOID SetTextColors(UINT32 Color);
};

class CDatePicker : public CDateTimePicker {
 public:
  static constexpr UINT32 NodeType = NODE_TYPE_DATE_PICKER;
  explicit CDatePicker(CWidget *Parent);
  BOOLEAN HandleKey(UINT32 Action) override;       // 21
  VOID DeletingDestructor(UINT32 Flags) override;  // 36

 protected:
  ~CDatePicker() override;
};

class CTimePicker : public CDateTimePicker {
 public:
  static constexpr UINT32 NodeType = NODE_TYPE_TIME_PICKER;
  explicit CTimePicker(CWidget *Parent);
  BOOLEAN HandleKey(UINT32 Action) override;       // 21
  VOID DeletingDestructor(UINT32 Flags) override;  // 36

 protected:
  ~CTimePicker() override;
};
