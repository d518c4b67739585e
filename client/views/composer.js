// The composer and the mode-dependent parts of the empty state.
import { refs } from './refs.js';

const PROMPT_MIN_HEIGHT = 50;
const PROMPT_MAX_HEIGHT = 180;

/** Grows the prompt with its content between 50 and 180 pixels; beyond that it scrolls. */
export function autosizePrompt(prompt) {
  prompt.style.height = `${PROMPT_MIN_HEIGHT}px`;
  const height = Math.min(Math.max(prompt.scrollHeight, PROMPT_MIN_HEIGHT), PROMPT_MAX_HEIGHT);
  prompt.style.height = `${height}px`;
  prompt.style.overflowY = prompt.scrollHeight > PROMPT_MAX_HEIGHT ? 'auto' : 'hidden';
}

/**
 * @param {{ hasContent: boolean, placeholder: string, modeLabel: string, modelLabel: string,
 *           modelId: string, thinkingId: string }} view
 */
export function renderComposer(view) {
  refs.composer.classList.toggle('has-text', view.hasContent);
  autosizePrompt(refs.prompt);
  refs.prompt.placeholder = view.placeholder;
  if (refs.activeMode) {
    refs.activeMode.textContent = view.modeLabel;
    const button = refs.activeMode.closest('button');
    if (button) button.setAttribute('aria-label', `Prompt mode: ${view.modeLabel}`);
  }
  if (refs.activeModel) refs.activeModel.textContent = view.modelLabel;
  if (refs.modelPicker) refs.modelPicker.value = view.modelId;
  if (refs.thinkingPicker) refs.thinkingPicker.value = view.thinkingId;
}

/** The send button while a request runs: a stop button, named so. */
export function renderBusy(busy) {
  const button = refs.composer?.querySelector('.send-button');
  if (!button) return;
  button.classList.toggle('is-busy', busy);
  const label = busy ? 'Stop generation' : 'Send prompt';
  button.setAttribute('aria-label', label);
  button.title = label;
}

/**
 * The mode's marks and texts: selected chip, hero title, introduction and the
 * research-source switches.
 */
export function renderModeView({ modeId, title, intro, showSources, sources }) {
  document.querySelectorAll('.quick-chip[data-mode]').forEach((chip) => {
    chip.classList.toggle('is-selected', chip.dataset.mode === modeId);
  });
  if (refs.heroTitle) refs.heroTitle.textContent = title;
  if (refs.modeIntro) {
    refs.modeIntro.textContent = intro || '';
    refs.modeIntro.hidden = !intro;
  }
  if (refs.sourceControls) refs.sourceControls.hidden = !showSources;
  for (const button of refs.sourceButtons || []) {
    button.setAttribute('aria-pressed', sources[button.dataset.source] ? 'true' : 'false');
  }
}

/** Marks the invite buttons while the invite panel is shown. */
export function renderInviteMarks(active) {
  document.querySelectorAll('.invite-access-button').forEach((node) => node.classList.toggle('is-active', active));
}

/** Marks the rail items for `panel`: by panel, or in chat by the current mode. */
export function renderRailMarks(panel, modeId) {
  document.querySelectorAll('.rail-item').forEach((item) => {
    const active =
      item.dataset.panel === panel || (panel === 'chat' && !item.dataset.panel && !!item.dataset.mode && item.dataset.mode === modeId);
    item.classList.toggle('is-active', active);
  });
}
