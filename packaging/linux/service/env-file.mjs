// Writes /etc/corvix/corvix.env of the service package from the settings
// table of docs/service.md, so the file and the documentation cannot part:
// every setting commented out, with its meaning and default above it.
//
//   node env-file.mjs DOCS_SERVICE_MD OUT
import { readFileSync, writeFileSync } from 'node:fs';

const WIDTH = 88;

/** Markdown of a table cell as plain text. */
function plain(cell) {
  return cell
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/`/g, '')
    .replace(/\s+/g, ' ')
    .trim();
}

/** `text` as comment lines of at most WIDTH characters. */
function comment(text) {
  const lines = [];
  let line = '#';
  for (const word of text.split(' ')) {
    if (line.length + 1 + word.length > WIDTH && line !== '#') {
      lines.push(line);
      line = '#';
    }
    line += ` ${word}`;
  }
  lines.push(line);
  return lines.join('\n');
}

/** The rows of the table under "## Settings": { names, meaning, fallback }. */
export function settingsRows(markdown) {
  const section = markdown.split(/^## Settings$/m)[1]?.split(/^## /m)[0];
  if (!section) throw new Error('docs/service.md has no "## Settings" section');
  const rows = [];
  for (const line of section.split('\n')) {
    if (!line.startsWith('| `CORVIX_')) continue;
    const cells = line.split(/(?<!\\)\|/).slice(1, -1);
    if (cells.length !== 3) throw new Error(`a settings row without three cells: ${line}`);
    const names = [...cells[0].matchAll(/`(CORVIX_[A-Z0-9_]+)`/g)].map((m) => m[1]);
    const meaning = plain(cells[1]);
    rows.push({ names, meaning: /^[a-z]+ /.test(meaning) ? meaning[0].toUpperCase() + meaning.slice(1) : meaning, fallback: plain(cells[2]).replace(/^–/, 'none') });
  }
  return rows;
}

export function envFile(markdown) {
  const head = [
    '# The settings of every corvix-service instance (corvix@PORT.service).',
    '# Mode 0600, owned by root: it holds the database password and the other secrets.',
    '# Every setting is commented out; remove the "#" and give a value to set it.',
    '# The meaning of each in full: /usr/share/doc/corvix-service/service.md.',
    '# With PostgreSQL, CORVIX_DATABASE_URL and CORVIX_SESSION_SECRET are required.',
  ];
  const blocks = settingsRows(markdown).map(({ names, meaning, fallback }) =>
    [comment(`${meaning}. Default: ${fallback}.`.replace(/\.\. /g, '. ')), ...names.map((n) => `#${n}=`)].join('\n'));
  return `${head.join('\n')}\n\n${blocks.join('\n\n')}\n`;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [docs, out] = process.argv.slice(2);
  writeFileSync(out, envFile(readFileSync(docs, 'utf8')));
}
