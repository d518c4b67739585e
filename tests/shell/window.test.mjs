// The main window and the desktop marker, in the real shell under Xvfb.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { useRig, waitFor, shellWindows, geometry, origin, workspaceAddress } from './harness.mjs';

const rig = useRig();

const mainWindow = () => waitFor('the main window', async () => (await shellWindows(rig.display))[0]);

// What the first script of a top-level page sees, whatever it tries.
const markedPage = {
  present: true,
  value: true,
  after: true,
  assignThrew: true,
  deleteThrew: true,
  writable: false,
  configurable: false,
  surface: 'desktop',
  desktopApp: 'corvix',
  bridge: 'object',
  bridgeReplaced: false,
};

test('opens one centred 1280x860 window titled corvix whose page sees the marker first', async () => {
  const shell = rig.launch(await rig.user());
  const id = await mainWindow();
  const box = await geometry(rig.display, id);
  assert.equal(box.width, 1280);
  assert.equal(box.height, 860);
  // Centred on the 1920x1080 screen, give or take the window manager's frame.
  assert.ok(Math.abs(box.x + box.width / 2 - 960) <= 30, `x ${box.x}`);
  assert.ok(Math.abs(box.y + box.height / 2 - 540) <= 30, `y ${box.y}`);

  const page = await waitFor('the workspace page report', () => rig.servers.report('/'));
  assert.equal(page.href, workspaceAddress);
  assert.deepEqual(page.marker, markedPage);
  assert.deepEqual(await shellWindows(rig.display), [id]);
  assert.equal(shell.child.exitCode, null);
});

test('marks every new top-level document but never a frame', async () => {
  const target = encodeURIComponent('/frame-host?name=host');
  rig.launch(await rig.user(), [], { CORVIX_DESKTOP_URL: `${origin}/goto?to=${target}` });
  const host = await waitFor('the frame host report', () => rig.servers.report('host'));
  const frame = await waitFor('the frame report', () => rig.servers.report('frame'));
  assert.deepEqual(host.marker, markedPage);
  assert.deepEqual(
    { present: frame.marker.present, surface: frame.marker.surface, desktopApp: frame.marker.desktopApp, bridge: frame.marker.bridge },
    { present: false, surface: null, desktopApp: null, bridge: 'undefined' },
  );
});

test('cannot be made smaller than 980x680', async () => {
  rig.launch(await rig.user());
  const id = await mainWindow();
  const hints = await rig.display.x('xprop', '-id', id, 'WM_NORMAL_HINTS');
  assert.match(hints, /minimum size: 980 by 680/);
  await rig.display.x('xdotool', 'windowsize', id, '400', '300');
  // The window manager answers the request within the hints; wait until it did.
  await waitFor('the resize to settle', async () => (await geometry(rig.display, id)).width !== 1280);
  const box = await geometry(rig.display, id);
  assert.deepEqual({ width: box.width, height: box.height }, { width: 980, height: 680 });
});

test('ends with status 0 when the window is closed', async () => {
  const shell = rig.launch(await rig.user());
  const id = await mainWindow();
  await waitFor('the workspace page', () => rig.servers.report('/'));
  await rig.display.x('xdotool', 'windowactivate', '--sync', id);
  await rig.display.x('xdotool', 'key', '--clearmodifiers', 'alt+F4');
  const { code } = await shell.exited;
  assert.equal(code, 0);
});

// The page pauses its own motion while nobody can see it, reading the same
// signals a browser gives a tab: the web view must report a minimised window
// as a hidden document and another window's focus as the page losing focus.
test('the page sees a minimised window as hidden and another active window as lost focus', async () => {
  const shell = rig.launch(await rig.user(), [], {
    CORVIX_TEST_PAGE_PROBE: '({ visibility: document.visibilityState, focused: document.hasFocus() })',
  });
  const id = await mainWindow();
  const other = spawn('xmessage', ['-name', 'other-window', 'another window'], {
    env: { ...process.env, DISPLAY: rig.display.display }, stdio: 'ignore',
  });
  try {
    const otherId = await waitFor('the other window', async () => {
      try {
        return (await rig.display.x('xdotool', 'search', '--onlyvisible', '--classname', 'other-window')).trim().split('\n')[0];
      } catch {
        return '';
      }
    });
    const seen = async () => (await shell.events()).filter((e) => e.event === 'page-probe').at(-1)?.value;
    for (const [step, args, expected] of [
      ['the window is active', ['windowactivate', '--sync', id], { visibility: 'visible', focused: true }],
      ['another window is active', ['windowactivate', '--sync', otherId], { visibility: 'visible', focused: false }],
      ['the window is minimised', ['windowminimize', '--sync', id], { visibility: 'hidden', focused: false }],
      ['the window is active again', ['windowactivate', '--sync', id], { visibility: 'visible', focused: true }],
    ]) {
      await rig.display.x('xdotool', ...args);
      await waitFor(`the page to see: ${step}`, async () => {
        const value = await seen();
        return value?.visibility === expected.visibility && value?.focused === expected.focused;
      }, 20000);
    }
  } finally {
    other.kill();
  }
});
