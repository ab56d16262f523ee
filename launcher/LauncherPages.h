#pragma once
// Which addresses the launcher trusts: its own local pages (beside the
// executable) for the page functions and the user's position, and web
// addresses for the shell.
#include <string>

// A file URL or plain local path of a document inside the launcher's own
// folder (GetExecutableDirectory), after "." and ".." are resolved.
bool IsLauncherPage(const std::wstring& url);

// An http or https URL (scheme in any letter case) that the shell may open:
// something after the "//", and no blank, quote or control character that
// could end the URL inside the handler's command line.
bool IsWebUrl(const std::wstring& url);
