#pragma once
// The program's resources (dialog templates, the version resource) are data
// built in code; they go into the platform's resource tables before the first
// dialog runs or the version is read.

// Registers every resource of the program, once per process; safe to call
// from every dialog's constructor.
void RegisterProgramResources();

// The templates of the credential database's dialogs (logon, new user).
void RegisterDatabaseDialogs();
// The templates of the stored-forms and user preferences dialogs.
void RegisterFormsDialogs();
// The templates of the exchange file's dialogs (export preferences, import
// password, update question).
void RegisterExchangeDialogs();
// The templates of the options, change-password and about dialogs, and the
// about dialog's picture.
void RegisterOptionsDialogs();
// The toolbar band's icons, menus and dialog templates.
void RegisterToolbarResources();
// The module's version resource (product name, file version).
void RegisterModuleVersion();
// The module's registry script, type library and name.
void RegisterModuleComponents();
