// The client's layers as docs/client.md states them: which folder may import
// which, and which folders may find or make elements. A module that breaks a
// rule is named, with the import or the line that breaks it.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { importGraph, layerViolations, modulesUnder } from '../../support/import-graph.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

// Each layer and the layers it may import: imports go down the table only.
const LAYERS = {
  'client/app.js': ['client/controllers/boot.js'],
  'client/controllers': ['client/controllers', 'client/views', 'client/lib', 'client/store', 'client/state', 'client/config.js', 'common'],
  'client/views': ['client/views', 'client/lib', 'client/state', 'client/templates'],
  'client/lib': ['client/lib', 'client/state'],
  'client/store': ['client/store', 'client/state', 'client/config.js'],
  'client/state': ['client/state', 'client/config.js', 'catalog'],
  'client/templates': [],
  'client/config.js': [],
  common: ['common'],
  catalog: [],
};

// Finding or making elements, and markup: what only views/ and lib/ do.
const ELEMENT_WORK = [
  /\bdocument\.(querySelector|querySelectorAll|getElementById|getElementsBy\w+|createElement\w*|createTextNode|createDocumentFragment)\b/,
  /\bdocument\.(body|head)\.(append|prepend|appendChild|insertBefore)\b/,
  /\.(innerHTML|outerHTML)\s*=|\binsertAdjacentHTML\b/,
];
// The page itself: what state/ and store/ never touch.
const ANY_DOM = [/\b(document|window)\.\w/];

const RULES = [
  ['controllers/ take elements from refs and the views, and neither find nor make them', 'client/controllers', ELEMENT_WORK],
  ['state/ and store/ hold no DOM', 'client/state', ANY_DOM],
  ['state/ and store/ hold no DOM', 'client/store', ANY_DOM],
];

describe('layer checker', () => {
  const graph = (edges) => new Map(Object.entries(edges));
  const layers = { 'a': ['a', 'b'], 'b': ['b'], 'b/top.js': ['a'] };
  for (const [name, edges, expected] of [
    ['imports down the table', { 'a/x.js': ['b/y.js', 'a/z.js'], 'b/y.js': [] }, []],
    ['an import up the table', { 'b/y.js': ['a/x.js'] }, ['b/y.js -> a/x.js']],
    ['a file in a folder takes its own row', { 'b/top.js': ['a/x.js', 'b/y.js'] }, ['b/top.js -> b/y.js']],
    ['a prefix matches whole names only', { 'ab/x.js': [] }, ['ab/x.js: in no layer']],
  ]) {
    test(name, () => assert.deepEqual(layerViolations(graph(edges), layers), expected));
  }
});

test('every import of the client goes down its layer table', async () => {
  const files = await modulesUnder(ROOT, ['client']);
  assert.ok(files.includes('client/app.js') && files.includes('client/controllers/boot.js'), 'the client is read');
  assert.deepEqual(layerViolations(await importGraph(ROOT, files), LAYERS), []);
});

for (const [name, dir, patterns] of RULES) {
  test(`${name} (${dir})`, async () => {
    const found = [];
    for (const file of await modulesUnder(ROOT, [dir])) {
      const lines = (await readFile(path.join(ROOT, file), 'utf8')).split('\n');
      lines.forEach((line, i) => {
        const code = line.replace(/\/\/.*$/, '');
        if (!/^\s*\*/.test(code) && patterns.some((pattern) => pattern.test(code))) found.push(`${file}:${i + 1}: ${line.trim()}`);
      });
    }
    assert.deepEqual(found, []);
  });
}
