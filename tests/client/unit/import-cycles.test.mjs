// The page-side trees (the workspace client, the site's generators and page
// scripts, and common/, which both import) import each other without a
// cycle. In a cycle, what a module sees of another while loading depends on
// which one the bundle happens to evaluate first.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { findCycles, importGraph, modulesUnder } from '../../support/import-graph.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const TREES = ['client', 'common', 'site'];

describe('cycle finder', () => {
  const graph = (edges) => new Map(Object.entries(edges));
  for (const [name, edges, expected] of [
    ['a chain', { a: ['b'], b: ['c'], c: [] }, []],
    ['a diamond', { a: ['b', 'c'], b: ['d'], c: ['d'], d: [] }, []],
    ['a module importing itself', { a: ['a'] }, [['a', 'a']]],
    ['two modules', { a: ['b'], b: ['a'] }, [['a', 'b', 'a']]],
    ['the shortest way round a group', { a: ['b'], b: ['c', 'a'], c: ['a'] }, [['a', 'b', 'a']]],
    ['a cycle behind a chain', { x: ['y'], y: ['b'], b: ['c'], c: ['d'], d: ['b'] }, [['b', 'c', 'd', 'b']]],
    ['two separate cycles', { a: ['b'], b: ['a', 'c'], c: ['d'], d: ['c'] }, [['c', 'd', 'c'], ['a', 'b', 'a']]],
    ['an import of a module outside the graph', { a: ['elsewhere'] }, []],
  ]) {
    test(name, () => assert.deepEqual(findCycles(graph(edges)), expected));
  }
});

test('the graph holds static imports, bare imports and re-exports, not dynamic imports', async (t) => {
  const dir = await mkdtemp(path.join(tmpdir(), 'corvix-imports-'));
  t.after(() => rm(dir, { recursive: true, force: true }));
  const files = {
    'a.mjs': "export { b } from './b.mjs';\nexport const later = () => import('./d.mjs');\n",
    'b.mjs': "import './c.mjs';\nexport const b = 1;\n",
    'c.mjs': "import {\n  later,\n} from './a.mjs';\nimport path from 'node:path';\nexport const c = [later, path];\n",
    'd.mjs': "import { b } from './b.mjs';\nexport * from './b.mjs';\nexport const d = b;\n",
  };
  for (const [name, text] of Object.entries(files)) await writeFile(path.join(dir, name), text);
  const graph = await importGraph(dir, Object.keys(files));
  assert.deepEqual(Object.fromEntries(graph), { 'a.mjs': ['b.mjs'], 'b.mjs': ['c.mjs'], 'c.mjs': ['a.mjs'], 'd.mjs': ['b.mjs'] });
  assert.deepEqual(findCycles(graph), [['a.mjs', 'b.mjs', 'c.mjs', 'a.mjs']]);
});

test(`no import cycle in ${TREES.join(' or ')}`, async () => {
  const files = await modulesUnder(ROOT, TREES);
  assert.ok(files.includes('client/app.js') && files.includes('site/build.mjs'), 'both trees are read');
  const cycles = findCycles(await importGraph(ROOT, files));
  assert.deepEqual(cycles.map((cycle) => `import cycle: ${cycle.join(' -> ')}`), []);
});
