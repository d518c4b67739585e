// Both installers, silently, in the test run's wine prefix: each puts the
// program, Microsoft's loader (byte for byte) with its licence and the runtime
// check in the user's Programs folder, registers the deep-link scheme for the
// user, adds the Start-menu shortcut and an uninstall entry, checks for the
// WebView2 Runtime (absent, then present), and its uninstaller removes all of
// it. The runtime check itself says so and offers the download page. A deep
// link opened through the system starts the installed program on the link's
// target.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { copyFile, mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import {
  startDisplay, wine, openThroughSystem, waitFor, readJsonLines, installersDir, userFolder, identifier, origin,
  microsoftLoader, standinLoader, runtimeRegistry, makeOpener,
} from './support/wine.mjs';

const nsis = path.join(installersDir, 'corvix-desktop-windows-x64.exe');
const msi = path.join(installersDir, 'corvix-desktop-windows-x64.msi');
const installDir = () => path.join(userFolder(), 'AppData', 'Local', 'Programs', 'corvix');
const shortcut = () =>
  path.join(userFolder(), 'AppData', 'Roaming', 'Microsoft', 'Windows', 'Start Menu', 'Programs', 'corvix.lnk');
const schemeCommandKey = 'HKCU\\Software\\Classes\\corvix\\shell\\open\\command';

async function registryValue(key, name) {
  const args = ['reg', 'query', key, ...(name === undefined ? ['/ve'] : ['/v', name])];
  const { code, stdout } = await wine(args);
  if (code !== 0) return null;
  // "    NAME    REG_SZ    VALUE" (an empty value ends after the type)
  for (const line of stdout.split(/\r?\n/)) {
    const match = /^\s+.*?\s+REG_[A-Z_]+(?:\s+(.*))?$/.exec(line);
    if (match) return (match[1] ?? '').trimEnd();
  }
  return '';
}

async function installedState() {
  return {
    program: existsSync(path.join(installDir(), 'corvix.exe')),
    loader: existsSync(path.join(installDir(), 'WebView2Loader.dll')),
    licence: existsSync(path.join(installDir(), 'WebView2-LICENSE.txt')),
    runtimeCheck: existsSync(path.join(installDir(), 'corvix-runtime-check.exe')),
    shortcut: existsSync(shortcut()),
    scheme: await registryValue(schemeCommandKey),
    protocol: await registryValue('HKCU\\Software\\Classes\\corvix', 'URL Protocol'),
  };
}

const removed = {
  program: false, loader: false, licence: false, runtimeCheck: false, shortcut: false, scheme: null, protocol: null,
};

let screen;
before(async () => {
  screen = await startDisplay();
});
after(async () => {
  await screen?.stop();
});

function expectInstalled(state) {
  assert.equal(state.program, true);
  assert.equal(state.loader, true);
  assert.equal(state.licence, true);
  assert.equal(state.runtimeCheck, true);
  if (microsoftLoader) {
    assert.ok(readFileSync(path.join(installDir(), 'WebView2Loader.dll')).equals(readFileSync(microsoftLoader)),
      "Microsoft's loader, byte for byte");
  }
  assert.equal(state.shortcut, true);
  assert.match(state.scheme, /^"C:\\users\\[^"\\]+\\AppData\\Local\\Programs\\corvix\\corvix\.exe" "%1"$/i);
  assert.equal(state.protocol, '');
}

// Installs silently with the WebView2 Runtime absent or present and answers
// what the installer's runtime check found (a silent installation asks nothing).
async function installChecked(command, runtime) {
  const logs = await mkdtemp(path.join(os.tmpdir(), 'corvix-install-'));
  const events = path.join(logs, 'events.jsonl');
  try {
    await runtimeRegistry.clear();
    if (runtime) await runtimeRegistry.set(runtime.where, runtime.version);
    assert.equal((await wine(command, { CORVIX_TEST_EVENT_LOG: events })).code, 0);
    return (await readJsonLines(events)).filter((e) => e.event === 'runtime-check' || e.event === 'message-box');
  } finally {
    await runtimeRegistry.clear();
    await rm(logs, { recursive: true, force: true });
  }
}

test('the NSIS installer installs and uninstalls silently, for the user only', async () => {
  assert.deepEqual(await installChecked([nsis, '/S']),
    [{ event: 'runtime-check', installed: false, version: '', quiet: true }]);
  expectInstalled(await installedState());
  const uninstallKey = `HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${identifier}`;
  assert.equal(await registryValue(uninstallKey, 'DisplayName'), 'corvix');
  assert.equal(await registryValue(uninstallKey, 'DisplayVersion'), '0.1.0');
  assert.match(await registryValue(uninstallKey, 'QuietUninstallString'), /uninstall\.exe" \/S$/);

  // The uninstaller copies itself away and returns at once: wait for the end.
  assert.equal((await wine([path.join(installDir(), 'uninstall.exe'), '/S'])).code, 0);
  await waitFor('the uninstaller', async () => !existsSync(installDir()), 60000);
  assert.deepEqual(await installedState(), removed);
  assert.equal(await registryValue(uninstallKey, 'DisplayName'), null);

  // With the runtime installed for the machine the check finds it.
  assert.deepEqual(await installChecked([nsis, '/S'], { where: 'machine', version: '120.0.2210.91' }),
    [{ event: 'runtime-check', installed: true, version: '120.0.2210.91', quiet: true }]);
  assert.equal((await wine([path.join(installDir(), 'uninstall.exe'), '/S'])).code, 0);
  await waitFor('the uninstaller', async () => !existsSync(installDir()), 60000);
});

test('the MSI installs and uninstalls silently, for the user only', async () => {
  const rows = [
    { runtime: null, found: { installed: false, version: '' } },
    { runtime: { where: 'user', version: '121.0.2277.83' }, found: { installed: true, version: '121.0.2277.83' } },
    { runtime: { where: 'user', version: '0.0.0.0' }, found: { installed: false, version: '' } },
  ];
  for (const { runtime, found } of rows) {
    assert.deepEqual(await installChecked(['msiexec', '/i', msi, '/qn'], runtime),
      [{ event: 'runtime-check', ...found, quiet: true }], JSON.stringify(runtime));
    expectInstalled(await installedState());
    assert.equal((await wine(['msiexec', '/x', msi, '/qn'])).code, 0);
    assert.deepEqual(await installedState(), removed);
  }
});

test('without the runtime the check says so and, when asked, opens the download page', async () => {
  assert.equal((await wine([nsis, '/S'])).code, 0);
  const logs = await mkdtemp(path.join(os.tmpdir(), 'corvix-runtime-check-'));
  const events = path.join(logs, 'events.jsonl');
  const opener = await makeOpener(logs);
  try {
    await runtimeRegistry.clear();
    const check = path.join(installDir(), 'corvix-runtime-check.exe');
    for (const answer of ['no', 'yes']) {
      const { code } = await wine([check], {
        DISPLAY: screen.display, PATH: opener.path, CORVIX_TEST_EVENT_LOG: events, CORVIX_TEST_MESSAGE_BOX_ANSWER: answer,
      });
      assert.equal(code, 2, 'not installed');
    }
    const boxes = (await readJsonLines(events)).filter((e) => e.event === 'message-box');
    assert.deepEqual(boxes.map((box) => box.answer), [false, true]);
    assert.equal(boxes[0].title, 'corvix Setup');
    assert.match(boxes[0].text, /needs the Microsoft Edge WebView2 Runtime, which is not installed/);
    assert.ok(boxes[0].text.includes('https://developer.microsoft.com/microsoft-edge/webview2/'), boxes[0].text);
    // Only the yes opened the page, through the system's browser.
    await waitFor('the download page opened', async () => existsSync(opener.record));
    const opened = readFileSync(opener.record, 'utf8').trim().split('\n');
    assert.deepEqual(opened, ['1', 'https://developer.microsoft.com/microsoft-edge/webview2/']);
  } finally {
    await wine([path.join(installDir(), 'uninstall.exe'), '/S']);
    await waitFor('the uninstaller', async () => !existsSync(installDir()), 60000);
    await rm(logs, { recursive: true, force: true });
  }
});

test('a deep link opened through the system starts the installed program on its target', async () => {
  assert.equal((await wine([nsis, '/S'])).code, 0);
  // wine has no WebView2 Runtime: the stand-in takes the place of the
  // installed loader so that the program opens its window.
  await copyFile(standinLoader, path.join(installDir(), 'WebView2Loader.dll'));
  const logs = await mkdtemp(path.join(os.tmpdir(), 'corvix-deep-link-'));
  const events = path.join(logs, 'events.jsonl');
  const environment = { DISPLAY: screen.display, CORVIX_TEST_EVENT_LOG: events, CORVIX_STANDIN_LOG: path.join(logs, 'calls.jsonl') };
  // wine 8 reads classes from HKLM only: it does not merge the user's
  // HKCU\Software\Classes into HKCR as Windows does, so the test copies the
  // installer's key there. A limit of wine, not of the installer.
  assert.equal((await wine(['reg', 'copy', 'HKCU\\Software\\Classes\\corvix', 'HKLM\\Software\\Classes\\corvix', '/s', '/f'])).code, 0);
  try {
    const link = 'corvix://auth/callback?code=abc&return_to=%2Fchat%3Fsurface%3Ddesktop&state=x';
    assert.equal((await openThroughSystem(link, environment)).code, 0);
    const target = `${origin}/desktop/auth/callback/?surface=desktop&code=abc&return_to=%2Fchat%3Fsurface%3Ddesktop`;
    await waitFor('the link routed twice', async () =>
      (await readJsonLines(events)).filter((e) => e.event === 'navigate' && e.address === target).length === 2);
    const created = (await readJsonLines(events)).find((e) => e.event === 'window-created');
    assert.equal(created.title, 'corvix');
  } finally {
    await wine(['taskkill', '/f', '/im', 'corvix.exe']);
    await wine(['reg', 'delete', 'HKLM\\Software\\Classes\\corvix', '/f']);
    await wine([path.join(installDir(), 'uninstall.exe'), '/S']);
    await waitFor('the uninstaller', async () => !existsSync(installDir()), 60000);
    await rm(logs, { recursive: true, force: true });
  }
});
