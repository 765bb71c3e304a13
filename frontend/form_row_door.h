// The door between the forms engine and the advanced mode's form rows: what the engine
// calls when package lists come and go while setup runs (rows rendered for new pages, the
// row of a page found, a page made the current form, rows bound again to a reassembled
// model) and the list of rows whose pages were removed. The forms engine includes only
// this header of the front end's page code; the row nodes are opaque to it.
#pragma once

#include "uefi/uefi.h"

struct _LAYOUT_NODE;
typedef struct _LAYOUT_NODE LAYOUT_NODE;

// Builds the advanced mode's form rows for the engine pages [FirstPageIndex, EndPageIndex).
VOID RenderFormRows(UINT32 FirstPageIndex, UINT32 EndPageIndex);
// The form row of an engine page, or null.
LAYOUT_NODE *FindFormRowByIndex(UINT32 PageIndex);
// Makes an engine page the front end's current form.
VOID EnterAdvancedForm(UINT32 PageIndex);
// Binds the existing form rows to the reassembled form model (the argument is not used).
VOID BindControlsToPageItems(UINTN Ignored);

// The form row's page: its handle and form id, as the row was bound (false for a node
// that is not a form row bound to a page).
BOOLEAN GetFormRowPage(LAYOUT_NODE *Row, UINT64 *HiiHandle, UINT16 *FormId);
// Rows of pages whose package list was removed: the engine adds them, the front end
// takes them out of the form list and frees them (DisposeRemovedFormRows) before rows are
// rendered again. Adding a row twice keeps one entry; a failed allocation only leaves the
// row in place (it stays bound to a page marked removed, which every walk skips).
VOID AddRemovedFormRow(LAYOUT_NODE *Row);
VOID DisposeRemovedFormRows(VOID);
// Empties the list without touching the rows (they stay in the form list and go with the
// advanced mode page): the model is being freed.
VOID ForgetRemovedFormRows(VOID);
UINT32 GetRemovedFormRowCount(VOID);
