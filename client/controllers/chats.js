// Conversations: creating, opening and leaving chats, drawing their messages,
// and the reply's lifecycle, error and plan-required states.
import { state } from '../state/state.js';
import { chatId } from '../state/ids.js';
import { modeLabelFor } from '../state/catalog.js';
import { modelLabelFor } from '../state/models.js';
import { showsActions, lifecycleAnnouncement } from '../state/lifecycle.js';
import { friendlyError, planRequiredCopy } from '../state/errors.js';
import { buildArtifact } from '../state/artifacts.js';
import { persistCurrentChatId } from '../store/persistence.js';
import { refs } from '../views/refs.js';
import * as view from '../views/messages.js';
import { frameCoalescer } from '../lib/frame.js';
import { announce } from '../views/announce.js';
import { saveChats } from './save.js';
import { clearDraft } from './draft.js';
import { renderHistory } from './history.js';
import { clearAttachments } from './attachments.js';
import { setMode } from './composer.js';
import { setPanel } from './panels.js';

export function findChat(id) {
  return state.chats.find((chat) => chat.id === id) || null;
}

/** A new chat at the front of the list, made current and stored. */
export function createChat() {
  const now = Date.now();
  const chat = { id: chatId(now), title: 'New chat', pinned: false, archived: false, createdAt: now, updatedAt: now, messages: [] };
  state.chats.unshift(chat);
  state.currentChatId = chat.id;
  saveChats();
  return chat;
}

/** The open chat, created when there is none. */
export function currentChat() {
  const chat = state.currentChatId ? findChat(state.currentChatId) : null;
  if (!chat) return createChat();
  if (!Array.isArray(chat.messages)) chat.messages = [];
  return chat;
}

/** Whether a stored chat id can be reopened at start: known, not archived, not empty. */
export function isRestorable(id) {
  const chat = id ? findChat(id) : null;
  return !!chat && !chat.archived && Array.isArray(chat.messages) && chat.messages.length > 0;
}

export function syncChatTitle() {
  if (!refs.chatTitle) return;
  const chat = state.currentChatId ? findChat(state.currentChatId) : null;
  refs.chatTitle.textContent = chat ? chat.title : 'New chat';
}

// Scrolling ------------------------------------------------------------------

const scroller = frameCoalescer(() => {
  const area = refs.messages;
  if (area) area.scrollTop = area.scrollHeight;
});

/** Scrolls the message column to its end on the next frame. */
export function scrollMessages() {
  scroller.schedule();
}

// Drawing ----------------------------------------------------------------------

function metaLine(message) {
  if (message.role !== 'assistant') return 'You';
  return `${modelLabelFor(state, message.model)} / ${modeLabelFor(message.mode)}`;
}

function markChatStarted() {
  refs.shell?.classList.add('chat-started');
  refs.messages.classList.add('has-chat');
}

/** Draws one message at the end of the list; returns its element. */
export function appendMessageElement(message) {
  markChatStarted();
  const article = view.buildMessageElement(message, { meta: metaLine(message), showActions: showsActions(message) });
  view.messageList().append(article);
  if (message.role === 'assistant') {
    const bubble = article.querySelector('.message-bubble');
    // A card hides the text, so it is drawn first and the indicator then
    // goes to the end of the bubble.
    if (message.kind === 'plan_required') renderPlanRequiredContent(bubble, message.pricingPath || '/pricing/', false);
    else if (message.kind === 'error') view.renderErrorContent(bubble, message);
    if (message.lifecycle) view.renderLifecycle(article, message.lifecycle, isGenerating(message));
    if (message.artifact) view.renderArtifact(bubble, message.artifact);
  }
  scrollMessages();
  return article;
}

/** Replaces a drawn message's text (its indicator stays at the tail). */
export function updateMessage(id, content) {
  const article = view.messageElement(id);
  if (article) view.setMessageText(article, content);
  scrollMessages();
}

/** Whether this page is streaming `message` now (its lifecycle mark moves). */
const isGenerating = (message) => Boolean(message.id) && message.id === state.generatingReplyId;

/**
 * Stores a reply's lifecycle and redraws its indicator when it is on screen;
 * a start or an end is announced.
 */
export function updateLifecycle(message, status, label) {
  message.lifecycle = { status, label: label || '' };
  const article = view.messageElement(message.id);
  if (article) view.renderLifecycle(article, message.lifecycle, isGenerating(message));
  // The end of the latest reply adds its actions row below the text: the
  // column follows it to the end, as it followed the text.
  if (article && !article.nextElementSibling) scrollMessages();
  const spoken = lifecycleAnnouncement(status);
  if (spoken) announce(spoken);
}

export function renderPlanRequiredContent(bubble, pricingPath, trialExhausted) {
  const signedIn = state.session.authenticated === true;
  view.renderPlanRequiredContent(bubble, pricingPath, planRequiredCopy(trialExhausted, !signedIn), !signedIn);
}

/** Turns a reply into the error card for `error`. */
export function showRequestError(message, error) {
  const friendly = friendlyError(error);
  message.kind = 'error';
  message.errorTitle = friendly.title;
  message.content = friendly.body;
  const article = view.messageElement(message.id);
  if (article) view.renderErrorContent(article.querySelector('.message-bubble'), message);
  updateLifecycle(message, 'failed', friendly.label);
  announce(`${friendly.title}. ${friendly.body}`);
  return friendly;
}

/** Turns a reply into the plan-required card. */
export function showPlanRequired(message, pricingPath, trialExhausted) {
  const signedIn = state.session.authenticated === true;
  message.kind = 'plan_required';
  message.pricingPath = pricingPath || '/pricing/';
  message.content = planRequiredCopy(trialExhausted, !signedIn);
  const article = view.messageElement(message.id);
  if (article) renderPlanRequiredContent(article.querySelector('.message-bubble'), message.pricingPath, trialExhausted);
  updateLifecycle(message, 'blocked', 'Choose a plan to continue');
  announce(`Plan required. ${message.content}`);
}

/** The artifact for a finished reply of the current chat, or null. */
export function createArtifact(message, attachmentCount) {
  const chat = state.currentChatId ? findChat(state.currentChatId) : null;
  const messages = chat && Array.isArray(chat.messages) ? chat.messages : [];
  return buildArtifact(message, messages, state.sources, attachmentCount);
}

export function renderArtifact(message) {
  const article = view.messageElement(message.id);
  if (article) view.renderArtifact(article.querySelector('.message-bubble'), message.artifact);
}

// Opening and leaving ------------------------------------------------------------

function clearMessageList() {
  view.messageList(false)?.remove();
}

/** Leaves the current chat for an empty workspace; no chat exists until the next send. */
export function resetChat() {
  state.currentChatId = null;
  persistCurrentChatId(null);
  refs.shell?.classList.remove('chat-started');
  refs.messages.classList.remove('has-chat');
  clearMessageList();
  if (refs.prompt) refs.prompt.value = '';
  clearDraft();
  clearAttachments();
  renderHistory();
  setMode('agent', 'new_chat');
  setPanel('chat');
  refs.prompt?.focus();
}

/** Opens a stored chat; unknown ids do nothing. */
export function loadChat(id) {
  const chat = findChat(id);
  if (!chat) return;
  state.currentChatId = chat.id;
  persistCurrentChatId(chat.id);
  const list = view.messageList();
  list.replaceChildren();
  markChatStarted();
  for (const message of Array.isArray(chat.messages) ? chat.messages : []) {
    if (message && typeof message === 'object') appendMessageElement(message);
  }
  renderHistory();
  syncChatTitle();
  setPanel('chat');
  scrollMessages();
}
