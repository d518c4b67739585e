// The start sequence: decide the surface, find the page's elements, build the
// floating menus, wire the parts that must not import each other, then run
// init once inside the boot guard.
import { state } from '../state/state.js';
import { sanitizeChats } from '../state/legacy.js';
import { readStoredState, applyPrefs, persistChatsCopy } from '../store/persistence.js';
import { onWriteFailure } from '../store/storage.js';
import { collectRefs, refs } from '../views/refs.js';
import { createModelMenus } from '../views/modelMenu.js';
import { toast } from '../lib/toast.js';
import { onChange } from '../lib/changes.js';
import { diagnostics, resetDiagnostics } from './diagnostics.js';
import { desktopSurface, initialPanelFromUrl } from './surface.js';
import { installModelMenus, syncModelMenuSelection } from './modelMenu.js';
import { createPopupMenus } from './menus.js';
import { registerToolPanels } from './toolPanels.js';
import { ensureSupportedModel, loadRuntime, renderModels } from './runtime.js';
import { applySidebarWidth, syncSidebarChrome, installSidebarResize } from './sidebar.js';
import { installFloatingControlDrag } from './floating.js';
import { installPlanBreath } from './planBreath.js';
import { installNearMedia } from './nearMedia.js';
import { bindEvents } from './events.js';
import { setMode } from './composer.js';
import { setPanel } from './panels.js';
import { isRestorable, loadChat, syncChatTitle } from './chats.js';
import { restoreDraft } from './draft.js';
import { renderHistory } from './history.js';
import { renderTasks } from './tasks.js';
import { renderAttachments } from './attachments.js';
import { renderRecipes } from './recipes.js';
import { renderAuth, loadAuthSession } from './session.js';
import { trackEvent } from './analytics.js';

/**
 * What redraws after each announced change. The savers and the composer only
 * announce; the parts listed here draw what changed.
 */
const REDRAWS = Object.freeze({
  chats: [renderHistory, syncChatTitle],
  tasks: [renderTasks],
  composer: [syncModelMenuSelection, syncChatTitle],
});

/** Connects the parts through their tables: the panels' renderers and the redraws after each change. */
export function wireParts() {
  registerToolPanels();
  for (const [topic, redraws] of Object.entries(REDRAWS)) {
    for (const redraw of redraws) onChange(topic, redraw);
  }
}

/** The user-timing mark set once the workspace is usable. */
export const BOOTED_MARK = 'corvix:booted';

export const STORAGE_REFUSED_MESSAGE = 'This browser refused to save your changes. They stay in this window until it closes.';

/** Fills the state from storage at start. */
export function loadState() {
  const stored = readStoredState();
  state.chats = stored.chats;
  state.currentChatId = stored.currentChatId;
  state.tasks = stored.tasks;
  state.pluginStates = stored.pluginStates;
  applyPrefs(state, stored.prefs);
  applySidebarWidth(state.sidebarWidth);
  ensureSupportedModel();
  const rewritten = sanitizeChats(state.chats, state.mode);
  const diag = diagnostics();
  diag.sanitizedLegacyReplies = (diag.sanitizedLegacyReplies || 0) + rewritten;
  if (rewritten > 0) persistChatsCopy(state.chats);
  diag.loadedChats = state.chats.length;
  diag.currentChatId = state.currentChatId || '';
}

export function init() {
  diagnostics().booted = true;
  loadState();
  const restorable = isRestorable(state.currentChatId);
  if (!restorable) {
    state.mode = 'agent';
    restoreDraft();
  }
  document.documentElement.setAttribute('data-theme', state.theme || 'system');
  syncSidebarChrome();
  bindEvents();
  installFloatingControlDrag();
  installPlanBreath();
  installNearMedia();
  installSidebarResize();
  renderRecipes();
  renderHistory();
  renderTasks();
  renderAttachments();
  renderModels();
  setMode(state.mode);
  setPanel('chat');
  if (restorable) loadChat(state.currentChatId);
  else syncChatTitle();
  const panel = initialPanelFromUrl();
  if (panel && panel !== 'chat') setPanel(panel);
  renderAuth();
  loadRuntime();
  loadAuthSession();
  if (!(globalThis.RuvaAnalytics && typeof globalThis.RuvaAnalytics.track === 'function')) {
    trackEvent('page_view', { title: document.title });
  }
  // Every control is bound: the page's timeline gets the moment the workspace
  // became usable, which start-up benchmarks read beside the load event.
  globalThis.performance?.mark?.(BOOTED_MARK);
}

/** Runs the whole start; returns false when the page lacks the workspace. */
export function boot() {
  const diag = diagnostics();
  if (desktopSurface) {
    document.documentElement.setAttribute('data-surface', 'desktop');
    diag.surface = 'desktop';
  }
  collectRefs(document);
  if (!refs.composer || !refs.prompt || !refs.messages) return false;
  resetDiagnostics(desktopSurface ? 'desktop' : 'web');
  onWriteFailure(() => toast(STORAGE_REFUSED_MESSAGE));
  installModelMenus(createModelMenus());
  createPopupMenus();
  wireParts();
  try {
    init();
  } catch (error) {
    diagnostics().initError = error && error.message ? error.message : String(error);
    throw error;
  }
  return true;
}
