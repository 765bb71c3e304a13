// A fresh simulated machine per test, with its boot-services table at hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/machine.h"

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::MachineOptions options;
    machine = std::make_unique<host::Machine>(options);
    bs = machine->boot_services();
    rt = machine->runtime_services();
  }
  void TearDown() override { machine.reset(); }

  std::unique_ptr<host::Machine> machine;
  EFI_BOOT_SERVICES *bs = nullptr;
  EFI_RUNTIME_SERVICES *rt = nullptr;
};

// Records the order in which notify functions ran.
struct NotifyLog {
  std::vector<std::string> entries;
  EFI_BOOT_SERVICES *bs = nullptr;
};

struct NotifyContext {
  NotifyLog *log;
  std::string name;
};

inline VOID EFIAPI RecordNotify(EFI_EVENT event, VOID *context) {
  auto *c = static_cast<NotifyContext *>(context);
  c->log->entries.push_back(c->name);
}
