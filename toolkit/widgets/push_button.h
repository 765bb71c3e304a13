// The push button: the clickable widget of the setup pages (menu entries, dialog buttons,
// tab buttons, shortcut buttons).
//
// A button shows a text label (its bound value formatted for display, or a text a caller
// gives) and optionally an icon before, after or above it. Its look follows its state, in
// this order of tests: disabled (or dimmed, the button of the current choice), hovered,
// hovered and focused, focused, only highlighted (the remembered focus of a container that
// lost the focus), normal. It activates on Enter, on a click, or (when asked) as soon as it
// receives the focus, and tells its owner through the activate callback about activation
// (event 9), focus (26, 27) and, with the extended-events flag, the pointer (28, 29).
//
// Inside the visual widget: the content widget holds the icon and the label area (the
// button's face, on which the state images are drawn); the label's own widget lies in the
// label area. The date and time pickers, the clock and the drop-down selector build on this
// class, so its fields are public and its text layout is reusable (LayoutButtonText).
#pragma once

#include "toolkit/widgets/text_element.h"
#include "toolkit/widgets/widget_base.h"

// Property ids of the push button (applied after the base's).
#define PROP_BUTTON_LABEL_HALIGN 312          // u8: label HorizontalAlign
#define PROP_BUTTON_LABEL_VALIGN 328          // u8: label VerticalAlign
#define PROP_BUTTON_LABEL_FIXED_AREA_AUTO 330  // any: label AutoSize off, label area AutoHeight on
#define PROP_BUTTON_LABEL_AUTO_SIZE 332       // u8: label AutoSize
#define PROP_BUTTON_LABEL_X 333               // i32: label X
#define PROP_BUTTON_AREA_AUTO_SIZE 349        // u8: label area AutoSize
#define PROP_BUTTON_ICON_SIZE 350             // i32: icon width and height
#define PROP_BUTTON_WIDTH 351                 // i32: visual width and button width
#define PROP_BUTTON_LAYOUT 352                // u8: layout mode
#define PROP_BUTTON_ACTIVATE_ON_FOCUS 392     // u8
#define PROP_BUTTON_LABEL_BACKGROUND 396      // i32: normal label background
#define PROP_BUTTON_FOCUSED_LABEL_BACKGROUND 397  // i32
#define PROP_BUTTON_ACTIVATE_UNFOCUSABLE 399  // u8
#define PROP_BUTTON_EXTENDED_EVENTS 401       // u8: report pointer enter and leave
#define PROP_BUTTON_LABEL_FIXED_WIDTH 406     // any: label AutoSize off and AutoHeight on

// Layout modes (PROP_BUTTON_LAYOUT).
#define BUTTON_LAYOUT_TEXT 0
#define BUTTON_LAYOUT_ICON_LEFT 1
#define BUTTON_LAYOUT_ICON_RIGHT 2
#define BUTTON_LAYOUT_ICON_ABOVE 3

// The defaults of a new button.
#define BUTTON_DEFAULT_WIDTH 200
#define BUTTON_LABEL_FONT_SIZE 20
#define BUTTON_LABEL_TEXT_COLOR 0xFF404040u
// Alpha of the focused background shown on a button that is only highlighted.
#define BUTTON_HIGHLIGHT_ALPHA 0x14u

// The rows of the look table, in the order in which they are tested.
#define BUTTON_LOOK_DISABLED 0
#define BUTTON_LOOK_HOVER 1
#define BUTTON_LOOK_HOVER_FOCUSED 2
#define BUTTON_LOOK_FOCUSED 3
#define BUTTON_LOOK_HIGHLIGHTED 4
#define BUTTON_LOOK_NORMAL 5

class CPushButton : public CWidgetBase {
 public:
  explicit CPushButton(CWidget *Parent);

  VOID OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;          // 7
  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;    // 15
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;   // 16
  // Enter activates; every other key goes to the navigation of the base.
  BOOLEAN HandleKey(UINT32 Action) override;  // 21
  VOID OnFocusIn() override;                  // 22
  VOID OnFocusOut() override;                 // 23
  INTN OnWidthChanged() override;             // 26
  INTN OnHeightChanged() override;            // 27
  VOID OnHighlightChanged() override;         // 34
  // Runs the activation (events 29 and 9 as the flags say), then refreshes the look.
  VOID Activate() override;                                        // 40
  VOID ApplyProperties(PROPERTY_RECORD *List) override;            // 41
  // The base keeps the value; the button formats it by its value kind and lays it out.
  VOID SetValueText(CHAR16 *Text, UINTN Length) override;          // 47
  // State 2 hides the button; any other state refreshes the look.
  VOID SetState(INT32 NewState) override;                          // 48
  // Child widgets that the factory adds go into the label area.
  CWidget *GetChildParent() override;                              // 53
  // The base's frame colours, then the look of the first matching row.
  VOID RefreshColors() override;                                   // 61

  // Shows Text (copied: the button keeps its own copy) in the label and lays the button
  // out around label and icon.
  VOID SetLabelText(const CHAR16 *Text);
  // The base's hover (focus) image, then the look's has-image flag when an image file or
  // an image id is now present.
  VOID SetHoverImage(UINTN Length, const VOID *Data, UINT16 Id);
  VOID SetFocusImage(UINTN Length, const VOID *Data, UINT16 Id);

  // Lays Text out in the label and sizes and places the label, the label area, the icon
  // and the visual by the layout mode. FromLabelText selects SetLabelText's variant: in
  // modes 1 and 2 with the label area's AutoSize off the sizes stay as they are, and
  // every mode other than 1 and 2 is laid out as mode 0 without the AutoHeight growth.
  VOID LayoutButtonText(const CHAR16 *Text, BOOLEAN FromLabelText);
  // True when one of the five icon ids is set.
  BOOLEAN HasIcon() const;
  // The row of the look table that the state and flags select (BUTTON_LOOK_*).
  UINT32 SelectButtonLook() const;

  CHAR16 *DisplayText;  // owned: the text the label shows
  CTextElement *Label;
  CWidget *LabelArea;
  CWidget *Icon;
  INT32 LayoutMode;
  INT32 ButtonWidth;
  UINT8 ActivateOnFocus;
  UINT32 FocusedLabelBackground;
  UINT32 NormalLabelBackground;
  UINT16 SavedLabelAreaAlpha;
  UINT8 ActivateUnfocusable;
  // Reports the pointer entering (28) and leaving (29), and 29 before a focus loss.
  UINT8 ExtendedEvents;
  // The label's typeface key: a copy of the applied font, so that the label never points
  // at a copy the base has freed when it is configured again or given another font.
  EFI_GUID LabelFont;

 protected:
  ~CPushButton() override;

  // The steps of the activation, the properties, the layout and the look, for the classes
  // built on the button.
  VOID RunActivation();
  VOID ApplyOwnProperty(const PROPERTY_RECORD *Record);
  VOID FinishProperties();
  VOID LayoutIconRow(const CHAR16 *Text, BOOLEAN FromLabelText);
  VOID LayoutIconAbove(const CHAR16 *Text);
  VOID LayoutTextOnly(const CHAR16 *Text, BOOLEAN GrowHeight);
  VOID ShowFace(UINT8 HasImage, const EFI_GUID *File, UINT32 Slot);
  VOID SetFaceColor(UINT32 Color, BOOLEAN EvenZero);
  // The face of a look (BUTTON_LOOK_*): its image when it has one, else its background
  // colour; the highlighted look shows the focused face, faint.
  VOID ShowLookFace(UINT32 Look);
  VOID SetLabelColors(UINT32 TextColor, UINT32 Background, INT32 BackgroundRule);
  VOID ShowIcon(UINT32 Slot);
};
