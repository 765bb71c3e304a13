// The pointer source of the setup's event loop: one read of the board's pointer device
// per main-loop pass, turned into the toolkit's pointer state when something changed.
#include "frontend/pointer_reader.h"

#include "toolkit/input_panel.h"

VOID CPointerDeviceReader::Attach(POINTER_DEVICE_PROTOCOL *PointerDevice, UINT32 Width, UINT32 Height) {
  Device = PointerDevice;
  ScreenWidth = Width;
  ScreenHeight = Height;
  LastX = LastY = LastButtonCode = 0;
  if (Device == nullptr) return;
  UINT32 Z = 0;
  if (Device->Refresh != nullptr) Device->Refresh(Device);
  if (Device->GetPosition != nullptr) Device->GetPosition(Device, &LastX, &LastY, &Z);
  if (Device->GetButtonState != nullptr) Device->GetButtonState(Device, &LastButtonCode);
}

EFI_STATUS ReadPointerDeviceState(CPointerDeviceReader *Reader, POINTER_STATE *State) {
  if (Reader == nullptr || Reader->Device == nullptr || State == nullptr) return POINTER_READER_NO_DEVICE;
  POINTER_DEVICE_PROTOCOL *Device = Reader->Device;
  UINT32 X = Reader->LastX, Y = Reader->LastY, Z = 0;
  Device->Refresh(Device);
  // A read the device refuses leaves the last values in place.
  Device->GetPosition(Device, &X, &Y, &Z);
  // On the shown input panel the pointer is the panel's: the widgets below see a plain
  // move with every button released.
  if (IsPointInInputPanel(X, Y)) {
    *State = POINTER_STATE{};
    State->X = (INT32)X;
    State->Y = (INT32)Y;
    Reader->LastButtonCode = POINTER_DEVICE_BUTTON_NONE;
    Reader->LastX = X;
    Reader->LastY = Y;
    return EFI_SUCCESS;
  }
  UINT32 Code = Reader->LastButtonCode;
  Device->GetButtonState(Device, &Code);
  if (X == Reader->LastX && Y == Reader->LastY && Code == Reader->LastButtonCode) return EFI_NOT_READY;
  Reader->LastX = X;
  Reader->LastY = Y;
  Reader->LastButtonCode = Code;
  *State = POINTER_STATE{};
  State->X = (INT32)X;
  State->Y = (INT32)Y;
  State->Left = Code == POINTER_DEVICE_BUTTON_LEFT;
  State->Right = Code == POINTER_DEVICE_BUTTON_RIGHT;
  State->Middle = Code == POINTER_DEVICE_BUTTON_MIDDLE;
  State->WheelUp = Code == POINTER_DEVICE_WHEEL_UP;
  State->WheelDown = Code == POINTER_DEVICE_WHEEL_DOWN;
  return EFI_SUCCESS;
}
