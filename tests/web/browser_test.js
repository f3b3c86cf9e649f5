#!/usr/bin/env node
// Plays the browser build (build/web) in Chromium through the DevTools
// protocol, served on 127.0.0.1 by a small server of its own, and checks what
// a phone's player meets: the first frame, a volley drawn by touch, a second
// finger ignored, two levels won by the bot, progress kept over a reload, an
// offline start and a hidden page that runs no frames.
//   node browser_test.js [BUILD_DIR]
// Environment: VOLLEY_CHROMIUM (default /usr/bin/chromium), VOLLEY_WEB_SHOTS
// (a folder to keep the screenshots in).
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {PNG} = require('pngjs');
const puppeteer = require('puppeteer-core');

const buildDir = path.resolve(process.argv[2] || path.join(__dirname, '..', '..', 'build', 'web'));
const chromium = process.env.VOLLEY_CHROMIUM || '/usr/bin/chromium';
const shotsDir = process.env.VOLLEY_WEB_SHOTS || '';

// What a phone downloads on its first visit, in the order the page asks.
const DOWNLOADED = ['index.html', 'volley.css', 'page.js', 'volley.wasm', 'volley.data', 'volley.js',
  'manifest.webmanifest', 'sw.js', 'icons/icon-192.png'];

const TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json', '.json': 'application/json'};

// Serves `dir` on 127.0.0.1 (port 0: any free one); `edit(file, body)` may
// change what is sent.
function serve(dir, port = 0, edit = (f, body) => body) {
  const server = http.createServer((req, res) => {
    let file = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (file.endsWith('/')) file += 'index.html';
    const full = path.join(dir, path.normalize(file));
    if (!full.startsWith(dir + path.sep) || !fs.existsSync(full) || !fs.statSync(full).isFile()) {
      res.writeHead(404);
      res.end('not found');
      return;
    }
    const body = edit(file, fs.readFileSync(full));
    res.writeHead(200, {'Content-Type': TYPES[path.extname(full)] || 'application/octet-stream',
      'Content-Length': body.length, 'Cache-Control': 'no-cache'});
    res.end(body);
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

const SUMMARY = /^(player: (expert|novice)$|level +result|\s*\d+\s+(won|lost|timed out)\s|(expert|novice): \d+ levels:)/;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The console of one page: the game's trace events and anything said as a
// warning or an error by our own files.
class Console {
  constructor(origin) {
    this.origin = origin;
    this.events = [];
    this.lines = [];
    this.complaints = [];
    this.notices = [];
  }
  attach(page) {
    page.on('console', (msg) => {
      const text = msg.text();
      this.lines.push(text);
      if (text.startsWith('{')) {
        try {
          this.events.push(JSON.parse(text));
        } catch (e) {
          this.complaints.push('a trace line that is not JSON: ' + text);
        }
      }
      const type = msg.type();
      if (type !== 'warn' && type !== 'warning' && type !== 'error') return;
      const url = (msg.location() && msg.location().url) || '';
      // With the trace on the console, the bot's summary goes to stderr.
      if (SUMMARY.test(text)) return;
      // The browser's own notices about APIs it means to retire (SDL's
      // ScriptProcessorNode sound) are reported, not failed.
      if (/ is deprecated|^\[Deprecation\]|^\[Violation\]/.test(text)) {
        if (!this.notices.includes(text)) this.notices.push(text);
        return;
      }
      if (url.startsWith(this.origin) || text.startsWith('volley')) this.complaints.push(type + ': ' + text + ' (' + url + ')');
    });
    page.on('pageerror', (e) => this.complaints.push('page error: ' + e.message));
  }
  of(type) { return this.events.filter((e) => e.type === type); }
  async until(what, test, ms) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      const found = test();
      if (found) return found;
      await sleep(100);
    }
    throw new Error('waited ' + ms / 1000 + ' s for ' + what);
  }
}

function decode(png) { return PNG.sync.read(Buffer.from(png)); }

// Share of pixels `test(r, g, b)` holds for, and whether the picture has
// more than one colour at all.
function share(img, test) {
  let n = 0;
  for (let i = 0; i < img.data.length; i += 4) if (test(img.data[i], img.data[i + 1], img.data[i + 2])) n++;
  return n / (img.width * img.height);
}
function near(hex, tolerance) {
  const c = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return (r, g, b) => Math.abs(r - c[0]) <= tolerance && Math.abs(g - c[1]) <= tolerance && Math.abs(b - c[2]) <= tolerance;
}
function blank(img) {
  const d = img.data;
  return share(img, (r, g, b) => r === d[0] && g === d[1] && b === d[2]) > 0.98;
}

async function keepShot(img, name) {
  if (!shotsDir) return;
  fs.mkdirSync(shotsDir, {recursive: true});
  fs.writeFileSync(path.join(shotsDir, name), PNG.sync.write(img));
}

async function firstFrame(page, ms) {
  await page.waitForFunction('window.volleyFirstFrameAt !== undefined', {timeout: ms, polling: 100});
  return page.evaluate('window.volleyFirstFrameAt');
}

// One finger's stroke through `points` (CSS pixels), sent as touch events.
// `during(i, down)` runs after the i-th point, with the finger still down;
// `down` holds every touch down then, the stroke's first. Other fingers it
// puts down stay in `down` until lifted, so each of the stroke's own moves
// lists them too, as a real screen reports every touch still on it.
// (Chromium ends the points a touchEnd lists: an empty one ends them all.)
async function stroke(cdp, points, during) {
  const down = [];
  const touch = (p) => {
    down[0] = {x: p[0], y: p[1], id: 1, radiusX: 8, radiusY: 8, force: 1};
    return down.slice();
  };
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: touch(points[0])});
  for (let i = 1; i < points.length; i++) {
    await sleep(40);
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: touch(points[i])});
    if (during) await during(i, down);
  }
  await sleep(40);
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
}

function line(from, to, steps) {
  const out = [];
  for (let i = 0; i <= steps; i++) out.push([from[0] + (to[0] - from[0]) * i / steps, from[1] + (to[1] - from[1]) * i / steps]);
  return out;
}

const checks = [];
function check(name, ok, detail) {
  checks.push({name, ok});
  console.log((ok ? 'ok   ' : 'FAIL ') + name + (detail ? ' (' + detail + ')' : ''));
}

async function main() {
  for (const f of DOWNLOADED) {
    if (!fs.existsSync(path.join(buildDir, f))) throw new Error(path.join(buildDir, f) + ' is missing: run scripts/web first');
  }
  let gz = 0, raw = 0;
  for (const f of DOWNLOADED) {
    const body = fs.readFileSync(path.join(buildDir, f));
    raw += body.length;
    gz += zlib.gzipSync(body, {level: 9}).length;
  }
  const mib = (n) => (n / 1048576).toFixed(2) + ' MiB';
  console.log('web: a first visit downloads ' + mib(gz) + ' gzipped, ' + mib(raw) + ' as stored (' + DOWNLOADED.join(', ') + ')');

  let server = await serve(buildDir);
  const origin = 'http://127.0.0.1:' + server.address().port;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'volley-chromium-'));
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run', '--no-default-browser-check'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromium, headless: true, userDataDir: profile, args,
    protocolTimeout: 240000});
  const phone = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
  const out = new Console(origin);
  try {
    const page = await browser.newPage();
    out.attach(page);
    await page.setViewport(phone);
    const cdp = await page.createCDPSession();

    // A browser without WebAssembly gets words, not a blank screen.
    {
      const bare = await browser.newPage();
      await bare.evaluateOnNewDocument('delete window.WebAssembly');
      await bare.goto(origin + '/', {waitUntil: 'load'});
      const said = await bare.$eval('#message', (m) => (m.hidden ? '' : m.textContent));
      check('without WebAssembly the page says so', /WebAssembly/.test(said), said.slice(0, 60));
      await bare.close();
    }

    // First visit: the bar reaches 100%, the first frame shows the field.
    await page.goto(origin + '/?trace&seed=1', {waitUntil: 'load'});
    const firstAt = await firstFrame(page, 120000);
    console.log('web: navigation to first frame ' + Math.round(firstAt) + ' ms (first visit, headless Chromium, SwiftShader)');
    check('the progress bar ends at 100%', (await page.$eval('#percent', (p) => p.textContent)) === '100%');
    await sleep(1500);
    let shot = decode(await page.screenshot());
    await keepShot(shot, 'first_frame_1170x2532.png');
    const field = share(shot, near('#9CC96B', 60));
    check('the first frame is drawn', !blank(shot) && shot.width === 1170 && shot.height === 2532, shot.width + 'x' + shot.height);
    check('the field\'s tint fills part of the picture', field > 0.15, (field * 100).toFixed(0) + '% of pixels');

    // A notch and a home bar: the page hands their insets to the game, and
    // the level's label moves down clear of the notch.
    const labelTop = (img) => {
      for (let y = 0; y < img.height / 4; y++) {
        let n = 0;
        for (let x = Math.floor(img.width * 0.3); x < img.width * 0.7; x++) {
          const i = (y * img.width + x) * 4;
          if (img.data[i] > 235 && img.data[i + 1] > 235 && img.data[i + 2] > 235) n++;
        }
        if (n > 10) return y;
      }
      return -1;
    };
    const insets = (top, bottom) => ({top, topMax: top, bottom, bottomMax: bottom, left: 0, leftMax: 0, right: 0, rightMax: 0});
    await cdp.send('Emulation.setSafeAreaInsetsOverride', {insets: insets(47, 34)});
    await page.evaluate('window.dispatchEvent(new Event("resize"))');
    await sleep(2500);
    const notched = decode(await page.screenshot());
    const handed = await page.evaluate('(window.volleySafeArea || []).join()');
    const moved = labelTop(notched) - labelTop(shot);
    check('the safe area reaches the layout', handed === '47,0,34,0' && moved >= 47 * 3 * 0.8,
      'insets ' + handed + ', label ' + moved + ' px lower');
    await cdp.send('Emulation.setSafeAreaInsetsOverride', {insets: insets(0, 0)});
    await page.evaluate('window.dispatchEvent(new Event("resize"))');

    // A tap leaves the menu; then a stroke drawn by one finger.
    const W = phone.width, H = phone.height;
    await stroke(cdp, [[W * 0.5, H * 0.55], [W * 0.5, H * 0.55]]);
    await out.until('play to start', () => out.of('state').some((e) => e.state === 'PLAYING'), 20000);
    await sleep(500);
    // Strokes near the archers on the left, off the road the enemies walk,
    // so the level is still on for the next ones.
    const path1 = line([W * 0.06, H * 0.6], [W * 0.3, H * 0.58], 12);
    const before = out.of('volley').length;
    let drawing = null;
    await stroke(cdp, path1, async (i) => {
      if (i !== path1.length - 1) return;
      await sleep(1500);  // a frame or two with the finger still down
      drawing = decode(await page.screenshot());
    });
    // SwiftShader draws a phone's 3x pixels slowly; the rest plays at 1x.
    await page.setViewport(Object.assign({}, phone, {deviceScaleFactor: 1}));
    await out.until('a volley', () => out.of('volley')[before], 20000);
    await out.until('arrows to leave the bows', () => out.of('arrow_launch').length > 0, 20000);
    check('a touch stroke fires a volley', out.of('fire').length > 0 && out.of('arrow_launch').length > 0,
      out.of('fire').length + ' fire, ' + out.of('arrow_launch').length + ' arrow_launch');
    const markers = share(drawing, near('#2F80ED', 40));
    await keepShot(drawing, 'drawing_1170x2532.png');
    check('the landing markers show while drawing', markers > 0.0005, (markers * 100).toFixed(2) + '% of pixels');


    // One finger's stroke, then the same stroke with a second finger down
    // and moving halfway: the volley lands where the first finger drew, and
    // only one comes.
    const path2 = line([W * 0.08, H * 0.62], [W * 0.28, H * 0.6], 10);
    await sleep(2000);
    let before2 = out.of('volley').length;
    await stroke(cdp, path2);
    const volley1b = await out.until('the one-finger volley', () => out.of('volley')[before2], 20000);
    await sleep(2000);
    before2 = out.of('volley').length;
    const playing = out.of('state').slice(-1)[0].state === 'PLAYING';
    await stroke(cdp, path2, async (i, down) => {
      const second = (x, y) => {
        down[1] = {x, y, id: 2, radiusX: 8, radiusY: 8, force: 1};
        return down.slice();
      };
      if (i === 4) await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: second(W * 0.5, H * 0.3)});
      if (i === 5 || i === 6) await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: second(W * 0.2, H * (0.3 + i * 0.02))});
      // The second finger lifts; the first stays down.
      if (i === 7) await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: down.splice(1, 1)});
    });
    const volley2 = await out.until('the second volley', () => out.of('volley')[before2], 20000);
    await sleep(1000);
    const same = (a, b) => a.every((v, k) => Math.abs(v - b[k]) < 0.05);
    check('a second finger during a stroke changes nothing',
      playing && out.of('volley').length === before2 + 1 && same(volley2.first, volley1b.first) && same(volley2.last, volley1b.last),
      'still playing ' + playing + ', ' + (out.of('volley').length - before2) + ' volley, from ' + JSON.stringify(volley2.first) +
      ' to ' + JSON.stringify(volley2.last) + ' against ' + JSON.stringify(volley1b.first) + ' to ' + JSON.stringify(volley1b.last));

    // A hidden page runs no frames; shown again it goes on.
    const other = await browser.newPage();
    await other.bringToFront();
    await page.waitForFunction('document.hidden', {timeout: 10000}).catch(() => {});
    const hidden = await page.evaluate('document.hidden');
    const frames0 = await page.evaluate('Module._volley_frames_run()');
    await sleep(1500);
    const frames1 = await page.evaluate('Module._volley_frames_run()');
    const loads = out.of('scene_load').length;
    await page.bringToFront();
    await other.close();
    await page.waitForFunction('!document.hidden', {timeout: 10000});
    await sleep(1000);
    const frames2 = await page.evaluate('Module._volley_frames_run()');
    check('a hidden page runs no frames', hidden && frames1 === frames0, 'hidden ' + hidden + ', frames ' + frames0 + ' then ' + frames1);
    check('shown again, the game goes on where it was', frames2 > frames1 && out.of('scene_load').length === loads,
      'frames ' + frames1 + ' then ' + frames2);

    // The bot wins two levels; the next visit starts after them.
    out.events = [];
    await page.goto(origin + '/?autoplay=expert&levels=2&trace&mute&seed=1', {waitUntil: 'load'});
    const summary = await out.until('the bot\'s summary', () => out.lines.find((l) => /^expert: \d+ levels:/.test(l)), 300000);
    const from = out.of('state')[0].level;
    const done = out.of('state').filter((e) => e.state === 'COMPLETE').map((e) => e.level);
    check('?autoplay=expert&levels=2 wins both levels', /2 won, 0 lost/.test(summary) && done.join() === [from, from + 1].join(),
      summary.trim());
    const expectedLevel = done.length ? Math.max(...done) + 1 : 0;
    await sleep(1500);  // the data folder's write-back to IndexedDB
    out.events = [];
    await page.goto(origin + '/?trace', {waitUntil: 'load'});
    const keptAt = await firstFrame(page, 120000);
    console.log('web: navigation to first frame ' + Math.round(keptAt) + ' ms (a later visit, the build from the service worker)');
    const next = await out.until('the level', () => out.of('state')[0], 20000);
    check('after a won level a reload starts at the next one', next.level === expectedLevel,
      expectedLevel ? 'level ' + next.level + ', expected ' + expectedLevel : 'no level was won');

    // Another phone's shape: the page follows the new size and fills it.
    await page.setViewport({width: 360, height: 800, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
    await sleep(2500);
    shot = decode(await page.screenshot());
    await keepShot(shot, 'resized_1080x2400.png');
    const black = share(shot, (r, g, b) => r + g + b < 12);
    check('resized to 1080x2400, the game fills the new size', shot.width === 1080 && shot.height === 2400 && !blank(shot) &&
      black < 0.01, shot.width + 'x' + shot.height + ', ' + (black * 100).toFixed(1) + '% black');

    // Offline: the server is gone and the network off; the kept build starts.
    await page.waitForFunction('navigator.serviceWorker && navigator.serviceWorker.controller', {timeout: 60000});
    server.closeAllConnections();
    await new Promise((r) => server.close(r));
    server = null;
    await page.setOfflineMode(true);
    out.events = [];
    const complaints = out.complaints.length;
    await page.reload({waitUntil: 'load'});
    await firstFrame(page, 120000);
    const offline = await out.until('the level offline', () => out.of('state')[0], 20000);
    shot = decode(await page.screenshot());
    check('offline, a reload still starts the game at the kept level', !blank(shot) && offline.level === next.level,
      'level ' + offline.level);
    // A stroke on the 1080x2400 phone, for its picture.
    await stroke(cdp, [[180, 440], [180, 440]]);
    await sleep(1500);
    await stroke(cdp, line([90, 420], [270, 400], 10), async (i) => {
      if (i !== 10) return;
      await sleep(2500);
      await keepShot(decode(await page.screenshot()), 'drawing_1080x2400.png');
    });
    // The browser's own word that sw.js could not be fetched for an update is
    // expected here.
    out.complaints = out.complaints.slice(0, complaints).concat(out.complaints.slice(complaints).filter((c) => !/sw\.js/.test(c)));

    // A new build (its worker names another commit) replaces the kept one.
    await page.setOfflineMode(false);
    const port = Number(new URL(origin).port);
    server = await serve(buildDir, port, (file, body) =>
      (file === '/sw.js' ? Buffer.from(body.toString().replace(/var CACHE = '([^']*)'/, "var CACHE = '$1-next'")) : body));
    const cachesNow = () => page.evaluate('caches.keys().then((k) => k.join())');
    const old = await cachesNow();
    await page.reload({waitUntil: 'load'});
    await firstFrame(page, 120000);
    let kept = '';
    const replaced = (k) => /^volley-[^,]+-next$/.test(k);
    for (let i = 0; i < 100 && !replaced(kept); i++, await sleep(300)) kept = await cachesNow();
    check('a new build replaces the kept one', replaced(kept), old + ' then ' + kept);

    for (const n of out.notices) console.log('note: the browser said: ' + n);
    check('no warning or error from our code', out.complaints.length === 0, out.complaints.slice(0, 3).join(' | '));
  } finally {
    await browser.close();
    if (server) server.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

main().then(() => {
  const failed = checks.filter((c) => !c.ok);
  console.log(failed.length ? 'browser test: FAIL (' + failed.length + ' of ' + checks.length + ' checks)' : 'browser test: PASS (' + checks.length + ' checks)');
  process.exit(failed.length ? 1 : 0);
}, (e) => {
  console.log('browser test: FAIL (' + (e && e.stack ? e.stack : e) + ')');
  process.exit(1);
});
