// Shell benchmark, side by side in one run, every page from a loopback https
// server that serves the built site:
//   start   cold start to the first page's load event and the memory of all
//           the program's processes (UI, web and network processes), for the
//           shell and for a minimal GTK 3 + WebKitGTK window (minimal.c); for
//           the shell also start to the client's booted mark, both against
//           the blank page's load event;
//   idle    the processor time the window takes while nobody uses it, on the
//           workspace page against the pricing page and a blank page, once
//           the page has settled;
//   token   from the Enter key on the composer to the frame that shows the
//           reply's first characters, against a bare page that sends the
//           same request with fetch and paints its first event, both in the
//           real shell, typed with xdotool;
//   size    the program's size without system libraries.
//
//   bench/shell/run.sh [--build DIR] [--site DIR] [--runs N] [--settle SECONDS] [--idle SECONDS]
//                      [--only start,idle,token,size]
//
// --site serves another built site folder (default: the build's own).
// Run through run.sh: the shell opens the development origin at its fixed
// port, so the run gets a private network namespace.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, statSync, existsSync, rmSync, watch } from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';
import { startDisplay, shellWindows } from '../../tests/shell/harness.mjs';
import { reportRow } from '../rows.mjs';
import { WORKSPACE_ROUTES } from '../../tests/client/support/answers.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const { values } = parseArgs({
  options: {
    build: { type: 'string', default: path.join(root, 'build', 'dev') },
    site: { type: 'string' },
    runs: { type: 'string', default: '5' },
    settle: { type: 'string', default: '20' },
    idle: { type: 'string', default: '10' },
    only: { type: 'string', default: 'start,idle,token,size' },
  },
});
const build = path.resolve(values.build);
const runs = Number(values.runs);
const only = new Set(values.only.split(','));
const shell = path.join(build, 'src', 'corvix');
const siteDir = path.resolve(values.site ?? path.join(build, 'site'));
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
// Pages left alone in the focused window: the pricing page and the blank page
// do nothing after loading, so they show what an idle page costs. The field
// page is a blank page with one focused text field, as the workspace page has
// its composer: what the engine's blinking caret costs on its own. Each is
// measured with the web view's default drawing and with compositing off.
const idleCases = [
  { label: 'workspace page', address: pages[0].address },
  { label: 'pricing page', address: `${config.origin}/pricing/?surface=desktop` },
  { label: 'blank page', address: pages[1].address },
  { label: 'field page', address: `${config.origin}/bench-field/?surface=desktop` },
].flatMap((page) => [
  { ...page, drawing: 'default drawing', env: {} },
  { ...page, drawing: 'compositing off', env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } },
]);

const work = mkdtempSync(path.join(os.tmpdir(), 'corvix-shell-bench-'));

// ---- the reference program and the certificate
const minimal = path.join(work, 'minimal');
const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim().split(/\s+/);
execFileSync('cc', ['-O2', '-o', minimal, path.join(root, 'bench', 'shell', 'minimal.c'), ...flags]);
execFileSync('bash', [path.join(root, 'tools', 'dev-cert.sh'), path.join(work, 'cert')]);
const cert = path.join(work, 'cert', 'dev-cert.pem');

// ---- a static https server for the built site
const types = { html: 'text/html', js: 'text/javascript', css: 'text/css', svg: 'image/svg+xml', png: 'image/png',
  webm: 'video/webm', json: 'application/json', txt: 'text/plain', xml: 'text/xml' };
// The bare page of the first-token row: Enter in its field sends the chat
// request with fetch and paints the first token event's text.
const BARE_CHAT = `<textarea autofocus></textarea><p id="bench-reply"></p><script>
document.querySelector('textarea').addEventListener('keydown', async (event) => {
  if (event.key !== 'Enter') return;
  event.preventDefault();
  const response = await fetch('/api/chat', { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{}' });
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return;
    buffer += decoder.decode(value, { stream: true });
    const token = /event: token\\ndata: (.*)\\n\\n/.exec(buffer);
    if (token) {
      document.getElementById('bench-reply').textContent = JSON.parse(token[1]);
      return;
    }
  }
});
</script>`;

// The service's answers the workspace asks for (runtime, session, chat,
// analytics), as the client's tests answer them.
function answerApi(req, res) {
  const route = WORKSPACE_ROUTES[`${req.method} ${req.url.replace(/\?.*/, '')}`];
  if (!route) return false;
  req.resume();
  if (typeof route === 'function') {
    req.on('end', () => route(req, res));
  } else {
    res.setHeader('content-type', 'application/json');
    res.end(JSON.stringify(route.json));
  }
  return true;
}

function serve(req, res) {
  if (req.url.startsWith('/api/') && answerApi(req, res)) return;
  const bench = { '/bench-blank/': '<p>blank</p>', '/bench-field/': '<textarea autofocus></textarea>', '/bench-chat/': BARE_CHAT }[req.url.replace(/\?.*/, '')];
  if (bench) {
    res.setHeader('content-type', 'text/html');
    res.end(`<!doctype html><title>bench</title>${bench}`);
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

// ---- the display: Xvfb with a window manager, so the window is activated and
// focused as on a desktop.
const screen = await startDisplay();
const display = screen.display;

// ---- measuring
function children() {
  const map = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!map.has(ppid)) map.set(ppid, []);
      map.get(ppid).push(Number(entry));
    } catch { /* ended meanwhile */ }
  }
  return map;
}

function descendants(pid) {
  const map = children();
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(map.get(all[i]) ?? []));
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

// Processor time (user + system, in clock ticks) of a process and everything it started.
const clockTicks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());
function cpuTicks(pids) {
  let ticks = 0;
  for (const p of pids) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch { /* ended meanwhile */ }
  }
  return ticks;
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

// What the shell's page probe reads: the client's booted mark and the load
// event, as wall-clock times, so they compare with the moment of the spawn.
const MARKS_PROBE = `(() => {
  const at = (t) => (t ? performance.timeOrigin + t : null);
  const booted = performance.getEntriesByName('corvix:booted')[0];
  const nav = performance.getEntriesByType('navigation')[0];
  return { booted: at(booted && booted.startTime), load: at(nav && nav.loadEventStart) };
})()`;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Installed in the page by its first evaluation: the time the Enter key
// reaches the page and the time of the first frame after the reply's first
// characters appear, both read from performance.now() (an event's timeStamp
// and a frame's time are on other clocks in some of WebKit's drawing modes).
const FIRST_TOKEN_PROBE = `(() => {
  if (!window.__firstToken) {
    const state = window.__firstToken = { key: null, painted: null };
    document.addEventListener('keydown', (e) => { if (e.key === 'Enter' && state.key === null) state.key = performance.now(); }, true);
    const shown = () => [...document.querySelectorAll('.message.assistant .message-text, #bench-reply')]
      .some((node) => node.textContent.includes('Hello'));
    const observer = new MutationObserver(() => {
      if (state.key === null || state.painted !== null || !shown()) return;
      observer.disconnect();
      requestAnimationFrame(() => { state.painted = performance.now(); });
    });
    observer.observe(document.documentElement, { subtree: true, childList: true, characterData: true });
  }
  const field = document.querySelector('#prompt, textarea');
  const booted = !document.querySelector('#prompt') || performance.getEntriesByName('corvix:booted').length > 0;
  return { ready: document.readyState === 'complete' && booted, focused: document.activeElement === field, ...window.__firstToken };
})()`;

function readEvents(log) {
  try {
    return readFileSync(log, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
  } catch {
    return [];
  }
}

// Resolves when `check` returns a truthy value, looking at every change of the
// folder and every 5 ms.
function whenTrue(folder, check) {
  return new Promise((resolve) => {
    const look = () => {
      const value = check();
      if (!value) return;
      watcher.close();
      clearInterval(timer);
      resolve(value);
    };
    const watcher = watch(folder, look);
    const timer = setInterval(look, 5);
  });
}

function launch(which, address, extraEnv = {}) {
  const env = { ...process.env, DISPLAY: display, NO_AT_BRIDGE: '1', GST_REGISTRY: gstRegistry, ...profile(which), ...extraEnv };
  const log = path.join(env.HOME, 'events.jsonl');
  let command = minimal;
  let args = [address, cert];
  if (which === 'corvix') {
    Object.assign(env, { CORVIX_DEV_TRUST_CERT: cert, CORVIX_TEST_EVENT_LOG: log, CORVIX_DESKTOP_URL: address });
    command = shell;
    args = [];
  }
  const spawnedAt = Date.now();
  const started = performance.now();
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const loaded = which === 'corvix'
    ? whenTrue(env.HOME, () => readEvents(log).some((e) => e.event === 'load-finished'))
    : new Promise((resolve) => {
      child.stdout.on('data', (chunk) => { if (String(chunk).includes('load-finished')) resolve(); });
    });
  return {
    child,
    spawnedAt,
    // ms from the spawn to the load event, as the program reports it
    loaded: loaded.then(() => performance.now() - started),
    events: () => readEvents(log),
    home: env.HOME,
    async stop() {
      const done = new Promise((r) => child.once('exit', r));
      child.kill('SIGTERM');
      await done;
    },
  };
}

async function measureStart(which, address) {
  const probe = which === 'corvix' ? { CORVIX_TEST_PAGE_PROBE: MARKS_PROBE } : {};
  const run = launch(which, address, probe);
  const startMs = await run.loaded;
  let bootedMs = null;
  if (which === 'corvix') {
    // The probe reads the page every 200 ms; the marks it reports carry their own times.
    const marks = await Promise.race([
      whenTrue(run.home, () => run.events().findLast((e) => e.event === 'page-probe' && e.value?.load)?.value),
      sleep(5000).then(() => null),
    ]);
    if (marks?.booted) bootedMs = marks.booted - run.spawnedAt;
  }
  await sleep(2000);
  const mem = memory(run.child.pid);
  await run.stop();
  return { startMs, bootedMs, ...mem };
}

async function measureIdle(idle) {
  const run = launch('corvix', idle.address, idle.env);
  await run.loaded;
  const id = await (async () => {
    for (let i = 0; i < 100; i++) {
      const found = (await shellWindows(screen))[0];
      if (found) return found;
      await sleep(100);
    }
    throw new Error('the window did not show');
  })();
  await screen.x('xdotool', 'windowactivate', '--sync', id);
  await sleep(Number(values.settle) * 1000);
  const pids = descendants(run.child.pid);
  const seconds = Number(values.idle);
  const before = cpuTicks(pids);
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const after = cpuTicks(pids);
  const elapsed = (performance.now() - t0) / 1000;
  await run.stop();
  return { percent: ((after - before) / clockTicks / elapsed) * 100, processes: pids.length };
}

// ---- sizes
function stripped(file) {
  const out = path.join(work, `${path.basename(file)}.stripped`);
  execFileSync('strip', ['-o', out, file]);
  return statSync(out).size;
}
const siteBytes = () => {
  // The packed site: the asset table's compressed streams linked into the program.
  const stamp = path.join(build, 'site-tree', 'corvix_built_in_site', 'table.S');
  if (!existsSync(stamp)) return null;
  const text = readFileSync(stamp, 'utf8');
  let total = 0;
  for (const [, file] of text.matchAll(/\.incbin\s+"([^"]+)"/g)) {
    try { total += statSync(file).size; } catch { /* listed twice or moved */ }
  }
  return total;
};

// ---- report
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const fmt = (x, digits = 0) => (Number.isFinite(x) ? x.toFixed(digits) : 'n/a');
const mib = (bytes) => (bytes < 1048576 ? `${(bytes / 1024).toFixed(1)} KiB` : `${(bytes / 1048576).toFixed(2)} MiB`);

async function benchStart() {
  // A first start of each, not counted, warms the system's caches (libraries,
  // fonts, the plugin registry) the way any earlier start on a desktop has.
  await measureStart('minimal', pages[0].address);
  await measureStart('corvix', pages[0].address);
  const results = pages.map(() => ({ corvix: [], minimal: [] }));
  for (let i = 0; i < runs; i++) {
    // Alternate the order so neither program always runs on a warmer machine.
    const order = i % 2 === 0 ? ['corvix', 'minimal'] : ['minimal', 'corvix'];
    for (const [p, page] of pages.entries()) {
      for (const which of order) results[p][which].push(await measureStart(which, page.address));
    }
  }
  console.log(`start: ${runs} cold starts each (fresh web profile, warm system caches),`);
  console.log('memory summed over each program\'s processes 2 s after the load event');
  for (const [p, page] of pages.entries()) {
    console.log('');
    console.log(`${page.label}: ${page.address}`);
    console.log('program                    start->load ms (median, min-max)   start->booted ms   memory PSS MiB (median)   RSS MiB   processes');
    for (const [name, label] of [['corvix', 'corvix (this shell)'], ['minimal', 'minimal GTK3+WebKitGTK']]) {
      const r = results[p][name];
      const times = r.map((x) => x.startMs);
      const booted = r.map((x) => x.bootedMs).filter((x) => x !== null);
      console.log(
        `${label.padEnd(26)} ${`${fmt(median(times))} (${fmt(Math.min(...times))}-${fmt(Math.max(...times))})`.padEnd(36)} ` +
        `${(booted.length ? fmt(median(booted)) : '-').padEnd(18)} ` +
        `${fmt(median(r.map((x) => x.pssMiB)), 1).padEnd(25)} ${fmt(median(r.map((x) => x.rssMiB)), 1).padEnd(9)} ${r.at(-1).processes.join(', ')}`,
      );
    }
  }
  const [workspace, blank] = results;
  const blankLoad = median(blank.corvix.map((x) => x.startMs));
  const booted = median(workspace.corvix.map((x) => x.bootedMs).filter((x) => x !== null));
  const load = median(workspace.corvix.map((x) => x.startMs));
  console.log('');
  console.log(`workspace page against the blank page's load (${fmt(blankLoad)} ms): booted ${fmt(booted / blankLoad, 2)}x, load event ${fmt(load / blankLoad, 2)}x`);
  const common = { bench: 'shell', unit: 'ms', reference: blankLoad, referenceLabel: 'blank page: start to load event' };
  reportRow({ ...common, figure: 'workspace page: start to booted mark', value: booted, goal: 1.3 });
  reportRow({ ...common, figure: 'workspace page: start to load event', value: load, goal: 1.5 });
  reportRow({
    bench: 'shell', figure: 'workspace page: start to load event, against a minimal window', unit: 'ms', value: load,
    reference: median(workspace.minimal.map((x) => x.startMs)), referenceLabel: 'minimal GTK 3 + WebKitGTK window',
  });
  reportRow({
    bench: 'shell', figure: 'workspace page: memory (PSS) of all processes', unit: 'MiB', value: median(workspace.corvix.map((x) => x.pssMiB)),
    reference: median(workspace.minimal.map((x) => x.pssMiB)), referenceLabel: 'minimal GTK 3 + WebKitGTK window',
  });
}

async function benchIdle() {
  console.log('');
  console.log(`idle: processor time of the program's processes over ${values.idle} s, ${values.settle} s after the load event,`);
  console.log('window focused, no input; % of one core');
  console.log('page                 drawing           % of one core');
  const figures = [];
  for (const idle of idleCases) {
    const r = await measureIdle(idle);
    figures.push({ ...idle, ...r });
    console.log(`${idle.label.padEnd(20)} ${idle.drawing.padEnd(17)} ${fmt(r.percent, 1)}`);
  }
  for (const drawing of ['default drawing', 'compositing off']) {
    const pick = (label) => figures.find((f) => f.label === label && f.drawing === drawing).percent;
    reportRow({
      bench: 'shell', figure: `idle window, workspace page (${drawing})`, unit: '% of a core', value: pick('workspace page'),
      reference: pick('pricing page'), referenceLabel: 'pricing page', goal: 1, goalOf: 'value',
    });
    reportRow({
      bench: 'shell', figure: `idle window, a focused text field alone (${drawing})`, unit: '% of a core', value: pick('field page'),
      reference: pick('pricing page'), referenceLabel: 'pricing page',
    });
    reportRow({
      bench: 'shell', figure: `idle window, workspace page with its composer focused (${drawing})`, unit: '% of a core',
      value: pick('workspace page'), reference: pick('field page'), referenceLabel: 'a focused text field alone', goal: 1.1,
    });
  }
}

// One Enter: the shell on `address`, booted and settled, the field focused,
// a word typed and Enter pressed; ms from the key to the painted token.
async function measureFirstToken(address, env = {}) {
  const run = launch('corvix', address, { CORVIX_TEST_PAGE_PROBE: FIRST_TOKEN_PROBE, ...env });
  const probe = () => run.events().findLast((e) => e.event === 'page-probe')?.value;
  try {
    await Promise.race([whenTrue(run.home, () => probe()?.ready), sleep(30000)]);
    await sleep(1000);
    const id = (await shellWindows(display))[0];
    if (id) await screen.x('xdotool', 'windowactivate', '--sync', id);
    if (!probe()?.focused) await screen.x('xdotool', 'key', 'Tab');
    await screen.x('xdotool', 'type', '--delay', '20', 'hi');
    await sleep(300);
    await screen.x('xdotool', 'key', 'Return');
    const done = await Promise.race([whenTrue(run.home, () => (probe()?.painted ? probe() : null)), sleep(15000).then(() => null)]);
    return done ? done.painted - done.key : null;
  } finally {
    await run.stop();
  }
}

// Each drawing mode of the web view: under Xvfb the default one composites
// with software GL, which the workspace's animations make costly.
async function benchFirstToken() {
  console.log('');
  console.log(`first token: Enter on the focused field to the first frame showing the reply (${runs} runs each)`);
  for (const drawing of [{ label: 'default drawing', env: {} }, { label: 'compositing off', env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } }]) {
    const cases = [
      { label: 'workspace page', address: pages[0].address, times: [] },
      { label: 'bare page with fetch', address: `${config.origin}/bench-chat/?surface=desktop`, times: [] },
    ];
    for (let i = 0; i < runs; i++) {
      for (const c of i % 2 === 0 ? cases : [...cases].reverse()) {
        const ms = await measureFirstToken(c.address, drawing.env);
        if (ms !== null) c.times.push(ms);
      }
    }
    for (const c of cases) {
      const figures = c.times.length ? `${fmt(median(c.times), 1)} ms (${c.times.map((t) => fmt(t, 1)).join(', ')})` : 'no measurement';
      console.log(`${drawing.label.padEnd(16)} ${c.label.padEnd(22)} ${figures}`);
    }
    const [workspace, bare] = cases.map((c) => (c.times.length ? median(c.times) : null));
    if (workspace === null || bare === null) continue;
    reportRow({
      bench: 'shell', figure: `Enter to first token painted (${drawing.label})`, unit: 'ms', value: workspace, reference: bare,
      referenceLabel: 'bare page with fetch',
    });
    reportRow({
      bench: 'shell', figure: `Enter to first token painted, beyond the bare page (${drawing.label})`, unit: 'ms',
      value: workspace - bare, goal: 16.7, goalOf: 'value',
    });
  }
}

function benchSize() {
  const packed = siteBytes();
  console.log('');
  console.log(`program size without system libraries: corvix ${mib(statSync(shell).size)} as built, ${mib(stripped(shell))} stripped` +
    (packed !== null ? ` (of which the packed site ${mib(packed)})` : ''));
  console.log(`reference: minimal ${mib(stripped(minimal))} stripped`);
}

try {
  if (only.has('start')) await benchStart();
  if (only.has('idle')) await benchIdle();
  if (only.has('token')) await benchFirstToken();
  if (only.has('size')) benchSize();
} finally {
  server.close();
  await screen.stop();
  // A web process that outlived its window may still be writing its cache.
  try {
    rmSync(work, { recursive: true, force: true, maxRetries: 5 });
  } catch (error) {
    console.error(`bench: left ${work}: ${error.message}`);
  }
}
