// The Plugins panel: integrations with their permission boundaries, skill
// profiles, and a search over both. Only the local web-search integration can
// be enabled here; the others show what connecting them would take.
import { state } from '../state/state.js';
import { INTEGRATIONS, SKILL_PROFILES } from '../state/tools.js';
import { modeLabelFor } from '../state/catalog.js';
import { el } from '../lib/dom.js';
import { toast } from '../lib/toast.js';
import { openDialog, closeDialog } from '../views/dialog.js';
import { addSectionTitle } from '../views/toolCards.js';
import { refs } from '../views/refs.js';
import { savePluginStates } from './save.js';
import { preparePrompt } from './prompts.js';

const isEnabled = (integration) => state.pluginStates[integration.id] === 'enabled';

export function showPermissionBoundary(integration) {
  const keep = el('button', { className: 'secondary-dialog-button', type: 'button', text: 'Keep disconnected', attrs: { 'data-close-boundary': '' } });
  keep.addEventListener('click', () => closeDialog());
  openDialog(
    el('div', { className: 'permission-dialog' }, [
      el('p', { className: 'dialog-kicker', text: 'Connection boundary' }),
      el('h2', { className: 'dialog-title', text: integration.name }),
      el('p', { className: 'permission-copy', text: integration.detail }),
      el('div', { className: 'permission-summary' }, [
        el('strong', { text: 'Not connected' }),
        el('span', { text: `${integration.boundary}. No account permission was requested by this preview.` }),
      ]),
      el('div', { className: 'dialog-actions' }, [keep]),
    ]),
  );
}

function useIntegration(integration) {
  if (!integration.local) {
    showPermissionBoundary(integration);
    return;
  }
  const wasEnabled = isEnabled(integration);
  if (!wasEnabled) {
    state.pluginStates[integration.id] = 'enabled';
    savePluginStates();
  }
  preparePrompt('research', 'plugin_panel', 'Search the web and cite verifiable sources for: ');
  toast(wasEnabled ? 'Web search prompt is ready.' : 'Web search enabled for this browser.');
}

function capabilityRow({ name, detail, status, button, search, enabled, onUse }) {
  const use = el('button', { type: 'button', text: button });
  use.addEventListener('click', onUse);
  return el('div', { className: `capability-card${enabled ? ' is-enabled' : ''}`, dataset: { search } }, [
    el('strong', { className: 'capability-name', text: name }),
    el('p', { className: 'capability-detail', text: detail }),
    el('small', { className: 'capability-badge', text: status }),
    el('div', { className: 'capability-actions' }, [use]),
  ]);
}

/** Hides the rows of the drawer body whose search text does not hold the query. */
function filterRows(body, query) {
  const wanted = query.trim().toLowerCase();
  body.querySelectorAll('[data-search]').forEach((row) => {
    row.hidden = wanted !== '' && !row.dataset.search.includes(wanted);
  });
}

export function renderPluginPanel(body = refs.toolBody) {
  const input = el('input', {
    attrs: { type: 'search', placeholder: 'Search plugins and skills', 'aria-label': 'Search plugins and skills', autocomplete: 'off' },
  });
  input.addEventListener('input', () => filterRows(body, input.value));
  body.append(el('label', { className: 'plugin-search' }, [el('span', { className: 'sr-only', text: 'Search plugins and skills' }), input]));

  addSectionTitle('Plugins', body);
  body.append(
    el(
      'div',
      { className: 'capability-list' },
      INTEGRATIONS.map((integration) => {
        const enabled = isEnabled(integration);
        return capabilityRow({
          name: integration.name,
          detail: integration.detail,
          status: enabled ? 'Enabled for this browser' : integration.boundary,
          button: enabled ? 'Use' : integration.local ? 'Enable' : 'Review',
          search: `${integration.name} ${integration.detail}`.toLowerCase(),
          enabled,
          onUse: () => useIntegration(integration),
        });
      }),
    ),
  );

  addSectionTitle('Skill profiles', body);
  body.append(
    el(
      'div',
      { className: 'capability-list' },
      SKILL_PROFILES.map((skill) =>
        capabilityRow({
          name: skill.name,
          detail: `Prepare a ${modeLabelFor(skill.mode)} task with a reusable structure.`,
          status: 'Local prompt profile',
          button: 'Use',
          search: `${skill.name} ${skill.mode}`.toLowerCase(),
          enabled: false,
          onUse: () => preparePrompt(skill.mode, 'skill_profile', skill.prompt),
        }),
      ),
    ),
  );
}
