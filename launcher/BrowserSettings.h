#pragma once
// The launcher has no configuration file: its embedded browser is configured
// from switches on the launcher's own command line ("--name", "--name=value"),
// each filling the setting that bears its name.
#include "platform/cef/CefApp.h"
#include "platform/cef/CefCommandLine.h"
#include "platform/cef/CefTypes.h"

// The process-wide command line, made from GetCommandLineW. Called once at
// start-up, before the settings are read.
void InitCommandLine();
// The same from a given command-line text (the program first, as
// GetCommandLineW gives it).
void InitCommandLine(const CefString& commandLine);
// Null until InitCommandLine has run.
CefRefPtr<CefCommandLine> GetGlobalCommandLine();

// Fills the caller's value-initialised application settings from the switches;
// a log severity not given (or not known) becomes LOGSEVERITY_ERROR. When the
// switches "proxy-type" and "proxy-config" ask for a fixed proxy, `app` is
// replaced by a ClientApp that hands it to the runtime; otherwise `app` stays
// as it was. Without a global command line nothing changes.
void GetSettingsFromCommandLine(_cef_settings_t& settings, CefRefPtr<CefApp>& app);

// Fills the caller's value-initialised browser settings from the switches.
// Font families and sizes are left alone.
void GetBrowserSettingsFromCommandLine(_cef_browser_settings_t& settings);

// The leading decimal number of a text: white space skipped, an optional sign,
// digits up to the first other character; no digits (or an empty text) give 0.
// Numbers beyond the 32-bit range are held at its ends.
int StringToInt(const CefString& text);
