// The simulator's runner: boots in child processes, resets that keep the NVRAM, the end
// of a run, scripts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/host/images.h"
#include "platform/host/variables.h"
#include "sim/boot.h"
#include "sim/script.h"
#include "tools/fv/pe_writer.h"
#include "tools/fv/sections.h"
#include "tools/fv/volume.h"

namespace {

EFI_GUID kTestVendor = {0x3C1D8A6E, 0x1F2B, 0x4A5C, {0x9D, 0x8E, 0x7F, 0x60, 0x51, 0x42, 0x33, 0x24}};
EFI_GUID kDriverFile = {0x0B7C6D5E, 0x4F3A, 0x4B2C, {0x8D, 0x1E, 0x0F, 0x9A, 0x8B, 0x7C, 0x6D, 0x5E}};

// A driver that counts its boots in a non-volatile variable, leaves a volatile one
// behind and resets on its first boot.
EFI_STATUS EFIAPI ResetTestDriverEntry(EFI_HANDLE, EFI_SYSTEM_TABLE *st) {
  EFI_RUNTIME_SERVICES *rt = st->RuntimeServices;
  st->BootServices->Stall(1000000);  // a second of work, during which a script runs
  UINT32 count = 0;
  UINTN size = sizeof(count);
  rt->GetVariable((CHAR16 *)u"BootCount", &kTestVendor, nullptr, &size, &count);
  UINT8 flag = 1;
  size = sizeof(flag);
  if (rt->GetVariable((CHAR16 *)u"Volatile", &kTestVendor, nullptr, &size, &flag) == EFI_NOT_FOUND && count > 0)
    rt->SetVariable((CHAR16 *)u"VolatileWasGone", &kTestVendor, 7, 1, &flag);
  count++;
  rt->SetVariable((CHAR16 *)u"BootCount", &kTestVendor, 7, sizeof(count), &count);
  rt->SetVariable((CHAR16 *)u"Volatile", &kTestVendor, EFI_VARIABLE_BOOTSERVICE_ACCESS, 1, &flag);
  if (count == 1) rt->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  return EFI_SUCCESS;
}

std::string TempPath(const std::string &name) {
  return std::string(testing::TempDir()) + "/sim_" + std::to_string(getpid()) + "_" + name;
}

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::RegisterNativeImage("ResetTestDriver", &ResetTestDriverEntry);
    fwtools::PeImageSpec pe;
    pe.name = "ResetTestDriver";
    fwtools::FileSpec file;
    file.name = kDriverFile;
    file.type = EFI_FV_FILETYPE_DRIVER;
    file.data = fwtools::SectionStream({fwtools::Pe32Section(fwtools::BuildPe32Image(pe, nullptr)),
                                        fwtools::UserInterfaceSection(u"ResetTest")});
    fwtools::VolumeSpec volume;
    volume.files.push_back(file);
    fv_path = TempPath("test.fv");
    fwtools::Bytes bytes = fwtools::BuildVolume(volume);
    std::ofstream(fv_path, std::ios::binary).write((const char *)bytes.data(), bytes.size());
    nvram_path = TempPath("nvram.bin");
    unlink(nvram_path.c_str());
    request.options.board.firmware_volumes = {fv_path};
    request.options.nvram_path = nvram_path;
  }
  void TearDown() override {
    unlink(fv_path.c_str());
    unlink(nvram_path.c_str());
  }

  std::string fv_path, nvram_path;
  sim::BootRequest request;
};

}  // namespace

TEST_F(RunnerTest, ResetStartsTheNextBootWithTheSavedNvramAndNoVolatileVariables) {
  sim::BootResult first = sim::RunBootInChild(request);
  ASSERT_FALSE(first.crashed) << first.end.detail;
  EXPECT_EQ(first.end.kind, host::BootEnd::Reset);
  EXPECT_EQ(first.end.reset_type, EfiResetCold);

  sim::BootResult second = sim::RunBootInChild(request);
  ASSERT_FALSE(second.crashed) << second.end.detail;
  // Nothing installs the post-manager protocol in this machine: the boot cannot go on.
  EXPECT_EQ(second.end.kind, host::BootEnd::Error);
  EXPECT_NE(second.end.detail.find("post-manager"), std::string::npos);

  host::Log log;
  host::Variables store(log);
  std::string error;
  ASSERT_TRUE(store.Load(nvram_path, &error)) << error;
  const host::Variables::Variable *count = store.Find(u"BootCount", kTestVendor);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->data, (std::vector<uint8_t>{2, 0, 0, 0}));
  EXPECT_NE(store.Find(u"VolatileWasGone", kTestVendor), nullptr);
  EXPECT_EQ(store.Find(u"Volatile", kTestVendor), nullptr);
}

TEST_F(RunnerTest, ABadFirmwareVolumeEndsTheBootWithAClearError) {
  std::ofstream(fv_path, std::ios::binary | std::ios::trunc) << "not a volume";
  sim::BootResult r = sim::RunBootInChild(request);
  EXPECT_FALSE(r.crashed);
  EXPECT_EQ(r.end.kind, host::BootEnd::Error);
  EXPECT_NE(r.end.detail.find(fv_path), std::string::npos);
}

TEST_F(RunnerTest, ACorruptNvramFileIsKeptAsideAndTheBootGoesOn) {
  std::ofstream(nvram_path, std::ios::binary) << "garbage that is no NVRAM store";
  sim::BootResult r = sim::RunBootInChild(request);
  EXPECT_FALSE(r.crashed);
  EXPECT_EQ(r.end.kind, host::BootEnd::Reset);  // the driver ran with an empty store
  std::ifstream bad(nvram_path + ".bad");
  EXPECT_TRUE(bad.good());
  unlink((nvram_path + ".bad").c_str());
}

TEST_F(RunnerTest, ScriptExpectationThatIsNeverMetFailsTheRun) {
  // No console shows anything on this machine, so the text never appears.
  sim::Script script;
  std::string error;
  ASSERT_TRUE(sim::ParseScript("expect-timeout 500\nexpect-text \"Please press DEL\"\n", "t.script", &script, &error));
  request.script = &script;
  // The driver is busy for a second; the expectation gives up after half of it.
  sim::BootResult r = sim::RunBootInChild(request);
  EXPECT_EQ(r.end.kind, host::BootEnd::ScriptEnd);
  EXPECT_EQ(r.end.script_status, 1);
  EXPECT_NE(r.end.detail.find("t.script:2: expect-text \"Please press DEL\": expected text \"Please press DEL\" was "
                              "not shown within 500 ms"),
            std::string::npos)
      << r.end.detail;
}

TEST_F(RunnerTest, WhatTheScriptLeftUndoneComesBackFromTheChild) {
  sim::Script script;
  std::string error;
  ASSERT_TRUE(sim::ParseScript("wait 5000\nkey a\n", "t.script", &script, &error));
  request.script = &script;
  // The driver resets after a second, in the middle of the wait.
  sim::BootResult r = sim::RunBootInChild(request);
  EXPECT_EQ(r.end.kind, host::BootEnd::Reset);
  EXPECT_EQ(r.script_unfinished, "t.script:2: key a: did not run");
  EXPECT_EQ(r.script_position.next, 0u);
  EXPECT_GT(r.script_position.wait_left_ns, 3'900'000'000u);
}

TEST(ScriptTest, ParsesEveryCommandAndRefusesMistakesWithTheirLine) {
  sim::Script script;
  std::string error;
  ASSERT_TRUE(sim::ParseScript("# comment\nwait 250\nkey DEL\nkey F10 shift ctrl\nkey a\ntype hello world\n"
                               "expect-text \"Press \\\"DEL\\\"\"\nexpect-no-text Error\nexpect-timeout 3000\n"
                               "screenshot out.png\ndump-text t.txt\ndump-nvram n.txt\nquit\n",
                               "s", &script, &error))
      << error;
  ASSERT_EQ(script.commands.size(), 12u);
  EXPECT_EQ(script.commands[0].number, 250u);
  EXPECT_EQ(script.commands[1].key.scan_code, SCAN_DELETE);
  EXPECT_EQ(script.commands[2].key.scan_code, SCAN_F10);
  EXPECT_EQ(script.commands[2].key.shift_state,
            EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED | EFI_LEFT_CONTROL_PRESSED);
  EXPECT_EQ(script.commands[3].key.unicode, u'a');
  EXPECT_EQ(script.commands[4].text, u"hello world");
  EXPECT_EQ(script.commands[5].text, u"Press \"DEL\"");
  EXPECT_EQ(script.commands[5].line, 7);

  struct Bad {
    const char *text;
    const char *message;
  } bad[] = {
      {"wait\n", "s:1: bad milliseconds"},
      {"\n\nwait x\n", "s:3: bad milliseconds"},
      {"key\n", "s:1: key needs a name"},
      {"key F13\n", "s:1: unknown key"},
      {"key DEL hyper\n", "s:1: unknown modifier"},
      {"expect-text \"open\n", "s:1: unterminated quote"},
      {"screenshot\n", "s:1: screenshot needs a file name"},
      {"reboot\n", "s:1: unknown command"},
      {"quit now\n", "s:1: quit takes no argument"},
  };
  for (const Bad &b : bad) {
    EXPECT_FALSE(sim::ParseScript(b.text, "s", &script, &error)) << b.text;
    EXPECT_EQ(error.rfind(b.message, 0), 0u) << error;
  }
}

// The simulator a user runs: SIGINT and SIGTERM end the boot's child process too, and the
// run ends with its last line and the signal's exit code.
TEST(SimulatorProcess, SigtermEndsTheBootAndTheRunWithItsOwnExitCode) {
  std::string sim = std::string(FW_BUILD_DIR) + "/sim/fwsetup-sim";
  if (access(sim.c_str(), X_OK) != 0) GTEST_SKIP() << "the simulator is not built";
  std::string nvram = TempPath("sigterm.nvram"), err = TempPath("sigterm.err");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Without a script the key wait runs on the wall clock: ten real seconds.
    freopen("/dev/null", "r", stdin);
    freopen("/dev/null", "w", stdout);
    freopen(err.c_str(), "w", stderr);
    execl(sim.c_str(), sim.c_str(), "--headless", "--nvram", nvram.c_str(), (char *)nullptr);
    _exit(127);
  }
  // Give it time to start its boot, then ask it to stop.
  usleep(1500 * 1000);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 143);
  std::ifstream in(err);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("boot 1: stopped by SIGTERM"), std::string::npos) << text;
  // No boot process is left behind.
  EXPECT_EQ(system(("pgrep -f -- '[-]-nvram " + nvram + "' >/dev/null").c_str()) == 0, false);
  unlink(nvram.c_str());
  unlink(err.c_str());
}
