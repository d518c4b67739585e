// The fixed tables of the tool drawer and the pop-up menus: integrations,
// skill profiles, recipes, menu entries and the informative dialogs. The
// plugin search matches names and details, so they are fixed texts here.
import { SITE } from '../config.js';

/** Integrations of the Plugins panel; only the local one can be enabled in this browser. */
export const INTEGRATIONS = Object.freeze([
  {
    id: 'web-search',
    name: 'Web search',
    detail: 'Ask the connected model for current, source-aware research.',
    boundary: 'Model support required',
    local: true,
  },
  {
    id: 'drive',
    name: 'Google Drive',
    detail: 'Choose workspace files after a separate Google permission grant.',
    boundary: 'Permission required',
    local: false,
  },
  {
    id: 'github',
    name: 'GitHub',
    detail: 'Bring repository context into Code tasks after OAuth approval.',
    boundary: 'OAuth required',
    local: false,
  },
  {
    id: 'webbridge',
    name: 'Browser bridge',
    detail: 'Operate a visible signed-in browser from the desktop app.',
    boundary: 'Desktop connection required',
    local: false,
  },
]);

/** Prepared prompts, each in its mode. */
export const SKILL_PROFILES = Object.freeze([
  {
    id: 'research-brief',
    name: 'Research brief',
    mode: 'research',
    prompt: 'Build a research brief with sourced facts, assumptions, sources, and next checks: ',
  },
  {
    id: 'decision-doc',
    name: 'Decision document',
    mode: 'docs',
    prompt: 'Turn this context into a decision document with options, risks, and next actions: ',
  },
  {
    id: 'site-review',
    name: 'Website review',
    mode: 'websites',
    prompt: 'Review this website task for usability, states, accessibility, and release checks: ',
  },
  {
    id: 'code-delivery',
    name: 'Code delivery',
    mode: 'code',
    prompt: 'Plan this engineering change, identify risks, and define quality checks: ',
  },
]);

/** Mode shortcuts drawn as cards into the recipe container. */
export const RECIPES = Object.freeze([
  { mode: 'agent', title: 'General Agent', description: 'Plan and carry out a task step by step.' },
  { mode: 'swarm', title: 'Agent Swarm', description: 'Split a large goal across parallel viewpoints.' },
  { mode: 'research', title: 'Deep Research', description: 'Build a sourced brief from a research question.' },
  { mode: 'code', title: 'corvix Code', description: 'Plan, review and deliver engineering changes.' },
  { mode: 'docs', title: 'Docs Workspace', description: 'Draft and reshape long documents.' },
  { mode: 'websites', title: 'Website Builder', description: 'Turn an idea into a website brief.' },
  { mode: 'sheets', title: 'Sheets Assistant', description: 'Organise tables, formulas and analysis.' },
  { mode: 'slides', title: 'Slides Workspace', description: 'Outline a presentation from a topic or source.' },
]);

export const TOOLKIT_ENTRIES = Object.freeze([
  { action: 'files', name: 'Files and images', detail: 'Attach documents, code snippets, text, CSVs or screenshots.' },
  { action: 'plugins', name: 'Plugins', detail: 'Review connectable tools and permission boundaries.' },
  { action: 'skills', name: 'Skills', detail: 'Pick a capability profile before sending the task.' },
  { action: 'search', name: 'Web search', detail: 'Request source-aware browsing when the connected model supports it.' },
]);

/** The more menu, in order; the last entry is a plain link. */
export const MORE_ENTRIES = Object.freeze([
  { action: 'install', label: 'Get app' },
  { action: 'about', label: 'About' },
  { action: 'language', label: 'Language', trailing: 'English' },
  { action: 'help', label: 'Help' },
  { action: 'settings', label: 'Settings & privacy' },
  { action: 'invite', label: 'Invite & access' },
  { href: '/pricing/', label: 'Plans' },
]);

export const TITLE_ENTRIES = Object.freeze([
  { action: 'rename', label: 'Rename' },
  { action: 'pin', label: 'Pin chat' },
  { action: 'share', label: 'Share or export' },
  { action: 'export', label: 'Export chat' },
  { action: 'delete', label: 'Delete chat', danger: true },
]);

/** The informative dialogs by name: a heading and one paragraph. */
export const INFO_DIALOGS = Object.freeze({
  about: {
    heading: 'About corvix',
    text:
      `corvix is the V5 interface on ${SITE.domain || 'this site'}: a workspace for conversation, worked examples, ` +
      'model switching, file context and scheduled task drafts, with Google account sessions, plan pricing and ' +
      'clear API boundaries.',
  },
  help: {
    heading: 'Help',
    text:
      'Choose a mode, open the plus menu for files, plugins, skills or web search, then send the task. ' +
      'Protected production model calls require configured access.',
  },
  install: {
    heading: 'App in development',
    text:
      'The app is currently under development and is not available to install yet. ' +
      'You can continue using the web workspace while it is being built.',
  },
});

/** Artifact names of the Work panel's prepared prompts. */
export const ARTIFACT_NAMES = Object.freeze({ docs: 'document', slides: 'slide deck' });

/** Modes of the `data-artifact` shortcuts; any other value is an Agent task. */
const ARTIFACT_SHORTCUT_MODES = Object.freeze({ doc: 'docs', deck: 'slides', sheet: 'sheets', site: 'websites', code: 'code' });

export function artifactShortcutMode(value) {
  return Object.prototype.hasOwnProperty.call(ARTIFACT_SHORTCUT_MODES, value) ? ARTIFACT_SHORTCUT_MODES[value] : 'agent';
}
