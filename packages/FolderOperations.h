#pragma once
// The folder operations of the package install: rename and delete through the
// shell, and a copy that can be undone for the install that has no backup
// folder of its own. None of them shows anything: the engine reports outcomes
// in the window's status line and never in a box of its own or of the shell.
#include <windows.h>

#include <string>
#include <vector>

// Renames or moves a folder (or a file). True when the shell reports success.
bool RenameDirectory(const std::wstring& from, const std::wstring& to);
// Deletes a folder with everything in it (or a file), for good.
bool DeleteDirectory(const std::wstring& path);

// A copy of a folder tree into another, as CPackagesUpdater::CopyDirectory
// copies, that remembers what it changed so that it can be put back: each file
// it is about to overwrite is first copied into a folder of its own, and the
// files and folders it creates are noted.
class CRestorableCopy {
public:
    // `backupFolder` must not exist yet; it is made when the first file is saved.
    explicit CRestorableCopy(std::wstring backupFolder);
    CRestorableCopy(const CRestorableCopy&) = delete;
    CRestorableCopy& operator=(const CRestorableCopy&) = delete;

    // False at the first file that cannot be saved or copied.
    bool Copy(const std::wstring& source, const std::wstring& target);
    // Puts back every file that was overwritten and removes what was created.
    // True when everything went back.
    bool Restore();
    // Removes the saved copies (after a successful copy, or after Restore).
    void Discard();

private:
    struct Replaced {
        std::wstring target;
        std::wstring saved;
        DWORD attributes;
    };
    bool SaveBeforeOverwrite(const std::wstring& target);

    std::wstring m_backupFolder;
    bool m_backupFolderMade = false;
    std::vector<Replaced> m_replaced;
    std::vector<std::wstring> m_createdFiles;
    std::vector<std::wstring> m_createdFolders;
};

// `folder` + "\" + `name`, without doubling a trailing backslash of `folder`.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
// Whether the path names an existing folder.
bool IsFolder(const std::wstring& path);
