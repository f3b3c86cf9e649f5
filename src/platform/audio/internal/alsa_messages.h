// ALSA writes its own lines to stderr when a machine has no sound card,
// before SDL can say so once; the game's one warning is enough.
#pragma once

namespace volley {

// Sends libasound's error messages nowhere, if libasound is there at all.
// Call before SDL opens its audio, which loads the same library.
void SilenceAlsaMessages();

}  // namespace volley
