// Every binding of the page, in one table: which element, which event, what
// it does. `target` names an element of the refs map, or "document" /
// "window"; `all` binds every element matching a selector at start;
// `delegate` listens on the target and runs for events inside a matching
// element. Rows are bound in order, once, at start.
import { state } from '../state/state.js';
import { elementsMatching, refs, renderDownloadLinks } from '../views/refs.js';
import { closeMoreRows } from '../views/messages.js';
import { announce } from '../views/announce.js';
import { closePopups } from '../lib/popups.js';
import { closeDialog, isDialogOpen, restoreFocusAfterDialog } from '../views/dialog.js';
import { keepTabInside } from '../../common/focus.mjs';
import { syncComposerState, setMode } from './composer.js';
import { savePrefs } from './save.js';
import { saveDraft } from './draft.js';
import { scheduleTurnstileWarmup } from './turnstile.js';
import { sendPrompt } from './send.js';
import { resetChat, loadChat } from './chats.js';
import { setPanel } from './panels.js';
import { setMobileRailOpen, isMobileSidebarViewport } from './sidebar.js';
import { hideModelMenu, positionModelMenu } from './modelMenu.js';
import { closeMenusOutside } from './menus.js';
import { handleFiles, handlePaste } from './attachments.js';
import { onHistoryQuery, HISTORY_ACTIONS, openAndRename, runTitleAction } from './chatManagement.js';
import { handleMessageClick } from './replyActions.js';
import { handleGoogleLogin } from './session.js';
import { withDesktopSurface } from './surface.js';
import { trackEvent } from './analytics.js';
import { runAction } from './actions.js';
import { runToolkitAction, runMoreAction, showDialog, runArtifactShortcut } from './menuActions.js';
import { onCompactTaskSubmit } from './tasks.js';
import { activeModelOf } from '../state/models.js';
import { menus } from '../views/refs.js';

function submitComposer() {
  refs.composer.requestSubmit();
}

function onPromptKey(event) {
  if (event.key !== 'Enter' || event.shiftKey || event.isComposing || event.keyCode === 229) return;
  event.preventDefault();
  submitComposer();
}

function onSourceToggle(event, button) {
  const source = button.dataset.source;
  if (!Object.prototype.hasOwnProperty.call(state.sources, source)) return;
  state.sources[source] = !state.sources[source];
  button.setAttribute('aria-pressed', state.sources[source] ? 'true' : 'false');
  savePrefs();
  const name = button.textContent.trim();
  announce(`${state.sources[source] ? 'Included' : 'Excluded'} ${name}`);
  trackEvent('source_toggled', { elementKey: source, source, enabled: state.sources[source] });
}

function onRailItem(event, item) {
  if (!item.dataset.panel && !item.dataset.mode) return;
  // Switching the mode focuses the prompt; the drawer still returns focus to the item.
  const from = document.activeElement;
  if (item.dataset.mode) setMode(item.dataset.mode, 'sidebar');
  setPanel(item.dataset.panel || 'chat', from);
}

function onPlanMeter(event) {
  if (state.session.billing && state.session.billing.active) {
    event.preventDefault();
    setPanel('account');
  }
}

function onHistoryDoubleClick(event, button) {
  event.preventDefault();
  event.stopPropagation();
  openAndRename(button.dataset.historyOpen);
}

function onHistoryAction(event, button) {
  event.preventDefault();
  event.stopPropagation();
  const row = button.closest('[data-chat-id]');
  if (row) HISTORY_ACTIONS[button.dataset.historyAction]?.(row.dataset.chatId);
}

function onCtaClick(event, link) {
  trackEvent('cta_click', { href: link.getAttribute('href') || '', label: link.textContent.trim() });
}

function onShortcut(event) {
  if ((event.ctrlKey || event.metaKey) && (event.key === 'k' || event.key === 'K')) {
    event.preventDefault();
    resetChat();
    return;
  }
  if (event.key === 'Escape') {
    // With nothing else open, Escape inside the tool drawer closes the drawer.
    // A reply's open "More" row is the innermost thing Escape can close.
    if (!somethingFloatingOpen() && closeMoreRows()) return;
    const closesDrawer = !somethingFloatingOpen() && !!refs.toolDrawer && !refs.toolDrawer.hidden && refs.toolDrawer.contains(document.activeElement);
    closePopups();
    setMobileRailOpen(false);
    if (isDialogOpen()) closeDialog();
    if (closesDrawer) setPanel('chat');
  }
}

/** Whether a menu, the dialog or the narrow-screen drawer is open: those take Escape first. */
function somethingFloatingOpen() {
  const drawerOpen = isMobileSidebarViewport() && !!refs.shell?.classList.contains('mobile-rail-open');
  return isDialogOpen() || drawerOpen || Object.values(menus).some((node) => node && !node.hidden);
}

function onDocumentClick(event) {
  const target = event.target;
  if (menus.model && !menus.model.hidden) {
    const inside = menus.model.contains(target) || menus.submenu.contains(target);
    if (!inside && !target.closest?.("[data-action='toggle-models']")) hideModelMenu();
  }
  closeMenusOutside(target);
}

/** The binding table. Later parts add their rows here. */
export const BINDINGS = [
  { target: 'prompt', event: 'input', handler: () => { syncComposerState(); saveDraft(); scheduleTurnstileWarmup('input', 0); } },
  { target: 'prompt', event: 'focus', handler: () => scheduleTurnstileWarmup('focus', 0) },
  { target: 'prompt', event: 'paste', handler: (event) => handlePaste(event) },
  { target: 'prompt', event: 'keydown', handler: onPromptKey },
  { target: 'composer', event: 'submit', handler: (event) => sendPrompt(event) },
  { all: '[data-dialog-close]', event: 'click', handler: () => closeDialog() },
  { target: 'dialog', event: 'keydown', handler: (event) => keepTabInside(event, refs.dialog) },
  { target: 'dialog', event: 'close', handler: restoreFocusAfterDialog },
  { target: 'composer', event: 'dragover', handler: (event) => { event.preventDefault(); refs.composer.classList.add('is-dragging'); } },
  { target: 'composer', event: 'dragleave', handler: () => refs.composer.classList.remove('is-dragging') },
  {
    target: 'composer',
    event: 'drop',
    handler: (event) => {
      event.preventDefault();
      refs.composer.classList.remove('is-dragging');
      handleFiles([...(event.dataTransfer?.files || [])]);
    },
  },
  {
    target: 'fileInput',
    event: 'change',
    handler: (event) => {
      handleFiles([...(event.target.files || [])]);
      event.target.value = '';
    },
  },
  { all: '.quick-chip[data-mode]', event: 'click', handler: (event, chip) => setMode(chip.dataset.mode, 'quick_chip') },
  { all: '[data-source]', event: 'click', handler: onSourceToggle },
  { target: 'historyQuery', event: 'input', handler: onHistoryQuery },
  { target: 'history', event: 'click', delegate: '[data-history-open]', handler: (event, button) => loadChat(button.dataset.historyOpen) },
  { target: 'history', event: 'dblclick', delegate: '[data-history-open]', handler: onHistoryDoubleClick },
  { target: 'history', event: 'click', delegate: '[data-history-action]', handler: onHistoryAction },
  { all: '[data-toolkit-action]', event: 'click', handler: (event, entry) => runToolkitAction(entry.dataset.toolkitAction) },
  { all: '[data-title-action]', event: 'click', handler: (event, entry) => runTitleAction(entry.dataset.titleAction) },
  { all: '.rail-item', event: 'click', handler: onRailItem },
  { all: '.invite-access-button', event: 'click', handler: () => setPanel('invite') },
  { target: 'planMeter', event: 'click', handler: onPlanMeter },
  { all: '[data-more-action]', event: 'click', handler: (event, entry) => runMoreAction(entry.dataset.moreAction) },
  { target: 'document', event: 'click', handler: runAction },
  { target: 'messages', event: 'click', handler: handleMessageClick },
  { target: 'messages', event: 'click', delegate: '[data-plan-required-login]', handler: () => handleGoogleLogin() },
  { target: 'document', event: 'click', delegate: '.product-cta a, .hero-links a', handler: onCtaClick },
  {
    target: 'modelPicker',
    event: 'change',
    handler: (event) => {
      state.model = event.target.value;
      syncComposerState();
      trackEvent('model_selected', { model: activeModelOf(state).label, reason: 'native_select' });
    },
  },
  {
    target: 'thinkingPicker',
    event: 'change',
    handler: (event) => {
      state.thinking = event.target.value;
      syncComposerState();
      trackEvent('thinking_selected', { thinking: state.thinking, model: activeModelOf(state).label });
    },
  },
  { target: 'taskForm', event: 'submit', handler: onCompactTaskSubmit },
  { all: '[data-modal]', event: 'click', handler: (event, control) => showDialog(control.dataset.modal) },
  { all: '[data-artifact]', event: 'click', handler: (event, control) => runArtifactShortcut(control.dataset.artifact) },
  { target: 'document', event: 'click', handler: onDocumentClick },
  { target: 'document', event: 'keydown', handler: onShortcut },
  { target: 'window', event: 'resize', handler: () => positionModelMenu() },
  { target: 'document', event: 'scroll', handler: () => positionModelMenu(), options: { capture: true, passive: true } },
];


function resolveTarget(name) {
  if (name === 'document') return document;
  if (name === 'window') return globalThis;
  return refs[name] || null;
}

export function bindEvents(table = BINDINGS) {
  // Bound once at start (not by listener): addresses that keep the desktop surface.
  renderDownloadLinks(withDesktopSurface('/download/'));
  for (const row of table) {
    const targets = row.all ? elementsMatching(row.all) : [resolveTarget(row.target)];
    for (const target of targets) {
      if (!target) continue;
      const listener = row.delegate
        ? (event) => {
            const match = event.target.closest?.(row.delegate);
            if (match && (target === document || target.contains(match))) row.handler(event, match);
          }
        : (event) => row.handler(event, target);
      target.addEventListener(row.event, listener, row.options);
    }
  }
}
