// The module is the core library linked whole into one shared object; the
// exported entry points live with the module's own code. Each is marked
// HV_MODULE_EXPORT (platform/com/module_loader.h) and listed in
// module/export/exports.map, which keeps everything else inside the module.
