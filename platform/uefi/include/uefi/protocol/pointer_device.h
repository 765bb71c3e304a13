// POINTER_DEVICE_PROTOCOL: the mouse of the board's pointer driver, declared as far as the
// graphical setup calls it (the engine's start-up code knows it as MOUSE_PROTOCOL). The
// table is a leading byte and then one function pointer per 8-byte word, word n at byte
// offset 8 n. The device tracks an absolute pointer position inside a bounding rectangle;
// Refresh takes in the device's next report, and GetPosition and GetButtonState then
// describe that report.
#pragma once

#include "uefi/base.h"

inline EFI_GUID gPointerDeviceProtocolGuid = {
    0xC7A7030C, 0xC3D8, 0x45EE, {0xBE, 0xD9, 0x5D, 0x9E, 0x76, 0x76, 0x29, 0x53}};

// Button codes of GetButtonState.
#define POINTER_DEVICE_BUTTON_NONE 0
#define POINTER_DEVICE_BUTTON_RIGHT 1
#define POINTER_DEVICE_BUTTON_MIDDLE 4
#define POINTER_DEVICE_BUTTON_LEFT 6
#define POINTER_DEVICE_WHEEL_UP 7
#define POINTER_DEVICE_WHEEL_DOWN 10

// Pointer pictures of SetPointerType.
#define POINTER_DEVICE_POINTER_HIDDEN 0
#define POINTER_DEVICE_POINTER_ARROW 2

struct POINTER_DEVICE_PROTOCOL;

typedef EFI_STATUS(EFIAPI *POINTER_DEVICE_OPERATION)(POINTER_DEVICE_PROTOCOL *This);
typedef EFI_STATUS(EFIAPI *POINTER_DEVICE_SET_BOUNDS)(POINTER_DEVICE_PROTOCOL *This, UINT32 Left,
                                                      UINT32 Top, UINT32 Right, UINT32 Bottom);
typedef EFI_STATUS(EFIAPI *POINTER_DEVICE_SET_POSITION)(POINTER_DEVICE_PROTOCOL *This, UINT32 X,
                                                        UINT32 Y);
typedef EFI_STATUS(EFIAPI *POINTER_DEVICE_GET_POSITION)(POINTER_DEVICE_PROTOCOL *This, UINT32 *X,
                                                        UINT32 *Y, UINT32 *Z);
typedef EFI_STATUS(EFIAPI *POINTER_DEVICE_SET_VALUE)(POINTER_DEVICE_PROTOCOL *This, UINT32 Value);
typedef EFI_STATUS(EFIAPI *POINTER_DEVICE_GET_BUTTONS)(POINTER_DEVICE_PROTOCOL *This, UINT32 *Code);
typedef BOOLEAN(EFIAPI *POINTER_DEVICE_IS_BUSY)(POINTER_DEVICE_PROTOCOL *This);
// Called by the graphical setup after each pass of its main loop, with its pointer reader.
typedef EFI_STATUS(EFIAPI *POINTER_DEVICE_END_OF_PASS)(VOID *Reader);

// The ReservedN words are entries of the driver's table that this system never calls;
// they keep the used entries at their offsets (the simulated device answers
// EFI_UNSUPPORTED there).
struct POINTER_DEVICE_PROTOCOL {
  UINT8 Revision;                              // word 0
  POINTER_DEVICE_OPERATION Refresh;            // 1: take the device's next report
  POINTER_DEVICE_SET_BOUNDS SetBounds;         // 2: the rectangle the pointer stays in
  POINTER_DEVICE_OPERATION Resume;             // 3: reports flow again after Suspend
  POINTER_DEVICE_OPERATION Suspend;            // 4: reports are held back
  POINTER_DEVICE_SET_POSITION SetPosition;     // 5
  POINTER_DEVICE_GET_POSITION GetPosition;     // 6: x, y and the wheel's position
  POINTER_DEVICE_OPERATION Reserved7;
  POINTER_DEVICE_SET_VALUE SetSpeed;           // 8: movement speed, 1 (slow) to 5
  POINTER_DEVICE_GET_BUTTONS GetButtonState;   // 9: one of the button codes above
  POINTER_DEVICE_OPERATION Reserved10;
  POINTER_DEVICE_OPERATION Reserved11;
  POINTER_DEVICE_OPERATION Release;            // 12: the user of the pointer is done
  POINTER_DEVICE_OPERATION Reserved13;
  POINTER_DEVICE_OPERATION Reserved14;
  POINTER_DEVICE_OPERATION Reserved15;
  POINTER_DEVICE_SET_VALUE SetPointerType;     // 16: the pointer picture
  POINTER_DEVICE_OPERATION Reserved17;
  POINTER_DEVICE_OPERATION Reserved18;
  POINTER_DEVICE_IS_BUSY IsBusy;               // 19: TRUE while a button is held or reports wait
  POINTER_DEVICE_END_OF_PASS EndOfPass;        // 20
};
static_assert(offsetof(POINTER_DEVICE_PROTOCOL, Refresh) == 8);
static_assert(offsetof(POINTER_DEVICE_PROTOCOL, SetBounds) == 16);
static_assert(offsetof(POINTER_DEVICE_PROTOCOL, GetPosition) == 48);
static_assert(offsetof(POINTER_DEVICE_PROTOCOL, SetSpeed) == 64);
static_assert(offsetof(POINTER_DEVICE_PROTOCOL, GetButtonState) == 72);
static_assert(offsetof(POINTER_DEVICE_PROTOCOL, Release) == 96);
static_assert(offsetof(POINTER_DEVICE_PROTOCOL, SetPointerType) == 128);
static_assert(offsetof(POINTER_DEVICE_PROTOCOL, IsBusy) == 152);
static_assert(offsetof(POINTER_DEVICE_PROTOCOL, EndOfPass) == 160);

// The same protocol under the name the engine's start-up code gives it.
typedef POINTER_DEVICE_PROTOCOL MOUSE_PROTOCOL;
