// Workspace panels: the shell records the current panel, the rail marks it,
// and the tool drawer shows every panel but "chat".
import { SITE } from '../config.js';
import { state } from '../state/state.js';
import { refs } from '../views/refs.js';
import { renderInviteMarks, renderRailMarks } from '../views/composer.js';
import { setMobileRailOpen } from './sidebar.js';

/**
 * Drawer heading per panel. The panel modules add their content through
 * PANEL_RENDERERS; a panel without a row closes the drawer.
 */
export const PANEL_COPY = Object.freeze({
  account: { eyebrow: 'Account', title: 'My corvix', copy: `Sign in with Google for an account session on ${SITE.domain || 'this site'}. Local chats and task drafts stay in this browser until account sync is connected.` },
  agents: { eyebrow: 'Plugins', title: 'Plugins and Agents', copy: 'Local capability entry points and their authorisation boundaries. Real plugins connect only after you approve them.' },
  tasks: { eyebrow: 'Scheduled tasks', title: 'Scheduled Tasks', copy: 'Task drafts are stored in this browser and can be paused, resumed or deleted. No cloud timers run them.' },
  artifacts: { eyebrow: 'Docs workspace', title: 'corvix Work', copy: 'Drafts of documents, spreadsheets and other outputs made in this workspace.' },
  code: { eyebrow: 'Code workspace', title: 'corvix Code', copy: 'Code mode turns the composer to engineering tasks. It connects to no IDE, repository or account.' },
  swarm: { eyebrow: 'Cloud agent boundary', title: 'corvix Trell', copy: 'Parallel agent work runs only as requests from this page; nothing here imitates always-on cloud execution or cloud permissions.' },
  api: { eyebrow: 'API keys', title: 'Open API', copy: '' },
  settings: { eyebrow: 'Preferences', title: 'Settings & privacy', copy: 'Response preferences, memory, search, notifications, theme, export and data removal.' },
  invite: { eyebrow: 'Share', title: 'Invite & access', copy: 'Share the public workspace without exposing local chats. Plan benefits show only after a confirmed entitlement.' },
});

/** Panel name to a function that fills the drawer body; the panel modules register here. */
export const PANEL_RENDERERS = {};

/**
 * Fills the drawer for `panel`: heading and copy from PANEL_COPY, content from
 * the panel's renderer. "chat" and unknown names hide and empty the drawer.
 */
export function renderToolPanel(panel) {
  const drawer = refs.toolDrawer;
  const body = refs.toolBody;
  if (!drawer || !body) return;
  const copy = panel !== 'chat' && Object.prototype.hasOwnProperty.call(PANEL_COPY, panel) ? PANEL_COPY[panel] : null;
  if (!copy) {
    drawer.hidden = true;
    body.replaceChildren();
    return;
  }
  drawer.hidden = false;
  drawer.scrollTop = 0;
  body.scrollTop = 0;
  if (refs.toolEyebrow) refs.toolEyebrow.textContent = copy.eyebrow;
  if (refs.toolTitle) refs.toolTitle.textContent = copy.title;
  if (refs.toolCopy) {
    refs.toolCopy.textContent = copy.copy;
    refs.toolCopy.hidden = !copy.copy;
  }
  body.replaceChildren();
  PANEL_RENDERERS[panel]?.(body);
}

/** The control whose use opened the drawer, to take focus back when it closes. */
let drawerOpener = null;

const isShown = (node) => !!node?.isConnected && (typeof node.checkVisibility !== 'function' || node.checkVisibility({ visibilityProperty: true }));

/**
 * Focus follows the drawer: a control used to open it hands focus to the
 * drawer's title, so the panel is read and reached next; closing the drawer
 * while it holds focus gives focus back to that control (or the prompt).
 */
function moveFocusWithDrawer(from, wasOpen, previousPanel, panel) {
  const drawer = refs.toolDrawer;
  if (!drawer) return;
  const open = !drawer.hidden;
  const fromControl = from && from !== document.body && !drawer.contains(from);
  if (open && fromControl && (!wasOpen || previousPanel !== panel)) {
    drawerOpener = from;
    refs.toolTitle?.setAttribute('tabindex', '-1');
    refs.toolTitle?.focus();
  } else if (!open && wasOpen && from && drawer.contains(from)) {
    const target = isShown(drawerOpener) ? drawerOpener : refs.prompt;
    drawerOpener = null;
    target?.focus();
  }
}

/** Shows one workspace panel; `from` is the control focus came from (the focused one by default). */
export function setPanel(panel, from = document.activeElement) {
  const wasOpen = !!refs.toolDrawer && !refs.toolDrawer.hidden;
  const previousPanel = refs.shell?.dataset.panel;
  if (refs.shell) refs.shell.dataset.panel = panel;
  setMobileRailOpen(false);
  renderRailMarks(panel, state.mode);
  renderInviteMarks(panel === 'invite');
  refs.planMeter?.classList.toggle('is-active', panel === 'account');
  renderToolPanel(panel);
  moveFocusWithDrawer(from, wasOpen, previousPanel, panel);
}
