// Server API keys of the signed-in account, managed in the "api" panel and
// in the shared dialog. The keys live on the service; a new key's secret is
// held in memory only until the manager is reopened or another action
// clears it, and is never stored.
import { state } from '../state/state.js';
import { formatApiLimit, formatShortDate } from '../state/account.js';
import { el } from '../lib/dom.js';
import { toast } from '../lib/toast.js';
import { copyText } from '../lib/files.js';
import { openDialog } from '../views/dialog.js';
import { currentPanel, refs } from '../views/refs.js';
import { withDesktopSurface } from './surface.js';

const KEYS_PATH = '/api/account/api-keys';
const keyPath = (id) => `${KEYS_PATH}/${encodeURIComponent(id)}`;

/** An answer of the service that refused the call; its `error` text, if any, is shown. */
class KeyCallRefused extends Error {
  constructor(answer) {
    super('refused');
    this.serviceMessage = answer && typeof answer.error === 'string' ? answer.error : '';
  }
}

/**
 * One call to the key endpoints. Resolves to the answer when the status is
 * 2xx and `ok` is true; rejects with KeyCallRefused for any other answer, or
 * with the browser's error when the network fails or a 2xx body is not JSON.
 */
async function keyCall(method, path, body) {
  const init = { method };
  if (method === 'GET') init.cache = 'no-store';
  if (body !== undefined) {
    init.headers = { 'Content-Type': 'application/json' };
    init.body = JSON.stringify(body);
  }
  const response = await fetch(path, init);
  let answer = null;
  try {
    answer = await response.json();
  } catch (error) {
    // An error status with a page that is not JSON (a proxy's 502, say) is a
    // refusal without a message, not a parse error to show.
    if (response.ok) throw error;
  }
  if (!response.ok || !answer || typeof answer !== 'object' || answer.ok !== true) throw new KeyCallRefused(answer);
  return answer;
}

/** The message for a failed call: the service's text, the browser's, or the fallback. */
function failureText(error, fallback) {
  if (error instanceof KeyCallRefused) return error.serviceMessage || fallback;
  return (error && error.message) || fallback;
}

/** The list request. Never rejects; failures leave an empty list and a message. */
export async function loadApiKeys() {
  const keys = state.apiKeys;
  keys.error = '';
  try {
    const answer = await keyCall('GET', KEYS_PATH);
    keys.items = Array.isArray(answer.keys) ? answer.keys : [];
    keys.loaded = true;
  } catch (error) {
    keys.items = [];
    keys.loaded = false;
    keys.error = failureText(error, 'API keys could not be loaded.');
  }
}

/** The create or modify body: the name as typed, the cap as a number unless empty or zero. */
export function keyRequestBody(name, cap) {
  const body = { name: String(name ?? '') };
  const text = String(cap ?? '').trim();
  const limit = Number(text);
  if (text !== '' && limit !== 0) body.dailyLimit = limit;
  return body;
}

function startManager() {
  state.apiKeys.revealed = null;
  state.apiKeys.editingId = '';
}

/** Opens the manager in the drawer; a list arriving after the user moved on is not drawn. */
export async function renderApiPanel(body = refs.toolBody) {
  startManager();
  const container = el('div', { className: 'api-key-panel', attrs: { 'data-api-key-manager': '' } }, [
    el('p', { className: 'api-empty-state', text: 'Loading API keys...' }),
  ]);
  body.append(container);
  await loadApiKeys();
  if (container.isConnected && currentPanel() === 'api') renderApiKeyManager(container, { mode: 'panel' });
}

/** Opens the manager in the shared dialog (the account panel's "Manage API keys"). */
export async function showApiKeyDialog() {
  startManager();
  const loading = el('div', { className: 'api-key-loading' }, [
    el('p', { className: 'dialog-kicker', text: 'API access' }),
    el('h2', { className: 'dialog-title', text: 'Loading API keys' }),
    el('p', { className: 'dialog-copy', text: 'Checking this account.' }),
  ]);
  openDialog(loading);
  await loadApiKeys();
  // Another dialog opened meanwhile keeps its content.
  if (refs.dialogBody && loading.isConnected) renderApiKeyManager(refs.dialogBody, { mode: 'dialog' });
}

function revealedSection(key) {
  const token = String(key.token ?? '');
  const copy = el('button', { className: 'secondary-dialog-button', type: 'button', text: 'Copy key', attrs: { 'data-copy-api-token': '' } });
  copy.addEventListener('click', () => copyText(token).then(() => toast('API key copied.'), () => {}));
  return el('section', { className: 'api-key-reveal' }, [
    el('h3', { text: 'New API key' }),
    el('strong', { text: 'Copy this key now' }),
    el('code', { className: 'api-key-value', text: token, attrs: { 'data-api-token': '' } }),
    copy,
    el('small', { text: 'This token is shown once.' }),
  ]);
}

function keyForm(root, options, editing) {
  const id = el('input', { attrs: { type: 'hidden', name: 'keyId' } });
  const name = el('input', {
    attrs: { name: 'name', type: 'text', maxlength: 80, required: true, autocomplete: 'off', placeholder: 'Production server' },
  });
  const cap = el('input', {
    attrs: { name: 'dailyLimit', type: 'number', min: 1, step: 1, inputmode: 'numeric', placeholder: 'Auto' },
  });
  if (editing) {
    id.value = String(editing.id ?? '');
    name.value = String(editing.name ?? '');
    const limit = Number(editing.dailyLimit);
    cap.value = Number.isFinite(limit) && limit > 0 ? String(limit) : '';
  }
  const submit = el('button', { className: 'primary-button', type: 'submit', text: editing ? 'Save changes' : 'Create API key' });
  const guide = el('a', { className: 'api-guide-link', text: 'How to use Open API', attrs: { href: withDesktopSurface('/open-api/') } });
  const actions = el('div', { className: 'api-actions' }, [submit, guide]);
  if (editing) {
    const cancel = el('button', { className: 'secondary', type: 'button', text: 'Cancel', attrs: { 'data-cancel-api-edit': '' } });
    cancel.addEventListener('click', () => {
      state.apiKeys.editingId = '';
      renderApiKeyManager(root, options);
    });
    actions.append(cancel);
  }
  const form = el('form', { className: 'dialog-action-form api-form', attrs: { 'data-api-key-form': '' } }, [
    id,
    el('label', {}, [el('span', { text: 'Key name' }), el('small', { text: 'Required' }), name]),
    el('label', {}, [
      el('span', { text: 'Daily Agent credits cap' }),
      el('small', { text: 'Optional' }),
      el('span', { className: 'api-cap-field' }, [cap, el('span', { className: 'api-meta', text: 'credits/day' })]),
    ]),
    actions,
  ]);
  form.addEventListener('submit', (event) => handleApiKeySubmit(event, form, root, options));
  return form;
}

/** The key records as cards; "Modify" and "Delete" only for active keys. */
export function renderApiKeyList(list, root, options) {
  const items = state.apiKeys.items;
  if (!items.length) {
    list.replaceChildren(el('p', { className: 'api-empty-state', text: 'No API keys yet.' }));
    return;
  }
  list.replaceChildren(
    ...items.map((key) => {
      const record = key && typeof key === 'object' ? key : {};
      const row = el('div', { className: 'tool-card api-key-row' }, [
        el('strong', { text: String(record.name || 'API key') }),
        el('span', { className: 'api-meta', text: `Prefix ${record.prefix ?? ''} · ${record.status || 'active'}` }),
        el('span', { className: 'api-meta', text: formatApiLimit(record.dailyLimit, 'credits/day') }),
        el('span', { className: 'api-meta', text: record.lastUsedAt ? `Last used ${formatShortDate(record.lastUsedAt)}` : 'Never used' }),
      ]);
      if (record.status === 'active') {
        const id = String(record.id ?? '');
        const modify = el('button', { type: 'button', text: 'Modify', attrs: { 'data-edit-api-key': id } });
        modify.addEventListener('click', () => {
          state.apiKeys.revealed = null;
          state.apiKeys.editingId = id;
          renderApiKeyManager(root, options);
        });
        const revoke = el('button', { className: 'secondary', type: 'button', text: 'Delete', attrs: { 'data-revoke-api-key': id } });
        revoke.addEventListener('click', () => revokeApiKey(id, root, options));
        row.append(el('div', { className: 'api-actions' }, [modify, revoke]));
      }
      return row;
    }),
  );
}

/**
 * A signed-in account without an active plan learns before typing a name
 * that the service creates keys only for a plan; the service still decides.
 */
function planNote() {
  const session = state.session;
  if (session.authenticated !== true || (session.billing && session.billing.active)) return [];
  return [
    el('p', { className: 'api-plan-note', attrs: { 'data-api-plan-note': '' } }, [
      'Creating a key needs an active plan. ',
      el('a', { text: 'View plans', attrs: { href: withDesktopSurface('/pricing/') } }),
    ]),
  ];
}

/** Draws the whole manager into `root`; `options.mode` is "panel" or "dialog". */
export function renderApiKeyManager(root, options) {
  const keys = state.apiKeys;
  const inDialog = options.mode === 'dialog';
  const editing = keys.editingId ? keys.items.find((k) => k && String(k.id) === keys.editingId) || null : null;
  const inner = el('div', {
    className: inDialog ? 'dialog-content api-key-dialog' : 'api-key-panel',
    attrs: { 'data-api-key-manager-inner': '' },
  });
  if (inDialog) {
    inner.append(el('p', { className: 'dialog-kicker', text: 'API access' }), el('h2', { className: 'dialog-title', text: 'Server API keys' }));
  }
  if (keys.revealed) inner.append(revealedSection(keys.revealed));
  if (keys.error) inner.append(el('p', { className: 'form-error', text: keys.error }));
  inner.append(
    el('section', { className: 'api-key-form-section' }, [
      el('h3', { text: editing ? 'Modify configuration' : 'Create configuration' }),
      ...(editing ? [] : planNote()),
      keyForm(root, options, editing),
    ]),
  );
  const list = el('div', { className: 'api-key-list', attrs: { 'data-api-key-list': '' } });
  inner.append(el('section', { className: 'api-key-records' }, [el('h3', { text: 'Records' }), list]));
  renderApiKeyList(list, root, options);
  root.replaceChildren(inner);
}

/** Creates or modifies a key from the form; reached once the browser's own field checks pass. */
export async function handleApiKeySubmit(event, form, root, options) {
  event.preventDefault();
  const submit = form.querySelector('[type="submit"]');
  if (submit) submit.disabled = true;
  const id = form.elements.keyId.value.trim();
  const body = keyRequestBody(form.elements.name.value, form.elements.dailyLimit.value);
  try {
    const answer = await keyCall(id ? 'PATCH' : 'POST', id ? keyPath(id) : KEYS_PATH, body);
    state.apiKeys.revealed = id ? null : answer.key && typeof answer.key === 'object' ? answer.key : null;
    state.apiKeys.editingId = '';
    await loadApiKeys();
    renderApiKeyManager(root, options);
    if (id) toast('API key updated.');
  } catch (error) {
    state.apiKeys.error = failureText(error, 'API key could not be saved.');
    renderApiKeyManager(root, options);
  } finally {
    if (submit) submit.disabled = false;
  }
}

/** Revokes a key at once, without a confirmation. */
export async function revokeApiKey(id, root, options) {
  if (!id) return;
  try {
    await keyCall('DELETE', keyPath(id));
    state.apiKeys.revealed = null;
    state.apiKeys.editingId = '';
    await loadApiKeys();
    renderApiKeyManager(root, options);
    toast('API key deleted.');
  } catch (error) {
    state.apiKeys.error = failureText(error, 'API key could not be deleted.');
    renderApiKeyManager(root, options);
  }
}
