// Elements: the behaviour attached to a visual widget.
//
// Every visible thing of the graphical setup is a pair: a CWidget (geometry, colours,
// children, render surface, listeners) and a CElement that draws its content and handles
// its pointer events, keys, values and commands. The widget calls its element through the
// 39 operations below, in this order; an element that does not override a pointer
// operation passes it to the parent of its widget, so unhandled events climb the tree.
//
// Counting: an element is born with two references, one for its creator and one for the
// widget it is attached to. Both are dropped through SetWidget(null): the creator calls it
// once the element is stored, the widget's destructor calls it when the widget dies; the
// count reaching zero runs the deleting destructor.
#pragma once

#include "uefi/uefi.h"

class CWidget;
class CSurfaceCanvas;

class CElement {
 public:
  CElement();

  virtual CWidget *GetWidget();  // 0
  // With a widget, or while none is set: stores it. With null while one is set: drops
  // one reference (the widget stays recorded) and deletes the element at zero.
  virtual VOID SetWidget(CWidget *Widget);     // 1
  virtual VOID Draw(CSurfaceCanvas *Surface);  // 2
  virtual VOID OnAuxEvent(UINTN Argument);     // 3
  // Pointer operations: (x, y) relative to the receiving widget's screen origin, the
  // button flags of the event loop, and the widget found under the pointer.
  virtual VOID OnPointerDown(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);         // 4
  virtual VOID OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);           // 5
  virtual VOID OnPointerUpElsewhere(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);  // 6
  virtual VOID OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);               // 7
  virtual VOID Reserved8();                                                            // 8
  virtual VOID Reserved9();                                                            // 9
  virtual VOID OnMiddleButton(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);        // 10
  virtual VOID Reserved11();                                                           // 11
  virtual VOID Reserved12();                                                           // 12
  virtual VOID Reserved13();                                                           // 13
  virtual VOID OnPointerDrag(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);         // 14
  virtual VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);         // 15
  virtual VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);        // 16
  virtual VOID Reserved17();                                                           // 17
  virtual VOID Reserved18();                                                           // 18
  virtual VOID Reserved19();                                                           // 19
  virtual VOID Reserved20();                                                           // 20
  // An action code of the key-to-action mapping; true when consumed.
  virtual BOOLEAN HandleKey(UINT32 Action);  // 21
  virtual VOID OnFocusIn();                  // 22
  virtual VOID OnFocusOut();                 // 23
  // Called at the end of the widget's geometry setters; the result becomes theirs.
  virtual INTN OnXChanged();                 // 24
  virtual INTN OnYChanged();                 // 25
  virtual INTN OnWidthChanged();             // 26
  virtual INTN OnHeightChanged();            // 27
  virtual VOID OnTimer(INT32 Parameter);     // 28
  virtual UINTN GetValue();                  // 29
  virtual VOID SetValue(UINTN Value);        // 30
  virtual VOID *GetCallback();               // 31
  virtual VOID SetCallback(VOID *Callback);  // 32
  virtual VOID OnCommand(UINT32 Code);       // 33
  virtual VOID OnHighlightChanged();         // 34
  // True when an owner is set and it is Object.
  virtual BOOLEAN IsOwner(const VOID *Object);  // 35
  // Runs the destructor and, when bit 0 of Flags is set, gives the memory back.
  virtual VOID DeletingDestructor(UINT32 Flags);  // 36
  virtual VOID SetOwner(VOID *Owner);             // 37
  virtual VOID *GetOwner();                       // 38

  VOID *Owner;      // opaque; containers keep their class tag here
  CWidget *Widget;  // the handled widget (not counted: the widget owns the element)
  INT32 RefCount;

 protected:
  virtual ~CElement();
};

// The shared element of the screen's content widget. The front end fills its fields at
// GUI start; it lives for the driver's life.
class CEventHandler : public CElement {
 public:
  CEventHandler();
  VOID DeletingDestructor(UINT32 Flags) override;

  CWidget *RootWidget;
  CElement *CursorElement;
  CElement *HoverTipElement;
  UINT32 ScreenWidth;
  UINT32 ScreenHeight;

 protected:
  // Detaches itself from its widget, then deletes the root widget (unless the root is
  // the one being destroyed).
  ~CEventHandler() override;
};

// The shared CEventHandler, created on first call with its count at 1.
CEventHandler *GetDefaultEventHandler();

// Forgets the shared handler without running its destructor (its widgets belong to the
// tree's owner); the next call of GetDefaultEventHandler makes a new one.
VOID ForgetDefaultEventHandler();
