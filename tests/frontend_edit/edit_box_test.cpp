// The edit box: its own title and prompt when no package is named, a caller's strings
// otherwise, "Cancel" leaving the buffer as it was and "Ok" copying the typed text into it.
// The user acts during the box's modal loop through a tick of the loop.
#include "tests/frontend_edit/edit_fixture.h"

#include "toolkit/widgets/option_list.h"
#include "toolkit/widgets/value_field.h"

namespace edit_test {
namespace {

// Runs the user's action on the first animation tick of the modal loop.
class UserAction : public CTickCallback {
 public:
  explicit UserAction(std::function<void()> action) : action_(std::move(action)) {}
  VOID OnTick(UINT32 Type, UINT32 Parameter) override {
    if (done_) return;
    done_ = true;
    action_();
  }
  bool done_ = false;

 private:
  std::function<void()> action_;
};

class EditBoxTest : public EditTest {
 protected:
  // ShowEditBox with the action run inside its modal loop; the texts the page's title and
  // prompt showed while it ran.
  void Run(EFI_HII_HANDLE handle, UINT16 title, UINT16 prompt, CHAR16 *buffer, UINT16 maximum,
           const std::function<void()> &action) {
    CEventLoop *loop = GetEventLoop();
    UserAction user([&] {
      title_ = Text(FindNodeById(GetEditBoxPage(), 40964)->Descriptor);
      prompt_ = Text(FindNodeById(GetEditBoxPage(), 40965)->Descriptor);
      box_active_ = gBoxActive;
      action();
    });
    INT32 slot = loop->AddTickCallback(&user, TICK_TYPE_ANIMATION, 0);
    ASSERT_GE(slot, 0);
    loop->AnimationRunning = 1;
    gModalSinglePass = 1;  // one pass at most, whatever the action does
    EXPECT_EQ(ShowEditBox(handle, title, prompt, buffer, maximum), EFI_SUCCESS);
    gModalSinglePass = 0;
    loop->TickCallbacks[slot].Object = nullptr;
    EXPECT_TRUE(user.done_);
    EXPECT_EQ(gBoxActive, 0);
  }

  // Types the text into the box's field as keys reach it.
  static void TypeIntoField(const std::u16string &text) {
    CWidgetBase *field = NodeWidgetBase(FindNodeById(GetEditBoxPage(), EDIT_BOX_NODE_KEY_FIELD));
    ASSERT_NE(field, nullptr);
    for (char16_t c : text) {
      GetEventLoop()->KeyRecord.ScanCode = 0;
      GetEventLoop()->KeyRecord.UnicodeChar = c;
      field->HandleKey(ACTION_ALPHA);
    }
  }

  static NODE_DESCRIPTOR *Button(INT32 key) { return FindNodeById(GetEditBoxPage(), key)->Descriptor; }

  std::u16string title_, prompt_;
  UINT8 box_active_ = 0;
};

TEST_F(EditBoxTest, WithoutHandleShowsItsOwnTextsAndCancelLeavesTheBuffer) {
  CHAR16 buffer[11] = u"keep";
  ShowPageNode(base_, nullptr);
  Run(nullptr, 7, 8, buffer, 10, [] {
    TypeIntoField(u"typed");
    CloseEditBox(Button(EDIT_BOX_NODE_KEY_CANCEL), nullptr);
  });
  EXPECT_EQ(title_, u"Edit Box");
  EXPECT_EQ(prompt_, u"Please input..............");
  EXPECT_EQ(box_active_, 1);
  EXPECT_EQ(std::u16string((const char16_t *)buffer), u"keep");
  EXPECT_EQ(gShownPageNode, base_);
}

TEST_F(EditBoxTest, OkCopiesTheTypedTextCutToTheMaximum) {
  struct Case {
    const char *name;
    UINT16 maximum;
    const char16_t *typed, *expected;
  } cases[] = {
      {"fits", 10, u"file1", u"keepfile1"},
      {"cut at the maximum", 6, u"file1", u"keepfi"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CHAR16 buffer[16] = u"keep";
    buffer[c.maximum] = 0x7777;  // past the maximum and its terminator nothing is written
    buffer[c.maximum + 1] = 0x7777;
    Run(nullptr, 0, 0, buffer, c.maximum, [&] {
      TypeIntoField(c.typed);
      OnEditBoxOk(Button(EDIT_BOX_NODE_KEY_OK), nullptr);
    });
    EXPECT_EQ(std::u16string((const char16_t *)buffer), c.expected);
    EXPECT_EQ(buffer[c.maximum + 1], 0x7777);
  }
}

TEST_F(EditBoxTest, EscapeOnTheFrameEndsTheBoxAndLeavesTheBuffer) {
  CHAR16 buffer[9] = u"keep";
  UINT8 ended = 0;
  Run(nullptr, 0, 0, buffer, 8, [&] {
    TypeIntoField(u"xy");
    INT32 code = WIDGET_EVENT_LIST_DISMISSED;
    HandleNodeEvent(GetEditBoxPage()->Descriptor, &code, nullptr);
    ended = GetEventLoop()->ModalExit;
  });
  EXPECT_EQ(ended, 1) << "the modal loop ends on ESC";
  EXPECT_EQ(std::u16string((const char16_t *)buffer), u"keep");
  EXPECT_EQ(gShownPageNode, base_);
}

TEST_F(EditBoxTest, CallersPackageGivesTitleAndPrompt) {
  CHAR16 buffer[9] = u"";
  // The fixture's form set package: its title and prompt strings.
  EFI_HII_HANDLE handle = (EFI_HII_HANDLE)(UINTN)ControlOf(kOwnPassword)->HiiHandle;
  Run(handle, forms_test::kTitle, forms_test::kPromptB, buffer, 8,
      [] { CloseEditBox(Button(EDIT_BOX_NODE_KEY_CANCEL), nullptr); });
  EXPECT_EQ(title_, u"Test Forms");
  EXPECT_EQ(prompt_, u"Prompt B");
}

}  // namespace
}  // namespace edit_test
