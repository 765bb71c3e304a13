// The script player.
#include "sim/player.h"

#include <fstream>

#include "sim/png.h"

namespace sim {

namespace {

// Plays a script against the simulated machine from inside a clock listener. Step hands commands
// in order to Run until one reports that it needs more machine time, and NextWakeNs tells the
// clock when to call again. Input commands queue key and pointer events, while checks and dumps
// read a snapshot of the screen. Failures leave through EndBoot, which does not return to its
// caller. The waiting_ and looking_ flags let the command at pos_.next resume on a later step, and
// position() packs the progress into the form the constructor takes. The forms handlers are shared
// by all players.
FormsCommandHandlers &FormsHandlers() {
  static FormsCommandHandlers handlers;
  return handlers;
}

}  // namespace

// Replaces the whole set. A command handler left empty makes its command end the boot with an
// error in RunFormsCommand.
void SetFormsCommandHandlers(FormsCommandHandlers handlers) { FormsHandlers() = std::move(handlers); }

// Machine and script are held by reference, so both must outlive the player. The start position
// brings the next command, the rest of an interrupted wait and the current expect timeout.
ScriptPlayer::ScriptPlayer(host::Machine &machine, const Script &script, ScriptPosition start)
    : machine_(machine), script_(script), pos_(start) {
  // The player tells the clock when it next wants to run, so an idle machine's time can
  // jump to the end of a wait instead of creeping towards it.
  listener_ = machine_.clock.AddListener([this] { Step(); }, host::Clock::WakeTime([this] { return NextWakeNs(); }));
}

ScriptPlayer::~ScriptPlayer() {
  // The listener captures this, so it is removed before anything else is torn down.
  machine_.clock.RemoveListener(listener_);
  // The boot is over: what the forms commands made goes before the pool is checked.
  if (FormsHandlers().end_of_boot) FormsHandlers().end_of_boot(machine_);
}

bool ScriptPlayer::RunFormsCommand(const Command &c) {
  const FormsCommandHandlers &h = FormsHandlers();
  const char *verb = c.kind == Command::HiiAdd      ? "hii-add"
                     : c.kind == Command::HiiRemove ? "hii-remove"
                     : c.kind == Command::HiiUpdate ? "hii-update"
                                                    : "dump-form-model";
  // Tested before the call because calling an empty std::function throws. EndWithError does not
  // return, so the handler below is reached only when it is set.
  bool present = c.kind == Command::HiiAdd      ? bool(h.add)
                 : c.kind == Command::HiiRemove ? bool(h.remove)
                 : c.kind == Command::HiiUpdate ? bool(h.update)
                                                : bool(h.dump);
  if (!present) EndWithError(c, std::string(verb) + ": this program runs no forms engine");
  std::string error;
  bool done = c.kind == Command::HiiAdd      ? h.add(machine_, c.path, &error)
              : c.kind == Command::HiiRemove ? h.remove(machine_, c.guid, &error)
              : c.kind == Command::HiiUpdate ? h.update(machine_, c.guid, c.path, &error)
                                             : h.dump(machine_, c.path, &error);
  if (!done) EndWithError(c, std::string(verb) + ": " + error);
  machine_.log.Write("script", "%s done", verb);
  return true;
}

ScriptPosition ScriptPlayer::position() const {
  ScriptPosition p = pos_;
  uint64_t now = machine_.clock.NowNs();
  // An interrupted wait keeps only its remainder: with wait_until_ at 5,000,000 ns and the clock
  // at 3,000,000, 2,000,000 ns are left. Run uses that remainder in place of the command's full
  // length.
  p.wait_left_ns = waiting_ && wait_until_ > now ? wait_until_ - now : 0;
  if (waiting_ && p.wait_left_ns == 0) p.next++;  // the wait was over
  return p;
}

std::string ScriptPlayer::Unfinished() const {
  size_t next = pos_.next;
  if (next >= script_.commands.size()) return "";
  const Command &c = script_.commands[next];
  if (waiting_) {
    // The boot ended during a wait: the wait is done as far as it matters; what follows
    // it did not run.
    if (next + 1 >= script_.commands.size()) return "";
    return DescribeCommand(script_, script_.commands[next + 1]) + ": did not run";
  }
  if (looking_) {
    if (c.kind == Command::Screenshot) return DescribeCommand(script_, c) + ": the screen never came up";
    return DescribeCommand(script_, c) + ": was still waiting for its text";
  }
  return DescribeCommand(script_, c) + ": did not run";
}

uint64_t ScriptPlayer::NextWakeNs() const {
  if (pos_.next >= script_.commands.size()) return UINT64_MAX;
  if (waiting_) return wait_until_;
  // The earlier of the two, so that the last look falls on the deadline even when the next regular
  // look would come after it.
  if (looking_) return next_look_ < look_deadline_ ? next_look_ : look_deadline_;
  // A command is due now; it runs at the next step of the clock.
  return machine_.clock.NowNs();
}

// Changes the shared pointer state and queues a copy of it. Buttons held by an earlier press stay
// set, which makes the move a drag; the wheel is cleared because notches belong to one event.
void ScriptPlayer::MovePointer(int32_t x, int32_t y) {
  host::PointerEvent &state = machine_.input.pointer_state;
  state.x = x;
  state.y = y;
  state.wheel = 0;
  machine_.input.pointer.push_back(state);
}

void ScriptPlayer::Click(Command::Button which) {
  // Works on a copy, so the shared state does not keep the button down. Callers move the pointer
  // first, since the click lands wherever that state says.
  host::PointerEvent press = machine_.input.pointer_state;
  bool &button = which == Command::Left ? press.left : which == Command::Right ? press.right : press.middle;
  button = true;
  machine_.input.pointer.push_back(press);
  button = false;
  machine_.input.pointer.push_back(press);
}

void ScriptPlayer::SetButton(Command::Button which, bool down) {
  host::PointerEvent &state = machine_.input.pointer_state;
  bool &button = which == Command::Left ? state.left : which == Command::Right ? state.right : state.middle;
  button = down;
  state.wheel = 0;
  machine_.input.pointer.push_back(state);
}

// Ends the boot as a script result with status 1, for a check that did not hold. EndWithError
// reports a command that could not be carried out.
void ScriptPlayer::Fail(const Command &c, const std::string &why) {
  host::BootEnd end;
  end.kind = host::BootEnd::ScriptEnd;
  end.script_status = 1;
  end.detail = DescribeCommand(script_, c) + ": " + why;
  machine_.EndBoot(end);
}

void ScriptPlayer::EndWithError(const Command &c, const std::string &why) {
  host::BootEnd end;
  end.kind = host::BootEnd::Error;
  end.detail = DescribeCommand(script_, c) + ": " + why;
  machine_.EndBoot(end);
}

bool ScriptPlayer::TimeToLook(uint64_t now) {
  // The first call sets the deadline and is due at once. Starting at 5,000,000 ns with a 3 ms
  // timeout, the deadline is 8,000,000 and the second look is due at 6,000,000. Callers clear
  // looking_ when the check is settled, otherwise the next check would inherit this deadline.
  if (!looking_) {
    looking_ = true;
    look_deadline_ = now + pos_.expect_timeout_ms * 1'000'000ull;
    next_look_ = now;
  }
  // The screen is looked at once a millisecond of machine time, not after every poll of a
  // driver that waits for a key.
  if (now < next_look_ && now < look_deadline_) return false;
  next_look_ = now + kLookIntervalNs;
  return true;
}

// The grid rows are written even when grid_visible is false, unlike FindText, which skips them
// then.
std::string DumpScreenText(const ScreenSnapshot &screen) {
  std::string out;
  for (const std::u16string &row : screen.rows) out += host::Utf16ToUtf8(row) + "\n";
  out += "-- screen texts --\n";
  for (const host::ScreenText &t : screen.texts) {
    out += std::to_string(t.x) + "," + std::to_string(t.y) + " " + std::to_string(t.width) + "x" +
           std::to_string(t.height) + ": " + host::Utf16ToUtf8(t.text) + "\n";
  }
  return out;
}

bool ScriptPlayer::Run(const Command &c, uint64_t now) {
  switch (c.kind) {
    case Command::Wait:
      // The end is fixed on the first call only; setting it again on each step would keep pushing
      // it away. A wait of 0 ends within the same step.
      if (!waiting_) {
        waiting_ = true;
        wait_until_ = now + (pos_.wait_left_ns ? pos_.wait_left_ns : c.number * 1'000'000ull);
        pos_.wait_left_ns = 0;
      }
      if (now < wait_until_) return false;
      waiting_ = false;
      return true;
    case Command::Key:
      machine_.input.keys.push_back(c.key);
      machine_.log.Write("script", "key scan 0x%x char 0x%x shift 0x%x", c.key.scan_code, c.key.unicode,
                         c.key.shift_state);
      return true;
    case Command::Type:
      // One key per UTF-16 unit, so a character stored as a surrogate pair becomes two keys. The
      // valid bits without modifier bits report that no shift or toggle key is active.
      for (char16_t ch : c.text) {
        host::HostKey k;
        k.unicode = ch;
        k.shift_state = EFI_SHIFT_STATE_VALID;
        k.toggle_state = EFI_TOGGLE_STATE_VALID;
        machine_.input.keys.push_back(k);
      }
      return true;
    case Command::ExpectText:
    case Command::ClickText: {
      if (!TimeToLook(now)) return false;
      PixelRect within{c.rect_x, c.rect_y, c.rect_width, c.rect_height}, where;
      if (!FindText(LookAtScreen(machine_), c.text, c.in_rect ? &within : nullptr, &where)) {
        // Tested after the search, so text that appears just in time for the look at the deadline
        // still counts.
        if (now < look_deadline_) return false;
        looking_ = false;
        std::string in = c.in_rect ? " in " + std::to_string(c.rect_x) + " " + std::to_string(c.rect_y) + " " +
                                         std::to_string(c.rect_width) + " " + std::to_string(c.rect_height)
                                   : "";
        Fail(c, (c.kind == Command::ClickText ? "no text \"" : "expected text \"") + host::Utf16ToUtf8(c.text) +
                    "\"" + in + (c.kind == Command::ClickText ? " to click" : "") + " was not shown within " +
                    std::to_string(pos_.expect_timeout_ms) + " ms");
      }
      looking_ = false;
      if (c.kind == Command::ClickText) {
        // The middle of the matched part: x 100 with width 40 gives 120.
        int32_t x = where.x + where.width / 2, y = where.y + where.height / 2;
        MovePointer(x, y);
        Click(c.button);
        machine_.log.Write("script", "click on \"%s\" at %d,%d", host::Utf16ToUtf8(c.text).c_str(), x, y);
      }
      return true;
    }
    case Command::ExpectNoText: {
      // Looks once, over the whole screen, and does not wait for text to disappear.
      PixelRect where;
      if (FindText(LookAtScreen(machine_), c.text, nullptr, &where))
        Fail(c, "text \"" + host::Utf16ToUtf8(c.text) + "\" is shown at " + std::to_string(where.x) + "," +
                    std::to_string(where.y));
      return true;
    }
    case Command::ExpectTimeout:
      // Kept in pos_, so position() carries it along with the next command.
      pos_.expect_timeout_ms = c.number;
      return true;
    case Command::Mouse:
      MovePointer(c.x, c.y);
      return true;
    case Command::Click:
      MovePointer(c.x, c.y);
      Click(c.button);
      machine_.log.Write("script", "click at %d,%d", c.x, c.y);
      return true;
    // Queues two events: the move with the old button state, then the button change at the new
    // place.
    case Command::Press:
    case Command::Release:
      // The button stays as set, so the moves between a press and its release drag.
      MovePointer(c.x, c.y);
      SetButton(c.button, c.kind == Command::Press);
      machine_.log.Write("script", "%s at %d,%d", c.kind == Command::Press ? "press" : "release", c.x, c.y);
      return true;
    case Command::Wheel: {
      // The notches go into a copy, so they are not repeated by later events built from the shared
      // state.
      host::PointerEvent turn = machine_.input.pointer_state;
      turn.wheel = c.notches;
      machine_.input.pointer.push_back(turn);
      return true;
    }
    case Command::Screenshot: {
      // Before the consoles connect there is no frame buffer yet: wait for it.
      if (!machine_.screen.frame) {
        // Here TimeToLook serves to start the deadline and pace the wake-ups. The frame test above
        // is what ends the wait early.
        if (!TimeToLook(now)) return false;
        if (now < look_deadline_) return false;
        looking_ = false;
        Fail(c, "screenshot: no frame buffer came up within " + std::to_string(pos_.expect_timeout_ms) + " ms");
      }
      looking_ = false;
      uint32_t w = 0, h = 0;
      std::vector<uint32_t> pixels;
      if (!machine_.screen.frame(&w, &h, &pixels)) Fail(c, "screenshot: this machine has no frame buffer");
      std::string err;
      if (!WritePng(c.path, w, h, pixels, &err)) EndWithError(c, "screenshot: " + err);
      return true;
    }
    case Command::DumpText: {
      std::ofstream out(c.path);
      if (!out) EndWithError(c, "dump-text: cannot write " + c.path);
      out << DumpScreenText(LookAtScreen(machine_));
      // Flushed by hand because a write error in the stream's destructor would go unnoticed.
      if (!out.flush()) EndWithError(c, "dump-text: cannot write " + c.path);
      return true;
    }
    case Command::DumpNvram: {
      std::ofstream out(c.path);
      if (!out) EndWithError(c, "dump-nvram: cannot write " + c.path);
      out << machine_.variables.Dump();
      if (!out.flush()) EndWithError(c, "dump-nvram: cannot write " + c.path);
      return true;
    }
    case Command::ImageOutcome: {
      host::Images::Outcome outcome;
      outcome.kind = c.take_over ? host::Images::Outcome::TakeOver : host::Images::Outcome::Return;
      outcome.status = (EFI_STATUS)c.status;
      machine_.images.SetOutcome(c.path, outcome);
      return true;
    }
    case Command::ImageLoadFailure:
      machine_.images.SetLoadFailure(c.path, (EFI_STATUS)c.status);
      return true;
    case Command::HiiAdd:
    case Command::HiiRemove:
    case Command::HiiUpdate:
    case Command::DumpFormModel:
      return RunFormsCommand(c);
    case Command::Quit:
      break;
  }
  // Counted as run before the boot ends, since nothing after EndBoot executes. Otherwise
  // position() and Unfinished() would still point at the quit.
  pos_.next++;
  host::BootEnd end;
  end.kind = host::BootEnd::ScriptEnd;
  end.detail = "quit by the script";
  machine_.EndBoot(end);
}

void ScriptPlayer::Step() {
  // A command that moves the clock could bring the listener back here and run the same command
  // twice. The guard clears the flag on every way out, including an exception.
  if (running_) return;
  running_ = true;
  struct Guard {
    bool &flag;
    ~Guard() { flag = false; }
  } guard{running_};
  // Read once, so all commands run in this step share one time and a wait counts from it.
  uint64_t now = machine_.clock.NowNs();
  while (pos_.next < script_.commands.size()) {
    // On false, next stays put and the same command is called again at the next step.
    if (!Run(script_.commands[pos_.next], now)) return;
    pos_.next++;
  }
  host::BootEnd end;
  end.kind = host::BootEnd::ScriptEnd;
  end.detail = "the script finished";
  machine_.EndBoot(end);
}

}  // namespace sim
