// Shell benchmark: cold start to the first page's load event and the memory
// of all the program's processes (UI, web and network processes), for the
// shell and for a minimal GTK 3 + WebKitGTK window (minimal.c) side by side
// in one run, loading the same page from a loopback https server that serves
// the built site. Then the program's size without system libraries.
//
//   bench/shell/run.sh [--build DIR] [--runs N]
//
// Run through run.sh: the shell opens the development origin at its fixed
// port, so the run gets a private network namespace.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, statSync, existsSync, rmSync, watch } from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const { values } = parseArgs({
  options: { build: { type: 'string', default: path.join(root, 'build', 'dev') }, runs: { type: 'string', default: '5' } },
});
const build = path.resolve(values.build);
const runs = Number(values.runs);
const shell = path.join(build, 'src', 'corvix');
const siteDir = path.join(build, 'site');
const config = JSON.parse(readFileSync(path.join(build, 'generated', 'site-config.json'), 'utf8'));
const origin = new URL(config.origin);
if (!existsSync(shell)) throw new Error(`no shell at ${shell}: build the corvix target first`);
if (origin.hostname !== 'localhost') throw new Error('the benchmark needs a development build (origin on localhost)');
// The workspace page of the built site, and a blank page that shows what
// starting costs without the page's own work.
const pages = [
  { label: 'workspace page', address: `${config.origin}/?surface=desktop` },
  { label: 'blank page', address: `${config.origin}/bench-blank/?surface=desktop` },
];

const work = mkdtempSync(path.join(os.tmpdir(), 'corvix-shell-bench-'));
const settleMs = 2000;

// ---- the reference program and the certificate
const minimal = path.join(work, 'minimal');
const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim().split(/\s+/);
execFileSync('cc', ['-O2', '-o', minimal, path.join(root, 'bench', 'shell', 'minimal.c'), ...flags]);
execFileSync('bash', [path.join(root, 'tools', 'dev-cert.sh'), path.join(work, 'cert')]);
const cert = path.join(work, 'cert', 'dev-cert.pem');

// ---- a static https server for the built site
const types = { html: 'text/html', js: 'text/javascript', css: 'text/css', svg: 'image/svg+xml', png: 'image/png',
  webm: 'video/webm', json: 'application/json', txt: 'text/plain', xml: 'text/xml' };
function serve(req, res) {
  if (req.url.startsWith('/bench-blank/')) {
    res.setHeader('content-type', 'text/html');
    res.end('<!doctype html><title>blank</title><p>blank</p>');
    return;
  }
  let file = path.join(siteDir, decodeURIComponent(new URL(req.url, 'http://x').pathname));
  if (!file.startsWith(siteDir)) { res.statusCode = 404; res.end(); return; }
  if (existsSync(file) && statSync(file).isDirectory()) file = path.join(file, 'index.html');
  if (!existsSync(file)) { res.statusCode = 404; res.end('not found'); return; }
  res.setHeader('content-type', types[path.extname(file).slice(1)] ?? 'application/octet-stream');
  res.end(readFileSync(file));
}
const server = https.createServer({ cert: readFileSync(cert), key: readFileSync(path.join(work, 'cert', 'dev-key.pem')) }, serve);
await new Promise((resolve) => server.listen(Number(origin.port || 443), '127.0.0.1', resolve));

// ---- the display
const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
const display = await new Promise((resolve) => {
  let text = '';
  xvfb.stdio[3].on('data', (chunk) => { text += chunk; if (text.includes('\n')) resolve(`:${text.trim()}`); });
});

// ---- measuring
function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch { /* ended meanwhile */ }
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

function memory(pid) {
  let pss = 0;
  let rss = 0;
  const processes = [];
  for (const p of descendants(pid)) {
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
      pss += field('Pss');
      rss += field('Rss');
      processes.push(path.basename(readFileSync(`/proc/${p}/comm`, 'utf8').trim()));
    } catch { /* ended meanwhile */ }
  }
  return { pssMiB: pss / 1024, rssMiB: rss / 1024, processes };
}

function profile(name) {
  const home = mkdtempSync(path.join(work, `${name}-`));
  mkdirSync(path.join(home, 'run'), { mode: 0o700 });
  return {
    HOME: home, XDG_RUNTIME_DIR: path.join(home, 'run'), XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'), XDG_CONFIG_HOME: path.join(home, 'config'),
  };
}

// One GStreamer plugin registry for every run: a fresh profile would rebuild
// it each time (seconds of plugin scanning for the page's film), which a
// user's machine does once, not at every start.
const gstRegistry = path.join(work, 'gstreamer-registry.bin');

async function measure(which, address) {
  const env = { ...process.env, DISPLAY: display, NO_AT_BRIDGE: '1', GST_REGISTRY: gstRegistry, ...profile(which) };
  let command;
  let args;
  let loaded;
  const started = performance.now();
  if (which === 'corvix') {
    const log = path.join(env.HOME, 'events.jsonl');
    Object.assign(env, { CORVIX_DEV_TRUST_CERT: cert, CORVIX_TEST_EVENT_LOG: log, CORVIX_DESKTOP_URL: address });
    command = shell;
    args = [];
    loaded = () => new Promise((resolve) => {
      const check = () => {
        try { if (readFileSync(log, 'utf8').includes('"event":"load-finished"')) { watcher.close(); clearInterval(timer); resolve(); } } catch { /* not yet */ }
      };
      const watcher = watch(env.HOME, check);
      const timer = setInterval(check, 5);
    });
  } else {
    command = minimal;
    args = [address, cert];
    loaded = (child) => new Promise((resolve) => {
      child.stdout.on('data', (chunk) => { if (String(chunk).includes('load-finished')) resolve(); });
    });
  }
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  await loaded(child);
  const startMs = performance.now() - started;
  await new Promise((r) => setTimeout(r, settleMs));
  const mem = memory(child.pid);
  const done = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  await done;
  return { startMs, ...mem };
}

// A first start of each, not counted, warms the system's caches (libraries,
// fonts, the plugin registry) the way any earlier start on a desktop has.
await measure('minimal', pages[0].address);
await measure('corvix', pages[0].address);
const results = pages.map(() => ({ corvix: [], minimal: [] }));
for (let i = 0; i < runs; i++) {
  // Alternate the order so neither program always runs on a warmer machine.
  const order = i % 2 === 0 ? ['corvix', 'minimal'] : ['minimal', 'corvix'];
  for (const [p, page] of pages.entries()) {
    for (const which of order) results[p][which].push(await measure(which, page.address));
  }
}

// ---- sizes
function stripped(file) {
  const out = path.join(work, `${path.basename(file)}.stripped`);
  execFileSync('strip', ['-o', out, file]);
  return statSync(out).size;
}
const siteBytes = (() => {
  // The packed site: the asset table's compressed streams linked into the program.
  const stamp = path.join(build, 'src', 'corvix_built_in_site', 'table.S');
  if (!existsSync(stamp)) return null;
  const text = readFileSync(stamp, 'utf8');
  let total = 0;
  for (const [, file] of text.matchAll(/\.incbin\s+"([^"]+)"/g)) {
    try { total += statSync(file).size; } catch { /* listed twice or moved */ }
  }
  return total;
})();

// ---- report
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const fmt = (x, digits = 0) => x.toFixed(digits);
console.log(`shell benchmark: ${runs} cold starts each (fresh web profile, warm system caches),`);
console.log(`memory summed over each program's processes ${settleMs / 1000} s after the load event`);
for (const [p, page] of pages.entries()) {
  console.log('');
  console.log(`${page.label}: ${page.address}`);
  console.log('program                    start->load ms (median, min-max)   memory PSS MiB (median)   RSS MiB   processes');
  for (const [name, label] of [['corvix', 'corvix (this shell)'], ['minimal', 'minimal GTK3+WebKitGTK']]) {
    const r = results[p][name];
    const times = r.map((x) => x.startMs);
    console.log(
      `${label.padEnd(26)} ${`${fmt(median(times))} (${fmt(Math.min(...times))}-${fmt(Math.max(...times))})`.padEnd(36)} ` +
      `${fmt(median(r.map((x) => x.pssMiB)), 1).padEnd(25)} ${fmt(median(r.map((x) => x.rssMiB)), 1).padEnd(9)} ${r.at(-1).processes.join(', ')}`,
    );
  }
}
console.log('');
const mib = (bytes) => (bytes < 1048576 ? `${(bytes / 1024).toFixed(1)} KiB` : `${(bytes / 1048576).toFixed(2)} MiB`);
console.log(`program size without system libraries: corvix ${mib(statSync(shell).size)} as built, ${mib(stripped(shell))} stripped` +
  (siteBytes !== null ? ` (of which the packed site ${mib(siteBytes)})` : ''));
console.log(`reference: minimal ${mib(stripped(minimal))} stripped`);

server.close();
xvfb.kill();
rmSync(work, { recursive: true, force: true, maxRetries: 5 });
