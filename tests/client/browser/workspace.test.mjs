// Workspace journeys in chromium: first visit, prompt modes, the model menu,
// keyboard, restoring after a reload, the desktop surface, the narrow layout
// and the sidebar. They run on the real service when the build has it (the
// loopback stand-in otherwise); a failing runtime comes from the stand-in.
import { test, describe, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { splitSignInProof } from '../../support/sign-in-proof.mjs';
import { startStandIn } from '../../support/standin.mjs';
import { WORKSPACE_ROUTES } from '../support/answers.mjs';
import { serviceBinary, startService } from '../support/service.mjs';
import {
  siteDir, launchBrowser, openPage, openWorkspace, sendPrompt, lastReplyStatus, eventsNamed, stored, captureChatRequests,
  storageKey, DESKTOP_MARKER, fakeBridge,
} from '../support/browser.mjs';

let server;
let standin;
let browser;
let session;
let chatRequests;

before(async () => {
  const binary = serviceBinary();
  standin = await startStandIn({ siteDir: siteDir(), routes: WORKSPACE_ROUTES });
  // Google sign-in counts as configured; the journeys only hand its start
  // address to the shell and never reach these addresses.
  const google = {
    CORVIX_GOOGLE_CLIENT_ID: 'client-journeys',
    CORVIX_GOOGLE_CLIENT_SECRET: 'client-journeys-secret',
    CORVIX_GOOGLE_AUTH_URL: 'http://127.0.0.1:9/auth',
    CORVIX_GOOGLE_TOKEN_URL: 'http://127.0.0.1:9/token',
    CORVIX_GOOGLE_USERINFO_URL: 'http://127.0.0.1:9/userinfo',
  };
  server = binary ? await startService({ siteDir: siteDir(), env: google }) : standin;
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  if (server !== standin) await server?.close();
  await standin?.close();
});
beforeEach(() => standin.reset());
afterEach(async () => {
  const errors = session?.errors || [];
  await session?.context.close();
  session = null;
  assert.deepEqual(errors.map(String), [], 'no uncaught page errors');
});

async function open(options = {}, query = '', origin = server.origin) {
  session = await openPage(browser, options);
  chatRequests = captureChatRequests(session.page);
  await openWorkspace(session.page, origin, query);
  return session.page;
}

const visible = (page, selector) => page.locator(selector).first().isVisible();

describe('first visit', () => {
  test('the empty workspace, its status line and what was stored', async () => {
    const page = await open();
    assert.equal(await page.textContent('[data-hero-title]'), 'Ruva V5');
    assert.equal(await page.textContent('[data-active-mode]'), 'Agent');
    assert.equal(await page.textContent('[data-active-model]'), 'V5');
    assert.equal(await page.textContent('[data-runtime-label]'), 'Model service ready / ruva-v5');
    assert.ok(await page.locator('[data-runtime-dot].is-ready').count());
    assert.equal(await page.getAttribute('html', 'data-theme'), 'system');
    assert.equal(await page.getAttribute('.app-shell', 'data-panel'), 'chat');
    assert.ok(await visible(page, '.product-content'));
    assert.ok(await visible(page, '.site-footer'));
    assert.ok(!(await visible(page, '.eyebrow')));
    assert.equal(await page.locator('main > .model-menu[hidden]').count(), 1);
    assert.equal(await page.locator('main > .toolkit-menu[hidden]').count(), 1);
    assert.deepEqual(await page.locator('[data-model-picker] option').evaluateAll((o) => o.map((x) => x.value)), [
      'ruva-v5', 'ruva-v4.7-code', 'ruva-v4.6', 'ruva-v4.5',
    ]);
    const diag = await page.evaluate(() => window.__ruva5Diagnostics);
    assert.equal(diag.surface, 'web');
    assert.equal(diag.loadedChats, 0);
    assert.equal(diag.initError, '');
    const prefs = await stored(page, '.prefs');
    assert.equal(prefs.model, 'ruva-v5');
    assert.equal(prefs.sidebarWidth, 230);
    const globals = await page.evaluate(() => Object.keys(window).filter((k) => /ruva|corvix/i.test(k)));
    assert.deepEqual(globals.sort(), ['RuvaAnalytics', '__ruva5Diagnostics']);
  });

  test('the runtime failing leaves the fallback status', async () => {
    standin.route('GET /api/runtime', { status: 500, headers: { 'content-type': 'text/plain' }, body: 'down' });
    const page = await open({}, '', standin.origin);
    assert.equal(await page.textContent('[data-runtime-label]'), 'Model service key not configured');
    assert.ok(await page.locator('[data-runtime-dot].is-offline').count());
  });
});

describe('prompt modes', () => {
  test('a chip switches the mode: title, intro, placeholder, sources, selection, event', async () => {
    const page = await open();
    await page.click('.quick-chip[data-mode="research"]');
    assert.equal(await page.textContent('[data-hero-title]'), 'Deep Research');
    assert.equal(await page.textContent('[data-mode-intro]'), 'Build a sourced report from a focused research question.');
    assert.equal(await page.getAttribute('#prompt', 'placeholder'), 'Start deep research and help me clarify...');
    assert.ok(await visible(page, '[data-source-controls]'));
    assert.deepEqual(await page.locator('.quick-chip.is-selected').evaluateAll((c) => c.map((x) => x.dataset.mode)), ['research']);
    await page.click('[data-source="web"]');
    assert.equal(await page.getAttribute('[data-source="web"]', 'aria-pressed'), 'false');
    assert.deepEqual((await stored(page, '.prefs')).sources, { web: false, attachments: true, conversation: true });

    await page.click('.quick-chip[data-mode="research"]');
    await page.click('.quick-chip[data-mode="slides"]');
    assert.ok(!(await visible(page, '[data-source-controls]')));
    assert.equal(await page.textContent('[data-active-mode]'), 'Slides');
    const modes = (await eventsNamed(page, 'mode_selected')).map((e) => [e.metadata.mode, e.metadata.reason]);
    assert.deepEqual(modes, [['Deep Research', 'quick_chip'], ['Slides', 'quick_chip']]);

    await sendPrompt(page, 'A deck about tides');
    await lastReplyStatus(page);
    assert.equal(chatRequests[0].mode, 'slides');
    assert.deepEqual(chatRequests[0].sources, {});
  });

  test('a rail item with a mode selects it and its panel', async () => {
    const page = await open();
    await page.click('.rail-item[data-panel="code"]');
    assert.equal(await page.getAttribute('.app-shell', 'data-panel'), 'code');
    assert.ok(await visible(page, '[data-tool-drawer]'));
    assert.equal(await page.textContent('[data-tool-title]'), 'corvix Code');
    assert.equal(await page.textContent('[data-active-mode]'), 'Code');
    await page.click('.quick-chip[data-mode="docs"]');
    assert.ok(await page.locator('.rail-item.is-active[data-panel="code"]').count(), 'the shown panel stays marked');
    await page.click('[data-action="close-panel"]');
    assert.ok(!(await visible(page, '[data-tool-drawer]')));
  });
});

describe('model menu', () => {
  test('open, choose reasoning and model, reset', async () => {
    const page = await open();
    await page.click('[data-action="toggle-models"]');
    await page.waitForFunction(() => {
      const m = document.querySelector('.model-menu');
      return !m.hidden && m.style.visibility === '';
    });
    assert.equal(await page.getAttribute('[data-action="toggle-models"]', 'aria-expanded'), 'true');
    const placement = await page.getAttribute('.model-menu', 'data-placement');
    assert.ok(['above', 'below'].includes(placement));

    await page.click('.model-setting-row[data-model-panel="thinking"]');
    await page.click('[data-thinking-value="deep"]');
    assert.equal(await page.textContent('.model-setting-row[data-model-panel="thinking"] .model-setting-value'), 'Deep');
    await page.click('.model-setting-row[data-model-panel="model"]');
    await page.click('[data-model-id="ruva-v4.6"]');
    assert.ok(await page.locator('.model-menu[hidden]').count(), 'choosing a model closes the menu');
    assert.equal(await page.textContent('[data-active-model]'), 'V4.6');

    await page.click('[data-action="toggle-models"]');
    await page.click('.model-reset-row');
    assert.equal(await page.textContent('.model-setting-row[data-model-panel="model"] .model-setting-value'), 'V5');
    assert.equal(await page.textContent('.model-setting-row[data-model-panel="thinking"] .model-setting-value'), 'Standard');
    const reset = await eventsNamed(page, 'model_settings_reset');
    assert.deepEqual(reset.map((e) => [e.eventType, e.metadata.model]), [['workspace', 'V5']]);
    const prefs = await stored(page, '.prefs');
    assert.deepEqual([prefs.model, prefs.thinking, prefs.speed], ['ruva-v5', 'standard', 'balanced']);

    await page.mouse.click(700, 200);
    assert.ok(await page.locator('.model-menu[hidden]').count(), 'an outside click closes it');
  });

  test('hovering opens a row after a pause; passing over another row or onto reset leaves no late submenu', async () => {
    const page = await open();
    await page.click('[data-action="toggle-models"]');
    await page.waitForFunction(() => document.querySelector('.model-menu').style.visibility === '');
    const centres = await page.evaluate(() =>
      Object.fromEntries(
        ['model', 'thinking', 'speed', 'reset'].map((name) => {
          const node = document.querySelector(name === 'reset' ? '.model-reset-row' : `.model-setting-row[data-model-panel="${name}"]`);
          const r = node.getBoundingClientRect();
          return [name, [r.left + r.width / 2, r.top + r.height / 2]];
        }),
      ),
    );
    const over = (name) => page.mouse.move(...centres[name]);
    await over('thinking');
    await page.waitForFunction(() => !document.querySelector('.model-submenu').hidden);
    assert.equal(await page.getAttribute('.model-submenu', 'data-panel'), 'thinking');

    // Through the Model row and straight back: the open submenu stays.
    await over('model');
    await over('thinking');
    await page.waitForTimeout(300);
    assert.equal(await page.getAttribute('.model-submenu', 'data-panel'), 'thinking');

    // Through the Speed row onto reset: the submenu closes and stays closed.
    await over('speed');
    await over('reset');
    await page.waitForTimeout(300);
    assert.ok(await page.locator('.model-submenu[hidden]').count());
  });
});

describe('keyboard', () => {
  test('Shift+Enter adds a line, Enter sends, Ctrl+K starts over, Escape closes menus', async () => {
    const page = await open();
    await page.fill('#prompt', 'line one');
    await page.press('#prompt', 'Shift+Enter');
    await page.type('#prompt', 'line two');
    assert.equal(await page.inputValue('#prompt'), 'line one\nline two');
    assert.equal(chatRequests.length, 0);
    await page.press('#prompt', 'Enter');
    await lastReplyStatus(page);
    assert.equal(chatRequests[0].messages[0].content, 'line one\nline two');

    await page.click('.quick-chip[data-mode="docs"]').catch(() => {});
    await page.keyboard.press('Control+k');
    await page.waitForFunction(() => !document.querySelector('.app-shell').classList.contains('chat-started'));
    assert.equal(await page.locator('.message-list').count(), 0);
    assert.equal(await stored(page, '.currentChat'), null);
    assert.equal(await page.textContent('[data-active-mode]'), 'Agent');
    assert.equal((await stored(page, '.chats')).length, 1, 'the earlier chat is kept');

    await page.click('[data-action="toggle-models"]');
    await page.keyboard.press('Escape');
    assert.ok(await page.locator('.model-menu[hidden]').count());
  });
});

describe('restore after reload', () => {
  test('the open chat comes back; a draft comes back when no chat is open', async () => {
    const page = await open();
    await page.click('.quick-chip[data-mode="docs"]');
    await sendPrompt(page, 'Remember me');
    await lastReplyStatus(page);
    await page.reload();
    await page.waitForFunction(() => window.__ruva5Diagnostics.booted);
    assert.equal(await page.locator('.message.user .message-text').textContent(), 'Remember me');
    assert.ok(await page.locator('.messages.has-chat').count());
    assert.equal(await page.textContent('[data-active-mode]'), 'Docs');
    const diag = await page.evaluate(() => window.__ruva5Diagnostics);
    assert.equal(diag.loadedChats, 1);
    assert.match(diag.currentChatId, /^chat-[0-9a-z]+-[0-9a-z]{5}$/);

    await page.keyboard.press('Control+k');
    await page.click('.quick-chip[data-mode="sheets"]');
    await page.fill('#prompt', 'unsent thought');
    await page.dispatchEvent('#prompt', 'input');
    assert.equal(await page.textContent('[data-draft-status]'), 'Draft saved locally');
    await page.reload();
    await page.waitForFunction(() => window.__ruva5Diagnostics.booted);
    assert.equal(await page.inputValue('#prompt'), 'unsent thought');
    assert.equal(await page.textContent('[data-draft-status]'), 'Draft restored');
    assert.equal(await page.textContent('[data-active-mode]'), 'Sheets');
    assert.equal(await page.locator('.message').count(), 0);
  });

  test('a reply interrupted by closing the page is drawn queued and left out of later requests', async () => {
    session = await openPage(browser, {
      initScripts: [`
        if (!sessionStorage.getItem('seeded')) {
          sessionStorage.setItem('seeded', '1');
          localStorage.setItem(${JSON.stringify(storageKey('.chats'))}, JSON.stringify([{ id: 'chat-a-aaaaa', title: 'Old', pinned: false, archived: false,
            createdAt: 1, updatedAt: 1, messages: [
              { id: 'msg-1', role: 'user', content: 'Earlier' },
              { id: 'msg-2', role: 'assistant', content: '', model: 'ruva-v5', mode: 'agent', lifecycle: { status: 'queued', label: 'Contacting model service' } },
              { id: 'msg-3', role: 'assistant', content: 'Hello mode=agent', model: 'ruva-v5', mode: 'code' }] }]));
          localStorage.setItem(${JSON.stringify(storageKey('.currentChat'))}, 'chat-a-aaaaa');
        }`],
    });
    const page = session.page;
    chatRequests = captureChatRequests(page);
    await openWorkspace(page, server.origin);
    const queued = page.locator('[data-message-id="msg-2"]');
    assert.equal(await queued.getAttribute('data-lifecycle-status'), 'queued');
    assert.ok(!(await queued.locator('.message-actions').isVisible()));
    assert.equal(await page.evaluate(() => window.__ruva5Diagnostics.sanitizedLegacyReplies), 1);
    assert.match(await page.locator('[data-message-id="msg-3"] .message-text').textContent(), /^Hi, I received your question\./);
    await sendPrompt(page, 'Next');
    await page.waitForSelector('.generation-lifecycle.is-complete');
    assert.deepEqual(chatRequests[0].messages.map((m) => m.role), ['user', 'assistant', 'user']);
  });
});

describe('desktop surface', () => {
  for (const [name, options, query] of [
    ['by query', {}, '?surface=desktop'],
    ['by marker', { initScripts: [DESKTOP_MARKER] }, ''],
  ]) {
    test(`${name}: no story or footer, links keep the surface, sign-in goes to the bridge`, async () => {
      const page = await open({ ...options, initScripts: [...(options.initScripts || []), fakeBridge()] }, query);
      assert.equal(await page.getAttribute('html', 'data-surface'), 'desktop');
      assert.ok(!(await visible(page, '.product-content')));
      assert.ok(!(await visible(page, '.site-footer')));
      assert.deepEqual(await page.locator('[data-download-link]').evaluateAll((l) => l.map((x) => x.getAttribute('href'))), [
        '/download/?surface=desktop',
        '/download/?surface=desktop',
      ]);
      assert.equal(await page.evaluate(() => window.__ruva5Diagnostics.surface), 'desktop');
      await page.click('[data-action="google-login"]');
      await page.waitForFunction(() => window.__bridgeCalls.length === 1);
      const [call] = await page.evaluate(() => window.__bridgeCalls);
      assert.equal(call.command, 'open_external');
      const url = new URL(call.args.url);
      assert.equal(url.pathname, '/api/auth/google');
      assert.equal(url.searchParams.get('surface'), 'desktop');
      assert.equal(url.searchParams.get('return_to'), '/?surface=desktop');
      assert.equal((await splitSignInProof(page, call.args.url)).bound, true, 'the start carries the challenge of the kept verifier');
      assert.match(await page.textContent('.toast'), /Continue Google sign-in in your browser/);
      assert.equal(new URL(page.url()).pathname, '/');
    });
  }

  test('on the web, download links stay as written', async () => {
    const page = await open();
    assert.deepEqual(await page.locator('[data-download-link]').evaluateAll((l) => l.map((x) => x.getAttribute('href'))), ['/download/', '/download/']);
  });

  test('the panel query opens a panel', async () => {
    const page = await open({}, '?panel=%20account%20');
    assert.equal(await page.getAttribute('.app-shell', 'data-panel'), 'account');
    assert.ok(await page.locator('.plan-meter.is-active').count());
  });
});

describe('media of the product story', () => {
  // What the page asked for of the story's images and film.
  const storyRequests = (page) => {
    const seen = [];
    page.on('request', (request) => {
      const { pathname } = new URL(request.url());
      if (pathname.startsWith('/assets/ruva-story/')) seen.push(pathname.split('/').pop());
    });
    return seen;
  };

  test('the film loads nothing until it comes near, then loads as written; the desktop window never loads it', async () => {
    session = await openPage(browser);
    const seen = storyRequests(session.page);
    const page = session.page;
    await openWorkspace(page, server.origin);
    await page.waitForLoadState('load');
    // Lazy images are the browser's to fetch; the film's poster and data wait.
    assert.deepEqual(seen.filter((name) => name.startsWith('ruva5-workflow')), [], 'no film data at load');
    const film = page.locator('.workspace-film video');
    assert.deepEqual(await film.evaluate((v) => [v.getAttribute('poster'), v.querySelector('source').getAttribute('src'), v.networkState === v.NETWORK_NO_SOURCE]), [null, null, true]);

    await page.locator('.story-note').scrollIntoViewIfNeeded();
    await page.waitForFunction(() => document.querySelector('.workspace-film video').readyState >= 1);
    assert.deepEqual(await film.evaluate((v) => [v.getAttribute('preload'), v.getAttribute('poster'), v.currentSrc.replace(location.origin, '')]), [
      'metadata', '/assets/ruva-story/ruva5-workflow-poster-v2.png', '/assets/ruva-story/ruva5-workflow-v2.webm',
    ]);
    assert.ok(seen.includes('ruva5-workflow-poster-v2.png') && seen.includes('ruva5-workflow-v2.webm'), seen.join(' '));
    assert.ok(await page.locator('.story-visual img').evaluateAll((imgs) => imgs.every((i) => i.decoding === 'async')));
    await session.context.close();

    session = await openPage(browser, { initScripts: [DESKTOP_MARKER] });
    const desktop = storyRequests(session.page);
    await openWorkspace(session.page, server.origin);
    await session.page.waitForLoadState('load');
    await session.page.mouse.wheel(0, 5000);
    await session.page.waitForTimeout(300);
    assert.deepEqual(desktop.filter((name) => name.startsWith('ruva5-workflow')), []);
  });
});

describe('layout', () => {
  test('760 px is narrow, 761 px is wide; the collapsed rail comes back after a narrow spell', async () => {
    const page = await open({ viewport: { width: 761, height: 800 } });
    const railWidth = () => page.locator('.side-rail').evaluate((r) => r.getBoundingClientRect().width);
    assert.ok(await visible(page, '.side-rail'));
    await page.click('[data-action="toggle-sidebar"]');
    assert.ok(await page.locator('.app-shell.sidebar-collapsed').count());
    assert.equal(await page.getAttribute('[data-action="toggle-sidebar"]', 'aria-label'), 'Expand sidebar');
    await page.waitForFunction(() => document.querySelector('.side-rail').getBoundingClientRect().width === 62);

    await page.setViewportSize({ width: 760, height: 800 });
    await page.waitForFunction(() => !document.querySelector('.app-shell').classList.contains('sidebar-collapsed'));
    await page.locator('.side-rail').waitFor({ state: 'hidden' });
    assert.ok(await visible(page, '[data-action="toggle-mobile-rail"]'));
    assert.ok(!(await visible(page, '[data-action="export-chat"]')));
    await page.click('[data-action="toggle-mobile-rail"]');
    await page.waitForFunction(() => {
      const r = document.querySelector('.side-rail').getBoundingClientRect();
      return r.left === 0 && r.width === 230;
    });
    assert.equal(await page.getAttribute('[data-action="toggle-mobile-rail"]', 'aria-expanded'), 'true');
    assert.equal(await page.getAttribute('[data-action="toggle-sidebar"]', 'aria-label'), 'Close sidebar');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.app-shell.mobile-rail-open').count(), 0);

    await page.setViewportSize({ width: 1000, height: 800 });
    await page.click('[data-action="toggle-sidebar"]');
    await page.waitForFunction(() => document.querySelector('.side-rail').getBoundingClientRect().width === 62);
    assert.equal(await railWidth(), 62);
  });

  test('reduced motion: nothing breathes and the rail collapses at once', async () => {
    session = await openPage(browser, { viewport: { width: 1200, height: 800 } });
    await session.page.emulateMedia({ reducedMotion: 'reduce' });
    const page = session.page;
    await openWorkspace(page, server.origin);
    assert.equal(await page.locator('.plan-meter-orb').evaluate((n) => getComputedStyle(n).animationName), 'none');
    await page.click('[data-action="toggle-sidebar"]');
    assert.equal(await page.locator('.side-rail').evaluate((r) => r.getBoundingClientRect().width), 62);
  });

  test('one light design: a dark device setting changes nothing under either theme, as on every other page', async () => {
    const page = await open();
    const colours = () => page.evaluate(() => [getComputedStyle(document.body).backgroundColor, getComputedStyle(document.body).color, getComputedStyle(document.documentElement).colorScheme]);
    const light = await colours();
    assert.deepEqual(light, ['rgb(255, 255, 255)', 'rgb(27, 29, 33)', 'light']);
    await page.emulateMedia({ colorScheme: 'dark' });
    assert.deepEqual(await colours(), light, 'theme "system"');
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
    assert.deepEqual(await colours(), light, 'theme "light"');
  });

  test('the resizer follows keys within the limits and stores the width', async () => {
    const page = await open({ viewport: { width: 1200, height: 800 } });
    await page.focus('[data-sidebar-resizer]');
    await page.keyboard.press('Shift+ArrowRight');
    assert.equal(await page.getAttribute('[data-sidebar-resizer]', 'aria-valuenow'), '262');
    await page.keyboard.press('End');
    assert.equal(await page.getAttribute('[data-sidebar-resizer]', 'aria-valuenow'), '360');
    assert.equal((await stored(page, '.prefs')).sidebarWidth, 360);
    await page.setViewportSize({ width: 700, height: 800 });
    await page.waitForFunction(() => document.querySelector('[data-sidebar-resizer]').getAttribute('aria-valuenow') === '280');
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.focus('[data-sidebar-resizer]');
    await page.keyboard.press('Home');
    assert.equal(await page.getAttribute('[data-sidebar-resizer]', 'aria-valuetext'), '196 pixels');
  });

  test('a dragged floating control keeps its distance to the nearer edges', async () => {
    const page = await open({ viewport: { width: 1200, height: 800 } });
    const box = await page.locator('[data-feedback-bubble]').boundingBox();
    await page.mouse.move(box.x + 10, box.y + 10);
    await page.mouse.down();
    await page.mouse.move(box.x - 60, box.y - 40, { steps: 4 });
    await page.mouse.up();
    assert.equal(await page.getAttribute('[data-feedback-bubble]', 'data-floating-dragged'), 'true');
    const record = (await stored(page, '.floatingControls')).feedbackBubble;
    assert.deepEqual([record.anchorX, record.anchorY], ['right', 'bottom']);
    await page.setViewportSize({ width: 1000, height: 700 });
    await page.waitForFunction((r) => {
      const b = document.querySelector('[data-feedback-bubble]').getBoundingClientRect();
      return Math.round(innerWidth - b.right) === r.right && Math.round(innerHeight - b.bottom) === r.bottom;
    }, record);
    assert.equal(await page.getAttribute('[data-feedback-bubble]', 'aria-expanded'), 'false', 'the drag did not count as a click');
  });
});
