// The provider's movie list parsed whole by JSON.parse and mapped to records of the app's movie
// model: all twelve fields, with the app's defaults (id "null", rating, added "0", extension
// "mp4", title "Unknown"), the values as text, the favourite, watched and resume marks looked
// up (empty sets here, as in the app's case), and an item without an id dropped.
'use strict';
const fs = require('fs');

// A JSON value as the app's text: strings as they are, numbers as written, booleans by name
// (where allowed); null or absent gives the fallback; any other type makes the item bad.
function text(v, fallback, allowBool = true) {
  if (v === null || v === undefined) return { ok: true, value: fallback };
  switch (typeof v) {
    case 'string': return { ok: true, value: v };
    case 'number': return { ok: true, value: String(v) };
    case 'boolean': return allowBool ? { ok: true, value: v ? 'true' : 'false' } : { ok: false, value: fallback };
    default: return { ok: false, value: fallback };
  }
}

const favorites = new Set();
const watched = new Set();
const progress = new Map();
const movies = [];
let bad = 0;
for (const m of JSON.parse(fs.readFileSync(process.argv[2], 'utf8'))) {
  if (m === null || typeof m !== 'object') { ++bad; continue; }
  let ok = true;
  const field = (key, fallback, allowBool) => {
    const r = text(m[key], fallback, allowBool);
    ok = ok && r.ok;
    return r.value;
  };
  const hasId = m.stream_id !== null && m.stream_id !== undefined;
  const item = {
    id: field('stream_id', 'null'),
    categoryId: field('category_id', ''),
    title: field('name', ''),
    icon: field('stream_icon', '', false),
    rating: field('rating', '0', false),
    extension: field('container_extension', 'mp4', false),
    added: field('added', '0'),
    m3uUrl: '',
    trailer: field('trailer', '', false),
    tmdb: field('tmdb', ''),
    liked: false,
    watched: false,
    progress: 0,
  };
  if (item.title === '') item.title = 'Unknown';
  if (item.added === '') item.added = '0';
  item.liked = favorites.has(item.id);
  item.watched = watched.has(item.id);
  item.progress = progress.get(item.id) || 0;
  if (ok && hasId) movies.push(item); else ++bad;
}
console.log(`items=${movies.length} peak_kb=${process.resourceUsage().maxRSS}`);
