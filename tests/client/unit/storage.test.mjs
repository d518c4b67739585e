// Local storage: stored records laid over the state, wrong shapes, drafts,
// and writes the browser refuses (the in-memory work and the stored copy
// both survive, and the page hears about it once).
import { setBody } from '../support/dom-env.mjs';
import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { createState, state, resetState } from '../../../client/state/state.js';
import { STORAGE, onWriteFailure, resetWriteFailure, readJson } from '../../../client/store/storage.js';
import { applyPrefs, prefsRecord, readStoredState, persistChats, readDraft } from '../../../client/store/persistence.js';
import { collectRefs } from '../../../client/views/refs.js';
import { saveDraft, restoreDraft } from '../../../client/controllers/draft.js';

const realStorage = globalThis.localStorage;

/** A storage that refuses writes past `limit` characters in all, as a full browser store does. */
function limitedStorage(limit) {
  const data = new Map();
  const used = () => [...data].reduce((n, [k, v]) => n + k.length + v.length, 0);
  return {
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem(k, v) {
      const value = String(v);
      const next = used() - (data.has(k) ? k.length + data.get(k).length : 0) + k.length + value.length;
      if (next > limit) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      data.set(k, value);
    },
    removeItem: (k) => data.delete(k),
    data,
  };
}

function useStorage(storage) {
  Object.defineProperty(globalThis, 'localStorage', { value: storage, configurable: true, writable: true });
}

beforeEach(() => {
  useStorage(realStorage);
  realStorage.clear();
  resetState();
  resetWriteFailure();
  onWriteFailure(null);
});

afterEach(() => useStorage(realStorage));

describe('preferences', () => {
  test('stored values laid over the start values', () => {
    const s = createState();
    applyPrefs(s, {
      mode: '',
      model: 'ruva-v4.6',
      thinking: 'weird',
      memoryEnabled: 'false',
      notificationsEnabled: 'true',
      searchByDefault: false,
      sources: { web: false },
      sidebarWidth: '250',
    });
    assert.equal(s.mode, 'agent');
    assert.equal(s.model, 'ruva-v4.6');
    assert.equal(s.thinking, 'weird');
    assert.equal(s.memoryEnabled, true, 'only the boolean false turns memory off');
    assert.equal(s.notificationsEnabled, false, 'only the boolean true turns notifications on');
    assert.equal(s.searchByDefault, false);
    assert.deepEqual(s.sources, { web: false, attachments: true, conversation: true });
    assert.equal(s.sidebarWidth, 250);
  });

  test('missing or unreadable width gives 230; the record keeps all thirteen fields in order', () => {
    const s = createState();
    applyPrefs(s, { sidebarWidth: 'wide' });
    assert.equal(s.sidebarWidth, 230);
    assert.deepEqual(Object.keys(prefsRecord(s)), [
      'mode', 'model', 'thinking', 'contextLength', 'speed', 'language', 'sources', 'responseStyle',
      'memoryEnabled', 'notificationsEnabled', 'searchByDefault', 'theme', 'sidebarWidth',
    ]);
  });
});

describe('reading stored collections', () => {
  for (const [name, stored, expected] of [
    ['unparsable JSON', { [STORAGE.chats]: '{not json', [STORAGE.prefs]: '[' }, { chats: [], prefs: {} }],
    ['wrong shapes', { [STORAGE.chats]: '{"a":1}', [STORAGE.plugins]: '[1]', [STORAGE.tasks]: '"x"' }, { chats: [], pluginStates: {}, tasks: [] }],
    ['chat entries that are not objects are dropped', { [STORAGE.chats]: '[null, 3, {"id":"chat-a"}]' }, { chats: [{ id: 'chat-a' }] }],
    ['empty current id', { [STORAGE.current]: '' }, { currentChatId: null }],
    ['current id is plain text', { [STORAGE.current]: 'chat-x' }, { currentChatId: 'chat-x' }],
  ]) {
    test(name, () => {
      for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
      const read = readStoredState();
      for (const [key, value] of Object.entries(expected)) assert.deepEqual(read[key], value, key);
    });
  }

  test('storage that cannot be reached reads as fallbacks', () => {
    Object.defineProperty(globalThis, 'localStorage', {
      configurable: true,
      get() {
        throw new DOMException('denied', 'SecurityError');
      },
    });
    assert.deepEqual(readStoredState().chats, []);
    assert.equal(readJson(STORAGE.prefs, 'fallback'), 'fallback');
  });
});

describe('refused writes', () => {
  test('a full store keeps the stored chats and the in-memory chats, and reports once', () => {
    const storage = limitedStorage(4000);
    useStorage(storage);
    const failures = [];
    onWriteFailure((error) => failures.push(error.name));

    state.chats = [{ id: 'chat-1', title: 'First', messages: [{ role: 'user', content: 'small' }] }];
    state.currentChatId = 'chat-1';
    assert.equal(persistChats(state), true);
    const stored = storage.getItem(STORAGE.chats);

    state.chats[0].messages.push({ role: 'assistant', content: 'x'.repeat(5000) });
    assert.equal(persistChats(state), false);
    assert.equal(persistChats(state), false);

    assert.deepEqual(failures, ['QuotaExceededError'], 'the page hears once');
    assert.equal(storage.getItem(STORAGE.chats), stored, 'the stored copy is untouched');
    assert.equal(state.chats[0].messages.length, 2, 'the work stays in memory');
  });

  test('storage switched off: writes fail quietly for the caller, reported once', () => {
    useStorage(undefined);
    const failures = [];
    onWriteFailure(() => failures.push(1));
    state.chats = [{ id: 'chat-1', messages: [] }];
    assert.equal(persistChats(state), false);
    assert.equal(persistChats(state), false);
    assert.equal(failures.length, 1);
  });
});

describe('draft', () => {
  beforeEach(() => {
    setBody('<textarea id="prompt"></textarea><p data-draft-status></p><form id="composer"></form><div id="messages"></div>');
    collectRefs(document);
  });

  test('saving, and clearing when only white space is left', () => {
    document.querySelector('#prompt').value = '  half a thought ';
    state.mode = 'slides';
    saveDraft();
    assert.equal(readJson(STORAGE.draft, null).text, '  half a thought ');
    assert.equal(readJson(STORAGE.draft, null).mode, 'slides');
    assert.equal(document.querySelector('[data-draft-status]').textContent, 'Draft saved locally');
    document.querySelector('#prompt').value = '   ';
    saveDraft();
    assert.equal(localStorage.getItem(STORAGE.draft), null);
    assert.equal(document.querySelector('[data-draft-status]').textContent, '');
  });

  test('a refused write does not claim the draft is saved', () => {
    useStorage(limitedStorage(10));
    document.querySelector('#prompt').value = 'a draft that does not fit';
    saveDraft();
    assert.equal(document.querySelector('[data-draft-status]').textContent, '');
  });

  for (const [name, draft, text, mode, status] of [
    ['spaces only is not restored', { text: '   ', mode: 'slides' }, '', 'agent', ''],
    ['slides draft restores its mode', { text: 'Deck', mode: 'slides' }, 'Deck', 'slides', 'Draft restored'],
    ['unknown mode keeps agent', { text: 'Hi', mode: 'nonsense' }, 'Hi', 'agent', 'Draft restored'],
    ['not a record', ['x'], '', 'agent', ''],
  ]) {
    test(name, () => {
      localStorage.setItem(STORAGE.draft, JSON.stringify(draft));
      state.mode = 'agent';
      restoreDraft();
      assert.equal(document.querySelector('#prompt').value, text);
      assert.equal(state.mode, mode);
      assert.equal(document.querySelector('[data-draft-status]').textContent, status);
    });
  }

  test('readDraft ignores a draft without text', () => {
    localStorage.setItem(STORAGE.draft, JSON.stringify({ mode: 'docs' }));
    assert.equal(readDraft(), null);
  });
});
