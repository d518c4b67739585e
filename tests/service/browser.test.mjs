// The service in a real browser (Debian's chromium): the development sign-in
// stand-in end to end, the session cookie kept on the plain-HTTP loopback
// origin (it is Secure), calls from the page passing the Origin check, and
// the workspace page served at the root.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS } from '../support/chromium.mjs';
import { startService } from './support/service.mjs';

let svc, browser, profile;
before(async () => {
  svc = await startService({ env: { CORVIX_DEV_STANDINS: '1' } });
  profile = mkdtempSync(path.join(tmpdir(), 'corvix-chromium-'));
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });
});
after(async () => {
  await browser?.close();
  rmSync(profile, { recursive: true, force: true });
  await svc.close();
});

describe('in chromium', () => {
  test('sign in through the development stand-in, stay signed in, sign out', async () => {
    const page = await browser.newPage();
    const session = () => page.evaluate(async () => (await fetch('/api/auth/session?scope=identity', { cache: 'no-store' })).json());
    await page.goto(`${svc.origin}/api/auth/google?return_to=${encodeURIComponent('/?panel=account')}`);
    assert.match(page.url(), /\/dev\/google\/authorize\?/);
    await page.fill('input[name=email]', 'browser@example.com');
    await page.fill('input[name=name]', 'Browser User');
    await page.click('#approve');
    await page.waitForURL(`${svc.origin}/?panel=account`);
    const cookies = await browser.cookies(svc.origin);
    const cookie = cookies.find((c) => c.name === 'corvix_session');
    assert.ok(cookie, 'chromium kept the session cookie');
    assert.equal(cookie.secure, true);
    assert.equal(cookie.httpOnly, true);
    assert.equal(cookie.sameSite, 'Lax');
    assert.deepEqual((await session()).user, { email: 'browser@example.com', name: 'Browser User', picture: '' });

    await page.reload();
    assert.equal((await session()).authenticated, true);

    const status = await page.evaluate(async () => (await fetch('/api/auth/logout', { method: 'POST', cache: 'no-store' })).status);
    assert.equal(status, 200);
    assert.equal((await session()).authenticated, false);
    await page.close();
  });
});
