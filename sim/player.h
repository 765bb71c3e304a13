// The script player: runs script commands as the machine's clock reaches them. It is a
// clock listener, so it acts inside whatever the driver is doing when time moves (a key
// wait, a Stall, a poll), as a user at the keyboard would.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/machine.h"
#include "sim/script.h"

namespace sim {

class ScriptPlayer {
 public:
  // Machine time a boot may go on after the last command before the run ends.
  static constexpr uint64_t kGraceNs = 60ull * 1'000'000'000ull;
  // How often expect-text looks at the screen while it waits (machine time).
  static constexpr uint64_t kLookIntervalNs = 1'000'000;

  ScriptPlayer(host::Machine &machine, const Script &script, ScriptPosition start);
  ~ScriptPlayer();
  ScriptPosition position() const;

 private:
  void Step();
  bool ScreenShows(const std::u16string &text) const;
  void MovePointer(int32_t x, int32_t y);
  [[noreturn]] void Fail(const Command &c, const std::string &why);

  host::Machine &machine_;
  const Script &script_;
  ScriptPosition pos_;
  int listener_ = 0;
  bool waiting_ = false;
  uint64_t wait_until_ = 0;
  bool expecting_ = false;
  uint64_t expect_deadline_ = 0;
  uint64_t next_look_ = 0;
  bool finished_ = false;
  uint64_t finished_at_ = 0;
  bool running_ = false;
};

}  // namespace sim
