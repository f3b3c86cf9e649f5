// The page around the game: checks the browser can run it, downloads the
// build with a progress bar, hands the URL's options to the game as its
// arguments, keeps the page still under the fingers, passes the screen's
// safe area to the layout and keeps the build for offline play.
(function () {
  'use strict';
  var canvas = document.getElementById('canvas');
  var cover = document.getElementById('cover');
  var fill = document.getElementById('fill');
  var bar = document.getElementById('bar');
  var percent = document.getElementById('percent');
  var message = document.getElementById('message');

  function showMessage(text) {
    document.getElementById('loading').hidden = true;
    message.textContent = text;
    message.hidden = false;
    cover.classList.remove('gone');
  }

  function showProgress(fraction) {
    var p = Math.max(0, Math.min(100, Math.floor(fraction * 100)));
    fill.style.width = p + '%';
    bar.setAttribute('aria-valuenow', String(p));
    percent.textContent = p + '%';
  }

  // What this browser lacks to run the game, or '' when nothing.
  function missingFeature() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') return 'WebAssembly';
    try {
      var gl = document.createElement('canvas').getContext('webgl2');
      if (!gl) return 'WebGL 2';
      var lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
    } catch (e) {
      return 'WebGL 2';
    }
    return '';
  }

  // ?seed=N, ?autoplay=expert|novice&levels=N, ?mute, ?trace. A malformed
  // option is left out and said once, so a shared link still plays.
  function argumentsFrom(search) {
    var params = new URLSearchParams(search);
    var args = [];
    var whole = /^[0-9]{1,9}$/;
    function bad(name, value, expected) {
      console.warn('volley: URL option ?' + name + '=' + value + ' is not ' + expected + '; left out');
    }
    if (params.has('seed')) {
      var seed = params.get('seed');
      if (whole.test(seed)) args.push('--seed', seed);
      else bad('seed', seed, 'a whole number');
    }
    if (params.has('autoplay')) {
      var player = params.get('autoplay') || 'expert';
      if (player === 'expert' || player === 'novice') {
        args.push('--autoplay', player);
        if (params.has('levels')) {
          var levels = params.get('levels');
          if (whole.test(levels) && Number(levels) > 0) args.push('--levels', levels);
          else bad('levels', levels, 'a number of levels above 0');
        }
      } else {
        bad('autoplay', player, 'expert or novice');
      }
    } else if (params.has('levels')) {
      console.warn('volley: URL option ?levels needs ?autoplay; left out');
    }
    if (params.has('mute')) args.push('--mute');
    if (params.has('trace')) args.push('--trace', '-');
    return args;
  }

  // The insets of notches and rounded corners, in CSS pixels.
  var runtimeUp = false;
  function passSafeArea() {
    if (!runtimeUp || typeof Module._volley_set_safe_area !== 'function') return;
    var s = getComputedStyle(document.getElementById('safe-area'));
    var inset = [s.paddingTop, s.paddingRight, s.paddingBottom, s.paddingLeft].map(function (v) { return parseFloat(v) || 0; });
    var last = window.volleySafeArea;
    if (last && last.join() === inset.join()) return;
    window.volleySafeArea = inset;
    Module._volley_set_safe_area(inset[0], inset[1], inset[2], inset[3]);
  }
  window.addEventListener('resize', passSafeArea);
  window.addEventListener('orientationchange', passSafeArea);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', passSafeArea);

  // Nothing under the fingers moves but the game: no scrolling, pinch or
  // double-tap zoom, rubber band, text selection or long-press menu.
  function hold(e) { if (e.cancelable) e.preventDefault(); }
  document.addEventListener('touchmove', hold, {passive: false});
  document.addEventListener('touchstart', function (e) { if (e.touches.length > 1) hold(e); }, {passive: false});
  ['contextmenu', 'selectstart', 'dragstart', 'dblclick', 'gesturestart', 'gesturechange', 'gestureend']
    .forEach(function (type) { document.addEventListener(type, hold, {passive: false}); });

  // Reads `url` whole, telling `onBytes` of each piece as it comes.
  function download(url, onBytes) {
    return fetch(url).then(function (response) {
      if (!response.ok) throw new Error(url + ': the server answered ' + response.status);
      var size = Number(response.headers.get('Content-Length')) || 0;
      if (!response.body || !response.body.getReader) {
        return response.arrayBuffer().then(function (buffer) { onBytes(buffer.byteLength, size); return buffer; });
      }
      var reader = response.body.getReader();
      var pieces = [], received = 0;
      function next() {
        return reader.read().then(function (step) {
          if (step.done) {
            var whole = new Uint8Array(received), at = 0;
            pieces.forEach(function (p) { whole.set(p, at); at += p.length; });
            return whole.buffer;
          }
          pieces.push(step.value);
          received += step.value.length;
          onBytes(step.value.length, size);
          return next();
        });
      }
      return next();
    });
  }

  function start() {
    var lacking = missingFeature();
    if (lacking) {
      showMessage('Volley needs ' + lacking + ', which this browser does not offer or has turned off. ' +
                  'A current Chrome, Firefox or Safari plays it.');
      return;
    }
    if ('serviceWorker' in navigator && window.isSecureContext) {
      navigator.serviceWorker.register('sw.js').catch(function (e) {
        console.info('volley: this visit is not kept for offline play (' + e.message + ')');
      });
    }

    // Progress over both big files; a size the server does not give counts
    // as what has come so far, so the bar never runs past its end.
    var files = ['volley.wasm', 'volley.data'];
    var expected = {}, received = {};
    function progress(name) {
      return function (bytes, size) {
        received[name] = (received[name] || 0) + bytes;
        expected[name] = Math.max(size, received[name]);
        var got = 0, total = 0;
        files.forEach(function (f) { got += received[f] || 0; total += expected[f] || 0; });
        // Until both have answered the total is a guess: hold back.
        var known = files.every(function (f) { return f in expected; });
        showProgress(total ? (got / total) * (known ? 1 : 0.5) : 0);
      };
    }
    showProgress(0);
    Promise.all(files.map(function (f) { return download(f, progress(f)); })).then(function (buffers) {
      showProgress(1);
      window.Module.wasmBinary = buffers[0];
      window.Module.getPreloadedPackage = function () { return buffers[1]; };
      var script = document.createElement('script');
      script.src = 'volley.js';
      script.onerror = function () { showMessage('Volley could not be loaded (volley.js). Check the connection and reload.'); };
      document.body.appendChild(script);
    }).catch(function (e) {
      showMessage('Volley could not be downloaded: ' + e.message + '. Check the connection and reload.');
    });
  }

  // The game's runtime reads this object when volley.js runs.
  window.Module = {
    canvas: canvas,
    arguments: argumentsFrom(window.location.search),
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    setStatus: function () {},
    onRuntimeInitialized: function () {
      runtimeUp = true;
      passSafeArea();
      // The cover goes once the game has drawn its first frame; the time
      // from navigation is kept for the browser test's figure.
      (function waitForFrame() {
        if (Module._volley_frames_run && Module._volley_frames_run() > 0) {
          window.volleyFirstFrameAt = performance.now();
          cover.classList.add('gone');
        } else {
          requestAnimationFrame(waitForFrame);
        }
      })();
    },
    onAbort: function (what) {
      showMessage('Volley stopped: ' + what + '. Reload the page to play again.');
    }
  };
  canvas.addEventListener('webglcontextlost', function (e) {
    e.preventDefault();
    showMessage('The browser took the game\'s drawing away (WebGL context lost). Reload the page to play again.');
  });

  start();
})();
