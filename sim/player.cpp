// The script player.
#include "sim/player.h"

#include <fstream>

#include "sim/png.h"

namespace sim {

ScriptPlayer::ScriptPlayer(host::Machine &machine, const Script &script, ScriptPosition start)
    : machine_(machine), script_(script), pos_(start) {
  listener_ = machine_.clock.AddListener([this] { Step(); }, true);
}

ScriptPlayer::~ScriptPlayer() { machine_.clock.RemoveListener(listener_); }

ScriptPosition ScriptPlayer::position() const {
  ScriptPosition p = pos_;
  uint64_t now = machine_.clock.NowNs();
  p.wait_left_ns = waiting_ && wait_until_ > now ? wait_until_ - now : 0;
  if (waiting_ && p.wait_left_ns == 0) p.next++;  // the wait was over
  return p;
}

bool ScriptPlayer::ScreenShows(const std::u16string &text) const {
  if (!machine_.screen.text_rows) return false;
  for (const std::u16string &row : machine_.screen.text_rows()) {
    if (row.find(text) != std::u16string::npos) return true;
  }
  return false;
}

void ScriptPlayer::MovePointer(int32_t x, int32_t y) {
  host::PointerEvent &state = machine_.input.pointer_state;
  state.x = x;
  state.y = y;
  state.wheel = 0;
  machine_.input.pointer.push_back(state);
}

void ScriptPlayer::Fail(const Command &c, const std::string &why) {
  host::BootEnd end;
  end.kind = host::BootEnd::ScriptEnd;
  end.script_status = 1;
  end.detail = script_.file + ":" + std::to_string(c.line) + ": " + why;
  machine_.EndBoot(end);
}

void ScriptPlayer::Step() {
  if (running_) return;
  running_ = true;
  struct Guard {
    bool &flag;
    ~Guard() { flag = false; }
  } guard{running_};
  uint64_t now = machine_.clock.NowNs();
  while (pos_.next < script_.commands.size()) {
    const Command &c = script_.commands[pos_.next];
    switch (c.kind) {
      case Command::Wait:
        if (!waiting_) {
          waiting_ = true;
          wait_until_ = now + (pos_.wait_left_ns ? pos_.wait_left_ns : c.number * 1'000'000ull);
          pos_.wait_left_ns = 0;
        }
        if (now < wait_until_) return;
        waiting_ = false;
        break;
      case Command::Key:
        machine_.input.keys.push_back(c.key);
        machine_.log.Write("script", "key scan 0x%x char 0x%x shift 0x%x", c.key.scan_code,
                           c.key.unicode, c.key.shift_state);
        break;
      case Command::Type:
        for (char16_t ch : c.text) {
          host::HostKey k;
          k.unicode = ch;
          k.shift_state = EFI_SHIFT_STATE_VALID;
          k.toggle_state = EFI_TOGGLE_STATE_VALID;
          machine_.input.keys.push_back(k);
        }
        break;
      case Command::ExpectText:
        if (!expecting_) {
          expecting_ = true;
          expect_deadline_ = now + pos_.expect_timeout_ms * 1'000'000ull;
          next_look_ = now;
        }
        // The screen is looked at once a millisecond of machine time, not after every
        // poll of a driver that waits for a key.
        if (now < next_look_ && now < expect_deadline_) return;
        next_look_ = now + kLookIntervalNs;
        if (!ScreenShows(c.text)) {
          if (now < expect_deadline_) return;
          expecting_ = false;
          Fail(c, "expected text \"" + host::Utf16ToUtf8(c.text) + "\" was not shown within " +
                      std::to_string(pos_.expect_timeout_ms) + " ms");
        }
        expecting_ = false;
        break;
      case Command::ExpectNoText:
        if (ScreenShows(c.text)) Fail(c, "text \"" + host::Utf16ToUtf8(c.text) + "\" is shown");
        break;
      case Command::ExpectTimeout:
        pos_.expect_timeout_ms = c.number;
        break;
      case Command::Mouse:
        MovePointer(c.x, c.y);
        break;
      case Command::Click: {
        MovePointer(c.x, c.y);
        host::PointerEvent press = machine_.input.pointer_state;
        bool &button = c.button == Command::Left ? press.left : c.button == Command::Right ? press.right : press.middle;
        button = true;
        machine_.input.pointer.push_back(press);
        button = false;
        machine_.input.pointer.push_back(press);
        machine_.log.Write("script", "click at %d,%d", c.x, c.y);
        break;
      }
      case Command::Wheel: {
        host::PointerEvent turn = machine_.input.pointer_state;
        turn.wheel = c.notches;
        machine_.input.pointer.push_back(turn);
        break;
      }
      case Command::Screenshot: {
        uint32_t w = 0, h = 0;
        std::vector<uint32_t> pixels;
        if (!machine_.screen.frame || !machine_.screen.frame(&w, &h, &pixels))
          Fail(c, "screenshot: this machine has no frame buffer");
        std::string err;
        if (!WritePng(c.path, w, h, pixels, &err)) Fail(c, "screenshot: " + err);
        break;
      }
      case Command::DumpText: {
        if (!machine_.screen.text_rows) Fail(c, "dump-text: this machine has no text console");
        std::ofstream out(c.path);
        if (!out) Fail(c, "dump-text: cannot write " + c.path);
        for (const std::u16string &row : machine_.screen.text_rows()) out << host::Utf16ToUtf8(row) << "\n";
        break;
      }
      case Command::DumpNvram: {
        std::ofstream out(c.path);
        if (!out) Fail(c, "dump-nvram: cannot write " + c.path);
        out << machine_.variables.Dump();
        break;
      }
      case Command::ImageOutcome: {
        host::Images::Outcome outcome;
        outcome.kind = c.take_over ? host::Images::Outcome::TakeOver : host::Images::Outcome::Return;
        outcome.status = (EFI_STATUS)c.status;
        machine_.images.SetOutcome(c.path, outcome);
        break;
      }
      case Command::ImageLoadFailure:
        machine_.images.SetLoadFailure(c.path, (EFI_STATUS)c.status);
        break;
      case Command::Quit: {
        pos_.next++;
        host::BootEnd end;
        end.kind = host::BootEnd::ScriptEnd;
        end.detail = "quit by the script";
        machine_.EndBoot(end);
      }
    }
    pos_.next++;
  }
  if (!finished_) {
    finished_ = true;
    finished_at_ = now;
  }
  if (now - finished_at_ > kGraceNs) {
    host::BootEnd end;
    end.kind = host::BootEnd::ScriptEnd;
    end.detail = "the script finished";
    machine_.EndBoot(end);
  }
}

}  // namespace sim
