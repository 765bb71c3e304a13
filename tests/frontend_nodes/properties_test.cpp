// Page property tables as nodes get them (scaled geometry, copied values of the right
// width, codes that are not copied), the end rules of property lists, removing rows from a
// static page table, and building a page tree from its rows.
#include <gtest/gtest.h>

#include <string.h>

#include "common/pool.h"
#include "tests/frontend_nodes/nodes_fixture.h"

namespace nodes_test {
namespace {

using PropertyTest = NodesTest;

// One row with a 32-bit value in its first four bytes and the rest zero. Row(key, 0, 0) closes a
// key's group and Row(0, 0, 0) ends the whole table; the tests build their tables from these three
// forms.
PROPERTY_TABLE_ROW Row(UINT32 key, UINT32 code, UINT32 value) {
  PROPERTY_TABLE_ROW r = {};
  r.NodeKey = key;
  r.PropertyCode = code;
  memcpy(r.Value, &value, sizeof(value));
  return r;
}
// Fills all 16 value bytes with A0, A1 and so on up to AF, so a copy of any width can be checked
// byte by byte: a width of 2 must give A0 A1.
PROPERTY_TABLE_ROW Bytes(UINT32 key, UINT32 code) {
  PROPERTY_TABLE_ROW r = {};
  r.NodeKey = key;
  r.PropertyCode = code;
  for (int i = 0; i < 16; i++) r.Value[i] = (UINT8)(0xA0 + i);
  return r;
}

// Gives the first record of that code, or null when there is none or the list is empty. Unlike
// FreePropertyList it does not stop at a record of code 0.
const WIDGET_PROPERTY *FindRecord(const WIDGET_PROPERTY *list, UINT32 code) {
  for (; list != nullptr; list = list->Next) {
    if (list->Id == code) return list;
  }
  return nullptr;
}

TEST_F(PropertyTest, GeometryIsScaledByItsAxisAndTruncatedTowardZero) {
  // The two factors differ, so a code scaled by the wrong axis shows at once: -20 gives -37
  // horizontally but -10 vertically. Both are exact in binary, so the halves in the expected
  // values are true halves.
  gScaleX = 1.875f;
  gScaleY = 0.5f;
  struct Case {
    UINT32 code;
    UINT32 value;
    UINT32 expected;
  };
  // The height row tells unsigned from signed conversion. 0xFFFFFFEC read as unsigned is just
  // below 2^32 and becomes 2^32 as a float; half of that is 2^31, which is 0x80000000. Read as -20
  // it would give -10.
  const Case cases[] = {
      {301, (UINT32)-20, (UINT32)-37},   // x, signed: -37.5 -> -37
      {322, (UINT32)-20, (UINT32)-37},   // content x
      {333, (UINT32)-1, (UINT32)-1},     // -1.875 -> -1
      {334, 8, 15},
      {303, 100, 187},                   // width: 187.5 -> 187
      {350, 3, 5},
      {365, 2, 3},
      {404, 1, 1},
      {537, 16, 30},
      {302, (UINT32)-21, (UINT32)-10},   // y, signed: -10.5 -> -10
      {323, 7, 3},
      {304, 0xFFFFFFECu, 0x80000000u},   // height is unsigned: not -10
      {310, 33, 16},                     // font size
      {528, 5, 2},
      {305, (UINT32)-20, (UINT32)-20},   // a colour is copied, never scaled
  };
  PROPERTY_TABLE_ROW table[32] = {};
  int n = 0;
  // All rows share key 10 and form one group, closed by the code 0 row and followed by the end
  // row. The array must keep room for those two when cases are added.
  for (const Case &c : cases) table[n++] = Row(10, c.code, c.value);
  table[n++] = Row(10, 0, 0);
  table[n++] = Row(0, 0, 0);

  LAYOUT_NODE *node = Bare(10);
  ApplyPropertyTable(node, table);
  // The list is walked in step with the cases, which works because each code here is copied; a
  // dropped or reordered record would shift every later comparison.
  const WIDGET_PROPERTY *record = node->Properties;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Id, c.code) << "records follow the rows' order";
    ASSERT_EQ(record->Length, 4);
    UINT32 got = 0;
    memcpy(&got, PropertyValue(record), 4);
    EXPECT_EQ(got, c.expected);
    record = record->Next;
  }
  // No record may be left over: neither the closing row nor the end row becomes a property.
  EXPECT_EQ(record, nullptr);
}

TEST_F(PropertyTest, ValuesAreCopiedAtTheirCodesWidthAndOtherCodesAreDropped) {
  struct Case {
    UINT32 code;
    UINT16 width;  // 0: not copied
  };
  // Copied and dropped codes are interleaved on purpose. 1025 is dropped, yet 309 right after it
  // must arrive, so a code that is not copied may not end the group.
  const Case cases[] = {
      {305, 4},  {1000, 4}, {1024, 4}, {407, 4},  {1025, 0}, {309, 16}, {313, 16}, {381, 16},
      {380, 0},  {581, 16}, {572, 0},  {312, 1},  {335, 1},  {409, 1},  {356, 8},  {361, 8},
      {387, 8},  {372, 2},  {374, 0},  {386, 2},  {605, 2},  {598, 0},  {308, 0},  {311, 0},
      {606, 0},  {9999, 0},
  };
  PROPERTY_TABLE_ROW table[40] = {};
  int n = 0;
  for (const Case &c : cases) table[n++] = Bytes(20, c.code);
  table[n++] = Row(20, 0, 0);
  table[n++] = Row(0, 0, 0);

  LAYOUT_NODE *node = Bare(20);
  ApplyPropertyTable(node, table);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    // Looked up by code instead of in step with the cases, since the dropped rows leave no record
    // behind.
    const WIDGET_PROPERTY *record = FindRecord(node->Properties, c.code);
    if (c.width == 0) {
      EXPECT_EQ(record, nullptr);
      continue;
    }
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Length, c.width);
    for (int i = 0; i < c.width; i++) EXPECT_EQ(PropertyValue(record)[i], 0xA0 + i);
  }
}

TEST_F(PropertyTest, StorageRangesEndWhereTheTableSays) {
  struct Case {
    UINT32 code;
    UINT32 bytes;
    UINT32 scale;  // 1 horizontal, 2 vertical
    BOOLEAN is_signed;
  };
  // Most entries sit at the edges of ranges, so a limit that is off by one changes a result: 500
  // stores nothing and 501 stores 16 bytes, 388 takes one byte and 389 four. When a range changes,
  // its neighbours on both sides belong here.
  const Case cases[] = {
      {300, 0, 0, FALSE},  {301, 4, 1, TRUE},   {302, 4, 2, TRUE},   {303, 4, 1, FALSE},
      {304, 4, 2, FALSE},  {306, 4, 0, FALSE},  {307, 0, 0, FALSE},  {328, 1, 0, FALSE},
      {332, 1, 0, FALSE},  {336, 4, 0, FALSE},  {347, 4, 0, FALSE},  {349, 1, 0, FALSE},
      {351, 4, 1, FALSE},  {352, 1, 0, FALSE},  {355, 1, 0, FALSE},  {357, 8, 0, FALSE},
      {362, 4, 1, FALSE},  {366, 1, 0, FALSE},  {369, 0, 0, FALSE},  {388, 1, 0, FALSE},
      {389, 4, 0, FALSE},  {396, 0, 0, FALSE},  {397, 4, 0, FALSE},  {401, 1, 0, FALSE},
      {402, 4, 1, FALSE},  {406, 1, 0, FALSE},  {500, 0, 0, FALSE},  {501, 16, 0, FALSE},
      {511, 0, 0, FALSE},  {512, 4, 2, FALSE},  {513, 4, 1, FALSE},  {517, 4, 0, FALSE},
      {518, 4, 0, FALSE},  {527, 4, 1, FALSE},  {538, 4, 2, FALSE},  {548, 16, 0, FALSE},
      {549, 2, 0, FALSE},  {558, 2, 0, FALSE},  {559, 16, 0, FALSE}, {562, 2, 0, FALSE},
      {564, 2, 0, FALSE},  {565, 16, 0, FALSE}, {582, 2, 0, FALSE},  {597, 2, 0, FALSE},
      {599, 2, 0, FALSE},  {999, 0, 0, FALSE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    // Both outputs start with values no case expects, 99 and 2, so the checks prove that the call
    // writes them even for codes that store nothing, such as 300.
    UINT32 scale = 99;
    BOOLEAN is_signed = 2;
    EXPECT_EQ(PropertyCodeStorage(c.code, &scale, &is_signed), c.bytes);
    EXPECT_EQ(scale, c.scale);
    EXPECT_EQ(is_signed, c.is_signed);
  }
}

TEST_F(PropertyTest, ATableReachesEveryNodeOfTheSubtreeByKey) {
  // Rows of key 2 twice: only the first group counts. Rows after the table's end are not
  // part of it.
  const PROPERTY_TABLE_ROW table[] = {
      Row(2, PROP_X, 11), Row(2, 0, 0), Row(3, PROP_Y, 22), Row(3, 0, 0),
      Row(2, PROP_WIDTH, 33), Row(2, 0, 0), Row(0, 0, 0), Row(4, PROP_X, 44), Row(4, 0, 0),
  };
  // The tree is 1 with children 2 and 4, and 3 below 2. Key 1 has no rows at all, and key 4 has
  // rows only past the end row.
  LAYOUT_NODE *root = Bare(1);
  LAYOUT_NODE *a = Bare(2, root);
  LAYOUT_NODE *b = Bare(3, a);
  LAYOUT_NODE *c = Bare(4, root);
  // A node the table has no rows for keeps the list it had.
  AppendWidgetPropertyToList(&c->Properties, PROP_HEIGHT, 4, "wxyz");
  // Remembered so that the check below can tell the very same record from an equal one made anew.
  WIDGET_PROPERTY *kept = c->Properties;
  // A node the table has rows for gets a new list; the old records go.
  AppendWidgetPropertyToList(&a->Properties, PROP_HEIGHT, 4, "wxyz");

  ApplyPropertyTable(root, table);
  // The update level is raised on each node of the subtree, also on those the table has no rows
  // for.
  for (LAYOUT_NODE *n : {root, a, b, c}) EXPECT_EQ(n->PendingLevel, NODE_UPDATE_CONTENT);
  EXPECT_EQ(root->Properties, nullptr);
  ASSERT_NE(a->Properties, nullptr);
  EXPECT_EQ(a->Properties->Id, (UINT32)PROP_X);
  // A single record shows two things: the old height record is gone, and the second group of key
  // 2, with its width, was not added.
  EXPECT_EQ(a->Properties->Next, nullptr);
  ASSERT_NE(b->Properties, nullptr);
  EXPECT_EQ(b->Properties->Id, (UINT32)PROP_Y);
  EXPECT_EQ(c->Properties, kept);
  EXPECT_EQ(c->Properties->Next, nullptr);
}

TEST_F(PropertyTest, FreeingAListStopsAtRecordsItNeverMade) {
  struct Case {
    const char *name;
    UINT32 stopper;  // the code of the second record
  };
  const Case cases[] = {{"a record of code 0", 0}, {"a record of the freed-memory fill", 0xAFAFAFAFu}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WIDGET_PROPERTY *head = nullptr;
    // The difference between this reading and the next is the pool cost of one record with a
    // four-byte value, which is what FreePropertyList is later expected to return.
    size_t empty = PoolBytes();
    ASSERT_EQ(AppendWidgetPropertyToList(&head, PROP_X, 4, "abcd"), EFI_SUCCESS);
    size_t first = PoolBytes() - empty;
    // Built by hand because the append call refuses code 0. The four extra bytes are the room for
    // the value behind the header.
    WIDGET_PROPERTY *stop = (WIDGET_PROPERTY *)AllocateZeroedPoolBuffer(sizeof(WIDGET_PROPERTY) + 4);
    stop->Id = c.stopper;
    stop->Length = 4;
    head->Next = stop;
    // Appends at the stopper's own link, giving the chain X, stopper, Y. Only X may be freed.
    ASSERT_EQ(AppendWidgetProperty(&stop->Next, PROP_Y, 4, "efgh"), EFI_SUCCESS);
    // FreePropertyList clears the head, so without this pointer and stop the test could no longer
    // reach the two records it has to free itself.
    WIDGET_PROPERTY *after = stop->Next;
    size_t before = PoolBytes();
    FreePropertyList(&head);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(before - PoolBytes(), first) << "the first record, and only it, is freed";
    // The stopper and what follows it are still allocated: freeing them now is no double free.
    FreePoolBuffer(after);
    FreePoolBuffer(stop);
  }
  // Such a record is never appended to a list.
  WIDGET_PROPERTY *head = nullptr;
  EXPECT_EQ(AppendWidgetPropertyToList(&head, 0, 4, "abcd"), EFI_INVALID_PARAMETER);
  EXPECT_EQ(head, nullptr);
  FreePropertyList(&head);  // an empty list
  FreePropertyList(nullptr);
}

// --- Static page tables --------------------------------------------------------------------

PAGE_ROW PageRow(UINT32 row, UINT32 parent, UINT32 key = 0, UINT64 value = 0, UINT32 type = NODE_TYPE_TEXT_LABEL) {
  PAGE_ROW r = {};
  r.Value = value;
  // The string id and the key are both derived from the row id but differ from it: row 2 gets
  // string 0x102 and, when no key is given, key 1002. A check that mixes up the three numbers
  // therefore fails.
  r.StringId = (UINT16)(0x100 + row);
  r.ValueKind = 105;
  r.NodeType = type;
  r.ParentRowId = parent;
  r.RowId = row;
  r.NodeKey = key != 0 ? key : 1000 + row;
  return r;
}

// Reads all n places, also those behind an end row, so cleared or stale rows show in the result.
std::vector<UINT32> RowIds(const PAGE_ROW *rows, UINT32 n) {
  std::vector<UINT32> ids;
  for (UINT32 i = 0; i < n; i++) ids.push_back(rows[i].RowId);
  return ids;
}

TEST_F(PropertyTest, RemovingRowsByIdClosesTheGapAndCountsTheEndRow) {
  struct Case {
    const char *name;
    std::vector<UINT32> ids;     // the table's row ids (0 = end row)
    std::vector<UINT32> remove;
    std::vector<UINT32> after;
    UINT32 count;
  };
  // The count goes in as the number of places and comes out as the rows left plus the end row.
  // Removing 2 from 1 2 3 0 leaves 1 3 and an end row, so 3. With 1 0 5 0 nothing is removed, yet
  // the count becomes 2, since the table ends at its first end row. Without an end row, removing 1
  // from 1 2 3 frees a place that becomes the end row, so the count stays 3.
  const Case cases[] = {
      {"one row", {1, 2, 3, 0}, {2}, {1, 3, 0, 0}, 3},
      {"first and last rows", {1, 2, 3, 0}, {1, 3}, {2, 0, 0, 0}, 2},
      {"an id in no row", {1, 2, 3, 0}, {9}, {1, 2, 3, 0}, 4},
      {"no ids", {1, 2, 3, 0}, {}, {1, 2, 3, 0}, 4},
      {"every row", {1, 2, 0}, {2, 1}, {0, 0, 0}, 1},
      {"rows past the end row are no table rows", {1, 0, 5, 0}, {5}, {1, 0, 5, 0}, 2},
      {"a table without end row keeps its count", {1, 2, 3}, {9}, {1, 2, 3}, 3},
      {"a table without end row gains one", {1, 2, 3}, {1}, {2, 3, 0}, 3},
      {"the last place is not searched", {1, 2, 3}, {3}, {1, 2, 3}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PAGE_ROW> rows;
    // An end row has to be all zero. PageRow(0, 0) would not do, as it fills in a string id and a
    // key.
    for (UINT32 id : c.ids) rows.push_back(id != 0 ? PageRow(id, 0) : PAGE_ROW{});
    UINT32 count = (UINT32)rows.size();
    ASSERT_EQ(RemoveItemsByIdList(rows.data(), &count, c.remove.data(), (UINT32)c.remove.size()), EFI_SUCCESS);
    // The whole array is compared, not just the rows the new count covers, to catch copies left in
    // the vacated places.
    EXPECT_EQ(RowIds(rows.data(), (UINT32)rows.size()), c.after);
    EXPECT_EQ(count, c.count);
    // A row moves whole: its key goes with it; cleared rows are all zero.
    for (const PAGE_ROW &r : rows) {
      if (r.RowId != 0) {
        EXPECT_EQ(r.NodeKey, 1000 + r.RowId);
      }
    }
  }
  UINT32 count = 0;
  PAGE_ROW one[1] = {};
  UINT32 id = 1;
  EXPECT_EQ(RemoveItemsByIdList(one, &count, &id, 1), EFI_UNSUPPORTED);
  // Set to a usable count again, so that the null table is the only ground for the second refusal.
  count = 1;
  EXPECT_EQ(RemoveItemsByIdList(nullptr, &count, &id, 1), EFI_UNSUPPORTED);
}

TEST_F(PropertyTest, RemovedRowsLeaveNoStaleCopyBehind) {
  // Without an end row the last row is copied up and its old place must be cleared whole.
  PAGE_ROW rows[3] = {PageRow(1, 0), PageRow(2, 1), PageRow(3, 1)};
  UINT32 count = 3;
  UINT32 id = 2;
  ASSERT_EQ(RemoveItemsByIdList(rows, &count, &id, 1), EFI_SUCCESS);
  PAGE_ROW zero = {};
  // The full row is compared, because a zero row id alone would end the table while the other
  // fields still held the old row 3.
  EXPECT_EQ(memcmp(&rows[2], &zero, sizeof(zero)), 0);
  EXPECT_EQ(rows[1].NodeKey, 1003u);
}

TEST_F(PropertyTest, ABuilderLinksRowsUnderTheirParentRows) {
  // The parent of row 5 comes after it in the table.
  const PAGE_ROW rows[] = {
      PageRow(1, 0, 0, 0, NODE_TYPE_PAGE_CONTAINER), PageRow(2, 1, 0, 0x1234), PageRow(3, 1),
      PageRow(5, 6), PageRow(6, 1), PageRow(4, 2), {}, PageRow(7, 1),
  };
  // Rows for key 1003 only, to show that the builder also applies the property table to the nodes
  // it makes.
  const PROPERTY_TABLE_ROW table[] = {Row(1003, PROP_X, 7), Row(1003, 0, 0), Row(0, 0, 0)};
  // The nodes live in the test's own array, one per row, and the root is expected in the first
  // place because row 1 comes first.
  LAYOUT_NODE nodes[8];
  LAYOUT_NODE *root = BuildPageFromRows(nodes, 8, rows, table);
  ASSERT_EQ(root, &nodes[0]);
  EXPECT_EQ(FindNodeById(root, 1007), nullptr) << "rows after the end row are not built";
  LAYOUT_NODE *two = FindNodeById(root, 1002);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->Parent, root);
  EXPECT_EQ(FindNodeById(root, 1004)->Parent, two);
  // Row 5 names row 6, which stands later in the table, so parents cannot be linked by looking
  // only at the rows already read.
  EXPECT_EQ(FindNodeById(root, 1005)->Parent, FindNodeById(root, 1006));
  // Children keep the order of their rows.
  std::vector<INT32> keys;
  // Walks the root's direct children only: rows 4 and 5 hang below other rows and must not appear.
  for (LAYOUT_NODE *c = root->FirstChild; c != nullptr; c = c->Next) keys.push_back(c->NodeKey);
  EXPECT_EQ(keys, (std::vector<INT32>{1002, 1003, 1006}));
  // What each node got from its row.
  EXPECT_TRUE(two->Selectable);
  // Rows 2 and 3 have the same parent and type and differ in their value: 0x1234 makes a node
  // selectable, 0 does not.
  EXPECT_FALSE(FindNodeById(root, 1003)->Selectable);
  EXPECT_EQ(two->RowId, 2u);
  EXPECT_EQ(two->ValueKind, 105u);
  EXPECT_EQ(two->PendingLevel, NODE_UPDATE_CONTENT);
  EXPECT_EQ(root->NodeType, (UINT32)NODE_TYPE_PAGE_CONTAINER);
  // An ASSERT, because the lines below read through the descriptor.
  ASSERT_TRUE(NodeHasDescriptor(two));
  EXPECT_EQ(two->Descriptor->Kind, (UINT32)NODE_KIND_OWNED);
  const NODE_TEXT_DATA *text = (const NODE_TEXT_DATA *)two->Descriptor->Data;
  EXPECT_EQ(text->StringId, 0x102);
  EXPECT_EQ(text->Value, 0x1234u);
  ASSERT_NE(FindNodeById(root, 1003)->Properties, nullptr);
  EXPECT_EQ(FindNodeById(root, 1003)->Properties->Id, (UINT32)PROP_X);
  // This tree is not registered with the fixture, so its descriptors and properties are given back
  // here. The nodes themselves are stack memory and must not be freed as pool allocations.
  DestroyLayoutTree(root);
}

TEST_F(PropertyTest, ABuilderRefusesTablesWhoseRowsWouldBeLost) {
  struct Case {
    const char *name;
    std::vector<PAGE_ROW> rows;
    UINT32 capacity;
  };
  // In the loop case rows 2 and 3 both have a parent in the table, yet neither can be reached from
  // the root, so checking that each parent exists is not enough. In the last case row 3 is in the
  // table, but a capacity of 2 leaves no node for it.
  const Case cases[] = {
      {"a parent row that is not in the table", {PageRow(1, 0), PageRow(2, 9), {}}, 3},
      {"a row that is its own parent", {PageRow(1, 0), PageRow(2, 2), {}}, 3},
      {"two rows closing a loop", {PageRow(1, 0), PageRow(2, 3), PageRow(3, 2), {}}, 4},
      {"a second root row", {PageRow(1, 0), PageRow(2, 0), {}}, 3},
      {"no root row", {PageRow(2, 3), PageRow(3, 2), {}}, 3},
      {"a parent beyond the nodes given", {PageRow(1, 0), PageRow(2, 3), PageRow(3, 1), {}}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = PoolBytes();
    // Holds the largest capacity among the cases; a case with a larger one needs a larger array.
    LAYOUT_NODE nodes[4];
    EXPECT_EQ(BuildPageFromRows(nodes, c.capacity, c.rows.data(), nullptr), nullptr);
    // A refused table must leave nothing allocated: the caller gets null and has no tree through
    // which to free what was made before the refusal.
    EXPECT_EQ(PoolBytes(), before);
  }
}

}  // namespace
}  // namespace nodes_test
