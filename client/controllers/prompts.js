// Prepared prompts: panels and menus that start a task switch the mode, go
// back to the chat, put their text into the prompt and keep it as the draft.
import { refs } from '../views/refs.js';
import { setMode, syncComposerState } from './composer.js';
import { setPanel } from './panels.js';
import { saveDraft } from './draft.js';

/** Switches to `mode` (reported with `reason`), opens the chat and fills the prompt with `text`. */
export function preparePrompt(mode, reason, text) {
  setMode(mode, reason);
  setPanel('chat');
  refs.prompt.value = text;
  saveDraft();
  syncComposerState();
  refs.prompt.focus();
}
