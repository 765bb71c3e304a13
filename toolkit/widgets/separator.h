// The separator: a horizontal rule, 2 pixels thick, across the widget and centred in its
// height, for the separator rows of the setup pages; and the line element that draws it.
//
// CSeparatorElement is a plain element with a visual widget of its own; its Draw strokes
// one straight line in the visual's foreground colour by its style: an edge hairline, a
// line through the middle as thick as the widget, or a middle line whose colour fades out
// along a radial gradient (towards the left, the right or both ends). CSeparator makes one
// in the plain middle style under its content widget, keeps it a 2-pixel strip across the
// content at half the content's height, and gives it the text colour (white when none).
#pragma once

#include "toolkit/element.h"
#include "toolkit/widgets/widget_base.h"

#define SEPARATOR_STYLE_EDGE 0
#define SEPARATOR_STYLE_PLAIN 1
#define SEPARATOR_STYLE_FADE_LEFT 4
#define SEPARATOR_STYLE_FADE_RIGHT 5
#define SEPARATOR_STYLE_FADE_BOTH 6

#define SEPARATOR_ORIENTATION_HORIZONTAL 0
#define SEPARATOR_ORIENTATION_VERTICAL 1

// The strip the separator's line occupies, and its colour when no text colour is given.
#define SEPARATOR_LINE_HEIGHT 2
#define SEPARATOR_DEFAULT_COLOR 0xFFFFFFFFu

class CSeparatorElement : public CElement {
 public:
  // Count 2; its visual widget under Parent with this element attached. Widget stays null
  // when the pool cannot hold the widget.
  explicit CSeparatorElement(CWidget *Parent);

  VOID Draw(CSurfaceCanvas *Surface) override;
  VOID DeletingDestructor(UINT32 Flags) override;

  INT32 Style;
  INT32 Orientation;

 protected:
  ~CSeparatorElement() override {}
};

class CSeparator : public CWidgetBase {
 public:
  explicit CSeparator(CWidget *Parent);

  INTN OnXChanged() override;       // 24
  INTN OnYChanged() override;       // 25
  INTN OnWidthChanged() override;   // 26
  INTN OnHeightChanged() override;  // 27
  VOID DeletingDestructor(UINT32 Flags) override;         // 36
  VOID ApplyProperties(PROPERTY_RECORD *List) override;   // 41
  VOID SetState(INT32 NewState) override;                 // 48
  // The line's visual: child widgets of a separator go there.
  CWidget *GetChildParent() override;                     // 53

  CSeparatorElement *Line;  // owned: one reference

 protected:
  ~CSeparator() override;

 private:
  VOID PlaceLine();
};
