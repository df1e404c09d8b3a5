// The page's service worker. Everything comes from the server first, so a new version of
// the program is what the phone gets as soon as it is reachable; a copy of the page's
// style and icon is kept only to draw the card that says the server cannot be reached,
// which it shows within a second instead of the browser's own error.
'use strict';

const CACHE = 'quendrix-card';
// The page's files sit beside the worker, at the root or under a proxy's base path.
const BASE = new URL('./', self.location.href).pathname;
const KEPT = ['app.css', 'quendrix-192.png'].map((name) => BASE + name);
const WAIT_MS = 900;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(KEPT)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

function card() {
  const body = `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quendrix cannot be reached</title><link rel="stylesheet" href="${BASE}app.css"></head>
<body><div id="card" class="q-card" role="alertdialog" aria-labelledby="card-title">
<img src="${BASE}quendrix-192.png" alt="" width="64" height="64">
<h2 id="card-title">Quendrix cannot be reached</h2>
<p>The server that serves this page does not answer. It may be stopped, or this phone may
be off its network.</p>
<a class="q-start" href="${BASE}">Start again</a></div></body></html>`;
  return new Response(body, {
    status: 503,
    headers: {
      'Content-Type': 'text/html; charset=utf-8',
      'Content-Security-Policy': "default-src 'none'; style-src 'self'; img-src 'self'",
      'Cache-Control': 'no-store',
    },
  });
}

// The network's answer, or nothing when it fails or keeps the page waiting too long.
function fromNetwork(request, waitMs) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), waitMs);
    fetch(request).then((response) => { clearTimeout(timer); resolve(response); },
      () => { clearTimeout(timer); resolve(null); });
  });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    event.respondWith(fromNetwork(request, WAIT_MS).then((response) => response || card()));
    return;
  }
  if (KEPT.includes(url.pathname)) {
    // Fresh when it can be, and the copy renewed for the next time it cannot.
    event.respondWith(fetch(request).then((response) => {
      if (response.ok) {
        const copy = response.clone();
        caches.open(CACHE).then((cache) => cache.put(url.pathname, copy));
      }
      return response;
    }, () => caches.match(url.pathname).then((kept) => kept || Response.error())));
  }
});
