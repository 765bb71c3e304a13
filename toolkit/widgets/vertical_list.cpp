// The vertical list container: rows in a scrolling viewport, moved with the focus.
#include "toolkit/widgets/vertical_list.h"

#include "common/pool.h"
#include "toolkit/event_loop.h"

CVerticalListContainer::CVerticalListContainer(CWidget *Parent)
    : CWidgetBase(Parent), ListView(nullptr), Content(nullptr), ListLayout(nullptr) {
  // The owner is the address of the tag variable, the same kind of value ElementHasClassTag hands
  // to IsOwner. A different address would make FindAncestorWithClassTag miss this list.
  SetOwner((VOID *)&gVerticalListContainerTag);
  // The base constructor may have failed to make its widgets. Each early return here leaves the
  // later pointers null, which is why the other methods test them.
  if (Widget == nullptr || ContentWidget == nullptr) return;
  ListView = new CListView(ContentWidget, LIST_VIEW_VERTICAL);
  if (ListView == nullptr) return;
  CWidget *Viewport = ListView->Widget;
  // The viewport holds the list view from here on.
  ListView->SetWidget(nullptr);
  if (Viewport == nullptr) {
    ListView = nullptr;
    return;
  }
  Content = CreateWidget(Viewport);
  if (Content == nullptr) return;
  Content->SetAutoSize(0);
  // With automatic height on, OnHeightChanged leaves the row holder's height alone. Paging
  // compares that height with the list's to learn how far the rows reach.
  Content->SetAutoHeight(1);
  ListLayout = new CListLayout(1);
  if (ListLayout != nullptr) {
    Content->SetLayout(ListLayout);
    ListLayout->Release();  // the row holder holds it
  }
  ListView->SetContent(Content);
}

CVerticalListContainer::~CVerticalListContainer() {}

// Bit 0 of Flags decides whether the memory goes back to the pool after the destructor has run: 1
// and 3 free it, 0 and 2 only destroy the object.
VOID CVerticalListContainer::DeletingDestructor(UINT32 Flags) {
  this->~CVerticalListContainer();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

CWidget *CVerticalListContainer::GetChildParent() {
  return Content;
}

VOID CVerticalListContainer::ApplyProperties(PROPERTY_RECORD *List) {
  // The base goes first because it reads ListMargin and ListGap from the records; the scaled
  // values below are taken from those fields.
  CWidgetBase::ApplyProperties(List);
  if (ListLayout == nullptr || Content == nullptr) return;
  ListLayout->SetStartOffset(ScaleX(ListMargin));
  ListLayout->SetGap(ScaleX(ListGap));
  ListLayout->Layout(Content);
}

INTN CVerticalListContainer::OnWidthChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  INT32 Inner = Widget->Width - 2 * PaddingX;
  ContentWidget->SetWidth(Inner);
  // A row holder that sizes its own width is left alone; otherwise rows, viewport and list view
  // share one inner width.
  if (Content != nullptr && !Content->AutoWidth) Content->SetWidth(Inner);
  if (ListView != nullptr && ListView->Widget != nullptr) ListView->Widget->SetWidth(Inner);
  return 0;
}

INTN CVerticalListContainer::OnHeightChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  INT32 Inner = Widget->Height - 2 * PaddingY;
  ContentWidget->SetHeight(Inner);
  if (Content != nullptr && !Content->AutoHeight) Content->SetHeight(Inner);
  if (ListView != nullptr && ListView->Widget != nullptr) ListView->Widget->SetHeight(Inner);
  return 0;
}

// The walk begins at the parent, so the row holder itself does not count as inside, and neither
// does null.
BOOLEAN CVerticalListContainer::IsInside(CWidget *Candidate) const {
  if (Content == nullptr) return FALSE;
  for (CWidget *W = Candidate != nullptr ? Candidate->Parent : nullptr; W != nullptr;
       W = W->Parent) {
    if (W == Content) return TRUE;
  }
  return FALSE;
}

INT32 CVerticalListContainer::RowMargin(BOOLEAN Vertical) const {
  return Vertical ? ScaleY(ListGap) : ScaleX(ListGap);
}

// The first line below the widget: one at 100 with height 40 gives 140. Two widgets that touch
// have equal edges, not overlapping ones.
static INT32 Bottom(CWidget *Widget) {
  return Widget->GetScreenY() + Widget->Height;
}

BOOLEAN CVerticalListContainer::MoveUp() {
  // OnCommand stores this proxy when a focus-in notice comes up from a row. Without one there is
  // no place to move from.
  CWidget *Remembered = Widget->GetFocusProxy();
  if (Remembered == nullptr) return TRUE;
  CWidget *Found = Widget->FindPreviousFocusable(Remembered->PreviousSibling);
  if (Found == nullptr) {
    // GoHome scrolls to the first visible row even if it cannot take the focus, so rows above the
    // first focusable one can be seen again.
    GoHome();
    return TRUE;
  }
  // A widget outside the row holder does not move with Content, so it gets the focus without a
  // scroll.
  if (IsInside(Found) && Found->GetScreenY() < Viewport()->GetScreenY()) {
    ScrollItemIntoFrame(Content, Found, Viewport(), RowMargin(TRUE), 0, SCROLL_ALIGN_TOP);
  }
  GetEventLoop()->SetFocusWidget(Found);
  return FALSE;
}

BOOLEAN CVerticalListContainer::MoveDown() {
  CWidget *Remembered = Widget->GetFocusProxy();
  if (Remembered == nullptr) return TRUE;
  CWidget *Found = Widget->FindNextFocusable(Remembered->NextSibling);
  if (Found == nullptr) {
    GoEnd(TRUE);
    return TRUE;
  }
  // With a row bottom at 420, a viewport bottom at 400 and a margin of 10, the content moves up by
  // 30, leaving the margin below the row.
  if (IsInside(Found) && Bottom(Found) > Bottom(Viewport())) {
    ScrollItemIntoFrame(Content, Found, Viewport(), RowMargin(TRUE), 0, SCROLL_ALIGN_BOTTOM);
  }
  GetEventLoop()->SetFocusWidget(Found);
  return TRUE;
}

// The first focusable widget of Row (itself or below it), or null.
static CWidget *FirstFocusableOf(CWidget *Row) {
  CWidget *Found = Row->FindNextFocusable(Row);
  // The search can end in a widget beyond Row. Walking up the parents accepts the result only if
  // Row is on the way.
  for (CWidget *W = Found; W != nullptr; W = W->Parent) {
    if (W == Row) return Found;
  }
  return nullptr;
}

VOID CVerticalListContainer::FocusFirstRowInside() {
  INT32 Top = Widget->GetScreenY();
  INT32 Low = Top + Widget->Height;
  for (CWidget *Row = Content->FirstChild; Row != nullptr; Row = Row->NextSibling) {
    CWidget *Target = FirstFocusableOf(Row);
    if (Target == nullptr) continue;
    INT32 Y = Target->GetScreenY();
    // Both edges are excluded: with Top 100 and height 400, targets starting at 101 to 499
    // qualify. If none does, the focus stays where it was.
    if (Y > Top && Y < Low) {
      GetEventLoop()->SetFocusWidget(Target);
      return;
    }
  }
}

VOID CVerticalListContainer::PageUp() {
  if (Content->Height < Widget->Height) return;
  INT32 Top = Widget->GetScreenY();
  INT32 Step = Widget->Height;
  // A row cut by the top edge: its visible part is not scrolled past.
  for (CWidget *Row = Content->FirstChild; Row != nullptr; Row = Row->NextSibling) {
    if (Row->GetScreenY() < Top && Bottom(Row) > Top) {
      // With a list 400 high and 30 of the cut row showing, the step is 370. That puts the row's
      // bottom on the list's bottom edge, so it is seen whole.
      Step -= Bottom(Row) - Top;
      break;
    }
  }
  // Content->Y is 0 at the top and negative once scrolled, so its negation is the distance left to
  // go up.
  INT32 Room = -Content->Y;
  INT32 Move = Step < Room ? Step : Room;
  if (Move <= 0) return;
  Content->SetY(Content->Y + Move);
  FocusFirstRowInside();
}

VOID CVerticalListContainer::PageDown() {
  if (Content->Height < Widget->Height) return;
  INT32 Top = Widget->GetScreenY();
  INT32 Low = Top + Widget->Height;
  INT32 Step = Widget->Height;
  // A row cut by the bottom edge becomes the first row of the next page.
  for (CWidget *Row = Content->FirstChild; Row != nullptr; Row = Row->NextSibling) {
    if (Bottom(Row) > Low && Row->GetScreenY() <= Low) {
      // The step ends at the cut row's top, which then lands on the list's top edge.
      Step = Row->GetScreenY() - Top;
      break;
    }
  }
  INT32 Rest = Content->Height + Content->Y;
  // When no more than one step of content would remain, go straight to the end. With content 1000
  // high at -300 and a list of 400, Rest is 700 and the step shrinks from 400 to 300, giving -600.
  if (Rest - Step > 0 && Step >= Rest - Step) Step = Rest - Widget->Height;
  // Never past the content's end: its bottom stops at the list's bottom.
  INT32 Room = Rest - Widget->Height;
  if (Step > Room) Step = Room;
  if (Step <= 0) return;
  // The move comes before the choice of focus, because FocusFirstRowInside reads screen positions.
  Content->SetY(Content->Y - Step);
  FocusFirstRowInside();
}

// Visible is the widget's own flag; a row scrolled out of the viewport still counts.
static CWidget *FirstVisibleChild(CWidget *Parent) {
  for (CWidget *C = Parent->FirstChild; C != nullptr; C = C->NextSibling) {
    if (C->Visible) return C;
  }
  return nullptr;
}

static CWidget *LastVisibleChild(CWidget *Parent) {
  for (CWidget *C = Parent->LastChild; C != nullptr; C = C->PreviousSibling) {
    if (C->Visible) return C;
  }
  return nullptr;
}

VOID CVerticalListContainer::GoHome() {
  CWidget *First = FirstVisibleChild(Content);
  if (First == nullptr) return;
  if (Viewport()->Height < Content->Height)
    ScrollItemIntoFrame(Content, First, Viewport(), RowMargin(FALSE), 0, SCROLL_ALIGN_TOP);
  // The search starts at the first visible row, so a row that cannot take the focus passes it to a
  // later widget.
  CWidget *Target = Widget->FindNextFocusable(First);
  if (Target != nullptr) GetEventLoop()->SetFocusWidget(Target);
}

// Without KeepFocus the last row gets a focus-in followed by a focus-out. OnCommand records the
// proxy on the first and ignores the second, so the row stays remembered.
VOID CVerticalListContainer::GoEnd(BOOLEAN KeepFocus) {
  CWidget *Last = LastVisibleChild(Content);
  if (Last == nullptr) return;
  if (Viewport()->Height < Content->Height)
    ScrollItemIntoFrame(Content, Last, Viewport(), RowMargin(FALSE), 0, SCROLL_ALIGN_BOTTOM);
  CWidget *Target = Widget->FindPreviousFocusable(Last);
  if (Target == nullptr) return;
  if (KeepFocus) {
    GetEventLoop()->SetFocusWidget(Target);
  } else {
    // Remembered by the containers above, without keeping the focus.
    Target->OnFocusIn();
    Target->OnFocusOut();
  }
}

BOOLEAN CVerticalListContainer::HandleKey(UINT32 Action) {
  // The move, page, home and end methods use these pointers without testing them, so they must be
  // reached through this check.
  if (Widget == nullptr || Content == nullptr || ContentWidget == nullptr) return FALSE;
  switch (Action) {
    case ACTION_UP:
      return MoveUp();
    case ACTION_DOWN:
      return MoveDown();
    case ACTION_PAGE_UP:
      PageUp();
      return TRUE;
    case ACTION_PAGE_DOWN:
      PageDown();
      return TRUE;
    case ACTION_HOME:
      GoHome();
      return TRUE;
    case ACTION_END:
      GoEnd(TRUE);
      return TRUE;
    case VERTICAL_LIST_ACTION_MARK_LAST:
      GoEnd(FALSE);
      return TRUE;
    default:
      return FALSE;
  }
}

VOID CVerticalListContainer::ShowFocused() {
  // The containers between the focused row and the page put themselves in
  // gLastFocusedWidget as the focus-in notice passes them; their remembered focus leads
  // back down to the row.
  CWidget *Focused = gLastFocusedWidget;
  // The limit of 32 steps ends the walk even if proxies point at each other in a circle.
  for (INT32 Depth = 0; Focused != nullptr && !IsInside(Focused) && Depth < 32; Depth++) {
    Focused = Focused->FocusProxy;
  }
  if (Focused == nullptr || !IsInside(Focused)) return;
  // The bottom edge is tested first, so a row that sticks out at both ends is aligned by its
  // bottom. A row fully in view is not moved.
  if (Bottom(Focused) > Bottom(Viewport())) {
    ScrollItemIntoFrameNow(Content, Focused, Viewport(), RowMargin(TRUE), 0, SCROLL_ALIGN_BOTTOM);
  } else if (Focused->GetScreenY() < Viewport()->GetScreenY()) {
    ScrollItemIntoFrameNow(Content, Focused, Viewport(), RowMargin(TRUE), 0, SCROLL_ALIGN_TOP);
  }
}

VOID CVerticalListContainer::OnCommand(UINT32 Code) {
  if (Widget == nullptr) return;
  switch (Code) {
    case CMD_RELAYOUT:
      ReorderChildrenFromLayout(Widget->Parent);
      Widget->SendCommandUp(CMD_RELAYOUT);
      Widget->Invalidate();
      return;
    // Rows send their keys up as commands, see CWidgetBase::HandleKey; they are turned back into
    // actions here so both routes share one path.
    case WIDGET_CMD_UP:
      HandleKey(ACTION_UP);
      return;
    case WIDGET_CMD_DOWN:
      HandleKey(ACTION_DOWN);
      return;
    case WIDGET_CMD_PAGE_UP:
      HandleKey(ACTION_PAGE_UP);
      return;
    case WIDGET_CMD_PAGE_DOWN:
      HandleKey(ACTION_PAGE_DOWN);
      return;
    case WIDGET_CMD_HOME:
      HandleKey(ACTION_HOME);
      return;
    case WIDGET_CMD_END:
      HandleKey(ACTION_END);
      return;
    case WIDGET_CMD_SHOW_FOCUSED:
      ShowFocused();
      return;
    case WIDGET_NOTIFY_FOCUS_IN:
      // The proxy must be stored before gLastFocusedWidget is overwritten, or this widget would
      // remember itself instead of the row.
      Widget->SetFocusProxy(gLastFocusedWidget);
      gLastFocusedWidget = Widget;
      Widget->SendCommandUp(WIDGET_NOTIFY_FOCUS_IN);
      Widget->UpdateHighlight();
      return;
    case WIDGET_NOTIFY_FOCUS_OUT:
      // The notice ends here and the proxy is kept, so the list still knows its row after the
      // focus has gone.
      return;
    default:
      Widget->SendCommandUp(Code);
      return;
  }
}
