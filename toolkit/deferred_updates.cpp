// The deferred-update list and its nodes.
#include "toolkit/deferred_updates.h"

#include "common/pool.h"
#include "toolkit/pool_object.h"

static SINGLETON_STORAGE<CDeferredUpdateList> gDeferredUpdateList;

CDeferredUpdateList *GetDeferredUpdateList() {
  // Value-initialised: no node, nothing pending.
  if (gDeferredUpdateList.Instance == nullptr) {
    gDeferredUpdateList.Instance = new (gDeferredUpdateList.Bytes) CDeferredUpdateList();
  }
  return gDeferredUpdateList.Instance;
}

VOID ForgetDeferredUpdateList() {
  gDeferredUpdateList.Instance = nullptr;
}

CDeferredUpdate::CDeferredUpdate() : Scheduled(0), Previous(nullptr), Next(nullptr), RefCount(1) {
  CDeferredUpdateList *List = GetDeferredUpdateList();
  Next = List->First;
  if (Next != nullptr) Next->Previous = this;
  List->First = this;
}

CDeferredUpdate::~CDeferredUpdate() {
  CDeferredUpdateList *List = GetDeferredUpdateList();
  if (Previous != nullptr) {
    Previous->Next = Next;
  } else if (List->First == this) {
    List->First = Next;
  }
  if (Next != nullptr) Next->Previous = Previous;
  Previous = nullptr;
  Next = nullptr;
}

VOID CDeferredUpdate::AddRef() {
  RefCount++;
}

VOID CDeferredUpdate::Release() {
  if (--RefCount == 0) DeletingDestructor(1);
}

VOID CDeferredUpdate::Schedule() {
  Scheduled = 1;
  GetDeferredUpdateList()->Pending = 1;
}

VOID CDeferredUpdate::DeletingDestructor(UINT32 Flags) {
  this->~CDeferredUpdate();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

VOID CDeferredUpdate::Handler() {}

VOID CDeferredUpdateList::Flush() {
  while (Pending) {
    Pending = 0;
    CDeferredUpdate *Node = First;
    while (Node != nullptr) {
      if (!Node->Scheduled) {
        Node = Node->Next;
        continue;
      }
      Node->Scheduled = 0;
      // The node is held while its handler runs, so that a handler that drops the last
      // outside reference (or unlinks neighbours) leaves the walk on live nodes.
      Node->AddRef();
      Node->Handler();
      CDeferredUpdate *Next = Node->Next;
      Node->Release();
      Node = Next;
    }
  }
}
