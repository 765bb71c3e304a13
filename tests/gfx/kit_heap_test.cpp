// The kit's heap: its ledger and limit, and the font engine taking all its memory from it.
#include <fstream>
#include <iterator>
#include <vector>

#include "gfx_test_support.h"
#include "platform/gfx/src/kit_heap.h"

namespace {

SkHeapStats Stats() {
  SkHeapStats stats;
  sk_heap_get_stats(&stats);
  return stats;
}

TEST(KitHeap, TheLimitRefusesWhatWouldPassItAndTheLedgerFollowsEveryBlock) {
  SkHeapStats start = Stats();
  sk_heap_set_limit(start.fInUse + 1000);
  sk_heap_reset_watch();
  void *a = sk_malloc(600);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(sk_malloc(401), nullptr);  // 600 + 401 would pass the limit
  void *b = sk_calloc(400);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(((uint8_t *)b)[399], 0);
  EXPECT_EQ(sk_realloc(a, 601), nullptr);  // a stays valid and counted
  void *c = sk_realloc(b, 100);            // shrinking gives room back
  ASSERT_NE(c, nullptr);
  void *d = sk_realloc(a, 900);
  ASSERT_NE(d, nullptr);
  SkHeapStats now = Stats();
  EXPECT_EQ(now.fInUse, start.fInUse + 1000);
  EXPECT_EQ(now.fHighWater, start.fInUse + 1000);
  EXPECT_EQ(now.fLargestGrant, 900u);
  EXPECT_EQ(now.fRefused, 2u);
  EXPECT_EQ(sk_malloc(0), nullptr);
  EXPECT_EQ(sk_malloc(SIZE_MAX), nullptr);
  sk_free(c);
  sk_free(d);
  sk_free(nullptr);
  sk_heap_set_limit(0);
  now = Stats();
  EXPECT_EQ(now.fInUse, start.fInUse);
  EXPECT_EQ(now.fLimit, (size_t)SK_HEAP_DEFAULT_LIMIT);
}

TEST(KitHeap, TheFontEngineTakesItsMemoryFromTheHeapAndGivesItBack) {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  std::vector<uint8_t> font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(font.empty()) << "the DejaVu fonts (fonts-dejavu-core) are needed";
  SkGraphics::Term();
  size_t base = Stats().fInUse;

  // Within the limit: the library and the face live in the heap until the end.
  SkMemoryStream stream(font.data(), font.size());
  SkTypeface *face = SkTypeface::CreateFromStream(&stream, 0);
  ASSERT_NE(face, nullptr);
  EXPECT_GT(Stats().fInUse, base + 4096);
  SkSafeUnref(face);
  SkGraphics::Term();
  EXPECT_EQ(Stats().fInUse, base);

  // With no room for the library's tables the font engine is refused by the heap, and
  // everything it had taken comes back.
  sk_heap_set_limit(base + 2048);
  sk_heap_reset_watch();
  SkMemoryStream again(font.data(), font.size());
  EXPECT_EQ(SkTypeface::CreateFromStream(&again, 0), nullptr);
  EXPECT_GT(Stats().fRefused, 0u);
  sk_heap_set_limit(0);
  SkGraphics::Term();
  EXPECT_EQ(Stats().fInUse, base);
}

}  // namespace
