// The static import graph of JavaScript modules as esbuild, the bundler of the
// client and the page scripts, reads it, and the cycles in such a graph.
// Only `import ... from`, bare `import '...'` and `export ... from` count:
// a dynamic import() runs after every module has loaded, so it cannot make
// what a module sees at load time depend on evaluation order.
import path from 'node:path';
import { readdir } from 'node:fs/promises';
import * as esbuild from 'esbuild';

const MODULE = /\.(mjs|js)$/;

/** Every .js and .mjs file under `dirs` (relative to `root`), as paths relative to `root`. */
export async function modulesUnder(root, dirs) {
  const found = [];
  for (const dir of dirs) {
    for (const entry of await readdir(path.join(root, dir), { recursive: true, withFileTypes: true })) {
      if (!entry.isFile() || !MODULE.test(entry.name)) continue;
      found.push(path.relative(root, path.join(entry.parentPath ?? entry.path, entry.name)).split(path.sep).join('/'));
    }
  }
  return found.sort();
}

/**
 * The static imports of every module in `files` (paths relative to `root`):
 * a Map from each module to the modules it imports, external packages and
 * node built-ins left out.
 */
export async function importGraph(root, files) {
  const { metafile } = await esbuild.build({
    absWorkingDir: root,
    entryPoints: files,
    bundle: true,
    write: false,
    outdir: 'out',
    platform: 'node',
    format: 'esm',
    packages: 'external',
    metafile: true,
    logLevel: 'silent',
  });
  const graph = new Map();
  for (const [file, input] of Object.entries(metafile.inputs)) {
    const targets = input.imports.filter((i) => i.kind === 'import-statement' && !i.external).map((i) => i.path);
    graph.set(file, [...new Set(targets)]);
  }
  return graph;
}

/**
 * The cycles of a graph (Map node -> nodes), one per strongly connected
 * group, each as the path that goes round it: [a, b, ..., a]. A module that
 * imports itself is a cycle of one.
 */
export function findCycles(graph) {
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const groups = [];
  let next = 0;
  const targetsOf = (node) => graph.get(node) ?? [];

  // Tarjan's algorithm, iterative so that a deep chain cannot overflow the stack.
  for (const start of graph.keys()) {
    if (index.has(start)) continue;
    const work = [[start, 0]];
    index.set(start, next);
    low.set(start, next++);
    stack.push(start);
    onStack.add(start);
    while (work.length) {
      const frame = work.at(-1);
      const [node, position] = frame;
      const targets = targetsOf(node);
      if (position < targets.length) {
        frame[1] += 1;
        const target = targets[position];
        if (!index.has(target)) {
          index.set(target, next);
          low.set(target, next++);
          stack.push(target);
          onStack.add(target);
          work.push([target, 0]);
        } else if (onStack.has(target)) {
          low.set(node, Math.min(low.get(node), index.get(target)));
        }
        continue;
      }
      work.pop();
      if (work.length) {
        const parent = work.at(-1)[0];
        low.set(parent, Math.min(low.get(parent), low.get(node)));
      }
      if (low.get(node) !== index.get(node)) continue;
      const group = [];
      for (;;) {
        const member = stack.pop();
        onStack.delete(member);
        group.push(member);
        if (member === node) break;
      }
      if (group.length > 1 || targetsOf(node).includes(node)) groups.push(group);
    }
  }
  return groups.map((group) => cycleThrough(graph, new Set(group), [...group].sort()[0]));
}

/** The shortest path from `start` back to itself inside `members`. */
function cycleThrough(graph, members, start) {
  const cameFrom = new Map();
  const queue = [start];
  while (queue.length) {
    const node = queue.shift();
    for (const target of graph.get(node) ?? []) {
      if (!members.has(target)) continue;
      if (target === start) {
        const route = [start];
        for (let at = node; at !== start; at = cameFrom.get(at)) route.splice(1, 0, at);
        return [...route, start];
      }
      if (!cameFrom.has(target)) {
        cameFrom.set(target, node);
        queue.push(target);
      }
    }
  }
  return [start, start];
}

/**
 * The imports of a graph that its layer table does not allow. `layers` maps a
 * path prefix (a folder or one file) to the prefixes its modules may import;
 * a module belongs to the longest prefix that holds it, and a module in no
 * layer, or importing one in no allowed prefix, is reported as "from -> to".
 */
export function layerViolations(graph, layers) {
  const prefixes = Object.keys(layers).sort((a, b) => b.length - a.length);
  const holds = (prefix, file) => file === prefix || file.startsWith(`${prefix}/`);
  const layerOf = (file) => prefixes.find((prefix) => holds(prefix, file));
  const found = [];
  for (const [from, targets] of graph) {
    const layer = layerOf(from);
    if (layer === undefined) {
      found.push(`${from}: in no layer`);
      continue;
    }
    for (const to of targets) {
      if (!layers[layer].some((prefix) => holds(prefix, to))) found.push(`${from} -> ${to}`);
    }
  }
  return found.sort();
}
