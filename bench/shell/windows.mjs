// The Windows edition beside the Linux one, in one run:
//   sizes      the stripped programs, the Windows installers, the Linux .deb
//              (when build/default made one) or else the stripped Linux
//              program, which is nearly all of the .deb (the packed site is
//              already compressed)
//   hand-off   a running instance taking a hand-off: the message round trip
//              (sent, handled, answered; a new connection each time on Linux,
//              one SendMessage on Windows) and a whole second launch (start,
//              hand over, exit), the Windows side under wine
//
//   node bench/shell/windows.mjs [--linux build/dev] [--windows build/windows-dev]
//                                [--release build/windows] [--rounds 200] [--launches 5]
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, statSync, copyFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..');
const linuxBuild = path.resolve(root, option('linux', 'build/dev'));
const windowsBuild = path.resolve(root, option('windows', 'build/windows-dev'));
const releaseBuild = path.resolve(root, option('release', 'build/windows'));
const rounds = Number(option('rounds', '200'));
const launches = Number(option('launches', '5'));
const link = 'corvix://billing/success?checkout_id=ch_1&order_id=o_9';

const mib = (bytes) => `${(bytes / 1048576).toFixed(2)} MiB`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const exited = (child) => new Promise((resolve) => (child.exitCode !== null ? resolve(child.exitCode) : child.once('exit', resolve)));

async function waitFor(what, probe, timeout = 90000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}
const events = (file) => (existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean).map(JSON.parse) : []);
function strippedSize(strip, file) {
  const out = path.join(os.tmpdir(), `corvix-bench-${process.pid}-${path.basename(file)}`);
  execFileSync(strip, ['-o', out, file]);
  const size = statSync(out).size;
  rmSync(out);
  return size;
}

async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve) => xvfb.stdio[3].once('data', (d) => resolve(`:${String(d).trim()}`)));
  return { display, stop: () => xvfb.kill('SIGKILL') };
}

async function linuxHandoff(display) {
  const program = path.join(linuxBuild, 'src', 'corvix');
  if (!existsSync(program)) return null;
  const home = mkdtempSync(path.join(os.tmpdir(), 'corvix-bench-linux-'));
  const runtime = path.join(home, 'runtime');
  execFileSync('mkdir', ['-m', '700', '-p', runtime]);
  const log = path.join(home, 'events.jsonl');
  const env = { ...process.env, DISPLAY: display, HOME: home, XDG_RUNTIME_DIR: runtime, CORVIX_TEST_EVENT_LOG: log,
    XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache'), XDG_CONFIG_HOME: path.join(home, 'config') };
  const first = spawn(program, [], { env, stdio: 'ignore' });
  try {
    await waitFor('the Linux window', () => events(log).some((e) => e.event === 'window-created'));
    const identifier = readdirSync(runtime).find((f) => f.endsWith('-siw'));
    const socket = path.join(runtime, identifier);
    const data = Buffer.from(`/tmp|${program}|${link}\0`);
    const frame = Buffer.alloc(8 + data.length);
    frame.writeUInt32LE(1542, 0);
    frame.writeUInt32LE(data.length, 4);
    data.copy(frame, 8);
    const trips = [];
    for (let i = 0; i < rounds; i += 1) {
      const start = process.hrtime.bigint();
      await new Promise((resolve, reject) => {
        const client = net.connect(socket, () => client.write(frame));
        client.once('data', () => {
          client.destroy();
          resolve();
        });
        client.once('error', reject);
      });
      trips.push(Number(process.hrtime.bigint() - start) / 1000);
    }
    const seconds = [];
    for (let i = 0; i < launches; i += 1) {
      const start = process.hrtime.bigint();
      await exited(spawn(program, [link], { env, stdio: 'ignore' }));
      seconds.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    return { message: median(trips), launch: median(seconds) };
  } finally {
    first.kill('SIGKILL');
    rmSync(home, { recursive: true, force: true });
  }
}

async function windowsHandoff(display) {
  const program = path.join(windowsBuild, 'bin', 'corvix.exe');
  const loader = path.join(windowsBuild, 'tests', 'windows', 'standin', 'WebView2Loader.dll');
  const sender = path.join(windowsBuild, 'tests', 'windows', 'corvix-handoff-sender.exe');
  if (![program, loader, sender].every(existsSync)) return null;
  const folder = mkdtempSync(path.join(os.tmpdir(), 'corvix-bench-windows-'));
  copyFileSync(program, path.join(folder, 'corvix.exe'));
  copyFileSync(loader, path.join(folder, 'WebView2Loader.dll'));
  const log = path.join(folder, 'events.jsonl');
  const prefix = path.join(windowsBuild, 'wine');
  const env = { ...process.env, DISPLAY: display, WINEPREFIX: prefix, WINEDEBUG: '-all',
    WINEDLLOVERRIDES: 'mscoree,mshtml=', CORVIX_TEST_EVENT_LOG: log };
  const exe = path.join(folder, 'corvix.exe');
  execFileSync(path.join(root, 'tools', 'windows', 'wine-run.sh'), ['cmd', '/c', 'exit', '0'], { env, stdio: 'ignore' });
  try {
    execFileSync('wineserver', ['-p'], { env, stdio: 'ignore' });  // fails when one runs already
  } catch {}
  const first = spawn('wine', [exe], { env, stdio: 'ignore' });
  try {
    await waitFor('the Windows window', () => events(log).some((e) => e.event === 'load-finished'));
    const identifier = readFileSync(path.join(windowsBuild, 'CMakeCache.txt'), 'utf8')
      .match(/^CORVIX_APP_IDENTIFIER[^=]*=(.*)$/m)?.[1] ?? 'localhost.desktop';
    const output = execFileSync('wine', [sender, identifier, '1542', `C:\\|${exe}|${link}`, String(rounds)], { env })
      .toString();
    const message = Number(/median_us=([\d.]+)/.exec(output)?.[1]);
    const seconds = [];
    for (let i = 0; i < launches; i += 1) {
      const start = process.hrtime.bigint();
      await exited(spawn('wine', [exe, link], { env, stdio: 'ignore' }));
      seconds.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    return { message, launch: median(seconds) };
  } finally {
    first.kill('SIGKILL');
    execFileSync('wineserver', ['-k'], { env, stdio: 'ignore' });
    rmSync(folder, { recursive: true, force: true });
  }
}

function sizes() {
  const rows = [];
  const windowsProgram = path.join(releaseBuild, 'bin', 'corvix.exe');
  if (existsSync(windowsProgram)) {
    rows.push(['corvix.exe, Release, stripped', strippedSize('x86_64-w64-mingw32-strip', windowsProgram)]);
  }
  for (const name of ['corvix-desktop-windows-x64.exe', 'corvix-desktop-windows-x64.msi']) {
    for (const build of [releaseBuild, windowsBuild]) {
      const file = path.join(build, 'installers', name);
      if (existsSync(file)) {
        rows.push([`${name} (${path.basename(build)})`, statSync(file).size]);
        break;
      }
    }
  }
  // What the installers carry besides the program: the loader (Microsoft's,
  // from the WebView2 SDK; the stand-in only in a development build without
  // the SDK) and the runtime check.
  for (const build of [releaseBuild, windowsBuild]) {
    const stage = path.join(build, 'installers', 'stage');
    if (!existsSync(stage)) continue;
    rows.push([`  of which WebView2Loader.dll (${path.basename(build)})`, statSync(path.join(stage, 'WebView2Loader.dll')).size]);
    rows.push([`  of which corvix-runtime-check.exe (${path.basename(build)})`,
      statSync(path.join(stage, 'corvix-runtime-check.exe')).size]);
    break;
  }
  // A release folder's packages side by side (tools/release.sh).
  for (const folder of ['release', 'release-test-build']) {
    const dir = path.join(root, 'build', folder);
    if (!existsSync(dir)) continue;
    for (const name of ['corvix-desktop-windows-x64.exe', 'corvix-desktop-windows-x64.msi',
      'corvix-desktop-linux-x64.deb', 'corvix-desktop-linux-x64.rpm']) {
      if (existsSync(path.join(dir, name))) rows.push([`${name} (build/${folder})`, statSync(path.join(dir, name)).size]);
    }
    break;
  }
  const deb = path.join(root, 'build', 'default', 'corvix_0.1.0_amd64.deb');
  if (existsSync(deb)) rows.push(['corvix_0.1.0_amd64.deb', statSync(deb).size]);
  const linuxProgram = path.join(linuxBuild, 'src', 'corvix');
  if (existsSync(linuxProgram)) rows.push(['corvix (Linux), stripped', strippedSize('strip', linuxProgram)]);
  return rows;
}

console.log('Sizes');
for (const [name, bytes] of sizes()) console.log(`  ${name.padEnd(52)} ${mib(bytes).padStart(10)}  (${bytes} bytes)`);

const screen = await startXvfb();
try {
  const linux = await linuxHandoff(screen.display);
  const windows = await windowsHandoff(screen.display);
  console.log(`\nHand-off (${rounds} messages, ${launches} launches; medians)`);
  console.log('  side                       message round trip   second launch (start, hand over, exit)');
  const row = (name, r) => console.log(r
    ? `  ${name.padEnd(26)} ${`${r.message.toFixed(0)} µs`.padStart(18)}   ${`${r.launch.toFixed(0)} ms`.padStart(10)}`
    : `  ${name.padEnd(26)} (not built)`);
  row('Linux (Unix socket)', linux);
  row('Windows under wine', windows);
} finally {
  screen.stop();
}
