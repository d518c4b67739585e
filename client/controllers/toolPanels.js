// The informative panels of the tool drawer: the account ("My corvix"),
// invite and access, and the Work, Code and cloud-agent entry points, with
// the plan-access card they share. `registerToolPanels` hands every panel's
// renderer to the drawer.
import { SITE } from '../config.js';
import { state } from '../state/state.js';
import {
  googleCardView, activePlanText, remainingUsageText, localAssetsText,
} from '../state/account.js';
import { ARTIFACT_NAMES } from '../state/tools.js';
import { addToolCard, addToolActions, addToolButton } from '../views/toolCards.js';
import { toast } from '../lib/toast.js';
import { copyText } from '../lib/files.js';
import { PANEL_RENDERERS } from './panels.js';
import { withDesktopSurface, bootParams } from './surface.js';
import { handleGoogleLogin, handleSignOut } from './session.js';
import { preparePrompt } from './prompts.js';
import { renderPluginPanel } from './plugins.js';
import { renderSettingsPanel } from './settings.js';
import { renderApiPanel, showApiKeyDialog } from './apiKeys.js';
import { renderTaskPanel } from './tasks.js';

const domain = () => SITE.domain || globalThis.location.hostname;
const origin = () => SITE.origin || globalThis.location.origin;
const signedIn = () => state.session.authenticated === true;

function navigate(path) {
  globalThis.location.assign(path);
}

/** The card with "View plans" and, signed out, "Login". */
export function addPlanAccessActions(title, copy, pricingPath = '/pricing/') {
  const actions = [{ label: 'View plans', kind: 'plans', onClick: () => navigate(withDesktopSurface(pricingPath)) }];
  let text = copy;
  if (!signedIn()) {
    actions.push({ label: 'Login', kind: 'login', secondary: true, onClick: () => handleGoogleLogin() });
    text += ' Log in for more free quota.';
  }
  return addToolActions(title, text, actions);
}

export function renderAccountPanel() {
  const session = state.session;
  const google = googleCardView(session);
  // Back from a payment made before sign-in: the plan is attached once this
  // browser signs in, so the first card says so above the sign-in button.
  if (!session.authenticated && bootParams.get('payment') === 'claim') {
    addToolCard('Your plan waits for sign-in', 'Payment confirmed. Sign in with Google in this browser and corvix attaches the plan to your account.');
  }
  addToolButton(google.title, google.copy, google.button, () => (google.signOut ? handleSignOut() : handleGoogleLogin()));
  if (!session.authenticated && !session.googleConfigured) {
    addToolCard(
      'Setup details',
      'Configure Cloudflare secrets GOOGLE_CLIENT_ID, GOOGLE_CLIENT_SECRET, and AUTH_SESSION_SECRET.' +
        ` Set the Google OAuth redirect URI to ${origin()}/api/auth/google/callback.`,
    );
  }
  if (session.billing && session.billing.active) {
    addToolCard('Plan access', activePlanText(session.billing));
    addToolCard('Remaining usage', remainingUsageText(session.billing.remaining)).dataset.remainingUsage = '';
    addToolButton('Server API access', "Server keys use this plan's protected allowance.", 'Manage API keys', () => showApiKeyDialog());
  } else if (session.authenticated) {
    addToolCard('Plan access', `No active ${domain()} plan is attached to this Google session yet.`);
  }
  addToolCard('My corvix assets', localAssetsText(state.chats.length, state.tasks.length));
  addPlanAccessActions(
    'Ruva+ and plans',
    `Plan access is handled on ${domain()} through the pricing and checkout path before protected model calls unlock.`,
  );
  addToolButton(
    'Enterprise route',
    'Team rollout, security notes and workflow review start from the Enterprise plan.',
    'Open Enterprise',
    () => navigate(withDesktopSurface('/pricing/#enterprise')),
  );
}

export function renderInvitePanel() {
  addToolButton(
    'Public workspace link',
    'Copies the public home address. Local chats, drafts and files are not included.',
    'Copy link',
    () => copyText(`${origin()}/`).then(() => toast('Public workspace link copied.'), () => {}),
  );
  addToolCard(
    'Access status',
    'Protected model calls check account and plan access when they are made. This panel invents no V5 credits or referral rewards.',
  );
  addPlanAccessActions(
    'Plans and Ruva+ boundary',
    `Compare ${domain()} plans before protected model calls. Official Ruva+ benefits remain outside this independent site.`,
  );
}

/** Starts a prepared artifact prompt in `mode` from the Work panel. */
export function prepareArtifactMode(mode) {
  preparePrompt(mode, 'artifact_panel', `Create a ${ARTIFACT_NAMES[mode] || 'document'} artifact from this goal: `);
}

function renderWorkPanel() {
  const names = state.attachments.map((file) => file.name);
  addToolCard('Current attachments', names.length ? names.join(', ') : 'The current composer has no pending attachments.');
  addToolButton('Document draft', 'Start a working document from a goal, then revise or export it here.', 'Start document', () =>
    prepareArtifactMode('docs'),
  );
  addToolButton('Slides and sheets', 'Turn a goal into a slide outline or a spreadsheet plan.', 'Choose output', () =>
    prepareArtifactMode('slides'),
  );
  addToolCard(
    'Browser bridge',
    'Visible-browser automation needs the corvix Work desktop and an explicit browser permission, which this workspace does not claim.',
  );
  addToolCard('Real boundary', 'This is a local entry point; it does not have the permissions of the desktop app.');
}

function renderCodePanel() {
  addToolCard('Code tasks', 'Plan changes, review diffs, explain failures and write tests from the composer in Code mode.');
  addToolCard('Environment boundary', 'A repository, terminal or IDE must be connected explicitly before any of them is used.');
}

function renderSwarmPanel() {
  addToolCard('Cloud server', 'An always-on deployment needs a signed-in Ruva account and cloud provisioning.');
  addToolCard('This computer', 'A local deployment needs the desktop app and file and system permissions.');
  addToolCard('Android device', 'A phone deployment depends on the Android app and an idle device.');
  addToolCard('Existing OpenTrell', 'Linking an existing deployment needs account access and your permission.');
  addToolCard(
    'Terminal commands',
    'The agent commands /status, /cron, /skills, /memory, /logs, and /stop belong to a connected persistent agent. They are shown here and never run in this page.',
  );
}

/** Every panel's renderer, by panel name. */
export function registerToolPanels() {
  Object.assign(PANEL_RENDERERS, {
    account: renderAccountPanel,
    agents: renderPluginPanel,
    tasks: renderTaskPanel,
    artifacts: renderWorkPanel,
    code: renderCodePanel,
    swarm: renderSwarmPanel,
    api: renderApiPanel,
    settings: renderSettingsPanel,
    invite: renderInvitePanel,
  });
}

/**
 * Takes the allowance counts a chat answer reported into the session's plan
 * record, which the account panel draws from, so the panel never shows a
 * count the last toast has already contradicted. (Sending closes the panel;
 * it is drawn anew when opened.)
 */
export function applyRemainingCounts(counts) {
  const billing = state.session.billing;
  if (!billing || !billing.active || Object.keys(counts).length === 0) return;
  billing.remaining = { ...(billing.remaining && typeof billing.remaining === 'object' ? billing.remaining : {}), ...counts };
}
