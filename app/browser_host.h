// The browser drives the run loop once per animation frame.
#pragma once

#include "options.h"

namespace volley {

// Starts the game in the page and returns at once; the browser runs the
// frames. The data folder is /data (IndexedDB), the content /content.
int RunInBrowser(AppOptions opt);

}  // namespace volley
