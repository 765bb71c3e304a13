// Turning one form into records. Each statement, question, check and rule inside a FORM
// or FORM_MAP is added to the page under construction as a CONTROL_INFO, carrying its
// condition, defaults, flags and variable. Varstore ops produce VARIABLE_INFO records
// (package lists naming the same storage share one), and questions find their variable
// by the varstore ids their package list declared.
#pragma once

#include "forms/form_model.h"
#include "forms/form_parser_state.h"

// Defaults and attributes of one question, as ReadQuestionAttributes collects them.
#define QUESTION_DEFAULT_MAX_ENTRIES 255  // the record counts its entries in one byte

// One DEFAULT op: its store and value (EntryValues bytes at Offset).
typedef struct {
  UINT16 StoreId;
  UINT16 Width;
  UINT32 Offset;
} QUESTION_DEFAULT_ENTRY;

typedef struct {
  UINT32 VariableIndex;
  UINT16 Width;                 // the record's value and default width w
  RECORD_BUFFER Standard;       // the standard default's bytes (Used: its width)
  RECORD_BUFFER Manufacturing;  // the manufacturing default's bytes
  BOOLEAN HasStandard;
  BOOLEAN HasManufacturing;
  RECORD_BUFFER Entries;        // QUESTION_DEFAULT_ENTRY records, in DEFAULT op order
  RECORD_BUFFER EntryValues;
  UINT32 EntryCount;
  UINT32 Flags;                 // CONTROL_INFO flags
  BOOLEAN HasInconsistentIf;    // the scope holds checks (outside a nested walk)
  BOOLEAN HasNoSubmitIf;
  BOOLEAN HasRefreshGroup;
  EFI_GUID RefreshGroup;        // the REFRESH_ID op's event group
} QUESTION_ATTRIBUTES;

// Parses the form starting at FirstOp (a FORM or FORM_MAP; no more than Length bytes)
// into the page scratch. Returns how many bytes the form took, its closing END included,
// or Length when the remaining package has to be skipped. Walks into a question's scope
// set Nested, so that the checks found there get records of their own.
UINT32 ParseFormBody(UINT64 HiiHandle, const UINT8 *FirstOp, UINT32 Length, BOOLEAN Nested);

// Reads the question op and its scope (to End) into Attributes; returns the number of
// default entries. Flags is in/out (refresh byte, read-only from an earlier LOCKED).
UINT32 ReadQuestionAttributes(UINT64 HiiHandle, const UINT8 *Op, const UINT8 *End, const UINT8 *Condition,
                              BOOLEAN Nested, QUESTION_ATTRIBUTES *Attributes);
VOID FreeQuestionAttributes(QUESTION_ATTRIBUTES *Attributes);

// A VARSTORE, VARSTORE_NAME_VALUE or VARSTORE_EFI op of the package list being parsed.
EFI_STATUS AddVarstore(const UINT8 *Op, UINT64 HiiHandle);
// The variable a question's varstore id names in the package list being parsed (0 when
// none); a name/value question gets a record of its own name.
UINT32 BindQuestionVarstore(UINT32 VarstoreId, UINT64 HiiHandle, const UINT8 *Op);
// The first variable of the GUID named exactly "Setup" or "setup".
BOOLEAN FindSetupVariable(const EFI_GUID *Guid, UINT32 *Index);

// CONTROL_KIND_MARKED_CHECKBOX for a CHECKBOX whose scope holds the marking GUID op, else
// CONTROL_KIND_CHECKBOX. End bounds the walk of the scope.
UINT16 GetCheckboxControlKind(const UINT8 *CheckboxOp, const UINT8 *End);

// The GUID op that marks a checkbox as CONTROL_KIND_MARKED_CHECKBOX.
extern EFI_GUID gMarkedCheckboxGuid;
