// A keyboard-only journey in chromium on the real service (its sign-in
// stand-in and a test model slow enough to stop): sign in, send a prompt and
// stop it, open and close every menu, the model submenus, every panel and
// the dialogs, move the floating controls and the rail's edge, and reach the
// pricing page, with nothing but key presses. Every control Tab stops on
// shows a focus mark; menus and dialogs take focus when opened and give it
// back when closed; dialogs keep Tab inside. Skipped without the service.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { siteDir, launchBrowser, openPage, lastReplyStatus, stored } from '../support/browser.mjs';
import { serviceBinary, startService } from '../support/service.mjs';

const binary = serviceBinary();
let service;
let browser;

/** What has focus: a short description and whether a focus mark shows on it, once its transitions end. */
async function focusState() {
  const node = document.activeElement;
  if (!node || node === document.body) return { name: 'body', marked: true };
  const settling = document.getAnimations().filter((a) => a.effect?.target === node && Number.isFinite(a.effect.getComputedTiming().endTime));
  await Promise.all(settling.map((a) => a.finished.catch(() => {})));
  const drawn = (style) =>
    !!style && ((style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0) || style.boxShadow !== 'none');
  // The prompt's mark is the composer's own focus line and shadow; the rail's edge draws a line.
  const holder = node.id === 'prompt' ? node.closest('.composer') : node;
  const line = getComputedStyle(holder, '::after');
  const marked = drawn(getComputedStyle(holder)) || drawn(line) || (line.content !== 'none' && line.backgroundColor !== 'rgba(0, 0, 0, 0)');
  const label = node.getAttribute('aria-label') || node.textContent.trim().slice(0, 30);
  return { name: `${node.tagName.toLowerCase()}${node.className ? '.' + String(node.className).split(' ')[0] : ''} "${label}"`, marked };
}

describe('keyboard only', { skip: binary ? false : 'CORVIX_SERVICE_BIN names no service binary' }, () => {
  before(async () => {
    service = await startService({ siteDir: siteDir(), env: { CORVIX_DEV_STANDINS: '1', CORVIX_TEST_MODEL_INTERVAL_MS: '400' } });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await service?.close();
  });

  test('sign in, send and stop, every menu, panel and dialog, the floating controls, then pricing', async () => {
    const { context, page, errors } = await openPage(browser);
    const unmarked = new Set();
    const press = (key) => page.keyboard.press(key);
    const matches = (selector) => page.evaluate((s) => !!document.activeElement?.matches(s), selector);
    /** Waits briefly for focus on `selector`; the failure names what has focus instead. */
    async function expectFocus(selector, message = selector) {
      try {
        await page.waitForFunction((s) => !!document.activeElement?.matches(s), selector, { timeout: 3000 });
      } catch {
        assert.fail(`${message}: focus is on ${(await page.evaluate(focusState)).name}`);
      }
    }
    const focusInside = (selector) => page.evaluate((s) => !!document.querySelector(s)?.contains(document.activeElement), selector);

    /** Presses Tab (or Shift+Tab) until `selector` has focus, noting stops without a focus mark. */
    async function tabTo(selector, { back = false, max = 120 } = {}) {
      for (let i = 0; i < max; i += 1) {
        if (await matches(selector)) return;
        await press(back ? 'Shift+Tab' : 'Tab');
        const now = await page.evaluate(focusState);
        if (!now.marked) unmarked.add(now.name);
      }
      assert.fail(`${back ? 'Shift+' : ''}Tab never reached ${selector}`);
    }

    try {
      // Signing in through the stand-in's form.
      await page.goto(`${service.origin}/`);
      await page.waitForFunction(() => window.__ruva5Diagnostics?.booted === true && !document.querySelector('[data-auth-button]').hasAttribute('aria-busy'));
      await tabTo('[data-action="google-login"]');
      await press('Enter');
      await page.waitForURL((url) => url.pathname === '/dev/google/authorize');
      await tabTo('#approve');
      await press('Enter');
      await page.waitForURL((url) => url.pathname === '/');
      await page.waitForFunction(() => document.querySelector('[data-auth-button]')?.classList.contains('is-authenticated'));

      // A prompt sent with Enter, and stopped with Enter while it streams.
      await tabTo('#prompt');
      await page.keyboard.type('Write a long story');
      await press('Enter');
      await page.waitForSelector('.message.assistant[data-lifecycle-status="working"]');
      await press('Enter');
      assert.equal(await lastReplyStatus(page), 'stopped');

      // The toolkit menu: focus on its first entry, the arrows move, Escape closes and gives focus back.
      await tabTo('[data-action="attach"]');
      await press('Enter');
      await expectFocus('.toolkit-menu [data-toolkit-action="files"]');
      await press('ArrowUp');
      await expectFocus('.toolkit-menu [data-toolkit-action="search"]', 'the arrows wrap');
      await press('Escape');
      assert.ok(await page.locator('.toolkit-menu').isHidden());
      await expectFocus('[data-action="attach"]');
      assert.equal(await page.getAttribute('[data-action="attach"]', 'aria-expanded'), 'false');

      // The model menu and its submenus.
      await tabTo('[data-action="toggle-models"]');
      await press('Enter');
      await expectFocus('.model-setting-row[data-model-panel="model"]');
      await press('ArrowRight');
      await page.waitForFunction(() => document.activeElement?.matches('.model-submenu [aria-checked="true"]'));
      await press('ArrowLeft');
      await expectFocus('.model-setting-row[data-model-panel="model"]');
      assert.ok(await page.locator('.model-submenu').isHidden());
      await press('ArrowDown');
      await press('Enter');
      await page.waitForFunction(() => document.activeElement?.matches('.model-submenu [aria-checked="true"]'));
      const chosen = await page.evaluate(() => document.activeElement.textContent);
      await press('ArrowDown');
      const next = await page.evaluate(() => document.activeElement.textContent);
      assert.notEqual(next, chosen);
      await press('Enter');
      await expectFocus('.model-setting-row[data-model-panel="thinking"]', 'choosing returns to the row');
      assert.ok(await page.locator('.model-submenu').isHidden());
      await press('Escape');
      assert.ok(await page.locator('.model-menu').isHidden());
      await expectFocus('[data-action="toggle-models"]');

      // Every rail panel: the drawer takes focus on its title, Escape closes it and focus goes back.
      for (const panel of ['account', 'tasks', 'api', 'artifacts', 'code', 'swarm']) {
        await tabTo(`.rail-item[data-panel="${panel}"]`, { back: true });
        await press('Enter');
        await page.waitForSelector(`.app-shell[data-panel="${panel}"] [data-tool-drawer]:not([hidden])`);
        assert.ok(await focusInside('[data-tool-drawer]'), `${panel}: focus in the drawer`);
        await press('Escape');
        await page.waitForSelector('[data-tool-drawer][hidden]', { state: 'attached' });
        await expectFocus(`.rail-item[data-panel="${panel}"]`, `${panel}: focus back on its rail item`);
      }
      await tabTo('.invite-access-button');
      await press('Enter');
      await page.waitForSelector('.app-shell[data-panel="invite"]');
      await press('Escape');
      await expectFocus('.invite-access-button');

      // The more menu: settings, then the about dialog, which keeps Tab inside and gives focus back.
      const moreEntry = async (label) => {
        await tabTo('[data-action="toggle-more-menu"]');
        await press('Enter');
        assert.ok(await focusInside('.more-menu'));
        for (let i = 0; i < 10 && !(await page.evaluate((l) => document.activeElement.textContent.startsWith(l), label)); i += 1) await press('ArrowDown');
      };
      await moreEntry('Settings');
      await press('Enter');
      await page.waitForSelector('.app-shell[data-panel="settings"]');
      assert.ok(await focusInside('[data-tool-drawer]'));
      await press('Escape');
      assert.ok(await page.locator('[data-tool-drawer]').isHidden());

      await moreEntry('About');
      await press('Enter');
      await page.waitForFunction(() => document.querySelector('[data-dialog]').open);
      for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
        await press(key);
        assert.ok(await focusInside('[data-dialog]'), `after ${key} focus stays in the dialog`);
      }
      await press('Escape');
      await page.waitForFunction(() => !document.querySelector('[data-dialog]').open);
      await expectFocus('[data-action="toggle-more-menu"]', 'focus back where the dialog came from');

      // The feedback dialog keeps Tab inside and gives focus back to its button.
      await tabTo('[data-feedback-bubble]');
      await press('Enter');
      await page.waitForSelector('[data-feedback-backdrop]:not([hidden])');
      for (let i = 0; i < 8; i += 1) {
        await press(i % 3 === 2 ? 'Shift+Tab' : 'Tab');
        assert.ok(await focusInside('[data-feedback-form]'), 'focus stays in the feedback form');
      }
      await press('Escape');
      assert.ok(await page.locator('[data-feedback-backdrop]').isHidden());
      await expectFocus('[data-feedback-bubble]');

      // The floating controls and the rail's edge move with the arrows and are stored.
      const box = () => page.locator('[data-feedback-bubble]').boundingBox();
      const before_ = await box();
      await press('ArrowLeft');
      await press('Shift+ArrowUp');
      const after_ = await box();
      assert.equal(Math.round(before_.x - after_.x), 12);
      assert.equal(Math.round(before_.y - after_.y), 32);
      const kept = (await stored(page, '.floatingControls'))?.feedbackBubble;
      assert.deepEqual([Math.round(kept?.left), Math.round(kept?.top)], [Math.round(after_.x), Math.round(after_.y)], 'the new place is stored');
      await tabTo('[data-sidebar-resizer]', { back: true });
      const width = Number(await page.getAttribute('[data-sidebar-resizer]', 'aria-valuenow'));
      await press('ArrowRight');
      assert.equal(Number(await page.getAttribute('[data-sidebar-resizer]', 'aria-valuenow')), width + 12);

      // The pricing page, through the more menu's last entry.
      await moreEntry('Plans');
      await press('Enter');
      await page.waitForURL((url) => url.pathname === '/pricing/');

      assert.deepEqual([...unmarked], [], 'every Tab stop shows a focus mark');
      assert.deepEqual(errors.map(String), [], 'no uncaught page errors');
    } finally {
      await context.close();
    }
  });
});
