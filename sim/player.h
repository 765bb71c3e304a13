// The script player: runs script commands as the machine's clock reaches them. It is a
// clock listener, so it acts inside whatever the driver is doing when time moves (a key
// wait, a Stall, a poll), as a user at the keyboard would.
//
// The run ends when the last command has run with every check held (or at `quit`). A boot
// that ends first leaves work undone: Unfinished() names the first line that did not run
// or did not hold, and the run fails.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/host/machine.h"
#include "sim/screen_search.h"
#include "sim/script.h"

namespace sim {

// The forms commands (hii-add, hii-remove, hii-update, dump-form-model) act through the forms engine,
// which the simulator program links and the player's library does not: the program hands
// them over once, before its first boot. Each returns false with a message; `end_of_boot`
// runs when the player ends with the boot (it frees what the commands made). A player
// without them fails those commands.
struct FormsCommandHandlers {
  std::function<bool(host::Machine &, const std::string &file, std::string *error)> add;
  std::function<bool(host::Machine &, const EFI_GUID &guid, std::string *error)> remove;
  std::function<bool(host::Machine &, const EFI_GUID &guid, const std::string &file, std::string *error)> update;
  std::function<bool(host::Machine &, const std::string &file, std::string *error)> dump;
  std::function<void(host::Machine &)> end_of_boot;
};
void SetFormsCommandHandlers(FormsCommandHandlers handlers);

class ScriptPlayer {
 public:
  // How often expect-text and click-text look at the screen while they wait (machine time).
  static constexpr uint64_t kLookIntervalNs = 1'000'000;

  ScriptPlayer(host::Machine &machine, const Script &script, ScriptPosition start);
  ~ScriptPlayer();
  ScriptPosition position() const;

  // After the boot ended: "FILE:LINE: command" of the first command that did not run or
  // whose check was still waiting, with why; empty when nothing is left (a final `wait`
  // that the end cut short counts as run).
  std::string Unfinished() const;

  // Machine time at which the player next wants to run (UINT64_MAX: only when time moves).
  uint64_t NextWakeNs() const;

 private:
  void Step();
  // Runs one command; false when it must wait for more machine time.
  bool Run(const Command &c, uint64_t now);
  // A check that waits (expect-text, click-text, a screenshot before the consoles): true
  // once it is time to look again; starts its deadline on the first look.
  bool TimeToLook(uint64_t now);
  void MovePointer(int32_t x, int32_t y);
  void Click(Command::Button button);
  // Holds (down) or lets go of a button where the pointer is; it stays so for later moves.
  void SetButton(Command::Button button, bool down);
  [[noreturn]] void Fail(const Command &c, const std::string &why);
  // Ends the boot as an error of the command (a file it cannot write, input it cannot use).
  [[noreturn]] void EndWithError(const Command &c, const std::string &why);
  // The forms commands; true when the command ran.
  bool RunFormsCommand(const Command &c);

  host::Machine &machine_;
  const Script &script_;
  ScriptPosition pos_;
  int listener_ = 0;
  bool waiting_ = false;
  uint64_t wait_until_ = 0;
  bool looking_ = false;  // a check is waiting for the screen
  uint64_t look_deadline_ = 0;
  uint64_t next_look_ = 0;
  bool running_ = false;
};

// The lines of dump-text: the cell grid's rows, then a line "-- screen texts --" and each
// text of the graphical screen as "X,Y WxH: TEXT".
std::string DumpScreenText(const ScreenSnapshot &screen);

}  // namespace sim
