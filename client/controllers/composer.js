// Prompt modes and the composer update that every part calls after changing
// what the composer shows.
import { state } from '../state/state.js';
import { modeEntry, modeLabelFor } from '../state/catalog.js';
import { activeModelOf } from '../state/models.js';
import { currentPanel, refs } from '../views/refs.js';
import { renderComposer, renderModeView, renderRailMarks } from '../views/composer.js';
import { trackEvent } from './analytics.js';
import { changed } from '../lib/changes.js';
import { savePrefs } from './save.js';

/** The table entry of the current mode (the first mode for an unknown id). */
export function activeMode() {
  return modeEntry(state.mode);
}

/** Switches the prompt mode; a change with a reason is reported. */
export function setMode(mode, reason) {
  const previous = state.mode;
  state.mode = mode;
  const entry = activeMode();
  renderRailMarks(currentPanel(), mode);
  renderModeView({
    modeId: mode,
    title: entry.id === 'agent' ? 'Ruva V5' : entry.title || 'corvix',
    intro: entry.intro,
    showSources: mode === 'research',
    sources: state.sources,
  });
  syncComposerState();
  refs.prompt.focus();
  if (reason && mode !== previous) trackEvent('mode_selected', { mode: modeLabelFor(mode), reason });
}

/** Brings the composer and its mirrors in line with the state, and stores the preferences. */
export function syncComposerState() {
  const entry = activeMode();
  renderComposer({
    hasContent: refs.prompt.value.trim() !== '' || state.attachments.length > 0,
    placeholder: entry.placeholder,
    modeLabel: entry.label,
    modelLabel: activeModelOf(state).label,
    modelId: state.model,
    thinkingId: state.thinking,
  });
  changed('composer');
  savePrefs();
}
