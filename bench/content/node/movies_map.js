// The provider's movie list parsed whole by JSON.parse and mapped to small records.
'use strict';
const fs = require('fs');

const movies = JSON.parse(fs.readFileSync(process.argv[2], 'utf8')).map((m) => ({
  id: String(m.stream_id),
  title: m.name,
  categoryId: String(m.category_id),
  poster: m.stream_icon,
  rating: Number(m.rating) || 0,
  added: Number(m.added) || 0,
}));
console.log(`items=${movies.length} peak_kb=${process.resourceUsage().maxRSS}`);
