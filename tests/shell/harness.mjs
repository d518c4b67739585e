// Runs the real shell under a virtual display for the end-to-end tests: Xvfb
// (a free display picked by the server itself) with openbox as the window
// manager, a loopback https stand-in of the service on the development origin
// with a self-signed certificate that the shell trusts through
// CORVIX_DEV_TRUST_CERT, plain-http stand-ins for foreign origins, and the
// shell with its own HOME and XDG folders per launch.
//
// The shell opens the development origin (CORVIX_TEST_ORIGIN, from the build's
// configuration: https on localhost at a fixed port), so each test file runs
// in a private network namespace (tests/shell/netns.sh): that port there
// belongs to the file alone, and tests running at the same time never meet.
import { before, after, afterEach } from 'node:test';
import { spawn, execFile } from 'node:child_process';
import { mkdtemp, readFile, writeFile, mkdir, chmod, rm } from 'node:fs/promises';
import { readFileSync, existsSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { waitFor as waitUntil } from '../support/wait.mjs';

const execFileAsync = promisify(execFile);
// Every helper program gets a deadline: an X client talking to a display that
// stopped answering would otherwise wait for ever, and with it the test file.
const run = (command, args, options = {}) =>
  execFileAsync(command, args, { timeout: 20000, killSignal: 'SIGKILL', ...options });

export const shellBinary = process.env.CORVIX_SHELL_BIN;
export const sourceDir = process.env.CORVIX_SOURCE_DIR;
export const origin = process.env.CORVIX_TEST_ORIGIN;
const originPort = origin ? Number(new URL(origin).port || 443) : 0;
export const workspaceAddress = `${origin}/?surface=desktop`;

// What a timed-out wait adds to its message: the state of the last shell and
// servers, so a failure in CI tells what the shell did.
let diagnostics = async () => '';

// Waits until `probe` returns a truthy value; fails with `what` after `timeout`
// ms, adding the state of the last shell and servers.
export function waitFor(what, probe, timeout = 60000) {
  return waitUntil(what, probe, { timeout, interval: 100, detail: () => diagnostics() });
}

function exited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve({ code: child.exitCode, signal: child.signalCode });
    else child.once('exit', (code, signal) => resolve({ code, signal }));
  });
}

async function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const done = exited(child);
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
  await done;
  clearTimeout(timer);
}

// Xvfb plus openbox. The window manager makes minimum sizes, activation and
// minimising behave as on a desktop. A display that does not come up (a busy
// machine, a window manager that quits early) is torn down and started again,
// and nothing is left running when it gives up, so a failed start cannot keep
// the test process alive.
export async function startDisplay(attempts = 3) {
  for (let attempt = 1; ; attempt += 1) {
    const started = await startDisplayOnce().catch((error) => ({ error }));
    if (!started.error) return started;
    if (attempt >= attempts) throw started.error;
  }
}

async function startDisplayOnce() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  let wm = null;
  let wmLog = '';
  const abandon = async (error) => {
    await stop(wm);
    await stop(xvfb);
    throw error;
  };
  let text = '';
  const number = await new Promise((resolve, reject) => {
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.once('exit', () => reject(new Error('Xvfb exited before naming its display')));
    setTimeout(() => reject(new Error('Xvfb named no display within 20 s')), 20000).unref();
  }).catch(abandon);
  const display = `:${number}`;
  const startWm = () => {
    wm = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'ignore', 'pipe'] });
    wm.stderr.on('data', (chunk) => { wmLog = (wmLog + chunk).slice(-2000); });
  };
  startWm();
  // openbox is ready once it owns the window manager selection; one that quit
  // before that is started again.
  await waitFor('openbox', async () => {
    if (wm.exitCode !== null || wm.signalCode !== null) startWm();
    try {
      const { stdout } = await run('xprop', ['-display', display, '-root', '_NET_SUPPORTING_WM_CHECK']);
      return stdout.includes('window id');
    } catch {
      return false;
    }
  }, 20000).catch((error) => abandon(new Error(`${error.message}\nopenbox: ${wmLog}`)));
  return {
    display,
    async x(command, ...args) {
      const { stdout } = await run(command, args, { env: { ...process.env, DISPLAY: display } });
      return stdout;
    },
    async stop() {
      await stop(wm);
      await stop(xvfb);
    },
  };
}

// Test pages. Each page's first script reports what it found to /report; the
// tests read the reports.
const probeScript = String.raw`
  const root = document.documentElement;
  const params = new URLSearchParams(location.search);
  const report = (fields) => fetch('/report', { method: 'POST', body: JSON.stringify({ name: params.get('name') ?? location.pathname, href: location.href, ...fields }) });
  const marker = { present: '__CORVIX_DESKTOP__' in window, value: window.__CORVIX_DESKTOP__,
    surface: root.dataset.surface ?? null, desktopApp: root.dataset.desktopApp ?? null,
    bridge: typeof window.__CORVIX_BRIDGE__ };
  let assignThrew = false, deleteThrew = false;
  try { (function () { 'use strict'; window.__CORVIX_DESKTOP__ = false; })(); } catch (e) { assignThrew = e instanceof TypeError; }
  try { (function () { 'use strict'; delete window.__CORVIX_DESKTOP__; })(); } catch (e) { deleteThrew = e instanceof TypeError; }
  window.__CORVIX_DESKTOP__ = 'overwritten';
  let bridgeReplaced = true;
  try { window.__CORVIX_BRIDGE__ = null; bridgeReplaced = window.__CORVIX_BRIDGE__ === null; } catch (e) { bridgeReplaced = false; }
  const descriptor = Object.getOwnPropertyDescriptor(window, '__CORVIX_DESKTOP__');
  marker.after = window.__CORVIX_DESKTOP__;
  marker.assignThrew = assignThrew;
  marker.deleteThrew = deleteThrew;
  marker.writable = descriptor ? descriptor.writable : null;
  marker.configurable = descriptor ? descriptor.configurable : null;
  marker.bridgeReplaced = bridgeReplaced;
  report({ marker });
`;

// Runs the bridge calls named in ?calls= (a JSON list of [command, args]) in
// order and reports each outcome; ?raw=1 posts straight to the message
// channel with a made-up secret, as page code that bypasses the bridge would.
const bridgeScript = String.raw`
  (async () => {
    const params = new URLSearchParams(location.search);
    const calls = JSON.parse(params.get('calls') || '[]');
    const results = [];
    for (const [command, args] of calls) {
      try {
        if (params.get('raw')) {
          const channel = window.webkit.messageHandlers.corvix;
          results.push({ answer: await channel.postMessage({ secret: 'guess', command, args }) });
        } else {
          results.push({ ok: true, value: await window.__CORVIX_BRIDGE__.core.invoke(command, args) });
        }
      } catch (error) {
        results.push({ ok: false, error });
      }
    }
    await fetch('/report', { method: 'POST', body: JSON.stringify({ name: params.get('name'), href: location.href, results }) });
  })();
`;

// Starts open_external twice while the opener runs for a while, and asks the
// shell another question meanwhile; reports when each answer came (ms from the
// start) and how often a timer fired while the openers ran.
const responsiveScript = String.raw`
  (async () => {
    const invoke = (command, args) => window.__CORVIX_BRIDGE__.core.invoke(command, args);
    const start = performance.now();
    const at = () => Math.round(performance.now() - start);
    let ticks = 0;
    const timer = setInterval(() => { ticks += 1; }, 100);
    const answers = [];
    const track = (name, promise) => promise.then(
      (value) => answers.push({ name, at: at(), ticks, value }),
      (error) => answers.push({ name, at: at(), ticks, error }));
    const first = track('first', invoke('open_external', { url: 'https://example.com/first' }));
    const second = track('second', invoke('open_external', { url: 'https://example.com/second' }));
    await new Promise((r) => setTimeout(r, 300));
    await track('version', invoke('app.version', {}));
    await Promise.all([first, second]);
    clearInterval(timer);
    await fetch('/report', { method: 'POST', body: JSON.stringify({ name: 'responsive', answers }) });
  })();
`;

// Listens to the deep-link event and reports each delivery.
const listenScript = String.raw`
  (async () => {
    const params = new URLSearchParams(location.search);
    await window.__CORVIX_BRIDGE__.event.listen('deep_link.new_link', (event) =>
      fetch('/report', { method: 'POST', body: JSON.stringify({ name: 'new-link', event }) }));
    await fetch('/report', { method: 'POST', body: JSON.stringify({ name: params.get('name'), listening: true }) });
  })();
`;

function page(title, headScript, body = '') {
  return `<!doctype html><html><head><script>${headScript}</script><title>${title}</title></head><body>${body}</body></html>`;
}

function handler(state) {
  return (req, res) => {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      const url = new URL(req.url, 'http://host');
      state.requests.push({ method: req.method, url: req.url, host: req.headers.host });
      const html = (text) => { res.setHeader('content-type', 'text/html; charset=utf-8'); res.end(text); };
      switch (url.pathname) {
        case '/report':
          try { state.reports.push(JSON.parse(body)); } catch { state.reports.push({ unreadable: body }); }
          res.end('ok');
          return;
        case '/frame-host':
          html(page('frame host', probeScript, '<iframe src="/probe?name=frame"></iframe>'));
          return;
        case '/bridge':
          html(page('bridge', bridgeScript, '<iframe src="/frame-bridge?name=frame-bridge"></iframe>'));
          return;
        case '/frame-bridge':
          html(page('frame bridge', String.raw`
            const channel = window.webkit.messageHandlers.corvix;
            channel.postMessage({ secret: 'guess', command: 'app.version', args: {} }).then((answer) =>
              fetch('/report', { method: 'POST', body: JSON.stringify({ name: 'frame-bridge', answer, bridge: typeof window.__CORVIX_BRIDGE__ }) }));`));
          return;
        case '/responsive':
          html(page('responsive', responsiveScript));
          return;
        case '/listen':
          html(page('listen', listenScript));
          return;
        case '/goto':
          html(page('goto', `location.replace(${JSON.stringify(url.searchParams.get('to'))});`));
          return;
        default:
          html(page('workspace', probeScript, '<h1>workspace</h1>'));
      }
    });
  };
}

// The https stand-in of the service on the development origin, and plain
// http servers for a foreign origin (127.0.0.1) and the service's host over
// http. They share one record of requests and reports.
export async function startServers(certDir) {
  const state = { requests: [], reports: [] };
  const tls = { cert: readFileSync(path.join(certDir, 'dev-cert.pem')), key: readFileSync(path.join(certDir, 'dev-key.pem')) };
  const service = https.createServer(tls, handler(state));
  const foreign = http.createServer(handler(state));
  const plain = http.createServer(handler(state));
  await new Promise((resolve, reject) => service.once('error', reject).listen(originPort, '127.0.0.1', resolve));
  await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
  await new Promise((resolve) => plain.listen(0, '127.0.0.1', resolve));
  return {
    state,
    foreignOrigin: `http://127.0.0.1:${foreign.address().port}`,
    plainServiceOrigin: `http://localhost:${plain.address().port}`,
    report: (name) => state.reports.find((r) => r.name === name),
    requestsFor: (pathAndQuery) => state.requests.filter((r) => r.url === pathAndQuery),
    async stop() {
      for (const server of [service, foreign, plain]) {
        server.closeAllConnections();
        await new Promise((resolve) => server.close(resolve));
      }
    },
  };
}

// A fresh user for the shell: HOME, the XDG folders and the runtime folder
// (private, as a login session makes it), plus a bin folder that goes first
// on PATH and holds the stand-in URL opener.
export async function makeUser(root, name) {
  const home = path.join(root, name);
  const user = {
    home,
    runtime: path.join(home, 'run'),
    bin: path.join(home, 'bin'),
    openerLog: path.join(home, 'opened.txt'),
  };
  await mkdir(user.runtime, { recursive: true });
  await chmod(user.runtime, 0o700);
  await mkdir(user.bin, { recursive: true });
  await writeFile(path.join(user.bin, 'xdg-open'), '#!/bin/sh\nprintf "%s\\n" "$*" >> "$CORVIX_TEST_OPENER_LOG"\n');
  await chmod(path.join(user.bin, 'xdg-open'), 0o755);
  return user;
}

export function shellEnvironment(display, user, certDir, extra = {}) {
  return {
    PATH: `${user.bin}:${process.env.PATH}`,
    DISPLAY: display.display,
    HOME: user.home,
    XDG_RUNTIME_DIR: user.runtime,
    XDG_DATA_HOME: path.join(user.home, 'data'),
    XDG_CACHE_HOME: path.join(user.home, 'cache'),
    XDG_CONFIG_HOME: path.join(user.home, 'config'),
    CORVIX_DEV_TRUST_CERT: path.join(certDir, 'dev-cert.pem'),
    CORVIX_TEST_EVENT_LOG: path.join(user.home, 'events.jsonl'),
    CORVIX_TEST_OPENER_LOG: user.openerLog,
    // No accessibility bus and no GPU under Xvfb.
    NO_AT_BRIDGE: '1',
    LIBGL_ALWAYS_SOFTWARE: '1',
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    ...extra,
  };
}

// Starts the shell; `events()` reads its test event log.
export function launchShell(env, args = []) {
  const child = spawn(shellBinary, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  return {
    child,
    exited: exited(child),
    stderr: () => stderr,
    async events() {
      try {
        const text = await readFile(env.CORVIX_TEST_EVENT_LOG, 'utf8');
        return text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
      } catch {
        return [];
      }
    },
    stop: () => stop(child),
  };
}

// The visible top-level windows titled "corvix".
export async function shellWindows(display) {
  try {
    const out = await display.x('xdotool', 'search', '--onlyvisible', '--name', '^corvix$');
    return out.split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

export async function geometry(display, id) {
  const out = await display.x('xwininfo', '-id', id);
  const number = (label) => Number(out.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: number('Absolute upper-left X'), y: number('Absolute upper-left Y'), width: number('Width'), height: number('Height') };
}

export async function activeWindow(display) {
  try {
    return (await display.x('xdotool', 'getactivewindow')).trim();
  } catch {
    return '';
  }
}

export async function windowState(display, id) {
  return display.x('xprop', '-id', id, '_NET_WM_STATE', 'WM_STATE');
}

export async function makeCertificate(root) {
  const dir = path.join(root, 'cert');
  await run('bash', [path.join(sourceDir, 'tools', 'dev-cert.sh'), dir], { timeout: 120000 });
  return dir;
}

export async function tempRoot() {
  return mkdtemp(path.join(os.tmpdir(), 'corvix-shell-test-'));
}

export async function removeTree(dir) {
  if (dir && existsSync(dir)) await rm(dir, { recursive: true, force: true });
}

// Everything a test file needs, started once for the file.
export async function startRig() {
  if (!shellBinary) throw new Error('CORVIX_SHELL_BIN names no program');
  if (!origin || new URL(origin).hostname !== 'localhost') throw new Error('CORVIX_TEST_ORIGIN must be https on localhost');
  const root = await tempRoot();
  const certDir = await makeCertificate(root);
  const display = await startDisplay();
  const servers = await startServers(certDir).catch(async (error) => {
    await display.stop();
    throw error;
  });
  let users = 0;
  const launched = [];
  return {
    root,
    certDir,
    display,
    servers,
    async user() {
      users += 1;
      return makeUser(root, `user-${users}`);
    },
    launch(user, args = [], extra = {}) {
      const shell = launchShell(shellEnvironment(display, user, certDir, extra), args);
      launched.push(shell);
      diagnostics = async () =>
        `shell events: ${JSON.stringify(await shell.events())}\nshell stderr: ${shell.stderr()}\n` +
        `server: ${JSON.stringify(servers.state)}`;
      return shell;
    },
    async stopShells() {
      while (launched.length) await launched.pop().stop();
    },
    async stop() {
      await this.stopShells();
      // A test may have replaced the servers (stopped and started the service).
      await this.servers.stop();
      await display.stop();
      await removeTree(root);
    },
  };
}

// The rig of a test file: started before its first test, shells stopped and
// server records cleared after each test, everything stopped after the last.
// The returned object gains the rig's members once it has started.
export function useRig() {
  const rig = {};
  let started = false;
  before(async () => {
    Object.assign(rig, await startRig());
    started = true;
  });
  after(async () => {
    if (started) await rig.stop();
  });
  afterEach(async () => {
    if (!started) return;
    await rig.stopShells();
    rig.servers.state.reports.length = 0;
    rig.servers.state.requests.length = 0;
  });
  return rig;
}
