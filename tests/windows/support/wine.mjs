// Runs the Windows program under wine for the end-to-end tests: a virtual
// display (Xvfb: a top-level window needs one), the build's wine prefix, and
// per launch a folder holding corvix.exe with the stand-in WebView2 loader
// beside it, an event log and the stand-in's call log.
//
// Environment (set by tests/windows/CMakeLists.txt): CORVIX_WINDOWS_PROGRAM,
// CORVIX_STANDIN_LOADER, CORVIX_MICROSOFT_LOADER, CORVIX_HANDOFF_SENDER, CORVIX_INSTALLERS_DIR,
// CORVIX_APP_IDENTIFIER, CORVIX_TEST_ORIGIN, WINEPREFIX.
import { spawn, execFile } from 'node:child_process';
import { mkdtemp, readFile, writeFile, copyFile, chmod, rm, mkdir } from 'node:fs/promises';
import { existsSync, openSync, closeSync, readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { waitFor as waitUntil } from '../../support/wait.mjs';

const execFileAsync = promisify(execFile);

export const program = process.env.CORVIX_WINDOWS_PROGRAM;
export const standinLoader = process.env.CORVIX_STANDIN_LOADER;
// Microsoft's loader from the WebView2 SDK (unset in a build without the SDK).
export const microsoftLoader = process.env.CORVIX_MICROSOFT_LOADER;
export const handoffSender = process.env.CORVIX_HANDOFF_SENDER;
export const installersDir = process.env.CORVIX_INSTALLERS_DIR;
export const identifier = process.env.CORVIX_APP_IDENTIFIER;
export const origin = process.env.CORVIX_TEST_ORIGIN;
export const workspaceAddress = `${origin}/?surface=desktop`;
export const winePrefix = process.env.WINEPREFIX;

const wineEnvironment = {
  WINEPREFIX: winePrefix,
  WINEDEBUG: '-all',
  WINEDLLOVERRIDES: 'mscoree,mshtml=',
};

// Waits for a step of a program under wine: a wine process starts in about
// 2 s cold and everything crosses the wineserver, so a step gets a minute.
export function waitFor(what, probe, timeout = 60000) {
  return waitUntil(what, probe, { timeout, interval: 100 });
}

export function exited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve({ code: child.exitCode, signal: child.signalCode });
    else child.once('exit', (code, signal) => resolve({ code, signal }));
  });
}

// The test run's display (tests/windows/wine-session.sh starts it with the
// wine session, whose desktop takes its screen size from it), or, for a file
// run alone, an Xvfb of its own; stopped with the returned function.
export async function startDisplay() {
  const session = `${winePrefix}.display`;
  if (existsSync(session)) {
    const number = (await readFile(session, 'utf8')).trim();
    if (number) return { display: `:${number}`, stop: async () => {} };
  }
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 20000);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    xvfb.once('exit', () => reject(new Error('Xvfb ended')));
  });
  return {
    display,
    stop: async () => {
      if (xvfb.exitCode === null) {
        const done = exited(xvfb);
        xvfb.kill('SIGKILL');
        await done;
      }
    },
  };
}

// Runs a wine command to its end; resolves with its status and output.
export async function wine(args, env = {}, timeout = 120000) {
  try {
    const { stdout, stderr } = await execFileAsync('wine', args, {
      env: { ...process.env, ...wineEnvironment, ...env },
      timeout,
      killSignal: 'SIGKILL',
      maxBuffer: 16 << 20,
    });
    return { code: 0, stdout, stderr };
  } catch (failure) {
    return { code: failure.code, stdout: failure.stdout ?? '', stderr: failure.stderr ?? '', failure };
  }
}

// Opens an address through the system (wine's start, ShellExecute) and waits
// for start itself to end. The program it starts keeps running; it gets no
// pipes of ours, which would keep this call waiting until it ended.
export async function openThroughSystem(address, env = {}) {
  const child = spawn('wine', ['start', address], {
    env: { ...process.env, ...wineEnvironment, ...env },
    stdio: 'ignore',
  });
  return exited(child);
}

// A folder like an installation: corvix.exe and beside it the stand-in
// loader, Microsoft's (`loader: 'microsoft'`) or none (`loader: false`), plus
// the logs of one launch.
export async function makeInstallation({ loader = true } = {}) {
  const root = await mkdtemp(path.join(os.tmpdir(), 'corvix-windows-'));
  await copyFile(program, path.join(root, 'corvix.exe'));
  if (loader) {
    await copyFile(loader === 'microsoft' ? microsoftLoader : standinLoader, path.join(root, 'WebView2Loader.dll'));
  }
  return {
    root,
    exe: path.join(root, 'corvix.exe'),
    events: path.join(root, 'events.jsonl'),
    calls: path.join(root, 'standin.jsonl'),
    remove: () => rm(root, { recursive: true, force: true }),
  };
}

export async function readJsonLines(file) {
  if (!existsSync(file)) return [];
  const text = await readFile(file, 'utf8');
  return text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

// Starts corvix.exe under wine with the test hooks on. Its output goes to a
// file, not a pipe: a pipe that a wine process still holds would keep the
// test file from ending.
let launches = 0;
export function launch(installation, { display, args = [], env = {} }) {
  const outputFile = path.join(installation.root, `output-${(launches += 1)}.txt`);
  const output = openSync(outputFile, 'w');
  const child = spawn('wine', [installation.exe, ...args], {
    env: {
      ...process.env,
      ...wineEnvironment,
      DISPLAY: display,
      CORVIX_TEST_EVENT_LOG: installation.events,
      CORVIX_STANDIN_LOG: installation.calls,
      ...env,
    },
    stdio: ['ignore', output, output],
  });
  closeSync(output);
  child.output = () => (existsSync(outputFile) ? readFileSync(outputFile, 'utf8') : '');
  return child;
}

// Ends a launched program as a user would, by closing its windows (taskkill
// without /f), so it releases its single-instance objects before the next
// test starts one; a program that does not end in 10 s is killed.
export async function stopProgram(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const done = exited(child);
  await wine(['taskkill', '/im', 'corvix.exe'], {}, 20000);
  const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
  await done;
  clearTimeout(timer);
}

// Waits for an event of this name (and matching `where`) in the event log.
export async function waitForEvent(installation, name, where = () => true, timeout = 60000) {
  return waitFor(`event ${name}`, async () =>
    (await readJsonLines(installation.events)).find((e) => e.event === name && where(e)), timeout);
}

// A stand-in xdg-open first on PATH: wine's browser launcher reaches it, and
// it records its arguments, one per line, after their count.
export async function makeOpener(root) {
  const bin = path.join(root, 'bin');
  await mkdir(bin, { recursive: true });
  const record = path.join(root, 'opened.txt');
  const script = path.join(bin, 'xdg-open');
  await writeFile(script, `#!/bin/sh\n{ echo "$#"; for a in "$@"; do echo "$a"; done; } >> '${record}'\n`);
  await chmod(script, 0o755);
  return { path: `${bin}:${process.env.PATH}`, record };
}

// The WebView2 Runtime as its installer records it: the client key's "pv"
// value, per machine (in the registry's 32-bit view) or per user. `set`
// writes a version, `clear` removes both.
const runtimeKey = 'Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
export const runtimeRegistry = {
  machine: { key: `HKLM\\${runtimeKey}`, view: '/reg:32' },
  user: { key: `HKCU\\${runtimeKey}`, view: '/reg:64' },
  async set(where, version) {
    const { key, view } = this[where];
    const result = await wine(['reg', 'add', key, '/v', 'pv', '/t', 'REG_SZ', '/d', version, '/f', view]);
    if (result.code !== 0) throw new Error(`reg add ${key}: ${result.stderr}`);
  },
  async clear() {
    for (const where of ['machine', 'user']) {
      const { key, view } = this[where];
      await wine(['reg', 'delete', key, '/f', view]);
    }
  },
};

// The Windows path of a file in the prefix's user folder.
export function userFolder() {
  return path.join(winePrefix, 'drive_c', 'users', os.userInfo().username);
}
