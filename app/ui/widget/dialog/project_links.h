#pragma once

namespace cutloom::project_links {

// The project's own web addresses, which the about, version and follow dialogs and the menu bar's Help entry
// open. Neutral addresses of our own: no maker's site, shop or messaging account.
inline constexpr char kWebsite[] = "https://cutloom.example.org";
inline constexpr char kHelp[] = "https://cutloom.example.org/help";
inline constexpr char kDownload[] = "https://cutloom.example.org/download";
// What the follow dialog's QR code encodes.
inline constexpr char kFollow[] = "https://cutloom.example.org/follow";

}  // namespace cutloom::project_links
