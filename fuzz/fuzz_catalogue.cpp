// Both catalogue loaders and their look-ups on arbitrary (malformed, truncated, huge) XML.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Network/Korliveupdatexml.h"
#include "Network/Kornetbrowserxml.h"
#include "Platform/Machine.h"

namespace {

// A file system holding the one catalogue file in memory.
class OneFile : public kor::IFileSystem {
public:
    // Holds the bytes that every ReadFile call hands back. It is replaced for each fuzz input, and
    // FileSize reports its length, so a loader's size check sees the input's real size.
    std::string content;
    // This reports true for any path, so each loader goes on to read whatever file name it asks
    // for.
    bool FileExists(const std::string&) override { return true; }
    bool FolderExists(const std::string&) override { return false; }
    // The path and the third argument are ignored: every read returns the whole current input.
    bool ReadFile(const std::string&, std::string& out, uint64_t) override {
        out = content;
        return true;
    }
    // Every write, copy, delete and folder change fails, so the loaders can only read and nothing
    // reaches the disk.
    bool WriteFile(const std::string&, std::string_view) override { return false; }
    bool AppendFile(const std::string&, std::string_view) override { return false; }
    bool CopyFile(const std::string&, const std::string&, bool) override { return false; }
    bool DeleteFile(const std::string&) override { return false; }
    bool ReplaceFile(const std::string&, const std::string&) override { return false; }
    bool DeleteFolderTree(const std::string&) override { return false; }
    bool CreateFolders(const std::string&) override { return false; }
    bool ListFolder(const std::string&, std::vector<kor::DirEntry>&) override { return false; }
    int64_t FileSize(const std::string&) override { return static_cast<int64_t>(content.size()); }
    std::string CurrentFolder() override { return "C:\\"; }
    bool SetCurrentFolder(const std::string&) override { return false; }
};

// Installs a Machine whose only part set here is this file system. The returned raw pointer stays
// usable while the installed machine owns the object.
OneFile* Install() {
    auto machine = std::make_unique<kor::Machine>();
    auto files = std::make_unique<OneFile>();
    OneFile* raw = files.get();
    machine->files = std::move(files);
    kor::InstallMachine(std::move(machine));
    return raw;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Installed once per process; after that, each input only swaps the content.
    static OneFile* files = Install();
    files->content.assign(reinterpret_cast<const char*>(data), size);

    kor::TKorNetBrowserXML browser;
    // The name does not matter, because ReadFile ignores it: both loaders parse the same input.
    browser.Load("KorBrowser.xml");
    browser.GetConfigEntry("M1");
    // Empty arguments exercise the look-up with nothing to match.
    browser.GetModelEntry("", "");

    kor::TKorLiveUpdXml live;
    live.LoadCatalogue("live.xml", "Windows 7 64bit", 1033);
    // Each title the loader kept is looked up again, so every parsed entry reaches FindDriver. On
    // malformed input the lists may simply be empty.
    for (const auto& item : live.m_Drivers)
        live.FindDriver(item.sTitle);
    for (const auto& item : live.m_Manuals)
        live.FindManual(item.sTitle);
    live.FindUtility("x");
    return 0;
}
