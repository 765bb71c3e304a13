// The toggle switch: the two-state switch of checkbox questions and of the front end's own
// on/off settings.
//
// The whole switch is one image on the track widget, chosen by the value (on or off) and
// by the look (disabled, pointer over and focused, pointer over, focused, normal); two
// small labels lie inside it, one on each half ("On"/"Off" or "PWM"/"DC"). The switch
// never changes its own value: a click on the other half, Enter or Activate asks the owner
// (activate callback, event 9) for the opposite value, and the owner hands the new value
// back through SetValueText.
#pragma once

#include "toolkit/widgets/text_element.h"
#include "toolkit/widgets/widget_base.h"

// One byte: 0 no labels, 1 "On"/"Off", any other value "PWM"/"DC".
#define PROP_SWITCH_MODE 398

// Image files (16-byte firmware-volume file GUIDs) of each look, on then off.
#define PROP_SWITCH_FILE_NORMAL_ON 501
#define PROP_SWITCH_FILE_NORMAL_OFF 502
#define PROP_SWITCH_FILE_DISABLED_ON 503
#define PROP_SWITCH_FILE_DISABLED_OFF 504
#define PROP_SWITCH_FILE_HOVER_ON 505
#define PROP_SWITCH_FILE_HOVER_OFF 506
#define PROP_SWITCH_FILE_FOCUSED_ON 507
#define PROP_SWITCH_FILE_FOCUSED_OFF 508
#define PROP_SWITCH_FILE_HOVER_FOCUSED_ON 509
#define PROP_SWITCH_FILE_HOVER_FOCUSED_OFF 510
// Image sources (16-byte packaged-image source GUIDs).
#define PROP_SWITCH_SOURCE_NORMAL_ON 539
#define PROP_SWITCH_SOURCE_NORMAL_OFF 540
#define PROP_SWITCH_SOURCE_DISABLED_ON 541
#define PROP_SWITCH_SOURCE_DISABLED_OFF 542
#define PROP_SWITCH_SOURCE_HOVER_ON 543
#define PROP_SWITCH_SOURCE_HOVER_OFF 544
#define PROP_SWITCH_SOURCE_HOVER_FOCUSED_ON 545
#define PROP_SWITCH_SOURCE_HOVER_FOCUSED_OFF 546
#define PROP_SWITCH_SOURCE_FOCUSED_ON 547
#define PROP_SWITCH_SOURCE_FOCUSED_OFF 548
// Packaged image ids (u16).
#define PROP_SWITCH_ID_NORMAL_ON 549
#define PROP_SWITCH_ID_NORMAL_OFF 550
#define PROP_SWITCH_ID_DISABLED_ON 551
#define PROP_SWITCH_ID_DISABLED_OFF 552
#define PROP_SWITCH_ID_HOVER_FOCUSED_ON 553
#define PROP_SWITCH_ID_HOVER_FOCUSED_OFF 554
#define PROP_SWITCH_ID_HOVER_ON 555
#define PROP_SWITCH_ID_HOVER_OFF 556
#define PROP_SWITCH_ID_FOCUSED_ON 557
#define PROP_SWITCH_ID_FOCUSED_OFF 558

// The switch's looks; each has an image for on (2 x look) and for off (2 x look + 1) in
// the image tables.
#define SWITCH_LOOK_NORMAL 0
#define SWITCH_LOOK_DISABLED 1
#define SWITCH_LOOK_HOVER 2
#define SWITCH_LOOK_FOCUSED 3
#define SWITCH_LOOK_HOVER_FOCUSED 4
#define SWITCH_IMAGE_COUNT 10

#define SWITCH_MODE_NONE 0
#define SWITCH_MODE_ON_OFF 1
#define SWITCH_LABEL_FONT_SIZE 14
#define SWITCH_LABEL_TEXT_COLOR 0xFFF2B700u
// Bytes of each label text buffer.
#define SWITCH_LABEL_TEXT_BYTES 100

class CToggleSwitch;

// The small counted object through which the switch asks its owner for a new value.
class CToggleChangeNotifier : public CPoolAllocated {
 public:
  explicit CToggleChangeNotifier(CToggleSwitch *Switch) : Switch(Switch), RefCount(1) {}
  virtual VOID AddRef();
  // Frees the object when the count reaches zero.
  virtual VOID Release();
  // Hands the requested value to the owner of the switch.
  virtual VOID Notify(UINT32 RequestedValue);

  CToggleSwitch *Switch;
  INT32 RefCount;

  virtual ~CToggleChangeNotifier() {}
};

class CToggleSwitch : public CWidgetBase {
 public:
  explicit CToggleSwitch(CWidget *Parent);

  // A click on the half that does not show the current value asks for the other value.
  VOID OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;         // 7
  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;   // 15
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override;  // 16
  // Enter activates; every other key goes to the navigation of the base.
  BOOLEAN HandleKey(UINT32 Action) override;  // 21
  VOID OnFocusIn() override;                  // 22
  VOID OnFocusOut() override;                 // 23
  INTN OnXChanged() override;                 // 24
  INTN OnYChanged() override;                 // 25
  INTN OnWidthChanged() override;             // 26
  INTN OnHeightChanged() override;            // 27
  VOID DeletingDestructor(UINT32 Flags) override;
  // Asks the owner for the opposite of the current value.
  VOID Activate() override;                              // 40
  VOID ApplyProperties(PROPERTY_RECORD *List) override;  // 41
  // The first byte of the text is the value (non-zero: on).
  VOID SetValueText(CHAR16 *Text, UINTN Length) override;  // 47
  VOID SetState(INT32 NewState) override;                  // 48
  CWidget *GetChildParent() override;                      // 53
  // The track's image and the labels' colour of the current look.
  VOID RefreshColors() override;  // 61

  // The requested value goes to the activate callback (event 9) when the visual widget is
  // focusable.
  VOID RequestValue(UINT32 RequestedValue);
  // The look the state, dimmed, hover and focus flags select (SWITCH_LOOK_*).
  UINT32 SelectSwitchLook() const;

  INT32 Mode;
  CTextElement *FirstLabel;
  CTextElement *SecondLabel;
  CHAR16 *FirstLabelText;   // owned, SWITCH_LABEL_TEXT_BYTES
  CHAR16 *SecondLabelText;  // owned, SWITCH_LABEL_TEXT_BYTES
  CWidget *Track;
  EFI_GUID *ImageFiles[SWITCH_IMAGE_COUNT];
  UINT16 ImageIds[SWITCH_IMAGE_COUNT];
  EFI_GUID *ImageSources[SWITCH_IMAGE_COUNT];
  UINT8 Value;
  CToggleChangeNotifier *ChangeNotifier;

 protected:
  ~CToggleSwitch() override;

 private:
  VOID ApplyOwnProperty(const PROPERTY_RECORD *Record);
  VOID NoteProvidedLooks();
  // Makes the label texts that do not exist yet (Capital: "ON"/"OFF" for mode 1) and lays
  // both labels out.
  VOID PrepareLabels(BOOLEAN Capital);
  BOOLEAN HasLabels() const;
  // Shows the file image when File is set, else the source and id when both are usable;
  // false when neither is.
  BOOLEAN ShowImage(const EFI_GUID *File, const EFI_GUID *Source, UINT16 Id);
  BOOLEAN ShowLook(UINT32 Look);
  VOID ColorLabels(UINT32 Color);
};
