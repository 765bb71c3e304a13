// Deferred updates: work that is asked for any number of times and done once, late in the
// event loop's pass.
//
// A CDeferredUpdate node links itself into the one CDeferredUpdateList when it is made and
// unlinks itself when it dies. Schedule marks the node and the list; the flush at the end
// of every pass (or whenever it is called) runs the Handler of every marked node once,
// and walks again while handlers schedule more work. The same nodes serve as widget
// listeners: a widget's listener event schedules them, so however many changes a pass
// makes, the Handler runs once.
#pragma once

#include "toolkit/widget.h"

class CDeferredUpdate : public CPoolAllocated, public CWidgetListener {
 public:
  // Linked at the head of the list, with one reference.
  CDeferredUpdate();

  VOID AddRef() override;
  // At zero: DeletingDestructor(1).
  VOID Release() override;
  // Sets the node's and the list's pending flags.
  VOID Schedule() override;
  // Unlinks the node; with bit 0 of Flags, gives its memory back to the pool.
  virtual VOID DeletingDestructor(UINT32 Flags);
  // The owner's work (nothing in the base).
  virtual VOID Handler();

  UINT8 Scheduled;
  CDeferredUpdate *Previous;
  CDeferredUpdate *Next;
  INT32 RefCount;

 protected:
  virtual ~CDeferredUpdate();
};

class CDeferredUpdateList {
 public:
  // Repeats while the list is marked pending: drops the mark, then walks the nodes from
  // the first and runs the Handler of each scheduled one, unmarking the node before.
  VOID Flush();

  UINT8 Pending;
  CDeferredUpdate *First;
};

// The list (zero-filled on first call, never freed).
CDeferredUpdateList *GetDeferredUpdateList();

// Forgets the list and its links (the nodes belong to their owners).
VOID ForgetDeferredUpdateList();
