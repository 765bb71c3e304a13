// One boot: build, dispatch the drivers, call the post-manager handshake.
#include "sim/boot.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>

#include "platform/host/hii_services.h"
#include "platform/host/consoles.h"
#include "platform/host/platform_boot_manager.h"
#include "platform/host/storage.h"
#include "sim/player.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/protocol/post_manager.h"

namespace sim {

namespace {

// Ends the boot as an error of the platform with DETAIL.
[[noreturn]] void EndBootWithError(host::Machine &m, const std::string &detail) {
  // EndBoot leaves by throwing BootEnded, which RunBoot catches, so callers need no return after a
  // call to this function.
  host::BootEnd end;
  end.kind = host::BootEnd::Error;
  end.detail = detail;
  m.EndBoot(end);
}

// What the post-to-boot handshake returned, when it did (this process runs one boot).
bool gHandshakeReturned = false;
// Kept outside the dispatch function because that function ends by an exception and cannot return
// the status. Each boot runs in a forked child, so what is set here does not carry over to the
// next boot.
uint64_t gHandshakeStatus = 0;

// The device path of one firmware file: the volume's path, an FvFile node, the end.
std::vector<uint8_t> FirmwareFilePath(host::Machine &m, EFI_HANDLE volume, const EFI_GUID &file) {
  std::vector<uint8_t> path;
  auto *dp = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(m.protocols.Find(volume, gEfiDevicePathProtocolGuid));
  if (dp) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(dp);
    size_t offset = 0;
    for (;;) {
      auto *node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(p + offset);
      size_t len = DevicePathNodeLength(node);
      // A node header is 4 bytes. A shorter length is malformed, and a length of 0 would keep the
      // loop on the same node for ever.
      if (len < 4 || IsDevicePathEnd(node)) break;
      path.insert(path.end(), p + offset, p + offset + len);
      offset += len;
    }
  }
  MEDIA_FW_VOL_FILEPATH_DEVICE_PATH fnode{};
  fnode.Header.Type = MEDIA_DEVICE_PATH;
  fnode.Header.SubType = MEDIA_PIWG_FW_FILE_DP;
  SetDevicePathNodeLength(&fnode.Header, sizeof(fnode));
  fnode.FvFileName = file;
  const uint8_t *f = reinterpret_cast<const uint8_t *>(&fnode);
  path.insert(path.end(), f, f + sizeof(fnode));
  EFI_DEVICE_PATH_PROTOCOL end;
  SetDevicePathEndNode(&end);
  const uint8_t *e = reinterpret_cast<const uint8_t *>(&end);
  // The volume's own end node was not copied, so the path gets exactly one end, after the file
  // node.
  path.insert(path.end(), e, e + sizeof(end));
  return path;
}

// A driver's HII resources travel in its firmware file as a freeform section of this
// sub-type; the loader publishes them on the image handle as its package list.
constexpr EFI_GUID kImagePackageListSectionGuid = {
    0x4C9E3A72, 0x0F1B, 0x4D68, {0x9A, 0x5E, 0x83, 0xB2, 0xC1, 0x7D, 0x0E, 0x46}};

void AttachImagePackageList(host::Machine &m, EFI_FIRMWARE_VOLUME2_PROTOCOL *fv, const EFI_GUID &file,
                            EFI_HANDLE image) {
  // Walks the freeform sections by instance number until one carries the GUID above or ReadSection
  // reports an error, which is also how a file without such a section ends the search.
  for (UINTN instance = 0;; instance++) {
    // A null buffer asks ReadSection to allocate one, which is why each turn must free it. It is
    // reset on every turn so that a freed pointer is not passed back in.
    void *buffer = nullptr;
    UINTN size = 0;
    UINT32 authentication = 0;
    EFI_STATUS s = fv->ReadSection(fv, &file, EFI_SECTION_FREEFORM_SUBTYPE_GUID, instance, &buffer, &size,
                                   &authentication);
    if (EFI_ERROR(s)) return;
    // The section data starts with its 16-byte sub-type GUID. The size is tested first so that a
    // short section is not read past its end.
    bool ours = size >= 16 && memcmp(buffer, &kImagePackageListSectionGuid, 16) == 0;
    if (ours) {
      // The list is what follows the GUID: a section of 100 bytes yields a list of 84. It is
      // copied, so the buffer can be freed below whatever happens to the list.
      std::vector<uint8_t> list(static_cast<uint8_t *>(buffer) + 16, static_cast<uint8_t *>(buffer) + size);
      std::string error;
      // A failure is only logged; the driver is started all the same, without its package list.
      if (!host::AttachPackageListToImage(m, image, list, &error))
        m.log.Write("dispatch", "package list of driver %s not attached: %s", host::GuidToString(file).c_str(),
                    error.c_str());
    }
    m.boot_services()->FreePool(buffer);
    // The first matching section is the only one used, even when it could not be attached. The
    // buffer is freed before this test so that both ways out release it.
    if (ours) return;
  }
}

// The platform firmware's own minimal form browser, present before any setup driver
// starts; a setup driver replaces it with its own.
EFI_STATUS EFIAPI PlatformSendForm(CONST EFI_FORM_BROWSER2_PROTOCOL *, EFI_HII_HANDLE *, UINTN, EFI_GUID *,
                                   EFI_FORM_ID, CONST EFI_SCREEN_DESCRIPTOR *, EFI_BROWSER_ACTION_REQUEST *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI PlatformBrowserCallback(CONST EFI_FORM_BROWSER2_PROTOCOL *, UINTN *, EFI_STRING, BOOLEAN,
                                          CONST EFI_GUID *, CONST CHAR16 *) {
  return EFI_UNSUPPORTED;
}
// The address of this object also serves as a mark: after dispatch it is compared with the browser
// found, to log whether a driver's has taken its place.
EFI_FORM_BROWSER2_PROTOCOL gPlatformFormBrowser = {PlatformSendForm, PlatformBrowserCallback};

}  // namespace

// Runs the stages in a fixed order: browser, drivers, hook, consoles, storage, boot options,
// handshake. Each stage relies on the earlier ones, and a failure ends the boot at once. It does
// not return normally: the last step is EndBoot, which throws.
void DispatchDriversAndBoot(host::Machine &m, const std::function<void(host::Machine &)> &after_drivers,
                            const std::function<void(host::Machine &)> &before_handshake) {
  EFI_BOOT_SERVICES *bs = m.boot_services();
  EFI_HANDLE browser_handle = nullptr;
  // The null handle makes the boot services create a new one. This comes before dispatch so that a
  // driver can already find a form browser while it starts.
  bs->InstallProtocolInterface(&browser_handle, &gEfiFormBrowser2ProtocolGuid, EFI_NATIVE_INTERFACE,
                               &gPlatformFormBrowser);
  m.log.Write("dispatch", "the platform's form browser is installed");

  // The DXE dispatcher's part: every driver file of every volume, in volume order.
  for (EFI_HANDLE volume : m.protocols.HandlesWith(gEfiFirmwareVolume2ProtocolGuid)) {
    auto *fv = static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL *>(m.protocols.Find(volume, gEfiFirmwareVolume2ProtocolGuid));
    if (!fv) continue;
    // GetNextFile keeps its place in the volume in this buffer, so it lives outside the file loop
    // and must be at least KeySize bytes long. A volume that gives no size gets 8.
    std::vector<uint8_t> key(fv->KeySize ? fv->KeySize : 8, 0);
    for (;;) {
      // Both an input and an output: it asks for driver files and is overwritten with the type
      // found, so it is set again before each call.
      EFI_FV_FILETYPE type = EFI_FV_FILETYPE_DRIVER;
      EFI_GUID name;
      EFI_FV_FILE_ATTRIBUTES attributes;
      UINTN size;
      // Any status but success ends this volume, the normal end of the files included; the next
      // volume is then tried.
      if (fv->GetNextFile(fv, key.data(), &type, &name, &attributes, &size) != EFI_SUCCESS) break;
      std::vector<uint8_t> path = FirmwareFilePath(m, volume, name);
      EFI_HANDLE image = nullptr;
      // With no source buffer given, LoadImage has to find the file through the device path, which
      // is why the path names both the volume and the file.
      EFI_STATUS s = bs->LoadImage(FALSE, m.firmware_image_handle(),
                                   reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path.data()), nullptr, 0, &image);
      std::string guid = host::GuidToString(name);
      if (EFI_ERROR(s)) {
        m.log.Write("dispatch", "driver %s not loaded: %s", guid.c_str(), host::StatusText(s).c_str());
        // One driver that does not load does not stop the others; the key has already moved on to
        // the next file.
        continue;
      }
      // Done between load and start, so that the package list is already on the image handle when
      // the driver's entry point looks for it.
      AttachImagePackageList(m, fv, name, image);
      m.log.Write("dispatch", "starting driver %s", guid.c_str());
      // A driver's error status is logged and dispatch goes on; if the driver was essential, the
      // lack of its protocol shows up later.
      s = bs->StartImage(image, nullptr, nullptr);
      m.log.Write("dispatch", "driver %s returned %s", guid.c_str(), host::StatusText(s).c_str());
    }
  }

  // The hook may end the boot by throwing, in which case nothing below runs.
  if (after_drivers) after_drivers(m);

  void *browser = nullptr;
  bs->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, &browser);
  m.log.Write("dispatch", "form browser in use: %s",
              browser == &gPlatformFormBrowser ? "the platform's" : browser ? "a driver's" : "none");

  // The consoles come up once the drivers are in: a driver that registered for their
  // arrival is told now.
  std::string console_error;
  if (!host::ConnectConsoles(m, &console_error)) {
    EndBootWithError(m, "the consoles could not be connected: " + console_error);
  }

  // The boot manager connects the storage controllers before it boots.
  std::string storage_error;
  if (!host::ConnectStorage(m, &storage_error)) {
    EndBootWithError(m, "the storage could not be connected: " + storage_error);
  }

  // With no boot option in the store, the boot manager makes one for each bootable device.
  std::string defaults_error;
  if (!host::RegisterDefaultBootOptions(m, &defaults_error)) {
    EndBootWithError(m, "the default boot options could not be registered: " + defaults_error);
  }

  // The boot manager's part: the setup driver's handshake runs the boot from here.
  POST_MANAGER_PROTOCOL *post = nullptr;
  if (bs->LocateProtocol(&gPostManagerProtocolGuid, nullptr, reinterpret_cast<void **>(&post)) != EFI_SUCCESS ||
      !post || !post->RunPostToBoot) {
    EndBootWithError(m, "no driver installed the post-manager protocol; nothing can run the boot");
  }
  m.log.Write("bds", "calling the post-to-boot handshake");
  if (before_handshake) before_handshake(m);
  EFI_STATUS s = post->RunPostToBoot();
  // A handshake that boots or resets leaves through an exception and does not reach this point.
  // Both values must be stored before EndBoot throws.
  gHandshakeReturned = true;
  gHandshakeStatus = s;
  host::BootEnd end;
  end.kind = host::BootEnd::Halted;
  // Returning counts as halted whatever the status is, success included, because no loader took
  // over.
  end.detail = "the post-to-boot handshake returned " + host::StatusText(s) + " and nothing was booted";
  m.EndBoot(end);
}

// Turns every way a boot can end into a BootResult. The exception is caught first, then the
// display is closed, the script position saved, and last the pool is searched for memory still
// held.
BootResult RunBoot(const BootRequest &request) {
  BootResult result;
  // Declared outside the try block because the code after it still needs them. The player and the
  // display come after the machine they were given, so they are destroyed before it.
  std::unique_ptr<host::Machine> machine;
  std::unique_ptr<ScriptPlayer> player;
  std::unique_ptr<Display> display;
  try {
    machine = std::make_unique<host::Machine>(request.options);
    std::string error;
    if (!machine->Build(&error)) {
      // Thrown inside the try block, so a failed build takes the same path as any other end.
      EndBootWithError(*machine, error);
    }
    if (request.script) player = std::make_unique<ScriptPlayer>(*machine, *request.script, request.script_position);
    display = StartDisplay(*machine, request.display);
    DispatchDriversAndBoot(*machine, request.after_drivers);
  } catch (const host::BootEnded &ended) {
    result.end = ended.end;
  } catch (const std::exception &e) {
    result.end.kind = host::BootEnd::Error;
    result.end.detail = std::string("the simulated platform failed: ") + e.what();
  }
  display.reset();  // the last screen is shown; the terminal is itself again
  result.handshake_returned = gHandshakeReturned;
  result.handshake_status = gHandshakeStatus;
  if (player) {
    // When the script itself ended the boot, its status already tells the outcome, so no
    // unfinished line is reported.
    if (result.end.kind != host::BootEnd::ScriptEnd) result.script_unfinished = player->Unfinished();
    // Must be read before the player is destroyed; the next boot resumes the script from here.
    result.script_position = player->position();
    player.reset();
  } else {
    result.script_position = request.script_position;
  }
  // Null when the machine's constructor threw, and then there is no pool or log to look at.
  if (machine) {
    for (const auto &leak : machine->UnexpectedLeaks()) result.unexpected_leaks.push_back(leak.reason);
    // The resident driver's image stays loaded by design; everything else must be freed.
    std::vector<host::Pool::Allocation> leaks;
    size_t leaked_bytes = 0;
    for (const host::Pool::Allocation &a : machine->pool.Outstanding()) {
      // Memory that belongs to a loaded image is left out of both the count and the byte total.
      if (machine->images.IsImageMemory(a.address)) continue;
      leaks.push_back(a);
      leaked_bytes += a.size;
    }
    result.leaked_allocations = leaks.size();
    result.leaked_bytes = leaked_bytes;
    if (!leaks.empty()) {
      std::string report;
      char line[160];
      for (const host::Pool::Allocation &a : leaks) {
        snprintf(line, sizeof(line), "  #%llu %s of %zu bytes (type %d) at %p\n", (unsigned long long)a.serial,
                 a.pages ? "pages" : "pool", a.size, (int)a.type, a.address);
        report += line;
      }
      machine->log.Write("pool", "%zu allocations (%zu bytes) never freed:\n%s", leaks.size(), leaked_bytes,
                         report.c_str());
    } else
      machine->log.Write("pool", "every allocation was freed");
  }
  return result;
}

namespace {

// The child reports one line of numbers and one line of detail text.
void WriteResult(int fd, const BootResult &r) {
  // The fields have no names in the report, so their order and number must match ReadResult
  // exactly; a new field has to be added to both.
  std::ostringstream out;
  out << (int)r.end.kind << ' ' << (int)r.end.reset_type << ' ' << r.end.script_status << ' '
      << r.script_position.next << ' ' << r.script_position.wait_left_ns << ' '
      << r.script_position.expect_timeout_ms << ' ' << r.leaked_allocations << ' ' << r.leaked_bytes << ' '
      << (r.handshake_returned ? 1 : 0) << ' ' << r.handshake_status << '\n';
  auto line = [&out](const std::string &text) {
    // A newline ends a field, so one inside the text becomes a space: "a", newline, "b" is sent as
    // "a b".
    for (char c : text) out << (c == '\n' ? ' ' : c);
    out << '\n';
  };
  line(r.end.detail);
  line(r.script_unfinished);
  out << r.unexpected_leaks.size() << '\n';
  for (const std::string &leak : r.unexpected_leaks) line(leak);
  std::string s = out.str();
  size_t done = 0;
  // A pipe may take only part of the text at once, so the rest is offered again from where the
  // last write stopped.
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) break;
    done += (size_t)n;
  }
}

// Collects the text until the pipe closes, then parses it in the order WriteResult uses. False
// means the line of numbers was absent or cut short; by then some fields of the result may already
// be filled.
bool ReadResult(int fd, BootResult *r) {
  std::string s;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    s.append(buf, (size_t)n);
  }
  std::istringstream in(s);
  int kind, reset, returned;
  if (!(in >> kind >> reset >> r->end.script_status >> r->script_position.next >> r->script_position.wait_left_ns >>
        r->script_position.expect_timeout_ms >> r->leaked_allocations >> r->leaked_bytes >> returned >>
        r->handshake_status))
    return false;
  r->handshake_returned = returned != 0;
  r->end.kind = (host::BootEnd::Kind)kind;
  r->end.reset_type = (EFI_RESET_TYPE)reset;
  // Takes the newline left after the last number; without this, the first getline would return an
  // empty detail and shift the texts by one.
  in.get();
  std::getline(in, r->end.detail);
  std::getline(in, r->script_unfinished);
  size_t leaks = 0;
  if (in >> leaks) {
    in.get();
    // The count comes from the child, so the loop is also bounded by a fixed limit and by the end
    // of the text.
    for (size_t i = 0; i < leaks && i < 10000; i++) {
      std::string leak;
      if (!std::getline(in, leak)) break;
      r->unexpected_leaks.push_back(leak);
    }
  }
  return true;
}

// The boot running in a child process, for the signal handlers.
volatile sig_atomic_t gChildPid = 0;
// Stays set for the rest of the process, so any later boot would be stopped as soon as it was
// forked.
volatile sig_atomic_t gStopSignal = 0;

}  // namespace

void StopChildBoot(int signal) {
  // The signal is stored before the child is looked up. If no child is known yet, RunBootInChild
  // finds the stored signal right after it sets gChildPid.
  gStopSignal = signal;
  pid_t pid = gChildPid;
  // The test matters: kill with pid 0 would signal the whole process group, the simulator
  // included.
  if (pid > 0) kill(pid, SIGTERM);
}

// The fork keeps a crash in one boot from ending the run, and gives each boot fresh globals. The
// result comes back as text through a pipe, and a missing report is how a crash is noticed.
BootResult RunBootInChild(const BootRequest &request) {
  BootResult result;
  int fds[2];
  if (pipe(fds) != 0) {
    result.end.kind = host::BootEnd::Error;
    result.end.detail = "cannot create a pipe for the boot";
    return result;
  }
  // Text still buffered would be copied into the child, which flushes too, and would then be
  // printed twice.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    result.end.kind = host::BootEnd::Error;
    result.end.detail = "cannot fork the boot";
    return result;
  }
  if (pid == 0) {
    // The parent ends the child on SIGINT and SIGTERM; the child takes the default.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    close(fds[0]);
    BootResult r = RunBoot(request);
    WriteResult(fds[1], r);
    close(fds[1]);
    fflush(stdout);
    fflush(stderr);
    // Skips the exit handlers and static destructors inherited from the parent; the streams are
    // therefore flushed by hand just before.
    _exit(0);
  }
  gChildPid = pid;
  // The pid must be set first. A signal before that is caught by this test, and one after it by
  // the handler; if both act, the child merely gets SIGTERM twice.
  if (gStopSignal) kill(pid, SIGTERM);  // asked to stop before the child existed
  // While the parent holds its own write end open, the read below would never see the end of the
  // pipe, even after the child is gone.
  close(fds[1]);
  // Reads before waiting: a report larger than the pipe's buffer would block the child in write
  // while the parent waited for it to exit.
  bool got = ReadResult(fds[0], &result);
  close(fds[0]);
  int status = 0;
  // SIGINT or SIGTERM can interrupt the wait; it is repeated so that the child is reaped and
  // status is filled in.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the pid may be given to another process, so a later signal must not be sent to
  // it.
  gChildPid = 0;
  if (gStopSignal) {
    // A stop overrides whatever the child managed to report, so the result is started afresh.
    result = BootResult{};
    result.interrupted_by = gStopSignal;
    result.end.kind = host::BootEnd::Error;
    result.end.detail = std::string("stopped by ") + (gStopSignal == SIGINT ? "SIGINT" : "SIGTERM");
    result.script_position = request.script_position;
    return result;
  }
  if (!got) {
    result.end.kind = host::BootEnd::Error;
    // Also set when the child exited by itself without a report, so that case ends the run with
    // the crash exit code too.
    result.crashed = true;
    if (WIFSIGNALED(status)) {
      result.signal = WTERMSIG(status);
      result.end.detail = "the boot crashed (signal " + std::to_string(result.signal) + ": " + strsignal(result.signal) + ")";
    } else {
      result.end.detail = "the boot ended without a report (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    // A partly parsed report may have changed the position, so the one this boot started with is
    // put back.
    result.script_position = request.script_position;
  }
  return result;
}

}  // namespace sim
