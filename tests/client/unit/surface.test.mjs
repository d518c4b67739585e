// Desktop surface rules: when a page counts as desktop, the addresses it
// builds, and the panel a query may open.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { isDesktopSurface, withDesktopSurface, googleLoginPath, panelFromParams } from '../../../client/lib/surface.js';

const origin = 'https://corvix.test';
const desktop = { desktop: true, origin };
const web = { desktop: false, origin };

describe('desktop surface decision', () => {
  for (const [query, marker, expected] of [
    ['?surface=desktop', undefined, true],
    ['', true, true],
    ['?surface=Desktop', undefined, false],
    ['?surface=1', undefined, false],
    ['', 'true', false],
    ['?surface=%20desktop', undefined, false],
  ]) {
    test(`${query || 'no query'} with marker ${JSON.stringify(marker)}`, () =>
      assert.equal(isDesktopSurface(new URLSearchParams(query), marker), expected));
  }
});

describe('withDesktopSurface', () => {
  for (const [input, options, expected] of [
    ['/pricing/#enterprise', desktop, '/pricing/?surface=desktop#enterprise'],
    ['/download/', desktop, '/download/?surface=desktop'],
    ['/?panel=account&surface=web#x', desktop, '/?panel=account&surface=desktop#x'],
    ['pricing/', desktop, '/pricing/?surface=desktop'],
    ['https://elsewhere.test/a?b=1', desktop, 'https://elsewhere.test/a?b=1'],
    ['pricing/', web, 'pricing/'],
    ['/download/', web, '/download/'],
  ]) {
    test(`${input} (${options.desktop ? 'desktop' : 'web'})`, () => assert.equal(withDesktopSurface(input, options), expected));
  }
});

describe('googleLoginPath', () => {
  for (const [returnTo, options, expected] of [
    ['/?surface=desktop', desktop, '/api/auth/google?return_to=%2F%3Fsurface%3Ddesktop&surface=desktop'],
    ['/', web, '/api/auth/google?return_to=%2F'],
    ['', web, '/api/auth/google?return_to=%2F'],
    ['', desktop, '/api/auth/google?return_to=%2F%3Fsurface%3Ddesktop&surface=desktop'],
    ['/?panel=account&surface=desktop', desktop, '/api/auth/google?return_to=%2F%3Fpanel%3Daccount%26surface%3Ddesktop&surface=desktop'],
  ]) {
    test(`${returnTo || '(empty)'} (${options.desktop ? 'desktop' : 'web'})`, () => assert.equal(googleLoginPath(returnTo, options), expected));
  }
});

describe('initial panel', () => {
  for (const [query, expected] of [
    ['?panel=%20account%20', 'account'],
    ['?panel=history', ''],
    ['?panel=', ''],
    ['?panel=chat', 'chat'],
    ['', ''],
  ]) {
    test(query || 'no query', () => assert.equal(panelFromParams(new URLSearchParams(query)), expected));
  }
});
