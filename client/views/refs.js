// The page's elements, found once at start through a fixed map of names to
// selectors. `sourceButtons` is the one entry that collects every match.

export const REF_SELECTORS = Object.freeze({
  shell: '.app-shell',
  workspace: 'main.workspace',
  composer: '#composer',
  prompt: '#prompt',
  heroTitle: '[data-hero-title]',
  modeIntro: '[data-mode-intro]',
  messages: '#messages',
  fileInput: '#file-input',
  attachmentList: '[data-attachments]',
  fileTable: '[data-file-table]',
  activeMode: '[data-active-mode]',
  activeModel: '[data-active-model]',
  modelPicker: '[data-model-picker]',
  thinkingPicker: '[data-thinking-picker]',
  runtimeDot: '[data-runtime-dot]',
  runtimeLabel: '[data-runtime-label]',
  runtimeCard: '[data-runtime-card]',
  history: '[data-history]',
  historySearch: '[data-history-search]',
  historyQuery: '[data-history-query]',
  sideRail: '.side-rail',
  sidebarToggle: "[data-action='toggle-sidebar']",
  mobileMenuButton: "[data-action='toggle-mobile-rail']",
  sidebarResizer: '[data-sidebar-resizer]',
  authButton: '[data-auth-button]',
  authLabel: '[data-auth-label]',
  authDot: '[data-auth-dot]',
  planMeter: '[data-plan-meter]',
  planMeterKicker: '[data-plan-meter-kicker]',
  planMeterName: '[data-plan-meter-name]',
  planMeterUsage: '[data-plan-meter-usage]',
  planMeterFill: '[data-plan-meter-fill]',
  chatTitle: '[data-chat-title]',
  recipes: '[data-recipes]',
  taskForm: '[data-task-form]',
  taskList: '[data-tasks]',
  dialog: '[data-dialog]',
  dialogBody: '[data-dialog-body]',
  toolDrawer: '[data-tool-drawer]',
  toolEyebrow: '[data-tool-eyebrow]',
  toolTitle: '[data-tool-title]',
  toolCopy: '[data-tool-copy]',
  toolBody: '[data-tool-body]',
  modelToggle: "[data-action='toggle-models']",
  sourceControls: '[data-source-controls]',
  sourceButtons: '[data-source]',
  draftStatus: '[data-draft-status]',
  feedbackBubble: '[data-feedback-bubble]',
  announcer: '[data-announcer]',
});

const ALL_MATCHES = new Set(['sourceButtons']);

/** The page's elements by name; filled by collectRefs. */
export const refs = {};

/** Also the menus the client builds at start (model menu, submenu, popups). */
export const menus = {};

/**
 * Where the pop-up menus live: the workspace's main landmark, so what they
 * show is inside a landmark; they are placed fixed, so the spot in the tree
 * does not move them.
 */
export function menuLayer() {
  return refs.workspace || document.body;
}

/** The panel currently shown, as the shell element records it. */
export function currentPanel() {
  return refs.shell?.dataset.panel || 'chat';
}

/** Every element of the page that matches `selector`, for bindings made by selector. */
export function elementsMatching(selector) {
  return [...document.querySelectorAll(selector)];
}

/** Points every download link of the page at `href`. */
export function renderDownloadLinks(href) {
  document.querySelectorAll('[data-download-link]').forEach((link) => link.setAttribute('href', href));
}

export function collectRefs(doc = document) {
  for (const key of Object.keys(refs)) delete refs[key];
  for (const [name, selector] of Object.entries(REF_SELECTORS)) {
    refs[name] = ALL_MATCHES.has(name) ? [...doc.querySelectorAll(selector)] : doc.querySelector(selector);
  }
  return refs;
}
