// The composite button: a list entry (a favourite, for one) with a label, an optional icon
// beside it and a small delete icon at its right edge.
//
// It tells its owner two things with one event code: activate (event 9 with a pointer to 3:
// key F4, the third pointer button) and delete (event 9 with a pointer to 0: the Delete
// key, a click on the delete zone at the right edge). Enter is taken and does nothing, so
// that a list of entries does not act on the key a page uses for other things.
//
// Label, icon and the colours of the looks follow the push button's rules, on the push
// button's own fields, which this class is built on; the differences are its own: the
// disabled look counts state 1 only, icons belong to the side-by-side layouts only, the
// label's background follows the focus, a remembered focus shows the label area at alpha
// 100, and the two hover looks show the delete icon (a second image while the pointer is
// on it). Width, height, highlight and state changes are the push button's.
#pragma once

#include "toolkit/widgets/push_button.h"

// Property ids of the composite button that mean something else than the push button's
// (the others it shares with it: 312, 328, 332, 333, 349, 350, 351, 352, 392, 397).
#define PROP_COMPOSITE_LABEL_AUTO_HEIGHT 330  // u8: label AutoHeight
#define PROP_COMPOSITE_DELETE_ICON 604        // u16: delete icon id
#define PROP_COMPOSITE_DELETE_ZONE_ICON 605   // u16: delete icon id while the pointer is on it

// The argument of event 9 (the INT32 the callback's data points at).
#define COMPOSITE_ACTION_DELETE 0
#define COMPOSITE_ACTION_ACTIVATE 3

// The delete icon's side once its on-zone image is given.
#define COMPOSITE_DELETE_ICON_SIZE 10
// The click zone: the last 23 pixels of the inner widget, its whole height.
#define COMPOSITE_CLICK_ZONE_WIDTH 23
// Distance of the delete icon from the right edge.
#define COMPOSITE_DELETE_ICON_MARGIN 5
// Alpha of the label area while the entry is only highlighted.
#define COMPOSITE_HIGHLIGHT_ALPHA 100

class CCompositeButton : public CPushButton {
 public:
  explicit CCompositeButton(CWidget *Parent);

  // A click on the delete zone asks to delete; elsewhere it does nothing.
  VOID OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;          // 7
  // The third button activates, except on the delete zone.
  VOID OnMiddleButton(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;   // 10
  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;    // 15
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;   // 16
  // Enter is taken without effect; F4 activates and Delete deletes (by the scan code of
  // the loop's last key); other keys go to the navigation of the base.
  BOOLEAN HandleKey(UINT32 Action) override;  // 21
  VOID OnFocusIn() override;                  // 22
  VOID OnFocusOut() override;                 // 23
  // Sends the activate event, then refreshes the look.
  VOID Activate() override;                                        // 40
  VOID ApplyProperties(PROPERTY_RECORD *List) override;            // 41
  // The base keeps the value; the entry formats it by its value kind and lays it out.
  VOID SetValueText(CHAR16 *Text, UINTN Length) override;          // 47
  // The look of the first matching row, and the delete icon in the hover looks.
  VOID RefreshColors() override;                                   // 61

  // Lays Text out in the label and places label, label area, icon and delete icon.
  VOID LayoutEntryText(const CHAR16 *Text);
  // Puts the delete icon 5 pixels in from the inner widget's right edge, centred on its
  // height (the layout does it; a caller that resizes the entry afterwards calls it again).
  VOID PlaceDeleteIcon();
  // True when one of the icon ids of the normal, focused, hover or disabled look is set
  // (the hover-and-focused look shows the hover icon).
  BOOLEAN HasEntryIcon() const;
  // Whether a point of the visual lies in the click zone, or where the pointer marks the
  // delete icon as pointed at.
  BOOLEAN InClickZone(INT32 X, INT32 Y) const;
  BOOLEAN InPointerZone(INT32 X, INT32 Y) const;
  // The row of the look table (BUTTON_LOOK_*) that the state and flags select.
  UINT32 SelectEntryLook() const;

  CWidget *DeleteIcon;
  UINT16 DeleteIconId;
  UINT16 DeleteZoneIconId;
  // Both ids are set: the delete icon shows in the hover looks.
  UINT8 DeleteZoneEnabled;
  UINT8 PointerOnZone;

 protected:
  ~CCompositeButton() override;

 private:
  VOID ReportAction(INT32 Argument);
  VOID ApplyEntryProperty(const PROPERTY_RECORD *Record);
  VOID LayoutEntryIconRow(const CHAR16 *Text);
  VOID ShowEntryIcon(UINT32 Slot);
  VOID ShowDeleteIcon(BOOLEAN HoverLook);
};
