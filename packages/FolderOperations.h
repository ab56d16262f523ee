#pragma once
// The folder operations of the package install: rename and delete through the
// shell, the copy of a package into its folder, a copy that can be undone for
// the install that has no backup folder of its own, and free names for the
// install's work folders. None of them shows anything: the engine reports
// outcomes in the window's status line and never in a box of its own or of the
// shell.
#include <windows.h>

#include <string>
#include <vector>

// Renames or moves a folder (or a file). True when the shell reports success.
bool RenameDirectory(const std::wstring& from, const std::wstring& to);
// Deletes a folder with everything in it (or a file), for good.
bool DeleteDirectory(const std::wstring& path);

// Copies an unpacked package into its package folder as
// CPackagesUpdater::CopyDirectory does, but with the description files at its
// top ("info.xml", "template.xml") last. The local scan takes a folder with a
// description for an installed package, so a copy that fails or is cut off
// never leaves a folder that claims the new version; a description whose own
// copy fails is removed again.
bool CopyPackageFolder(const std::wstring& source, const std::wstring& target);

// A copy of a folder tree into another, as CPackagesUpdater::CopyDirectory
// copies, that remembers what it changed so that it can be put back: each file
// it is about to overwrite is first copied into a folder of its own, at the
// same place relative to that folder as the file has in the target (so that
// the saved folder copied over the target puts every original back), and the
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
    // True when every original is back in place and nothing created is left;
    // the saved copies are still there either way.
    bool Restore();
    // Removes the saved copies. Only once they are not needed any more: after a
    // successful copy, or after a Restore that put everything back.
    void Discard();
    // Whether any file was saved, that is whether the backup folder exists.
    bool SavedAny() const { return m_backupFolderMade; }

private:
    struct Replaced {
        std::wstring target;
        std::wstring saved;
        DWORD attributes;
    };
    bool CopyBelow(const std::wstring& source, const std::wstring& target, const std::wstring& relative);
    bool SaveBeforeOverwrite(const std::wstring& target, const std::wstring& relative);

    std::wstring m_backupFolder;
    bool m_backupFolderMade = false;
    std::vector<Replaced> m_replaced;
    std::vector<std::wstring> m_createdFiles;
    std::vector<std::wstring> m_createdFolders;
};

// `path` when nothing exists there yet, else the first of `path` + "2",
// `path` + "3", ... that is free; empty when none up to `path` + "99" is. A
// name the file system cannot tell about is not free. Work
// folders get their names from it, so that one left behind by an earlier run
// is never overwritten or removed, and never stands in the way either.
std::wstring UnusedPath(const std::wstring& path);

// `folder` + "\" + `name`, without doubling a trailing backslash of `folder`.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);

// What the file system says is at a path. Only its "no such file" and "no such
// path" answers make a path absent: any other failure to look (access denied,
// a network or device error) leaves it unknown, since something may well be
// there, and whoever would create, replace or remove something on the strength
// of its absence must not go ahead.
enum class PathState { Absent, Present, Unknown };
PathState QueryPath(const std::wstring& path);
// Whether anything (a file or a folder) is known to exist at the path.
bool PathExists(const std::wstring& path);
// Whether the path is known not to name anything.
bool PathAbsent(const std::wstring& path);

// The name under which the last component of an existing path is stored: its
// long name, whatever letter case or short (8.3) alias the path used to reach
// it. False when nothing can be found there.
bool StoredName(const std::wstring& path, std::wstring* name);
