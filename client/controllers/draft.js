// The unsent prompt: kept in storage while typed, restored at start when no
// chat is reopened, dropped on send and on a new chat.
import { state } from '../state/state.js';
import { refs } from '../views/refs.js';
import { readDraft, persistDraft, removeDraft } from '../store/persistence.js';

export function setDraftStatus(message) {
  if (refs.draftStatus) refs.draftStatus.textContent = message;
}

export function saveDraft() {
  const text = refs.prompt ? refs.prompt.value : '';
  if (!text.trim()) {
    removeDraft();
    setDraftStatus('');
    return;
  }
  // A refused write must not claim the draft is saved.
  setDraftStatus(persistDraft(text, state.mode) ? 'Draft saved locally' : '');
}

export function clearDraft() {
  removeDraft();
  setDraftStatus('');
}

/** Puts a stored draft back into the prompt, with its mode when that is known. */
export function restoreDraft() {
  const draft = readDraft();
  if (!draft || !refs.prompt) return;
  refs.prompt.value = draft.text;
  if (draft.mode) state.mode = draft.mode;
  setDraftStatus('Draft restored');
}
