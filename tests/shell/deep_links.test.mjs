// Deep links given on the command line at start, in the real shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useRig, waitFor, origin, workspaceAddress } from './harness.mjs';

const rig = useRig();

const navigations = async (shell) => (await shell.events()).filter((e) => e.event === 'navigate').map((e) => e.address);
const committed = async (shell) => (await shell.events()).filter((e) => e.event === 'load-committed').map((e) => e.uri);

// A link that is the only argument is routed twice at start: once as the
// facility's current link and once as a command-line argument. Both requests
// reach the window in the same turn of the event loop as its first load, and
// the window starts only the newest load asked for in one turn, so the service
// sees the target once (and the workspace address not at all).
const routedAtStart = [
  {
    link: 'corvix://billing/success?checkout_id=ch_1&order_id=o_9&utm_source=mail',
    target: '/?surface=desktop&billing_return=1&checkout_id=ch_1&order_id=o_9',
  },
  {
    link: 'corvix://auth/callback?return_to=%2Fchat%3Fsurface%3Ddesktop&state=x&code=c%20d',
    target: '/desktop/auth/callback/?surface=desktop&return_to=%2Fchat%3Fsurface%3Ddesktop&code=c+d',
  },
];

for (const { link, target } of routedAtStart) {
  test(`started with ${link} navigates to ${target} twice`, async () => {
    const shell = rig.launch(await rig.user(), [link]);
    await waitFor('the target page', () => rig.servers.report('/') || rig.servers.report('/desktop/auth/callback/'));
    assert.deepEqual(await navigations(shell), [origin + target, origin + target]);
    assert.deepEqual(await committed(shell), [origin + target]);
    assert.equal(rig.servers.requestsFor(target).length, 1);
  });
}

test('arguments that are no known deep link change nothing', async () => {
  const args = ['/home/someone/notes.txt', `${origin}/pricing/`, 'corvix://Billing/success', 'corvix:billing/success'];
  const shell = rig.launch(await rig.user(), args);
  // Routing runs before the first page can report, so by then it is done.
  await waitFor('the workspace page', () => rig.servers.report('/'));
  assert.deepEqual(await navigations(shell), []);
  assert.deepEqual(await committed(shell), [workspaceAddress]);
});

test('two arguments of which one is a link: routed once, by the argument loop', async () => {
  const link = 'corvix://billing/success?order_id=o_1';
  const target = '/?surface=desktop&billing_return=1&order_id=o_1';
  const shell = rig.launch(await rig.user(), ['--verbose', link]);
  await waitFor('the target page', () => rig.servers.report('/') && rig.servers.requestsFor(target).length >= 1);
  assert.deepEqual(await navigations(shell), [origin + target]);
});
