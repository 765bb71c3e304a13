// The page model of the graphical setup: every page is a tree of layout nodes. A node says
// which widget class shows it (its node type), what it shows (its descriptor: bound to an
// engine control or page, or owning a record of its own), how it looks (its property list,
// from the page's property table) and how much of it must be brought up to date (its
// pending-update level). Widgets are made from the tree by one factory and can be discarded
// and made again at any time while the tree lives on.
#pragma once

#include "toolkit/widget.h"
#include "toolkit/widgets/node_types.h"
#include "toolkit/widgets/widget_base.h"
#include "uefi/uefi.h"

// --- Descriptor kinds ------------------------------------------------------------------------
#define NODE_KIND_CONTROL 4096  // bound to the engine's form model (CONTROL_INFO or PAGE_INFO)
#define NODE_KIND_OWNED 4097    // owns its data record (usually a NODE_TEXT_DATA)

// --- The framework's item kinds --------------------------------------------------------------
// Bound to the engine (NODE_KIND_CONTROL):
#define ITEM_KIND_CONTROL_PROMPT 0x10000
#define ITEM_KIND_CONTROL_HELP 0x10001
#define ITEM_KIND_CONTROL_VALUE 0x10002
#define ITEM_KIND_MEMORY_READOUT 0x10005
#define ITEM_KIND_FORM_ROW 0x10010        // a form row bound to an engine page (PAGE_INFO)
#define ITEM_KIND_FORM_CONTROLS 0x10011   // a form row's control list (the same page)
#define ITEM_KIND_CONTROL_ROW_GROUP 0x10012
// Owned (NODE_KIND_OWNED):
#define ITEM_KIND_ADVANCED_PAGE 0x10014   // the advanced mode page (its tab item)
#define ITEM_KIND_STATIC_TEXT 0x10030     // static text by string id
#define ITEM_KIND_SELECTABLE_FRAME 0x10100
#define ITEM_KIND_FAVORITE 0x41001        // first of the feature items 0x41001-0x41008

// --- Node keys of control rows ---------------------------------------------------------------
#define NODE_KEY_ROW_GROUP 0x10000
#define NODE_KEY_PROMPT 0x10001
#define NODE_KEY_SUBMENU 0x10002
#define NODE_KEY_CHECKBOX_VALUE 0x10004
#define NODE_KEY_SUBTITLE 0x10005
#define NODE_KEY_TEXT_PROMPT 0x10006
#define NODE_KEY_TEXT_VALUE 0x10007
#define NODE_KEY_CHECKBOX_PROMPT 0x10009
#define NODE_KEY_ONE_OF_VALUE 0x1000A
#define NODE_KEY_ONE_OF_PROMPT 0x1000B
#define NODE_KEY_PASSWORD_VALUE 0x1000C
#define NODE_KEY_DATE_VALUE 0x1000F
#define NODE_KEY_TIME_VALUE 0x10010
#define NODE_KEY_EDIT_VALUE 0x10012  // numeric and string values

// --- Pending-update levels (raising never lowers) --------------------------------------------
#define NODE_UPDATE_NONE 0
#define NODE_UPDATE_STATE 1
#define NODE_UPDATE_TEXT 2     // text, then state
#define NODE_UPDATE_CONTENT 4  // data item, text, focusability, state
#define NODE_UPDATE_REBUILD 8  // the subtree's widgets made again

// --- Display states --------------------------------------------------------------------------
#define DISPLAY_STATE_NORMAL 0
#define DISPLAY_STATE_GRAYED 1
#define DISPLAY_STATE_HIDDEN 2

// The value that stands for "no descriptor" in a node.
#define NODE_NO_DESCRIPTOR ((NODE_DESCRIPTOR *)~(UINTN)0)

// --- One-of option lists ---------------------------------------------------------------------
typedef struct {
  UINT16 StringId;
  UINT64 Value;
} ONE_OF_OPTION;

typedef struct {
  UINT16 Count;
  ONE_OF_OPTION *Options;  // Count entries (pool)
  UINT64 HiiHandle;        // the control's package
} ONE_OF_OPTION_LIST;

struct _NODE_DESCRIPTOR;
// A control-row group's row callback: (descriptor, event data, 32, event record).
typedef VOID (*NODE_ROW_CALLBACK)(struct _NODE_DESCRIPTOR *Descriptor, VOID *EventData, UINT32 Size,
                                  INT32 *EventRecord);

typedef struct _NODE_DESCRIPTOR {
  UINT32 Kind;       // NODE_KIND_*
  UINT32 ItemKind;
  ONE_OF_OPTION_LIST *OptionList;  // one-of values: the control's options (owned)
  VOID *Data;        // CONTROL_INFO or PAGE_INFO (control), or the owned record
  UINT8 DisplayState;
  VOID *CachedValue;     // the last value read for the node (owned)
  UINT32 CachedLength;   // bytes
  UINT8 LiveCountdown;   // page ticks left until the live refresh handles it; 0: never
  UINT8 LiveReload;      // what the countdown is reloaded with; 0: from the control
  NODE_ROW_CALLBACK RowCallback;
  UINT64 RememberedKeys[2];  // a form row: the control that showed its help last
  UINT16 PageIndex;          // the engine page a page-bound node stands for
  UINT16 FormId;
  // Not part of the record's listed fields: set when Data is a copy that the descriptor
  // owns although it is bound to the engine (the instances of special controls, whose
  // CONTROL_INFO and IFR scope are copied so that each can be edited).
  UINT8 OwnsControlCopy;
} NODE_DESCRIPTOR;

// The owned data of most static nodes.
typedef struct {
  UINT16 StringId;
  UINT64 Value;  // a callback, an index or a number, by item kind
} NODE_TEXT_DATA;

// A node's property list is the toolkit's own list of records.
typedef PROPERTY_RECORD WIDGET_PROPERTY;

typedef struct _LAYOUT_NODE {
  NODE_DESCRIPTOR *Descriptor;  // NODE_NO_DESCRIPTOR for none
  UINT32 ValueKind;             // VALUE_KIND_* handed to the widget with the value; 0: none
  UINT32 DataItemKind;          // DATA_ITEM_* of the widget's data item; 0: none
  UINT32 NodeType;              // NODE_TYPE_*
  // The widget: a CWidgetBase (an element), or for NODE_TYPE_VISUAL a bare CWidget. Use
  // NodeWidgetBase and NodeVisual to reach it.
  VOID *Widget;
  WIDGET_PROPERTY *Properties;
  UINT8 PendingLevel;
  UINT8 Selectable;
  INT32 NodeKey;
  UINT32 RowId;
  struct _LAYOUT_NODE *Parent;
  struct _LAYOUT_NODE *FirstChild;
  struct _LAYOUT_NODE *Next;
  struct _LAYOUT_NODE *Previous;
  // Not part of the record's listed fields: set when the node was allocated on its own
  // (rows built from engine controls), so that FreeLayoutTree frees it; nodes of a page's
  // node array are freed with the array.
  UINT8 SingleAllocation;
} LAYOUT_NODE;

// A static page table: one row per node, ended by a row whose row id is 0.
typedef struct {
  UINT64 Value;       // value or callback; non-zero makes the node selectable
  UINT16 StringId;
  UINT32 ValueKind;
  UINT32 NodeType;
  UINT32 ParentRowId; // 0 for the page's root row
  UINT32 RowId;
  UINT32 NodeKey;
} PAGE_ROW;

// A page's property table: the rows of one node follow each other and end with a row whose
// property code is 0; the table ends with a row whose node key is 0.
typedef struct {
  UINT32 NodeKey;
  UINT32 PropertyCode;
  UINT8 Value[16];
} PROPERTY_TABLE_ROW;

// Rows of a page's property table: a value of 4, 2 or 1 bytes (little endian), the row that
// ends a node's rows, and a node's position and size.
#define PROP4(key, code, value)                                                              \
  {(UINT32)(key), (UINT32)(code),                                                            \
   {(UINT8)((UINT32)(value)), (UINT8)((UINT32)(value) >> 8), (UINT8)((UINT32)(value) >> 16), \
    (UINT8)((UINT32)(value) >> 24)}}
#define PROP2(key, code, value) {(UINT32)(key), (UINT32)(code), {(UINT8)((UINT32)(value)), (UINT8)((UINT32)(value) >> 8)}}
#define PROP1(key, code, value) {(UINT32)(key), (UINT32)(code), {(UINT8)(value)}}
#define PROP_END(key) {(UINT32)(key), 0, {0}}
#define GEOMETRY(key, x, y, w, h) \
  PROP4(key, PROP_X, x), PROP4(key, PROP_Y, y), PROP4(key, PROP_WIDTH, w), PROP4(key, PROP_HEIGHT, h)

static inline BOOLEAN NodeHasDescriptor(const LAYOUT_NODE *Node) {
  return Node != nullptr && Node->Descriptor != nullptr && Node->Descriptor != NODE_NO_DESCRIPTOR;
}
// The node's element widget; null for none and for NODE_TYPE_VISUAL.
static inline CWidgetBase *NodeWidgetBase(const LAYOUT_NODE *Node) {
  if (Node == nullptr || Node->Widget == nullptr || Node->NodeType == NODE_TYPE_VISUAL) return nullptr;
  return (CWidgetBase *)Node->Widget;
}
// The node's visual widget (the element's widget, or the bare widget itself); null for none.
static inline CWidget *NodeVisual(const LAYOUT_NODE *Node) {
  if (Node == nullptr || Node->Widget == nullptr) return nullptr;
  if (Node->NodeType == NODE_TYPE_VISUAL) return (CWidget *)Node->Widget;
  return ((CWidgetBase *)Node->Widget)->Widget;
}
// Raises a node's pending level to at least Level.
static inline VOID RaiseNodeLevel(LAYOUT_NODE *Node, UINT8 Level) {
  if (Node != nullptr && Node->PendingLevel < Level) Node->PendingLevel = Level;
}
// A page's 32-bit identity: the low 32 bits of its descriptor's address.
static inline UINT32 PageIdentity(const LAYOUT_NODE *Node) {
  return (UINT32)(UINTN)(Node ? Node->Descriptor : nullptr);
}

// --- The factory ------------------------------------------------------------------------------
// Makes the class of the node's type as a child of Parent; null for an unknown type, 1014 or
// a failed allocation. The node holds the one reference left.
VOID *CreateNodeWidget(LAYOUT_NODE *Node, CWidget *Parent);
// Makes the widgets of a subtree that do not exist yet; returns the last one made.
VOID *CreateNodeWidgets(LAYOUT_NODE *Node);
#define NODE_STEP_INIT 1     // InitNodeWidget
#define NODE_STEP_CONTENT 2  // UpdateNodeContent
// Runs one set-up step over a subtree in pre-order (visual nodes are skipped, their
// children visited).
VOID ApplyNodeWidgetStep(LAYOUT_NODE *Node, UINT32 Step);
// Takes the node's visual out of its parent widget and forgets the widget pointers of the
// whole subtree (the widgets go with the visual tree).
VOID DestroyNodeWidgets(LAYOUT_NODE *Node);
VOID ClearNodeWidgetPointers(LAYOUT_NODE *Node);

// --- Tree operations -------------------------------------------------------------------------
VOID AppendChildNode(LAYOUT_NODE *Parent, LAYOUT_NODE *Child);
VOID RemoveChildNode(LAYOUT_NODE *Parent, LAYOUT_NODE *Child);
// Pre-order over the node's descendants (not the node itself).
LAYOUT_NODE *FindNodeById(LAYOUT_NODE *Node, INT32 Key);
// Pre-order over the node and its descendants.
LAYOUT_NODE *FindNodeByBinding(const NODE_DESCRIPTOR *Descriptor, LAYOUT_NODE *Node);
// Frees what the tree below and at the node owns (property lists, descriptors with their
// owned data, option lists and cached values) and clears the widget links; the node records
// themselves stay (a page's node array is freed by its owner).
VOID DestroyLayoutTree(LAYOUT_NODE *Node);
// DestroyLayoutTree, then frees the records of the nodes that were allocated one by one.
VOID FreeLayoutTree(LAYOUT_NODE *Node);
// A zero-filled node allocated on its own (SingleAllocation set), with no descriptor.
LAYOUT_NODE *AllocateLayoutNode(UINT32 NodeType, INT32 NodeKey);
// A zero-filled descriptor of the kind and item kind.
NODE_DESCRIPTOR *AllocateNodeDescriptor(UINT32 Kind, UINT32 ItemKind, VOID *Data);

// --- Properties ------------------------------------------------------------------------------
EFI_STATUS AppendWidgetPropertyToList(WIDGET_PROPERTY **Head, UINT32 Code, UINT16 Length, const VOID *Value);
VOID ApplyPropertyTable(LAYOUT_NODE *Node, const PROPERTY_TABLE_ROW *Table);
VOID FreePropertyList(WIDGET_PROPERTY **Head);
// How ApplyPropertyTable stores a code: 0 not copied, else the byte count; Scale says 1 for
// the horizontal factor, 2 for the vertical one, 0 for none; Signed for the scaled signed
// codes.
UINT32 PropertyCodeStorage(UINT32 Code, UINT32 *Scale, BOOLEAN *Signed);

// --- Static page tables ----------------------------------------------------------------------
EFI_STATUS RemoveItemsByIdList(PAGE_ROW *Rows, UINT32 *Count, const UINT32 *Ids, UINT32 IdCount);
// Builds the nodes of a static table into Nodes (one per row before the end row, at most
// Count): each gets a NODE_KIND_OWNED descriptor of item kind ITEM_KIND_STATIC_TEXT owning a
// NODE_TEXT_DATA with the row's string id and value (page builders change the item kinds
// they need afterwards), the row's value kind, type, row id and key, selectable when the
// row's value is non-zero, and level 4; each is linked under the node of its parent row
// id, and the property table is applied to the root. Returns the root (the row whose
// parent row id is 0) or null.
LAYOUT_NODE *BuildPageFromRows(LAYOUT_NODE *Nodes, UINT32 Count, const PAGE_ROW *Rows,
                               const PROPERTY_TABLE_ROW *Table);

// --- Showing a page --------------------------------------------------------------------------
VOID ShowPageNode(LAYOUT_NODE *Page, NODE_DESCRIPTOR *Focus);
