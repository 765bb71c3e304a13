// Scripts of the simulator: a text file of commands, one a line, played against the
// machine's clock. '#' at the start of a line or after a blank, outside quotes, starts a
// comment. A script spans boots: after a reset the next
// boot goes on with the next command.
//
//   wait MS                 let MS milliseconds of machine time pass
//   key NAME [MOD...]       press a key: a name (DEL, F1..F12, ESC, ENTER, TAB, SPACE,
//                           BACKSPACE, UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, INSERT,
//                           PAUSE), one character, or a modifier alone (SHIFT, CTRL, ALT,
//                           RSHIFT, RCTRL, RALT: a partial key report); modifiers shift, ctrl,
//                           alt, rshift, rctrl, ralt
//   type TEXT               type the characters of TEXT
//   expect-text TEXT [in X Y W H]
//                           fail the run unless the screen shows TEXT (inside the pixel
//                           rectangle, when given) within the time the script allows
//                           (expect-timeout)
//   expect-no-text TEXT     fail the run if the screen shows TEXT
//   click-text TEXT [BUTTON]
//                           click the centre of TEXT where the screen shows it; fail the
//                           run when it is not shown within the time expect-text allows
//   expect-timeout MS       how long expect-text waits (default 10000)
//   mouse X Y               move the pointer to pixel (X, Y)
//   click X Y [BUTTON]      move there, press and release a button: left (default), right,
//                           middle
//   wheel N                 turn the wheel N notches (negative: towards the user)
//   screenshot FILE         write the frame buffer as a PNG
//   dump-text FILE          write the text console's rows, then the screen's texts with
//                           their positions
//   dump-nvram FILE         write the variable store as text
//   image-outcome WHAT MATCH
//                           what a started operating-system loader whose device path
//                           contains MATCH does for the rest of this boot (the
//                           latest rule that matches wins): take-over (it boots) or a
//                           status it returns with (EFI_SUCCESS, EFI_LOAD_ERROR, ...)
//   image-load-failure STATUS MATCH
//                           loading an image whose path contains MATCH fails with STATUS
//   hii-add FILE            publish the package list in FILE as a driver of its own (its
//                           varstores kept in memory), as a driver would while setup runs
//   hii-remove GUID         remove the package list whose package-list GUID is GUID from
//                           the HII database: through the driver the simulator made for it,
//                           else directly
//   hii-update GUID FILE    replace the packages of the package list GUID with those of the
//                           package list in FILE (which has that GUID), as a driver
//                           rebuilds its forms: through the driver the simulator made for
//                           it, else directly with the HII database's UpdatePackageList
//   dump-form-model FILE    write the form model as text: the first time (with no model
//                           yet) the form sets are parsed; later, the setup loop's step runs
//                           first, so changes of the published forms are merged
//   quit                    end the run here
//
// The run ends when the last command has run (every check held); a boot that ends first
// (an image takes over, the handshake halts) with commands still to run fails the run. A
// `wait` that the end of the boot cuts short counts as run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/input.h"
#include "uefi/uefi.h"

namespace sim {

struct Command {
  enum Kind {
    Wait, Key, Type, ExpectText, ExpectNoText, ExpectTimeout, Mouse, Click, Wheel, Screenshot, DumpText,
    DumpNvram, ImageOutcome, ImageLoadFailure, Quit, ClickText, HiiAdd, HiiRemove, HiiUpdate, DumpFormModel,
    Press, Release
  } kind;
  enum Button { Left, Right, Middle };
  int line = 0;
  uint64_t number = 0;        // Wait, ExpectTimeout: milliseconds
  int32_t x = 0, y = 0;       // Mouse, Click, Press, Release: the pixel
  Button button = Left;       // Click, ClickText, Press, Release
  int32_t notches = 0;        // Wheel
  host::HostKey key;          // Key
  std::u16string text;        // Type, ExpectText, ExpectNoText, ClickText
  bool in_rect = false;       // ExpectText: only inside the rectangle
  int32_t rect_x = 0, rect_y = 0, rect_width = 0, rect_height = 0;
  std::string path;           // Screenshot, DumpText, DumpNvram, HiiAdd, HiiUpdate, DumpFormModel; ImageOutcome,
                              // ImageLoadFailure: the match
  EFI_GUID guid{};            // HiiRemove, HiiUpdate
  bool take_over = false;     // ImageOutcome
  uint64_t status = 0;        // ImageOutcome (when not take_over), ImageLoadFailure
};

struct Script {
  std::string file;
  std::vector<std::string> lines;  // the file's lines, for messages
  std::vector<Command> commands;
};

// Parses a script; false with "FILE:LINE: message" in *error.
bool ParseScript(const std::string &text, const std::string &file, Script *script, std::string *error);
bool LoadScript(const std::string &path, Script *script, std::string *error);

// What the script line of a command says, for messages ("expect-text \"Boot Menu\"").
std::string DescribeCommand(const Script &script, const Command &c);

// Key names as the script and the terminal use them. A modifier name gives no scan code
// and no character, and its shift bit (without EFI_SHIFT_STATE_VALID) in shift_state.
bool ParseKeyName(const std::string &name, host::HostKey *key);

// Where a script stands; carried from one boot to the next.
struct ScriptPosition {
  size_t next = 0;              // index of the next command
  uint64_t wait_left_ns = 0;    // rest of a wait that a reset interrupted
  uint64_t expect_timeout_ms = 10000;
};

}  // namespace sim
