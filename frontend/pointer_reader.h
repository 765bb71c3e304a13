// The pointer source the event loop polls while setup runs: the board's pointer device
// read once per pass, reported to the toolkit only when the position or the buttons
// changed, and kept away from the widgets while the pointer lies on the input panel.
#pragma once

#include "toolkit/event_loop.h"
#include "uefi/protocol/pointer_device.h"
#include "uefi/uefi.h"

// The status of a reader without a device.
#define POINTER_READER_NO_DEVICE ((EFI_STATUS)-1)

class CPointerDeviceReader;

// Reads the device into State: 0 with a new state, EFI_NOT_READY when nothing changed,
// POINTER_READER_NO_DEVICE without a device.
EFI_STATUS ReadPointerDeviceState(CPointerDeviceReader *Reader, POINTER_STATE *State);

class CPointerDeviceReader final : public CPointerStateProvider {
 public:
  CPointerDeviceReader() {}
  // Takes the device and the screen size; reads the device's position and buttons as the
  // last values, so the first poll reports only a change.
  VOID Attach(POINTER_DEVICE_PROTOCOL *PointerDevice, UINT32 Width, UINT32 Height);
  EFI_STATUS GetPointerState(POINTER_STATE *State) override { return ReadPointerDeviceState(this, State); }

  UINT32 LastButtonCode = 0;
  UINT32 LastX = 0;
  UINT32 LastY = 0;
  UINT32 ScreenWidth = 0;
  UINT32 ScreenHeight = 0;
};
