// Runs in the page before the game starts: the data folder kept in
// IndexedDB, sound unlocked by the first touch, nothing run while hidden.

// SDL's Web Audio code calls these two, which this emscripten's runtime
// lacks: the first when it makes its context, the second to call back into
// the game's mixer (a "vi" function: no 64-bit arguments to legalise).
var autoResumeAudioContext;
var dynCall = function (signature, pointer, args) {
  return getWasmTableEntry(pointer).apply(null, args || []);
};

(function () {
  var say = function (text) { (Module.printErr || console.warn)(text); };

  // The data folder: loaded from IndexedDB before main, written back after
  // every store write and when the page hides. Where IndexedDB is refused the
  // folder stays in memory and the game plays on defaults; said once.
  var dataRefused = false;
  var refuse = function (why) {
    if (dataRefused) return;
    dataRefused = true;
    say('volley: progress cannot be kept in this browser (' + why + '); playing on defaults');
  };
  var flushing = false, again = false;
  Module.volleyFlushData = function () {
    if (dataRefused) return;
    if (flushing) { again = true; return; }
    flushing = true;
    FS.syncfs(false, function (err) {
      flushing = false;
      if (err) refuse('IndexedDB would not take the data: ' + err);
      if (again) { again = false; Module.volleyFlushData(); }
    });
  };
  Module.preRun = [].concat(Module.preRun || []);
  Module.preRun.push(function () {
    FS.mkdir('/data');
    try {
      if (typeof indexedDB === 'undefined' || !indexedDB) throw new Error('no IndexedDB');
      FS.mount(IDBFS, {}, '/data');
    } catch (e) {
      refuse(e.message || String(e));
      return;
    }
    addRunDependency('volley-data');
    FS.syncfs(true, function (err) {
      if (err) refuse('IndexedDB refused: ' + err);
      removeRunDependency('volley-data');
    });
  });

  // SDL's Web Audio context starts suspended; the first touch, click or key
  // resumes it (browsers allow sound only then). Hidden, it is suspended.
  var soundAllowed = false;
  var audioContext = function () { return Module.SDL2 && Module.SDL2.audioContext; };
  var unlock = function () {
    soundAllowed = true;
    var ctx = audioContext();
    if (ctx && ctx.state === 'suspended' && !document.hidden) ctx.resume();
    if (ctx) ['touchend', 'mousedown', 'keydown', 'pointerup'].forEach(function (t) {
      document.removeEventListener(t, unlock, true);
    });
  };
  ['touchend', 'mousedown', 'keydown', 'pointerup'].forEach(function (t) {
    document.addEventListener(t, unlock, true);
  });
  autoResumeAudioContext = function (ctx) {
    if (soundAllowed && !document.hidden && ctx.state === 'suspended') ctx.resume();
  };

  // A hidden page runs no frame and no sound; shown, it goes on.
  var onVisibility = function () {
    var ctx = audioContext();
    if (document.hidden) {
      if (Module.pauseMainLoop) Module.pauseMainLoop();
      if (ctx && ctx.state === 'running') ctx.suspend();
      Module.volleyFlushData();
    } else {
      if (Module.resumeMainLoop) Module.resumeMainLoop();
      if (ctx && soundAllowed) ctx.resume();
    }
  };
  document.addEventListener('visibilitychange', onVisibility);
  window.addEventListener('pagehide', function () { Module.volleyFlushData(); });
})();
