#pragma once
// The program's resources (dialog templates and the like) are data built in
// code; they go into the resource table before the first dialog runs.

// Registers every resource of the program, once per process; safe to call
// from every dialog's constructor.
void RegisterProgramResources();

// The templates of the credential database's dialogs (logon, new user).
void RegisterDatabaseDialogs();
