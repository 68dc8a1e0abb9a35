/*
 * Builds the real machine: a fresh Machine gets each facility slot filled from its Win32 factory,
 * and the filled machine goes back to the caller as its sole owner.
 */
#include "Platform/Win32/Win32Machine.h"

#include "Platform/Win32/Win32Crypto.h"
#include "Platform/Win32/Win32Http.h"
#include "Platform/Win32/Win32OsInfo.h"
#include "Platform/Win32/Win32Survey.h"
#include "Platform/Win32/Win32TextCodec.h"
#include "Platform/Win32/Win32Trust.h"

namespace kor {

std::unique_ptr<Machine> MakeWin32Machine() {
    auto m = std::make_unique<Machine>();
    m->files = MakeWin32FileSystem();
    m->registry = MakeWin32Registry();
    m->shell = MakeWin32Shell();
    m->processes = MakeWin32Processes();
    m->messages = MakeWin32Messages();
    m->clock = MakeWin32Clock();
    m->console = MakeWin32Console();
    m->osInfo = MakeWin32OsInfo();
    m->devices = MakeWin32Devices();
    m->disks = MakeWin32Disks();
    m->wmi = MakeWin32Wmi();
    m->http = MakeWin32Http();
    m->crypto = MakeBCryptCrypto();
    m->codec = MakeWin32TextCodec();
    m->services = MakeWin32Services();
    m->network = MakeWin32NetworkState();
    // Called with no argument, so the default WineRestart::Refuse applies and a restart asked for
    // under Wine is refused rather than passed on.
    m->power = MakeWin32Power();
    m->trust = MakeWin32Trust();
    m->prompts = MakeWin32Prompts();
    m->logonTasks = MakeWin32LogonTasks();
    // The hardware transport is chosen at start-up from the hardware-layer settings.
    // No firmware interface here yields the maker's board record.
    m->boardRecord.reset();
    return m;
}

} // namespace kor
