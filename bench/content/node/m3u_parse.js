// A plain Node M3U reader, the way a script would do it: the whole file as text, split into
// lines, the #EXTINF attributes by regular expression. Prints the item count and peak memory.
'use strict';
const fs = require('fs');

function parse(text) {
  const items = [];
  let entry = null;
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line.startsWith('#EXTINF')) {
      const attrs = {};
      for (const m of line.matchAll(/([\w-]+)="([^"]*)"/g)) attrs[m[1]] = m[2];
      const comma = line.lastIndexOf(',');
      entry = {
        name: comma >= 0 ? line.slice(comma + 1).trim() : '',
        tvg: { id: attrs['tvg-id'] || '', name: attrs['tvg-name'] || '', logo: attrs['tvg-logo'] || '' },
        group: { title: attrs['group-title'] || '' },
        url: '',
      };
    } else if (entry && line && !line.startsWith('#')) {
      entry.url = line;
      items.push(entry);
      entry = null;
    }
  }
  return items;
}

const items = parse(fs.readFileSync(process.argv[2], 'utf8'));
console.log(`items=${items.length} peak_kb=${process.resourceUsage().maxRSS}`);
