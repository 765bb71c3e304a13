// EFI_FORM_BROWSER2_PROTOCOL (UEFI 2.x section 35.6): shows the forms of HII package lists
// and lets a driver's callback read and change the edited, not yet saved, varstore data
// that the browser holds.
#pragma once

#include "uefi/hii.h"
#include "uefi/protocol/hii_config_access.h"  // EFI_BROWSER_ACTION_REQUEST

inline EFI_GUID gEfiFormBrowser2ProtocolGuid = {
    0xB9D4C360, 0xBCFB, 0x4F9B, {0x92, 0x98, 0x53, 0xC1, 0x36, 0x98, 0x22, 0x58}};

typedef struct {
  UINTN LeftColumn;
  UINTN RightColumn;
  UINTN TopRow;
  UINTN BottomRow;
} EFI_SCREEN_DESCRIPTOR;

struct EFI_FORM_BROWSER2_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_SEND_FORM2)(CONST EFI_FORM_BROWSER2_PROTOCOL *This, EFI_HII_HANDLE *Handle,
                                           UINTN HandleCount, EFI_GUID *FormSetGuid OPTIONAL,
                                           EFI_FORM_ID FormId OPTIONAL,
                                           CONST EFI_SCREEN_DESCRIPTOR *ScreenDimensions OPTIONAL,
                                           EFI_BROWSER_ACTION_REQUEST *ActionRequest OPTIONAL);
typedef EFI_STATUS(EFIAPI *EFI_BROWSER_CALLBACK2)(CONST EFI_FORM_BROWSER2_PROTOCOL *This,
                                                  UINTN *ResultsDataSize, EFI_STRING ResultsData,
                                                  BOOLEAN RetrieveData, CONST EFI_GUID *VariableGuid OPTIONAL,
                                                  CONST CHAR16 *VariableName OPTIONAL);

struct EFI_FORM_BROWSER2_PROTOCOL {
  EFI_SEND_FORM2 SendForm;
  EFI_BROWSER_CALLBACK2 BrowserCallback;
};
