#pragma once
// The program's own page, installed beside the executable, which the main window's banner opens.
struct Platform;

// Opens the page in the user's browser. Without the page (a copy of the bare executable) it
// opens nothing rather than an error in the browser.
void openBannerPage(Platform& platform);
