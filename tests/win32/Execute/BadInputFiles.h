#pragma once
// Helpers of the bad-input tests on real folders: a scratch folder that takes links of every kind
// this system lets a program make, and the real file system behind a hook.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Files.h"

namespace badinput {

bool RunningUnderWine();

// Windows makes junctions and symbolic links. Wine 8 refuses junctions (FSCTL_SET_REPARSE_POINT:
// not supported) and only pretends to make symbolic links, so under Wine the links are made by the
// host (Wine starts a host program when asked to): it shows a folder link as a reparse point and a
// file link as a plain file.
enum class LinkKind { Junction, FolderSymlink, FileSymlink, HostFolder, HostFile };
const char* Name(LinkKind kind);
bool IsFileLink(LinkKind kind);
bool IsHostLink(LinkKind kind);

// A fresh folder below the temporary folder, removed at the end without following its links.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    // Windows path without a trailing separator.
    const std::string& Path() const { return m_path; }
    // Makes the link, a new name inside the folder, to an existing target; false where this kind
    // cannot be made here.
    bool MakeLink(LinkKind kind, const std::string& link, const std::string& target);

private:
    std::string m_path;
};

// The real file system; each call that lists, writes or deletes goes past the hook first, which may
// change the real folders or refuse the call (it then fails without reaching the system).
class HookedFiles final : public kor::IFileSystem {
public:
    using Hook = std::function<bool(const char* call, const std::string& path)>;
    explicit HookedFiles(Hook hook);

    bool FileExists(const std::string& path) override { return m_real->FileExists(path); }
    bool FolderExists(const std::string& path) override { return m_real->FolderExists(path); }
    bool ReadFile(const std::string& path, std::string& out, uint64_t maxBytes) override {
        return m_real->ReadFile(path, out, maxBytes);
    }
    std::unique_ptr<kor::IFileReader> OpenRead(const std::string& path) override {
        return m_real->OpenRead(path);
    }
    bool WriteFile(const std::string& path, std::string_view data) override {
        return Pass("WriteFile", path) && m_real->WriteFile(path, data);
    }
    std::unique_ptr<kor::IFileWriter> OpenWrite(const std::string& path, bool append) override {
        return Pass("OpenWrite", path) ? m_real->OpenWrite(path, append) : nullptr;
    }
    bool ClearBlockingAttributes(const std::string& path) override {
        return Pass("ClearBlockingAttributes", path) && m_real->ClearBlockingAttributes(path);
    }
    bool AppendFile(const std::string& path, std::string_view data) override {
        return Pass("AppendFile", path) && m_real->AppendFile(path, data);
    }
    bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override {
        return Pass("CopyFile", from) && m_real->CopyFile(from, to, failIfExists);
    }
    bool DeleteFile(const std::string& path) override {
        return Pass("DeleteFile", path) && m_real->DeleteFile(path);
    }
    bool ReplaceFile(const std::string& from, const std::string& to) override {
        return Pass("ReplaceFile", to) && m_real->ReplaceFile(from, to);
    }
    bool DeleteFolderTree(const std::string& path) override {
        return Pass("DeleteFolderTree", path) && m_real->DeleteFolderTree(path);
    }
    bool CreateFolders(const std::string& path) override {
        return Pass("CreateFolders", path) && m_real->CreateFolders(path);
    }
    bool ListFolder(const std::string& path, std::vector<kor::DirEntry>& out) override {
        return Pass("ListFolder", path) && m_real->ListFolder(path, out);
    }
    int64_t FileSize(const std::string& path) override { return m_real->FileSize(path); }
    std::string CurrentFolder() override { return m_real->CurrentFolder(); }
    bool SetCurrentFolder(const std::string& path) override {
        return Pass("SetCurrentFolder", path) && m_real->SetCurrentFolder(path);
    }
    bool SetFileStamp(const std::string& path, const kor::FileStamp& stamp) override {
        return Pass("SetFileStamp", path) && m_real->SetFileStamp(path, stamp);
    }
    bool GetFileStamp(const std::string& path, kor::FileStamp& out) override {
        return m_real->GetFileStamp(path, out);
    }
    kor::RedirectionOff DisableRedirection() override { return m_real->DisableRedirection(); }

private:
    bool Pass(const char* call, const std::string& path) { return !m_hook || !m_hook(call, path); }
    std::unique_ptr<kor::IFileSystem> m_real;
    Hook m_hook;
};

} // namespace badinput
