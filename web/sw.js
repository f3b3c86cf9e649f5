// Keeps the build so the game starts with the network off after one visit.
// The cache is named by the build's commit: a new build installs beside the
// old one, and the old one is deleted once the new one takes over.
'use strict';
var CACHE = 'volley-__VOLLEY_COMMIT__';
var FILES = ['./', 'index.html', 'volley.css', 'page.js', 'volley.js', 'volley.wasm', 'volley.data',
  'manifest.webmanifest', 'icons/icon-192.png', 'icons/icon-512.png', 'icons/maskable-512.png'];

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    // Past the HTTP cache, so a new commit never keeps an old file.
    return cache.addAll(FILES.map(function (f) { return new Request(f, {cache: 'reload'}); }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n.indexOf('volley-') === 0 && n !== CACHE; })
      .map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The page's options (?seed=, ?autoplay=...) all open the same page.
  var navigate = request.mode === 'navigate';
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(navigate ? './' : request, {ignoreSearch: navigate}).then(function (kept) {
      return kept || fetch(request);
    });
  }));
});
