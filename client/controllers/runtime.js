// The service's runtime metadata: whether the model service is ready, its
// preferred model, and the human-verification settings. Loaded once at start.
import { state } from '../state/state.js';
import { FALLBACK_MODEL } from '../state/catalog.js';
import { modelList, ensureSupportedModelOf } from '../state/models.js';
import { hasStoredPrefs } from '../store/persistence.js';
import { refs } from '../views/refs.js';
import { el } from '../lib/dom.js';
import { scheduleTurnstileWarmup } from './turnstile.js';
import { syncComposerState } from './composer.js';
import { renderModelMenuContent } from './modelMenu.js';

export const FALLBACK_RUNTIME = Object.freeze({ configured: false, defaultModel: FALLBACK_MODEL });

export function runtimeReady(runtime) {
  return !!runtime && (runtime.configured === true || runtime.aiConfigured === true || runtime.testMode === true);
}

export function ensureSupportedModel() {
  ensureSupportedModelOf(state);
}

export function renderRuntime() {
  const runtime = state.runtime || FALLBACK_RUNTIME;
  const ready = runtimeReady(runtime);
  if (refs.runtimeDot) {
    refs.runtimeDot.classList.toggle('is-ready', ready);
    refs.runtimeDot.classList.toggle('is-offline', !ready);
  }
  if (refs.runtimeLabel) {
    refs.runtimeLabel.textContent = ready
      ? `Model service ready / ${runtime.defaultModel || state.model}`
      : 'Model service key not configured';
  }
  const card = refs.runtimeCard;
  if (!card) return;
  const google = (runtime.auth && runtime.auth.googleConfigured === true) || state.session.googleConfigured === true;
  const line = (label, value) => el('p', {}, [el('strong', { text: `${label}:` }), ' ', el('code', { text: value })]);
  card.replaceChildren(
    line('Model service', ready ? 'configured' : 'missing'),
    line('Default model', String(runtime.defaultModel || FALLBACK_MODEL)),
    line('Key source', String(runtime.keySource || 'missing')),
    line('Test mode', runtime.testMode === true ? 'on' : 'off'),
    line('Google auth', google ? 'configured' : 'setup required'),
  );
}

/** Fills the hidden model picker, redraws the menu and updates the composer. */
export function renderModels() {
  const picker = refs.modelPicker;
  if (picker) {
    picker.replaceChildren(...modelList(state.runtime).map((m) => el('option', { text: m.label, attrs: { value: m.id } })));
  }
  renderModelMenuContent();
  syncComposerState();
}

/**
 * The service's preferred model becomes the selection only on a first run,
 * when no preferences are stored yet.
 */
function adoptDefaultModel(runtime) {
  if (hasStoredPrefs()) return;
  if (typeof runtime.defaultModel === 'string' && runtime.defaultModel) state.model = runtime.defaultModel;
}

export async function loadRuntime() {
  try {
    const response = await fetch('/api/runtime', { credentials: 'same-origin' });
    const body = await response.json();
    if (!body || typeof body !== 'object' || Array.isArray(body)) throw new Error('runtime body');
    state.runtime = body;
    adoptDefaultModel(body);
    ensureSupportedModel();
    renderRuntime();
    renderModels();
    scheduleTurnstileWarmup('runtime', 800);
  } catch {
    state.runtime = { ...FALLBACK_RUNTIME };
    ensureSupportedModel();
    renderRuntime();
    renderModels();
    scheduleTurnstileWarmup('runtime_fallback', 800);
  }
}
