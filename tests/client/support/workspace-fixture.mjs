// A small workspace page for the unit tests of the account and panel
// modules: the elements they find through the refs table, nothing else.
// Import dom-env.mjs first.
import { setBody, window } from './dom-env.mjs';
import { collectRefs } from '../../../client/views/refs.js';
import { resetState } from '../../../client/state/state.js';
import { wireParts } from '../../../client/controllers/boot.js';

// The file APIs the attachment reader uses, from the same window as the page.
for (const name of ['File', 'FileReader', 'Blob']) {
  Object.defineProperty(globalThis, name, { value: window[name], configurable: true, writable: true });
}

export const WORKSPACE_MARKUP = `
  <div class="app-shell" data-panel="chat">
    <button class="rail-item" data-panel="account">My corvix</button>
    <label data-history-search hidden><input data-history-query></label>
    <div data-history></div>
    <form id="composer"><textarea id="prompt"></textarea><div data-attachments></div><input id="file-input" type="file" multiple></form>
    <div id="messages"></div>
    <p data-draft-status></p>
    <aside data-tool-drawer hidden><p data-tool-eyebrow></p><h2 data-tool-title></h2><p data-tool-copy></p><div data-tool-body></div></aside>
    <div data-file-table></div>
    <form data-task-form><input name="task"><select name="cadence"><option>Weekly</option></select></form>
    <div data-tasks></div>
  </div>
  <dialog data-dialog><button data-dialog-close></button><div data-dialog-body></div></dialog>
  <div data-announcer></div>`;

/** A fresh page, state and storage; the parts wired as at start. */
export function freshWorkspace() {
  globalThis.localStorage.clear();
  resetState();
  setBody(WORKSPACE_MARKUP);
  // jsdom has no modal dialogs; these stand in for the two calls the client makes.
  const dialog = document.querySelector('[data-dialog]');
  dialog.showModal = function showModal() {
    this.open = true;
  };
  dialog.close = function close() {
    this.open = false;
  };
  collectRefs(document);
  wireParts();
}

/** Resolves after pending promise callbacks and timers of 0 ms have run. */
export function settle() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** The texts of the toast on the page, if any. */
export function toastText() {
  return document.querySelector('body > .toast')?.textContent ?? null;
}
