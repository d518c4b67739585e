// Chat history, task drafts, menus, settings and local data, and the API
// key manager: the pure rules as tables, and the flows on a small page
// where a fault would show (wrong chat reset, edits lost, stale lists drawn,
// preferences surviving a clear).
import { nextFrame } from '../support/dom-env.mjs';
import { freshWorkspace, settle, toastText } from '../support/workspace-fixture.mjs';
import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { state } from '../../../client/state/state.js';
import { STORAGE } from '../../../client/store/storage.js';
import { visibleChats, emptyHistoryText, cleanTitle } from '../../../client/state/history.js';
import { taskSummary, taskId } from '../../../client/state/tasks.js';
import { artifactShortcutMode } from '../../../client/state/tools.js';
import { toolkitMenuPlacement, moreMenuPlacement, titleMenuPlacement } from '../../../client/lib/menuPlacement.js';
import { refs } from '../../../client/views/refs.js';
import { renderHistory } from '../../../client/controllers/history.js';
import { archiveChat, showDeleteDialog, showRenameDialog, toggleChatPinned, runTitleAction } from '../../../client/controllers/chatManagement.js';
import { createPopupMenus, toggleTitleMenu } from '../../../client/controllers/menus.js';
import { menus } from '../../../client/views/refs.js';
import { setPanel } from '../../../client/controllers/panels.js';
import { onCompactTaskSubmit } from '../../../client/controllers/tasks.js';
import { clearLocalData } from '../../../client/controllers/settings.js';
import { trackEvent } from '../../../client/controllers/analytics.js';

const chat = (id, fields = {}) => ({ id, title: id, pinned: false, archived: false, createdAt: 1, updatedAt: 1, messages: [], ...fields });

describe('history list rules', () => {
  const chats = [
    chat('old-pinned', { pinned: true, updatedAt: 10 }),
    chat('new', { updatedAt: 50 }),
    chat('new-pinned', { pinned: true, updatedAt: 40 }),
    chat('archived', { archived: true, updatedAt: 99, title: 'Budget' }),
    chat('body-match', { updatedAt: 20, messages: [{ role: 'user', content: 'The BUDGET for Q3' }] }),
    chat('tie-a', { updatedAt: 5 }),
    chat('tie-b', { updatedAt: 5 }),
  ];
  for (const [query, ids] of [
    ['', ['new-pinned', 'old-pinned', 'new', 'body-match', 'tie-a', 'tie-b']],
    ['   ', ['new-pinned', 'old-pinned', 'new', 'body-match', 'tie-a', 'tie-b']],
    ['budget', ['body-match']],
    ['  PINNED ', ['new-pinned', 'old-pinned']],
    ['nothing like it', []],
  ]) {
    test(`search ${JSON.stringify(query)}`, () => assert.deepEqual(visibleChats(chats, query).map((c) => c.id), ids));
  }

  for (const [name, list, shown, signedIn, text] of [
    ['no chats, signed in', [], [], true, 'No conversations yet'],
    ['no chats, signed out', [], [], false, 'Sign in with Google to sync conversation history'],
    ['every chat archived, even while searching', [chat('a', { archived: true })], [], true, 'No conversations yet'],
    ['a search without match', [chat('a')], [], false, 'No conversations match this search.'],
    ['rows to draw', [chat('a')], [chat('a')], false, ''],
  ]) {
    test(`empty text: ${name}`, () => assert.equal(emptyHistoryText(list, shown, signedIn), text));
  }

  for (const [typed, title] of [
    ['  Quarterly \n\t plan  ', 'Quarterly plan'],
    ['   ', ''],
    ['x'.repeat(70), 'x'.repeat(58)],
  ]) {
    test(`title from ${JSON.stringify(typed.slice(0, 20))}`, () => assert.equal(cleanTitle(typed), title));
  }
});

describe('menu placement', () => {
  const viewport = { width: 1000, height: 700 };
  const rows = [
    ['toolkit under its button', toolkitMenuPlacement, { left: 300, bottom: 200, right: 330, top: 170 }, { top: 208, left: 300 }],
    ['toolkit kept above the bottom and inside the right edge', toolkitMenuPlacement, { left: 900, bottom: 650, right: 930, top: 620 }, { top: 400, left: 694 }],
    ['toolkit kept off the left edge', toolkitMenuPlacement, { left: 2, bottom: 50, right: 30, top: 20 }, { top: 58, left: 10 }],
    ['more menu opens upwards at the button', moreMenuPlacement, { left: 200, right: 240, top: 600, bottom: 630 }, { left: 16, bottom: 108 }],
    ['more menu kept inside both edges', moreMenuPlacement, { left: 980, right: 1000, top: 695, bottom: 700 }, { left: 768, bottom: 13 }],
    ['more menu never below 8', moreMenuPlacement, { left: 0, right: 30, top: 900, bottom: 930 }, { left: 8, bottom: 8 }],
    ['title menu', titleMenuPlacement, { left: 400, bottom: 60, right: 500, top: 40 }, { top: 67, left: 400 }],
    ['title menu at the corner', titleMenuPlacement, { left: 950, bottom: 690, right: 990, top: 660 }, { top: 550, left: 810 }],
  ];
  for (const [name, place, opener, spot] of rows) test(name, () => assert.deepEqual(place(opener, viewport), spot));
});

describe('small rules', () => {
  for (const [value, mode] of [
    ['doc', 'docs'],
    ['deck', 'slides'],
    ['sheet', 'sheets'],
    ['site', 'websites'],
    ['code', 'code'],
    ['image', 'agent'],
    ['toString', 'agent'],
  ]) {
    test(`artifact shortcut ${value} is ${mode}`, () => assert.equal(artifactShortcutMode(value), mode));
  }

  const when = Date.UTC(2026, 6, 23, 9, 0);
  for (const [task, summary] of [
    [{ title: 'T', cadence: 'Daily' }, 'Daily at 09:00 / Workspace note / Ready draft'],
    [{ title: 'T', cadence: 'Monthly', deliveryTime: '18:30', outputFormat: 'Markdown file', lastRunAt: when }, `Monthly at 18:30 / Markdown file / Last local run ${new Date(when).toLocaleString()}`],
    [{ title: 'T', cadence: 'Weekly', paused: true, lastRunAt: when }, 'Weekly at 09:00 / Workspace note / Paused'],
  ]) {
    test(`task summary: ${summary.slice(0, 30)}`, () => assert.equal(taskSummary(task), summary));
  }

  test('task ids stay unique within one millisecond', () => {
    const tasks = [{ id: `task-${(1000).toString(36)}` }];
    assert.equal(taskId(tasks, 1000), `task-${(1001).toString(36)}`);
    assert.equal(taskId([], 1000), `task-${(1000).toString(36)}`);
  });
});

describe('chat management on the page', () => {
  beforeEach(() => {
    freshWorkspace();
    state.session.authenticated = true;
    state.chats = [chat('a', { updatedAt: 3, messages: [{ role: 'user', content: 'hi' }] }), chat('b', { updatedAt: 2 }), chat('c', { updatedAt: 1 })];
    state.currentChatId = 'a';
    renderHistory();
  });

  test('rows: open chat marked, pin prefix and labels, message count', () => {
    toggleChatPinned('c');
    assert.equal(toastText(), 'Chat pinned.');
    const rows = [...refs.history.querySelectorAll('.history-item')];
    assert.deepEqual(rows.map((r) => r.dataset.chatId), ['c', 'a', 'b']);
    assert.ok(rows[0].classList.contains('is-pinned'));
    assert.ok(rows[1].classList.contains('is-active'));
    assert.equal(rows[0].querySelector('.history-title').textContent, 'Pinned · c');
    assert.equal(rows[0].querySelector('[data-history-action="pin"]').getAttribute('aria-label'), 'Unpin chat');
    assert.match(rows[1].querySelector('.history-subtitle').textContent, /^1 message · /);
    assert.ok(rows[0].querySelector('[data-history-action="delete"]').classList.contains('danger'));
  });

  test('redrawing keeps the rows of listed chats, so both clicks of a double click land on one element', () => {
    const row = refs.history.querySelector('[data-chat-id="b"]');
    state.currentChatId = 'b';
    renderHistory();
    assert.equal(refs.history.querySelector('[data-chat-id="b"]'), row);
    assert.ok(row.classList.contains('is-active'));
    toggleChatPinned('b');
    assert.equal(refs.history.firstElementChild, row, 'moved to the top, still the same element');
  });

  test('archiving another chat leaves the open one; archiving the open chat starts a new one', () => {
    archiveChat('b');
    assert.equal(state.currentChatId, 'a');
    archiveChat('a');
    assert.equal(state.currentChatId, null);
    assert.equal(localStorage.getItem(STORAGE.current), null);
    assert.ok(state.chats.find((c) => c.id === 'a').archived, 'kept in storage as archived');
    assert.deepEqual([...refs.history.querySelectorAll('.history-item')].map((r) => r.dataset.chatId), ['c']);
    assert.equal(toastText(), 'Chat archived.');
  });

  test('delete asks first, then removes; the open chat is reset', () => {
    showDeleteDialog('a');
    assert.equal(refs.dialogBody.querySelector('.dialog-title').textContent, 'Delete this chat?');
    assert.equal(state.chats.length, 3);
    refs.dialogBody.querySelector('[data-confirm-delete]').click();
    assert.deepEqual(state.chats.map((c) => c.id), ['b', 'c']);
    assert.equal(state.currentChatId, null);
    assert.equal(refs.dialog.open, false);
    assert.deepEqual(JSON.parse(localStorage.getItem(STORAGE.chats)).map((c) => c.id), ['b', 'c']);
  });

  test('rename: a blank title is ignored, a new one moves the chat to the top', () => {
    showRenameDialog('c');
    const input = refs.dialogBody.querySelector('input[name="title"]');
    assert.equal(input.maxLength, 58);
    const save = [...refs.dialogBody.querySelectorAll('button')].find((b) => b.textContent === 'Save name');
    input.value = '   ';
    save.click();
    assert.equal(refs.dialog.open, true);
    input.value = '  Launch   notes ';
    save.click();
    assert.equal(refs.dialog.open, false);
    assert.equal(state.chats.find((c) => c.id === 'c').title, 'Launch notes');
    assert.equal(refs.history.querySelector('.history-item').dataset.chatId, 'c');
  });

  test('a title menu choice closes the menu, then acts on the open chat', () => {
    createPopupMenus();
    const opener = document.createElement('button');
    document.body.append(opener);
    toggleTitleMenu(opener);
    assert.equal(menus.title.hidden, false);
    runTitleAction('rename');
    assert.equal(menus.title.hidden, true);
    assert.equal(refs.dialogBody.querySelector('input[name="title"]').value, 'a');
  });

  test('unknown ids change nothing', () => {
    const before = JSON.stringify(state.chats);
    toggleChatPinned('zzz');
    archiveChat('zzz');
    showDeleteDialog('zzz');
    assert.equal(JSON.stringify(state.chats), before);
    assert.equal(refs.dialog.open, false);
  });
});

describe('task drafts on the page', () => {
  beforeEach(() => {
    freshWorkspace();
    globalThis.__events = [];
    globalThis.RuvaAnalytics = { track: (event) => globalThis.__events.push(event) };
  });
  afterEach(() => delete globalThis.RuvaAnalytics);

  const panelForm = () => refs.toolBody.querySelector('form.task-form');
  const rows = () => [...refs.toolBody.querySelectorAll('.task-row')];
  const button = (row, action) => row.querySelector(`[data-task-action="${action}"]`);

  test('create, edit in place, pause, record run, delete', () => {
    setPanel('tasks');
    assert.equal(refs.toolBody.querySelector('.tool-empty').textContent, 'No local scheduled tasks yet.');
    let form = panelForm();
    form.elements.task.value = '   ';
    form.requestSubmit();
    assert.equal(state.tasks.length, 0, 'a blank name saves nothing');
    form.elements.task.value = 'Weekly report';
    form.elements.cadence.value = 'Monthly';
    form.requestSubmit();
    form = panelForm();
    form.elements.task.value = 'Inbox sweep';
    form.requestSubmit();
    assert.deepEqual(rows().map((r) => r.querySelector('strong').textContent), ['Inbox sweep', 'Weekly report']);
    assert.equal(rows()[1].querySelector('.task-status').textContent, 'Monthly at 09:00 / Workspace note / Ready draft');

    button(rows()[1], 'edit').click();
    form = panelForm();
    assert.equal(form.elements.task.value, 'Weekly report');
    assert.equal(form.querySelector('[type="submit"]').textContent, 'Save changes');
    form.elements.task.value = 'Monthly report';
    form.requestSubmit();
    assert.deepEqual(state.tasks.map((t) => t.title), ['Inbox sweep', 'Monthly report'], 'edited in place');
    assert.ok(state.tasks[1].updatedAt);

    button(rows()[0], 'toggle').click();
    assert.equal(button(rows()[0], 'toggle').textContent, 'Resume');
    assert.equal(button(rows()[0], 'run').disabled, true);
    button(rows()[1], 'run').click();
    assert.equal(toastText(), 'Local task run recorded.');
    assert.match(rows()[1].querySelector('.task-status').textContent, / \/ Last local run /);
    button(rows()[0], 'delete').click();
    assert.deepEqual(JSON.parse(localStorage.getItem(STORAGE.tasks)).map((t) => t.title), ['Monthly report']);
    assert.equal(refs.taskList.querySelector('.task-item').textContent, 'Monthly reportMonthly at 09:00 / Workspace note');
  });

  test('an edit left by switching panels is discarded', () => {
    state.tasks = [{ id: 'task-1', title: 'Keep me', cadence: 'Weekly', createdAt: 1 }];
    setPanel('tasks');
    button(rows()[0], 'edit').click();
    panelForm().elements.task.value = 'Changed';
    setPanel('settings');
    setPanel('tasks');
    panelForm().elements.task.value = 'Another';
    panelForm().requestSubmit();
    assert.deepEqual(state.tasks.map((t) => t.title), ['Another', 'Keep me']);
  });

  test('"Use current chat" names the task after the open chat, else a review task', () => {
    setPanel('tasks');
    const use = [...refs.toolBody.querySelectorAll('button')].find((b) => b.textContent === 'Use current chat');
    use.click();
    assert.equal(panelForm().elements.task.value, 'Review this corvix task');
    state.chats = [chat('c1', { title: 'Launch plan' })];
    state.currentChatId = 'c1';
    use.click();
    assert.equal(panelForm().elements.task.value, 'Follow up on Launch plan');
    assert.equal(state.tasks.length, 0, 'nothing saved yet');
  });

  test('the compact form saves name and cadence and reports task_saved', () => {
    refs.taskForm.elements.task.value = '  Standup notes ';
    refs.taskForm.addEventListener('submit', onCompactTaskSubmit);
    refs.taskForm.requestSubmit();
    assert.deepEqual(Object.keys(state.tasks[0]).sort(), ['cadence', 'createdAt', 'id', 'title']);
    assert.equal(state.tasks[0].title, 'Standup notes');
    assert.equal(refs.taskForm.elements.task.value, '');
    assert.deepEqual(globalThis.__events.map((e) => [e.eventName, e.eventType, e.metadata]), [
      ['task_saved', 'form', { mode: 'Agent', taskCadence: 'Weekly' }],
    ]);
    setPanel('tasks');
    assert.equal(rows()[0].querySelector('.task-status').textContent, 'Weekly at 09:00 / Workspace note / Ready draft');
  });
});

describe('clearing local data', () => {
  beforeEach(() => freshWorkspace());

  test('removes the seven keys, empties chats, tasks and plugins, and returns preferences to their defaults', () => {
    Object.assign(state, { theme: 'light', responseStyle: 'detailed', memoryEnabled: false, thinking: 'deep', speed: 'fast', sidebarWidth: 300 });
    state.sources.web = false;
    state.chats = [chat('a', { messages: [{ role: 'user', content: 'x' }] })];
    state.currentChatId = 'a';
    state.tasks = [{ id: 'task-1', title: 't', cadence: 'Weekly', createdAt: 1 }];
    state.pluginStates = { 'web-search': 'enabled' };
    for (const key of Object.values(STORAGE)) localStorage.setItem(key, '{}');
    localStorage.setItem('ruva.analytics.visitor', 'keep');
    refs.prompt.value = 'unsent';
    document.documentElement.setAttribute('data-theme', 'light');

    clearLocalData();

    const left = Object.values(STORAGE).filter((key) => localStorage.getItem(key) !== null);
    assert.deepEqual(left, [STORAGE.prefs], 'only the defaults written again by the chat reset');
    const prefs = JSON.parse(localStorage.getItem(STORAGE.prefs));
    assert.deepEqual(
      { theme: prefs.theme, responseStyle: prefs.responseStyle, memoryEnabled: prefs.memoryEnabled, thinking: prefs.thinking, speed: prefs.speed, sources: prefs.sources, sidebarWidth: prefs.sidebarWidth },
      { theme: 'system', responseStyle: 'balanced', memoryEnabled: true, thinking: 'standard', speed: 'balanced', sources: { web: true, attachments: true, conversation: true }, sidebarWidth: 230 },
    );
    assert.equal(localStorage.getItem('ruva.analytics.visitor'), 'keep');
    assert.deepEqual([state.chats, state.tasks, state.pluginStates, state.currentChatId], [[], [], {}, null]);
    assert.equal(document.documentElement.getAttribute('data-theme'), 'system');
    assert.equal(refs.prompt.value, '');
    assert.equal(refs.history.textContent, 'Sign in with Google to sync conversation history');
    assert.equal(refs.taskList.textContent, 'Saved local scheduled tasks will appear here.');
    assert.equal(toastText(), 'Local workspace data cleared.');
  });
});

describe('API key manager', () => {
  const realFetch = globalThis.fetch;
  let answers;
  let calls;
  beforeEach(() => {
    freshWorkspace();
    calls = [];
    answers = [];
    globalThis.fetch = async (path, init = {}) => {
      calls.push({ path, method: init.method || 'GET', body: init.body ? JSON.parse(init.body) : undefined });
      const next = answers.shift();
      if (next instanceof Error) throw next;
      return { ok: next.status < 300, status: next.status, json: async () => (typeof next.body === 'string' ? JSON.parse(next.body) : next.body) };
    };
  });
  afterEach(() => {
    globalThis.fetch = realFetch;
  });

  const manager = () => refs.toolBody.querySelector('[data-api-key-manager]');
  const key = { id: 'key_1', name: 'Server', prefix: 'cvx_abc', status: 'active', dailyLimit: 0 };

  test('a failed list after a creation keeps the secret on screen, with the error above the form', async () => {
    answers.push({ status: 200, body: { ok: true, keys: [] } });
    setPanel('api');
    await settle();
    const form = manager().querySelector('[data-api-key-form]');
    form.elements.name.value = 'Server';
    answers.push({ status: 201, body: { ok: true, key: { ...key, token: 'cvx_secret' } } });
    answers.push({ status: 503, body: { ok: false, error: 'Keys are resting.' } });
    form.requestSubmit();
    await settle();
    await settle();
    assert.deepEqual(calls[1], { path: '/api/account/api-keys', method: 'POST', body: { name: 'Server' } });
    assert.equal(manager().querySelector('[data-api-token]').textContent, 'cvx_secret');
    assert.equal(manager().querySelector('.form-error').textContent, 'Keys are resting.');
    assert.equal(manager().querySelector('[data-api-key-list]').textContent, 'No API keys yet.');
    assert.equal(JSON.stringify(localStorage).includes('cvx_secret'), false);
  });

  test('a list arriving after the user moved to another panel is not drawn', async () => {
    let release;
    globalThis.fetch = () => new Promise((resolve) => (release = resolve));
    setPanel('api');
    setPanel('settings');
    release({ ok: true, status: 200, json: async () => ({ ok: true, keys: [key] }) });
    await settle();
    assert.equal(refs.toolBody.querySelector('[data-api-key-manager]'), null);
    assert.equal(refs.toolBody.querySelector('.api-key-row'), null);
  });

  test('only active keys can be modified or deleted; a missing status reads active', async () => {
    answers.push({ status: 200, body: { ok: true, keys: [{ id: 'k0', prefix: 'cvx_0' }, { ...key, status: 'revoked' }, key] } });
    setPanel('api');
    await settle();
    const rows = [...manager().querySelectorAll('.api-key-row')];
    assert.deepEqual(rows.map((r) => r.querySelectorAll('button').length), [0, 0, 2]);
    assert.equal(rows[0].querySelectorAll('.api-meta')[0].textContent, 'Prefix cvx_0 · active');
    assert.equal(rows[0].querySelector('strong').textContent, 'API key');
    assert.deepEqual([...rows[2].querySelectorAll('.api-meta')].map((n) => n.textContent).slice(1), ['Auto', 'Never used']);
  });

  test('modify sends PATCH to the encoded id and leaves no secret; failures show the service text or the browser\'s', async () => {
    const odd = { ...key, id: 'key/1 x', dailyLimit: 40 };
    answers.push({ status: 200, body: { ok: true, keys: [odd] } });
    setPanel('api');
    await settle();
    manager().querySelector('[data-edit-api-key]').click();
    const form = manager().querySelector('[data-api-key-form]');
    assert.deepEqual([form.elements.keyId.value, form.elements.name.value, form.elements.dailyLimit.value], ['key/1 x', 'Server', '40']);
    form.elements.dailyLimit.value = '';
    answers.push({ status: 200, body: { ok: true } }, { status: 200, body: { ok: true, keys: [{ ...odd, dailyLimit: 0 }] } });
    form.requestSubmit();
    await settle();
    await settle();
    assert.deepEqual(calls[1], { path: '/api/account/api-keys/key%2F1%20x', method: 'PATCH', body: { name: 'Server' } });
    assert.equal(toastText(), 'API key updated.');
    assert.equal(manager().querySelector('[data-api-token]'), null);
    assert.equal(manager().querySelector('h3').textContent, 'Create configuration');

    answers.push({ status: 404, body: '{"ok":false}' });
    manager().querySelector('[data-revoke-api-key]').click();
    await settle();
    assert.equal(manager().querySelector('.form-error').textContent, 'API key could not be deleted.');
    answers.push({ status: 502, body: '<html>Bad gateway</html>' });
    manager().querySelector('[data-revoke-api-key]').click();
    await settle();
    assert.equal(manager().querySelector('.form-error').textContent, 'API key could not be deleted.');
    answers.push(new TypeError('Failed to fetch'));
    manager().querySelector('[data-revoke-api-key]').click();
    await settle();
    assert.equal(manager().querySelector('.form-error').textContent, 'Failed to fetch');
  });
});

describe('analytics bridge', () => {
  const realBeacon = Object.getOwnPropertyDescriptor(globalThis.navigator, 'sendBeacon');
  afterEach(() => {
    delete globalThis.RuvaAnalytics;
    if (realBeacon) Object.defineProperty(globalThis.navigator, 'sendBeacon', realBeacon);
    else delete globalThis.navigator.sendBeacon;
  });

  test('to the tracker: type from the name, section and element keys lifted out of the metadata', () => {
    const seen = [];
    globalThis.RuvaAnalytics = { track: (event) => seen.push(event) };
    trackEvent('source_toggled', { elementKey: 'web', source: 'web', enabled: false, prompt: 'secret' });
    trackEvent('model_settings_reset', { model: 'V5' });
    assert.deepEqual(seen, [
      { eventType: 'click', eventName: 'source_toggled', elementKey: 'web', metadata: { elementKey: 'web', source: 'web', enabled: false } },
      { eventType: 'workspace', eventName: 'model_settings_reset', metadata: { model: 'V5' } },
    ]);
  });

  test('without a tracker: a beacon to /api/analytics, else a keep-alive post whose failure is swallowed', async () => {
    const beacons = [];
    Object.defineProperty(globalThis.navigator, 'sendBeacon', {
      configurable: true,
      value: (path, blob) => beacons.push({ path, blob }),
    });
    trackEvent('chat_response_failed', { status: '', mode: 'Agent' });
    assert.equal(beacons[0].path, '/api/analytics');
    assert.deepEqual(JSON.parse(await beacons[0].blob.text()), { name: 'chat_response_failed', path: '/', referrer: '', properties: { mode: 'Agent' } });

    delete globalThis.navigator.sendBeacon;
    Object.defineProperty(globalThis.navigator, 'sendBeacon', { configurable: true, value: undefined });
    const realFetch = globalThis.fetch;
    let init;
    globalThis.fetch = (path, options) => {
      init = { path, ...options };
      return Promise.reject(new TypeError('offline'));
    };
    try {
      assert.doesNotThrow(() => trackEvent('cta_click', { href: '/pricing/' }));
      await nextFrame();
    } finally {
      globalThis.fetch = realFetch;
    }
    assert.deepEqual([init.path, init.method, init.keepalive, init.headers['Content-Type']], ['/api/analytics', 'POST', true, 'application/json']);
  });
});
