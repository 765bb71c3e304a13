// The toolkit's heap classes take their memory from the machine's pool through their class
// allocation operators: `new` gives zero-filled pool memory (or null, without running the
// constructor, when the pool refuses), and `delete` and the deleting destructors give it
// back.
#include "tests/toolkit_support/toolkit_fixture.h"
#include "toolkit/motion/animation.h"
#include "toolkit/motion/drag_tracker.h"
#include "toolkit/motion/fling_scroller.h"

namespace toolkit_test {
namespace {

// An element that counts its constructions.
class CountedElement : public CElement {
 public:
  explicit CountedElement(int *made) { ++*made; }
  UINT32 Untouched;  // not set by any constructor: zero from the pool
};

class PoolAllocationTest : public ToolkitTest {
 protected:
  bool Owned(const void *object) const { return machine->pool.Owns(object); }
  size_t Live() const { return machine->pool.Outstanding().size(); }
};

TEST_F(PoolAllocationTest, NewAndDeleteOfEachHeapClassGoThroughThePool) {
  struct Case {
    const char *name;
    void *(*make)();
    void (*destroy)(void *);
  };
  const Case cases[] = {
      {"animation", [] { return (void *)new CAnimation(); },
       [](void *p) { delete (CAnimation *)p; }},
      {"drag tracker", [] { return (void *)new CDragTracker(); },
       [](void *p) { delete (CDragTracker *)p; }},
      {"resize tracker", [] { return (void *)new CResizeTracker(); },
       [](void *p) { delete (CResizeTracker *)p; }},
      {"fling scroller", [] { return (void *)new CFlingScroller(0); },
       [](void *p) { delete (CFlingScroller *)p; }},
      {"nothrow animation array", [] { return (void *)new (std::nothrow) CAnimation[3]; },
       [](void *p) { delete[](CAnimation *) p; }},
      {"widget", [] { return (void *)new CWidget(nullptr); },
       [](void *p) { ((CWidget *)p)->DeletingDestructor(1); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = Live();
    void *object = c.make();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(Owned(object));
    EXPECT_GT(Live(), before);
    c.destroy(object);
    EXPECT_EQ(Live(), before);
  }
}

TEST_F(PoolAllocationTest, AnElementMadeWithNewStartsZeroedAndItsLastReleaseFreesIt) {
  int made = 0;
  size_t before = Live();
  CountedElement *element = new CountedElement(&made);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(Owned(element));
  EXPECT_EQ(element->Untouched, 0u);  // the pool's fresh memory holds a pattern
  CWidget *widget = CreateWidget(nullptr);
  widget->SetEventHandler(element);
  element->SetWidget(nullptr);    // the creator's reference
  widget->DeletingDestructor(1);  // the widget's
  EXPECT_EQ(Live(), before);
}

TEST_F(PoolAllocationTest, WhenThePoolRefusesNewGivesNullAndRunsNoConstructor) {
  int made = 0;
  machine->pool.FailAllocationNumber(machine->pool.allocation_count() + 1);
  EXPECT_EQ(new CountedElement(&made), nullptr);
  EXPECT_EQ(made, 0);
  machine->pool.FailAllocationNumber(machine->pool.allocation_count() + 1);
  EXPECT_EQ(new CAnimation(), nullptr);
  machine->pool.FailAllocationNumber(0);
}

}  // namespace
}  // namespace toolkit_test
