// The window's offline page, in the real shell under Xvfb: a top-level load
// that fails shows the built-in page with what failed in plain words, and the
// workspace comes back by itself once the service answers, or from the page's
// "Try again".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useRig, waitFor, startServers, shellWindows, workspaceAddress } from './harness.mjs';

const rig = useRig();

// What the page shows: its reason, the one sentence that is visible, the
// button and what has the focus.
const probe = `(() => {
  const root = document.documentElement;
  const shown = [...document.querySelectorAll('.reason')].filter((p) => getComputedStyle(p).display !== 'none');
  return {
    reason: root.dataset.offlineReason || null,
    retry: root.dataset.retry || null,
    sentences: shown.map((p) => p.textContent),
    button: document.getElementById('offline-retry')?.textContent || null,
    focused: document.activeElement?.id || null,
    marker: window.__CORVIX_DESKTOP__ === true,
  };
})()`;

const offlineEvents = async (shell) => (await shell.events()).filter((e) => e.event === 'offline-page');
const lastProbe = async (shell) => (await shell.events()).filter((e) => e.event === 'page-probe').at(-1)?.value;

async function serviceDown() {
  await rig.servers.stop();
}

async function serviceUp() {
  rig.servers = await startServers(rig.certDir);
  return rig.servers;
}

test('the service stopped: the offline page says it is not answering, and the workspace comes back by itself', async () => {
  await serviceDown();
  let servers = null;
  try {
    const shell = rig.launch(await rig.user(), [], { CORVIX_TEST_PAGE_PROBE: probe });
    const [shown] = await waitFor('the offline page', async () => (await offlineEvents(shell)).length && offlineEvents(shell));
    assert.deepEqual([shown.uri, shown.reason], [workspaceAddress, 'not-answering']);
    // The button takes the focus once the page has loaded (autofocus).
    const page = await waitFor('the page as shown, its button focused', async () => {
      const shown = await lastProbe(shell);
      return shown?.reason === 'not-answering' && shown.focused === 'offline-retry' && shown;
    });
    assert.deepEqual(page, {
      reason: 'not-answering',
      retry: workspaceAddress,
      sentences: ['The corvix service is not answering right now.'],
      button: 'Try again',
      focused: 'offline-retry',
      marker: true,
    });
    assert.equal((await shellWindows(rig.display)).length, 1);

    // "Try again" with the service still down: the page is shown again.
    await rig.display.x('xdotool', 'key', '--clearmodifiers', 'Return');
    await waitFor('a second offline page', async () => (await offlineEvents(shell)).length >= 2);

    servers = await serviceUp();
    const report = await waitFor('the workspace page', () => servers.report('/'), 90000);
    assert.equal(report.href, workspaceAddress);
  } finally {
    if (!servers) await serviceUp();
  }
});

test('a certificate the shell does not trust: the offline page says so and does not connect', async () => {
  const shell = rig.launch(await rig.user(), [], { CORVIX_TEST_PAGE_PROBE: probe, CORVIX_DEV_TRUST_CERT: '' });
  const [shown] = await waitFor('the offline page', async () => (await offlineEvents(shell)).length && offlineEvents(shell));
  assert.equal(shown.reason, 'certificate');
  const page = await waitFor('the page as shown', async () => (await lastProbe(shell))?.reason === 'certificate' && lastProbe(shell));
  assert.deepEqual(page.sentences,
    ['The corvix service\u2019s security certificate could not be verified, so corvix did not connect.']);
  assert.equal(rig.servers.report('/'), undefined);
});
