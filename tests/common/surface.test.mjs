// The desktop surface's rules (common/surface.mjs) as the workspace client and
// the standalone pages both apply them.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import {
  bindDesktopSignIn,
  bridgeInvoke,
  desktopAddress,
  desktopSignInPath,
  detectDesktopSurface,
  forgetSignInVerifier,
  googleLoginPath,
  isDesktopSurface,
  keptSignInVerifier,
  openOutside,
  SIGN_IN_VERIFIER_KEY,
  withDesktopSurface,
} from '../../common/surface.mjs';

const ORIGIN = 'https://corvix.test';
const DESKTOP = { desktop: true, origin: ORIGIN };
const WEB = { desktop: false, origin: ORIGIN };

describe('desktop surface', () => {
  test('the query or the boolean marker decides, read from parameters or from a window', () => {
    const rows = [
      // [search, marker, expected]
      ['?surface=desktop', undefined, true],
      ['', true, true],
      ['?surface=web', true, true],
      ['?surface=Desktop', undefined, false],
      ['?surface=1', undefined, false],
      ['?surface=%20desktop', undefined, false],
      ['', 'true', false],
      ['', 1, false],
    ];
    for (const [search, marker, expected] of rows) {
      const row = `${search || 'no query'} with marker ${JSON.stringify(marker)}`;
      assert.equal(isDesktopSurface(new URLSearchParams(search), marker), expected, row);
      assert.equal(detectDesktopSurface({ location: { search }, __CORVIX_DESKTOP__: marker }), expected, row);
    }
    assert.equal(detectDesktopSurface({ __CORVIX_DESKTOP__: true }), true, 'a window without an address');
    assert.equal(detectDesktopSurface({}), false, 'a window without an address or marker');
  });

  test('addresses keep surface=desktop on this origin only', () => {
    const rows = [
      // [path, on the desktop surface, the desktop address or null]
      ['/pricing/#enterprise', '/pricing/?surface=desktop#enterprise', '/pricing/?surface=desktop#enterprise'],
      ['/download/', '/download/?surface=desktop', '/download/?surface=desktop'],
      ['/?panel=account&surface=web#x', '/?panel=account&surface=desktop#x', '/?panel=account&surface=desktop#x'],
      ['pricing/', '/pricing/?surface=desktop', '/pricing/?surface=desktop'],
      ['/checkout/?planId=tavin&billing=annual', '/checkout/?planId=tavin&billing=annual&surface=desktop', '/checkout/?planId=tavin&billing=annual&surface=desktop'],
      ['https://elsewhere.test/a?b=1', 'https://elsewhere.test/a?b=1', null],
      ['//elsewhere.test/a', 'https://elsewhere.test/a', null],
      ['http://[::1', 'http://[::1', null],
    ];
    for (const [path, desktop, address] of rows) {
      assert.equal(withDesktopSurface(path, DESKTOP), desktop, `desktop: ${path}`);
      assert.equal(withDesktopSurface(path, WEB), path, `web: ${path}`);
      assert.equal(desktopAddress(path, ORIGIN), address, `address: ${path}`);
    }
  });

  test('googleLoginPath returns to the page, on the desktop surface as well', () => {
    const rows = [
      ['/?surface=desktop', DESKTOP, '/api/auth/google?return_to=%2F%3Fsurface%3Ddesktop&surface=desktop'],
      ['/', WEB, '/api/auth/google?return_to=%2F'],
      ['', WEB, '/api/auth/google?return_to=%2F'],
      ['', DESKTOP, '/api/auth/google?return_to=%2F%3Fsurface%3Ddesktop&surface=desktop'],
      ['/?panel=account&surface=desktop', DESKTOP, '/api/auth/google?return_to=%2F%3Fpanel%3Daccount%26surface%3Ddesktop&surface=desktop'],
    ];
    for (const [returnTo, surface, expected] of rows) {
      assert.equal(googleLoginPath(returnTo, surface), expected, `${returnTo || '(empty)'} ${surface.desktop ? 'desktop' : 'web'}`);
    }
  });

  test('desktopSignInPath rewrites the service\'s sign-in start only', () => {
    const rows = [
      ['/api/auth/google', WEB, '/api/auth/google'],
      ['/api/auth/google', DESKTOP, '/api/auth/google?return_to=%2Fpricing%2F%3Fsurface%3Ddesktop&surface=desktop'],
      [
        '/api/auth/google?return_to=%2Fcheckout%2F%3FplanId%3Dtavin',
        DESKTOP,
        '/api/auth/google?return_to=%2Fcheckout%2F%3FplanId%3Dtavin%26surface%3Ddesktop&surface=desktop',
      ],
      ['/api/auth/google?surface=web&return_to=%2F', DESKTOP, '/api/auth/google?surface=desktop&return_to=%2F%3Fsurface%3Ddesktop'],
      ['/api/auth/google', { ...DESKTOP, fallbackReturn: '/checkout/' }, '/api/auth/google?return_to=%2Fcheckout%2F%3Fsurface%3Ddesktop&surface=desktop'],
      ['https://accounts.elsewhere.test/o/auth', DESKTOP, 'https://accounts.elsewhere.test/o/auth'],
      ['/login/?next=1', DESKTOP, '/login/?next=1'],
    ];
    for (const [path, surface, expected] of rows) {
      assert.equal(desktopSignInPath(path, surface), expected, `${path} ${JSON.stringify(surface)}`);
    }
  });
});

describe('the shell bridge', () => {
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
    assert.equal(bridgeInvoke({ __CORVIX_BRIDGE__: 'invoke' }), null);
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

    const blocked = fakeWindow(undefined);
    blocked.open = () => { throw new Error('blocked'); };
    assert.equal(await openOutside(blocked, '/x', true), true, 'a refused window.open does not throw');

    const web = fakeWindow({ core: { invoke: async () => assert.fail('web pages never call the bridge') } });
    assert.equal(await openOutside(web, '/x', false), false);
    assert.deepEqual(web.opened, []);
  });
});

describe('desktop sign-in bound to the window', () => {
  // A window with its own session storage, the platform's crypto and base64.
  function signInWindow({ storage = new Map(), crypto = globalThis.crypto } = {}) {
    return {
      location: { origin: ORIGIN },
      crypto,
      btoa: globalThis.btoa,
      sessionStorage: {
        getItem: (k) => (storage.has(k) ? storage.get(k) : null),
        setItem: (k, v) => storage.set(k, String(v)),
        removeItem: (k) => storage.delete(k),
      },
      storage,
    };
  }
  const s256 = (verifier) => createHash('sha256').update(verifier).digest('base64url');

  test('the start carries only the challenge; the window keeps the verifier', async () => {
    const win = signInWindow();
    const start = '/api/auth/google?return_to=%2F%3Fsurface%3Ddesktop&surface=desktop';
    const bound = new URL(await bindDesktopSignIn(win, start), ORIGIN);
    const verifier = keptSignInVerifier(win);
    assert.match(verifier, /^[A-Za-z0-9_-]{43}$/);
    assert.equal(bound.searchParams.get('code_challenge'), s256(verifier));
    assert.equal(bound.searchParams.get('code_challenge_method'), 'S256');
    assert.equal(bound.searchParams.get('return_to'), '/?surface=desktop');
    assert.ok(!bound.href.includes(verifier), 'the verifier never leaves the window');

    // A later start replaces it; once used it is forgotten.
    await bindDesktopSignIn(win, start);
    assert.notEqual(keptSignInVerifier(win), verifier);
    forgetSignInVerifier(win);
    assert.equal(keptSignInVerifier(win), '');
    assert.equal(win.storage.has(SIGN_IN_VERIFIER_KEY), false);
  });

  test('other addresses, and windows that cannot keep a verifier, are left as they are', async () => {
    const rows = [
      ['/login/?next=1', signInWindow()],
      ['https://accounts.elsewhere.test/api/auth/google', signInWindow()],
      ['/api/auth/google?surface=desktop', signInWindow({ crypto: {} })],
    ];
    for (const [path, win] of rows) {
      assert.equal(await bindDesktopSignIn(win, path), path, path);
      assert.equal(keptSignInVerifier(win), '');
    }
    const noStorage = { location: { origin: ORIGIN } };
    assert.equal(keptSignInVerifier(noStorage), '');
    assert.doesNotThrow(() => forgetSignInVerifier(noStorage));
  });
});
