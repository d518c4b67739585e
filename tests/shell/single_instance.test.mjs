// Later launches hand over to the running shell, in the real shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { useRig, waitFor, shellWindows, activeWindow, windowState, origin, shellBinary } from './harness.mjs';

const rig = useRig();

const identifier = process.env.CORVIX_APP_IDENTIFIER;

// A running first instance on its workspace page, and its window.
async function firstInstance(extra = {}) {
  const user = await rig.user();
  const shell = rig.launch(user, [], extra);
  const id = await waitFor('the main window', async () => (await shellWindows(rig.display))[0]);
  await waitFor('the first page', () => rig.servers.state.reports.length > 0);
  return { user, shell, id };
}

const navigations = async (shell) => (await shell.events()).filter((e) => e.event === 'navigate').map((e) => e.address);

test('a later launch with a link hands it over, exits 0 and opens no window', async () => {
  const { user, shell } = await firstInstance();
  const link = 'corvix://billing/success?order_id=o_9&payment=p';
  const target = '/?surface=desktop&billing_return=1&order_id=o_9&payment=p';
  const second = rig.launch(user, [link]);
  assert.equal((await second.exited).code, 0);
  // The sender waits until the running instance has handled the hand-off, so
  // the navigations were asked for before it ended.
  const handoff = (await shell.events()).find((e) => e.event === 'handoff');
  assert.deepEqual(handoff.arguments, [shellBinary, link]);
  // Routed by the facility's announcement and by the argument loop.
  assert.deepEqual(await navigations(shell), [origin + target, origin + target]);
  await waitFor('the target to load', () => rig.servers.requestsFor(target).length >= 1);
  assert.equal((await shellWindows(rig.display)).length, 1);
  assert.equal((await shell.events()).filter((e) => e.event === 'window-created').length, 1);
});

test('a later launch without arguments brings the window forward', async () => {
  const { user, id } = await firstInstance();
  // Another program's window takes the focus.
  const other = spawn('xmessage', ['-center', 'another program'], { env: { ...process.env, DISPLAY: rig.display.display }, stdio: 'ignore' });
  try {
    await waitFor('the other window to take the focus', async () => {
      const active = await activeWindow(rig.display);
      return active !== '' && active !== id;
    });
    const second = rig.launch(user);
    assert.equal((await second.exited).code, 0);
    await waitFor('the main window to be active again', async () => (await activeWindow(rig.display)) === id);
  } finally {
    other.kill();
  }
});

test('a minimised window navigates to a handed-over link but stays minimised', async () => {
  const { user, shell, id } = await firstInstance();
  await rig.display.x('xdotool', 'windowminimize', '--sync', id);
  const second = rig.launch(user, ['corvix://auth/callback?code=abc']);
  assert.equal((await second.exited).code, 0);
  const target = '/desktop/auth/callback/?surface=desktop&code=abc';
  await waitFor('the target to load', () => rig.servers.requestsFor(target).length >= 1);
  assert.deepEqual(await navigations(shell), [origin + target, origin + target]);
  assert.match(await windowState(rig.display, id), /_NET_WM_STATE_HIDDEN/);
  assert.notEqual(await activeWindow(rig.display), id);
});

test('a handed-over link reaches the page listeners of the new-link event', async () => {
  const { user } = await firstInstance({ CORVIX_DESKTOP_URL: `${origin}/listen?name=listener` });
  await waitFor('the page to listen', () => rig.servers.report('listener'));
  // A link of the scheme but of no route: announced, not navigated.
  const link = 'corvix://elsewhere/path?x=1';
  const second = rig.launch(user, [link]);
  assert.equal((await second.exited).code, 0);
  const delivered = await waitFor('the event at the page', () => rig.servers.report('new-link'));
  assert.equal(delivered.event.event, 'deep_link.new_link');
  assert.deepEqual(delivered.event.payload, [link]);
});

test('a held lock without a receiver gives an ordinary instance', async () => {
  const user = await rig.user();
  // Someone holds the lock but serves no receiver.
  const lock = path.join(user.runtime, `${identifier}-sim`);
  const holder = spawn('flock', ['--exclusive', lock, 'sleep', '600'], { stdio: 'ignore' });
  try {
    await waitFor('the lock to be held', async () => {
      const probe = spawn('flock', ['--nonblock', lock, 'true']);
      return (await new Promise((r) => probe.once('exit', r))) !== 0;
    });
    rig.launch(user);
    await waitFor('a window of its own', async () => (await shellWindows(rig.display)).length === 1);
    await waitFor('its page', () => rig.servers.report('/'));
  } finally {
    holder.kill();
  }
});
