// Sending a prompt: the user message and an empty reply go into the chat, the
// conversation goes to the service, and the reply fills from the event stream
// while it moves through its lifecycle. A submit while a request is in flight
// stops it instead.
import { state } from '../state/state.js';
import { messageId } from '../state/ids.js';
import { modeLabelFor, isKnownMode } from '../state/catalog.js';
import { activeModelOf, modelLabelFor } from '../state/models.js';
import { ATTACHMENT_ONLY_PROMPT, makeTitle, promptLengthBucket, attachmentCounts, requestBody } from '../state/conversation.js';
import { friendlyError } from '../state/errors.js';
import { readEventStream } from '../lib/sse.js';
import { quotaMessages, remainingFromHeaders } from '../lib/quota.js';
import { toast } from '../lib/toast.js';
import { announce } from '../views/announce.js';
import { lifecycleAnnouncement } from '../state/lifecycle.js';
import { refs } from '../views/refs.js';
import { renderBusy } from '../views/composer.js';
import { trackEvent } from './analytics.js';
import { saveChats } from './save.js';
import { clearDraft } from './draft.js';
import { takeAttachments } from './attachments.js';
import { syncComposerState } from './composer.js';
import { setPanel } from './panels.js';
import {
  currentChat, appendMessageElement, updateLifecycle, showRequestError, showPlanRequired, createArtifact, renderArtifact,
} from './chats.js';
import { anonymousTurnstileToken, scheduleTurnstileWarmup } from './turnstile.js';
import { createReplyWriter } from './stream.js';
import { applyRemainingCounts } from './toolPanels.js';

export const STOPPED_TEXT = 'Generation stopped. You can edit the prompt or try again.';
export const EMPTY_REPLY_TEXT = 'I am ready. Try adding more detail so I can produce a useful result.';
const GENERIC_FAILURE = 'The model request failed.';

/** The parsed JSON body, or an empty object when it is not JSON. */
export async function safeJson(response) {
  try {
    const body = await response.json();
    return body && typeof body === 'object' ? body : {};
  } catch {
    return {};
  }
}

const currentLabels = () => ({ mode: modeLabelFor(state.mode), model: activeModelOf(state).label });

function planningLabel() {
  return state.mode === 'agent' ? 'Planning the answer' : `Planning ${modeLabelFor(state.mode).toLowerCase()} work`;
}

function requestError(status, body) {
  const error = new Error(typeof body.error === 'string' && body.error ? body.error : GENERIC_FAILURE);
  error.status = status;
  error.guestCreditReleased = body.guestCreditReleased === true;
  error.turnstileRequired = body.turnstileRequired === true;
  error.rateLimited = body.rateLimited === true;
  return error;
}

const isAbort = (error, signal) => (signal && signal.aborted) || (error && error.name === 'AbortError');

/**
 * The composer's submit: stops the request in flight, or sends the prompt and
 * its attachments and fills the reply from the answer.
 */
export async function sendPrompt(event) {
  event?.preventDefault();
  if (state.busy) {
    stopRequest();
    return;
  }
  const text = refs.prompt.value.trim();
  if (!text && state.attachments.length === 0) return;

  reportSubmit(text, state.attachments);
  const controller = startBusy();
  const chat = currentChat();
  const reply = addTurn(chat, text);
  const sent = clearComposer();

  const writer = createReplyWriter(reply);
  try {
    const response = await requestReply(chat, sent, controller.signal);
    if (!response.ok || !response.body) {
      await refuse(response, reply);
      return;
    }
    await streamReply(response, reply, writer);
    completeReply(reply, writer, sent);
  } catch (error) {
    writer.cancel();
    if (isAbort(error, controller.signal)) showStopped(reply, writer);
    else showFailure(reply, error);
  } finally {
    endRequest(chat);
  }
}

/** A submit while a request runs stops it. */
function stopRequest() {
  trackEvent('chat_stopped', { ...currentLabels(), reason: 'busy_submit' });
  state.abortController?.abort();
}

function reportSubmit(text, waiting) {
  trackEvent('chat_submit', {
    ...currentLabels(),
    thinking: state.thinking,
    contextLength: state.contextLength,
    speed: state.speed,
    responseStyle: state.responseStyle,
    promptLengthBucket: promptLengthBucket(text),
    ...attachmentCounts(waiting),
  });
}

/** Marks the workspace busy; the returned controller stops the request. */
function startBusy() {
  state.busy = true;
  const controller = new AbortController();
  state.abortController = controller;
  renderBusy(state.busy);
  return controller;
}

/**
 * Puts the user message (with its waiting attachments) and an empty queued
 * reply into the chat and draws both; returns the reply.
 */
function addTurn(chat, text) {
  const sentAt = Date.now();
  const content = text || ATTACHMENT_ONLY_PROMPT;
  const userMessage = {
    id: messageId(sentAt),
    role: 'user',
    content,
    attachments: state.attachments.map((f) => ({ name: f.name, type: f.type, size: f.size, kind: f.kind })),
  };
  chat.messages.push(userMessage);
  if (chat.title === 'New chat') chat.title = makeTitle(content);
  chat.updatedAt = Date.now();
  appendMessageElement(userMessage);

  const reply = {
    id: messageId(Date.now() + 1),
    role: 'assistant',
    content: '',
    model: state.model,
    mode: state.mode,
    lifecycle: { status: 'queued', label: 'Contacting model service' },
    artifact: null,
    feedback: '',
  };
  chat.messages.push(reply);
  state.generatingReplyId = reply.id;
  appendMessageElement(reply);
  announce(lifecycleAnnouncement('queued'));
  setPanel('chat');
  return reply;
}

/** Empties the prompt, its draft and the attachments; returns the attachments sent. */
function clearComposer() {
  refs.prompt.value = '';
  clearDraft();
  const sent = takeAttachments();
  syncComposerState();
  saveChats();
  return sent;
}

async function requestReply(chat, sent, signal) {
  const turnstileToken = await anonymousTurnstileToken();
  const response = await fetch('/api/chat', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(requestBody(state, chat, sent, turnstileToken)),
    credentials: 'same-origin',
    signal,
  });
  scheduleTurnstileWarmup('post_send', 800);
  return response;
}

/** A refused request: the plan-required card, or a thrown request error for the error card. */
async function refuse(response, reply) {
  const body = await safeJson(response);
  if (body.paymentRequired || response.status === 402) {
    const trialExhausted = body.trialExhausted === true;
    trackEvent('plan_required', { ...currentLabels(), trialExhausted });
    showPlanRequired(reply, typeof body.pricingPath === 'string' && body.pricingPath ? body.pricingPath : '/pricing/', trialExhausted);
    return;
  }
  throw requestError(response.status, body);
}

/** Takes the plan counts from the answer's headers and writes the streamed text. */
async function streamReply(response, reply, writer) {
  updateLifecycle(reply, 'planning', planningLabel());
  for (const message of quotaMessages(response.headers, state.mode)) toast(message);
  applyRemainingCounts(remainingFromHeaders(response.headers));

  await readEventStream(response, {
    onMeta(meta) {
      if (typeof meta.model === 'string' && meta.model) reply.model = meta.model;
      if (typeof meta.mode === 'string' && meta.mode) reply.mode = meta.mode;
    },
    onToken(piece) {
      if (reply.lifecycle.status !== 'working') updateLifecycle(reply, 'working', 'Generating the result');
      writer.append(piece);
    },
    onError(error) {
      writer.replace(typeof error.message === 'string' && error.message ? error.message : GENERIC_FAILURE);
    },
  });
  writer.finish();
}

/** The stream ended: an empty reply gets its fixed text, then the artifact and "complete". */
function completeReply(reply, writer, sent) {
  if (!String(reply.content).trim()) writer.replace(EMPTY_REPLY_TEXT);
  updateLifecycle(reply, 'reviewing', 'Checking the result');
  reply.artifact = createArtifact(reply, sent.length);
  if (reply.artifact) renderArtifact(reply);
  updateLifecycle(reply, 'complete', 'Complete');
  trackEvent('chat_response_complete', {
    mode: modeLabelFor(isKnownMode(reply.mode) ? reply.mode : state.mode),
    model: modelLabelFor(state, reply.model || state.model),
    ...attachmentCounts(sent),
  });
}

function showStopped(reply, writer) {
  writer.replace(STOPPED_TEXT);
  updateLifecycle(reply, 'stopped', 'By you');
  trackEvent('chat_stopped', { ...currentLabels(), reason: 'abort' });
}

function showFailure(reply, error) {
  const friendly = friendlyError(error);
  showRequestError(reply, error);
  // The error card's announcement already says this; the notice only shows it.
  toast(`${friendly.title}. ${friendly.body}`, { spoken: false });
  trackEvent('chat_response_failed', {
    ...currentLabels(),
    status: Number(error?.status) || '',
    error: friendly.title,
    guestCreditReleased: error?.guestCreditReleased === true,
  });
}

/** Whatever the outcome: the chat is stored and the workspace is no longer busy. */
function endRequest(chat) {
  chat.updatedAt = Date.now();
  saveChats();
  state.busy = false;
  state.abortController = null;
  state.generatingReplyId = '';
  renderBusy(state.busy);
  syncComposerState();
  scheduleTurnstileWarmup('after_request', 800);
}
