// The layout-node tree of the graphical pages: linking and finding nodes, what a tree owns
// and how it is freed, the page property tables that give nodes their looks, and the
// builder that turns a static table of page rows into a tree.
#include "frontend/model/layout_nodes.h"

#include <string.h>

#include "common/pool.h"

// --- Tree operations ---------------------------------------------------------------------------

VOID AppendChildNode(LAYOUT_NODE *Parent, LAYOUT_NODE *Child) {
  if (Parent == nullptr || Child == nullptr || Parent == Child) return;
  LAYOUT_NODE *Last = Parent->FirstChild;
  while (Last != nullptr && Last->Next != nullptr) Last = Last->Next;
  Child->Next = nullptr;
  Child->Previous = Last;
  Child->Parent = Parent;
  if (Last == nullptr) {
    Parent->FirstChild = Child;
  } else {
    Last->Next = Child;
  }
}

VOID RemoveChildNode(LAYOUT_NODE *Parent, LAYOUT_NODE *Child) {
  if (Parent == nullptr || Child == nullptr) return;
  LAYOUT_NODE *Walk = Parent->FirstChild;
  while (Walk != nullptr && Walk != Child) Walk = Walk->Next;
  if (Walk == nullptr) return;  // not one of the parent's children
  if (Parent->FirstChild == Child) {
    Parent->FirstChild = Child->Previous != nullptr ? Child->Previous : Child->Next;
  }
  if (Child->Previous != nullptr) Child->Previous->Next = Child->Next;
  if (Child->Next != nullptr) Child->Next->Previous = Child->Previous;
  Child->Parent = nullptr;
  Child->Next = nullptr;
  Child->Previous = nullptr;
}

static LAYOUT_NODE *FindInDescendants(LAYOUT_NODE *Node, INT32 Key) {
  for (LAYOUT_NODE *Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    if (Child->NodeKey == Key) return Child;
    LAYOUT_NODE *Found = FindInDescendants(Child, Key);
    if (Found != nullptr) return Found;
  }
  return nullptr;
}

LAYOUT_NODE *FindNodeById(LAYOUT_NODE *Node, INT32 Key) {
  if (Node == nullptr) return nullptr;
  return FindInDescendants(Node, Key);
}

LAYOUT_NODE *FindNodeByBinding(const NODE_DESCRIPTOR *Descriptor, LAYOUT_NODE *Node) {
  if (Node == nullptr) return nullptr;
  if (Node->Descriptor == Descriptor) return Node;
  for (LAYOUT_NODE *Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    LAYOUT_NODE *Found = FindNodeByBinding(Descriptor, Child);
    if (Found != nullptr) return Found;
  }
  return nullptr;
}

// --- Nodes, descriptors and what they own ---------------------------------------------------

LAYOUT_NODE *AllocateLayoutNode(UINT32 NodeType, INT32 NodeKey) {
  LAYOUT_NODE *Node = (LAYOUT_NODE *)AllocateZeroedPoolBuffer(sizeof(LAYOUT_NODE));
  if (Node == nullptr) return nullptr;
  Node->Descriptor = NODE_NO_DESCRIPTOR;
  Node->NodeType = NodeType;
  Node->NodeKey = NodeKey;
  Node->SingleAllocation = 1;
  return Node;
}

NODE_DESCRIPTOR *AllocateNodeDescriptor(UINT32 Kind, UINT32 ItemKind, VOID *Data) {
  NODE_DESCRIPTOR *Descriptor = (NODE_DESCRIPTOR *)AllocateZeroedPoolBuffer(sizeof(NODE_DESCRIPTOR));
  if (Descriptor == nullptr) return nullptr;
  Descriptor->Kind = Kind;
  Descriptor->ItemKind = ItemKind;
  Descriptor->Data = Data;
  return Descriptor;
}

// Descriptors of the engine-bound rows of the message box and the value edit popup belong
// to the rows they were copied from, not to the node that shows them.
#define ROW_ID_BORROWED_DESCRIPTOR 21
#define ITEM_KIND_BORROWED_DESCRIPTOR 0x10141

static VOID FreeDescriptor(NODE_DESCRIPTOR *Descriptor) {
  if (Descriptor->OptionList != nullptr) {
    FreeAndNullPointer(&Descriptor->OptionList->Options);
    FreeAndNullPointer(&Descriptor->OptionList);
  }
  FreeAndNullPointer(&Descriptor->CachedValue);
  // A descriptor bound to the engine points into the form model, which it does not own;
  // only an owned record, or a control copy made for this descriptor, goes with it.
  if (Descriptor->Kind == NODE_KIND_OWNED || Descriptor->OwnsControlCopy) {
    FreeAndNullPointer(&Descriptor->Data);
  }
  FreePoolBuffer(Descriptor);
}

// What one node owns, without its children: its property list and (unless borrowed) its
// descriptor; the widget link is forgotten.
static VOID ReleaseNodeOwned(LAYOUT_NODE *Node) {
  if (Node->Properties != nullptr) FreePropertyList(&Node->Properties);
  if (NodeHasDescriptor(Node) && Node->RowId != ROW_ID_BORROWED_DESCRIPTOR &&
      Node->Descriptor->ItemKind != ITEM_KIND_BORROWED_DESCRIPTOR) {
    FreeDescriptor(Node->Descriptor);
    Node->Descriptor = NODE_NO_DESCRIPTOR;
  }
  Node->Widget = nullptr;
}

VOID DestroyLayoutTree(LAYOUT_NODE *Node) {
  if (Node == nullptr) return;
  LAYOUT_NODE *Child = Node->FirstChild;
  while (Child != nullptr) {
    LAYOUT_NODE *Next = Child->Next;
    DestroyLayoutTree(Child);
    Child = Next;
  }
  ReleaseNodeOwned(Node);
}

static VOID FreeNodesBelow(LAYOUT_NODE *Node) {
  LAYOUT_NODE *Child = Node->FirstChild;
  while (Child != nullptr) {
    LAYOUT_NODE *Next = Child->Next;
    FreeNodesBelow(Child);
    ReleaseNodeOwned(Child);
    if (Child->SingleAllocation) FreePoolBuffer(Child);
    Child = Next;
  }
  Node->FirstChild = nullptr;
}

VOID FreeLayoutTree(LAYOUT_NODE *Node) {
  if (Node == nullptr) return;
  // A subtree taken from a living tree must not leave its parent pointing at freed nodes.
  if (Node->Parent != nullptr) RemoveChildNode(Node->Parent, Node);
  FreeNodesBelow(Node);
  ReleaseNodeOwned(Node);
  if (Node->SingleAllocation) FreePoolBuffer(Node);
}

// --- Property lists --------------------------------------------------------------------------

// A property list ends at a null link, and also at a record whose code is 0 or the pool's
// fill pattern of freed memory: such a record was never made by this list's appends.
#define PROPERTY_FREED_PATTERN 0xAFAFAFAFu

EFI_STATUS AppendWidgetPropertyToList(WIDGET_PROPERTY **Head, UINT32 Code, UINT16 Length, const VOID *Value) {
  // Code 0 ends a list's walk: a record holding it could never be freed.
  if (Code == 0 || Code == PROPERTY_FREED_PATTERN) return EFI_INVALID_PARAMETER;
  return AppendWidgetProperty(Head, Code, Length, Value);
}

VOID FreePropertyList(WIDGET_PROPERTY **Head) {
  if (Head == nullptr) return;
  WIDGET_PROPERTY *Record = *Head;
  while (Record != nullptr && Record->Id != 0 && Record->Id != PROPERTY_FREED_PATTERN) {
    WIDGET_PROPERTY *Next = Record->Next;
    FreePoolBuffer(Record);
    Record = Next;
  }
  *Head = nullptr;
}

typedef struct {
  UINT16 First;
  UINT16 Last;
} CODE_RANGE;

static BOOLEAN CodeInRanges(UINT32 Code, const CODE_RANGE *Ranges, UINTN Count) {
  for (UINTN i = 0; i < Count; i++) {
    if (Code >= Ranges[i].First && Code <= Ranges[i].Last) return TRUE;
  }
  return FALSE;
}

#define RANGES(Array) Array, sizeof(Array) / sizeof(Array[0])

static const CODE_RANGE kHorizontalSigned[] = {{301, 301}, {322, 322}, {333, 334}};
static const CODE_RANGE kHorizontalUnsigned[] = {{303, 303}, {350, 351}, {362, 365}, {402, 404},
                                                 {513, 513}, {527, 527}, {537, 537}};
static const CODE_RANGE kVerticalSigned[] = {{302, 302}, {323, 323}};
static const CODE_RANGE kVerticalUnsigned[] = {{304, 304}, {310, 310}, {512, 512}, {528, 528}, {538, 538}};
static const CODE_RANGE kCopy4[] = {{305, 306}, {314, 317}, {336, 347}, {389, 389},  {397, 397},
                                    {407, 407}, {517, 518}, {1000, 1024}};
static const CODE_RANGE kCopy16[] = {{309, 309}, {313, 313}, {324, 324}, {326, 327}, {367, 368},
                                     {370, 371}, {377, 379}, {381, 381}, {501, 510}, {514, 516},
                                     {519, 526}, {529, 536}, {539, 548}, {559, 561}, {565, 571},
                                     {573, 581}};
static const CODE_RANGE kCopy1[] = {{312, 312}, {328, 332}, {335, 335}, {348, 349}, {352, 355},
                                    {366, 366}, {388, 388}, {390, 395}, {398, 401}, {405, 406},
                                    {408, 409}};
static const CODE_RANGE kCopy8[] = {{356, 361}, {387, 387}};
static const CODE_RANGE kCopy2[] = {{372, 373}, {375, 376}, {382, 386}, {549, 558},
                                    {562, 564}, {582, 597}, {599, 605}};

#define PROPERTY_SCALE_NONE 0
#define PROPERTY_SCALE_HORIZONTAL 1
#define PROPERTY_SCALE_VERTICAL 2

UINT32 PropertyCodeStorage(UINT32 Code, UINT32 *Scale, BOOLEAN *Signed) {
  UINT32 LocalScale = PROPERTY_SCALE_NONE;
  BOOLEAN LocalSigned = FALSE;
  UINT32 Bytes = 0;
  if (CodeInRanges(Code, RANGES(kHorizontalSigned))) {
    LocalScale = PROPERTY_SCALE_HORIZONTAL;
    LocalSigned = TRUE;
    Bytes = 4;
  } else if (CodeInRanges(Code, RANGES(kHorizontalUnsigned))) {
    LocalScale = PROPERTY_SCALE_HORIZONTAL;
    Bytes = 4;
  } else if (CodeInRanges(Code, RANGES(kVerticalSigned))) {
    LocalScale = PROPERTY_SCALE_VERTICAL;
    LocalSigned = TRUE;
    Bytes = 4;
  } else if (CodeInRanges(Code, RANGES(kVerticalUnsigned))) {
    LocalScale = PROPERTY_SCALE_VERTICAL;
    Bytes = 4;
  } else if (CodeInRanges(Code, RANGES(kCopy4))) {
    Bytes = 4;
  } else if (CodeInRanges(Code, RANGES(kCopy16))) {
    Bytes = 16;
  } else if (CodeInRanges(Code, RANGES(kCopy1))) {
    Bytes = 1;
  } else if (CodeInRanges(Code, RANGES(kCopy8))) {
    Bytes = 8;
  } else if (CodeInRanges(Code, RANGES(kCopy2))) {
    Bytes = 2;
  }
  if (Scale != nullptr) *Scale = LocalScale;
  if (Signed != nullptr) *Signed = LocalSigned;
  return Bytes;
}

// The design-space value times the factor, truncated toward zero; a product outside the
// 32-bit range stops at its end (a float beyond it has no integer value).
static UINT32 ScaleDesignValue(UINT32 Raw, float Factor, BOOLEAN Signed) {
  if (Signed) {
    float Product = (float)(INT32)Raw * Factor;
    if (!(Product > -2147483648.0f)) return (UINT32)INT32_MIN;  // NaN lands here too
    if (Product >= 2147483648.0f) return (UINT32)INT32_MAX;
    return (UINT32)(INT32)Product;
  }
  float Product = (float)Raw * Factor;
  if (!(Product > 0.0f)) return 0;
  if (Product >= 4294967296.0f) return UINT32_MAX;
  return (UINT32)Product;
}

// Builds the node's list from its table rows (Row is its first row).
static VOID RebuildPropertyList(LAYOUT_NODE *Node, const PROPERTY_TABLE_ROW *Row) {
  FreePropertyList(&Node->Properties);
  for (; Row->PropertyCode != 0; Row++) {
    UINT32 Scale = PROPERTY_SCALE_NONE;
    BOOLEAN Signed = FALSE;
    UINT32 Bytes = PropertyCodeStorage(Row->PropertyCode, &Scale, &Signed);
    if (Bytes == 0) continue;
    if (Scale == PROPERTY_SCALE_NONE) {
      AppendWidgetPropertyToList(&Node->Properties, Row->PropertyCode, (UINT16)Bytes, Row->Value);
      continue;
    }
    UINT32 Raw = 0;
    memcpy(&Raw, Row->Value, sizeof(Raw));
    float Factor = Scale == PROPERTY_SCALE_HORIZONTAL ? gScaleX : gScaleY;
    UINT32 Scaled = ScaleDesignValue(Raw, Factor, Signed);
    AppendWidgetPropertyToList(&Node->Properties, Row->PropertyCode, sizeof(Scaled), &Scaled);
  }
}

VOID ApplyPropertyTable(LAYOUT_NODE *Node, const PROPERTY_TABLE_ROW *Table) {
  if (Node == nullptr) return;
  Node->PendingLevel = NODE_UPDATE_CONTENT;
  if (Table != nullptr) {
    const PROPERTY_TABLE_ROW *Row = Table;
    while (Row->NodeKey != 0 && (INT32)Row->NodeKey != Node->NodeKey) Row++;
    if (Row->NodeKey != 0) RebuildPropertyList(Node, Row);
  }
  for (LAYOUT_NODE *Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    ApplyPropertyTable(Child, Table);
  }
}

// --- Static page tables ----------------------------------------------------------------------

EFI_STATUS RemoveItemsByIdList(PAGE_ROW *Rows, UINT32 *Count, const UINT32 *Ids, UINT32 IdCount) {
  if (Rows == nullptr || Count == nullptr || *Count == 0) return EFI_UNSUPPORTED;
  if (Ids == nullptr) IdCount = 0;
  UINT32 OldCount = *Count;
  for (UINT32 k = 0; k < IdCount; k++) {
    for (UINT32 i = 0; i < OldCount - 1 && Rows[i].RowId != 0; i++) {
      if (Rows[i].RowId != Ids[k]) continue;
      UINT32 End = i;
      while (End < OldCount - 1 && Rows[End].RowId != 0) {
        Rows[End] = Rows[End + 1];
        End++;
      }
      for (UINT32 r = End; r < OldCount; r++) {
        if (Rows[r].RowId != 0) memset(&Rows[r], 0, sizeof(Rows[r]));
      }
    }
  }
  UINT32 Used = 0;
  while (Used < OldCount && Rows[Used].RowId != 0) Used++;
  // The end row counts; a table that had none inside its count keeps its count, so that
  // no reader goes past the rows it was given.
  *Count = Used < OldCount ? Used + 1 : OldCount;
  return EFI_SUCCESS;
}

static LAYOUT_NODE *FindBuiltRow(LAYOUT_NODE *Nodes, UINT32 Built, UINT32 RowId) {
  for (UINT32 i = 0; i < Built; i++) {
    if (Nodes[i].RowId == RowId) return &Nodes[i];
  }
  return nullptr;
}

static BOOLEAN IsAncestorOrSelf(const LAYOUT_NODE *Candidate, const LAYOUT_NODE *Node) {
  for (const LAYOUT_NODE *Walk = Node; Walk != nullptr; Walk = Walk->Parent) {
    if (Walk == Candidate) return TRUE;
  }
  return FALSE;
}

static VOID FreeBuiltRows(LAYOUT_NODE *Nodes, UINT32 Built) {
  for (UINT32 i = 0; i < Built; i++) {
    Nodes[i].FirstChild = nullptr;  // each node is released on its own below
    ReleaseNodeOwned(&Nodes[i]);
    memset(&Nodes[i], 0, sizeof(Nodes[i]));
    Nodes[i].Descriptor = NODE_NO_DESCRIPTOR;
  }
}

LAYOUT_NODE *BuildPageFromRows(LAYOUT_NODE *Nodes, UINT32 Count, const PAGE_ROW *Rows,
                               const PROPERTY_TABLE_ROW *Table) {
  if (Nodes == nullptr || Rows == nullptr || Count == 0) return nullptr;
  UINT32 Built = 0;
  for (; Built < Count && Rows[Built].RowId != 0; Built++) {
    const PAGE_ROW *Row = &Rows[Built];
    LAYOUT_NODE *Node = &Nodes[Built];
    memset(Node, 0, sizeof(*Node));
    Node->Descriptor = NODE_NO_DESCRIPTOR;
    NODE_TEXT_DATA *Text = (NODE_TEXT_DATA *)AllocateZeroedPoolBuffer(sizeof(NODE_TEXT_DATA));
    NODE_DESCRIPTOR *Descriptor =
        Text != nullptr ? AllocateNodeDescriptor(NODE_KIND_OWNED, ITEM_KIND_STATIC_TEXT, Text) : nullptr;
    if (Descriptor == nullptr) {
      FreePoolBuffer(Text);
      FreeBuiltRows(Nodes, Built);
      return nullptr;
    }
    Text->StringId = Row->StringId;
    Text->Value = Row->Value;
    Node->Descriptor = Descriptor;
    Node->ValueKind = Row->ValueKind;
    Node->NodeType = Row->NodeType;
    Node->RowId = Row->RowId;
    Node->NodeKey = (INT32)Row->NodeKey;
    Node->Selectable = Row->Value != 0;
    Node->PendingLevel = NODE_UPDATE_CONTENT;
  }

  // Links in table order, so that children keep the order of their rows. A row whose
  // parent row was not built, whose link would close a loop, or a second root row makes
  // the table unusable: the rows outside the root's tree would never be freed.
  LAYOUT_NODE *Root = nullptr;
  for (UINT32 i = 0; i < Built; i++) {
    LAYOUT_NODE *Node = &Nodes[i];
    if (Rows[i].ParentRowId == 0) {
      if (Root != nullptr) {
        FreeBuiltRows(Nodes, Built);
        return nullptr;
      }
      Root = Node;
      continue;
    }
    LAYOUT_NODE *Parent = FindBuiltRow(Nodes, Built, Rows[i].ParentRowId);
    if (Parent == nullptr || IsAncestorOrSelf(Node, Parent)) {
      FreeBuiltRows(Nodes, Built);
      return nullptr;
    }
    AppendChildNode(Parent, Node);
  }
  if (Root == nullptr) {
    FreeBuiltRows(Nodes, Built);
    return nullptr;
  }
  ApplyPropertyTable(Root, Table);
  return Root;
}
