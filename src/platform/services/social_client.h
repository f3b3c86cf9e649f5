// The social platform client: initialisation with its two callbacks,
// automatic app-event logging and app activation reports, all traced.
// Initialisation finishes on a later frame, as a remote client's would;
// VOLLEY_SOCIAL_FAIL=1 in the environment (or SetFailInit) makes it fail.
#pragma once

#include <functional>

namespace volley {

class SocialClient {
 public:
  using InitDelegate = std::function<void()>;
  using HideDelegate = std::function<void(bool isGameShown)>;

  static bool IsInitialized();
  static void Init(InitDelegate onInitComplete, HideDelegate onHideGame);
  static void SetAutoLogAppEventsEnabled(bool enabled);
  static bool autoLogAppEvents();
  static void ActivateApp();
  static int initCount();
  static int activationCount();

  // The client's own interface covering (false) or uncovering the game.
  static void ShowOverlay(bool isGameShown);
  static void SetFailInit(bool fail);
};

}  // namespace volley
