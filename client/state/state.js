// The workspace state: one object for the life of the page, shared by every
// module of the client. Storage mirrors parts of it (store/persistence.js).
import { FALLBACK_MODEL, DEFAULT_MODE, DEFAULT_THINKING, DEFAULT_SPEED } from './catalog.js';

export const SIDEBAR_WIDTH_MIN = 196;
export const SIDEBAR_WIDTH_MAX = 360;
export const SIDEBAR_WIDTH_DEFAULT = 230;
export const MAX_STORED_CHATS = 30;
export const MAX_STORED_TASKS = 20;

export function defaultSources() {
  return { web: true, attachments: true, conversation: true };
}

/** The session record a page starts with: still loading, signed out. */
export function loadingSession() {
  return {
    loading: true,
    billingLoading: true,
    authenticated: false,
    googleConfigured: false,
    user: null,
    billing: { active: false },
  };
}

export function createState() {
  return {
    mode: DEFAULT_MODE,
    model: FALLBACK_MODEL,
    thinking: DEFAULT_THINKING,
    contextLength: 'auto',
    speed: DEFAULT_SPEED,
    language: 'en',
    runtime: null,
    busy: false,
    abortController: null,
    /** The id of the reply this page is streaming ('' when none). */
    generatingReplyId: '',
    attachments: [],
    /** @type {import('./types.js').Chat[]} */
    chats: [],
    /** @type {string|null} */
    currentChatId: null,
    tasks: [],
    pluginStates: {},
    sources: defaultSources(),
    responseStyle: 'balanced',
    memoryEnabled: true,
    notificationsEnabled: false,
    searchByDefault: true,
    theme: 'system',
    sidebarWidth: SIDEBAR_WIDTH_DEFAULT,
    historyQuery: '',
    session: loadingSession(),
    apiKeys: { loaded: false, items: [], error: '', revealed: null, editingId: '' },
    turnstile: {
      scriptPromise: null,
      widgetId: null,
      token: '',
      tokenIssuedAt: 0,
      tokenPromise: null,
      warmupTimer: 0,
    },
  };
}

/** The one workspace state of this page. */
export const state = createState();

/** Puts every field back to its start value (tests reuse one module instance). */
export function resetState() {
  const fresh = createState();
  for (const key of Object.keys(state)) delete state[key];
  Object.assign(state, fresh);
}
