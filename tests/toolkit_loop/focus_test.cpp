// The focus manager: the chain in registration order, its queries, focus moves, key
// delivery, and the chain edits of the containers.
#include "tests/toolkit_support/toolkit_fixture.h"

namespace toolkit_test {
namespace {

class FocusTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    focus = GetInputRouter()->FocusManager;
    root = Root(500, 500);
    Attach(root, "root");
  }
  // Widgets w1..wn registered in that order; the names listed in `disabled` are disabled.
  void Register(int n, std::vector<int> disabled = {}) {
    for (int i = 1; i <= n; i++) {
      CWidget *w = CreateWidget(root);
      w->SetId(i);
      names.push_back("w" + std::to_string(i));
      Attach(w, names.back().c_str());
      bool enabled = true;
      for (int d : disabled) enabled = enabled && d != i;
      GetEventLoop()->RegisterFocusTarget(w, enabled);
      widgets.push_back(w);
    }
  }
  // Counts from 1 by position in widgets, not by widget id: after an erase or a second Register
  // call the two no longer match.
  CWidget *W(int i) { return widgets[i - 1]; }
  // The chain's widget ids from the first registered to the last, checked both ways.
  std::vector<INT32> Chain() {
    std::vector<INT32> ids, back;
    // Tail is the oldest entry and Head the newest; After leads towards newer ones and Before
    // back. Walking both ways and comparing catches an edit that mended only one of the links.
    for (FOCUS_ENTRY *e = focus->Tail; e; e = e->After) ids.push_back(e->Widget->Id);
    for (FOCUS_ENTRY *e = focus->Head; e; e = e->Before) back.insert(back.begin(), e->Widget->Id);
    EXPECT_EQ(ids, back);
    EXPECT_EQ((INT32)ids.size(), focus->Count);
    return ids;
  }
  INT32 Query(UINT32 query) {
    CWidget *out = nullptr;
    focus->FindTarget(query, &out);
    // Ids start at 1, so 0 stands for a query that left the output null.
    return out ? out->Id : 0;
  }

  CFocusManager *focus = nullptr;
  CWidget *root = nullptr;
  std::vector<CWidget *> widgets;
  std::vector<std::string> names;
};

TEST_F(FocusTest, ADestroyedWidgetLeavesTheChainAndTheFocus) {
  Register(3);
  focus->SetFocus(W(2));
  log.clear();
  root->RemoveChild(W(2));  // the focused widget dies
  // The list holds plain pointers, so the dead widget has to go at once; from here W(2) is the
  // widget with id 3.
  widgets.erase(widgets.begin() + 1);
  EXPECT_EQ(Chain(), (std::vector<INT32>{1, 3}));
  EXPECT_EQ(focus->GetFocusedWidget(), nullptr);
  // Moving the focus on touches only live widgets (the sanitizer would catch a freed one).
  focus->SetFocus(W(2));
  EXPECT_EQ(focus->GetFocusedWidget(), W(2));
  EXPECT_EQ(Query(FOCUS_QUERY_ENABLED_BEFORE), 1);
}

TEST_F(FocusTest, QueriesWalkTheChainInRegistrationOrder) {
  // Widgets 2, 4 and 5 are enabled. Around the focus on 4 the enabled neighbours are 2 and 5,
  // while the plain first and last queries ignore the flag and give 1 and 6.
  Register(6, {1, 3, 6});
  focus->SetFocus(W(4));
  struct Case {
    UINT32 query;
    INT32 id;
  };
  const Case cases[] = {
      {FOCUS_QUERY_ENABLED_BEFORE, 2},
      {FOCUS_QUERY_ENABLED_AFTER, 5},
      {FOCUS_QUERY_FIRST, 1},
      {FOCUS_QUERY_LAST, 6},
      {FOCUS_QUERY_LAST_ENABLED, 5},
      {FOCUS_QUERY_FIRST_ENABLED, 2},
      {FOCUS_QUERY_FOCUSED, 4},
      {0, 0},
      {8, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(Query(c.query), c.id) << "query " << c.query;
  // From the last enabled entry there is nothing enabled after it: the output stays.
  focus->SetFocus(W(5));
  // Preset to root and not to null, so that a query which writes null on failure would be noticed.
  CWidget *out = root;
  focus->FindTarget(FOCUS_QUERY_ENABLED_AFTER, &out);
  EXPECT_EQ(out, root);
  focus->SetFocus(W(2));
  EXPECT_EQ(Query(FOCUS_QUERY_ENABLED_BEFORE), 0);
}

TEST_F(FocusTest, FocusMovesOnlyToRegisteredEnabledWidgetsAndRepeatsOnTheFocusedOne) {
  Register(3, {2});
  CWidget *stranger = CreateWidget(root);
  GetEventLoop()->FocusFirstTarget();
  EXPECT_EQ(focus->GetFocusedWidget(), W(1));
  focus->SetFocus(W(2));
  focus->SetFocus(stranger);
  EXPECT_EQ(focus->GetFocusedWidget(), W(1));
  // Setting the focus on the widget that has it is not skipped: it sends FocusOut and then FocusIn
  // to the same widget. The two refused moves before it leave no log entry.
  focus->SetFocus(W(1));
  GetEventLoop()->SetFocusWidget(W(3));
  EXPECT_EQ(log, (Log{"w1:FocusIn", "w1:FocusOut", "w1:FocusIn", "w1:FocusOut", "w3:FocusIn"}));
  // Registering again only changes the enabled flag.
  GetEventLoop()->RegisterFocusTarget(W(2), TRUE);
  EXPECT_EQ(Chain(), (std::vector<INT32>{1, 2, 3}));
  focus->SetFocus(W(2));
  EXPECT_EQ(focus->GetFocusedWidget(), W(2));
  log.clear();
  // The first call names a widget without the focus and changes nothing; the second matches and
  // sends FocusOut.
  focus->ClearFocusIf(W(3));
  focus->ClearFocusIf(W(2));
  EXPECT_EQ(focus->GetFocusedWidget(), nullptr);
  // This getter has a side effect: with no focus it gives the focus to the first entry, hence the
  // FocusIn in the log below.
  EXPECT_EQ(focus->GetFocusedOrFirst(), W(1));
  EXPECT_EQ(log, (Log{"w2:FocusOut", "w1:FocusIn"}));
}

TEST_F(FocusTest, KeysGoToTheFocusedWidgetThenUpItsAncestors) {
  Register(2);
  CWidget *inner = CreateWidget(W(1));
  inner->SetId(9);
  RecordingElement *e = Attach(inner, "inner");
  GetEventLoop()->RegisterFocusTarget(inner, TRUE);
  focus->SetFocus(inner);
  log.clear();
  e->consumed = {9};
  focus->HandleKey(9);
  focus->HandleKey(4);  // not consumed: w1, then root
  EXPECT_EQ(log, (Log{"inner:Key9", "inner:Key4", "w1:Key4", "root:Key4"}));
}

TEST_F(FocusTest,
       ARedirectedKeyGoesToTheNextRegisteredWidgetAndThenClimbsFromTheFocusedOnesParent) {
  CWidget *box = CreateWidget(root);
  Attach(box, "box");
  CWidget *field = CreateWidget(box);
  field->SetId(1);
  Attach(field, "field");
  CWidget *editor = CreateWidget(root);
  editor->SetId(2);
  RecordingElement *ed = Attach(editor, "editor");
  GetEventLoop()->RegisterFocusTarget(field, TRUE);
  GetEventLoop()->RegisterFocusTarget(editor, TRUE);
  // Redirection picks its target by registration order, so editor must be registered right after
  // field. An unconsumed key 3 then goes to field's parent box and on to root; field itself never
  // sees it.
  field->SetKeyRedirect(1);
  focus->SetFocus(field);
  log.clear();
  ed->consumed = {14};
  focus->HandleKey(14);
  focus->HandleKey(3);
  EXPECT_EQ(log, (Log{"editor:Key14", "editor:Key3", "box:Key3", "root:Key3"}));
}

TEST_F(FocusTest, WithoutAFocusKeysGoToTheDefaultKeyWidget) {
  Register(1);
  GetRepaintManager()->DefaultKeyWidget = W(1);
  focus->HandleKey(13);
  EXPECT_EQ(log, (Log{"w1:Key13"}));
  GetRepaintManager()->DefaultKeyWidget = nullptr;
}

TEST_F(FocusTest, ClearingTheChainTakesTheFocusAwayUnlessTheMainLoopIsEnding) {
  for (int ending = 0; ending < 2; ending++) {
    Register(2);
    // The widgets list is not cleared between rounds, so the second round's new widgets are W(3)
    // and W(4); 1 + 2 * 1 picks the first of them, again named w1.
    focus->SetFocus(W(1 + 2 * ending));
    log.clear();
    GetEventLoop()->MainLoopExit = (UINT8)ending;
    GetEventLoop()->ClearFocusChains();
    // While the main loop is ending the focus is dropped without a FocusOut, but the chain is
    // emptied either way.
    EXPECT_EQ(log, ending ? Log{} : Log{"w1:FocusOut"});
    EXPECT_EQ(focus->Count, 0);
    EXPECT_EQ(focus->Head, nullptr);
    EXPECT_EQ(focus->GetFocusedWidget(), nullptr);
  }
  GetEventLoop()->MainLoopExit = 0;
}

TEST_F(FocusTest, EntriesInsertedAfterAWidgetFollowItInOrderAlsoAfterTheLastRegistered) {
  Register(5);
  CWidget *extra[3];
  for (int i = 0; i < 3; i++) {
    extra[i] = CreateWidget(root);
    extra[i]->SetId(10 + i);
  }
  focus->InsertTargetsAfter(W(2), extra, 2);
  EXPECT_EQ(Chain(), (std::vector<INT32>{1, 2, 10, 11, 3, 4, 5}));
  // Inserting behind the newest entry must move Head too, otherwise the next registration would be
  // linked in at the old end.
  focus->InsertTargetsAfter(W(5), extra + 2, 1);
  EXPECT_EQ(Chain(), (std::vector<INT32>{1, 2, 10, 11, 3, 4, 5, 12}));
  EXPECT_EQ(focus->Head->Widget, extra[2]);
  // Nothing for a count of 0 or an unregistered widget.
  CWidget *stranger = CreateWidget(root);
  focus->InsertTargetsAfter(stranger, extra, 1);
  focus->InsertTargetsAfter(W(1), extra, 0);
  EXPECT_EQ(focus->Count, 8);
}

TEST_F(FocusTest, RemovingEntriesAfterAWidgetNeverLeavesTheFocusOrTheEndsOnFreedEntries) {
  Register(6);
  focus->SetFocus(W(5));
  CWidget *tail_block[] = {W(4), W(5), W(6)};  // ends the chain and holds the focus
  focus->RemoveTargetsAfter(W(3), tail_block, 3);
  EXPECT_EQ(Chain(), (std::vector<INT32>{1, 2, 3}));
  EXPECT_EQ(focus->Head->Widget, W(3));
  EXPECT_EQ(focus->GetFocusedWidget(), nullptr);
  // The chain is still whole and usable at both ends.
  GetEventLoop()->RegisterFocusTarget(W(6), TRUE);
  EXPECT_EQ(Chain(), (std::vector<INT32>{1, 2, 3, 6}));
  CWidget *middle[] = {W(2)};
  focus->RemoveTargetsAfter(W(1), middle, 1);
  EXPECT_EQ(Chain(), (std::vector<INT32>{1, 3, 6}));
  // Refused: the last listed widget is not registered, or the anchor is not.
  CWidget *refused[] = {W(3), W(2)};
  // W(3) is registered and follows the anchor, yet it stays: one unregistered widget at the end of
  // the list refuses the whole call before anything is removed.
  focus->RemoveTargetsAfter(W(1), refused, 2);
  focus->RemoveTargetsAfter(W(2), middle, 1);
  EXPECT_EQ(Chain(), (std::vector<INT32>{1, 3, 6}));
}

TEST_F(FocusTest, ReorderingABlockKeepsItsPlaceAndMovesTheEndsWithIt) {
  struct Case {
    std::vector<int> listed;
    std::vector<INT32> chain;
  };
  // The block keeps the places it held: 4, 3, 2 fill places two to four. The second case changes
  // Tail and the third Head, and 1 with 3 is refused since 2 lies between them.
  const Case cases[] = {
      {{4, 3, 2}, {1, 4, 3, 2, 5}},
      {{2, 1}, {2, 1, 3, 4, 5}},
      {{5, 4}, {1, 2, 3, 5, 4}},
      {{1, 3}, {1, 2, 3, 4, 5}},  // not one block: unchanged
  };
  for (const Case &c : cases) {
    // Emptied so that W counts from the five widgets registered in this round.
    widgets.clear();
    GetEventLoop()->ClearFocusChains();
    Register(5);
    std::vector<CWidget *> listed;
    for (int i : c.listed) listed.push_back(W(i));
    focus->ReorderTargets(listed.data(), (UINT32)listed.size());
    EXPECT_EQ(Chain(), c.chain);
    EXPECT_EQ(focus->Tail->Widget->Id, c.chain.front());
    EXPECT_EQ(focus->Head->Widget->Id, c.chain.back());
  }
}

}  // namespace
}  // namespace toolkit_test
