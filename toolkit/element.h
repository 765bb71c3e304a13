// Elements: the behaviour attached to a visual widget.
//
// Whatever the setup shows is made of two objects. The CWidget is the node in the visual
// tree: where it sits, its colours, its children, its cached surface and its listeners.
// The CElement is what the node does: it paints the content and reacts to the pointer,
// to keys, to values and to commands. A widget reaches its element only through the 39
// virtual entries below, whose order is fixed. Pointer entries that an element class
// leaves alone hand the event to the parent widget, so an event nobody wants rises until
// the root.
//
// Counting: a new element holds two references, one for whoever created it and one for
// its widget. Both go away through SetWidget(null): the creator calls it after storing
// the element, and the widget's destructor calls it as the widget dies. When the count
// hits zero the element destroys itself through DeletingDestructor.
#pragma once

#include "common/pool.h"
#include "uefi/uefi.h"

class CWidget;
class CSurfaceCanvas;

class CElement : public CPoolAllocated {
 public:
  CElement();

  virtual CWidget *GetWidget();  // 0
  // With a widget, or while none is set: stores it. With null while one is set: drops
  // one reference (the widget stays recorded) and deletes the element at zero.
  virtual VOID SetWidget(CWidget *Widget);     // 1
  virtual VOID Draw(CSurfaceCanvas *Surface);  // 2
  virtual VOID OnAuxEvent(UINTN Argument);     // 3
  // Pointer entries take the position in the receiver's own coordinates (its screen
  // origin is 0, 0), the button flags as the event loop passed them, and the hit widget.
  virtual VOID OnPointerDown(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);         // 4
  virtual VOID OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);           // 5
  virtual VOID OnPointerUpElsewhere(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);  // 6
  virtual VOID OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target);               // 7
  // The ReservedN entries (8, 9, 11-13, 17-20) are unused table positions kept so that
  // the later entries stay in place; nothing calls them and the base does nothing.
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
  // True when Draw paints nothing at the element's present state. The widget then needs
  // no surface of its own for it (a full-screen container that only holds children would
  // otherwise keep a full-screen transparent bitmap). The base says false, so an element
  // class that draws is never skipped; a class says true only where Draw is known empty.
  virtual BOOLEAN PaintsNothing();                // toolkit query, after the table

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
