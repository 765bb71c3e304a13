// The tree node container: a title row with arrow and hover icon, child nodes below it.
#include "toolkit/widgets/tree_node.h"

#include "common/pool.h"
#include "toolkit/event_loop.h"
#include "toolkit/image_cache.h"
#include "toolkit/offscreen_surface.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/widgets/vertical_list.h"

// The class tag's address, set as handler owner in the constructor, is what proves the type here,
// so the static_cast must stay behind that comparison. Widgets without a handler, and handlers of
// other classes such as the title's, give null.
CTreeNodeContainer *TreeNodeOf(CWidget *Widget) {
  if (Widget == nullptr || Widget->EventHandler == nullptr) return nullptr;
  if (Widget->EventHandler->Owner != (VOID *)&gTreeNodeContainerTag) return nullptr;
  return static_cast<CTreeNodeContainer *>(Widget->EventHandler);
}

// --- Tree layout -------------------------------------------------------------------------

CTreeLayout::CTreeLayout()
    : CListLayout(1),
      LeftMargin(0),
      TopMargin(0),
      ThirdMargin(0),
      ContentHeight(-1),
      ChildCount(0),
      CurrentIndex(-1) {}

CTreeLayout::~CTreeLayout() {}

// Like the other two margin setters, this only stores the value. Nothing moves until Layout runs,
// so ApplyProperties sets all the margins and the gap first and then lays out once.
VOID CTreeLayout::SetLeftMargin(INT32 Margin) {
  LeftMargin = Margin;
}

VOID CTreeLayout::SetTopMargin(INT32 Margin) {
  TopMargin = Margin;
}

VOID CTreeLayout::SetThirdMargin(INT32 Margin) {
  ThirdMargin = Margin;
}

// Stacks the visible children in sibling order, not in the order of the item array. LayingOut
// turns away a nested call that arrives while the positions are being set, so the flag must be
// cleared on the way out.
VOID CTreeLayout::Layout(CWidget *Widget) {
  if (Widget == nullptr || LayingOut) return;
  LayingOut = 1;
  INT32 Position = TopMargin;
  BOOLEAN Any = FALSE;
  INT32 Highest = 0, Lowest = 0;
  for (CWidget *Child = Widget->FirstChild; Child != nullptr; Child = Child->NextSibling) {
    // A skipped child takes neither height nor gap, which is how folded nodes give up their room.
    if (!Child->Visible || Child->ExcludeFromLayout) continue;
    if (Child->X != LeftMargin + TREE_NODE_INDENT) Child->SetX(LeftMargin + TREE_NODE_INDENT);
    if (Child->Y != Position) Child->SetY(Position);
    INT32 Top = Child->Y, Bottom = Child->Y + Child->Height;
    if (!Any || Top < Highest) Highest = Top;
    if (!Any || Bottom > Lowest) Lowest = Bottom;
    Any = TRUE;
    Position += Child->Height + Gap;
  }
  // With a top margin of 2, a gap of 3 and two children 23 high, the children sit at 2 and 28, so
  // the span is 51 - 2 = 49 and the result 49 + 4 = 53. The gap added after the last child is not
  // part of it. Without visible children, or when they span no height, the result is 0.
  ContentHeight = (Any && Lowest != Highest) ? Lowest - Highest + 2 * TopMargin : 0;
  LayingOut = 0;
}

// A child that is already an item is not added or counted twice, but the layout pass still runs.
VOID CTreeLayout::Attach(CWidget *Widget, CWidget *Child) {
  if (Child != nullptr && IndexOfItem(Child) < 0) {
    UINT16 Before = ItemCount;
    AppendItem(Child);
    // Counting only when the array really grew keeps ChildCount in step with the items if the
    // append did not take place.
    if (ItemCount != Before) ChildCount++;
  }
  Layout(Widget);
}

// Takes the child out by its index, then corrects the count and the remembered focus item. A
// widget that is not an item changes neither, yet the layout update is still requested.
VOID CTreeLayout::Detach(CWidget *Widget, CWidget *Child) {
  INT32 Index = IndexOfItem(Child);
  if (Index >= 0) {
    RemoveItemAt(Index);
    if (Index < ChildCount) ChildCount--;
    // The remembered item keeps pointing at the same widget, or at none when it went.
    if (CurrentIndex == Index) {
      CurrentIndex = -1;
    } else if (CurrentIndex > Index) {
      // Items behind the removed one move down by one: with CurrentIndex 3, removing item 1 leaves
      // the same widget at index 2.
      CurrentIndex--;
    }
  }
  if (Widget != nullptr) Widget->UpdateLayout(TRUE);
}

// --- Height listener ---------------------------------------------------------------------

CTreeNodeHeightUpdate::~CTreeNodeHeightUpdate() {
  // The node and its listener point at each other without counting, so whichever goes first clears
  // the other's pointer. The comparison leaves the node alone when it never adopted this listener,
  // as after a failed AddListener.
  if (Owner != nullptr && Owner->HeightUpdate == this) Owner->HeightUpdate = nullptr;
}

VOID CTreeNodeHeightUpdate::Handler() {
  if (Owner != nullptr) Owner->OnHeightChanged();
}

// --- Construction --------------------------------------------------------------------------

CTreeNodeContainer::CTreeNodeContainer(CWidget *Parent)
    : CWidgetBase(Parent),
      ChildContainer(nullptr),
      TreeLayout(nullptr),
      LastContentHeight(-1),
      TitleText(nullptr),
      Title(nullptr),
      Expandable(0),
      Expanded(0),
      LastIcon(nullptr),
      ExpandedIconId(0),
      CollapsedIconId(0),
      SpareIconId(0),
      HoverIconId(0),
      HoverZoneIconId(0),
      HiddenByState(0),
      InZone(0),
      HeightUpdate(nullptr) {
  // TreeNodeOf and the ancestor searches recognise a node by this tag, so it is set before the
  // early returns below. Those returns can leave ChildContainer, TreeLayout or Title null, which
  // is why the other methods test them.
  SetOwner((VOID *)&gTreeNodeContainerTag);
  if (Widget == nullptr || ContentWidget == nullptr) return;
  ContentWidget->SetClipChildren(1);
  // The layout is installed before the title is created in this container, so that the title can
  // become its first item.
  ChildContainer = CreateWidget(ContentWidget);
  if (ChildContainer == nullptr) return;
  TreeLayout = new CTreeLayout();
  if (TreeLayout != nullptr) {
    ChildContainer->SetLayout(TreeLayout);
    TreeLayout->Release();  // the child container holds it
  }
  // The title is the child container's first child and the layout's item 0.
  Title = new CTextElement(ChildContainer);
  if (Title == nullptr) return;
  // The widget pointer is fetched first because the next call clears it in Title. After that,
  // Title->Widget is expected to be set again by the widget that holds the element.
  CWidget *TitleWidget = Title->Widget;
  Title->SetWidget(nullptr);  // its widget holds it
  if (TitleWidget == nullptr) {
    Title = nullptr;
    return;
  }
  // This size holds until ApplyProperties finds a FontSize other than 0.
  Title->FontSize = ScaleY(TREE_NODE_TITLE_FONT_SIZE);
  Title->HorizontalMode = 1;
  TitleWidget->SetForegroundColor(TREE_NODE_TITLE_COLOR);
  TitleWidget->SetAutoWidth(1);
}

CTreeNodeContainer::~CTreeNodeContainer() {
  FreeAndNullPointer(&TitleText);
  // The child container may still hold the listener after the node is gone. With Owner null, its
  // Handler does nothing.
  if (HeightUpdate != nullptr) HeightUpdate->Owner = nullptr;
  HeightUpdate = nullptr;
}

// Destroying and freeing are separate steps: only bit 0 of Flags returns the memory to the pool,
// so a caller can destroy the object and keep its storage.
VOID CTreeNodeContainer::DeletingDestructor(UINT32 Flags) {
  this->~CTreeNodeContainer();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

// Widgets added to the node go below the title in the child container, where the tree layout
// stacks them and SetChildrenShown finds them.
CWidget *CTreeNodeContainer::GetChildParent() {
  return ChildContainer;
}

INT32 CTreeNodeContainer::InnerWidth() const {
  return ContentWidget != nullptr ? ContentWidget->Width : 0;
}

// --- Properties, value, state -------------------------------------------------------------

VOID CTreeNodeContainer::ApplyProperties(PROPERTY_RECORD *List) {
  // The base class goes first because the font, margins and auto height used after the loop are
  // not read by the switch below.
  CWidgetBase::ApplyProperties(List);
  if (Widget == nullptr || ChildContainer == nullptr) return;
  CWidget *TitleWidget = Title != nullptr ? Title->Widget : nullptr;
  // A record whose value cannot be read leaves the earlier setting in place, and when an id occurs
  // twice the later record wins.
  for (const PROPERTY_RECORD *Record = List; Record != nullptr; Record = Record->Next) {
    UINT8 Flag = 0;
    UINT16 Id = 0;
    UINT32 Number = 0;
    switch (Record->Id) {
      case PROP_TREE_TITLE_HORIZONTAL_ALIGN:
        if (TitleWidget != nullptr && ReadPropertyFlag(Record, &Flag))
          TitleWidget->SetHorizontalAlign(Flag);
        break;
      case PROP_TREE_TITLE_VERTICAL_ALIGN:
        if (TitleWidget != nullptr && ReadPropertyFlag(Record, &Flag))
          TitleWidget->SetVerticalAlign(Flag);
        break;
      case PROP_TREE_TITLE_AUTO_SIZE:
        if (TitleWidget != nullptr && ReadPropertyFlag(Record, &Flag))
          TitleWidget->SetAutoSize(Flag);
        break;
      case PROP_TREE_TITLE_X:
        if (TitleWidget != nullptr && ReadPropertyU32(Record, &Number))
          TitleWidget->SetX((INT32)Number);
        break;
      case PROP_TREE_EXPANDABLE:
        if (ReadPropertyFlag(Record, &Flag)) Expandable = Flag != 0;
        break;
      case PROP_TREE_EXPANDED_ICON:
        if (ReadPropertyU16(Record, &Id)) ExpandedIconId = Id;
        break;
      case PROP_TREE_COLLAPSED_ICON:
        if (ReadPropertyU16(Record, &Id)) CollapsedIconId = Id;
        break;
      case PROP_TREE_SPARE_ICON:
        if (ReadPropertyU16(Record, &Id)) SpareIconId = Id;
        break;
      case PROP_TREE_HOVER_ICON:
        if (ReadPropertyU16(Record, &Id)) HoverIconId = Id;
        break;
      case PROP_TREE_HOVER_ZONE_ICON:
        if (ReadPropertyU16(Record, &Id)) HoverZoneIconId = Id;
        break;
      default:
        break;
    }
  }
  if (Title != nullptr) {
    Title->FontKey = Font;
    // A FontSize of 0 means none was given, so the title keeps the size it already has.
    if (FontSize != 0) {
      Title->FontSize = ScaleY((INT32)FontSize);
      if (TitleWidget != nullptr) TitleWidget->SetHeight(TREE_NODE_TITLE_HEIGHT);
    }
  }
  // MarginBottom serves as the gap between children here, not as space under the last one.
  // Horizontal values go through ScaleX and vertical ones through ScaleY.
  if (TreeLayout != nullptr) {
    TreeLayout->SetLeftMargin(ScaleX(MarginLeft));
    TreeLayout->SetTopMargin(ScaleY(MarginTop));
    TreeLayout->SetThirdMargin(ScaleX(MarginRight));
    TreeLayout->SetGap(ScaleY(MarginBottom));
    // This pass must come before OnHeightChanged below, which reads the ContentHeight it computes.
    TreeLayout->Layout(ChildContainer);
  }
  if (Widget->AutoHeight) {
    ChildContainer->SetAutoHeight(1);
    // Properties can be applied more than once, and this test keeps the node at a single listener.
    if (HeightUpdate == nullptr) {
      CTreeNodeHeightUpdate *Node = new CTreeNodeHeightUpdate(this);
      if (Node != nullptr) {
        // HeightUpdate is set only once the container has accepted the listener. If it was
        // refused, the Release below drops the creator's reference and the node keeps no pointer
        // to it.
        if (ChildContainer->AddListener(Node, TREE_NODE_HEIGHT_MASK) != nullptr)
          HeightUpdate = Node;
        Node->Release();  // the child container holds it
      }
    }
    // The height is taken over at once, without waiting for the next layout event.
    OnHeightChanged();
  } else if (ContentWidget != nullptr) {
    ContentWidget->SetHeight(Widget->Height);
    ChildContainer->SetHeight(Widget->Height);
  }
}

VOID CTreeNodeContainer::SetValueText(CHAR16 *Text, UINTN Length) {
  CWidgetBase::SetValueText(Text, Length);
  // Freed and nulled before formatting, so a missing ValueText leaves null here and not the
  // previous title.
  FreeAndNullPointer(&TitleText);
  if (ValueText != nullptr) Formatter.FormatDataItemValue(ValueText, &TitleText, ValueKind, 0);
  static const CHAR16 Empty[] = {0};
  if (Title != nullptr) Title->LayoutText(TitleText != nullptr ? TitleText : Empty, 0);
}

// All three settings are needed together: the node takes no pointer input, no room in the parent's
// layout and is not drawn. Widget must not be null, which SetState checks first.
VOID CTreeNodeContainer::HideVisual() {
  Widget->SetAcceptsPointer(0);
  Widget->SetExcludeFromLayout(1);
  Widget->SetVisible(0);
}

// Any state but normal hides the node and marks it in HiddenByState, so that a parent's Expand
// does not bring it back. Whatever the new state, the node ends up folded.
VOID CTreeNodeContainer::SetState(INT32 NewState) {
  CWidgetBase::SetState(NewState);
  if (Widget == nullptr) return;
  if (NewState == WIDGET_STATE_NORMAL) {
    HiddenByState = 0;
    // Only a node without a tree node above it shows itself here.
    if (FindAncestorWithClassTag(Widget, &gTreeNodeContainerTag) == nullptr) {
      Widget->SetAcceptsPointer(1);
      Widget->SetExcludeFromLayout(0);
      Widget->SetVisible(1);
    } else {
      // Nested nodes wait for their parent to unfold them.
      HideVisual();
    }
  } else {
    HiddenByState = 1;
    HideVisual();
  }
  Collapse();
}

// --- Folding -------------------------------------------------------------------------------

VOID CTreeNodeContainer::SetChildrenShown(BOOLEAN Shown) {
  // The first child is the title, which stays visible, so the loop starts at its next sibling.
  if (ChildContainer == nullptr || ChildContainer->FirstChild == nullptr) return;
  for (CWidget *Child = ChildContainer->FirstChild->NextSibling; Child != nullptr;) {
    CWidget *Next = Child->NextSibling;
    CTreeNodeContainer *Node = TreeNodeOf(Child);
    // Children that are not tree nodes follow the fold directly, while nodes hidden by their own
    // state are left as they are.
    if (Node == nullptr || !Node->HiddenByState) {
      Child->SetAcceptsPointer(Shown ? 1 : 0);
      Child->SetExcludeFromLayout(Shown ? 0 : 1);
      Child->SetVisible(Shown ? 1 : 0);
    }
    Child = Next;
  }
}

// The Expanded flags of nested nodes are not touched, so unfolding this node later shows their
// subtrees as they were.
VOID CTreeNodeContainer::Collapse() {
  SetChildrenShown(FALSE);
  Expanded = 0;
}

VOID CTreeNodeContainer::Expand() {
  SetChildrenShown(TRUE);
  Expanded = 1;
}

BOOLEAN CTreeNodeContainer::ShowsChildren() const {
  return Expanded && Expandable && !HiddenByState && TreeLayout != nullptr &&
         TreeLayout->ChildCount > 0;
}

// --- Tree walk -----------------------------------------------------------------------------

// A sibling the walk stops at: it has height and is a tree node that its state shows.
static CTreeNodeContainer *WalkableNode(CWidget *Widget) {
  // A node without height offers nothing to focus, so both walks pass over it.
  if (Widget == nullptr || Widget->Height == 0) return nullptr;
  CTreeNodeContainer *Node = TreeNodeOf(Widget);
  if (Node == nullptr || Node->HiddenByState) return nullptr;
  return Node;
}

// Steps back over the siblings and, at the first walkable one, descends through its last items by
// recursion. In this method the self mode makes the loop begin with the node itself, which is what
// the recursive call relies on.
CWidget *CTreeNodeContainer::PreviousItem(INT32 StartMode) {
  if (Widget == nullptr) return nullptr;
  CWidget *Start = StartMode == TREE_WALK_FROM_SELF ? Widget : Widget->PreviousSibling;
  for (CWidget *Sibling = Start; Sibling != nullptr; Sibling = Sibling->PreviousSibling) {
    CTreeNodeContainer *Node = WalkableNode(Sibling);
    if (Node == nullptr) continue;
    // A folded or childless sibling has nothing visible below it, so it is the answer itself.
    if (!Node->Expanded || !Node->Expandable || Node->TreeLayout == nullptr ||
        Node->TreeLayout->ChildCount <= 0 || Node->TreeLayout->Items == nullptr) {
      return Sibling;
    }
    // Its last item holds the deepest last visible descendant; an item that is not a node
    // (the title of a node without child nodes) leaves the sibling itself.
    INT32 LastIndex = Node->TreeLayout->ChildCount - 1;
    // ChildCount is kept apart from the array's own ItemCount, so the index is checked before use.
    // With the title and three nodes counted, LastIndex is 3.
    if ((UINT32)LastIndex >= Node->TreeLayout->ItemCount) return Sibling;
    CTreeNodeContainer *Last = TreeNodeOf(Node->TreeLayout->Items[LastIndex]);
    // If the last child is hidden by its state, the recursive loop moves on to the siblings before
    // it. If none can be walked to, its ancestor lookup leads back to the parent node.
    CWidget *Deepest = Last != nullptr ? Last->PreviousItem(TREE_WALK_FROM_SELF) : nullptr;
    return Deepest != nullptr ? Deepest : Sibling;
  }
  // With no walkable sibling before it, the step up goes to the enclosing node, whose title row
  // lies directly above. A top-level node gets null.
  return FindAncestorWithClassTag(Widget, &gTreeNodeContainerTag);
}

// Tries the node's own children, then later siblings, then the parent. Here the self mode means
// that the node's own children are skipped, unlike in PreviousItem.
CWidget *CTreeNodeContainer::NextItem(INT32 StartMode) {
  if (Widget == nullptr) return nullptr;
  if (StartMode != TREE_WALK_FROM_SELF && ShowsChildren() && TreeLayout->Items != nullptr) {
    INT32 Count = TreeLayout->ChildCount;
    if ((UINT32)Count > TreeLayout->ItemCount) Count = TreeLayout->ItemCount;
    for (INT32 i = 0; i < Count; i++) {
      CWidget *Item = TreeLayout->Items[i];
      // Item 0 is the title, which is not a tree node, so this test passes over it.
      if (WalkableNode(Item) != nullptr) return Item;
    }
  }
  for (CWidget *Sibling = Widget->NextSibling; Sibling != nullptr; Sibling = Sibling->NextSibling) {
    if (WalkableNode(Sibling) != nullptr) return Sibling;
  }
  CTreeNodeContainer *Parent = TreeNodeOf(FindAncestorWithClassTag(Widget, &gTreeNodeContainerTag));
  // The parent must be asked in self mode. Otherwise it would descend into its children again and
  // the walk would never leave this level.
  return Parent != nullptr ? Parent->NextItem(TREE_WALK_FROM_SELF) : nullptr;
}

// --- Keys ------------------------------------------------------------------------------------

static CVerticalListContainer *NearestList(CWidget *Widget) {
  CWidget *List = FindAncestorWithClassTag(Widget, &gVerticalListContainerTag);
  if (List == nullptr) return nullptr;
  return static_cast<CVerticalListContainer *>(List->EventHandler);
}

// Moves the focus node by node and lets OnFocusIn do the scrolling, then measures how far the list
// content has moved. It ends after a page, or at the first or last node.
VOID CTreeNodeContainer::WalkPage(BOOLEAN Forward) {
  CVerticalListContainer *List = NearestList(Widget);
  if (List == nullptr || List->Content == nullptr || List->ContentWidget == nullptr) return;
  CWidget *Content = List->Content;
  INT32 ViewHeight = List->ContentWidget->Height;
  // This is the distance left to scroll. With content 500 high at Y -100 in a view of 200, it is
  // 500 - 100 - 200 = 200 forward and 100 backward, and Step caps it at one view height.
  INT32 Span = Forward ? Content->Height + Content->Y - ViewHeight : -Content->Y;
  INT32 Step = Span < ViewHeight ? Span : ViewHeight;
  // When nothing is left to scroll, the focus stays where it is.
  if (Step <= 0) return;
  INT32 StartY = Content->Y;
  CTreeNodeContainer *Current = this;
  while (Current != nullptr) {
    CWidget *Next = Forward ? Current->NextItem(TREE_WALK_FROM_NEIGHBOUR)
                            : Current->PreviousItem(TREE_WALK_FROM_NEIGHBOUR);
    if (Next == nullptr) return;
    GetEventLoop()->SetFocusWidget(Next);
    // Pending updates have to run before Content->Y is read, or the distance measured below could
    // be out of date.
    GetDeferredUpdateList()->Flush();
    // Scrolling forward lowers Content->Y, so the subtraction is turned round to give a positive
    // distance both ways.
    INT32 Moved = Forward ? StartY - Content->Y : Content->Y - StartY;
    if (Moved >= Step) return;
    Current = TreeNodeOf(Next);
  }
}

// TRUE means the key was used up. The walking keys return it even at either end of the tree, where
// the focus does not move.
BOOLEAN CTreeNodeContainer::HandleKey(UINT32 Action) {
  if (Widget == nullptr) return FALSE;
  switch (Action) {
    case ACTION_LEFT:
      // A node that cannot fold leaves Left and Right to the base class.
      if (!Expandable) return CWidgetBase::HandleKey(Action);
      Collapse();
      return TRUE;
    case ACTION_RIGHT:
      if (!Expandable) return CWidgetBase::HandleKey(Action);
      Expand();
      return TRUE;
    case ACTION_UP: {
      CWidget *Previous = PreviousItem(TREE_WALK_FROM_NEIGHBOUR);
      if (Previous != nullptr) GetEventLoop()->SetFocusWidget(Previous);
      return TRUE;
    }
    case ACTION_DOWN: {
      CWidget *Next = NextItem(TREE_WALK_FROM_NEIGHBOUR);
      if (Next != nullptr) GetEventLoop()->SetFocusWidget(Next);
      return TRUE;
    }
    case ACTION_PAGE_UP:
      WalkPage(FALSE);
      return TRUE;
    case ACTION_PAGE_DOWN:
      WalkPage(TRUE);
      return TRUE;
    case ACTION_NEXT_ITEM:
      Widget->SendCommandUp(WIDGET_CMD_TAB);
      return TRUE;
    case ACTION_SELECT:
      if (ActivateCallback != nullptr) Activate();
      return TRUE;
    default:
      return FALSE;
  }
}

VOID CTreeNodeContainer::Activate() {
  ReportToOwner(WIDGET_EVENT_ACTIVATE, nullptr);
}

// --- Pointer -------------------------------------------------------------------------------

VOID CTreeNodeContainer::ToOwnCoordinates(INT32 *X, INT32 *Y, CWidget *Target) const {
  // Events that rose from a widget inside the node come in that widget's coordinates.
  if (Target == nullptr || Target == Widget) return;
  // Only a Target inside this node is converted; for any other the coordinates stay as given. With
  // the target at screen position 120, 60 and the node at 100, 50, X grows by 20 and Y by 10.
  for (CWidget *W = Target->Parent; W != nullptr; W = W->Parent) {
    if (W == Widget) {
      *X += Target->GetScreenX() - Widget->GetScreenX();
      *Y += Target->GetScreenY() - Widget->GetScreenY();
      return;
    }
  }
}

VOID CTreeNodeContainer::OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (Widget == nullptr) return;
  ToOwnCoordinates(&X, &Y, Target);
  INT32 W = InnerWidth();
  // The arrow column covers X up to and including 20. Clicks to the right of it never fold the
  // node.
  if (X > TREE_NODE_INDENT) {
    // The activation area is a square of 23 pixels at the right end of the title row: with W 300,
    // X runs from 278 to 300 and Y from 1 to 23.
    if (W - TREE_NODE_TITLE_HEIGHT < X && X <= W && Y >= 1 && Y <= TREE_NODE_TITLE_HEIGHT &&
        ActivateCallback != nullptr) {
      Activate();
    }
    return;
  }
  if (!Expandable) return;
  if (Expanded) {
    Collapse();
  } else {
    Expand();
  }
}

// Empty on purpose of the override: a middle click has no effect on the node and does not reach
// the base class handler.
VOID CTreeNodeContainer::OnMiddleButton(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {}

VOID CTreeNodeContainer::OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (Widget == nullptr || State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  ToOwnCoordinates(&X, &Y, Target);
  INT32 W = InnerWidth();
  // The hover icon's zone is smaller than the area that accepts the click: with W 300, X runs from
  // 286 to 295 and Y from 7 to 21.
  UINT8 Zone = W - 15 < X && X <= W - 5 && Y >= 7 && Y <= 21;
  // Moves that change nothing end here without a repaint. The Hovered test lets the first move
  // after entering through, even when the zone is the same.
  if (Zone == InZone && Hovered) return;
  InZone = Zone;
  CWidgetBase::OnPointerMove(X, Y, Flags, Target);
  Widget->Invalidate();
}

VOID CTreeNodeContainer::OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (Widget == nullptr || State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  // Cleared so that the next entry does not start with the zone icon.
  InZone = 0;
  CWidgetBase::OnPointerLeave(X, Y, Flags, Target);
  Widget->Invalidate();
}

// --- Focus ---------------------------------------------------------------------------------

VOID CTreeNodeContainer::OnFocusIn() {
  CWidgetBase::OnFocusIn();
  if (Widget == nullptr) return;
  CVerticalListContainer *List = NearestList(Widget);
  if (List != nullptr && List->Content != nullptr && List->ContentWidget != nullptr) {
    CWidget *View = List->ContentWidget;
    CWidget *Content = List->Content;
    // Node and view are compared in screen coordinates because the node may be nested several
    // levels deep in the list content.
    INT32 NodeY = Widget->GetScreenY();
    INT32 ViewY = View->GetScreenY();
    // Only the title row has to fit, not the unfolded children. With the view at 100 and 200 high
    // and the node at 290, the title would end at 313, so the content moves up by 13 to end at
    // 300.
    if (ViewY + View->Height < NodeY + TREE_NODE_TITLE_HEIGHT) {
      // The title row ends at the viewport's bottom.
      Content->SetY(Content->Y - NodeY + ViewY + View->Height - TREE_NODE_TITLE_HEIGHT);
    } else if (NodeY < ViewY) {
      // A node above the view moves the content down by the difference: 20 pixels for a node at 80
      // and a view at 100.
      Content->SetY(Content->Y - NodeY + ViewY);
    }
  }
  Widget->Invalidate();
}

VOID CTreeNodeContainer::OnFocusOut() {
  CWidgetBase::OnFocusOut();
  if (Widget != nullptr) Widget->Invalidate();
}

// --- Size ------------------------------------------------------------------------------------

INTN CTreeNodeContainer::OnWidthChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  // The width comes from the parent, not from the node itself, so each level is 20 pixels
  // narrower: a parent of 300 gives a child container of 280, and nodes inside that get 260.
  INT32 Base = Widget->Parent != nullptr ? Widget->Parent->Width : Widget->Width;
  ContentWidget->SetWidth(Base - TREE_NODE_INDENT);
  if (ChildContainer != nullptr) ChildContainer->SetWidth(ContentWidget->Width);
  return 0;
}

INTN CTreeNodeContainer::OnHeightChanged() {
  if (Widget == nullptr || ContentWidget == nullptr || ChildContainer == nullptr) return 0;
  if (ChildContainer->AutoHeight) {
    INT32 Height = TreeLayout != nullptr ? TreeLayout->ContentHeight : -1;
    // Setting the heights can cause another layout event and so another call. The comparison ends
    // that cycle, and for this the new value is stored before the setters run.
    if (Height != LastContentHeight) {
      LastContentHeight = Height;
      // The -1 of a layout that has not run yet must not reach the widgets as a height.
      if (Height < 0) Height = 0;
      ContentWidget->SetHeight(Height);
      ChildContainer->SetHeight(Height);
    }
    return 0;
  }
  // With a fixed height the padding is taken off at both ends: 100 with a PaddingY of 4 leaves 92.
  ContentWidget->SetHeight(Widget->Height - 2 * PaddingY);
  ChildContainer->SetHeight(ContentWidget->Height);
  return 0;
}

// --- Drawing -------------------------------------------------------------------------------

// A packaged image of the node's image source, or null.
static SkBitmap *SourceImage(const EFI_GUID *Source, UINT16 Id) {
  // An icon id of 0 means that no icon was set, so the cache is not asked.
  if (Source == nullptr || Id == 0) return nullptr;
  return GetImageCache()->LoadPackaged(Source, 1, Id);
}

VOID CTreeNodeContainer::Draw(CSurfaceCanvas *Surface) {
  CWidgetBase::Draw(Surface);
  if (Surface == nullptr || Widget == nullptr) return;
  SkCanvas *Canvas = &Surface->Canvas;
  INT32 W = InnerWidth();
  if (Focused || Hovered) {
    SkPaint Fill;
    // Focus wins when the node is also hovered.
    Fill.setColor(Focused ? TREE_NODE_FOCUSED_FILL : TREE_NODE_HOVER_FILL);
    Canvas->drawRect(SkRect::MakeLTRB(0, 0, (SkScalar)W, (SkScalar)TREE_NODE_TITLE_HEIGHT), Fill);
  }
  const EFI_GUID *Source = ImageSlots[WIDGET_IMAGE_SLOT_NORMAL].Source;
  // Both icons must be set, or neither is drawn.
  if (Hovered && HoverIconId != 0 && HoverZoneIconId != 0) {
    SkBitmap *Icon = SourceImage(Source, InZone ? HoverZoneIconId : HoverIconId);
    if (Icon != nullptr) {
      LastIcon = Icon;
      // The icon ends 5 pixels before the right edge and is centred on row 11, the middle of the
      // 23 pixel title. An icon of 10 by 10 with W 300 is drawn at 285, 6.
      Canvas->drawBitmap(*Icon, (SkScalar)(W - 5 - Icon->width()),
                         (SkScalar)(11 - Icon->height() / 2));
    }
  }
  if (Expandable && Source != nullptr) {
    SkBitmap *Arrow = SourceImage(Source, Expanded ? ExpandedIconId : CollapsedIconId);
    if (Arrow != nullptr) {
      LastIcon = Arrow;
      Canvas->drawBitmap(*Arrow, 0, (SkScalar)(11 - Arrow->height() / 2));
    }
  }
}

// --- Commands ------------------------------------------------------------------------------

VOID CTreeNodeContainer::OnCommand(UINT32 Code) {
  if (Widget == nullptr) return;
  switch (Code) {
    case CMD_RELAYOUT:
      // Passing the command up lets each enclosing level reorder its children in turn. It stops at
      // a parent without a layout.
      if (Widget->Parent != nullptr && Widget->Parent->Layout != nullptr) {
        ReorderChildrenFromLayout(Widget->Parent);
        Widget->SendCommandUp(CMD_RELAYOUT);
      }
      return;
    case WIDGET_CMD_UP:
      HandleKey(ACTION_UP);
      return;
    case WIDGET_CMD_DOWN:
      HandleKey(ACTION_DOWN);
      return;
    case WIDGET_CMD_SHOW_FOCUSED:
    case WIDGET_CMD_TAB:
      Widget->SendCommandUp(Code);
      return;
    case CMD_COLLAPSE:
    case CMD_EXPAND: {
      CVerticalListContainer *List = NearestList(Widget);
      if (List != nullptr && List->Content != nullptr) {
        CWidget *First = List->Content->FirstChild;
        while (First != nullptr && !First->Visible) First = First->NextSibling;
        // Of all the nodes that get the broadcast, only the list's first visible child does this,
        // and it does so before its own fold state changes.
        if (First == Widget) Widget->OnFocusIn();
      }
      if (Code == CMD_COLLAPSE) {
        Collapse();
      } else {
        Expand();
      }
      Widget->Invalidate();
      return;
    }
    case WIDGET_NOTIFY_FOCUS_IN:
      if (TreeLayout != nullptr && TreeLayout->Items != nullptr) {
        INT32 Count = TreeLayout->ChildCount;
        if ((UINT32)Count > TreeLayout->ItemCount) Count = TreeLayout->ItemCount;
        for (INT32 i = 0; i < Count; i++) {
          // gLastFocusedWidget is compared with direct items only, and without a match
          // CurrentIndex keeps its old value.
          if (TreeLayout->Items[i] == gLastFocusedWidget) {
            TreeLayout->CurrentIndex = i;
            break;
          }
        }
      }
      Widget->SetFocusProxy(gLastFocusedWidget);
      // The order matters: the child is recorded as focus proxy first, then this node takes its
      // place in the global. The enclosing node, reached by the command sent up, can then find
      // this widget among its own items.
      gLastFocusedWidget = Widget;
      Widget->SendCommandUp(WIDGET_NOTIFY_FOCUS_IN);
      return;
    default:
      return;
  }
}
