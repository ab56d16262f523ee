#pragma once
// Named mutexes (no namespace prefix): the launcher's own single-instance
// guard, and the one the IDE holds while it runs (only probed here).
constexpr const wchar_t* LauncherMutex = L"{2F77253B-8715-4427-94C9-A74991E61555}";
constexpr const wchar_t* IdeRunningMutex = L"{98C29A16-276A-4468-96E7-03F149BBEFCF}";
