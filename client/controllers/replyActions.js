// What the user can do with a reply and its artifact: copy, mark helpful,
// retry, edit the prompt, export, listen, share; preview, revise, download.
import { state } from '../state/state.js';
import { artifactFileName } from '../state/artifacts.js';
import { refs } from '../views/refs.js';
import { el } from '../lib/dom.js';
import { toast } from '../lib/toast.js';
import { announce } from '../views/announce.js';
import { copyText, downloadText, utcDate } from '../lib/files.js';
import { openDialog } from '../views/dialog.js';
import { findChat } from './chats.js';
import { saveChats } from './save.js';
import { saveDraft } from './draft.js';
import { syncComposerState } from './composer.js';

function currentMessages() {
  const chat = state.currentChatId ? findChat(state.currentChatId) : null;
  return chat && Array.isArray(chat.messages) ? chat.messages : [];
}

export function findMessage(id) {
  return currentMessages().find((m) => m && m.id === id) || null;
}

/** The nearest user message before `id` in the current chat. */
function promptBefore(id) {
  const messages = currentMessages();
  const index = messages.findIndex((m) => m && m.id === id);
  for (let i = index - 1; i >= 0; i -= 1) if (messages[i] && messages[i].role === 'user') return messages[i];
  return null;
}

function placePrompt(text) {
  refs.prompt.value = text;
  saveDraft();
  syncComposerState();
  refs.prompt.focus();
}

export function retryMessage(messageId) {
  if (state.busy || !state.currentChatId) return;
  const prompt = promptBefore(messageId);
  if (!prompt) return;
  refs.prompt.value = String(prompt.content ?? '');
  syncComposerState();
  refs.prompt.focus();
  refs.composer.requestSubmit();
}

export function editMessagePrompt(messageId) {
  const prompt = promptBefore(messageId);
  if (!prompt) return;
  placePrompt(String(prompt.content ?? ''));
  announce('Prompt ready to edit');
}

export function listenToMessage(message) {
  const speech = globalThis.speechSynthesis;
  if (!speech || typeof globalThis.SpeechSynthesisUtterance !== 'function') {
    toast('Read aloud is not available in this browser.');
    return;
  }
  speech.cancel();
  speech.speak(new globalThis.SpeechSynthesisUtterance(String(message.content ?? '')));
  toast('Reading the answer aloud.');
}

export function showShareDialog(message) {
  const exportButton = el('button', { className: 'primary-button', type: 'button', text: 'Export answer' });
  exportButton.addEventListener('click', () => downloadText('corvix-shared-answer.md', message.content, 'text/markdown'));
  const copyButton = el('button', { className: 'secondary-dialog-button', type: 'button', text: 'Copy page address' });
  copyButton.addEventListener('click', () => {
    const address = globalThis.location.origin + globalThis.location.pathname;
    copyText(address).then(
      () => toast('Page address copied. The local transcript was not shared.'),
      () => {},
    );
  });
  openDialog(
    el('div', { className: 'share-dialog' }, [
      el('p', { className: 'dialog-kicker', text: 'Share safely' }),
      el('h2', { className: 'dialog-title', text: 'Share or export this work' }),
      el('p', {
        className: 'dialog-copy',
        text: 'Local conversations are not uploaded or made public by this button. Export the answer as a file, or copy the page address to share the workspace itself.',
      }),
      el('div', { className: 'dialog-actions' }, [exportButton, copyButton]),
    ]),
  );
}

export function showArtifactPreview(artifact) {
  openDialog(
    el('div', { className: 'artifact-preview' }, [
      el('p', { className: 'dialog-kicker', text: `${artifact.type} / version ${artifact.version}` }),
      el('h2', { className: 'dialog-title', text: artifact.title }),
      el('pre', { className: 'artifact-preview-content', text: artifact.content }),
      el('small', { className: 'artifact-boundary', text: artifact.boundary }),
    ]),
  );
}

async function copyReply(message) {
  try {
    await copyText(message.content);
    toast('Response copied.');
  } catch {
    toast('Copy failed. Select the response text and try again.');
  }
}

function toggleHelpful(message, button) {
  message.feedback = message.feedback === 'helpful' ? '' : 'helpful';
  button.setAttribute('aria-pressed', message.feedback === 'helpful' ? 'true' : 'false');
  saveChats();
  announce(message.feedback === 'helpful' ? 'Feedback saved' : 'Feedback removed');
}

function toggleMore(button) {
  const group = button.parentElement.querySelector('.message-more-actions');
  if (!group) return;
  group.hidden = !group.hidden;
  button.setAttribute('aria-expanded', group.hidden ? 'false' : 'true');
}


/** Reply actions by their `data-message-action` value. */
export const MESSAGE_ACTIONS = {
  copy: (message) => copyReply(message),
  helpful: (message, button) => toggleHelpful(message, button),
  retry: (message) => retryMessage(message.id),
  more: (message, button) => toggleMore(button),
  edit: (message) => editMessagePrompt(message.id),
  export: (message) => downloadText(`corvix-answer-${utcDate()}.md`, message.content, 'text/markdown'),
  listen: (message) => listenToMessage(message),
  share: (message) => showShareDialog(message),
};

/** Artifact actions by their `data-artifact-action` value. */
export const ARTIFACT_ACTIONS = {
  preview: (message) => showArtifactPreview(message.artifact),
  revise: (message) => {
    placePrompt(`Revise the ${String(message.artifact.type).toLowerCase()} with these changes: `);
    announce('Revision prompt ready');
  },
  download: (message) => downloadText(artifactFileName(message.artifact), message.artifact.content, 'text/markdown'),
  share: (message) => showShareDialog(message),
};

/** Delegated click in the message column: finds the message and runs the action. */
export function handleMessageClick(event) {
  const button = event.target.closest('[data-message-action], [data-artifact-action]');
  if (!button) return;
  const article = button.closest('[data-message-id]');
  const message = article && findMessage(article.dataset.messageId);
  if (!message) return;
  if (button.dataset.messageAction) MESSAGE_ACTIONS[button.dataset.messageAction]?.(message, button);
  else if (message.artifact) ARTIFACT_ACTIONS[button.dataset.artifactAction]?.(message, button);
}
