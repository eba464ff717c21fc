// The asset bundle's compiled resource tree (rcc --binary), embedded as read-only data. Compiling the bytes
// in as a C++ array would cost far more build time than the assembler's .incbin. The build recompiles this
// file whenever the tree changes, and ccache never caches a source with .incbin, so it is never stale.
#ifndef CUTLOOM_ASSET_RCC
#error "CUTLOOM_ASSET_RCC names the compiled resource file"
#endif

__asm__(
    ".section .rodata\n"
    ".global cutloom_asset_data\n"
    ".hidden cutloom_asset_data\n"
    ".type cutloom_asset_data, @object\n"
    ".balign 16\n"
    "cutloom_asset_data:\n"
    ".incbin \"" CUTLOOM_ASSET_RCC
    "\"\n"
    ".size cutloom_asset_data, . - cutloom_asset_data\n"
    ".previous\n");
