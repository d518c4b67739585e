// Desktop surface rules the standalone pages share.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  bridgeInvoke,
  desktopSignInPath,
  detectDesktopSurface,
  openOutside,
  withDesktopSurface,
} from '../../../site/pages/shared/surface.mjs';

const ORIGIN = 'https://corvix.test';

test('detectDesktopSurface: the query or the boolean marker', () => {
  const rows = [
    ['?surface=desktop', undefined, true],
    ['', true, true],
    ['?surface=Desktop', undefined, false],
    ['?surface=1', undefined, false],
    ['', 'true', false],
    ['', 1, false],
    ['?surface=web', true, true],
  ];
  for (const [search, marker, expected] of rows) {
    const win = { location: { search }, __CORVIX_DESKTOP__: marker };
    assert.equal(detectDesktopSurface(win), expected, `${search} ${marker}`);
  }
});

test('withDesktopSurface', () => {
  const rows = [
    // [path, desktop, expected]
    ['/pricing/', false, '/pricing/'],
    ['pricing/', false, 'pricing/'],
    ['/pricing/#enterprise', true, '/pricing/?surface=desktop#enterprise'],
    ['/download/', true, '/download/?surface=desktop'],
    ['/?panel=account&surface=web#x', true, '/?panel=account&surface=desktop#x'],
    ['pricing/', true, '/pricing/?surface=desktop'],
    ['/checkout/?planId=tavin&billing=annual', true, '/checkout/?planId=tavin&billing=annual&surface=desktop'],
    ['https://elsewhere.test/a?b=1', true, 'https://elsewhere.test/a?b=1'],
    ['//elsewhere.test/a', true, 'https://elsewhere.test/a'],
  ];
  for (const [path, desktop, expected] of rows) {
    assert.equal(withDesktopSurface(path, desktop, ORIGIN), expected, `${path} ${desktop}`);
  }
});

test('desktopSignInPath', () => {
  const rows = [
    ['/api/auth/google', false, '/api/auth/google'],
    ['/api/auth/google', true, '/api/auth/google?return_to=%2Fpricing%2F%3Fsurface%3Ddesktop&surface=desktop'],
    [
      '/api/auth/google?return_to=%2Fcheckout%2F%3FplanId%3Dtavin',
      true,
      '/api/auth/google?return_to=%2Fcheckout%2F%3FplanId%3Dtavin%26surface%3Ddesktop&surface=desktop',
    ],
    [
      '/api/auth/google?surface=web&return_to=%2F',
      true,
      '/api/auth/google?surface=desktop&return_to=%2F%3Fsurface%3Ddesktop',
    ],
    ['https://accounts.elsewhere.test/o/auth', true, 'https://accounts.elsewhere.test/o/auth'],
    ['/login/?next=1', true, '/login/?next=1'],
  ];
  for (const [path, desktop, expected] of rows) {
    assert.equal(desktopSignInPath(path, desktop, ORIGIN), expected, `${path} ${desktop}`);
  }
});

function fakeWindow(bridge) {
  const opened = [];
  return {
    location: { origin: ORIGIN },
    __CORVIX_BRIDGE__: bridge,
    opened,
    open: (url, name, features) => opened.push([url, name, features]),
  };
}

test('bridgeInvoke prefers core.invoke, then a plain invoke', () => {
  const calls = [];
  const both = {
    core: { invoke: (c) => calls.push(['core', c]) },
    invoke: (c) => calls.push(['plain', c]),
  };
  bridgeInvoke({ __CORVIX_BRIDGE__: both })('x');
  bridgeInvoke({ __CORVIX_BRIDGE__: { invoke: (c) => calls.push(['plain', c]) } })('y');
  assert.deepEqual(calls, [['core', 'x'], ['plain', 'y']]);
  assert.equal(bridgeInvoke({}), null);
  assert.equal(bridgeInvoke({ __CORVIX_BRIDGE__: { core: {} } }), null);
});

test('openOutside: bridge, fallback to a new browsing context, and web', async () => {
  const calls = [];
  const withBridge = fakeWindow({ core: { invoke: async (command, args) => calls.push([command, args]) } });
  assert.equal(await openOutside(withBridge, '/api/auth/google?surface=desktop', true), true);
  assert.deepEqual(calls, [['open_external', { url: `${ORIGIN}/api/auth/google?surface=desktop` }]]);
  assert.deepEqual(withBridge.opened, []);

  const refusing = fakeWindow({ core: { invoke: async () => Promise.reject('Command open_external not allowed by ACL') } });
  assert.equal(await openOutside(refusing, 'https://pay.test/c/1', true), true);
  assert.deepEqual(refusing.opened, [['https://pay.test/c/1', '_blank', 'noopener,noreferrer']]);

  const throwing = fakeWindow({ invoke() { throw new Error('sync failure'); } });
  assert.equal(await openOutside(throwing, 'https://pay.test/c/2', true), true);
  assert.equal(throwing.opened.length, 1);

  const noBridge = fakeWindow(undefined);
  assert.equal(await openOutside(noBridge, '/x', true), true);
  assert.deepEqual(noBridge.opened, [[`${ORIGIN}/x`, '_blank', 'noopener,noreferrer']]);

  const web = fakeWindow({ core: { invoke: async () => assert.fail('web pages never call the bridge') } });
  assert.equal(await openOutside(web, '/x', false), false);
  assert.deepEqual(web.opened, []);
});
