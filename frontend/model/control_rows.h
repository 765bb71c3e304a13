// The engine's controls as rows of the graphical pages: one control-row group per control
// (a list container holding the prompt and, for questions, a value widget chosen by the
// control's kind), the one-of option lists, and the special controls (boot, driver and
// legacy orders, languages, disk security, driver health, the form-set list) expanded
// into one row per instance.
#pragma once

#include "forms/form_model.h"
#include "forms/condition_records.h"
#include "frontend/model/layout_nodes.h"
#include "uefi/uefi.h"

// Builds the descriptor's ONE_OF_OPTION_LIST from the options of its control that are not
// suppressed (the old list is freed).
VOID LoadOneOfOptions(NODE_DESCRIPTOR *Descriptor);
VOID FreeOneOfOptions(NODE_DESCRIPTOR *Descriptor);
// Fills a value node by the control's kind.
VOID DescribeControlAsGuiItem(LAYOUT_NODE *Node, CONTROL_INFO *Control);
// Appends one control-row group for the control to Parent; the group node, or null.
LAYOUT_NODE *BuildControlRowGroup(LAYOUT_NODE *Parent, CONTROL_INFO *Control);
// Gives an instance of a special submenu control its prompt text by the record's type
// (the instance's compare value says which entry it stands for). With Binding set, Node is
// the row group the instance is being bound to and must be bound to an engine control.
VOID FillSpecialControlText(LAYOUT_NODE *Node, CONTROL_INFO *Instance, const SPECIAL_ITEM_RECORD *Record,
                            BOOLEAN Binding);
// Expands one special control into its instances: with Build set under *Cursor (a new row
// group each), otherwise bound to the row groups that follow *Cursor, which moves on.
VOID BuildGuiItemsForControl(LAYOUT_NODE **Cursor, CONTROL_INFO *Control, const SPECIAL_ITEM_RECORD *Record,
                             BOOLEAN Build);
// The record list that special controls of type SPECIAL_ITEM_TYPE_RECORD_LIST take their
// prompt, help and package from: variable index 4 holding a u32 entry count, a reserved u32,
// then the entries. An entry past the variable's size does not exist.
typedef struct {
  UINT16 PromptStringId;
  UINT16 HelpStringId;
  UINT32 Reserved;
  UINT64 HiiHandle;
} SPECIAL_RECORD_LIST_ENTRY;
static_assert(sizeof(SPECIAL_RECORD_LIST_ENTRY) == 16);
#define SPECIAL_RECORD_LIST_HEADER_BYTES 8

// The rows of every control of an engine page under Parent: special controls expanded, the
// others one row group each. The number of row groups made.
UINT32 BuildPageControlRows(LAYOUT_NODE *Parent, UINT32 PageIndex);

// The advanced mode's help-panel update (the row groups' row callback); set by the advanced
// mode page, null until then.
extern NODE_ROW_CALLBACK gFormControlHelpCallback;
