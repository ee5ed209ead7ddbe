// The module is the core library linked whole into one shared object; the
// exported entry points live with the module's own code.
