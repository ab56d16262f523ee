#pragma once
// The scan of what is installed beside Quorvane: plug-ins under the program
// folder, templates under its parent, the tool program and Quorvane itself.
// Runs on the UI thread, before the update engine starts its workers.
#include "packages/Packages.h"

// Empties `collector` (without deleting the records it held), runs the nine
// scanners below in this order, each appending the records it makes, and
// returns a copy of the collector's list. Every record is Installed.
PackageList ScanLocalPackages(PackageList& collector);

// Program folder + "plugins\android\" and "plugins\ios\": one record per entry
// whose "info.xml" loads, named after the entry. A file that does not load is
// reported on standard output.
void ScanAndroidPlugins(PackageList& collector);
void ScanIosPlugins(PackageList& collector);

// Version resources of "utility_jq.exe" in the program folder ("Tools") and of
// the running executable ("Quorvane").
void ScanTools(PackageList& collector);
void ScanUpdater(PackageList& collector);

// Parent folder + "templates\projects\": one record per entry whose
// "template.xml" loads, which keeps that entry's folder; a file that does not
// load is reported on standard output.
void ScanProjectTemplates(PackageList& collector);

// Parent folder + "templates\pages\", "templates\controls\", "templates\qel\":
// one record from the set's own "template.xml", nothing when it does not load.
void ScanPageTemplates(PackageList& collector);
void ScanControlTemplates(PackageList& collector);
void ScanQelTemplates(PackageList& collector);

// Parent folder + "templates\interfaces\": one record per entry whose
// "template.xml" loads, which keeps that entry's folder; the others are passed
// over silently.
void ScanInterfaceTemplates(PackageList& collector);

// The template name in the "template.xml" at `file`, read as the scan reads it
// (UTF-8 shown through the ANSI code page). False when the file does not load
// or describes no template.
bool ReadTemplateName(const std::wstring& file, std::wstring* name);
// The folder of `categoryFolder` (a folder of templates, one per entry) whose
// "template.xml" names exactly the template `name`: the first such entry in
// the order the scan meets them, as the scan made its record from that one.
// Empty when no entry holds that template.
std::wstring FindTemplateFolder(const std::wstring& categoryFolder, const std::wstring& name);
