// Writing and discarding the values of a page and of the pages its REF controls lead to,
// and the defaults pass over the model.
#pragma once

#include "engine/variable_cache.h"
#include "forms/form_model.h"

// Pages already handled by the submit or discard in progress, so none is done twice. The
// front end clears the list once it has served an action request.
BOOLEAN IsPageVisited(UINT32 PageIndex);
EFI_STATUS MarkPageVisited(UINT32 PageIndex);
VOID ClearVisitedPages(VOID);
// Drops the list without freeing it.
VOID ForgetVisitedPages(VOID);

// Writes the page's current values (and those of its sub-pages) back to storage.
EFI_STATUS SubmitPageValues(UINT32 PageIndex);
// Copies the stored values of the page (and its sub-pages) over the live cache.
EFI_STATUS DiscardPageValues(UINT32 PageIndex);

// Fills *Array with the stored values (ReadAllVariables) and then every stored control
// default of routed variables: the manufacturing default for selector 0x20, the standard
// default for any other selector.
EFI_STATUS ApplyControlDefaults(VARIABLE_CACHE **Array, UINT32 Selector);
#define DEFAULTS_SELECTOR_MANUFACTURING 0x20
#define DEFAULTS_SELECTOR_STANDARD 0x10
