// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the pages working offline: every file a page of this folder fetches is kept in a
// cache as it comes from the network, and served from there when the network fails. The
// network is always asked first, so a page whose files changed gets the new ones at its
// next load, and the cache with them.
const cacheName = 'retrace-pages';

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    try {
      // The browser's HTTP cache may hold an old copy: ask the server whether it changed.
      const response = await fetch(new Request(request.url, { cache: 'no-cache', credentials: 'same-origin' }));
      if (response.ok) await cache.put(request, response.clone());
      return response;
    } catch (error) {
      // Test mode's addresses (?test&frames=...) are the page's own file.
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) return kept;
      throw error;
    }
  })());
});
