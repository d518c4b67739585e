// Account and panel journeys in chromium against the real service on
// loopback, with its development sign-in stand-in and plan switch: signing in
// and out with the plan meter and account panel following the session, API
// keys with the secret shown once, attachments picked, dropped, pasted and
// sent, managing the history, the tool drawer and menus, settings and the
// removal of local data. Skipped when the build has no service.
import { test, describe, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { siteDir, launchBrowser, openPage, openWorkspace, sendPrompt, lastReplyStatus, captureChatRequests, stored, storageKey } from '../support/browser.mjs';
import { serviceBinary, startService } from '../support/service.mjs';

const binary = serviceBinary();
let service;
let browser;
let session;
let accounts = 0;

describe('account and panels on the real service', { skip: binary ? false : 'CORVIX_SERVICE_BIN names no service binary' }, () => {
  before(async () => {
    service = await startService({ siteDir: siteDir(), env: { CORVIX_DEV_STANDINS: '1' } });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await service?.close();
  });
  afterEach(async () => {
    const errors = session?.errors || [];
    await session?.context.close();
    session = null;
    assert.deepEqual(errors.map(String), [], 'no uncaught page errors');
  });

  async function open(query = '') {
    session = await openPage(browser);
    await openWorkspace(session.page, service.origin, query);
    await session.page.waitForFunction(() => !document.querySelector('[data-auth-button]').hasAttribute('aria-busy'));
    return session.page;
  }

  const text = (page, selector) => page.locator(selector).first().textContent();
  const toast = (page, message) => page.waitForFunction((m) => document.querySelector('body > .toast')?.textContent === m, message);
  const drawerCard = (page, title) => page.locator('[data-tool-body] .tool-card').filter({ has: page.locator('strong', { hasText: title }) });

  /** Signs in through the service's sign-in stand-in; a fresh account per call. */
  async function signIn(page, name = 'Dev User') {
    accounts += 1;
    const email = `journey-${accounts}-${Date.now()}@example.com`;
    await page.click('[data-action="google-login"]');
    await page.waitForURL((url) => url.pathname === '/dev/google/authorize');
    await page.fill('input[name="email"]', email);
    await page.fill('input[name="name"]', name);
    await page.click('#approve');
    await page.waitForURL((url) => url.pathname === '/');
    await page.waitForFunction(() => document.querySelector('[data-auth-button]').classList.contains('is-authenticated'));
    return email;
  }

  async function givePlan(page, email, planId = 'orlen') {
    const res = await page.request.post(`${service.origin}/dev/plans`, { data: { email, planId, billing: 'monthly' } });
    assert.equal(res.status(), 201);
  }

  const meter = (page) =>
    page.evaluate(() => {
      const node = document.querySelector('[data-plan-meter]');
      return {
        name: node.querySelector('[data-plan-meter-name]').textContent,
        plan: node.dataset.plan,
        classes: ['is-active-plan', 'is-empty-plan', 'is-setup-required'].filter((c) => node.classList.contains(c)),
        label: node.getAttribute('aria-label'),
      };
    });

  test('signing in, the plan arriving and signing out: sign-in button, plan meter and My corvix follow', async () => {
    const page = await open();
    assert.equal(await text(page, '[data-auth-label]'), 'Login');
    assert.deepEqual(await meter(page), { name: 'Upgrade plan', plan: 'none', classes: [], label: 'Upgrade plan. Open My corvix.' });
    assert.equal(await text(page, '[data-history]'), 'Sign in with Google to sync conversation history');

    const email = await signIn(page, 'Ada Lane');
    assert.equal(await text(page, '[data-auth-label]'), 'Ada Lane');
    assert.equal(await text(page, '[data-auth-dot]'), 'A');
    assert.equal(await page.getAttribute('[data-auth-button]', 'title'), email);
    await page.waitForFunction(() => document.querySelector('[data-plan-meter]').classList.contains('is-empty-plan'));
    assert.equal((await meter(page)).name, 'Upgrade plan');
    assert.equal(await text(page, '[data-history]'), 'No conversations yet');

    // Without a plan the meter leaves for the pricing page.
    await Promise.all([page.waitForURL((url) => url.pathname === '/pricing/'), page.click('[data-plan-meter]')]);
    await givePlan(page, email);
    await openWorkspace(page, service.origin);
    await page.waitForFunction(() => document.querySelector('[data-plan-meter]').classList.contains('is-active-plan'));
    assert.deepEqual(await meter(page), {
      name: 'Orlen',
      plan: 'orlen',
      classes: ['is-active-plan'],
      label: 'Orlen plan is active. Open My corvix.',
    });

    // With a plan the meter opens My corvix in place.
    await page.click('[data-plan-meter]');
    assert.equal(new URL(page.url()).pathname, '/');
    assert.equal(await text(page, '[data-tool-title]'), 'My corvix');
    assert.ok(await page.locator('[data-plan-meter].is-active').count());
    assert.equal(await drawerCard(page, 'Google session').locator('p').textContent(), `Signed in as ${email}.`);
    assert.match(await drawerCard(page, 'Plan access').locator('p').textContent(), /^Orlen is active through [A-Z][a-z]{2} \d{1,2}, \d{4}\.$/);
    assert.match(
      await drawerCard(page, 'Remaining usage').locator('p').textContent(),
      /^\d+ Agent credits, \d+ Swarm uses, \d+ corvix Code credits, \d+ database calls remain this period\.$/,
    );
    assert.equal(await drawerCard(page, 'Ruva+ and plans').locator('button').count(), 1, 'no Login button when signed in');

    await drawerCard(page, 'Google session').locator('button', { hasText: 'Sign out' }).click();
    await toast(page, 'Signed out.');
    assert.equal(await text(page, '[data-auth-label]'), 'Login');
    assert.equal((await meter(page)).name, 'Upgrade plan');
    assert.ok(await page.locator('[data-tool-drawer]').isHidden());
    await page.reload();
    await page.waitForFunction(() => document.querySelector('[data-auth-label]').textContent === 'Login');
  });

  test('API keys: create with a cap, the secret once, modify, revoke; the secret works and is never stored', async () => {
    const page = await open();
    const email = await signIn(page);
    await givePlan(page, email);
    await page.click('.rail-item[data-panel="api"]');
    const manager = page.locator('[data-api-key-manager]');
    await manager.locator('[data-api-key-form]').waitFor();
    assert.equal(await manager.locator('[data-api-key-list]').textContent(), 'No API keys yet.');

    await manager.locator('input[name="name"]').fill('Production server');
    await manager.locator('input[name="dailyLimit"]').fill('250');
    await manager.locator('button[type="submit"]').click();
    const token = manager.locator('[data-api-token]');
    await token.waitFor();
    const secret = await token.textContent();
    assert.match(secret, /^cvx_/);
    assert.ok(await manager.getByText('This token is shown once.').isVisible());
    const row = manager.locator('.api-key-row');
    assert.equal(await row.locator('strong').textContent(), 'Production server');
    assert.deepEqual(await row.locator('.api-meta').allTextContents(), [`Prefix ${secret.slice(0, 12)} · active`, '250 credits/day', 'Never used']);

    // The secret is the real key: the public API takes it.
    const models = await page.request.get(`${service.origin}/api/v1/models`, { headers: { Authorization: `Bearer ${secret}` } });
    assert.equal(models.status(), 200);
    const storage = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
    assert.equal(storage.includes(secret), false, 'the secret never reaches storage');

    await page.click('.rail-item[data-panel="tasks"]');
    await page.click('.rail-item[data-panel="api"]');
    await manager.locator('.api-key-row').waitFor();
    assert.equal(await manager.locator('[data-api-token]').count(), 0, 'shown once');

    await manager.locator('[data-edit-api-key]').click();
    assert.equal(await manager.locator('h3').nth(0).textContent(), 'Modify configuration');
    assert.equal(await manager.locator('input[name="dailyLimit"]').inputValue(), '250');
    await manager.locator('input[name="name"]').fill('Staging');
    await manager.locator('input[name="dailyLimit"]').fill('');
    await manager.locator('button[type="submit"]', { hasText: 'Save changes' }).click();
    await toast(page, 'API key updated.');
    assert.deepEqual(await manager.locator('.api-key-row .api-meta').allTextContents(), [`Prefix ${secret.slice(0, 12)} · active`, 'Auto', 'Never used']);
    assert.equal(await manager.locator('.api-key-row strong').textContent(), 'Staging');
    assert.equal(await manager.locator('[data-api-token]').count(), 0);

    await manager.locator('[data-revoke-api-key]').click();
    await toast(page, 'API key deleted.');
    assert.equal(await manager.locator('[data-api-key-list]').textContent(), 'No API keys yet.');
    const refused = await page.request.get(`${service.origin}/api/v1/models`, { headers: { Authorization: `Bearer ${secret}` } });
    assert.equal(refused.status(), 401);

    // The same manager from My corvix, in the dialog (the plan shows after a page load).
    await openWorkspace(page, service.origin, '?panel=account');
    await page.waitForFunction(() => document.querySelector('[data-plan-meter]').classList.contains('is-active-plan'));
    await drawerCard(page, 'Server API access').locator('button').click();
    await page.locator('[data-dialog-body] [data-api-key-manager-inner].api-key-dialog').waitFor();
    assert.equal(await text(page, '[data-dialog-body] .dialog-title'), 'Server API keys');
  });

  test('signed out, the key panel shows the service\'s refusal; without a plan, creating is refused with its reason', async () => {
    const page = await open();
    await page.click('.rail-item[data-panel="api"]');
    await page.locator('[data-api-key-manager] .form-error').waitFor();
    assert.equal(await text(page, '[data-api-key-manager] .form-error'), 'Sign in to manage API keys.');
    assert.equal(await text(page, '[data-api-key-list]'), 'No API keys yet.');

    await signIn(page);
    await page.click('.rail-item[data-panel="api"]');
    const manager = page.locator('[data-api-key-manager]');
    await manager.locator('[data-api-key-form]').waitFor();
    await manager.locator('input[name="name"]').fill('No plan yet');
    await manager.locator('button[type="submit"]').click();
    await manager.locator('.form-error').waitFor();
    assert.equal(await manager.locator('.form-error').textContent(), 'API keys need an active plan.');
    assert.equal(await manager.locator('input[name="name"]').inputValue(), '', 'what was typed is not kept');
  });

  test('files picked, dropped and pasted go with the next prompt, then the list is empty again', async () => {
    const page = await open();
    const requests = captureChatRequests(page);
    await page.click('[data-action="attach"]');
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('[data-toolkit-action="files"]')]);
    await chooser.setFiles([
      { name: 'notes.md', mimeType: 'text/markdown', buffer: Buffer.from('# Notes\nShip on Friday.') },
      { name: 'Setup.EXE', mimeType: 'application/octet-stream', buffer: Buffer.from('MZ') },
    ]);
    await toast(page, 'Setup.EXE is an executable package and cannot be attached.');
    assert.deepEqual(await page.locator('.attachment-pill .attachment-name').allTextContents(), ['notes.md (23 B)']);

    await page.evaluate(() => {
      const drop = new DataTransfer();
      drop.items.add(new File(['a,b\n1,2\n'], 'table.csv', { type: 'text/csv' }));
      document.querySelector('#composer').dispatchEvent(new DragEvent('drop', { dataTransfer: drop, bubbles: true, cancelable: true }));
    });
    await page.locator('.attachment-pill').nth(1).waitFor();

    await page.fill('#prompt', 'Compare these');
    await page.evaluate(() => {
      const prompt = document.querySelector('#prompt');
      prompt.setSelectionRange(7, 7);
      const clip = new DataTransfer();
      clip.setData('text/plain', ' both of');
      // 1×1 transparent PNG
      const png = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII='), (c) => c.charCodeAt(0));
      clip.items.add(new File([png], 'image.png', { type: 'image/png' }));
      prompt.dispatchEvent(new ClipboardEvent('paste', { clipboardData: clip, bubbles: true, cancelable: true }));
    });
    await toast(page, '1 pasted image attached.');
    assert.equal(await page.inputValue('#prompt'), 'Compare both of these');
    const names = await page.locator('.attachment-pill .attachment-name').allTextContents();
    assert.equal(names.length, 3);
    assert.match(names[2], /^pasted-image-\d{8}-\d{6}-2\.png \(\d+ B\)$/);
    assert.ok(await page.locator('.attachment-pill.is-image .attachment-thumb').isVisible());

    await page.press('#prompt', 'Enter');
    assert.equal(await lastReplyStatus(page), 'complete');
    const sent = requests[0].attachments;
    assert.deepEqual(sent.map((a) => [a.kind, a.parseStatus]), [['text', 'Text parsed'], ['text', 'Text parsed'], ['image', 'Preview ready']]);
    assert.equal(sent[0].text, '# Notes\nShip on Friday.');
    assert.match(sent[2].dataUrl, /^data:image\/png;base64,/);
    assert.equal(await page.locator('.attachment-pill').count(), 0);
    assert.equal(await page.locator('.message.user .message-file').count(), 3);
    const storedMessage = (await stored(page, '.chats'))[0].messages[0];
    assert.deepEqual(Object.keys(storedMessage.attachments[2]).sort(), ['kind', 'name', 'size', 'type'], 'no file content stored');

    // Sent files can be attached again.
    await page.click('[data-action="attach"]');
    const [again] = await Promise.all([page.waitForEvent('filechooser'), page.click('[data-toolkit-action="files"]')]);
    await again.setFiles([{ name: 'notes.md', mimeType: 'text/markdown', buffer: Buffer.from('# Notes\nShip on Friday.') }]);
    await page.locator('.attachment-pill').waitFor();
  });

  test('history: search over titles and messages, pin, rename by double click, archive, delete, export', async () => {
    const page = await open();
    const now = Date.now();
    const chats = [
      { id: 'chat-a', title: 'Launch plan', pinned: false, archived: false, createdAt: now - 3000, updatedAt: now - 3000, messages: [{ id: 'm1', role: 'user', content: 'Budget for the launch' }, { id: 'm2', role: 'assistant', content: 'Here is the budget.' }] },
      { id: 'chat-b', title: 'Hiring', pinned: false, archived: false, createdAt: now - 2000, updatedAt: now - 2000, messages: [{ id: 'm3', role: 'user', content: 'Roles to fill' }] },
      { id: 'chat-c', title: 'Travel', pinned: false, archived: false, createdAt: now - 1000, updatedAt: now - 1000, messages: [] },
    ];
    await page.evaluate(([key, value]) => localStorage.setItem(key, value), [storageKey('.chats'), JSON.stringify(chats)]);
    await page.reload();
    await page.waitForFunction(() => window.__ruva5Diagnostics.booted);
    const rows = () => page.locator('[data-history] .history-item').evaluateAll((nodes) => nodes.map((n) => n.dataset.chatId));
    assert.deepEqual(await rows(), ['chat-c', 'chat-b', 'chat-a']);

    await page.click('[data-action="toggle-history-search"]');
    await page.fill('[data-history-query]', 'BUDGET');
    assert.deepEqual(await rows(), ['chat-a']);
    await page.fill('[data-history-query]', 'nothing here');
    assert.equal(await text(page, '[data-history]'), 'No conversations match this search.');
    await page.fill('[data-history-query]', '');

    await page.locator('[data-chat-id="chat-a"]').hover();
    await page.click('[data-chat-id="chat-a"] [data-history-action="pin"]');
    await toast(page, 'Chat pinned.');
    assert.deepEqual(await rows(), ['chat-a', 'chat-c', 'chat-b']);
    assert.equal(await text(page, '[data-chat-id="chat-a"] .history-title'), 'Pinned · Launch plan');

    await page.dblclick('[data-chat-id="chat-b"] .history-item-open');
    const title = page.locator('[data-dialog-body] input[name="title"]');
    await title.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.name), 'title');
    await title.fill('  Hiring   round two ');
    await title.press('Enter');
    assert.ok(await page.locator('[data-dialog]').evaluate((d) => d.open), 'Enter does not save');
    await page.click('[data-dialog-body] button:has-text("Save name")');
    assert.equal(await page.locator('[data-dialog]').evaluate((d) => d.open), false);
    assert.equal((await stored(page, '.chats')).find((c) => c.id === 'chat-b').title, 'Hiring round two');
    assert.ok(await page.locator('[data-chat-id="chat-b"].is-active').count(), 'the double click opened it');

    // Archiving the open chat starts a new one and keeps the record stored.
    await page.locator('[data-chat-id="chat-b"]').hover();
    await page.click('[data-chat-id="chat-b"] [data-history-action="archive"]');
    await toast(page, 'Chat archived.');
    assert.deepEqual(await rows(), ['chat-a', 'chat-c']);
    assert.equal(await stored(page, '.currentChat'), null);
    assert.equal((await stored(page, '.chats')).find((c) => c.id === 'chat-b').archived, true);

    await page.locator('[data-chat-id="chat-c"]').hover();
    await page.click('[data-chat-id="chat-c"] [data-history-action="delete"]');
    await page.click('[data-confirm-delete]');
    assert.deepEqual(await rows(), ['chat-a']);
    assert.deepEqual((await stored(page, '.chats')).map((c) => c.id), ['chat-a', 'chat-b']);

    await page.click('[data-chat-id="chat-a"] .history-item-open');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-action="export-chat"]')]);
    assert.match(download.suggestedFilename(), /^corvix-chat-\d{4}-\d{2}-\d{2}\.json$/);
    const exported = JSON.parse(await readFile(await download.path(), 'utf8'));
    assert.equal(exported.id, 'chat-a');
    assert.equal(exported.messages.length, 2);
  });

  test('menus close each other; plugins, skills and the connection boundary; about and Escape', async () => {
    const page = await open();
    const shown = (selector) => page.locator(selector).isVisible();
    await page.click('[data-action="attach"]');
    assert.ok(await shown('main > .toolkit-menu'));
    await page.click('[data-action="toggle-more-menu"]');
    assert.ok(await shown('main > .more-menu'));
    assert.equal(await shown('main > .toolkit-menu'), false);
    assert.deepEqual(
      await page.locator('main > .more-menu > *').evaluateAll((nodes) => nodes.map((n) => n.textContent)),
      ['Get app', 'About', 'LanguageEnglish', 'Help', 'Settings & privacy', 'Invite & access', 'Plans'],
    );
    await page.click('[data-more-action="about"]');
    assert.equal(await shown('main > .more-menu'), false);
    assert.equal(await text(page, '[data-dialog-body] .dialog-title'), 'About corvix');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('[data-dialog]').evaluate((d) => d.open), false);

    await page.click('[data-action="attach"]');
    await page.click('[data-toolkit-action="plugins"]');
    assert.equal(await text(page, '[data-tool-title]'), 'Plugins and Agents');
    const rows = page.locator('[data-tool-body] [data-search]');
    await page.fill('.plugin-search input', 'oauth');
    assert.deepEqual(await rows.evaluateAll((nodes) => nodes.filter((n) => !n.hidden).map((n) => n.querySelector('strong').textContent)), ['GitHub']);
    await page.fill('.plugin-search input', 'docs');
    assert.deepEqual(await rows.evaluateAll((nodes) => nodes.filter((n) => !n.hidden).map((n) => n.querySelector('strong').textContent)), ['Decision document']);
    await page.fill('.plugin-search input', '');

    await rows.filter({ hasText: 'Google Drive' }).locator('button', { hasText: 'Review' }).click();
    assert.equal(await text(page, '[data-dialog-body] .permission-summary'), 'Not connectedPermission required. No account permission was requested by this preview.');
    await page.click('[data-close-boundary]');
    assert.equal(await stored(page, '.plugins'), null, 'reviewing stores nothing');

    await rows.filter({ hasText: 'Web search' }).locator('button', { hasText: 'Enable' }).click();
    await toast(page, 'Web search enabled for this browser.');
    assert.equal(await page.inputValue('#prompt'), 'Search the web and cite verifiable sources for: ');
    assert.equal(await text(page, '[data-active-mode]'), 'Deep Research');
    assert.deepEqual(await stored(page, '.plugins'), { 'web-search': 'enabled' });
    await page.click('[data-action="attach"]');
    await page.click('[data-toolkit-action="plugins"]');
    const web = rows.filter({ hasText: 'Web search' });
    assert.equal(await web.locator('.capability-badge').textContent(), 'Enabled for this browser');
    await web.locator('button', { hasText: 'Use' }).click();
    await toast(page, 'Web search prompt is ready.');
  });

  test('settings are stored; clearing local data empties the workspace and returns preferences to their defaults', async () => {
    const page = await open();
    await sendPrompt(page, 'Plan the offsite');
    assert.equal(await lastReplyStatus(page), 'complete');
    await page.fill('#prompt', 'an unsent idea');

    await page.click('[data-action="toggle-more-menu"]');
    await page.click('[data-more-action="settings"]');
    await page.selectOption('.settings-form select[name="theme"]', 'light');
    await page.selectOption('.settings-form select[name="responseStyle"]', 'detailed');
    await page.uncheck('.settings-form input[name="memoryEnabled"]');
    await page.waitForFunction(() => document.querySelector('[data-announcer]').textContent === 'Settings saved locally');
    assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
    const prefs = await stored(page, '.prefs');
    assert.deepEqual([prefs.theme, prefs.responseStyle, prefs.memoryEnabled], ['light', 'detailed', false]);

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-tool-body] button:has-text("Export data")')]);
    assert.equal(download.suggestedFilename(), 'corvix-local-data.json');
    const exported = JSON.parse(await readFile(await download.path(), 'utf8'));
    assert.deepEqual(Object.keys(exported), ['exportedAt', 'chats', 'tasks', 'preferences', 'plugins']);
    assert.equal(exported.preferences.theme, 'light');
    assert.equal(exported.chats[0].title, 'Plan the offsite');

    await page.click('[data-tool-body] button:has-text("Review removal")');
    assert.equal(await text(page, '[data-dialog-body] .dialog-title'), 'Clear data from this browser?');
    await page.click('[data-clear-local]');
    await toast(page, 'Local workspace data cleared.');
    assert.equal(await page.locator('.message').count(), 0);
    assert.equal(await page.inputValue('#prompt'), '');
    assert.equal(await text(page, '[data-history]'), 'Sign in with Google to sync conversation history');
    assert.equal(await page.getAttribute('html', 'data-theme'), 'system');
    for (const suffix of ['.chats', '.currentChat', '.tasks', '.draft', '.plugins', '.floatingControls']) {
      assert.equal(await stored(page, suffix), null, `${suffix} removed`);
    }
    const after = await stored(page, '.prefs');
    assert.deepEqual([after.theme, after.responseStyle, after.memoryEnabled], ['system', 'balanced', true]);
    await page.reload();
    await page.waitForFunction(() => window.__ruva5Diagnostics.booted);
    assert.equal(await page.evaluate(() => window.__ruva5Diagnostics.loadedChats), 0);
    assert.equal(await page.getAttribute('html', 'data-theme'), 'system');
  });

  test('task drafts made in the panel survive a reload', async () => {
    const page = await open();
    await page.click('.rail-item[data-panel="tasks"]');
    await page.fill('.task-form input[name="task"]', 'Weekly metrics');
    await page.selectOption('.task-form select[name="cadence"]', 'Daily');
    await page.fill('.task-form input[name="deliveryTime"]', '07:45');
    await page.click('.task-form button[type="submit"]');
    const status = page.locator('.task-row .task-status');
    assert.equal(await status.textContent(), 'Daily at 07:45 / Workspace note / Ready draft');
    await page.click('.task-row [data-task-action="toggle"]');
    assert.equal(await status.textContent(), 'Daily at 07:45 / Workspace note / Paused');
    assert.ok(await page.locator('.task-row [data-task-action="run"]').isDisabled());

    await openWorkspace(page, service.origin, '?panel=tasks');
    assert.equal(await page.locator('.task-row .task-status').textContent(), 'Daily at 07:45 / Workspace note / Paused');
    assert.equal(await drawerCard(page, 'Manual task draft').count(), 1);
  });
});
