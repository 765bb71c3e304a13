// The list items: the row's set-up, keys of the stand-alone row, activation through the
// callback objects and their references, and the focus handling that tells the rows apart.
#include "tests/toolkit_labels/labels_fixture.h"

namespace toolkit_test {
namespace {

// A callback object that records its activations and its end.
struct Probe {
  // Activations are kept in call order, so one comparison checks both how many there were and
  // which index each carried.
  std::vector<UINT32> activations;
  // The callback's destructor sets this, and tests read it once the callback is gone, so the flag
  // has to live outside the callback.
  bool freed = false;
};
// Writes through a plain pointer to a Probe it does not own, so the Probe must outlive the last
// reference to the callback.
class ProbeCallback : public CItemCallback {
 public:
  explicit ProbeCallback(Probe *probe) : probe_(probe) {}
  VOID OnActivate(UINT32 Index) override { probe_->activations.push_back(Index); }

 protected:
  // Being protected, it keeps tests from deleting the object directly or placing it on the stack;
  // the object ends through Release.
  ~ProbeCallback() override { probe_->freed = true; }

 private:
  Probe *probe_;
};

class OptionItemTest : public LabelsTest {};

TEST_F(OptionItemTest, NewRowIsAFocusablePointerTargetOfTheGivenWidth) {
  COptionItem *item = new COptionItem(screen, 240);
  item->SetWidget(nullptr);
  EXPECT_EQ(item->Widget->GetWidth(), 240);
  EXPECT_EQ(item->Widget->GetHeight(), 0);
  EXPECT_EQ(item->Widget->GetFocusable(), 1);
  EXPECT_EQ(item->Widget->GetAcceptsPointer(), 1);
  EXPECT_EQ(item->Widget->GetHasContent(), 0);
  EXPECT_EQ(item->TextElement->RightMargin, 10);
  EXPECT_EQ(item->TextElement->WordWrap, 0);
  EXPECT_EQ(item->TextWidget()->GetForegroundColor(), 0xFFFFFFFFu);
  EXPECT_EQ(item->GetChildParent(), nullptr);
  EXPECT_TRUE(ElementHasClassTag(item, &gOptionItemTag));
}

TEST_F(OptionItemTest, ActivationCallsTheObjectWithTheIndexAndNothingWithoutOne) {
  COptionItem *item = new COptionItem(screen, 200);
  item->SetWidget(nullptr);
  item->Activate();                          // no object: nothing happens
  item->OnClick(1, 1, 0, item->Widget);
  Probe probe;
  ProbeCallback *callback = new ProbeCallback(&probe);
  item->SetItemCallback(callback, 7);
  // One reference comes from creation and one from SetItemCallback, so the test has to give up its
  // own before the row can be the one that frees the object.
  EXPECT_EQ(callback->RefCount, 2);
  callback->Release();                       // the row holds the only reference now
  item->Activate();
  item->SetState(WIDGET_STATE_DISABLED);
  item->OnClick(1, 1, 0, item->Widget);      // a click activates whatever the state
  // One 7 comes from Activate and one from the click; the two calls made before an object was set
  // left no trace.
  EXPECT_EQ(probe.activations, (std::vector<UINT32>{7, 7}));
  // Replacing the object releases the old one.
  Probe second;
  ProbeCallback *next = new ProbeCallback(&second);
  item->SetItemCallback(next, 3);
  // The test drops its reference only after the row has taken one. In the other order the count
  // would reach zero and the row would be handed a freed object.
  next->Release();
  EXPECT_TRUE(probe.freed);
  EXPECT_FALSE(second.freed);
  item->Widget->DeletingDestructor(1);       // the row releases its object as it goes
  EXPECT_TRUE(second.freed);
}

// The option row keeps the list's focus records untouched; the stand-alone row takes them.
TEST_F(OptionItemTest, OnlyTheSelectableRowTakesTheFocusRecords) {
  COptionItem *option = new COptionItem(screen, 200);
  option->SetWidget(nullptr);
  CSelectableItem *row = CreateSelectableItem(screen);
  row->SetWidget(nullptr);
  option->OnFocusIn();
  EXPECT_EQ(option->Focused, 1);
  // The option row marks only itself as focused. The global stays null until the selectable row
  // below stores its widget there.
  EXPECT_EQ(gLastFocusedWidget, nullptr);
  row->OnFocusIn();
  EXPECT_EQ(row->Focused, 1);
  EXPECT_EQ(gLastFocusedWidget, row->Widget);
  option->OnFocusOut();
  EXPECT_EQ(option->Focused, 0);
}

TEST_F(OptionItemTest, SelectableRowKeys) {
  struct Case {
    UINT32 action;
    UINT8 focusable;
    bool callback;
    // Null and all ones both count as no binding, so either one suppresses the report.
    VOID *binding;
    // Consumption is independent of reporting: ACTION_SELECT is consumed in all five of its cases,
    // though only one of them reports.
    BOOLEAN consumed;
    std::vector<std::string> reports;
  } cases[] = {
      {ACTION_NEXT_ITEM, 1, true, gLabelNode, FALSE, {}},
      {ACTION_SELECT, 1, true, gLabelNode, TRUE, {"9:null"}},
      {ACTION_SELECT, 0, true, gLabelNode, TRUE, {}},             // not focusable: no report
      {ACTION_SELECT, 1, false, gLabelNode, TRUE, {}},            // no callback
      {ACTION_SELECT, 1, true, nullptr, TRUE, {}},                // no binding
      {ACTION_SELECT, 1, true, (VOID *)~(UINTN)0, TRUE, {}},      // binding all ones
      {ACTION_DOWN, 1, true, gLabelNode, TRUE, {}},               // base navigation
      {ACTION_ALPHA, 1, true, gLabelNode, FALSE, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "action " << c.action << " focusable " << (int)c.focusable);
    // The reports are collected in a global, so without this a case would also see those of the
    // case before it.
    gLabelReports.clear();
    CSelectableItem *row = CreateSelectableItem(screen);
    ASSERT_NE(row, nullptr);
    row->SetWidget(nullptr);
    EXPECT_EQ(row->Widget->GetWidth(), 1024);  // the parent's width
    ASSERT_NE(row->Callback, nullptr);
    // This row comes with a callback object and holds its only reference, whereas a plain
    // COptionItem has none until SetItemCallback.
    EXPECT_EQ(row->Callback->RefCount, 1);
    row->SetBinding(c.binding);
    if (c.callback) row->SetActivateCallback(RecordLabelReport);
    row->SetFocusable(c.focusable);
    EXPECT_EQ(row->HandleKey(c.action), c.consumed);
    EXPECT_EQ(gLabelReports, c.reports);
    row->Widget->DeletingDestructor(1);
  }
}

// The reverse of the stand-alone row, which leaves ACTION_NEXT_ITEM unconsumed and consumes
// ACTION_SELECT.
TEST_F(OptionItemTest, OptionRowPassesTabToTheBase) {
  COptionItem *option = new COptionItem(screen, 200);
  option->SetWidget(nullptr);
  EXPECT_TRUE(option->HandleKey(ACTION_NEXT_ITEM));
  EXPECT_FALSE(option->HandleKey(ACTION_SELECT));
}

TEST_F(OptionItemTest, EmptyValueMakesTheRowZeroHighAndPropertiesWidenTheText) {
  CWidget *holder = CreateWidget(screen);
  holder->SetWidth(260);
  COptionItem *option = new COptionItem(holder, 200);
  option->SetWidget(nullptr);
  option->ApplyProperties(Properties({{{PROP_TEXT_COLOR, 0xFF00FF00u}}, {}, {}}));
  EXPECT_EQ(option->TextWidget()->GetAutoHeight(), 1);
  // The text takes the holder's 260, not the 200 given to the row, although the only property
  // applied is a colour.
  EXPECT_EQ(option->TextWidget()->GetWidth(), 260);
  option->SetValueKind(VALUE_KIND_TEXT);
  option->SetValueText(PoolText(u"Row"), 3);
  EXPECT_GT(option->Widget->GetHeight(), 0);
  option->SetValueText(PoolText(u""), 0);
  EXPECT_EQ(option->Widget->GetHeight(), 0);
  // Only the height reacts to the empty value; the text element goes on showing the earlier text.
  EXPECT_EQ(Shown(option), u"Row");
}

TEST_F(OptionItemTest, HoverLookUnlessDisabled) {
  COptionItem *option = new COptionItem(screen, 200);
  option->SetWidget(nullptr);
  option->HoverBackgroundColor = 0xFF0000AAu;
  option->SetState(WIDGET_STATE_DISABLED);
  // The disabled state is tried first, while Hovered is still 0, so a move that was wrongly
  // accepted would show at once.
  option->OnPointerMove(1, 1, 0, option->Widget);
  EXPECT_EQ(option->Hovered, 0);
  option->SetState(WIDGET_STATE_NORMAL);
  option->OnPointerMove(1, 1, 0, option->Widget);
  EXPECT_EQ(option->Hovered, 1);
  EXPECT_EQ(option->Widget->GetBackgroundColor(), 0xFF0000AAu);
  option->OnPointerLeave(1, 1, 0, option->Widget);
  EXPECT_EQ(option->Hovered, 0);
  // Leaving brings back the background of 0 the row had before the hover, not just the cleared
  // flag.
  EXPECT_EQ(option->Widget->GetBackgroundColor(), 0u);
  option->SetState(WIDGET_STATE_HIDDEN);
  EXPECT_EQ(option->Widget->GetVisible(), 0);
}

}  // namespace
}  // namespace toolkit_test
