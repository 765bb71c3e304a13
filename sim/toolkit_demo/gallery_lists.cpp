// The gallery's list and tree screens.
//
// The list screen: a vertical list container of forty push-button rows, "Row 1" to
// "Row 40". UP and DOWN move the focus row by row, PGUP and PGDN by a page, HOME and END
// to the ends; the wheel, a drag, a fling and the scroll bar's thumb move the rows with
// the pointer.
//
// The tree screen: tree nodes inside a vertical list. RIGHT unfolds the focused node and
// LEFT folds it (a click on a node's arrow does either); UP and DOWN walk the visible
// nodes across levels; "Expand all" and "Collapse all" fold or unfold every node.
#include "sim/toolkit_demo/gallery.h"

#include "toolkit/data_items.h"
#include "toolkit/widgets/push_button.h"
#include "toolkit/widgets/tree_node.h"
#include "toolkit/widgets/vertical_list.h"

namespace {

#define TEXT_COLOUR 0xFFF0F0F0u
#define LIST_COLOUR 0xFF263248u
#define LIST_ROWS 40

// A vertical list container at the design geometry with a start offset and gap between
// rows; null when the pool is exhausted.
CVerticalListContainer *AddList(CWidget *Panel, INT32 X, INT32 Y, INT32 Width, INT32 Height) {
  CVerticalListContainer *List = new CVerticalListContainer(Panel);
  if (List == nullptr) return nullptr;
  if (List->Widget == nullptr) {
    List->DeletingDestructor(1);
    return nullptr;
  }
  PROPERTY_RECORD *Properties = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  GalleryAppendU32(&Properties, PROP_X, (UINT32)GalleryX(X), &Status);
  GalleryAppendU32(&Properties, PROP_Y, (UINT32)GalleryY(Y), &Status);
  GalleryAppendU32(&Properties, PROP_WIDTH, (UINT32)GalleryX(Width), &Status);
  GalleryAppendU32(&Properties, PROP_HEIGHT, (UINT32)GalleryY(Height), &Status);
  GalleryAppendU32(&Properties, PROP_BACKGROUND_COLOR, LIST_COLOUR, &Status);
  GalleryAppendU32(&Properties, PROP_LIST_MARGIN, 4, &Status);
  GalleryAppendU32(&Properties, PROP_LIST_GAP, 4, &Status);
  if (EFI_ERROR(Status) || !GalleryKeepProperties(Properties)) {
    if (EFI_ERROR(Status)) FreeWidgetProperties(&Properties);
    List->SetWidget(nullptr);
    return nullptr;
  }
  List->ApplyProperties(Properties);
  List->Widget->SetHasContent(1);
  // The visual widget holds the list from here on.
  List->SetWidget(nullptr);
  return List;
}

VOID MakeRowName(CHAR16 *Name, UINT32 Number) {
  const CHAR16 Prefix[] = u"Row ";
  UINT32 At = 0;
  for (; Prefix[At] != 0; At++) Name[At] = Prefix[At];
  if (Number >= 10) Name[At++] = (CHAR16)(u'0' + Number / 10);
  Name[At++] = (CHAR16)(u'0' + Number % 10);
  Name[At] = 0;
}

// --- The tree ------------------------------------------------------------------------------

typedef struct {
  const CHAR16 *Title;
  INT32 Parent;  // index of the parent node in the table, -1 for a top-level node
  UINT8 Expandable;
} TREE_SAMPLE;

const TREE_SAMPLE kTree[] = {
    {u"Storage", -1, 1},      {u"SATA port 0", 0, 0}, {u"SATA port 1", 0, 0}, {u"M.2 slot", 0, 0},
    {u"Devices", -1, 1},      {u"USB", 4, 1},         {u"USB port 1", 5, 0},  {u"USB port 2", 5, 0},
    {u"Network adapter", 4, 0}, {u"Fans", -1, 0},
};
#define TREE_NODES (sizeof(kTree) / sizeof(kTree[0]))

// The tree's list, which "Expand all" and "Collapse all" broadcast over.
CWidget *gTreeList = nullptr;
UINT32 gExpandBinding[2] = {0, 0x4558};
UINT32 gCollapseBinding[2] = {0, 0x434C};

VOID OnFoldAll(VOID *Binding, INT32 *EventCode, VOID *Data) {
  if (EventCode == nullptr || *EventCode != WIDGET_EVENT_ACTIVATE || gTreeList == nullptr) return;
  if (Binding == gExpandBinding) gTreeList->BroadcastCommand(CMD_EXPAND);
  if (Binding == gCollapseBinding) gTreeList->BroadcastCommand(CMD_COLLAPSE);
}

CTreeNodeContainer *AddTreeNode(CWidget *Parent, INT32 Width, const TREE_SAMPLE &Sample) {
  CTreeNodeContainer *Node = new CTreeNodeContainer(Parent);
  if (Node == nullptr) return nullptr;
  if (Node->Widget == nullptr) {
    Node->DeletingDestructor(1);
    return nullptr;
  }
  PROPERTY_RECORD *Properties = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  // The node's height follows its title and its unfolded children.
  GalleryAppendFlag(&Properties, PROP_AUTO_HEIGHT, 1, &Status);
  GalleryAppendFlag(&Properties, PROP_TREE_EXPANDABLE, Sample.Expandable, &Status);
  // The title sizes itself to its text, right of the arrow.
  GalleryAppendFlag(&Properties, PROP_TREE_TITLE_AUTO_SIZE, 1, &Status);
  GalleryAppendU32(&Properties, PROP_TREE_TITLE_X, (UINT32)GalleryX(24), &Status);
  // The expand-all picture on a folded node, the collapse-all picture on an unfolded one.
  GalleryAppendU16(&Properties, PROP_TREE_COLLAPSED_ICON, 522, &Status);
  GalleryAppendU16(&Properties, PROP_TREE_EXPANDED_ICON, 525, &Status);
  CHAR16 *Title = nullptr;
  UINTN Units = 0;
  while (Sample.Title[Units] != 0) Units++;
  if (!EFI_ERROR(Status)) {
    Title = (CHAR16 *)AllocateCopyPool((Units + 1) * sizeof(CHAR16), Sample.Title);
    if (Title == nullptr) Status = EFI_OUT_OF_RESOURCES;
  }
  if (EFI_ERROR(Status) || !GalleryKeepProperties(Properties)) {
    if (EFI_ERROR(Status)) FreeWidgetProperties(&Properties);
    FreePoolBuffer(Title);
    Node->SetWidget(nullptr);
    return nullptr;
  }
  Node->Widget->SetWidth(Width);
  Node->ApplyProperties(Properties);
  Node->SetValueKind(VALUE_KIND_TEXT);
  Node->SetValueText(Title, Units);
  Node->Widget->SetFocusable(1);
  Node->Widget->SetEnabled(1);
  // Nested nodes wait folded until their parent unfolds them.
  Node->SetState(WIDGET_STATE_NORMAL);
  Node->SetWidget(nullptr);
  return Node;
}

}  // namespace

EFI_STATUS BuildListScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen) {
  CWidget *Panel = Screen->Panel;
  if (GalleryAddLabel(Panel, 520, 0, 490, 24, u"UP, DOWN, PGUP, PGDN, HOME and END move the focus;", TEXT_COLOUR,
                      16) == nullptr ||
      GalleryAddLabel(Panel, 520, 26, 490, 24, u"the wheel, a drag, a fling and the thumb scroll.", TEXT_COLOUR,
                      16) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CVerticalListContainer *List = AddList(Panel, 16, 0, 480, 560);
  if (List == nullptr) return EFI_OUT_OF_RESOURCES;
  CWidget *Rows = List->GetChildParent();
  if (Rows == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINT32 i = 0; i < LIST_ROWS; i++) {
    CHAR16 *Name = Gallery->State.RowNames[i];
    MakeRowName(Name, i + 1);
    if (GalleryAddButton(Rows, Screen, 0, 0, 440, 40, Name, Name, BUTTON_LAYOUT_TEXT, 0) == nullptr)
      return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

EFI_STATUS BuildTreeScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen) {
  CWidget *Panel = Screen->Panel;
  if (GalleryAddLabel(Panel, 520, 0, 490, 24, u"RIGHT unfolds a node, LEFT folds it;", TEXT_COLOUR, 16) == nullptr ||
      GalleryAddLabel(Panel, 520, 26, 490, 24, u"UP and DOWN walk the visible nodes.", TEXT_COLOUR, 16) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CVerticalListContainer *List = AddList(Panel, 16, 0, 480, 420);
  if (List == nullptr) return EFI_OUT_OF_RESOURCES;
  gTreeList = List->Widget;
  CWidget *Rows = List->GetChildParent();
  if (Rows == nullptr) return EFI_OUT_OF_RESOURCES;
  CTreeNodeContainer *Nodes[TREE_NODES] = {};
  for (UINT32 i = 0; i < TREE_NODES; i++) {
    const TREE_SAMPLE &Sample = kTree[i];
    CWidget *Parent = Sample.Parent < 0 ? Rows : Nodes[Sample.Parent]->GetChildParent();
    if (Parent == nullptr) return EFI_OUT_OF_RESOURCES;
    INT32 Depth = 0;
    for (INT32 p = Sample.Parent; p >= 0; p = kTree[p].Parent) Depth++;
    Nodes[i] = AddTreeNode(Parent, GalleryX(440) - Depth * TREE_NODE_INDENT, Sample);
    if (Nodes[i] == nullptr) return EFI_OUT_OF_RESOURCES;
    GalleryAddFocusTarget(Screen, Nodes[i]->Widget, Sample.Title);
  }
  CPushButton *Expand =
      GalleryAddButton(Panel, Screen, 520, 80, 220, 48, u"Expand all", u"Expand all", BUTTON_LAYOUT_ICON_LEFT, 522);
  CPushButton *Collapse = GalleryAddButton(Panel, Screen, 760, 80, 220, 48, u"Collapse all", u"Collapse all",
                                           BUTTON_LAYOUT_ICON_LEFT, 525);
  if (Expand == nullptr || Collapse == nullptr) return EFI_OUT_OF_RESOURCES;
  Expand->SetBinding(gExpandBinding);
  Expand->SetActivateCallback(OnFoldAll);
  Collapse->SetBinding(gCollapseBinding);
  Collapse->SetActivateCallback(OnFoldAll);
  return EFI_SUCCESS;
}
