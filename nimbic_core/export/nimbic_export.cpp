// libnimbic_export.so is built from the whole nimbic_core_obj archive; exports.map chooses what it exports.
