// The list container: wrapping rows of children, the focus indicator behind them, and the
// focus moves of its navigation modes.
#include "toolkit/widgets/list_container.h"

#include "common/pool.h"
#include "toolkit/event_loop.h"
#include "toolkit/widgets/list_view.h"

const CHAR16 *const gListContainerTag = u"CListContainer";

CListContainer *ListContainerOf(CWidget *Widget) {
  // The tag is compared by the address of the variable, not by its text, and must match before the
  // cast, since static_cast checks nothing at run time.
  if (Widget == nullptr || !ElementHasClassTag(Widget->EventHandler, &gListContainerTag)) return nullptr;
  return static_cast<CListContainer *>(Widget->EventHandler);
}

// --- The content's height listener -------------------------------------------------------------

CListContainerHeightUpdate::~CListContainerHeightUpdate() {
  // Container and listener point at each other, and either may go first. Here the listener clears
  // the container's pointer, but only if it still refers to this listener.
  if (Owner != nullptr && Owner->HeightUpdate == this) Owner->HeightUpdate = nullptr;
}

VOID CListContainerHeightUpdate::Handler() {
  if (Owner != nullptr) Owner->OnHeightChanged();
}

// --- Construction ------------------------------------------------------------------------------

CListContainer::CListContainer(CWidget *Parent)
    : CWidgetBase(Parent),
      ListContent(nullptr),
      FocusIndicator(nullptr),
      FlowLayout(nullptr),
      LastContentHeight(-1),
      PointerOver(0),
      ChildFocused(0),
      NavigationMode(LIST_NAV_MODE_NONE),
      ImageShown(0),
      HeightUpdate(nullptr) {
  // ListContainerOf recognises the container by this address.
  SetOwner((VOID *)&gListContainerTag);
  if (Widget == nullptr || ContentWidget == nullptr) return;
  ContentWidget->SetClipChildren(0);
  // Made first, so it lies behind the children.
  FocusIndicator = CreateWidget(ContentWidget);
  if (FocusIndicator != nullptr) FocusIndicator->SetY(ContentWidget->Y + LIST_INDICATOR_INSET);
  ListContent = CreateWidget(ContentWidget);
  // An early return here leaves ListContent or FlowLayout null, which is why the other methods
  // test them before use.
  if (ListContent == nullptr) return;
  FlowLayout = new CFlowLayout();
  if (FlowLayout != nullptr) {
    ListContent->SetLayout(FlowLayout);
    FlowLayout->Release();  // the list content holds it
  }
}

CListContainer::~CListContainer() {
  // The list content holds the listener, so it is not released here. Clearing Owner turns a later
  // Handler call into a no-op instead of a call into a destroyed container.
  if (HeightUpdate != nullptr) HeightUpdate->Owner = nullptr;
  HeightUpdate = nullptr;
}

VOID CListContainer::DeletingDestructor(UINT32 Flags) {
  this->~CListContainer();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

CWidget *CListContainer::GetChildParent() {
  return ListContent;
}

BOOLEAN CListContainer::HandleKey(UINT32 Action) {
  (VOID)Action;
  return FALSE;
}

VOID CListContainer::SetState(INT32 NewState) {
  CWidgetBase::SetState(NewState);
}

// --- Sizes -------------------------------------------------------------------------------------

INTN CListContainer::OnYChanged() {
  // A visual widget being destroyed moves once more after its children are gone.
  if (Widget == nullptr || Widget->FirstChild == nullptr) return 0;
  if (FocusIndicator != nullptr && ContentWidget != nullptr) {
    FocusIndicator->SetY(ContentWidget->Y + LIST_INDICATOR_INSET);
  }
  return 0;
}

INTN CListContainer::OnWidthChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  // The padding is taken off on both sides: a width of 400 with PaddingX 10 gives 380 for the
  // content, the list and the indicator alike.
  INT32 Inner = Widget->Width - 2 * PaddingX;
  ContentWidget->SetWidth(Inner);
  if (ListContent != nullptr) ListContent->SetWidth(Inner);
  if (FocusIndicator != nullptr) FocusIndicator->SetWidth(Inner);
  return 0;
}

// With automatic height the flow layout's measured height drives the content widgets; otherwise
// the container's own height less the padding does. The indicator follows the result in both
// cases. The layout listener and ApplyProperties call this too, so it must bear being run
// repeatedly.
INTN CListContainer::OnHeightChanged() {
  if (Widget == nullptr || ContentWidget == nullptr || ListContent == nullptr) return 0;
  INT32 Content;
  if (ListContent->AutoHeight) {
    INT32 Measured = FlowLayout != nullptr ? FlowLayout->ContentHeight : -1;
    // Heights are set only when the measurement differs from the last one, so a further call after
    // an unchanged layout does not resize anything again. The value -1 stands for no measurement
    // and is treated as height 0.
    if (Measured != LastContentHeight) {
      LastContentHeight = Measured;
      INT32 Height = Measured == -1 ? 0 : Measured;
      ContentWidget->SetHeight(Height);
      ListContent->SetHeight(Height);
    }
    Content = LastContentHeight == -1 ? 0 : LastContentHeight;
  } else {
    Content = Widget->Height - 2 * PaddingY;
    ContentWidget->SetHeight(Content);
    ListContent->SetHeight(Content);
  }
  if (FocusIndicator != nullptr) {
    // The inset is taken off above and below: a content height of 40 gives 34. Heights of 5 or
    // less give 0, so the result is never negative.
    FocusIndicator->SetHeight(Content > 5 ? Content - 2 * LIST_INDICATOR_INSET : 0);
  }
  return 0;
}

// --- Properties --------------------------------------------------------------------------------

VOID CListContainer::ApplyProperties(PROPERTY_RECORD *List) {
  // The base goes first because the margins used below are not read in this method's own loop.
  CWidgetBase::ApplyProperties(List);
  UINT32 Value = 0;
  for (const PROPERTY_RECORD *Record = List; Record != nullptr; Record = Record->Next) {
    if (Record->Id == PROP_LIST_NAV_MODE && ReadPropertyU32(Record, &Value)) NavigationMode = (INT32)Value;
  }
  if (Widget == nullptr || ListContent == nullptr) return;
  if (FlowLayout != nullptr) {
    FlowLayout->SetLeftMargin(ScaleX(MarginLeft));
    FlowLayout->SetTopMargin(ScaleY(MarginTop));
    // The right and bottom margins serve as the gaps between children, while the left and top ones
    // offset the whole flow.
    FlowLayout->SetHorizontalGap(ScaleX(MarginRight));
    FlowLayout->SetVerticalGap(ScaleY(MarginBottom));
    FlowLayout->SetMode((UINT32)NavigationMode);
    // The layout runs after its settings are in place and before OnHeightChanged, which reads the
    // ContentHeight it produces.
    FlowLayout->Layout(ListContent);
  }
  if (Widget->AutoHeight) {
    ListContent->SetAutoHeight(1);
    // The listener is added once, however often properties are applied.
    if (HeightUpdate == nullptr) {
      CListContainerHeightUpdate *Node = new CListContainerHeightUpdate(this);
      if (Node != nullptr) {
        // HeightUpdate is set only when the list content accepted the listener, so it does not
        // point at one that the release below may destroy.
        if (ListContent->AddListener(Node, LIST_CONTAINER_LISTENER_MASK) != nullptr) HeightUpdate = Node;
        Node->Release();  // the list content holds it
      }
    }
    // On the first pass the layout above ran before the listener was added, so the height is taken
    // over here directly.
    OnHeightChanged();
  } else if (ContentWidget != nullptr) {
    ContentWidget->SetHeight(Widget->Height);
    ListContent->SetHeight(Widget->Height);
  }
}

// --- Focus moves -------------------------------------------------------------------------------

CWidget *CListContainer::ChildHolding(CWidget *Descendant) const {
  for (CWidget *W = Descendant; W != nullptr; W = W->Parent) {
    if (W->Parent == ListContent) return W;
  }
  return nullptr;
}

static BOOLEAN IsInside(const CWidget *Candidate, const CWidget *Holder) {
  for (const CWidget *W = Candidate; W != nullptr; W = W->Parent) {
    if (W == Holder) return TRUE;
  }
  return FALSE;
}

// The widget of Child (itself or below it) that can take the focus, searched forwards or
// backwards in tree order; null when it has none.
static CWidget *FocusableIn(CWidget *Child, BOOLEAN Forward) {
  if (!Child->Visible) return nullptr;
  CWidget *Found = Forward ? Child->FindNextFocusable(Child) : Child->FindPreviousFocusable(Child);
  // The search may leave the subtree of Child and find a widget elsewhere, so a result counts only
  // if it is Child or lies below it.
  return IsInside(Found, Child) ? Found : nullptr;
}

// Starts beside the child that holds the focus proxy, which OnChildFocusIn records, or at the
// first or last child when there is none. Each candidate may offer a widget deeper in its own
// subtree.
BOOLEAN CListContainer::MoveFocus(BOOLEAN Forward) {
  if (Widget == nullptr || ListContent == nullptr || ListContent->FirstChild == nullptr) return FALSE;
  CWidget *Current = ChildHolding(Widget->GetFocusProxy());
  CWidget *Child;
  if (Current != nullptr) {
    Child = Forward ? Current->NextSibling : Current->PreviousSibling;
  } else {
    Child = Forward ? ListContent->FirstChild : ListContent->LastChild;
  }
  // Every other child once, wrapping at the ends; the walk ends when it comes round to
  // where it started.
  for (;;) {
    if (Child == nullptr) Child = Forward ? ListContent->FirstChild : ListContent->LastChild;
    // With children A, B, C and B current, a forward move tries C, wraps to A and stops on
    // reaching B. The current child itself is not tried, so the focus stays where it is.
    if (Child == Current) return FALSE;
    CWidget *Found = FocusableIn(Child, Forward);
    if (Found != nullptr) {
      GetEventLoop()->SetFocusWidget(Found);
      return TRUE;
    }
    CWidget *Next = Forward ? Child->NextSibling : Child->PreviousSibling;
    // Without a current child the walk has seen every child when it reaches the end.
    if (Current == nullptr && Next == nullptr) return FALSE;
    Child = Next;
  }
}

// --- Focus look --------------------------------------------------------------------------------

BOOLEAN CListContainer::HasFocusImage() const {
  const WIDGET_IMAGE_SLOT &Slot = ImageSlots[WIDGET_IMAGE_SLOT_FOCUSED];
  // An image slot counts only with both a source and a nonzero id.
  return FocusedImageFile != nullptr || (Slot.Source != nullptr && Slot.Id != 0);
}

BOOLEAN CListContainer::ShowFocusImage() {
  if (Widget == nullptr) return FALSE;
  const WIDGET_IMAGE_SLOT &Slot = ImageSlots[WIDGET_IMAGE_SLOT_FOCUSED];
  // The image file takes precedence over the slot. When neither is set, nothing is changed and the
  // false result tells the callers to use the indicator's colour instead.
  if (FocusedImageFile != nullptr) {
    Widget->SetDrawImage(1);
    Widget->SetImageFromPackage(FocusedImageFile, 0);
  } else if (Slot.Source != nullptr && Slot.Id != 0) {
    Widget->SetDrawImage(1);
    Widget->SetImageFromPackage(Slot.Source, Slot.Id);
  } else {
    return FALSE;
  }
  ImageShown = 1;
  return TRUE;
}

VOID CListContainer::HideFocusImage() {
  if (Widget != nullptr) Widget->SetDrawImage(0);
  ImageShown = 0;
}

// The order matters: the proxy must take gLastFocusedWidget before that is replaced by the
// container, and both must be set before the command goes up to the ancestors. MoveFocus later
// starts from this proxy.
VOID CListContainer::OnChildFocusIn() {
  // The child keeps the container's remembered focus; the ancestors see the container.
  Widget->SetFocusProxy(gLastFocusedWidget);
  gLastFocusedWidget = Widget;
  Widget->SendCommandUp(WIDGET_NOTIFY_FOCUS_IN);
  if (ActivateCallback != nullptr) {
    INT32 Code = WIDGET_EVENT_LIST_FOCUS;
    // Entering is reported with a null value and leaving with LIST_FOCUS_LEFT_VALUE; the event
    // code is the same.
    ActivateCallback(Binding, &Code, nullptr);
  }
  ChildFocused = 1;
  if (ShowFocusImage()) return;
  // A colour of 0 means that none is set, so the indicator is left as it is.
  if (FocusIndicator != nullptr && FocusedBackgroundColor != 0) {
    FocusIndicator->SetBackgroundColor(FocusedBackgroundColor);
  }
}

// The focus proxy is not cleared here, so the container still remembers which child last had the
// focus.
VOID CListContainer::OnChildFocusOut() {
  Widget->SendCommandUp(WIDGET_NOTIFY_FOCUS_OUT);
  if (ActivateCallback != nullptr) {
    INT32 Code = WIDGET_EVENT_LIST_FOCUS;
    INT32 Left = LIST_FOCUS_LEFT_VALUE;
    ActivateCallback(Binding, &Code, &Left);
  }
  ChildFocused = 0;
  if (ImageShown) HideFocusImage();
  if (FocusIndicator != nullptr) FocusIndicator->SetBackgroundColor(0);
}

VOID CListContainer::OnPointerEnter() {
  PointerOver = 1;
  if (ShowFocusImage()) return;
  if (FocusIndicator == nullptr) return;
  // The hover colour is used only while no child has the focus. If a child has it, or no hover
  // colour is set, the focused colour is used when there is one.
  if (ChildFocused == 0 && HoverBackgroundColor != 0) {
    FocusIndicator->SetBackgroundColor(HoverBackgroundColor);
  } else if (FocusedBackgroundColor != 0) {
    FocusIndicator->SetBackgroundColor(FocusedBackgroundColor);
  }
}

VOID CListContainer::OnPointerLeaveNotify() {
  PointerOver = 0;
  // While a child has the focus its look must stay, so the pointer leaving changes nothing on
  // screen.
  if (ChildFocused) return;
  if (HasFocusImage()) {
    HideFocusImage();
  } else if (FocusIndicator != nullptr) {
    FocusIndicator->SetBackgroundColor(0);
  }
}

// --- Commands ----------------------------------------------------------------------------------

VOID CListContainer::ReorderParent() {
  ReorderChildrenFromLayout(Widget->Parent);
}

// A case that breaks passes the command on to the ancestors at the end; a case that returns has
// dealt with it.
VOID CListContainer::OnCommand(UINT32 Code) {
  if (Widget == nullptr) return;
  switch (Code) {
    case CMD_RELAYOUT:
      // The parent's children are put in order before the ancestors are told to lay out again.
      ReorderParent();
      Widget->SendCommandUp(CMD_RELAYOUT);
      return;
    case LIST_CMD_IGNORED:
      return;
    case WIDGET_CMD_LEFT:
    case WIDGET_CMD_RIGHT:
      if (NavigationMode == LIST_NAV_MODE_NONE) break;
      // The result is ignored, so the key is consumed even when no other child can take the focus.
      MoveFocus(Code == WIDGET_CMD_RIGHT);
      return;
    case WIDGET_CMD_TAB:
      if (NavigationMode != LIST_NAV_MODE_ARROWS_TAB) break;
      // Tab moves forward only, and in the other modes it goes up to the ancestors.
      MoveFocus(TRUE);
      return;
    case WIDGET_NOTIFY_FOCUS_IN:
      // The two focus handlers send their notification up themselves, so returning here avoids
      // sending it twice.
      OnChildFocusIn();
      return;
    case WIDGET_NOTIFY_FOCUS_OUT:
      OnChildFocusOut();
      return;
    case WIDGET_NOTIFY_POINTER_ENTER:
      // Pointer notifications from the children end here and are not passed to the ancestors.
      OnPointerEnter();
      return;
    case WIDGET_NOTIFY_POINTER_LEAVE:
      OnPointerLeaveNotify();
      return;
    default:
      break;
  }
  Widget->SendCommandUp(Code);
}
